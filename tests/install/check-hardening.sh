#!/usr/bin/env bash
# Checks that the program is built with the hardening Debian builds its packages with: every
# compile of the tree carries the hardening flags dpkg-buildflags reports (hardening=+all), and
# the program itself is a position-independent executable with read-only relocations bound at
# start, a stack protector, and control-flow protection on x86.
# Usage: check-hardening.sh PROGRAM COMPILE_COMMANDS_JSON
set -euo pipefail

program=$1
compile_commands=$2
for tool in readelf objdump; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (binutils)" >&2; exit 1; }
done
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The compile flags: what dpkg-buildflags asks for, or, without it, what Debian 12's asks for.
# Control-flow protection is asked for on x86 in any case; Debian 12's dpkg does not yet.
if command -v dpkg-buildflags >/dev/null; then
    reported=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS
        DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
else
    reported="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security"
fi
wanted=$(printf '%s\n' $reported |
    grep -E '^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-mbranch-protection|-Wformat|-Werror=format-security)' |
    sort -u)
case "$(uname -m)" in
    x86_64 | i?86) wanted=$(printf '%s\n' $wanted -fcf-protection | sort -u) ;;
esac
[ -n "$wanted" ] || fail "no hardening flags to look for"
compiles=$(grep '"command":' "$compile_commands" || true)
[ -n "$compiles" ] || fail "no compile commands in $compile_commands"
for flag in $wanted; do
    missing=$(printf '%s\n' "$compiles" | grep -v -e " $flag " | sed 's/.* -c //; s/",$//' || true)
    [ -z "$missing" ] || fail "compiled without $flag: $(printf '%s\n' "$missing" | head -n 3 | tr '\n' ' ')"
done

# The program. (Its listings are read whole: grep -q would cut a pipe short.)
header=$(readelf --file-header "$program")
dynamic=$(readelf --dynamic "$program")
segments=$(readelf --program-headers "$program")
grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" ||
    fail "not a position-independent executable"
grep -q GNU_RELRO <<<"$segments" || fail "no read-only relocations (relro)"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "relocations not bound at start (now)"
symbols=$(readelf --dyn-syms --wide "$program")
grep -q ' __stack_chk_fail' <<<"$symbols" || fail "no stack protector (__stack_chk_fail is not used)"
case "$(uname -m)" in
    x86_64 | i?86)
        # Debian 12's C start files carry no control-flow note, so the program as a whole has
        # none either; its own code must begin its functions with the branch target marker.
        main=$(objdump --disassemble=main "$program")
        grep -A1 '<main>:' <<<"$main" | grep -q endbr ||
            fail "main does not begin with endbr: no control-flow protection"
        ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "hardening: $failures problem(s) in $program" >&2
    exit 1
fi
echo "hardening: $program has $(printf '%s ' $wanted)PIE, relro and now"
