#!/usr/bin/env bash
# Checks the Debian package that `cpack -G DEB` left in BUILD_DIR: its name, its control fields,
# its Depends and the files it puts on the machine.
# Usage: bash packaging/check-deb.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
for tool in dpkg-deb file desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "check-deb: $tool is not installed (make setup installs it)" >&2; exit 1; }
done
app_id=org.pagewright.Pagewright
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
if [ -f "$work/usr/share/applications/$app_id.desktop" ]; then
    desktop-file-validate "$work/usr/share/applications/$app_id.desktop" ||
        fail "desktop-file-validate rejects the packaged desktop entry"
fi
if [ -f "$work/usr/share/metainfo/$app_id.metainfo.xml" ]; then
    appstreamcli validate --no-net "$work/usr/share/metainfo/$app_id.metainfo.xml" ||
        fail "appstreamcli rejects the packaged metainfo"
fi

if [ "$failures" -ne 0 ]; then
    echo "check-deb: $failures problem(s) in $deb" >&2
    exit 1
fi
echo "check-deb: $deb is fine (Depends: $depends)"
