# Shared set-up for build-windows.sh and test-windows.sh: install what is missing, configure
# the cross-build of one architecture, build targets; a wine prefix of the build's own. Sourced,
# not run.
#   zelvok_windows_setup 64|32   sets ZELVOK_WINDOWS_BUILD and WINEPREFIX for that architecture

ZELVOK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The two build folders; ZELVOK_WINDOWS_BUILD, as before, names the 64-bit one too.
ZELVOK_WINDOWS_BUILD_64=${ZELVOK_WINDOWS_BUILD_64:-${ZELVOK_WINDOWS_BUILD:-$ZELVOK_ROOT/build-windows}}
ZELVOK_WINDOWS_BUILD_32=${ZELVOK_WINDOWS_BUILD_32:-$ZELVOK_ROOT/build-windows-32}
# The compilers with posix threads for both architectures, wine to run what they make (wine32,
# of Debian's i386 architecture, for the 32-bit programs), googletest's sources for the tests,
# groff for the manual's text, cmake and ninja for the build, Xvfb for the window's tests; g++
# for the assembler that makes trap.bin, which runs on this machine.
ZELVOK_WINDOWS_PACKAGES=(g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
  wine32:i386 fonts-wine fonts-liberation googletest groff-base cmake ninja-build xvfb xauth
  x11-apps imagemagick)

# Wine quietly, without offering to install Mono or Gecko.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

source "$ZELVOK_ROOT/scripts/packages.sh"

zelvok_windows_install() {
  # wine32 is of the i386 architecture: dpkg must know it before apt can find the package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "Run this once, then run this command again: sudo dpkg --add-architecture i386" >&2
      return 1
    fi
    dpkg --add-architecture i386
    # The package lists must then be read again, also when nothing else is missing.
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  zelvok_install_missing --no-recommends "${ZELVOK_WINDOWS_PACKAGES[@]}"
}

# The trap handler's assembler built for this machine, in build-st20asm/, for both cross
# builds: they would otherwise run their own st20asm.exe under wine on every change of
# trap/handler.s. Sets ZELVOK_HOST_ST20ASM to it.
ZELVOK_HOST_TOOLS=${ZELVOK_HOST_TOOLS:-$ZELVOK_ROOT/build-st20asm}
zelvok_host_assembler() {
  if [ ! -f "$ZELVOK_HOST_TOOLS/CMakeCache.txt" ]; then
    cmake -S "$ZELVOK_ROOT/trap/asm" -B "$ZELVOK_HOST_TOOLS" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
  fi
  cmake --build "$ZELVOK_HOST_TOOLS" --target st20asm >/dev/null || return 1
  ZELVOK_HOST_ST20ASM=$ZELVOK_HOST_TOOLS/st20asm
}

# zelvok_windows_setup 64|32: configures build-windows/ (64-bit) or build-windows-32/ (32-bit)
# and sets ZELVOK_WINDOWS_BUILD to it.
zelvok_windows_setup() {
  local bits=${1:-64} toolchain
  zelvok_windows_install || return 1
  if [ "$bits" = 32 ]; then
    ZELVOK_WINDOWS_BUILD=$ZELVOK_WINDOWS_BUILD_32
    toolchain=$ZELVOK_ROOT/cmake/mingw-w64-i686.cmake
  else
    ZELVOK_WINDOWS_BUILD=$ZELVOK_WINDOWS_BUILD_64
    toolchain=$ZELVOK_ROOT/cmake/mingw-w64-x86_64.cmake
  fi
  export WINEPREFIX=$ZELVOK_WINDOWS_BUILD/wine-prefix
  zelvok_host_assembler || return 1
  if [ ! -f "$ZELVOK_WINDOWS_BUILD/CMakeCache.txt" ]; then
    # -O2 for the program and the layers the tests drive (a simulated 2 MB read wants it), no
    # debug information: it would only make the static programs large and their link slow.
    cmake -S "$ZELVOK_ROOT" -B "$ZELVOK_WINDOWS_BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
      -DZELVOK_BUILD_BENCH=OFF -DZELVOK_ST20ASM="$ZELVOK_HOST_ST20ASM" >/dev/null || return 1
  elif ! grep -qxF "ZELVOK_ST20ASM:FILEPATH=$ZELVOK_HOST_ST20ASM" "$ZELVOK_WINDOWS_BUILD/CMakeCache.txt"; then
    # A build folder configured before the assembler was given to it.
    cmake -B "$ZELVOK_WINDOWS_BUILD" -DZELVOK_ST20ASM="$ZELVOK_HOST_ST20ASM" >/dev/null || return 1
  fi
  mkdir -p "$WINEPREFIX"
  # The first start of a new prefix makes it: a few seconds, once.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
}

# zelvok_windows_build TARGET...: those targets and what they need, in the configured build.
zelvok_windows_build() {
  cmake --build "$ZELVOK_WINDOWS_BUILD" -j "$(nproc)" --target "$@"
}
