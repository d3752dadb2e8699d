#!/usr/bin/env bash
# DLLs planted beside the installer never run. A copy of QuenwoldSetup.exe
# sits in a scratch "downloads" folder among DLLs named like system DLLs
# (tests/e2e/planted_dll.c: each leaves a marker file when loaded), and Wine
# is told to prefer a DLL found there over its own, as Windows does for any
# DLL outside its known-DLL list. A full run (start, folder browser opened
# and cancelled, an installation, finish) may leave no marker. A control
# program that loads the same names the ordinary way must leave one for each:
# it shows that the planted DLLs would be loaded where nothing stops them.
# Needs a display (CTest runs under Xvfb).
#
#   run_planted_dlls.sh BUILD_DIR [INSTALLER_EXE]
# WINEARCH and QUENWOLD_WINE (the Wine loader) come from CTest: the 32-bit
# or the 64-bit build.
set -u
BUILD=$(cd "$1" && pwd)
EXE=${2:-$BUILD/QuenwoldSetup.exe}
PROBE="$BUILD/tests/qwprobe.exe"
PLANTED="$BUILD/tests/planted_dll.dll"
LOADER="$BUILD/tests/plant_loader.exe"
TITLE="Quenwold Plugins : Installation"

# Names that attacks on installers use: DLLs the shell, COM, the common
# controls, theming and crypto pull in that are not known DLLs everywhere.
NAMES="version uxtheme dwmapi cryptbase propsys winmm userenv profapi wintrust secur32
  sspicli cryptsp crypt32 msasn1 bcrypt rsaenh dbghelp dbgcore apphelp shfolder msimg32
  oleacc oleaut32 netapi32 netutils srvcli wkscli mpr wininet urlmon iertutil setupapi
  cfgmgr32 devobj ntmarta riched20 riched32 msftedit comctl32 comdlg32 shlwapi shcore
  rpcrt4 combase imm32 msctf textshaping dwrite windowscodecs linkinfo ntshrui cscapi
  shdocvw ieframe explorerframe xmllite wtsapi32 winsta powrprof dnsapi iphlpapi ws2_32
  wsock32 mswsock winhttp dhcpcsvc samcli samlib logoncli edputil sxs clbcatq"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
use_build_wine

export WINEPREFIX="$BUILD/planted-prefix"
BASE_OVERRIDES="mscoree,mshtml="
export WINEDLLOVERRIDES="$BASE_OVERRIDES"
PLANT_OVERRIDES="$BASE_OVERRIDES;$(echo $NAMES | tr ' ' ',')=n,b"
DOWNLOADS="$WINEPREFIX/drive_c/users/Public/Downloads"
TARGET="$WINEPREFIX/drive_c/Program Files/Adobe/Photoshop Ab2/Plug-Ins"

markers() { (cd "$DOWNLOADS" && ls -- *.ran 2>/dev/null | sed 's/\.ran$//' | tr '\n' ' '); }
equals_selected() { equals "$(probe list | head -n 1)" "$1"; }
no_markers() {
  local found
  found=$(markers)
  [ -z "$found" ] && return 0
  explain "loaded:" "$found"
  return 1
}

# Cancels the first visible window of that title, as Escape does, and waits
# until it is gone; 1 when none appeared within 10 s. Through the window's
# own messages: an X key event on a bare display can reach the installer's
# dialog instead, which Escape ends.
cancel_window() { timeout 30 "$WINE" "$PROBE" cancel "$1" 10000 >/dev/null 2>&1; }

start_fresh_prefix

mkdir -p "$DOWNLOADS" "$TARGET"
cp "$EXE" "$DOWNLOADS/QuenwoldSetup.exe"
cp "$LOADER" "$DOWNLOADS/plant_loader.exe"
for name in $NAMES; do cp "$PLANTED" "$DOWNLOADS/$name.dll"; done
# The 32-bit view, where a 32-bit editor keeps its keys on 64-bit Windows
# and where the installer looks first, whichever build runs.
seed_registry 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /reg:32

# --- The installer, started from the downloads folder ----------------------
(cd "$DOWNLOADS" && WINEDLLOVERRIDES="$PLANT_OVERRIDES" exec "$WINE" QuenwoldSetup.exe </dev/null >/dev/null 2>&1) &
installer=$!
check "the installer starts" bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
check "no planted DLL ran while it started" no_markers

list=$(probe list)
browse=$(($(echo "$list" | wc -l) - 2))
check "the list ends with the browse entry" equals "$(echo "$list" | tail -n 1)" "******** BROWSE ********"
probe pick "$browse"
check "the folder browser opens and is cancelled" cancel_window "Browse for Folder"
check "cancelling selects entry 0 again" eventually 5 equals_selected 0
check "no planted DLL ran with the folder browser" no_markers

probe select 0
probe ok
check "the installation writes the plug-in, byte for byte" \
  eventually 10 same_file "$TARGET/Quenwold/Tesserella3d.8bf" "$BUILD/payload/Tesserella3d.8bf"
probe ok
wait_exit $installer
check "the installer ends with 0" equals "$code" 0
check "no planted DLL ran in the whole run" no_markers

# --- The control ------------------------------------------------------------
rm -f "$DOWNLOADS"/*.ran
(cd "$DOWNLOADS" && WINEDLLOVERRIDES="$PLANT_OVERRIDES" wine plant_loader.exe $NAMES </dev/null >/dev/null 2>&1)
missing=""
for name in $NAMES; do [ -f "$DOWNLOADS/$name.dll.ran" ] || missing="$missing $name"; done
[ -z "$missing" ] || echo "     not loaded by the control:$missing"
check "an undefended program loads every planted DLL (the test sees the attack)" test -z "$missing"

wineserver -k >/dev/null 2>&1
check_summary "planted DLLs"
