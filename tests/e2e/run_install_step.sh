#!/usr/bin/env bash
# The installation as one step the user can trust, with the real installer
# in a fresh prefix of its own, driven by tests/e2e/qwprobe.cpp:
#
# - an editor is running with the old plug-in loaded (qwprobe hold-module
#   stands in for it): the new plug-in goes into place, the old one is kept
#   aside (its removal at restart, by path, is not scheduled: Wine reports
#   a folder that its user may change, as a user's own folder is on
#   Windows), the editor keeps running, and the user is told once, without
#   being sent to another folder; the installer's next start, once the
#   editor has ended, removes the old copy;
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
  MAKER=$(maker_build_dir "$BUILD")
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
# A stand-in editor that holds the plug-in in the Photoshop folder loaded
# until descriptor 3 is closed; its pid in $editor, its word in $1.
hold_editor() {
  local release="$WORK/$1-release"
  mkfifo "$release"
  wine "$PROBE" hold-module 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins\Quenwold\Tesserella3d.8bf' \
    <"$release" >"$WORK/$1.txt" 2>/dev/null &
  editor=$!
  exec 3>"$release"
  for _ in $(seq 1 100); do grep -q held "$WORK/$1.txt" 2>/dev/null && break; sleep 0.2; done
}
hold_editor editor
check "editor: a stand-in editor has the old plug-in loaded" grep -q held "$WORK/editor.txt"
start_installer editor
probe select "$(entry_of 'C:\Program Files\Adobe')"
probe ok
MESSAGE=$(probe message 20000)
check "editor: the user is told the old version is still in use" message_has "still in use by"
check "editor: ... and that the new one is used once the program restarts" message_has "once that program is restarted"
check "editor: ... and is not sent to another folder" message_lacks "another folder"
check "editor: ... and that the old one goes at the installer's next start" \
  message_has "removed the next time this installer starts"
probe close-message >/dev/null
check "editor: the new plug-in is in place, byte for byte" \
  eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
check "editor: the second file too" same_file "$TARGET/Tesserella3d.txt" "$WORK/payload/Tesserella3d.txt"
list_top() { equals "$(probe list-place | cut -d' ' -f2)" 1000; }
check "editor: the completion screen shows (the list moved out of view)" eventually 10 list_top
aside=$(cd "$TARGET" && ls -A | grep -v '^Tesserella3d\.' | head -1)
check "editor: the old plug-in waits beside it under another name" same_file "$TARGET/$aside" "$old"
aside_not_pending() { explain pending "$(pending)"; [ -n "$aside" ] && ! pending | grep -q -F "$aside"; }
check "editor: no removal by path is scheduled in a folder users may change" aside_not_pending
journal() { wine reg query 'HKLM\Software\Quenwold\Installer' /v Journal /reg:32 >/dev/null 2>&1 </dev/null; }
no_journal() { ! journal; }
no_message() { ! timeout 20 "$WINE" "$PROBE" message 2000 >/dev/null 2>&1; }
check "editor: its record is kept for the next start" journal
check "editor: the editor is still running" kill -0 "$editor"
finish editor
exec 3>&-
wait "$editor"
start_installer "next start"
check "next start: the old plug-in's copy is gone" eventually 20 bash -c "[ ! -e '$TARGET/$aside' ]"
check "next start: the new plug-in stays" same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
check "next start: the record is gone" no_journal
check "next start: nothing to tell: the user was told at the time" no_message
timeout 30 "$WINE" "$PROBE" cancel "Quenwold Plugins : Installation" >/dev/null 2>&1
wait_exit $installer
check "next start: the installer ends with 0" equals "$code" 0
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
no_installer() { for _ in $(seq 1 50); do [ "$(probe count)" = 0 ] && return 0; sleep 0.2; done; return 1; }
no_installer

