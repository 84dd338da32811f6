# Cross-builds kemro for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix,
# binutils-mingw-w64-x86-64, mingw-w64-x86-64-dev):
#   cmake --preset windows      (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
# The posix flavour of the compilers, by their full names: the plain x86_64-w64-mingw32-g++
# may be the win32 flavour, which has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEMRO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEMRO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEMRO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEMRO_MINGW_TRIPLE}-windres)

# Headers and libraries only from the MinGW-w64 tree; programs (the host's tools) from the
# host.
set(CMAKE_FIND_ROOT_PATH /usr/${KEMRO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs under Wine where it is installed.
find_program(KEMRO_WINE wine)
if(KEMRO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KEMRO_WINE})
endif()
