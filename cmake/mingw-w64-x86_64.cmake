# Cross-builds for 64-bit Windows with Debian's mingw-w64 and runs what the build runs under
# wine64.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELVOK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# wine64 itself: the wine wrapper warns on stderr of every run when wine32 is missing.
find_program(ZELVOK_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVOK_WINE})
