#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks the installed program, desktop entry,
# icon and AppStream metadata and the modes of all, then runs the desktop validators on them.
# Then uninstalls it (packaging/uninstall.cmake): nothing is left. Last, installs twice into a
# prefix that already holds folders and a file of its own, and uninstalls: the prefix is as before.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR VERSION HAVE_PROGRAM
set -euo pipefail

build=$1
source=$2
version=$3
have_program=$4
app_id=org.pagewright.Pagewright

if [ "$have_program" != 1 ]; then
    echo "SKIP: the build has no pagewright program yet, so there is nothing to install"
    exit 77
fi

for tool in desktop-file-validate appstreamcli ldd timeout file; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (make setup installs it)" >&2; exit 1; }
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Not there yet: the install makes it, and the uninstall removes it again. Under a umask that
# leaves folders open to the group, the install still gives Debian's modes.
prefix=$work/prefix
# The records of these installs are the test's own, not the build's.
export PAGEWRIGHT_INSTALL_RECORDS=$work/records
(umask 002 && cmake --install "$build" --prefix "$prefix" >/dev/null)
uninstall() { cmake -D RECORDS="$PAGEWRIGHT_INSTALL_RECORDS" -D PREFIX="$1" -P "$source/packaging/uninstall.cmake"; }

program=$prefix/bin/pagewright
desktop=$prefix/share/applications/$app_id.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
for f in "$program" "$desktop" "$icon" "$metainfo" "$prefix/share/doc/pagewright/copyright" \
    "$prefix/share/doc/pagewright/changelog.gz" "$prefix/share/man/man1/pagewright.1.gz"; do
    [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
if [ "$failures" -ne 0 ]; then
    find "$prefix" -type f | sed "s|^$prefix/|  installed: |" >&2
    exit 1
fi

# The program: executable, every library it needs found, and it starts and keeps running.
[ -x "$program" ] || fail "bin/pagewright is not executable"
missing_libs=$(ldd "$program" | grep 'not found' || true)
[ -z "$missing_libs" ] || fail "bin/pagewright needs libraries that are not there: $missing_libs"
status=0
mkdir -m 700 "$work/home" "$work/runtime"
HOME=$work/home XDG_RUNTIME_DIR=$work/runtime timeout 5 "$program" >"$work/run.log" 2>&1 ||
    status=$?
if [ "$status" -ne 124 ]; then
    fail "the installed program ended by itself (exit status $status) instead of showing its window:"
    cat "$work/run.log" >&2
fi
odd_modes=$(find "$prefix" \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -path "$program" \) |
    sed "s|^$prefix|  |")
[ -z "$odd_modes" ] || fail "installed under umask 002, these are not 755 (folders) or 644 (files):
$odd_modes"

# The desktop entry launches the installed program and shows the installed icon.
desktop_value() { sed -n "s/^$1=//p" "$desktop"; }
exec_cmd=$(desktop_value Exec | awk '{print $1}')
[ -x "$prefix/bin/$exec_cmd" ] || fail "desktop entry runs '$exec_cmd', which is not in bin/"
icon_name=$(desktop_value Icon)
[ "$icon_name.svg" = "$(basename "$icon")" ] || fail "desktop entry shows icon '$icon_name', not the installed $app_id"
# The program takes no file argument, so it must not offer to open any kind of file.
! grep -q '^MimeType=' "$desktop" || fail "desktop entry declares a MimeType"
grep -qx 'Terminal=false' "$desktop" || fail "desktop entry does not say Terminal=false"
# The program's window tells the launcher it has started, so the busy cursor may wait for it.
grep -qx 'StartupNotify=true' "$desktop" || fail "desktop entry does not say StartupNotify=true"

# The metadata describes this release under the project's licence.
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
licence=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$metainfo")
case "$licence" in
    MIT) head -n 1 "$source/LICENSE" | grep -qx 'MIT License' ||
            fail "metainfo says project_license MIT but LICENSE is not the MIT licence" ;;
    *) fail "metainfo project_license '$licence' is not the licence in LICENSE (MIT)" ;;
esac
grep -q '<svg' "$icon" || fail "the icon is not an SVG file"
# Beside the scalable icon, the theme's fixed sizes, each a PNG image of its own size.
for size in 16 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x$size icon: ${png#"$prefix"/}"
    elif ! file -b "$png" | grep -q "^PNG image data, $size x $size,"; then
        fail "${png#"$prefix"/} is not a ${size}x$size PNG image: $(file -b "$png")"
    fi
done

# The validators a distribution runs; validate-tree also matches the metainfo to its desktop entry.
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects the metainfo"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree rejects the install tree"

# The uninstall removes every file and every folder the install made, the prefix too.
uninstall "$prefix" >"$work/uninstall.log" 2>&1 || fail "the uninstall failed: $(cat "$work/uninstall.log")"
if [ -e "$prefix" ]; then
    fail "the uninstall left behind:
$(find "$prefix" | sed "s|^$prefix|  |")"
fi

# A prefix in use, as /usr/local is: folders of its own, an empty one among them, and a program of
# its own in bin/. Installed into twice and uninstalled, it is as it was.
lived_in=$work/lived-in
mkdir -p "$lived_in/bin" "$lived_in/share/man" "$lived_in/share/applications"
echo 'another program' >"$lived_in/bin/other"
before=$(cd "$lived_in" && find . -printf '%M %p\n' | sort)
for i in 1 2; do
    cmake --install "$build" --prefix "$lived_in" >/dev/null || fail "install $i into $lived_in failed"
done
[ -f "$lived_in/bin/pagewright" ] || fail "not installed into the lived-in prefix: bin/pagewright"
# A file removed by hand meanwhile does not stop the uninstall.
rm "$lived_in/share/applications/$app_id.desktop"
uninstall "$lived_in" >"$work/uninstall.log" 2>&1 || fail "the uninstall failed: $(cat "$work/uninstall.log")"
after=$(cd "$lived_in" && find . -printf '%M %p\n' | sort)
[ "$before" = "$after" ] || fail "installed and uninstalled, the lived-in prefix is not as it was:
$(diff <(echo "$before") <(echo "$after"))"
for record in "$PAGEWRIGHT_INSTALL_RECORDS"/*.cmake; do
    [ -e "$record" ] || continue
    ! grep -qF -e "$prefix" -e "$lived_in" "$record" || fail "the uninstall left its record: $record"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) in the install tree" >&2
    exit 1
fi
echo "install tree in order, and uninstalled without a trace"
