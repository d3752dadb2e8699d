#!/usr/bin/env bash
# End-to-end runs of the real QuenwoldSetup.exe under Wine, in a fresh
# prefix of its own, driven as a person would: registry entries as image
# editors leave them, folders in drive_c, keys pressed with xdotool, the
# screen read back with ImageMagick. Needs a display (CTest runs under Xvfb).
#
#   run_e2e.sh BUILD_DIR
# WINEARCH and QUENWOLD_WINE (the Wine loader) come from CTest: the 32-bit
# or the 64-bit build.
set -u
BUILD=$(cd "$1" && pwd)
EXE="$BUILD/QuenwoldSetup.exe"
PROBE="$BUILD/tests/qwprobe.exe"
PAYLOAD="$BUILD/payload/Tesserella3d.8bf"
ART="$BUILD/art"
TITLE="Quenwold Plugins : Installation"

export WINEPREFIX="$BUILD/e2e-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
DRIVE_C="$WINEPREFIX/drive_c"
SHOTS="$BUILD/e2e-shots"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
use_build_wine


probe() { wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# Starts the installer in the background; its pid is in $installer.
start_installer() {
  wine "$EXE" </dev/null >/dev/null 2>&1 &
  installer=$!
  probe wait 20000 >/dev/null
}

press_escape() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$TITLE\$"); do
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
  done
}

# --- The window's pixels against the artwork the build made --------------
# The window's place on the screen: $wx $wy.
locate() {
  local geometry
  geometry=$(probe wait 2000) || return 1
  read -r wx wy _ _ <<<"$geometry"
}

# Saves the screen as $SHOTS/NAME.png and the window's place; $shot names it.
shoot() {
  locate || return 1
  shot="$SHOTS/$1.png"
  import -window root "$shot"
}

# differs IMAGE X Y W H: how many pixels of the window's rectangle (client
# coordinates) in the last shot differ from the same rectangle of IMAGE.
differs() {
  local image=$1 x=$2 y=$3 w=$4 h=$5
  convert "$shot" -crop "${w}x${h}+$((wx + x))+$((wy + y))" +repage "$SHOTS/.seen.png"
  convert "$image" -crop "${w}x${h}+${x}+${y}" +repage "$SHOTS/.want.png"
  compare -metric AE "$SHOTS/.seen.png" "$SHOTS/.want.png" null: 2>&1 | cut -d' ' -f1
}

# count_colour COLOUR X Y W H: pixels of that colour in the rectangle.
count_colour() {
  convert "$shot" -crop "${4}x${5}+$((wx + $2))+$((wy + $3))" +repage -fill black +opaque "$1" \
    -fill white -opaque "$1" -format "%[fx:int(mean*w*h+0.5)]" info:
}

# The screens as the artwork says they look, text left out: the background
# with the faces on it, white in a face showing the background.
BG="$SHOTS/expected-background.png"
CHOOSING="$SHOTS/expected-choosing.png"
DESELECTED="$SHOTS/expected-deselected.png"
COMPLETION="$SHOTS/expected-completion.png"
make_expected_screens() {
  local bg=$ART/background.bmp
  convert "$bg" "$BG"
  convert "$bg" \( "$ART/exit.bmp" -transparent white \) -geometry +437+271 -composite \
    \( "$ART/begin.bmp" -transparent white \) -geometry +375+271 -composite \
    \( "$ART/checkbox.bmp" -crop 13x13+26+0 +repage \) -geometry +290+45 -composite "$CHOOSING"
  convert "$bg" \( "$ART/exit.bmp" -transparent white \) -geometry +437+271 -composite \
    \( "$ART/checkbox.bmp" -crop 13x13+0+0 +repage \) -geometry +290+45 -composite "$DESELECTED"
  convert "$bg" \( "$ART/finish.bmp" -transparent white \) -geometry +435+271 -composite \
    \( "$ART/logo.bmp" -transparent white \) -geometry +6+6 -composite "$COMPLETION"
}

# Pixels of the completion text's box that are not background: many once
# the text is there.
completion_text() {
  shoot "$1" || return 1
  differs "$BG" 274 98 210 50
}

# The completion box stays empty; given a few seconds for what covered it
# (a message box) to be repainted away.
stays_empty() {
  for _ in $(seq 1 10); do
    [ "$(completion_text "$1")" = 0 ] && return 0
    sleep 0.5
  done
  return 1
}

# click X Y: a left click at the window's client point.
click() {
  xdotool mousemove --sync $((wx + $1)) $((wy + $2)) click 1
  sleep 0.5
}

# Index of the first list entry that contains TEXT.
entry_index() { probe list | tail -n +2 | grep -nF "$1" | head -n 1 | awk -F: '{print $1 - 1}'; }

is_many() { [ "$1" -gt "${2:-50}" ] 2>/dev/null; }
same_file() { cmp -s "$1" "$2"; }
equals() { [ "$1" = "$2" ]; }

