#!/usr/bin/env bash
# The installation as one step the user can trust, with the real installer
# in a fresh prefix of its own, driven by tests/e2e/qwprobe.cpp:
#
# - an editor is running with the old plug-in loaded (qwprobe hold-module
#   stands in for it): the new plug-in goes into place, the old one's
#   removal is scheduled for the restart (Wine records it in
#   PendingFileRenameOperations), the editor keeps running, and the user is
#   told once, without being sent to another folder;
# - a payload of two files whose second cannot be placed (a folder stands
#   at its name): the old plug-in is unchanged, nothing is left behind, the
#   message names the second file, and once the obstacle is gone a second
#   try installs both;
# - a listed folder that is a link: while the user is asked about the
#   folder it leads to, that folder is replaced (on the Linux side, where
#   no Windows rule holds it) by a link to another folder; after Yes the
#   folder swapped in is unchanged.
#
#   run_install_step.sh BUILD_DIR [INSTALLER_EXE]
# Given another executable, it runs against that one instead; it must carry
# the two files Tesserella3d.8bf and Tesserella3d.txt. Needs a display
# (CTest runs under Xvfb). WINEARCH and QUENWOLD_WINE come from CTest.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PROBE="$BUILD/tests/qwprobe.exe"
FIXTURES="$BUILD/tests/fixtures"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/maker_build.sh"
use_build_wine

export WINEPREFIX="$BUILD/install-step-prefix"
DRIVE="$WINEPREFIX/drive_c"
PLUGINS="$DRIVE/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
TARGET="$PLUGINS/Quenwold"
LINKS="$DRIVE/qwlinks"
WORK=$(mktemp -d)

