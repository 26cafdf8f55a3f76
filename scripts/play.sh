#!/usr/bin/env bash
# Sets up, builds and starts the game: only what playing needs, none of the tests' tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" play
"$root/scripts/build.sh" -DKELVORN_TESTS=OFF -DKELVORN_BENCH=OFF
if [ -z "${DISPLAY:-}" ]; then
  echo "Kelvorn needs an X display: run it from a desktop session (DISPLAY is not set)." >&2
  exit 1
fi
exec "${BUILD_DIR:-$root/build}/kelvorn"