echo "Creating a fresh Wine prefix for the end-to-end runs"
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX" "$SHOTS"
mkdir -p "$SHOTS"
make_expected_screens
wine wineboot --init >/dev/null 2>&1 </dev/null
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null

# --- A machine without image editors -------------------------------------
start_installer
list=$(probe list)
check "without editors the list holds only the browse entry, selected" \
  equals "$list" $'0\n******** BROWSE ********'
probe ok
sleep 1
check "the install command then does nothing: no message" bash -c "! '$WINE' '$PROBE' message 500 >/dev/null 2>&1"
check "the install command then writes no file" \
  equals "$(find "$DRIVE_C" -name 'Tesserella3d.8bf' | wc -l)" 0
check "the dialog stays" equals "$(probe count)" 1
press_escape
wait_exit $installer
check "Escape ends the dialog and the process exits with 0" equals "$code" 0

# --- Another program holds the mutex " " ---------------------------------
held="$SHOTS/mutex-held.txt"
wine "$PROBE" hold-mutex 10000 </dev/null >"$held" 2>/dev/null &
holder=$!
for _ in $(seq 1 50); do grep -q held "$held" 2>/dev/null && break; sleep 0.2; done
check "a helper program holds the mutex \" \"" grep -q held "$held"
started=$(date +%s)
timeout 30 wine "$EXE" </dev/null >/dev/null 2>&1
blocked=$?
check "while another program holds the mutex the installer exits with 0" equals "$blocked" 0
check "at once" test $(($(date +%s) - started)) -le 5
check "without a window" equals "$(probe count)" 0
wait "$holder"

# --- Editors as they leave the registry ----------------------------------
PHOTOSHOP="$DRIVE_C/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
FIREWORKS="$DRIVE_C/Program Files/Fireworks"
IGRAFX="$DRIVE_C/Apps/iGrafx/Plugins"
mkdir -p "$PHOTOSHOP" "$FIREWORKS/plug-ins" "$IGRAFX"
wine reg add 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Adobe\Common' /v InstallPath /d 'C:\Program Files\Adobe\' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Quenwold\Hosts' /v PluginFolder /d '"C:\Apps\iGrafx\Plugins"' /f >/dev/null 2>&1
wine reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\fireworks.exe' /ve \
  /d 'C:\Program Files\Fireworks\fireworks.exe' /f >/dev/null 2>&1

start_installer
first=$installer
list=$(probe list)
check "the list offers the discovered folders in order, then the browse entry" equals "$list" \
  "0
C:\\Apps\\Igrafx\\Plugins\\
C:\\Program Files\\Adobe\\Photoshop Ab2\\Plug-Ins\\Quenwold\\
C:\\Program Files\\Fireworks\\Plug-Ins\\Quenwold\\
******** BROWSE ********"
geometry=$(probe wait 1000)
check "the window is 500 x 292" bash -c "[ \"\$(echo '$geometry' | cut -d' ' -f3-)\" = '500 292' ]"

started=$(date +%s)
timeout 30 "$WINE" "$EXE" </dev/null >/dev/null 2>&1
second=$?
check "a second instance exits with 0" equals "$second" 0
check "a second instance exits at once" test $(($(date +%s) - started)) -le 5
check "a second instance opens no window" equals "$(probe count)" 1

check "before installing there is no completion text" equals "$(completion_text before)" 0
probe select 1
probe ok
for _ in $(seq 1 50); do [ -f "$PHOTOSHOP/Quenwold/Tesserella3d.8bf" ] && break; sleep 0.2; done
sleep 1
check "the plug-in is written into the maker's new folder, byte for byte" \
  same_file "$PHOTOSHOP/Quenwold/Tesserella3d.8bf" "$PAYLOAD"
check "the completion text appears" is_many "$(completion_text after)"
probe ok
wait_exit $first
check "after installing, IDOK ends the dialog and the process exits with 0" equals "$code" 0

start_installer
check "after the first has ended a new instance starts normally" equals "$(probe count)" 1
press_escape
wait_exit $installer
check "and ends with 0 on Escape" equals "$code" 0

# --- A file that cannot be written ---------------------------------------
mkdir -p "$FIREWORKS/plug-ins/Quenwold/Tesserella3d.8bf"
start_installer
probe select 2
probe ok
message=$(probe message 10000)
check "an unwritable file is told to the user" contains "$message" '"Tesserella3d.8bf" could not be written'
check "the message names the folder" contains "$message" 'C:\Program Files\Fireworks\Plug-Ins\Quenwold\'
check "the message closes with OK" probe close-message
sleep 1
check "no completion text after a failed installation" stays_empty failed
check "the dialog stays ready for another choice" equals "$(probe list | head -n 1)" 2
press_escape
wait_exit $installer
check "the process exits with 0" equals "$code" 0

