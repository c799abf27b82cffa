# Shared set-up for start-sim.sh and test.sh: install what is missing, configure, build.
# Sourced, not run. Incremental: a second run installs nothing and rebuilds only what changed.

ZELVOK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZELVOK_BUILD=${ZELVOK_BUILD:-$ZELVOK_ROOT/build}
# Cache settings for a new build folder; test.sh --sanitize adds its own.
ZELVOK_CONFIGURE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# Debian 12 packages the build, the tests and the window need; the last line is for the
# package and its test (cpack's library dependencies, desktop entry and man page checks).
ZELVOK_PACKAGES=(
  g++ cmake ninja-build pkg-config libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev
  fonts-liberation
  dpkg-dev file desktop-file-utils man-db
)

source "$ZELVOK_ROOT/scripts/packages.sh"

zelvok_install_packages() {
  zelvok_install_missing "${ZELVOK_PACKAGES[@]}"
}

# zelvok_build [TARGET...]: only those targets and what they need; everything without one.
zelvok_build() {
  # A build folder keeps the generator it was configured with; only a new one gets Ninja.
  if [ ! -f "$ZELVOK_BUILD/CMakeCache.txt" ]; then
    cmake -S "$ZELVOK_ROOT" -B "$ZELVOK_BUILD" -G Ninja "${ZELVOK_CONFIGURE_ARGS[@]}" || return 1
  fi
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$ZELVOK_BUILD" -j "$(nproc)" "${targets[@]}"
}

# zelvok_setup [TARGET...]: install what is missing, then zelvok_build.
zelvok_setup() {
  zelvok_install_packages && zelvok_build "$@"
}
