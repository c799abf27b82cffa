#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows with Debian's mingw-w64 into build-windows/
# (ZELVOK_WINDOWS_BUILD overrides): build-windows/bin/zelvok-jtag-cli.exe, linked statically,
# and its manual as text, so that `cpack -G ZIP` in build-windows/ can make the package.
# Installs what is missing when run as root (otherwise prints the one apt-get line). The window
# stays Linux-only: there is no Qt for mingw-w64 here.
#   scripts/build-windows.sh [TARGET...]    (default: zelvok-jtag-cli windows-manual)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-setup.sh"
zelvok_windows_setup
if [ $# -eq 0 ]; then set -- zelvok-jtag-cli windows-manual; fi
zelvok_windows_build "$@"
