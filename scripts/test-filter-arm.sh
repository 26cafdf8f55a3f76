#!/usr/bin/env bash
# Builds the antialias filter and its own tests for 64-bit ARM with Debian's cross compiler,
# against Debian's arm64 Highway and GoogleTest, and runs them under qemu's user-mode
# emulation: the NEON code for real, and the plain loop.
#
#   FILTER_ARM_DIR  where to build (default: build-arm/)
#   JOBS            parallel compilations and test shards (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FILTER_ARM_DIR:-$root/build-arm}
jobs=${JOBS:-$(nproc)}
mkdir -p "$out"

sources=(game/filter.cpp game/filter_plain.cpp tests/support/filter_model.cpp
  tests/filter/filter_test.cpp)
pids=()
for source in "${sources[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  aarch64-linux-gnu-g++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$root" -I"$root/tests" \
    -c "$root/$source" -o "$out/$(basename "$source" .cpp).o" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
# Debian keeps the arm64 libraries in their multiarch directory, the C library and the
# loader under /usr/aarch64-linux-gnu.
arm_libs=/usr/lib/aarch64-linux-gnu
aarch64-linux-gnu-g++ "$out"/*.o -L"$arm_libs" -lhwy -lgtest -lgtest_main -pthread \
  -o "$out/filter_tests"
# Emulated, the tests take long on one core: they run in one shard per job, side by side,
# each shard's report printed in turn.
status=0
pids=()
for shard in $(seq 0 $((jobs - 1))); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
    qemu-aarch64-static -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH="$arm_libs" \
    "$out/filter_tests" "$@" >"$out/shard$shard.log" 2>&1 &
  pids+=($!)
done
for shard in $(seq 0 $((jobs - 1))); do
  wait "${pids[shard]}" || status=1
  cat "$out/shard$shard.log"
done
exit $status
