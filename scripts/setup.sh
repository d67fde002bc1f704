#!/usr/bin/env bash
# Installs the Debian packages one layer of work needs, only those missing:
#   scripts/setup.sh run         building and running the programs (the default)
#   scripts/setup.sh test        the above, and what the test suite uses (make test)
#   scripts/setup.sh bench       the test layer, and what the benchmarks compare with
#   scripts/setup.sh sanitizers  the test layer again: the sanitized build runs the same suite
#   scripts/setup.sh fuzz        the run layer, and clang's fuzzing and sanitizer tools
#   scripts/setup.sh web         the run layer, the compiler for the browser build, the browser
#   scripts/setup.sh deb         the run layer, and what building and checking the .deb needs
# Each CI step asks for its own layer. One package per line, with why, so that lines added
# on different branches merge cleanly.
set -euo pipefail

layer="${1:-run}"

run_packages=(
  cmake                 # build files
  ninja-build           # builds them
  g++                   # C++20 compiler
  make                  # the one-step entry points
  pkg-config            # finds ncursesw and the other libraries
  libncurses-dev        # terminal set-up, key decoding, resizes (ncursesw + terminfo)
  libsdl2-dev           # windows and sound
  libx11-dev            # comicshow asks the X server for its window's real size
  libfreetype-dev       # rasterises the VGA/EGA ROM font outlines at build time
  libpng-dev            # PNG screenshots, recordings and icons
  zlib1g-dev            # compression: libpng's; the CRC of comicshow's recorded PNGs
  fonts-pc              # IBM VGA 9x16 / EGA 8x14 ROM font outlines
)

test_packages=(
  libgtest-dev          # unit and end-to-end tests
  libvterm-dev          # terminal emulator that reads the real binary's output in tests
  python3               # the include-graph check of the test suite
  xvfb                  # window tests under a virtual X server
  xdotool               # types into the window in the window tests
  libx11-dev            # window tests close the window as a window manager would and read its pixels
  libxtst-dev           # synthetic key events for the window tests
  openbox               # a window manager for the window tests' full-screen case
  ansilove              # independent reader of exported .ans files in tests
  tmux                  # terminal tests: Debian's telnet client run in a terminal
  socat                 # door tests: a socket handed to the program
  telnet                # telnet tests: the client
  inetutils-inetd       # telnet tests: a program started per connection
  systemd               # door tests: systemd-socket-activate and systemd-analyze run the shipped units
)

bench_packages=(
  ncurses-term          # xterm-direct, the direct-colour entry the ncurses reference in bench/ uses
)

fuzz_packages=(
  clang                 # the fuzz build
  llvm                  # symbolizer for its reports
  lld                   # links the fuzz targets
  libclang-rt-14-dev    # libFuzzer and the sanitizer runtimes for clang (only recommended by clang)
)

web_packages=(
  emscripten            # compiles the programs to WebAssembly
  node-acorn            # emscripten's optimiser at -O2
  chromium              # make web's pages checked in a real browser
  chromium-driver       # drives it
  python3-selenium      # from a test script
  python3-pil           # decodes the browser's screenshots in the web tests
)

deb_packages=(
  dpkg-dev              # dpkg-shlibdeps for the package's Depends
  lintian               # checks the package
  debootstrap           # a clean Debian 12 to install the package on in CI
  desktop-file-utils    # checks the desktop entries
  groff                 # checks the manual pages
  man-db                # man -l / man -w on the manual pages
)

case "$layer" in
  run) packages=("${run_packages[@]}") ;;
  test|sanitizers) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  fuzz) packages=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
  web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
  deb) packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  *) echo "setup: unknown layer '$layer' (run, test, bench, sanitizers, fuzz, web or deb)" >&2; exit 2 ;;
esac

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
echo "setup ($layer): installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
