#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64, linked statically: the window
# (zelvok-jtag.exe), the window over the simulated board (zelvok-jtag-sim.exe) and the command
# line (zelvok-jtag-cli.exe) with its manual as text, and trap.bin, for 64-bit Windows into
# build-windows/bin/ and for 32-bit Windows into build-windows-32/bin/, so that `cpack -G ZIP`
# in either folder can make its package. Installs what is missing when run as root (otherwise
# prints the one line to run).
#   scripts/build-windows.sh [TARGET...]    (default: the three programs, trap.bin, the manual)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-setup.sh"
if [ $# -eq 0 ]; then set -- zelvok-jtag zelvok-jtag-sim zelvok-jtag-cli trap-image windows-manual; fi
for bits in 64 32; do
  zelvok_windows_setup "$bits"
  zelvok_windows_build "$@"
done
