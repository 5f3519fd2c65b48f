# The warnings and Qt defines the project's code is held to, on one target that every target of
# the tree links. The hardening, the sanitizers and the folder-free paths stay build-wide in the
# root CMakeLists.txt: they are the whole build's policy, and the hardening check holds every
# compile to them, generated code and all.
#
# CI builds once with every warning an error (`make lint`); elsewhere a warning is shown and the
# build goes on, so that a warning never stops someone who only wants to run the program.
option(PAGEWRIGHT_WERROR "Treat compiler warnings as errors" OFF)

add_library(pagewright_build_flags INTERFACE)
# Casts that drop const, overloads that hide a base's virtual; and anything beyond ISO C++20 is
# an error in every build, since code that leans on an extension builds with one compiler only.
target_compile_options(pagewright_build_flags INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Wcast-qual -Woverloaded-virtual
    -pedantic-errors $<$<BOOL:${PAGEWRIGHT_WERROR}>:-Werror>)

# No QString from a bare char string, and no char pointer from a QByteArray or a QString: text
# says its encoding where it is written. A signal connected to a slot that takes a narrower type
# is refused at compile time. Test code (a target with PAGEWRIGHT_TEST_CODE set) writes the texts
# it expects as plain literals in nearly every comparison, so there QString keeps its
# constructor from UTF-8, as in KDE's autotests.
set(text_casts_checked $<NOT:$<BOOL:$<TARGET_PROPERTY:PAGEWRIGHT_TEST_CODE>>>)
target_compile_definitions(pagewright_build_flags INTERFACE
    $<${text_casts_checked}:QT_NO_CAST_FROM_ASCII> QT_NO_CAST_FROM_BYTEARRAY QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# The core (fileio, tagging) handles sizes, offsets and bytes: there a conversion that may change
# a value, a sign that may flip, or a name that hides another is written out or renamed.
add_library(pagewright_core_flags INTERFACE)
target_compile_options(pagewright_core_flags INTERFACE -Wconversion -Wsign-conversion -Wshadow)

# The standard library checks its bounds and preconditions in the builds made to find faults: a
# debug build and the sanitizer build. Build-wide, like the hardening: it changes no layout.
add_compile_definitions($<$<OR:$<CONFIG:Debug>,$<BOOL:${PAGEWRIGHT_SANITIZE}>>:_GLIBCXX_ASSERTIONS>)

# Each layer's headers are reached as "LAYER/Header.h" through a folder of the build that holds
# only that layer (a link to its source folder), and a layer's target passes on only its own
# folder and those of the layers it links: a header of a layer that a target does not link is
# not found. Sources in src/ itself (the window and start-up, the top) see every layer anyway.
# The folder is named src/, so that clang-tidy's header filter knows the headers as the
# project's own.
function(pagewright_layer target layer)
    set(root ${PROJECT_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${root}/src)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/src/${layer} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root}/src)
endfunction()

# `make lint`: clang-tidy (.clang-tidy) runs beside the compiler on each source of the project's
# own as the lint build compiles it, so that one build gives both the compiler's warnings and
# clang-tidy's findings, and a second run looks again only at what changed. Sources that moc and
# rcc generate are not ours to change and are left out; PAGEWRIGHT_LINT_FILES narrows the check
# further, to the sources whose path (from the top of the tree) matches it.
option(PAGEWRIGHT_CLANG_TIDY "Run clang-tidy on each source as it is compiled" OFF)
set(PAGEWRIGHT_LINT_FILES "src/|tests/|bench/|docs/|packaging/" CACHE STRING
    "Extended regular expression: the sources clang-tidy looks at, by path from the top of the tree")
if(PAGEWRIGHT_CLANG_TIDY)
    find_program(PAGEWRIGHT_CLANG_TIDY_PROGRAM NAMES clang-tidy REQUIRED)
    set(CMAKE_CXX_CLANG_TIDY sh ${PROJECT_SOURCE_DIR}/cmake/clang-tidy-own.sh
        ${PROJECT_SOURCE_DIR} "${PAGEWRIGHT_LINT_FILES}" ${PAGEWRIGHT_CLANG_TIDY_PROGRAM} --quiet)
endif()
