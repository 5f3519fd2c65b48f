#!/usr/bin/env bash
# Checks the Debian package that `cpack -G DEB` left in BUILD_DIR: its name, its control fields,
# its Depends, the files it puts on the machine, its icons and desktop entry, and that the same
# source built again, in another folder and at another time, gives the same bytes.
# Usage: bash packaging/check-deb.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
for tool in dpkg-deb file desktop-file-validate appstreamcli git cmake cpack; do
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

# Reproducible: the source as it stands, copied to another folder (new file times, another path),
# built there from scratch without the tests and packaged, gives the same bytes. The package's
# entries carry the last commit's time, as `make` sets it; what is built carries none, so it is
# built here under another time (a day later), as a build folder kept from an earlier commit is.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
other_time=$((SOURCE_DATE_EPOCH + 86400))
again=$work/again
mkdir -p "$again/src"
git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && while IFS= read -r -d '' path; do [ -e "$path" ] && printf '%s\0' "$path"; done) |
    (cd "$source" && tar --null --files-from=- --create --file=-) | tar --extract --touch --file=- -C "$again/src"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "check-deb: building the package again in $again/src/build to compare"
if SOURCE_DATE_EPOCH=$other_time cmake -S "$again/src" -B "$again/src/build" -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE="$build_type" >"$again/build.log" 2>&1 &&
    SOURCE_DATE_EPOCH=$other_time cmake --build "$again/src/build" -j "${JOBS:-$(nproc)}" \
        >>"$again/build.log" 2>&1 &&
    (cd "$again/src/build" && cpack -G DEB) >>"$again/build.log" 2>&1; then
    second=$again/src/build/$(basename "$deb")
    if ! cmp -s "$deb" "$second"; then
        fail "a second build of the same source gives another package:
$(sha256sum "$deb" "$second")"
        mkdir "$again/first" "$again/second"
        dpkg-deb --raw-extract "$deb" "$again/first"
        dpkg-deb --raw-extract "$second" "$again/second"
        diff -r "$again/first" "$again/second" >&2 || true
        diff <(dpkg-deb --contents "$deb") <(dpkg-deb --contents "$second") >&2 || true
    fi
else
    fail "the second build failed: $(tail -n 20 "$again/build.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "check-deb: $failures problem(s) in $deb" >&2
    exit 1
fi
echo "check-deb: $deb is fine (Depends: $depends), and built again gives the same bytes:"
sha256sum "$deb" "$second"
