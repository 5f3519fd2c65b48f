#!/usr/bin/env bash
# Checks the Debian package that `make package` left in BUILD_DIR: its name, its control fields,
# its Depends and Recommends, the files it puts on the machine and their modes, its icons and
# desktop entry, and that the same source, cloned afresh and packaged by `make package` twice
# (once built at another time, once under umask 002), gives the same bytes each time.
# Usage: bash packaging/check-deb.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
for tool in dpkg-deb file desktop-file-validate appstreamcli git cmake cpack make ar; do
    command -v "$tool" >/dev/null || { echo "check-deb: $tool is not installed (make setup installs it)" >&2; exit 1; }
done
app_id=org.pagewright.Pagewright
source=$(cd "$(dirname "$0")/.." && pwd)
icon_sizes="16 24 32 48 64 128 256"
failures=0

fail() {
    echo "check-deb: FAIL: $*" >&2
    failures=$((failures + 1))
}

config=$build/CPackConfig.cmake
if [ ! -f "$config" ]; then
    echo "check-deb: $config not found: configure the build first and run cpack there" >&2
    exit 1
fi
# The version CPack was told to package, so an old package left in the directory is not checked.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")
arch=$(dpkg --print-architecture)
if [ -z "$version" ]; then
    echo "check-deb: no CPACK_PACKAGE_VERSION in $config" >&2
    exit 1
fi
deb=$build/pagewright_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    echo "check-deb: $deb not found: run \`cpack -G DEB\` in $build (make package)" >&2
    exit 1
fi
echo "check-deb: checking $deb"

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = pagewright ] || fail "Package is '$(field Package)', expected 'pagewright'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected '$version'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', expected '$arch'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ -n "$(field Description)" ] || fail "no Description field"

# Depends: a comma-separated list of alternatives, each a name with an optional version.
depends=$(field Depends)
depends_names=$(printf '%s\n' "$depends" | tr ',|' '\n' | sed 's/(.*)//; s/:.*//; s/[[:space:]]//g' | sed '/^$/d')
# The glyphs and window icon are SVG drawings, so the SVG module must come along too.
for needed in libqt6widgets6 libqt6svg6 fonts-comic-neue fonts-liberation2; do
    if ! printf '%s\n' "$depends_names" | grep -qx -- "$needed"; then
        fail "Depends lacks $needed (Depends: ${depends:-<none>})"
    fi
done

# On a Wayland desktop the window is drawn through Qt's Wayland plugin where it is installed.
recommends=$(field Recommends)
printf '%s\n' "$recommends" | tr ',|' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -qx qt6-wayland ||
    fail "Recommends lacks qt6-wayland (Recommends: ${recommends:-<none>})"

# The parts of the package, and every folder and file in it, have the modes Debian's own have,
# whatever the umask of the build.
ar_modes=$(ar tv "$deb" | awk '$1 != "rw-r--r--" || $2 != "0/0" {print}')
[ -z "$ar_modes" ] || fail "the package's parts are not rw-r--r-- and root's: $ar_modes"

# Contents: the program and its desktop files, all under /usr.
listing=$(dpkg-deb --contents "$deb")
paths=$(printf '%s\n' "$listing" | awk '{print $6}')
for wanted in \
    ./usr/bin/pagewright \
    ./usr/share/applications/$app_id.desktop \
    ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    $(for size in $icon_sizes; do echo "./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"; done) \
    ./usr/share/metainfo/$app_id.metainfo.xml \
    ./usr/share/doc/pagewright/copyright \
    ./usr/share/doc/pagewright/changelog.gz \
    ./usr/share/man/man1/pagewright.1.gz; do
    printf '%s\n' "$paths" | grep -qx -- "$wanted" || fail "package lacks $wanted"
