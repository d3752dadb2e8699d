#!/usr/bin/env bash
# Builds QuenwoldSetup.exe and runs it under Wine: the shipped 32-bit build
# where this machine runs 32-bit programs, otherwise the 64-bit build of the
# same sources (QUENWOLD_ARCH=win32 or win64 chooses by hand). Without a
# display it runs under Xvfb, saves a screenshot to the build folder after a
# few seconds and closes the installer. Installs what it needs on a fresh
# Debian machine. Exits non-zero when the installer could not be started.
set -euo pipefail
requested=${QUENWOLD_ARCH:-}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages

# The shipped executable is always built.
use_arch win32
configure_and_build

if [ -n "$requested" ]; then
  arch=$requested
  why="chosen with QUENWOLD_ARCH"
elif can_run_win32; then
  arch=win32
  why="the shipped installer; this machine runs 32-bit programs"
else
  arch=win64
  why="$NO_WIN32_REASON"
fi
use_arch "$arch"
[ "$arch" = win32 ] || configure_and_build
echo "Running the $arch build, $BUILD/QuenwoldSetup.exe ($why)"

if [ -n "${DISPLAY:-}" ]; then
  start_wine || exit 1
  rc=0
  wine "$BUILD/QuenwoldSetup.exe" || rc=$?
  stop_wine
  # The installer itself always ends with 0.
  if [ "$rc" -ne 0 ]; then
    echo "QuenwoldSetup.exe did not run to its end under Wine (exit code $rc)" >&2
    exit 1
  fi
  echo "QuenwoldSetup.exe ended normally"
else
  xvfb-run -a -s "-screen 0 1024x768x24" "$ROOT/tools/screenshot.sh" "$BUILD/screenshot.png"
fi
