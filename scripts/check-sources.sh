#!/usr/bin/env bash
# Source rules that the compiler does not check: the code follows .clang-format, only the
# platform layer talks to the operating system, and only text/ includes FreeType.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find text game intro tests bench -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/kelvorn-format.log; then
  echo "clang-format: these files need formatting:" >&2
  grep -o '^[^:]*' /tmp/kelvorn-format.log | sort -u >&2
  status=1
fi

os_headers='<(unistd|time|sys/[a-z_]+|pthread|dlfcn|fcntl|dirent|signal|poll|windows)\.h>|<(chrono|thread|filesystem)>'
hits=$(grep -nE "#include *$os_headers" text game intro 2>/dev/null | grep -v '^game/platform\.cpp:' || true)
# time() seeds the random generator at start-up, as the C library offers it everywhere.
hits=$(printf '%s\n' "$hits" | grep -v '^game/startup\.cpp:[0-9]*:#include <time.h>$' || true)
if [ -n "$hits" ]; then
  echo "Only game/platform.cpp may include operating-system headers:" >&2
  printf '%s\n' "$hits" >&2
  status=1
fi

hits=$(grep -rnE '#include *[<"](ft2build\.h|freetype/)' game intro tests bench 2>/dev/null || true)
if [ -n "$hits" ]; then
  echo "Only text/ may include FreeType headers:" >&2
  printf '%s\n' "$hits" >&2
  status=1
fi
exit $status
