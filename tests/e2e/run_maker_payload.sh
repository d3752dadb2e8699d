#!/usr/bin/env bash
# A maker's installer, end to end: a second configure of the project in a
# sub-folder of the build, with QUENWOLD_PAYLOAD_DIR naming a folder of a
# maker's files and a throwaway self-signed certificate to sign with. The
# installer built from it must carry one entry per file, its version
# information, its manifest and a signature that verifies, and no debug
# information; run under Wine it must write every file byte for byte and
# store every preset block in both registry hives. A folder holding a name
# that cannot be stored, or an empty file, must fail the build and say why.
# The maker's web page and the link's caption are configured too: the link
# must open that page (Wine hands it to a stand-in browser that records it),
# a build without them must say that it uses the example address, and an
# address or caption the installer cannot use must stop the configuration.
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
# check_equal DESCRIPTION EXPECTED GOT
check_equal() { check "$1" equals "$3" "$2"; }

configure() { maker_configure "$SOURCE" "$BUILD" "$@"; }  # configure BUILD_SUBDIR PAYLOAD_DIR [cmake args...]

rm -rf "$WORK"
mkdir -p "$WORK/files" "$WORK/bad"

# --- The maker's files -------------------------------------------------------
# Filters are x86 modules (the packer refuses a .8bf that is none): the
# tiny test module, followed by bytes of its own in each.
FILES="$WORK/files"
filter() { { cat "$BUILD/tests/fixtures/module32.dll"; head -c "$2" /dev/urandom; } >"$FILES/$1"; }
filter Tesserella3d.8bf 176640
filter "Kaleido Lens.8bf" 61952
filter glowEffect_v2.8bf 515
printf 'Read me first.\r\n' >"$FILES/Read Me.txt"
head -c 768 /dev/urandom >"$FILES/PresetsSketchesbin"
head -c 2048 /dev/urandom >"$FILES/PresetsBouquetsbin"
head -c 1536 /dev/urandom >"$FILES/PresetsPatternsbin"
PLAIN=("Tesserella3d.8bf" "Kaleido Lens.8bf" "glowEffect_v2.8bf" "Read Me.txt")
# The maker's page with characters a C string or its quoting could trip
# over ("??=" would be a trigraph), and a caption with a quote and a
# backslash.
SITE_URL="https://plugins.example.org/quenwold/??=setup?from=installer&lang=en-gb"
SITE_CAPTION='Quenwold "Plug-ins" \ Tesserella'
EXAMPLE_NOTE="opens the example address https://www.example.com/quenwold/"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=Quenwold Test Signing" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
check "a throwaway code-signing certificate is made" test -s "$WORK/cert.pem"

MAKER=$(maker_build_dir "$BUILD")
echo "Building the maker's installer in $MAKER"
configure "$MAKER" "$FILES" -DQUENWOLD_SIGN_CERT="$WORK/cert.pem" -DQUENWOLD_SIGN_KEY="$WORK/key.pem" \
  -DQUENWOLD_SITE_URL="$SITE_URL" -DQUENWOLD_SITE_CAPTION="$SITE_CAPTION"
rm -f "$MAKER/QuenwoldSetup.exe"
cmake --build "$MAKER" --target QuenwoldSetup -j 2 >"$WORK/build.log" 2>&1
EXE="$WORK/QuenwoldSetup.exe"
[ -f "$MAKER/QuenwoldSetup.exe" ] && cp "$MAKER/QuenwoldSetup.exe" "$EXE"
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
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$MAKER/CMakeCache.txt")
check "the version information carries the project version ($project_version)" contains "$version" "$project_version"
verify=$(osslsigncode verify -CAfile "$WORK/cert.pem" -in "$EXE" 2>&1)
check "the signature verifies against the certificate" contains "$verify" "Signature verification: ok"
objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$MAKER/CMakeCache.txt")
check "the executable holds no debug information" test "$("$objdump" -h "$EXE" | grep -c '\.debug')" -eq 0
check "the executable holds no symbol table" contains "$("$objdump" -t "$EXE")" "no symbols"
check_equal "configured with the maker's page, the build does not speak of the example address" "" \
  "$(grep 'example address' "$MAKER.configure.log")"
texts=$(strings -a "$EXE")
check_equal "the executable carries the maker's page as written" "$SITE_URL" \
  "$(grep -Fx -m 1 -- "$SITE_URL" <<<"$texts" || grep -F 'plugins.example.org' <<<"$texts" | head -n 1)"
check_equal "the executable carries the link's caption as written" "$SITE_CAPTION" \
  "$(grep -Fx -- "$SITE_CAPTION" <<<"$texts" || grep -F 'Plug-ins' <<<"$texts" | head -n 1)"
check_equal "the executable carries no example address" "" "$(grep -F 'www.example.com' <<<"$texts")"

# --- Installed under Wine ------------------------------------------------------
use_build_wine
export WINEPREFIX="$WORK/prefix"
TARGET="$WINEPREFIX/drive_c/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
start_fresh_prefix
mkdir -p "$TARGET"
# The 32-bit view, where a 32-bit editor keeps its keys on 64-bit Windows
# and where the installer looks first, whichever build runs.
seed_registry 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath \
  /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /reg:32
# Wine hands a web address to the first program of this list: here a stand-in
# that writes down what it was given, so that no real browser opens.
OPENED="$WORK/opened-page.txt"
cat >"$WORK/browser.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >"$OPENED.part" && mv "$OPENED.part" "$OPENED"
SCRIPT
chmod +x "$WORK/browser.sh"
seed_registry 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$WORK/browser.sh"

