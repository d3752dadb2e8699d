#!/usr/bin/env bash
# Starts the installer of the selected build (QUENWOLD_ARCH) on the current
# display, waits for its window, saves a screenshot of the whole screen to $1
# and ends the installer. Exits non-zero when no installer window appeared.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
out=${1:-$BUILD/screenshot.png}
title="Quenwold Plugins : Installation"

start_wine || exit 1
wine "$BUILD/QuenwoldSetup.exe" </dev/null >/dev/null 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 "$((${SETTLE_SECONDS:-6} * 5))"); do
  shown=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$shown" ] || ! kill -0 $pid 2>/dev/null || { sleep 0.2; continue; }
  break
done
if [ -z "$shown" ]; then
  rc=0
  if kill -0 $pid 2>/dev/null; then
    wineserver -k >/dev/null 2>&1
    wait $pid
    echo "QuenwoldSetup.exe showed no window within ${SETTLE_SECONDS:-6} s" >&2
  else
    wait $pid || rc=$?
    echo "QuenwoldSetup.exe ended (exit code $rc) without showing its window: it could not start under Wine" >&2
  fi
  stop_wine
  exit 1
fi
sleep 1  # let it paint
import -window root "$out"
echo "Screenshot saved to $out"
wineserver -k >/dev/null 2>&1
wait $pid
echo "Installer closed after the screenshot"
stop_wine
