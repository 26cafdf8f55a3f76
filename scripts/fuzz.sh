#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a build directory of their own and runs
# them side by side, each for a bounded time, from a seed corpus written here:
# configuration files saved by the game's own save_config, and real font files from
# Debian's packages. Prints the executions per harness; fails on any crash, leak,
# sanitizer finding or hang.
#
#   FUZZ_SECONDS    seconds per harness (default 60)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz/)
#   JOBS            build jobs (default: the number of cores)
#
# "fuzz.sh build" only builds them: each harness's depth is what it does in its time, so
# the test command builds them beside other work and fuzzes once the machine is quiet.
#
# An input that fails is left in <build>/fuzz/artifacts/; keep it as a case of
# tests/unit/robustness_test.cpp once it is mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}

"$root/scripts/configure.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DKELVORN_FUZZ=ON \
  -DKELVORN_TESTS=OFF -DKELVORN_BENCH=OFF
cmake --build "$build" -j "$jobs" --target config_fuzz font_fuzz fuzz_seeds
[ "${1:-}" = build ] && exit 0

work=$build/fuzz
rm -rf "$work/seeds" "$work/logs"
mkdir -p "$work/seeds/config" "$work/seeds/font" "$work/corpus/config" "$work/corpus/font" \
  "$work/artifacts" "$work/logs"

# Configuration seeds: files written by save_config and their other layouts; a tiny
# TrueType font.
"$build/fuzz_seeds" "$work/seeds/config" "$work/seeds/font"
cat >"$work/config.dict" <<'EOF'
"0030"
" "
"\x0a"
"\x0d\x0a"
"\x09"
"+"
"-"
"0"
"1"
"00"
"2147483647"
"2147483648"
"-2147483648"
"-2147483649"
"4294967296"
"1146634563"
EOF

# More font seeds: the game's own font and bitmap fonts, compressed and plain, whose faces
# have fixed strikes instead of outlines.
fonts=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz
  /usr/share/fonts/X11/misc/5x7-ISO8859-1.pcf.gz
  /usr/share/fonts/opentype/terminus/terminus-normal.otb
)
for f in "${fonts[@]}"; do
  [ -f "$f" ] || { echo "fuzz: missing seed font $f (scripts/install-deps.sh)" >&2; exit 1; }
  cp "$f" "$work/seeds/font/"
done
gunzip -c /usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz >"$work/seeds/font/6x13-ISO8859-1.pcf"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Each harness is single-threaded: both run at once, and report in a fixed order.
fuzz() {
  local name=$1; shift
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" "$@" \
    "$work/corpus/$name" "$work/seeds/$name" >"$work/logs/$name.log" 2>&1
}
report() {
  local name=$1 rc=$2
  local log=$work/logs/$name.log execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [ "$rc" -ne 0 ]; then
    echo "$name: FAILED (status $rc) after ${execs:-?} executions; the end of $log:" >&2
    grep -v '^#' "$log" | tail -n 40 >&2
    return 1
  fi
  echo "$name: ${execs:-?} executions in ${seconds}s, no failure"
}

echo "== fuzzing config and font for ${seconds}s each, side by side"
fuzz config -dict="$work/config.dict" &
config_pid=$!
fuzz font &
font_pid=$!
config_rc=0 font_rc=0
wait "$config_pid" || config_rc=$?
wait "$font_pid" || font_rc=$?
status=0
report config "$config_rc" || status=1
report font "$font_rc" || status=1
exit $status
