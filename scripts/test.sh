#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   test.sh [--sanitize] [CTEST_ARGUMENTS...]
# --sanitize: the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of their own (build-sanitize/), without link-time optimisation or benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

sanitize=false
ctest_args=()
for arg in "$@"; do
  if [ "$arg" = --sanitize ]; then sanitize=true; else ctest_args+=("$arg"); fi
done

if $sanitize; then
  ZELVOK_BUILD=${ZELVOK_SANITIZE_BUILD:-$ZELVOK_ROOT/build-sanitize}
  # -O1 and line tables only: the build takes half the time of -O2 -g, and the reports still
  # name file and line.
  ZELVOK_CONFIGURE_ARGS+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    -DZELVOK_SANITIZE=ON -DZELVOK_BUILD_BENCH=OFF)
  # Exported before the build too: test discovery runs the sanitized test programs.
  export ASAN_OPTIONS=check_initialization_order=1:strict_init_order=1:detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1
fi

zelvok_setup
export QT_QPA_PLATFORM=offscreen
cd "$ZELVOK_BUILD"
ctest --output-on-failure -j "$(nproc)" "${ctest_args[@]}"
