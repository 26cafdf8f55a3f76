#!/usr/bin/env bash
# Source rules that the compiler does not check: the code follows .clang-format, only the
# platform layer talks to the operating system, only text/ includes FreeType, and every
# program that the tests and scripts start comes from a package of scripts/install-deps.sh
# (run that first).
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find text game intro tests bench -name '*.cpp' -o -name '*.h')
fi
if ! clang-format --dry-run --Werror "${sources[@]}" 2>"$log"; then
  echo "clang-format: these files need formatting:" >&2
  grep -o '^[^:]*' "$log" | sort -u >&2
  status=1
fi

os_headers='<(unistd|time|sys/[a-z_]+|pthread|dlfcn|fcntl|dirent|signal|poll|windows)\.h>|<(chrono|thread|filesystem)>'
hits=$(grep -nE "#include *$os_headers" text game intro 2>/dev/null | grep -vE '^game/(platform|replace_file)\.cpp:' || true)
# time() seeds the random generator at start-up, as the C library offers it everywhere.
hits=$(printf '%s\n' "$hits" | grep -v '^game/startup\.cpp:[0-9]*:#include <time.h>$' || true)
if [ -n "$hits" ]; then
  echo "Only game/platform.cpp and game/replace_file.cpp may include operating-system headers:" >&2
  printf '%s\n' "$hits" >&2
  status=1
fi

hits=$(grep -rnE '#include *[<"](ft2build\.h|freetype/)' game intro tests bench 2>/dev/null || true)
if [ -n "$hits" ]; then
  echo "Only text/ may include FreeType headers:" >&2
  printf '%s\n' "$hits" >&2
  status=1
fi
# Debian's own interpreter, which install-deps.sh installs.
/usr/bin/python3 scripts/check-programs.py || status=1
exit $status
