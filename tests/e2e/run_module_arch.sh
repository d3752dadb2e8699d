#!/usr/bin/env bash
# Plug-in modules of several architectures, end to end, on 64-bit Windows as
# users have it: a 64-bit Wine prefix whose registry holds 64-bit editors in
# the 64-bit view and under "Program Files", and 32-bit editors in the 32-bit
# view, in shared keys and under "Program Files (x86)", each beside a tiny
# program of its architecture, and the shared Adobe CC plug-in folder.
# Installers are built from tiny x86 and x64 modules made by the two cross
# compilers, and an ARM64 one made from the x64 one by its machine field
# (the installer reads only the header):
#   - the build's own installer (the stand-in payload) offers the seven
#     32-bit editors and no 64-bit one;
#   - a both-module installer offers both kinds and the shared folder, and
#     writes into each folder only the module its editor loads, byte for
#     byte (the shared folder gets the x64 module alone), and beside it the
#     x64 helper program it carries, the 32-bit editor's folder included;
#     the shared folder under "Program Files (x86)", which no 32-bit
#     Photoshop CC loads from, is not offered;
#   - an x64-only installer offers nothing under "Program Files (x86)";
#   - an x86 plus ARM64 installer offers no x64 editor, gives the 32-bit
#     editors their module and writes the ARM64 module nowhere;
#   - with twenty more old 32-bit editors the both-module installer still
#     offers Photoshop 2024;
#   - with the 32-bit build: its two-view discovery and shared-folder tests
#     in this 64-bit prefix, and in a 32-bit prefix (32-bit Windows) the x64-only installer
#     says it cannot be used and writes nothing, and the both-module
#     installer writes only the 32-bit module.
# Needs a display (CTest runs under Xvfb).
#
#   run_module_arch.sh BUILD_DIR SOURCE_DIR
# QUENWOLD_WINE (the Wine loader) comes from CTest: the 32-bit build runs
# under Debian's wine, which runs 32-bit programs in a 64-bit prefix, the
# 64-bit build under Wine's 64-bit loader.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK="$BUILD/module-arch"
PROBE="$BUILD/tests/qwprobe.exe"
FIXTURES="$BUILD/tests/fixtures"
STAND_IN="$BUILD/QuenwoldSetup.exe"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/maker_build.sh"
source "$(dirname "${BASH_SOURCE[0]}")/module_files.sh"
use_build_wine
BUILD_ARCH=$WINEARCH

same_lines() { check "$1" equals "$3" "$2"; }   # same_lines WHAT EXPECTED GOT
same_bytes() { check "$1" same_file "$3" "$2"; }  # same_bytes WHAT EXPECTED_FILE GOT_FILE
absent() { check "$1" no_file "$2"; }             # absent WHAT FILE