# --- A maker folder that is a link to a folder named with a full-width letter -
# Its ANSI spelling, "Quenwold", names the link itself: the installer
# refuses the folder before asking anything, and when the link is then
# pointed at another folder holding a file of the plug-in's name, that
# folder keeps what it holds.
mkdir -p "$LINKS/wide/Ｑuenwold" "$LINKS/other"
ln -s "Ｑuenwold" "$LINKS/wide/Quenwold"
printf 'another folder'"'"'s file' >"$LINKS/other/Tesserella3d.8bf"
cp "$LINKS/other/Tesserella3d.8bf" "$WORK/other.8bf"
seed_registry 'HKLM\Software\Adobe\Photoshop\11.0' /v PluginPath /d 'C:\qwlinks\wide' /reg:32
start_installer "full-width"
probe select "$(entry_of 'C:\qwlinks\wide')"
probe ok
MESSAGE=$(probe message 20000)
check "full-width: the user is told the folder's name cannot be written" \
  message_has "cannot be written in this system's character set"
check "full-width: ... and to choose the folder itself" message_has "choose the folder itself"
rm "$LINKS/wide/Quenwold"
ln -s ../other "$LINKS/wide/Quenwold"
probe close-message >/dev/null
check "full-width: the folder the link was re-pointed at is unchanged" \
  same_file "$LINKS/other/Tesserella3d.8bf" "$WORK/other.8bf"
check "full-width: ... and holds nothing new" listing_is "$LINKS/other" "Tesserella3d.8bf "
check "full-width: the folder the link led to got nothing" listing_is "$LINKS/wide/Ｑuenwold" ""
timeout 30 "$WINE" "$PROBE" cancel "Quenwold Plugins : Installation" >/dev/null 2>&1
wait_exit $installer
check "full-width: the installer ends with 0" equals "$code" 0

