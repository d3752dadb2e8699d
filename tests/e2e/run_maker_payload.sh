#!/usr/bin/env bash
# A maker's installer, end to end: a second configure of the project in a
# sub-folder of the build, with QUENWOLD_PAYLOAD_DIR naming a folder of a
# maker's files and a throwaway self-signed certificate to sign with. The
# installer built from it must carry one entry per file, its version
# information, its manifest and a signature that verifies, and no debug
# information; run under Wine it must write every file byte for byte and
# store every preset block in both registry hives. A folder holding a name
# that cannot be stored, or an empty file, must fail the build and say why.
# Needs a display (CTest runs under Xvfb).
#
#   run_maker_payload.sh BUILD_DIR SOURCE_DIR
# WINEARCH and QUENWOLD_WINE (the Wine loader) come from CTest: the 32-bit
# or the 64-bit build.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK="$BUILD/maker"
PROBE="$BUILD/tests/qwprobe.exe"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/maker_build.sh"
probe() { timeout 30 "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

configure() { maker_configure "$SOURCE" "$BUILD" "$@"; }  # configure BUILD_SUBDIR PAYLOAD_DIR [cmake args...]

rm -rf "$WORK"
mkdir -p "$WORK/files" "$WORK/bad"

# --- The maker's files -------------------------------------------------------
FILES="$WORK/files"
head -c 180224 /dev/urandom >"$FILES/Tesserella3d.8bf"
head -c 65536 /dev/urandom >"$FILES/Kaleido Lens.8bf"
head -c 4099 /dev/urandom >"$FILES/glowEffect_v2.8bf"
printf 'Read me first.\r\n' >"$FILES/Read Me.txt"
head -c 768 /dev/urandom >"$FILES/PresetsSketchesbin"
head -c 2048 /dev/urandom >"$FILES/PresetsBouquetsbin"
head -c 1536 /dev/urandom >"$FILES/PresetsPatternsbin"
PLAIN=("Tesserella3d.8bf" "Kaleido Lens.8bf" "glowEffect_v2.8bf" "Read Me.txt")

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=Quenwold Test Signing" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
check "a throwaway code-signing certificate is made" test -s "$WORK/cert.pem"

echo "Building the maker's installer in $WORK/build"
configure "$WORK/build" "$FILES" -DQUENWOLD_SIGN_CERT="$WORK/cert.pem" -DQUENWOLD_SIGN_KEY="$WORK/key.pem"
cmake --build "$WORK/build" --target QuenwoldSetup -j 2 >"$WORK/build.log" 2>&1
EXE="$WORK/build/QuenwoldSetup.exe"
check "the maker's installer builds" test -f "$EXE"
[ -f "$EXE" ] || { cat "$WORK/build.log"; echo "maker payload: $passed passed, $((failed)) failed"; exit 1; }

resources=$(wrestool -l "$EXE")
for entry in "TESSERELLA3:D.8BF" "KALEIDO_LENS.8BF" ":GLOW__EFFECT:_V2.8BF" "READ_ME.TXT" \
  "PRESETS__SKETCHESBIN" "PRESETS__BOUQUETSBIN" "PRESETS__PATTERNSBIN"; do
  check "it carries the entry $entry" contains "$resources" "--type=3000 --name='$entry'"
done
check "it carries exactly seven payload entries" test "$(grep -c -- '--type=3000' <<<"$resources")" -eq 7
check "it carries a manifest" contains "$resources" "--type=24 --name=1 "
manifest=$(wrestool -x --raw --type=24 "$EXE")
check "the manifest asks for administrator rights" contains "$manifest" 'level="requireAdministrator"'
check "the manifest names common controls 6" contains "$manifest" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
check "the manifest declares Windows 7 to 11" test "$(grep -c '<supportedOS' <<<"$manifest")" -eq 4
check "the manifest declares no DPI awareness" test "$(grep -ci '<dpiaware\|<dpiawareness' <<<"$manifest")" -eq 0
version=$(wrestool -x --raw --type=16 "$EXE" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n')
check "the version information names the company" contains "$version" "Quenwold Plugins"
check "the version information names the product" contains "$version" "Tesserella 3D"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$WORK/build/CMakeCache.txt")
check "the version information carries the project version ($project_version)" contains "$version" "$project_version"
verify=$(osslsigncode verify -CAfile "$WORK/cert.pem" -in "$EXE" 2>&1)
check "the signature verifies against the certificate" contains "$verify" "Signature verification: ok"
objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$WORK/build/CMakeCache.txt")
check "the executable holds no debug information" test "$("$objdump" -h "$EXE" | grep -c '\.debug')" -eq 0
check "the executable holds no symbol table" contains "$("$objdump" -t "$EXE")" "no symbols"

# --- Installed under Wine ------------------------------------------------------
use_build_wine
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
TARGET="$WINEPREFIX/drive_c/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
wineserver -k >/dev/null 2>&1
wine wineboot --init >/dev/null 2>&1 </dev/null
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
mkdir -p "$TARGET"
# The 32-bit view, where a 32-bit editor keeps its keys on 64-bit Windows
# and where the installer looks first, whichever build runs.
wine reg add 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /f /reg:32 >/dev/null 2>&1

wine "$EXE" </dev/null >/dev/null 2>&1 &
installer=$!
check "the signed installer starts under Wine" bash -c "timeout 30 '$WINE' '$PROBE' wait 20000 >/dev/null 2>&1"
probe select 0
probe ok
for _ in $(seq 1 50); do [ -f "$TARGET/Quenwold/Read Me.txt" ] && break; sleep 0.2; done
sleep 1
for name in "${PLAIN[@]}"; do
  check "\"$name\" is installed under its own name, byte for byte" cmp -s "$TARGET/Quenwold/$name" "$FILES/$name"
done
check "nothing else is written into the folder" test "$(ls "$TARGET/Quenwold" | wc -l)" -eq ${#PLAIN[@]}
probe ok
for _ in $(seq 1 50); do kill -0 $installer 2>/dev/null || break; sleep 0.2; done

# The records of a preset block as the registry holds them: one line per
# value, "name hex".
registry_records() {  # registry_records HIVE KEY
  local out="$WORK/export.reg"
  rm -f "$out"
  wine reg export "$1\\$2" "$(wine winepath -w "$out" 2>/dev/null)" /y /reg:32 >/dev/null 2>&1
  [ -f "$out" ] || return 0
  iconv -f UTF-16LE -t UTF-8 "$out" | tr -d '\r' | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba' -e '}' |
    sed -n 's/^"\([A-Za-z]*[0-9][0-9]\)"=hex:\(.*\)$/\1 \2/p' | tr -d ',' | sort
}
file_records() {  # file_records FILE PREFIX COUNT SIZE
  local k
  for k in $(seq 0 $(($3 - 1))); do
    printf '%s%02d %s\n' "$2" $((k + 1)) "$(od -An -v -tx1 -j $((k * $4)) -N "$4" "$1" | tr -d ' \n')"
  done
}
for hive in HKEY_CURRENT_USER HKEY_LOCAL_MACHINE; do
  penwright=$(registry_records $hive 'Software\Quenwold\Penwright')
  loomwise=$(registry_records $hive 'Software\Quenwold\Loomwise')
  check "$hive holds the sketch presets, twelve records of 64 bytes" \
    test "$penwright" = "$(file_records "$FILES/PresetsSketchesbin" Portrait 12 64 | sort)"
  check "$hive holds the bouquet and pattern presets" test "$loomwise" = "$(
    (file_records "$FILES/PresetsBouquetsbin" Bouquet 16 128; file_records "$FILES/PresetsPatternsbin" Patterns 12 128) | sort)"
done
wineserver -k >/dev/null 2>&1

# --- Files the packer refuses -------------------------------------------------
head -c 100 /dev/urandom >"$WORK/bad/Café.8bf"
: >"$WORK/bad/Empty.8bf"
head -c 100 /dev/urandom >"$WORK/bad/Fine.8bf"
configure "$WORK/bad-build" "$WORK/bad"
message=$(cmake --build "$WORK/bad-build" --target payload 2>&1)
status=$?
check "a folder with a name that cannot be stored fails the build" test $status -ne 0
check "the message names the file and the character" \
  contains "$message" 'cannot pack "Café.8bf": the character "é" (0xC3 0xA9) at position 4'
check "the message names the empty file" contains "$message" 'cannot pack "Empty.8bf": the file is empty'
check "no payload is left for the resource compiler" test ! -e "$WORK/bad-build/payload/payload.rc"

check_summary "maker payload"
