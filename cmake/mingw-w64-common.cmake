# What both Windows toolchain files share; each sets ZELVOK_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR, then includes this. Debian's mingw-w64 (the posix-thread variant,
# whose libstdc++ has std::thread and std::mutex), linked statically so that an .exe needs no
# DLL of the compiler's; what the build runs (tests, the man page's maker) runs under wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZELVOK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVOK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVOK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVOK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 is the oldest system the programs are for: the headers then declare nothing newer.
# scripts/check-windows-imports.sh holds the imports to what Windows 7 has.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")

# No libgcc, libstdc++ or winpthread DLL beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