# --- Installed into two editors' folders, then removed -----------------------
# Two runs install into two editors' folders; the program list gets one
# entry whose removal program exists; a second run preselects the folder the
# plug-in is in. The removal, answered Yes, takes the plug-in out of both
# folders, keeps a file of the user's, takes the module an editor holds out
# of its name (removed at the installer's next start, as Wine reports a
# folder its user may change), and removes the entry; the installer then
# installs again.
COREL="$DRIVE/Program Files/Corel/PaintShop Ab/Plug-Ins"
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenwold.Tesserella3D'
mkdir -p "$COREL"
rm -rf "$TARGET"
seed_registry 'HKLM\Software\Corel\PaintShop\1.0' /v PluginPath /d 'C:\Program Files\Corel\PaintShop Ab\Plug-Ins' /reg:32
entry_value() { wine reg query "$UNINSTALL" /v "$1" /reg:32 2>/dev/null </dev/null | tr -d '\r' |
  sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
unix_path() { local p=${1#\"}; p=${p%\"}; p=${p//\\//}; echo "$DRIVE/${p#C:/}"; }
selected() { probe list | head -1; }
start_installer "remove: first install"
probe select "$(entry_of 'C:\Program Files\Adobe')"
probe ok
check "remove: first install: the plug-in is in the editor's folder" \
  eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
finish "remove: first install"
check "remove: the program list names the product" equals "$(entry_value DisplayName)" "Tesserella 3D"
check "remove: ... and its maker" equals "$(entry_value Publisher)" "Quenwold Plugins"
check "remove: Wine's list of installed programs shows it" \
  contains "$(wine uninstaller --list 2>/dev/null </dev/null | tr -d '\r')" "|||Tesserella 3D"
REMOVER_CMD=$(entry_value UninstallString)
REMOVER=$(unix_path "$REMOVER_CMD")
check "remove: the removal program it names, quoted, exists" \
  bash -c "[[ '$REMOVER_CMD' == '\"'*'\"' ]] && [ -f '$REMOVER' ]"
start_installer "remove: second install"
check "remove: second install: the folder the plug-in is in is preselected" \
  equals "$(selected)" "$(entry_of 'C:\Program Files\Adobe')"
corel_entry=$(entry_of 'C:\Program Files\Corel')
probe select "$corel_entry"
probe ok
COREL_TARGET="$COREL/Quenwold"
check "remove: second install: the plug-in is in the second editor's folder" \
  eventually 20 same_file "$COREL_TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
finish "remove: second install"
printf 'my own notes' >"$COREL_TARGET/notes.txt"
# An editor has the plug-in of the first folder loaded: the payload's x86
# module, which the 64-bit stand-in of the win64 suite cannot load (there,
# test_removal holds a module of its own kind).
held=no
if [ "$WINEARCH" = win32 ]; then
  hold_editor editor2
  check "remove: an editor has the first folder's plug-in loaded" grep -q held "$WORK/editor2.txt"
  held=yes
fi
(exec "$WINE" "$REMOVER" </dev/null >/dev/null 2>&1 3>&-) &
remover=$!
MESSAGE=$(QWPROBE_TITLE="Tesserella 3D" probe message 20000)
check "remove: the question names the first folder" message_has 'Photoshop Ab2\Plug-Ins\Quenwold'
check "remove: ... and the second" message_has 'PaintShop Ab\Plug-Ins'
QWPROBE_TITLE="Tesserella 3D" probe close-message 6 >/dev/null  # Yes
MESSAGE=$(QWPROBE_TITLE="Tesserella 3D" probe message 20000)
check "remove: the result says it is removed" message_has "Tesserella 3D has been removed"
[ $held = yes ] && check "remove: ... names the program holding the module" message_has "still in use by"
check "remove: ... and the user's own file left" message_lacks "changed since"
QWPROBE_TITLE="Tesserella 3D" probe close-message >/dev/null
wait_exit $remover
check "remove: the removal program ends with 0" equals "$code" 0
check "remove: the second folder holds only the user's file" listing_is "$COREL_TARGET" "notes.txt "
check "remove: the first folder's files left their names" \
  bash -c "[ ! -e '$TARGET/Tesserella3d.8bf' ] && [ ! -e '$TARGET/Tesserella3d.txt' ]"
no_entry() { [ -z "$(entry_value DisplayName)" ]; }
check "remove: the program list entry is gone" no_entry
check "remove: the removal program goes when Windows restarts" contains "$(pending)" 'Tesserella 3D\Uninstall.exe'
if [ $held = yes ]; then
  check "remove: the held module's copy waits for the next start" journal
  exec 3>&-
  wait "$editor"
fi
start_installer "remove: after the removal"
first_folder_clear() { [ ! -e "$TARGET" ] || listing_is "$TARGET" ""; }
check "remove: after the removal: nothing is left in the first folder" eventually 20 first_folder_clear
probe select "$(entry_of 'C:\Program Files\Adobe')"
probe ok
check "remove: after the removal: the installer installs again" \
  eventually 20 same_file "$TARGET/Tesserella3d.8bf" "$WORK/payload/Tesserella3d.8bf"
finish "remove: after the removal"
check "remove: ... and lists the product again" equals "$(entry_value DisplayName)" "Tesserella 3D"

# --- Seven large files, the installer killed while it installs ---------------
# Over older versions of all seven, the installer is killed (as Task
# Manager or a power cut would) at moments of its installation, then
# started again: every name holds a whole file, all old or all new, and the
# folder holds nothing else. The maker's build above is configured again
# with the new folder: only its resources are built anew.
mkdir -p "$WORK/seven" "$WORK/seven-old"
for i in 1 2 3 4 5 6 7; do
  # Modules, as the packer wants files named so: the tiny module, grown.
  { cat "$FIXTURES/module32.dll"; head -c $((17 * 1024 * 1024 + i)) /dev/urandom; } >"$WORK/seven/Filter$i.8bf"
  printf 'old version %s' "$i" >"$WORK/seven-old/Filter$i.8bf"
done
SEVEN="$WORK/seven-files.exe"
if [ $# -lt 2 ]; then
  maker_configure "$SOURCE" "$BUILD" "$MAKER" "$WORK/seven"
  maker_installer "$MAKER" && cp "$MAKER/QuenwoldSetup.exe" "$SEVEN"
fi
check "killed: the seven-file installer builds" test -f "$SEVEN"
# The folder holds the seven names, each old or new as a whole, all alike.
whole_and_alike() {
  local listing kind="" now
  listing=$(cd "$TARGET" && ls -A | tr '\n' ' ')
  explain listing "$listing"
  [ "$listing" = "Filter1.8bf Filter2.8bf Filter3.8bf Filter4.8bf Filter5.8bf Filter6.8bf Filter7.8bf " ] || return 1
  for i in 1 2 3 4 5 6 7; do
    if cmp -s "$TARGET/Filter$i.8bf" "$WORK/seven-old/Filter$i.8bf"; then now=old
    elif cmp -s "$TARGET/Filter$i.8bf" "$WORK/seven/Filter$i.8bf"; then now=new
    else explain "Filter$i.8bf" "neither the old nor the new version: $(stat -c %s "$TARGET/Filter$i.8bf") bytes"; return 1; fi
    [ -z "$kind" ] && kind=$now
    [ "$now" = "$kind" ] || { explain "Filter$i.8bf" "$now, where the files before it are $kind"; return 1; }
  done
  explain "all" "$kind"
}
partials() { (cd "$TARGET" && ls -A | grep -c -v '^Filter[1-7]\.8bf$'); }
if [ -f "$SEVEN" ]; then
  rm -rf "$TARGET"
  mkdir -p "$TARGET"
  cp "$WORK/seven-old/"* "$TARGET/"
  EXE=$SEVEN
  # Killed once the first partial file appears, once four are there, and
  # once the first new file has its name.
  for moment in 1 4 placed; do
    start_installer "killed at $moment"
    probe select "$(entry_of 'C:\Program Files\Adobe')"
    probe ok
    for _ in $(seq 1 4000); do
      if [ "$moment" = placed ]; then
        cmp -s "$TARGET/Filter1.8bf" "$WORK/seven/Filter1.8bf" && break
      else
        [ "$(partials)" -ge "$moment" ] && break
      fi
      sleep 0.005
    done
    pkill -KILL -f 'seven-files\.exe'
    wait "$installer" 2>/dev/null
    no_installer
    # Where the kill came too late, the installation had finished: all new,
    # and nothing to tell.
    cut=no
    journal && cut=yes
    (exec "$WINE" "$EXE" </dev/null >/dev/null 2>&1 3>&-) &
    installer=$!
    if [ $cut = yes ]; then
      MESSAGE=$(probe message 20000)
      check "killed at $moment, next start: the user is told what was put right" message_has "was cut short"
      probe close-message >/dev/null
    fi
    check "killed at $moment, next start: the installer starts" \
      bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
    check "killed at $moment, next start: every name holds a whole file, all old or all new" whole_and_alike
    check "killed at $moment, next start: the record is gone" no_journal
    timeout 30 "$WINE" "$PROBE" cancel "Quenwold Plugins : Installation" >/dev/null 2>&1
    wait_exit $installer
    no_installer
    echo "     (killed at $moment: $([ $cut = yes ] && echo during the installation || echo after it had finished))"
  done
  start_installer "seven, uninterrupted"
  probe select "$(entry_of 'C:\Program Files\Adobe')"
  probe ok
  all_new() { whole_and_alike && for i in 1 2 3 4 5 6 7; do cmp -s "$TARGET/Filter$i.8bf" "$WORK/seven/Filter$i.8bf" || return 1; done; }
  check "seven, uninterrupted: all seven new files are in place, nothing else" eventually 60 all_new
  finish "seven, uninterrupted"
fi

check_summary "install step"
