# Shared set-up for build-windows.sh and test-windows.sh: install what is missing, configure
# the cross-build, build targets; a wine prefix of the build's own. Sourced, not run.

ZELVOK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZELVOK_WINDOWS_BUILD=${ZELVOK_WINDOWS_BUILD:-$ZELVOK_ROOT/build-windows}
# The compiler with posix threads, wine to run what it makes, googletest's sources for the
# tests, groff for the manual's text, cmake and ninja for the build.
ZELVOK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest groff-base cmake
  ninja-build)

# Wine quietly, in a prefix of the build's own, without offering to install Mono or Gecko.
export WINEPREFIX=${WINEPREFIX:-$ZELVOK_WINDOWS_BUILD/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

source "$ZELVOK_ROOT/scripts/packages.sh"

zelvok_windows_install() {
  zelvok_install_missing --no-recommends "${ZELVOK_WINDOWS_PACKAGES[@]}"
}

zelvok_windows_setup() {
  zelvok_windows_install || return 1
  if [ ! -f "$ZELVOK_WINDOWS_BUILD/CMakeCache.txt" ]; then
    # -O2 for the program and the layers the tests drive (a simulated 2 MB read wants it), no
    # debug information: it would only make the static programs large and their link slow.
    cmake -S "$ZELVOK_ROOT" -B "$ZELVOK_WINDOWS_BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ZELVOK_ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
      -DZELVOK_BUILD_GUI=OFF -DZELVOK_BUILD_BENCH=OFF >/dev/null || return 1
  fi
  mkdir -p "$WINEPREFIX"
  # The first start of a new prefix makes it: a few seconds, once.
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
}

# zelvok_windows_build TARGET...: those targets and what they need.
zelvok_windows_build() {
  cmake --build "$ZELVOK_WINDOWS_BUILD" -j "$(nproc)" --target "$@"
}
