#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
zelvok_setup
export QT_QPA_PLATFORM=offscreen
cd "$ZELVOK_BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