# --- A target whose parent has gone ---------------------------------------
start_installer
rm -rf "$DRIVE_C/Apps/iGrafx"
probe select 0
probe ok
sleep 1
check "a target whose parent is missing installs nothing, silently" \
  bash -c "[ ! -e '$DRIVE_C/Apps/iGrafx' ] && ! '$WINE' '$PROBE' message 500 >/dev/null 2>&1"
check "and no completion text is shown" equals "$(completion_text missing)" 0
press_escape
wait_exit $installer
check "the process exits with 0" equals "$code" 0

# --- The skinned window, driven with the mouse ------------------------------
TARGET="$PHOTOSHOP/Quenwold/Tesserella3d.8bf"
rm -f "$TARGET"
start_installer
probe select "$(entry_index 'Photoshop')"
sleep 1
shoot choosing
read -r style exstyle cw ch <<<"$(probe frame)"
check "it has no caption and no border (style $style)" \
  test $((0x$style & 0x00CF0000)) -eq 0 -a $((0x$exstyle & 0x00000201)) -eq 0
check "its client area is the whole window" equals "$cw $ch" "500 292"
read -r sw sh <<<"$(probe screen)"
check "it is centred on the screen" \
  test $((2 * wx + 500 - sw)) -ge -2 -a $((2 * wx + 500 - sw)) -le 2 -a $((2 * wy + 292 - sh)) -ge -2 -a $((2 * wy + 292 - sh)) -le 2
check "the exit button shows its artwork" equals "$(differs "$CHOOSING" 437 271 58 19)" 0
check "the begin button shows its artwork" equals "$(differs "$CHOOSING" 375 271 60 19)" 0
check "the check box shows its ticked artwork" equals "$(differs "$CHOOSING" 290 45 13 13)" 0
check "the rest of the bottom is background" equals "$(differs "$CHOOSING" 0 262 20 30)" 0
check "the list is in place" equals "$(probe list-place | cut -d' ' -f1-3)" "16 232 469"

xdotool mousemove --sync $((wx + 400)) $((wy + 280))
sleep 0.5
shoot hint
check "over the begin button its hint shows in the status strip, in white" \
  is_many "$(count_colour white 20 273 335 19)" 20
xdotool mousemove --sync $((wx + 150)) $((wy + 120))
sleep 0.5
shoot hint-gone
check "moving away clears the strip" equals "$(differs "$BG" 20 273 335 19)" 0

click 295 50
sleep 0.5
shoot deselected
check "a click on the check box clears it" equals "$(differs "$DESELECTED" 290 45 13 13)" 0
check "and the begin button gives way to the background" equals "$(differs "$BG" 375 271 61 20)" 0
click 400 280
sleep 1
check "a click where the begin button was installs nothing" test ! -e "$TARGET"
check "nor does it change the screen" equals "$(completion_text deselected-click)" 0
click 295 50
sleep 0.5
shoot reselected
check "a second click ticks the box again" equals "$(differs "$CHOOSING" 290 45 13 13)" 0
check "and the begin button is back" equals "$(differs "$CHOOSING" 375 271 60 19)" 0

click 400 280
for _ in $(seq 1 50); do [ -f "$TARGET" ] && break; sleep 0.2; done
sleep 1
check "a click on the begin button installs the plug-in, byte for byte" same_file "$TARGET" "$PAYLOAD"
xdotool mousemove --sync $((wx + 150)) $((wy + 120))
sleep 0.5
shoot completion
check "the completion screen shows the finish button" equals "$(differs "$COMPLETION" 435 271 60 19)" 0
check "and the logo" equals "$(differs "$COMPLETION" 6 6 40 40)" 0
check "and the link, in blue" is_many "$(count_colour '#0000FF' 300 20 190 16)" 30
check "and the completion text" is_many "$(differs "$BG" 274 98 210 50)"
check "the begin button and the check box are gone" \
  equals "$(differs "$BG" 375 271 60 20) $(differs "$BG" 290 45 120 14)" "0 0"
check "the prompt and the list are gone from view" equals "$(differs "$BG" 0 190 500 70)" 0
check "the list is moved out of view" equals "$(probe list-place | cut -d' ' -f2)" 1000
click 465 280
wait_exit $installer
check "a click on the finish button ends the process with 0" equals "$code" 0

# --- The keyboard ----------------------------------------------------------
rm -f "$TARGET"
start_installer
probe select "$(entry_index 'Photoshop')"
sleep 1
for id in $(xdotool search --onlyvisible --name "^$TITLE\$"); do
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers Return
done
for _ in $(seq 1 50); do [ -f "$TARGET" ] && break; sleep 0.2; done
check "Enter installs into the selected folder" same_file "$TARGET" "$PAYLOAD"
press_escape
wait_exit $installer
check "Escape then ends it with 0" equals "$code" 0

mkdir -p "$BUILD/screenshots"
for name in choosing hint completion; do
  convert "$SHOTS/$name.png" -crop "500x292+$wx+$wy" +repage "$BUILD/screenshots/$name.png" 2>/dev/null
done

wineserver -k >/dev/null 2>&1
check_summary "e2e"
