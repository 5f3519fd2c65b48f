# Run by `cmake --install` twice (install(SCRIPT) in packaging/CMakeLists.txt). First, before any
# file: it notes which of the folders the install puts files in, and of the folders above them,
# are not there yet. Then, after the last file: it writes down in the build folder what was put
# where and which of those folders it made, for uninstall.cmake. An install over an earlier one
# into the same place keeps what that one's record says was made and is still there.
# The staging install of cpack, inside the build folder, is not recorded.
#
# In (set by the install): pagewright_install_step (begin or end), pagewright_install_dirs (the
# folders the rules install into, relative to the prefix or absolute), pagewright_install_records
# (the folder of records), pagewright_build_dir; and CMAKE_INSTALL_PREFIX, DESTDIR,
# CMAKE_INSTALL_MANIFEST_FILES as the install gives them.

set(pagewright_install_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
cmake_path(NORMAL_PATH pagewright_install_root)
string(REGEX REPLACE "(.)/$" "\\1" pagewright_install_root "${pagewright_install_root}")
cmake_path(IS_PREFIX pagewright_build_dir "${pagewright_install_root}" NORMALIZE pagewright_staging)
if(pagewright_staging)
    return()
endif()

if(pagewright_install_step STREQUAL "begin")
    set(pagewright_dirs_made)
    foreach(dir IN LISTS pagewright_install_dirs)
        if(IS_ABSOLUTE "${dir}")
            set(path "$ENV{DESTDIR}${dir}")
        else()
            set(path "${pagewright_install_root}/${dir}")
        endif()
        cmake_path(NORMAL_PATH path)
        string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
        while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
            list(APPEND pagewright_dirs_made "${path}")
            cmake_path(GET path PARENT_PATH parent)
            if(parent STREQUAL path)
                break()
            endif()
            set(path "${parent}")
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES pagewright_dirs_made)
    return()
endif()

# The end: what this install put there, and what an earlier record of the same place still holds.
string(SHA1 pagewright_record_name "${pagewright_install_root}")
string(SUBSTRING "${pagewright_record_name}" 0 16 pagewright_record_name)
set(pagewright_record "${pagewright_install_records}/${pagewright_record_name}.cmake")
set(pagewright_files)
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND pagewright_files "$ENV{DESTDIR}${file}")
endforeach()
set(pagewright_dirs)
foreach(dir IN LISTS pagewright_dirs_made)
    if(IS_DIRECTORY "${dir}")
        list(APPEND pagewright_dirs "${dir}")
    endif()
endforeach()
if(EXISTS "${pagewright_record}")
    include("${pagewright_record}")
    foreach(file IN LISTS pagewright_recorded_files)
        if(EXISTS "${file}" OR IS_SYMLINK "${file}")
            list(APPEND pagewright_files "${file}")
        endif()
    endforeach()
    foreach(dir IN LISTS pagewright_recorded_dirs)
        if(IS_DIRECTORY "${dir}")
            list(APPEND pagewright_dirs "${dir}")
        endif()
    endforeach()
endif()
list(REMOVE_DUPLICATES pagewright_files)
list(REMOVE_DUPLICATES pagewright_dirs)

# Written aside and renamed into place: an install as root may have left the record root's.
file(MAKE_DIRECTORY "${pagewright_install_records}")
file(REMOVE "${pagewright_record}.new")
file(WRITE "${pagewright_record}.new"
    "# What `cmake --install` put into ${pagewright_install_root}, for uninstall.cmake.\n"
    "set(pagewright_recorded_root [==[${pagewright_install_root}]==])\n"
    "set(pagewright_recorded_files [==[${pagewright_files}]==])\n"
    "set(pagewright_recorded_dirs [==[${pagewright_dirs}]==])\n")
file(RENAME "${pagewright_record}.new" "${pagewright_record}")

# CMake writes the list of files it installed into the build folder next, over the last one; an
# install as root may have left that one root's too, which would fail an install as the user.
file(REMOVE "${pagewright_build_dir}/install_manifest.txt")
