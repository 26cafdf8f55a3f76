#!/usr/bin/env bash
# Sets up, builds and runs every test: the source checks, the whole suite in a normal
# build, then again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Tests that need a display get an Xvfb that this script starts and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
"$root/scripts/check-sources.sh"

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A free display number, chosen by the server itself. -noreset: otherwise the server
# resets each time its last client leaves and closes every client still connecting.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

run_suite() {
  local build=$1; shift
  JOBS=$jobs BUILD_DIR="$build" "$root/scripts/build.sh" "$@"
  (cd "$build" && ctest -j "$jobs" --output-on-failure)
}

echo "== tests"
run_suite "$root/build"

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite "$root/build-sanitize" -DKELVORN_SANITIZE=ON -DKELVORN_BENCH=OFF

echo "== fuzzing"
"$root/scripts/fuzz.sh"
