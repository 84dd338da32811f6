# The Windows build's part of the top-level CMakeLists.txt (included from there, so its
# variables are the top level's): what it builds, tests and packages.
enable_language(RC)
# The Windows API in its UTF-16 form everywhere; Windows 10 is the oldest the program
# targets (per-monitor DPI awareness v2, high-resolution waitable timers).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)

if(KEMRO_BUILD_TESTS)
    enable_testing()
    # GoogleTest from Debian's sources (package googletest), built by the cross compiler.
    set(KEMRO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
        "GoogleTest's sources, built with the program for Windows")
    if(NOT EXISTS ${KEMRO_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest's sources are not in ${KEMRO_GOOGLETEST_SOURCE} "
            "(Debian: googletest), or configure with -DKEMRO_BUILD_TESTS=OFF")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KEMRO_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
        EXCLUDE_FROM_ALL SYSTEM)
    # Its own CMakeLists.txt names the targets GTest::gtest, GTest::gtest_main, ... too.
    include(GoogleTest)
    # The test lists are read when ctest starts, under Wine, not at build time: the build
    # needs no Wine.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    # The first list of a run may wait for Wine to make its prefix (some 15 s).
    function(gtest_discover_tests target)
        _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
    endfunction()

    # Every test program runs under Wine in a prefix of the build's own (see
    # tests/win32/wine_env.sh); the console tests' prefix has no display.
    if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(KEMRO_WINE_DIR ${PROJECT_BINARY_DIR}/wine)
        set(CMAKE_CROSSCOMPILING_EMULATOR
            ${PROJECT_SOURCE_DIR}/tests/win32/wine_env.sh test ${KEMRO_WINE_DIR}/console
            ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
endif()

add_subdirectory(core)
add_subdirectory(platform)
# The toolkit-free window, where the tree has it.
if(EXISTS ${PROJECT_SOURCE_DIR}/core/window/CMakeLists.txt)
    add_subdirectory(core/window)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/win32/CMakeLists.txt)
    add_subdirectory(win32)
endif()
add_subdirectory(app)

if(KEMRO_BUILD_TESTS)
    add_subdirectory(tests)
endif()
if(KEMRO_BUILD_BENCH)
    add_subdirectory(bench)
endif()

include(cmake/packaging-windows.cmake)
