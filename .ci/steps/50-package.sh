#!/usr/bin/env bash
# The Debian package: built, checked by lintian and by its contents and Depends, installed
# with apt-get, both installed programs run headless (their output must match the tested
# build's byte for byte), the manual pages found and rendered, then the package removed;
# then installed and run on a fresh minimal Debian 12, its texts read there; last, built
# twice in two clones and compared byte for byte.
set -euo pipefail
build="${BUILD:-build}"

fail() { echo "package: $*" >&2; exit 1; }

make deb BUILD="$build"
deb=$(ls "$build"/package/vantornet_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "expected one package, found: $deb"

echo "-- manual pages"
for page in "$build"/release/man/applyform.1 "$build"/release/man/comicshow.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done

echo "-- desktop entries"
desktop-file-validate applyform/applyform.desktop comicshow/comicshow.desktop

echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"

echo "-- contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/applyform ./usr/bin/comicshow \
            ./usr/share/man/man1/applyform.1.gz ./usr/share/man/man1/comicshow.1.gz \
            ./usr/share/applications/applyform.desktop ./usr/share/applications/comicshow.desktop \
            ./usr/share/icons/hicolor/128x128/apps/applyform.png \
            ./usr/share/icons/hicolor/128x128/apps/comicshow.png \
            ./usr/share/doc/vantornet/copyright ./usr/share/doc/vantornet/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done
# The door's recipes: the wrapper and the socket units, none of them enabled.
for file in ./usr/lib/applyform/applyform-door ./usr/lib/systemd/system/applyform-door.socket \
            ./usr/lib/systemd/system/applyform-door@.service; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done
! grep -q '^\./etc/' <<<"$contents" || fail "the package ships files in /etc (an enabled unit?)"
# Every document, gzip-compressed as Debian's policy asks.
for doc in docs/*.md README.md screens/README.md; do
  case "$doc" in
    docs/*) file="./usr/share/doc/vantornet/$(basename "$doc").gz" ;;
    *) file="./usr/share/doc/vantornet/$doc.gz" ;;
  esac
  grep -qxF "$file" <<<"$contents" || fail "$doc is not in the package (as $file)"
done
# The windows' modules, in the package's private library folder (multiarch or not).
modules=$(grep -E '^\./usr/lib/([^/]+/)?vantornet/(applyform|comicshow)-window\.so$' <<<"$contents" |
  sed 's|^\.||')
[ "$(wc -l <<<"$modules")" -eq 2 ] || fail "the package does not hold both window modules: $modules"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/vantornet/copyright)
echo "-- licence"
[ -f LICENSE ] || fail "no LICENSE at the root"
grep -q "^License: Expat$" <<<"$copyright" || fail "the copyright file states no MIT (Expat) licence"
grep -q "LICENSE" <<<"$copyright" || fail "the copyright file does not name LICENSE"
holder=$(sed -n 's/^Copyright (c) //p' LICENSE)
grep -qxF "Copyright: $holder" <<<"$copyright" || fail "the copyright file lacks LICENSE's holder: $holder"
grep -q "^ 2015-2016 VileR" <<<"$copyright" || fail "the font pack's credit is missing"
grep -q "^License: CC-BY-SA-4.0" <<<"$copyright" || fail "the font pack's licence is missing"
grep -q "Attribution-ShareAlike 4.0 International Public" <<<"$copyright" ||
  fail "the font pack's licence text is missing"

echo "-- make install"
# The same files as the package, where PREFIX and DESTDIR say.
stage=$(mktemp -d)
make install BUILD="$build" PREFIX=/opt/vantornet DESTDIR="$stage" >/dev/null
staged=$(cd "$stage/opt/vantornet" && find . -type f | sort)
packaged=$(grep -v '/$' <<<"$contents" | sed 's|^\./usr/|./|' | sort)
[ "$staged" = "$packaged" ] || fail "make install and the package differ: $(diff <(echo "$staged") <(echo "$packaged"))"
"$stage/opt/vantornet/bin/applyform" --version >/dev/null || fail "the staged applyform does not run"
rm -rf "$stage"

echo "-- Depends"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for library in libsdl2-2.0-0 libpng16-16 libtinfo6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends does not name $library"
done

installed=no
cleanup() { [ "$installed" = yes ] && apt-get -o DPkg::Lock::Timeout=600 remove -y -q vantornet >/dev/null || true; }
trap cleanup EXIT

echo "-- install"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -q --reinstall "./$deb" >/dev/null
installed=yes
[ "$(dpkg-query -W -f='${Status}' vantornet)" = "install ok installed" ] || fail "not installed"
systemd-analyze verify /usr/lib/systemd/system/applyform-door.socket ||
  fail "the door's systemd units do not verify where the package put them"
[ ! -e /etc/systemd/system/sockets.target.wants/applyform-door.socket ] ||
  fail "installing the package enabled applyform-door.socket"

# Every library the installed programs load comes from a package that Depends names, so the
# package also installs where the build's -dev packages are absent.
for program in /usr/bin/applyform /usr/bin/comicshow $modules; do
  for library in $(objdump -p "$program" | awk '/NEEDED/ {print $2}'); do
    path=$(ldd "$program" | awk -v lib="$library" '$1 == lib {print $3}')
    [ -n "$path" ] || fail "$program: $library not found"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1) ||
      owner=$(dpkg -S "$path" | head -n1 | cut -d: -f1)
    grep -qxF "$owner" <<<"$depended" || fail "$program needs $library ($owner), not in Depends"
  done
done

echo "-- run"
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
keys="Enter $(printf 'Enter %.0s' $(seq 30)) \"ZED\" Enter Left Enter"
(cd "$work" && /usr/bin/applyform --headless --keys "$keys" --screenshot end.bin) ||
  fail "installed applyform exited with $?"
[ -f "$work/ZED-vnt!.app" ] || fail "applyform wrote no application file"
[ "$(grep -c $'\r$' "$work/ZED-vnt!.app")" -eq 41 ] || fail "the application file is not 41 lines"
grep -q "Vantornet! Dedicated To The Art Scene" "$work/ZED-vnt!.app" || fail "wrong application file"
mkdir "$work/tested"
(cd "$work/tested" && "$OLDPWD/$build/bin/applyform" --headless --keys "$keys" --screenshot end.bin)
cmp "$work/end.bin" "$work/tested/end.bin" || fail "installed applyform's screen differs from the build's"

/usr/bin/comicshow --headless --record "$work/show" --tones 3 --answer 'a, b' --answer ok \
  --trace "$work/show/trace.txt" || fail "installed comicshow exited with $?"
"$build/bin/comicshow" --headless --record "$work/tested/show" --tones 3 --answer 'a, b' \
  --answer ok --trace "$work/tested/show/trace.txt"
for file in title.png starfield.png comic.png show.wav trace.txt; do
  cmp "$work/show/$file" "$work/tested/show/$file" || fail "installed comicshow's $file differs"
done
[ "$(tail -n1 "$work/show/trace.txt" | cut -d' ' -f2-)" = "exit 0" ] || fail "comicshow did not end with 0"
# The windows are modules loaded only for a window: without a display each says so itself,
# which only the loaded module can.
check_window_modules() {
  local said
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER /usr/bin/applyform --window 2>&1 </dev/null) &&
    fail "applyform --window without a display exited with 0"
  grep -q "needs a display" <<<"$said" || fail "applyform's window module: $said"
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER /usr/bin/comicshow 2>&1 </dev/null) &&
    fail "comicshow without a display exited with 0"
  grep -q "^comicshow: no display" <<<"$said" || fail "comicshow's window module: $said"
}
check_window_modules
for program in applyform comicshow; do
  version=$(/usr/bin/$program --version)
  [ "$(head -n1 <<<"$version")" = "$program $(dpkg-query -W -f='${Version}' vantornet)" ] ||
    fail "$program --version: $version"
  grep -qx "Copyright (C) 2026 The Vantornet release authors" <<<"$version" ||
    fail "$program --version has no copyright line: $version"
  grep -q "^License MIT" <<<"$version" || fail "$program --version has no licence line: $version"
done

echo "-- man"
[ "$(man -w applyform)" = /usr/share/man/man1/applyform.1.gz ] || fail "man -w applyform: $(man -w applyform)"
[ "$(man -w comicshow)" = /usr/share/man/man1/comicshow.1.gz ] || fail "man -w comicshow"
for page in applyform comicshow; do
  warnings=$(MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  MANWIDTH=80 man "$page" | grep -q "EXIT STATUS" || fail "man $page renders no EXIT STATUS"
done

echo "-- remove"
apt-get -o DPkg::Lock::Timeout=600 remove -y -q vantornet >/dev/null
installed=no
[ ! -e /usr/bin/applyform ] && [ ! -e /usr/bin/comicshow ] || fail "remove left the programs behind"
echo "-- clean Debian 12"
# A minimal Debian 12 with nothing of the build on it: the package must install there with
# apt-get from its Depends alone, and both programs run. The archive is the one this
# machine's apt uses.
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
         awk '/^deb / {print $2; exit}' /etc/apt/sources.list)
[ -n "$mirror" ] || fail "no Debian archive configured for apt"
root="$(pwd)/$build/clean-root"
rm -rf "$root"
trap 'cleanup; rm -rf "$work" "$root"' EXIT
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$build/debootstrap.log" 2>&1 ||
  { tail -n 20 "$build/debootstrap.log"; fail "debootstrap failed"; }
cp "$deb" "$root/tmp/"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  /bin/bash -euo pipefail -c '
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends /tmp/vantornet_*.deb >/dev/null
    cd /tmp
    applyform --headless --keys "Enter $(printf "Enter %.0s" $(seq 30)) \"ZED\" Enter Left Enter" \
      --screenshot end.bin
    [ -f "ZED-vnt!.app" ]
    comicshow --headless --record rec --tones 3
    [ -s rec/show.wav ]
    said=$(applyform --window 2>&1 || true)
    grep -q "needs a display" <<<"$said" || { echo "applyform window module: $said"; exit 1; }
    said=$(comicshow 2>&1 || true)
    grep -q "^comicshow: no display" <<<"$said" || { echo "comicshow window module: $said"; exit 1; }
    # The new texts, as a user reads them.
    apt-get install -y -q --no-install-recommends man-db less >/tmp/readers.log 2>&1 ||
      { cat /tmp/readers.log; exit 1; }
    # (Read whole before grep: grep -q leaving early would end the reader by SIGPIPE.)
    page=$(MANWIDTH=80 man applyform 2>/dev/null)
    grep -q "/usr/share/doc/vantornet/door.md.gz" <<<"$page" || { echo "man applyform: $page"; exit 1; }
    grep -q "^EXIT STATUS" <<<"$page" || { echo "man applyform: no EXIT STATUS"; exit 1; }
    version=$(applyform --version)
    grep -qx "Copyright (C) 2026 The Vantornet release authors" <<<"$version" ||
      { echo "applyform --version: $version"; exit 1; }
    door=$(zless /usr/share/doc/vantornet/door.md*)
    grep -q "^# " <<<"$door" || { echo "zless door.md*: $door"; exit 1; }
    copyright=$(zless /usr/share/doc/vantornet/copyright)
    grep -qx "License: Expat" <<<"$copyright" || { echo "copyright: $copyright"; exit 1; }' </dev/null ||
  fail "the package does not install or run on a clean Debian 12"
cmp "$root/tmp/end.bin" "$work/end.bin" || fail "applyform on a clean system shows another screen"
cmp "$root/tmp/rec/comic.png" "$work/tested/show/comic.png" || fail "comicshow on a clean system draws another comic"
rm -rf "$root"

echo "-- reproducible"
# Two clones in different folders, built with one SOURCE_DATE_EPOCH: the same bytes.
epoch=$(git log -1 --format=%ct)
twice=$(mktemp -d)
trap 'cleanup; rm -rf "$work" "$root" "$twice"' EXIT
for copy in first second/deeper; do
  git clone -q "$(pwd)" "$twice/$copy"
  make -C "$twice/$copy" deb SOURCE_DATE_EPOCH="$epoch" JOBS="${JOBS:-6}" \
    CMAKE_FLAGS=-DBUILD_TESTS=OFF >"$twice/${copy%%/*}.log" 2>&1 ||
    { tail -n 20 "$twice/${copy%%/*}.log"; fail "make deb failed in $twice/$copy"; }
done
sums=$(cd "$twice" && sha256sum first/build/package/*.deb second/deeper/build/package/*.deb)
echo "$sums"
if [ "$(awk '{print $1}' <<<"$sums" | sort -u | wc -l)" -ne 1 ]; then
  diff <(dpkg-deb -c "$twice"/first/build/package/*.deb) \
       <(dpkg-deb -c "$twice"/second/deeper/build/package/*.deb) || true
  fail "two builds of one commit give different packages"
fi
rm -rf "$twice"

echo "package: ok"
