#!/usr/bin/env bash
# Installs what is missing, builds the window on the built-in simulated board (only that
# program, not the tests or benchmarks: scripts/test.sh builds those) and opens it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
zelvok_setup zelvok-jtag-sim
exec "$ZELVOK_BUILD/bin/zelvok-jtag-sim" "$@"
