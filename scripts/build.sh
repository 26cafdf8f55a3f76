#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build/). Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
"$root/scripts/configure.sh" "$build" "$@"
cmake --build "$build" -j "$jobs"
