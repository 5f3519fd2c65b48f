# The warnings and Qt defines the project's code is held to, on one target that every target of
# the tree links. The hardening, the sanitizers and the folder-free paths stay build-wide in the
# root CMakeLists.txt: they are the whole build's policy, and the hardening check holds every
# compile to them, generated code and all.
add_library(pagewright_build_flags INTERFACE)
target_compile_options(pagewright_build_flags INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor)

# No QString from a bare char string, and no char pointer from a QByteArray: text says its
# encoding where it is written. Test code (a target with PAGEWRIGHT_TEST_CODE set) writes the
# texts it expects as plain literals in nearly every comparison, so there QString keeps its
# constructor from UTF-8, as in KDE's autotests.
set(text_casts_checked $<NOT:$<BOOL:$<TARGET_PROPERTY:PAGEWRIGHT_TEST_CODE>>>)
target_compile_definitions(pagewright_build_flags INTERFACE
    $<${text_casts_checked}:QT_NO_CAST_FROM_ASCII> QT_NO_CAST_FROM_BYTEARRAY)

# CI builds once with every warning an error (`make lint`).
option(PAGEWRIGHT_WERROR "Treat compiler warnings as errors" OFF)
if(PAGEWRIGHT_WERROR)
    target_compile_options(pagewright_build_flags INTERFACE -Werror)
endif()
