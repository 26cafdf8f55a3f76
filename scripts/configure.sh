#!/usr/bin/env bash
# Configures the build directory $1 with cmake; further arguments go to cmake. A new one
# takes Ninja, which compiles the objects of a library and of what links it side by side
# (Make waits for each library to be whole); one that exists keeps its generator, which
# cmake cannot change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" "$@" >/dev/null
