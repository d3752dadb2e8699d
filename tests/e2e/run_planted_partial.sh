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
export WINEDEBUG=-all LANG=en_US.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
DRIVE="$WINEPREFIX/drive_c"
PLUGINS="$DRIVE/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
TARGET="$PLUGINS/Quenwold"
PLANTED="$TARGET/~esserella3d.8bf"
OUTSIDE="$DRIVE/windows/win.ini"

probe() { timeout 30 "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# Compares two files; on a difference says what each holds.
same_file() {
  if cmp -s "$1" "$2"; then return 0; fi
  if [ ! -f "$2" ]; then
    echo "     expected $(stat -c %s "$1") bytes as in $1, got no file at $2"
    return 1
  fi
  echo "     expected $(stat -c %s "$1" 2>&1) bytes as in $1"
  echo "     got      $(stat -c %s "$2" 2>&1) bytes in $2: $(head -c 60 "$2" 2>&1 | tr -c '[:print:]' '.')"
  return 1
}
listing_is() {
  local got
  got=$(cd "$TARGET" && ls -A | tr '\n' ' ')
  [ "$got" = "$1" ] || echo "     expected: $1"$'\n'"     got:      $got"
  [ "$got" = "$1" ]
}

echo "Creating a fresh $WINEARCH Wine prefix for the planted partial-file runs"
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX"
wine wineboot --init >/dev/null 2>&1 </dev/null
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
wine reg add 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /f >/dev/null 2>&1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$OUTSIDE" "$WORK/outside.before"

# One installation into the listed folder, from start to finish.
install_once() {
  (exec "$WINE" "$EXE" </dev/null >/dev/null 2>&1) &
  local installer=$!
  check "$1: the installer starts" bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
  probe select 0
  probe ok
  for _ in $(seq 1 100); do [ -f "$TARGET/Tesserella3d.8bf" ] && break; sleep 0.2; done
  check "$1: the plug-in is installed byte for byte" same_file "$PLUGIN" "$TARGET/Tesserella3d.8bf"
  probe ok
  wait_exit $installer
  check "$1: the installer ends with 0" test "$code" -eq 0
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
    user-file) check "$planted: the user's file is unchanged" same_file "$WORK/planted.before" "$PLANTED" ;;
    hard-link)
      check "$planted: the linked file outside the folder is unchanged" same_file "$WORK/outside.before" "$OUTSIDE"
      check "$planted: the link is still a link to it" test "$PLANTED" -ef "$OUTSIDE"
      ;;
    folder) check "$planted: the folder is still a folder" test -d "$PLANTED" ;;
  esac
done

wineserver -k >/dev/null 2>&1
check_summary "planted partial file"