# Waits until every named file exists (up to 30 s).
wait_files() {
  local f missing
  for _ in $(seq 1 150); do
    missing=0
    for f in "$@"; do [ -e "$f" ] || missing=1; done
    [ $missing = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# The folder list of a running installer, without the browse entry, one
# entry a line, lower case (discovery spells the words its own way), sorted.
offered() {
  probe list | tail -n +2 | grep -v '^\*' | tr 'A-Z' 'a-z' | sort
}

start_installer() {  # start_installer EXE; its pid in $installer
  wine "$1" </dev/null >/dev/null 2>&1 &
  installer=$!
  probe wait 30000 >/dev/null
}

# Ends an installer and checks that it ended with exit code 0: with OK
# after an installation (IDOK then ends the dialog), with Escape before.
end_installer() {  # end_installer WHAT [installed]
  local id
  if [ "${2:-}" = installed ]; then
    probe ok >/dev/null
  else
    for id in $(xdotool search --onlyvisible --name "^Quenwold Plugins : Installation\$"); do
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key --clearmodifiers Escape
    done
  fi
  wait_exit "$installer"
  check "$1 ends with exit code 0 (got $code)" test "$code" = 0
}

# Index of the list entry that is exactly TEXT (case aside).
entry_index() {
  probe list | tail -n +2 | tr 'A-Z' 'a-z' | grep -nxF "$(tr 'A-Z' 'a-z' <<<"$1")" | head -n 1 |
    awk -F: '{print $1 - 1}'
}

# install_into EXE ENTRY: starts the installer, installs into ENTRY, waits for
# the files named after it, and ends the installer.
install_into() {
  local exe=$1 entry=$2 index
  shift 2
  start_installer "$exe"
  index=$(entry_index "$entry")
  check "the list offers $entry" test -n "$index"
  if [ -n "$index" ]; then
    probe select "$index"
    probe ok
    wait_files "$@" || echo "  waited 30 s for: $*"
  fi
  end_installer "the installer that installed into $entry" installed
}

rm -rf "$WORK"
mkdir -p "$WORK/both" "$WORK/only64" "$WORK/arm"

# --- Installers with modules -------------------------------------------------
cp "$FIXTURES/module32.dll" "$WORK/both/Tesserella3d.8bf"
cp "$FIXTURES/module64.dll" "$WORK/both/Tesserella3d x64.8bf"
printf 'Read me first.\r\n' >"$WORK/both/Read Me.txt"
cp "$FIXTURES/host64.exe" "$WORK/both/Render.exe"
cp "$WORK/both/Tesserella3d x64.8bf" "$WORK/both/Read Me.txt" "$WORK/only64/"
cp "$WORK/both/Tesserella3d.8bf" "$WORK/both/Read Me.txt" "$WORK/arm/"
arm64_module "$FIXTURES/module64.dll" "$WORK/arm/Tesserella3d arm64.8bf"

# One build folder, kept between runs, packed once per payload.
MAKER=$(maker_build_dir "$BUILD")
for payload in both only64 arm; do
  maker_configure "$SOURCE" "$BUILD" "$MAKER" "$WORK/$payload"
  if maker_installer "$MAKER"; then
    cp "$MAKER/QuenwoldSetup.exe" "$WORK/$payload.exe"
    grep 'pack_payload:' "$MAKER.build.log" >"$WORK/$payload.pack.log"
  fi
  check "the $payload installer builds" test -f "$WORK/$payload.exe"
done
[ -f "$WORK/both.exe" ] && [ -f "$WORK/only64.exe" ] && [ -f "$WORK/arm.exe" ] || {
  tail -30 "$MAKER.build.log"
  check_summary "module architectures"
  exit 1
}
check "the packer calls Tesserella3d.8bf an x86 (32-bit) module" \
  grep -q '"Tesserella3d.8bf".*x86 (32-bit) module' "$WORK/both.pack.log"
check "the packer calls Tesserella3d x64.8bf an x64 module" \
  grep -q '"Tesserella3d x64.8bf".*x64 module' "$WORK/both.pack.log"
check "the packer calls Tesserella3d arm64.8bf an ARM64 module" \
  grep -q '"Tesserella3d arm64.8bf".*ARM64 module' "$WORK/arm.pack.log"
check "the packer calls Render.exe an x64 helper program" \
  grep -q '"Render.exe".*x64 program, a helper' "$WORK/both.pack.log"
check "the packer calls the read-me no module" \
  bash -c "grep '\"Read Me.txt\"' '$WORK/both.pack.log' | grep -vq module"

# --- 64-bit Windows, seeded as real editors leave it ---------------------------
export WINEARCH=win64 WINEPREFIX="$WORK/prefix64"
start_fresh_prefix
PF="$WINEPREFIX/drive_c/Program Files"
PF86="$WINEPREFIX/drive_c/Program Files (x86)"
check "the 64-bit prefix has both program folders" test -d "$PF86"

# The shipped 32-bit build's discovery test of the second view, on 64-bit
# Windows, before the seeds (its test keys are removed after it).
if [ "$BUILD_ARCH" = win32 ]; then
  views=$(cd "$BUILD/tests" && timeout 120 "$WINE" ./test_discovery_run.exe --gtest_color=no \
    --gtest_filter='*64BitView*:*FullList*' 2>&1 | tr -d '\r')
  check "the 32-bit build's two-view discovery tests pass on 64-bit Windows" \
    contains "$views" "[  PASSED  ] 2 tests."
  check "and none of them is skipped there" bash -c '! grep -q SKIPPED <<<"$1"' _ "$views"
  shared=$(cd "$BUILD/tests" && timeout 120 "$WINE" ./test_host_arch.exe --gtest_color=no \
    --gtest_filter='*SharedAdobe*' 2>&1 | tr -d '\r')
  check "its shared Adobe folder test passes there, not skipped" \
    bash -c 'grep -qF "[  PASSED  ] 1 test." <<<"$1" && ! grep -q SKIPPED <<<"$1"' _ "$shared"
fi

reg64() { seed_registry "$@" /reg:64; }
reg32() { seed_registry "$@" /reg:32; }
host() {  # host BITS FOLDER PROGRAM: an editor's program folder with its program
  mkdir -p "$2"
  cp "$FIXTURES/host$1.exe" "$2/$3"
}

# 64-bit editors: the 64-bit view, Program Files.
host 64 "$PF/Adobe/Adobe Photoshop 2024" Photoshop.exe
mkdir -p "$PF/Adobe/Adobe Photoshop 2024/Plug-ins"
reg64 'HKLM\SOFTWARE\Adobe\Photoshop\180.0' /v ApplicationPath /d 'C:\Program Files\Adobe\Adobe Photoshop 2024\'
reg64 'HKLM\SOFTWARE\Adobe\Photoshop\180.0\PluginPath' /ve /d 'C:\Program Files\Adobe\Adobe Photoshop 2024\Plug-ins\'
host 64 "$PF/Adobe/Adobe Photoshop CS6 (64 Bit)" Photoshop.exe
mkdir -p "$PF/Adobe/Adobe Photoshop CS6 (64 Bit)/Plug-ins"
reg64 'HKLM\SOFTWARE\Adobe\Photoshop\60.0' /v ApplicationPath /d 'C:\Program Files\Adobe\Adobe Photoshop CS6 (64 Bit)\'
reg64 'HKLM\SOFTWARE\Adobe\Photoshop\60.0\PluginPath' /ve /d 'C:\Program Files\Adobe\Adobe Photoshop CS6 (64 Bit)\Plug-ins'
# The plug-in folder every Photoshop since CC shares; no key names it. Its
# twin for 32-bit editors, made by some other program.
mkdir -p "$PF/Common Files/Adobe/Plug-Ins/CC" "$PF86/Common Files/Adobe/Plug-Ins/CC"

# 32-bit editors: the 32-bit view or shared keys, Program Files (x86).
host 32 "$PF86/Adobe/Adobe Photoshop CS6" Photoshop.exe
mkdir -p "$PF86/Adobe/Adobe Photoshop CS6/Plug-ins"
reg32 'HKLM\SOFTWARE\Adobe\Photoshop\60.0' /v ApplicationPath /d 'C:\Program Files (x86)\Adobe\Adobe Photoshop CS6\'
reg32 'HKLM\SOFTWARE\Adobe\Photoshop\60.0\PluginPath' /ve /d 'C:\Program Files (x86)\Adobe\Adobe Photoshop CS6\Plug-ins\'
host 32 "$PF86/Adobe/Photoshop 6.0" Photoshp.exe
mkdir -p "$PF86/Adobe/Photoshop 6.0/Plug-Ins"
reg32 'HKLM\SOFTWARE\Adobe\Photoshop\6.0' /v PluginPath /d 'C:\Program Files (x86)\Adobe\Photoshop 6.0\Plug-Ins'
host 32 "$PF86/Adobe/Photoshop Elements 7.0" PhotoshopElementsEditor.exe
mkdir -p "$PF86/Adobe/Photoshop Elements 7.0/Plug-Ins"
reg32 'HKLM\SOFTWARE\Adobe\Photoshop Elements\7.0' /v PluginPath /d 'C:\Program Files (x86)\Adobe\Photoshop Elements 7.0\Plug-Ins'
# Xara keeps its folder in the user's keys, which both views share.
host 32 "$PF86/Xara/Xara X2" XaraX.exe
mkdir -p "$PF86/Xara/Xara X2/Plugins"
seed_registry 'HKCU\Software\Xara\XaraX2' /v PlugInsPath /d 'C:\Program Files (x86)\Xara\Xara X2\Plugins'
host 32 "$PF86/Macromedia/Fireworks 8" Fireworks.exe
mkdir -p "$PF86/Macromedia/Fireworks 8/Plug-ins"
reg32 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\fireworks.exe' /ve \
  /d 'C:\Program Files (x86)\Macromedia\Fireworks 8\Fireworks.exe'
host 32 "$PF86/Ulead Systems/Ulead PhotoImpact XL" iedit.exe
mkdir -p "$PF86/Ulead Systems/Ulead PhotoImpact XL/Plugin"
seed_registry 'HKCR\PI3.Image\shell\open\command' /ve \
  /d '"C:\Program Files (x86)\Ulead Systems\Ulead PhotoImpact XL\iedit.exe" "%1"'
PAINTER_DIR='C:\Program Files (x86)\Corel\Corel Painter IX\Plugins'
host 32 "$PF86/Corel/Corel Painter IX" "Painter IX.exe"
mkdir -p "$PF86/Corel/Corel Painter IX/Plugins"
{
  printf 'PSET\x01'
  printf '\x80'
  printf "\\x$(printf %02x ${#PAINTER_DIR})"
  printf '%s\0' "$PAINTER_DIR"
} >"$PF86/Corel/Corel Painter IX/painter.set"
seed_registry 'HKCR\PainterFile\shell\open\command' /ve \
  /d '"C:\Program Files (x86)\Corel\Corel Painter IX\Painter IX.exe" "%1"'

PS2024='C:\Program Files\Adobe\Adobe Photoshop 2024\Plug-ins\Quenwold\'
CS6_64='C:\Program Files\Adobe\Adobe Photoshop CS6 (64 Bit)\Plug-ins\Quenwold\'
CS6_32='C:\Program Files (x86)\Adobe\Adobe Photoshop CS6\Plug-ins\Quenwold\'
EDITORS32=$(printf '%s\n' "$CS6_32" \
  'C:\Program Files (x86)\Adobe\Photoshop 6.0\Plug-Ins\Quenwold\' \
  'C:\Program Files (x86)\Adobe\Photoshop Elements 7.0\Plug-Ins\Quenwold\' \
  'C:\Program Files (x86)\Xara\Xara X2\Plugins\Quenwold\' \
  'C:\Program Files (x86)\Macromedia\Fireworks 8\Plug-ins\Quenwold\' \
  'C:\Program Files (x86)\Ulead Systems\Ulead PhotoImpact XL\Plugin\Quenwold\' \
  "$PAINTER_DIR\\Quenwold\\" | tr 'A-Z' 'a-z' | sort)
SHARED_CC='C:\Program Files\Common Files\Adobe\Plug-Ins\CC\Quenwold\'
EDITORS64=$(printf '%s\n' "$PS2024" "$CS6_64" "$SHARED_CC" | tr 'A-Z' 'a-z' | sort)

start_installer "$STAND_IN"
same_lines "the stand-in installer offers the seven 32-bit editors and no 64-bit one" "$EDITORS32" "$(offered)"
end_installer "the stand-in installer"

start_installer "$WORK/both.exe"
same_lines "the both-module installer offers the 64-bit and the 32-bit editors and the shared folder" \
  "$(printf '%s\n%s\n' "$EDITORS32" "$EDITORS64" | sort)" "$(offered)"
first=$(probe list | sed -n 2,4p | tr 'A-Z' 'a-z')
same_lines "its list starts with the 64-bit view's editors, then the shared folder" \
  "$(printf '%s\n' "$PS2024" "$CS6_64" "$SHARED_CC" | tr 'A-Z' 'a-z')" "$first"
end_installer "the both-module installer"

start_installer "$WORK/only64.exe"
same_lines "the x64-only installer offers the 64-bit editors and nothing under Program Files (x86)" \
  "$EDITORS64" "$(offered)"
end_installer "the x64-only installer"

start_installer "$WORK/arm.exe"
same_lines "the x86 plus ARM64 installer offers the 32-bit editors and no x64 editor" "$EDITORS32" "$(offered)"
end_installer "the x86 plus ARM64 installer"

PS2024_DIR="$PF/Adobe/Adobe Photoshop 2024/Plug-ins/Quenwold"
install_into "$WORK/both.exe" "$PS2024" "$PS2024_DIR/Tesserella3d x64.8bf" "$PS2024_DIR/Read Me.txt" \
  "$PS2024_DIR/Render.exe"
same_bytes "Photoshop 2024 gets the 64-bit module byte for byte" "$FIXTURES/module64.dll" \
  "$PS2024_DIR/Tesserella3d x64.8bf"
absent "Photoshop 2024 does not get the 32-bit module" "$PS2024_DIR/Tesserella3d.8bf"
same_bytes "Photoshop 2024 gets the read-me" "$WORK/both/Read Me.txt" "$PS2024_DIR/Read Me.txt"
same_bytes "Photoshop 2024 gets the x64 helper program beside its module" "$FIXTURES/host64.exe" \
  "$PS2024_DIR/Render.exe"

CS6_32_DIR="$PF86/Adobe/Adobe Photoshop CS6/Plug-ins/Quenwold"
install_into "$WORK/both.exe" "$CS6_32" "$CS6_32_DIR/Tesserella3d.8bf" "$CS6_32_DIR/Read Me.txt" \
  "$CS6_32_DIR/Render.exe"
same_bytes "Photoshop CS6 (32-bit) gets the 32-bit module byte for byte" "$FIXTURES/module32.dll" \
  "$CS6_32_DIR/Tesserella3d.8bf"
absent "Photoshop CS6 (32-bit) does not get the 64-bit module" "$CS6_32_DIR/Tesserella3d x64.8bf"
same_bytes "Photoshop CS6 (32-bit) gets the read-me" "$WORK/both/Read Me.txt" "$CS6_32_DIR/Read Me.txt"
same_bytes "Photoshop CS6 (32-bit) gets the x64 helper program beside its x86 module" "$FIXTURES/host64.exe" \
  "$CS6_32_DIR/Render.exe"

SHARED_DIR="$PF/Common Files/Adobe/Plug-Ins/CC/Quenwold"
install_into "$WORK/both.exe" "$SHARED_CC" "$SHARED_DIR/Tesserella3d x64.8bf" "$SHARED_DIR/Read Me.txt" \
  "$SHARED_DIR/Render.exe"
same_bytes "the shared Adobe folder gets the x64 module byte for byte" "$FIXTURES/module64.dll" \
  "$SHARED_DIR/Tesserella3d x64.8bf"
absent "the shared Adobe folder does not get the x86 module" "$SHARED_DIR/Tesserella3d.8bf"
same_bytes "the shared Adobe folder gets the x64 helper program" "$FIXTURES/host64.exe" "$SHARED_DIR/Render.exe"

ELEMENTS='C:\Program Files (x86)\Adobe\Photoshop Elements 7.0\Plug-Ins\Quenwold\'
ELEMENTS_DIR="$PF86/Adobe/Photoshop Elements 7.0/Plug-Ins/Quenwold"
install_into "$WORK/arm.exe" "$ELEMENTS" "$ELEMENTS_DIR/Tesserella3d.8bf" "$ELEMENTS_DIR/Read Me.txt"
same_bytes "the x86 plus ARM64 installer gives Elements 7 the x86 module byte for byte" \
  "$FIXTURES/module32.dll" "$ELEMENTS_DIR/Tesserella3d.8bf"
check "and writes the ARM64 module nowhere" \
  equals "$(find "$WINEPREFIX/drive_c" -iname 'Tesserella3d arm64.8bf' | head -3)" ""

# Twenty more old 32-bit editors fill the 32-bit view: Photoshop 2024, read
# from the 64-bit view first, is still offered.
for n in $(seq 10 29); do
  mkdir -p "$PF86/Old Editors/Editor $n/Plug-ins"
  reg32 "HKLM\SOFTWARE\Adobe\Photoshop\Old $n" /v PluginPath /d "C:\Program Files (x86)\Old Editors\Editor $n\Plug-ins"
done
start_installer "$WORK/both.exe"
listed=$(offered)
check "with twenty more old 32-bit editors the both-module installer still offers Photoshop 2024" \
  contains "$listed" "$(tr 'A-Z' 'a-z' <<<"$PS2024")"
check "and its list is full (20 folders)" equals "$(wc -l <<<"$listed")" 20
end_installer "the both-module installer with a full list"
wineserver -k >/dev/null 2>&1

# --- 32-bit Windows: only where the build is the 32-bit one -------------------
if [ "$BUILD_ARCH" = win32 ]; then
  export WINEARCH=win32 WINEPREFIX="$WORK/prefix32"
  start_fresh_prefix
  PF32="$WINEPREFIX/drive_c/Program Files"
  host 32 "$PF32/Adobe/Adobe Photoshop CS6" Photoshop.exe
  mkdir -p "$PF32/Adobe/Adobe Photoshop CS6/Plug-ins"
  seed_registry 'HKLM\SOFTWARE\Adobe\Photoshop\60.0\PluginPath' /ve \
    /d 'C:\Program Files\Adobe\Adobe Photoshop CS6\Plug-ins\'

  wine "$WORK/only64.exe" </dev/null >/dev/null 2>&1 &
  installer=$!
  message=$(probe message 30000)
  check "on 32-bit Windows the x64-only installer says that no editor there can load its modules" \
    contains "$message" "x64 modules only, and no image editor on this Windows can load them"
  check "and shows no folder list (installer windows)" equals "$(probe count)" 0
  probe close-message >/dev/null
  wait_exit "$installer"
  check "and ends with exit code 0 (got $code)" test "$code" = 0
  absent "and writes nothing" "$PF32/Adobe/Adobe Photoshop CS6/Plug-ins/Quenwold"

  CS6_DIR="$PF32/Adobe/Adobe Photoshop CS6/Plug-ins/Quenwold"
  install_into "$WORK/both.exe" 'C:\Program Files\Adobe\Adobe Photoshop CS6\Plug-ins\Quenwold\' \
    "$CS6_DIR/Tesserella3d.8bf" "$CS6_DIR/Read Me.txt"
  same_bytes "on 32-bit Windows the both-module installer writes the 32-bit module" \
    "$FIXTURES/module32.dll" "$CS6_DIR/Tesserella3d.8bf"
  absent "and never the 64-bit one" "$CS6_DIR/Tesserella3d x64.8bf"
  wineserver -k >/dev/null 2>&1
fi

check_summary "module architectures"