wine "$EXE" </dev/null >/dev/null 2>&1 &
installer=$!
geometry=$(probe wait 20000)
check "the signed installer starts under Wine" test -n "$geometry"
# A click on the link, at 300, 20 in the window, as the user makes it, once
# the link shows (it takes its size when painted).
read -r win_x win_y _ <<<"$geometry"
link_pixels() {
  import -window root -crop "120x16+$((${win_x:-0} + 300))+$((${win_y:-0} + 20))" "$WORK/link.png" 2>/dev/null
  convert "$WORK/link.png" +repage -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' \
    -format "%[fx:int(mean*w*h+0.5)]" info: 2>/dev/null
}
for _ in $(seq 1 50); do [ "$(link_pixels)" -gt 20 ] 2>/dev/null && break; sleep 0.2; done
pointer_to $((${win_x:-0} + 305)) $((${win_y:-0} + 25))
xdotool click 1
# Through the desktop's shell the page opens as the user would open it;
# where that shell cannot be reached, the elevated installer starts nothing
# itself (Wine reports every process elevated) and shows the address.
shown=""
for _ in $(seq 1 100); do
  [ -f "$OPENED" ] && break
  shown=$(probe message 100)
  [ -n "$shown" ] && break
done
if [ -n "$shown" ]; then
  check "a click on the link shows the maker's page as written" contains "$shown" "$SITE_URL"
  probe close-message >/dev/null
  sleep 1
  check "... and starts no browser with the installer's rights" test ! -e "$OPENED"
else
  check_equal "a click on the link opens the maker's page" "$SITE_URL" "$(cat "$OPENED" 2>/dev/null)"
fi
probe select 0
probe ok
for name in "${PLAIN[@]}"; do
  check "\"$name\" is installed under its own name, byte for byte" \
    eventually 10 same_file "$TARGET/Quenwold/$name" "$FILES/$name"
done
check "nothing else is written into the folder" \
  equals "$(ls "$TARGET/Quenwold")" "$(printf '%s\n' "${PLAIN[@]}" | LC_ALL=C sort)"
probe ok
for _ in $(seq 1 50); do kill -0 $installer 2>/dev/null || break; sleep 0.2; done

# The records of a preset block as the registry holds them: one line per
# value, "name hex".
registry_records() {  # registry_records HIVE KEY
  local out="$WORK/export.reg" try
  rm -f "$out"
  # Tried again: the first Wine programs after the installer has ended can
  # fail to start on a loaded machine, which would read as a missing key.
  for try in 1 2 3; do
    wine reg export "$1\\$2" "$(wine winepath -w "$out" 2>/dev/null)" /y /reg:32 >/dev/null 2>&1
    [ -f "$out" ] && break
    sleep 1
  done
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
    equals "$penwright" "$(file_records "$FILES/PresetsSketchesbin" Portrait 12 64 | sort)"
  check "$hive holds the bouquet and pattern presets" equals "$loomwise" "$(
    (file_records "$FILES/PresetsBouquetsbin" Bouquet 16 128; file_records "$FILES/PresetsPatternsbin" Patterns 12 128) | sort)"
done
wineserver -k >/dev/null 2>&1

# --- Files the packer refuses -------------------------------------------------
head -c 100 /dev/urandom >"$WORK/bad/Café.8bf"
: >"$WORK/bad/Empty.8bf"
head -c 100 /dev/urandom >"$WORK/bad/Fine.8bf"
configure "$WORK/bad-build" "$WORK/bad"
note=$(tr '\n' ' ' <"$WORK/bad-build.configure.log" | tr -s ' ' | grep -o "$EXAMPLE_NOTE" | head -n 1)
check_equal "without the maker's page the build says that it uses the example address" "$EXAMPLE_NOTE" "$note"
message=$(cmake --build "$WORK/bad-build" --target payload 2>&1)
status=$?
check "a folder with a name that cannot be stored fails the build" test $status -ne 0
check "the message names the file and the character" \
  contains "$message" 'cannot pack "Café.8bf": the character "é" (0xC3 0xA9) at position 4'
check "the message names the empty file" contains "$message" 'cannot pack "Empty.8bf": the file is empty'
check "no payload is left for the resource compiler" test ! -e "$WORK/bad-build/payload/payload.rc"

# --- A page or caption the installer cannot use -------------------------------
long_caption=$(printf 'c%.0s' $(seq 1 60))
while IFS='|' read -r url caption said; do
  configure "$WORK/bad-build" "$WORK/bad" -DQUENWOLD_SITE_URL="$url" -DQUENWOLD_SITE_CAPTION="$caption"
  status=$?
  got=$(tr '\n' ' ' <"$WORK/bad-build.configure.log" | tr -s ' ' | grep -o "$said" | head -n 1)
  check "the URL \"$url\" with the caption \"$caption\" stops the configuration" test $status -ne 0
  check_equal "and the message says why" "$said" "$got"
done <<CASES
ftp://files.example.org/quenwold/||is not a web address the installer can open
https://plugins.example.org/a page||is not a web address the installer can open
https://plugins.example.org/"quoted"||is not a web address the installer can open
https://plugins.example.org/|$long_caption|does not fit the installer's link
https://plugins.example.org/|Café|holds a character outside printable ASCII
CASES

check_summary "maker payload"
