#!/usr/bin/env bash
# Installs the Debian packages that Kelvorn needs, if any are missing. Runs apt-get as root,
# or through sudo.
#
#   install-deps.sh play   what building and playing the game needs (scripts/play.sh)
#   install-deps.sh        that and what the tests, the benchmark, the fuzzing and the
#                          source checks need (scripts/test.sh)
set -euo pipefail

# The game: its compiler and build, its libraries, the font it ships and xmessage, which
# shows the game library's message boxes.
play_packages=(
  g++ cmake ninja-build make pkg-config
  liballegro4-dev libfreetype-dev fonts-dejavu-core libhwy-dev
  x11-utils
)
test_packages=(
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool x11-apps xfonts-base fonts-terminus-otb
  python3 python3-xlib
  strace # the file-replacing tests fail and kill the system calls of a save
  # The antialias filter's tests for ARM: built with the cross compiler against the arm64
  # Highway and GoogleTest, run under qemu.
  g++-aarch64-linux-gnu qemu-user-static libhwy-dev:arm64 libgtest-dev:arm64
)

case "${1:-}" in
play) packages=("${play_packages[@]}") ;;
"") packages=("${play_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: $0 [play]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "error: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
  exit 1
fi
# The arm64 packages need the architecture known to dpkg, before the package lists are read.
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' &&
  ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
