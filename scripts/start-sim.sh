#!/usr/bin/env bash
# Installs what is missing, builds, and opens Zelvok Jtag on the built-in simulated board.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
zelvok_setup
exec "$ZELVOK_BUILD/bin/zelvok-jtag-sim" "$@"
