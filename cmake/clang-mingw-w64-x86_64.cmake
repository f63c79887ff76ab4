# Cross-builds squash for 64-bit Windows with clang and lld, on the headers, C runtime and
# C++ library of Debian's mingw-w64 (the -posix GCC's libstdc++): a second compiler for
# the same program. The built programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SQUASH_MINGW_TARGET x86_64-w64-mingw32)
file(GLOB SQUASH_MINGW_GCC_DIRS /usr/lib/gcc/${SQUASH_MINGW_TARGET}/*-posix)
list(GET SQUASH_MINGW_GCC_DIRS -1 SQUASH_MINGW_GCC)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${SQUASH_MINGW_TARGET})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${SQUASH_MINGW_TARGET})
set(CMAKE_RC_COMPILER ${SQUASH_MINGW_TARGET}-windres)
set(CMAKE_STRIP ${SQUASH_MINGW_TARGET}-strip)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${SQUASH_MINGW_GCC}/include/c++ -isystem ${SQUASH_MINGW_GCC}/include/c++/${SQUASH_MINGW_TARGET}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${SQUASH_MINGW_GCC}")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,-Bstatic -lpthread")
set(CMAKE_FIND_ROOT_PATH /usr/${SQUASH_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine)
