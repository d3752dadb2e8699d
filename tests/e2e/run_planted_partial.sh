#!/usr/bin/env bash
# What another program may have put into a plug-in folder where earlier
# installers wrote their partial file ("~esserella3d.8bf", the final name
# with its first character changed) is left alone, and the plug-in is still
# installed byte for byte: a user's file of that name, a hard link of that
# name to a file outside the folder (made on the Linux side with ln), and a
# folder of that name. The real QuenwoldSetup.exe installs into the folder
# that discovery lists, driven by tests/e2e/qwprobe.cpp. Needs a display
# (CTest runs under Xvfb).
#
#   run_planted_partial.sh BUILD_DIR [INSTALLER_EXE]
# Given another executable, it runs against that one instead.
# WINEARCH and QUENWOLD_WINE (the Wine loader) come from CTest.
set -u
BUILD=$(cd "$1" && pwd)
EXE=${2:-$BUILD/QuenwoldSetup.exe}
PROBE="$BUILD/tests/qwprobe.exe"
PLUGIN="$BUILD/payload/Tesserella3d.8bf"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
use_build_wine

export WINEPREFIX="$BUILD/partial-prefix"
DRIVE="$WINEPREFIX/drive_c"
PLUGINS="$DRIVE/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
TARGET="$PLUGINS/Quenwold"
PLANTED="$TARGET/~esserella3d.8bf"
OUTSIDE="$DRIVE/windows/win.ini"

listing_is() { equals "$(cd "$TARGET" && ls -A | tr '\n' ' ')" "$1"; }

start_fresh_prefix
# The 32-bit view, where a 32-bit editor keeps its keys on 64-bit Windows
# and where the installer looks first, whichever build runs.
seed_registry 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /reg:32
WORK=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WORK" "$CHECK_DETAIL"' EXIT
cp "$OUTSIDE" "$WORK/outside.before"

# One installation into the listed folder, from start to finish.
install_once() {
  (exec "$WINE" "$EXE" </dev/null >/dev/null 2>&1) &
  local installer=$!
  check "$1: the installer starts" bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
  probe select 0
  probe ok
  check "$1: the plug-in is installed byte for byte" eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$PLUGIN"
  probe ok
  wait_exit $installer
  check "$1: the installer ends with 0" equals "$code" 0
}

for planted in user-file hard-link folder; do
  rm -rf "$TARGET"
  mkdir -p "$TARGET"
  case $planted in
    user-file) printf 'the user'"'"'s own notes\r\n' >"$PLANTED"; cp "$PLANTED" "$WORK/planted.before" ;;
    hard-link) ln "$OUTSIDE" "$PLANTED" ;;
    folder) mkdir "$PLANTED" ;;
  esac
  install_once "$planted"
  check "$planted: the folder holds the plug-in and what was planted, nothing else" \
    listing_is "Tesserella3d.8bf ~esserella3d.8bf "
  case $planted in
    user-file) check "$planted: the user's file is unchanged" same_file "$PLANTED" "$WORK/planted.before" ;;
    hard-link)
      check "$planted: the linked file outside the folder is unchanged" same_file "$OUTSIDE" "$WORK/outside.before"
      check "$planted: the link is still a link to it" test "$PLANTED" -ef "$OUTSIDE"
      ;;
    folder) check "$planted: the folder is still a folder" test -d "$PLANTED" ;;
  esac
done

check_summary "planted partial file"
