#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make
  libncurses-dev        # terminal set-up, key decoding, resizes (ncursesw + terminfo)
  libgtest-dev          # unit and end-to-end tests
  libvterm-dev          # terminal emulator that reads the real binary's output in tests
  libsdl2-dev           # windows and sound
  libfreetype-dev       # rasterises the VGA/EGA ROM font outlines at build time
  libpng-dev zlib1g-dev # PNG screenshots and recordings
  fonts-pc              # IBM VGA 9x16 / EGA 8x14 ROM font outlines
  xvfb xauth xdotool    # window smoke tests
  libx11-dev            # comicshow's real window size; window tests close it and read its pixels
  ansilove              # independent reader of exported .ans files in tests
  tmux                  # manual checks and terminal tests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
