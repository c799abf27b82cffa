# Cross-builds for 32-bit Windows with Debian's mingw-w64 and runs what the build runs under
# 32-bit wine (Debian's wine32, of the i386 architecture).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake ...
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZELVOK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# The wine wrapper starts a 32-bit program with wine32's loader.
find_program(ZELVOK_WINE NAMES wine PATHS /usr/bin REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVOK_WINE})
