#!/bin/sh
# clang-tidy on one source of the lint build, when it is one of the project's own sources.
#   clang-tidy-own.sh TOP PATTERN CLANG-TIDY [OPTION...] SOURCE -- COMPILE-COMMAND...
# (CMake's CXX_CLANG_TIDY puts the source and the compile command after the options.) A source
# outside TOP, such as what moc and rcc generate in the build folder, or one whose path from TOP
# does not match PATTERN (an extended regular expression), is left alone.
top=$1 pattern=$2
shift 2
source=
previous=
for arg in "$@"; do
    if [ "$arg" = -- ]; then
        source=$previous
        break
    fi
    previous=$arg
done
case $source in
"$top"/*) ;;
*) exit 0 ;;
esac
if ! printf '%s\n' "${source#"$top"/}" | grep -Eq -e "^($pattern)"; then
    exit 0
fi
exec "$@"
