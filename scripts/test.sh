#!/usr/bin/env bash
# Sets up, builds and runs every test: the source checks; the unit tests in a normal build
# and again in a build with AddressSanitizer and UndefinedBehaviorSanitizer; the end-to-end
# tests and a smoke run of the benchmark once, in the sanitizer build, which catches more;
# the antialias filter's own tests built for ARM and run under qemu; and the fuzzing
# harnesses.
#
# The sanitizer build comes first. Its whole suite then runs in the background, the
# one-minute first-run session ahead of the rest and each end-to-end session in an Xvfb of
# its own, while the normal build, its unit tests and the fuzzing harnesses' build take
# turns in front. The fuzzing comes last, alone: each harness runs for a fixed time, and on
# a busy machine it does far less in it. The unit tests that need a display share an Xvfb
# that this script starts and stops.
#
#   JOBS          parallel jobs for builds and tests (default: the number of cores)
#   FUZZ_SECONDS  seconds per fuzzing harness (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
"$root/scripts/check-sources.sh"

tmp=$(mktemp -d)
xvfb_pid=
sanitize_pid=
cleanup() {
  [ -n "$sanitize_pid" ] && kill -TERM -- "-$sanitize_pid" 2>/dev/null || true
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

export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

build() {
  local dir=$1; shift
  JOBS=$jobs BUILD_DIR="$dir" "$root/scripts/build.sh" "$@"
}

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
build "$root/build-sanitize" -DKELVORN_SANITIZE=ON -DKELVORN_BENCH=ON

# An end-to-end session takes two of the jobs (its test's PROCESSORS): its game and its X
# server; the quit requests' test runs three. A process group of its own, so that an early
# exit stops every session.
echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer, in the background"
(cd "$root/build-sanitize" && exec setsid ctest -j "$jobs" --output-on-failure) \
  >"$tmp/sanitize.log" 2>&1 &
sanitize_pid=$!

echo "== tests"
# Tests and benchmarks on, should the play command have built here without them.
build "$root/build" -DKELVORN_TESTS=ON -DKELVORN_BENCH=ON
(cd "$root/build" && ctest -LE 'e2e|bench' -j "$jobs" --output-on-failure)

echo "== the antialias filter's tests for ARM, under qemu"
JOBS=$jobs "$root/scripts/test-filter-arm.sh" --gtest_brief=1

echo "== build of the fuzzing harnesses"
"$root/scripts/fuzz.sh" build

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
status=0
wait "$sanitize_pid" || status=$?
sanitize_pid=
cat "$tmp/sanitize.log"

echo "== fuzzing"
"$root/scripts/fuzz.sh" || status=1
exit "$status"