# --- The installer: a plug-in module and a second file ------------------------
mkdir -p "$WORK/payload"
# The tiny module with a few bytes more: a newer version than the one the
# folders hold, and still a module the packer and the installer can read.
cat "$FIXTURES/module32.dll" >"$WORK/payload/Tesserella3d.8bf"
printf 'version 2' >>"$WORK/payload/Tesserella3d.8bf"
printf 'Tesserella 3D: read me first.\r\n' >"$WORK/payload/Tesserella3d.txt"
if [ $# -ge 2 ]; then
  EXE=$2
else
  EXE="$WORK/two-files.exe"
  MAKER="$BUILD/install-step-build"
  maker_configure "$SOURCE" "$BUILD" "$MAKER" "$WORK/payload"
  maker_installer "$MAKER" && cp "$MAKER/QuenwoldSetup.exe" "$EXE"
  check "the two-file installer builds" test -f "$EXE"
  [ -f "$EXE" ] || { tail -30 "$MAKER.build.log"; check_summary "install step"; exit 1; }
fi

listing_is() { local now; now=$(cd "$1" && ls -A | tr '\n' ' '); explain listing "$now"; [ "$now" = "$2" ]; }
message_has() { explain message "$MESSAGE"; [[ "$MESSAGE" == *"$1"* ]]; }
message_lacks() { explain message "$MESSAGE"; [[ "$MESSAGE" != *"$1"* ]]; }

start_fresh_prefix
trap 'exec 3>&- 2>/dev/null; wineserver -k >/dev/null 2>&1; rm -rf "$WORK" "$CHECK_DETAIL"' EXIT
seed_registry 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /reg:32
seed_registry 'HKLM\Software\Adobe\Photoshop\10.0' /v PluginPath /d 'C:\qwlinks\link' /reg:32
mkdir -p "$PLUGINS" "$LINKS/real" "$LINKS/swapped"
ln -s real "$LINKS/link"

start_installer() {
  (exec "$WINE" "$EXE" </dev/null >/dev/null 2>&1 3>&-) &
  installer=$!
  check "$1: the installer starts" bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
}
# The folder list's entry whose text starts with the given folder.
entry_of() { probe list | tail -n +2 | grep -n -i -F "$1" | head -1 | cut -d: -f1 | awk '{print $1 - 1}'; }
finish() {  # finish WHAT: the finish button's IDOK, then the exit code
  probe ok
  wait_exit $installer
  check "$1: the installer ends with 0" equals "$code" 0
  # One that failed to finish must not answer for the next scenario.
  kill "$installer" 2>/dev/null
  wait "$installer" 2>/dev/null
  for _ in $(seq 1 50); do [ "$(probe count)" = 0 ] && break; sleep 0.2; done
}
pending() { wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations 2>/dev/null </dev/null | tr -d '\r'; }

# --- An editor holds the old plug-in loaded -----------------------------------
mkdir -p "$TARGET"
old="$FIXTURES/module32.dll"
[ "$WINEARCH" = win64 ] && old="$FIXTURES/module64.dll"  # the stand-in editor's own kind
cp "$old" "$TARGET/Tesserella3d.8bf"
release="$WORK/editor-release"
mkfifo "$release"
wine "$PROBE" hold-module 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins\Quenwold\Tesserella3d.8bf' \
  <"$release" >"$WORK/editor.txt" 2>/dev/null &
editor=$!
exec 3>"$release"
for _ in $(seq 1 100); do grep -q held "$WORK/editor.txt" 2>/dev/null && break; sleep 0.2; done
check "editor: a stand-in editor has the old plug-in loaded" grep -q held "$WORK/editor.txt"
start_installer editor
probe select "$(entry_of 'C:\Program Files\Adobe')"
probe ok
MESSAGE=$(probe message 20000)
check "editor: the user is told the old version is still in use" message_has "still in use by"
check "editor: ... and that the new one is used once the program restarts" message_has "once that program is restarted"
check "editor: ... and is not sent to another folder" message_lacks "another folder"
probe close-message >/dev/null
check "editor: the new plug-in is in place, byte for byte" \
  eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
check "editor: the second file too" same_file "$TARGET/Tesserella3d.txt" "$WORK/payload/Tesserella3d.txt"
list_top() { equals "$(probe list-place | cut -d' ' -f2)" 1000; }
check "editor: the completion screen shows (the list moved out of view)" eventually 10 list_top
aside=$(cd "$TARGET" && ls -A | grep -v '^Tesserella3d\.' | head -1)
check "editor: the old plug-in waits beside it under another name" same_file "$TARGET/$aside" "$old"
check "editor: its removal is scheduled for the next restart" \
  bash -c "[ -n '$aside' ] && wine reg query 'HKLM\\System\\CurrentControlSet\\Control\\Session Manager' /v PendingFileRenameOperations 2>/dev/null </dev/null | grep -q -F '$aside'"
check "editor: the editor is still running" kill -0 "$editor"
finish editor
exec 3>&-
wait "$editor"
wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f \
  >/dev/null 2>&1 </dev/null
rm -rf "$TARGET"

# --- The second of two files cannot be placed --------------------------------
mkdir -p "$TARGET/Tesserella3d.txt"
printf 'the version the user has' >"$TARGET/Tesserella3d.8bf"
cp "$TARGET/Tesserella3d.8bf" "$WORK/old.8bf"
start_installer blocked
probe select "$(entry_of 'C:\Program Files\Adobe')"
probe ok
MESSAGE=$(probe message 20000)
check "blocked: the message names the second file" message_has '"Tesserella3d.txt" could not be written'
check "blocked: ... and says nothing was installed" message_has "Nothing has been installed"
probe close-message >/dev/null
check "blocked: the old plug-in is unchanged" same_file "$TARGET/Tesserella3d.8bf" "$WORK/old.8bf"
check "blocked: nothing is left behind" listing_is "$TARGET" "Tesserella3d.8bf Tesserella3d.txt "
rmdir "$TARGET/Tesserella3d.txt"
probe ok
check "blocked: a second try installs the plug-in" \
  eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
check "blocked: ... and the second file" same_file "$TARGET/Tesserella3d.txt" "$WORK/payload/Tesserella3d.txt"
check "blocked: ... and nothing else" listing_is "$TARGET" "Tesserella3d.8bf Tesserella3d.txt "
finish blocked

# --- The folder asked about is swapped while the question is open ------------
start_installer swapped
probe select "$(entry_of 'C:\qwlinks\link')"
probe ok
MESSAGE=$(probe message 20000)
check "swapped: the user is asked about the folder the link leads to" message_has 'C:\qwlinks\real\'
mv "$LINKS/real" "$LINKS/real.old"
ln -s swapped "$LINKS/real"
probe close-message 6 >/dev/null  # Yes
MESSAGE=$(probe message 20000)
check "swapped: the user is told the folder changed" message_has "changed while you were asked"
probe close-message >/dev/null
check "swapped: the folder swapped in is unchanged" listing_is "$LINKS/swapped" ""
check "swapped: the folder asked about got nothing after it changed" listing_is "$LINKS/real.old" ""
check "swapped: the dialog stays for another choice" equals "$(probe count)" 1
kill "$installer" 2>/dev/null
wait "$installer" 2>/dev/null

check_summary "install step"