done
outside=$(printf '%s\n' "$paths" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "package holds files outside /usr: $outside"
local_paths=$(printf '%s\n' "$paths" | grep -e '^\./usr/local/' || true)
[ -z "$local_paths" ] || fail "package holds files under /usr/local: $local_paths"
mode=$(printf '%s\n' "$listing" | awk '$6 == "./usr/bin/pagewright" {print $1}')
if [ -n "$mode" ] && [ "$mode" != -rwxr-xr-x ]; then
    fail "./usr/bin/pagewright has mode '$mode', expected -rwxr-xr-x"
fi
odd_modes=$(printf '%s\n' "$listing" | awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" {print}
    $1 ~ /^-/ && $1 != "-rw-r--r--" && $6 != "./usr/bin/pagewright" {print}
    $2 != "root/root" {print}')
[ -z "$odd_modes" ] || fail "entries with modes or owners other than Debian's:
$odd_modes"

# The unpacked files themselves: a real program and entries the desktop accepts.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work"
if [ -f "$work/usr/bin/pagewright" ]; then
    file -b "$work/usr/bin/pagewright" | grep -q '^ELF' || fail "usr/bin/pagewright is not an ELF executable"
fi
desktop=$work/usr/share/applications/$app_id.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the packaged desktop entry"
    # The launcher shows a busy cursor until the window says it has started.
    grep -qx 'StartupNotify=true' "$desktop" || fail "the desktop entry lacks StartupNotify=true"
    grep -qx 'Exec=pagewright' "$desktop" || fail "the desktop entry does not run pagewright"
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not show the icon $app_id"
fi
for size in $icon_sizes; do
    png=$work/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ -f "$png" ] || continue
    file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "the ${size}x$size icon is not a $size x $size PNG image with alpha: $(file -b "$png")"
done
if [ -f "$work/usr/share/metainfo/$app_id.metainfo.xml" ]; then
    appstreamcli validate --no-net "$work/usr/share/metainfo/$app_id.metainfo.xml" ||
        fail "appstreamcli rejects the packaged metainfo"
fi

# Reproducible: the source as it stands (the last commit, with the changes not yet committed) is
# cloned afresh twice into other folders, whose paths hold spaces, and packaged there by `make
# package`, with no SOURCE_DATE_EPOCH given, as on a fresh machine. The first is built under umask
# 022 and a day after the commit (what is built carries no time; the package's entries carry the
# commit's), the second under umask 002. Both must give the same bytes as the package checked
# above.
commit_time=$(SOURCE_DATE_EPOCH='' bash "$source/packaging/source-date.sh")
unset SOURCE_DATE_EPOCH
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
make_in() { env -u MAKEFLAGS -u MAKELEVEL make -C "$@" CMAKE_ARGS=-DCMAKE_BUILD_TYPE="$build_type"; }
packages=()
for run in first umask-002; do
    clone="$work/fresh clone $run/pagewright"
    echo "check-deb: packaging a fresh clone in $clone ($run)"
    mkdir "$work/fresh clone $run"
    bash "$source/packaging/fresh-clone.sh" "$source" "$clone" && if [ "$run" = first ]; then
        (umask 022 && SOURCE_DATE_EPOCH=$((commit_time + 86400)) make_in "$clone" build &&
            make_in "$clone" package) >"$work/$run.log" 2>&1
    else
        (umask 002 && make_in "$clone" package) >"$work/$run.log" 2>&1
    fi || { fail "make package in the $run clone failed: $(tail -n 20 "$work/$run.log")"; continue; }
    again=$clone/build/$(basename "$deb")
    packages+=("$again")
    if ! cmp -s "$deb" "$again"; then
        fail "the $run clone gives another package:
$(sha256sum "$deb" "$again")"
        mkdir "$work/$run-first" "$work/$run-again"
        dpkg-deb --raw-extract "$deb" "$work/$run-first"
        dpkg-deb --raw-extract "$again" "$work/$run-again"
        diff -r "$work/$run-first" "$work/$run-again" >&2 || true
        diff <(ar tv "$deb") <(ar tv "$again") >&2 || true
        diff <(dpkg-deb --contents "$deb") <(dpkg-deb --contents "$again") >&2 || true
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "check-deb: $failures problem(s) in $deb" >&2
    exit 1
fi
echo "check-deb: $deb is fine (Depends: $depends; Recommends: $recommends), and packaged afresh twice gives the same bytes:"
sha256sum "$deb" "${packages[@]}"
