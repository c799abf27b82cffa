#!/usr/bin/env bash
# Installs what is missing, builds the window on the built-in simulated board (only that
# program, not the tests or benchmarks: scripts/test.sh builds those) and opens it.
set -euo pipefail
# Without a display Qt would stop only after the build, with advice that does not apply here.
# A platform asked for explicitly (QT_QPA_PLATFORM, -platform) needs none.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] &&
  [[ " $* " != *" -platform "* ]]; then
  echo "start-sim.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run" \
    "'xvfb-run -a scripts/start-sim.sh' (Debian package xvfb), or scripts/test.sh, which builds" \
    "build/bin/zelvok-jtag-cli, then 'build/bin/zelvok-jtag-cli --simulate detect'" >&2
  exit 1
fi
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
zelvok_setup zelvok-jtag-sim
exec "$ZELVOK_BUILD/bin/zelvok-jtag-sim" "$@"
