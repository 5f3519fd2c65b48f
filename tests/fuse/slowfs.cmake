# slowfs (slowfs.cpp), the FUSE file system that answers late or not at all, for the tests and the
# benchmark; built where libfuse3 is installed (the test group of scripts/setup.sh), else the
# cases that mount it skip. Included by each folder that uses it; the first defines it.
if(NOT TARGET slowfs)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
    endif()
    if(FUSE3_FOUND)
        add_executable(slowfs ${CMAKE_CURRENT_LIST_DIR}/slowfs.cpp)
        target_link_libraries(slowfs PRIVATE PkgConfig::FUSE3 pagewright_build_flags)
    endif()
endif()
# The environment a test that mounts it runs in: where slowfs is, or nothing.
if(TARGET slowfs)
    set(slowfs_environment "PAGEWRIGHT_SLOWFS=$<TARGET_FILE:slowfs>")
else()
    set(slowfs_environment "PAGEWRIGHT_SLOWFS=")
endif()
