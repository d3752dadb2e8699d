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
DRIVE_C="$WINEPREFIX/drive_c"
SHOTS="$BUILD/e2e-shots"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
use_build_wine


# Runs qwprobe; its status is the probe's.
probe() {
  local out rc
  out=$(wine "$PROBE" "$@" 2>/dev/null)
  rc=$?
  [ -z "$out" ] || printf '%s\n' "$out" | tr -d '\r'
  return $rc
}

# Starts the installer (or the executable given) in the background; its pid
# is in $installer.
start_installer() {
  wine "${1:-$EXE}" </dev/null >/dev/null 2>&1 &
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

# looks_like NAME IMAGE X Y W H: a new shot NAME shows the rectangle exactly
# as IMAGE has it.
looks_like() {
  local name=$1 image=$2
  shift 2
  shoot "$name" || { explain "got:" "no installer window to shoot"; return 1; }
  local count
  count=$(differs "$image" "$@")
  [ "$count" = 0 ] && return 0
  explain "expected:" "the ${3}x${4} pixels at ($1, $2) as in $(basename "$image")"
  explain "got:" "$count of them differ; the screen is in $shot"
  return 1
}

# shows_colour NAME COLOUR X Y W H MORE_THAN: a new shot NAME has more than
# MORE_THAN pixels of COLOUR in the rectangle.
shows_colour() {
  local name=$1 colour=$2 more=$7
  shoot "$name" || { explain "got:" "no installer window to shoot"; return 1; }
  local count
  count=$(count_colour "$colour" "$3" "$4" "$5" "$6")
  [ "$count" -gt "$more" ] 2>/dev/null && return 0
  explain "expected:" "more than $more pixels of $colour in the ${5}x${6} pixels at ($3, $4)"
  explain "got:" "$count; the screen is in $shot"
  return 1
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
  count=$(differs "$BG" 274 98 210 50)
}

# completion_shown NAME: a new shot NAME shows the completion text.
completion_shown() {
  completion_text "$1" || { explain "got:" "no installer window to shoot"; return 1; }
  is_many "$count" && return 0
  explain "in:" "$shot"
  return 1
}

# no_completion NAME: a new shot NAME shows the completion box empty.
no_completion() {
  completion_text "$1" || { explain "got:" "no installer window to shoot"; return 1; }
  [ "$count" = 0 ] && return 0
  explain "expected:" "an empty completion box"
  explain "got:" "$count pixels that are not background; the screen is in $shot"
  return 1
}

# no_message MS: no message box of the installer shows within MS.
no_message() {
  local text
  text=$(probe message "$1") || return 0
  explain "expected:" "no message"
  explain "got:" "$text"
  return 1
}

# stays_absent SECONDS FILE: FILE does not appear within SECONDS.
stays_absent() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ]; do
    if [ -e "$2" ]; then
      explain "expected:" "no $2"
      explain "got:" "$(ls -la "$2")"
      return 1
    fi
    sleep 0.25
  done
}

# installed FILE: FILE appears within 10 s and holds the payload's bytes.
installed() {
  eventually 10 same_file "$1" "$PAYLOAD"
}

# click X Y: a left click at the window's client point.
click() {
  pointer_to $((wx + $1)) $((wy + $2))
  xdotool click 1
  sleep 0.5
}

# Index of the first list entry that contains TEXT.
entry_index() { probe list | tail -n +2 | grep -nF "$1" | head -n 1 | awk -F: '{print $1 - 1}'; }

rm -rf "$SHOTS"
mkdir -p "$SHOTS"
make_expected_screens
start_fresh_prefix

# --- A machine without image editors -------------------------------------
start_installer
list=$(probe list)
check "without editors the list holds only the browse entry, selected" \
  equals "$list" $'0\n******** BROWSE ********'
probe ok
check "the install command then does nothing: no message" no_message 1500
check "the install command then writes no file" \
  equals "$(find "$DRIVE_C" -name 'Tesserella3d.8bf' | wc -l)" 0
check "the dialog stays" equals "$(probe count)" 1
press_escape
wait_exit $installer
check "Escape ends the dialog and the process exits with 0" equals "$code" 0

# --- Another program holds the mutex " " ---------------------------------
held="$SHOTS/mutex-held.txt"
release="$SHOTS/mutex-release"
mkfifo "$release"
wine "$PROBE" hold-mutex <"$release" >"$held" 2>/dev/null &
holder=$!
exec 3>"$release"  # the helper keeps the mutex until this closes
for _ in $(seq 1 100); do grep -q held "$held" 2>/dev/null && break; sleep 0.2; done
check "a helper program holds the mutex \" \"" grep -q held "$held"
started=$(date +%s)
timeout 30 wine "$EXE" </dev/null >/dev/null 2>&1 3>&-
blocked=$?
check "while another program holds the mutex the installer exits with 0" equals "$blocked" 0
# A Wine program takes some seconds to start on a busy machine; one that
# waited for the user would be ended by the time-out.
check "at once (seconds)" at_most $(($(date +%s) - started)) 15
check "without a window (installer windows)" equals "$(probe count 3>&-)" 0
exec 3>&-
wait "$holder"

# --- Editors as they leave the registry ----------------------------------
PHOTOSHOP="$DRIVE_C/Program Files/Adobe/Photoshop Ab2/Plug-Ins"
FIREWORKS="$DRIVE_C/Program Files/Fireworks"
IGRAFX="$DRIVE_C/Apps/iGrafx/Plugins"
mkdir -p "$PHOTOSHOP" "$FIREWORKS/plug-ins" "$IGRAFX"
# The 32-bit view, where a 32-bit editor keeps its keys on 64-bit Windows
# and where the installer looks first, whichever build runs.
seed_registry 'HKLM\Software\Adobe\Photoshop\9.0' /v PluginPath /d 'C:\Program Files\Adobe\Photoshop Ab2\Plug-Ins' /reg:32
seed_registry 'HKLM\Software\Adobe\Common' /v InstallPath /d 'C:\Program Files\Adobe\' /reg:32
seed_registry 'HKCU\Software\Quenwold\Hosts' /v PluginFolder /d '"C:\Apps\iGrafx\Plugins"'
seed_registry 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\fireworks.exe' /ve \
  /d 'C:\Program Files\Fireworks\fireworks.exe'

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
check "the window is 500 x 292" equals "$(echo "$geometry" | cut -d' ' -f3-)" "500 292"

started=$(date +%s)
timeout 30 "$WINE" "$EXE" </dev/null >/dev/null 2>&1
second=$?
check "a second instance exits with 0" equals "$second" 0
check "a second instance exits at once (seconds)" at_most $(($(date +%s) - started)) 15
check "a second instance opens no window (installer windows)" equals "$(probe count)" 1

check "before installing there is no completion text" no_completion before
probe select 1
probe ok
check "the plug-in is written into the maker's new folder, byte for byte" \
  installed "$PHOTOSHOP/Quenwold/Tesserella3d.8bf"
check "the completion text appears" eventually 5 completion_shown after
probe ok
wait_exit $first
check "after installing, IDOK ends the dialog and the process exits with 0" equals "$code" 0

start_installer
check "after the first has ended a new instance starts normally (installer windows)" equals "$(probe count)" 1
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
check "no completion text after a failed installation" eventually 5 no_completion failed
check "the dialog stays ready for another choice (selected entry)" equals "$(probe list | head -n 1)" 2
# The user takes another folder and tries again.
rm -f "$PHOTOSHOP/Quenwold/Tesserella3d.8bf"
probe select "$(entry_index 'Photoshop')"
probe ok
check "a second try into another folder installs the plug-in, byte for byte" \
  installed "$PHOTOSHOP/Quenwold/Tesserella3d.8bf"
check "and shows the completion screen" eventually 5 completion_shown retried
probe ok
wait_exit $installer
check "the process exits with 0" equals "$code" 0

# --- A target whose parent has gone ---------------------------------------
start_installer
rm -rf "$DRIVE_C/Apps/iGrafx"
probe select 0
probe ok
check "a target whose parent is missing gets no message" no_message 1500
check "and nothing is created" test ! -e "$DRIVE_C/Apps/iGrafx"
check "and no completion text is shown" no_completion missing
press_escape
wait_exit $installer
check "the process exits with 0" equals "$code" 0

# --- The skinned window, driven with the mouse ------------------------------
TARGET="$PHOTOSHOP/Quenwold/Tesserella3d.8bf"
rm -f "$TARGET"
start_installer
probe select "$(entry_index 'Photoshop')"
check "the choosing screen shows the exit button's artwork" eventually 5 looks_like choosing "$CHOOSING" 437 271 58 19
read -r style exstyle cw ch <<<"$(probe frame)"
check "it has no caption and no border (style $style)" \
  test $((0x$style & 0x00CF0000)) -eq 0 -a $((0x$exstyle & 0x00000201)) -eq 0
check "its client area is the whole window" equals "$cw $ch" "500 292"
read -r sw sh <<<"$(probe screen)"
check "it is centred on the screen (at $wx $wy)" \
  test $((2 * wx + 500 - sw)) -ge -2 -a $((2 * wx + 500 - sw)) -le 2 -a $((2 * wy + 292 - sh)) -ge -2 -a $((2 * wy + 292 - sh)) -le 2
check "the begin button shows its artwork" looks_like choosing "$CHOOSING" 375 271 60 19
check "the check box shows its ticked artwork" looks_like choosing "$CHOOSING" 290 45 13 13
check "the rest of the bottom is background" looks_like choosing "$CHOOSING" 0 262 20 30
check "the list is in place" equals "$(probe list-place | cut -d' ' -f1-3)" "16 232 469"

pointer_to $((wx + 400)) $((wy + 280))
check "over the begin button its hint shows in the status strip, in white" \
  eventually 5 shows_colour hint white 20 273 335 19 20
pointer_to $((wx + 150)) $((wy + 120))
check "moving away clears the strip" eventually 5 looks_like hint-gone "$BG" 20 273 335 19

click 295 50
check "a click on the check box clears it" eventually 5 looks_like deselected "$DESELECTED" 290 45 13 13
check "and the begin button gives way to the background" eventually 5 looks_like deselected "$BG" 375 271 61 20
click 400 280
check "a click where the begin button was installs nothing" stays_absent 2 "$TARGET"
check "nor does it change the screen" no_completion deselected-click
click 295 50
check "a second click ticks the box again" eventually 5 looks_like reselected "$CHOOSING" 290 45 13 13
check "and the begin button is back" eventually 5 looks_like reselected "$CHOOSING" 375 271 60 19
click 295 50
check "a third click clears the box again" eventually 5 looks_like deselected-again "$DESELECTED" 290 45 13 13
check "and the begin button gives way again" eventually 5 looks_like deselected-again "$BG" 375 271 61 20
click 295 50
check "a fourth click brings the begin button back" eventually 5 looks_like reselected-again "$CHOOSING" 375 271 60 19

click 400 280
check "a click on the begin button installs the plug-in, byte for byte" installed "$TARGET"
pointer_to $((wx + 150)) $((wy + 120))
check "the completion screen shows the finish button" eventually 5 looks_like completion "$COMPLETION" 435 271 60 19
check "and the logo" looks_like completion "$COMPLETION" 6 6 40 40
check "and the link, in blue" shows_colour completion '#0000FF' 300 20 190 16 30
check "and the completion text" completion_shown completion
check "the begin button is gone" looks_like completion "$BG" 375 271 60 20
check "the check box is gone" looks_like completion "$BG" 290 45 120 14
check "the prompt and the list are gone from view" looks_like completion "$BG" 0 190 500 70
check "the list is moved out of view (its top)" equals "$(probe list-place | cut -d' ' -f2)" 1000
click 465 280
wait_exit $installer
check "a click on the finish button ends the process with 0" equals "$code" 0

# --- The keyboard, and what a screen reader learns -------------------------
# Tab goes round every control in reading order, as the window's accessible
# object reports the focus; Space toggles the check box (and the state a
# screen reader reads with it); Enter on Begin installs; Escape leaves.
rm -f "$TARGET"
start_installer
probe select "$(entry_index 'Photoshop')"
window=$(xdotool search --onlyvisible --name "^$TITLE\$" | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
key() { xdotool key --clearmodifiers "$1"; }
# The name of the child with the focus, and a child's state, as read.
focused() {
  local out id
  out=$(probe access) || return 1
  id=$(sed -n 's/^focus //p' <<<"$out")
  sed -n "s/^$id|\([^|]*\)|.*/\1/p" <<<"$out"
}
focus_is() { explain focus "$(focused)"; [ "$(focused)" = "$1" ]; }
box_checked() { local state; state=$(probe access | sed -n 's/^2|Tesserella 3D|[0-9a-f]*|//p'); explain state "$state"; (( 0x${state:-0} & 0x10 )); }
box_clear() { ! box_checked; }
readers_view=$(probe access)
check "a screen reader learns the link, the check box, the list, Begin and Exit, with their roles" \
  bash -c '[[ "$1" == *"|www.example.com/quenwold|1e|"* && "$1" == *"|Tesserella 3D|2c|"* &&
             "$1" == *"|Select folder where setup will install files:|2e|"* && "$1" == *"|Begin|2b|"* &&
             "$1" == *"|Exit|2b|"* ]]' _ "$readers_view"
mkdir -p "$BUILD/screenshots"
for stop in "Begin" "Exit" "www.example.com/quenwold" "Tesserella 3D" \
  "Select folder where setup will install files:" "Begin"; do
  key Tab
  check "Tab reaches $stop" eventually 5 focus_is "$stop"
  shot=$(tr -c 'A-Za-z0-9' '-' <<<"${stop%% *}" | cut -c1-12 | tr 'A-Z' 'a-z')
  sleep 0.3  # for the picture only: the cue is drawn by the next paint cycle
  import -window root "$SHOTS/focus-$shot.png" 2>/dev/null
  convert "$SHOTS/focus-$shot.png" -crop "500x292+$wx+$wy" +repage "$BUILD/screenshots/focus-${shot%-}.png" 2>/dev/null
done
key shift+Tab
key shift+Tab
check "Shift+Tab goes back to the check box" eventually 5 focus_is "Tesserella 3D"
key space
check "Space clears the check box, as a screen reader reads it" eventually 5 box_clear
key space
check "... and ticks it again" eventually 5 box_checked
key Tab
key Tab
check "Tab then reaches Begin again" eventually 5 focus_is "Begin"
key Return
check "Enter on Begin installs into the selected folder" installed "$TARGET"
check "the focus goes to Finish" eventually 5 focus_is "Finish"
key Escape
wait_exit $installer
check "Escape then ends it with 0" equals "$code" 0
rm -f "$TARGET"
start_installer
window=$(xdotool search --onlyvisible --name "^$TITLE\$" | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
key Tab
check "a key press on the choosing screen focuses a control" eventually 5 focus_is "Begin"
key Escape
wait_exit $installer
check "Escape on the choosing screen ends it with 0, installing nothing" \
  bash -c '[ "$1" = 0 ] && [ ! -e "$2" ]' _ "$code" "$TARGET"

# --- A damaged download ----------------------------------------------------
# One bit flipped inside the carried stand-in module: the user's older
# plug-in must stay as it is, and the user is told to fetch the installer
# again.
DAMAGED="$SHOTS/damaged/QuenwoldSetup.exe"
mkdir -p "$SHOTS/damaged"
cp "$EXE" "$DAMAGED"
at=$(grep -obaF 'Quenwold stand-in filter module' "$EXE" | head -n 1 | cut -d: -f1)
if [ -n "$at" ]; then
  at=$((at + 700))
  byte=$(od -An -tu1 -j "$at" -N 1 "$EXE" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 16)))" | dd of="$DAMAGED" bs=1 seek="$at" conv=notrunc status=none
fi
check "the damaged copy differs from the installer in one byte inside the stand-in" \
  equals "$(cmp -l "$EXE" "$DAMAGED" | wc -l)" 1
printf 'the version the user has' >"$TARGET"
cp "$TARGET" "$SHOTS/damaged/old.8bf"
start_installer "$DAMAGED"
probe select "$(entry_index 'Photoshop')"
probe ok
message=$(probe message 10000)
check "the damaged installer says it is damaged" contains "$message" "This installer is damaged"
check "... names the file that failed its check" contains "$message" '"Tesserella3d.8bf"'
check "... says nothing was installed" contains "$message" "Nothing has been installed"
check "... and asks for a new download, not another folder" \
  bash -c '[[ "$1" == *"download the installer again"* && "$1" != *"another folder"* ]]' _ "$message"
probe close-message >/dev/null
check "the older plug-in is unchanged, byte for byte" same_file "$TARGET" "$SHOTS/damaged/old.8bf"
check "nothing is added to the folder" equals "$(ls -A "$(dirname "$TARGET")")" "Tesserella3d.8bf"
check "no completion text after the damaged installer" no_completion damaged
press_escape
wait_exit $installer
check "the damaged installer then ends with 0 on Escape" equals "$code" 0

mkdir -p "$BUILD/screenshots"
for name in choosing hint completion; do
  convert "$SHOTS/$name.png" -crop "500x292+$wx+$wy" +repage "$BUILD/screenshots/$name.png" 2>/dev/null
done

check_summary "e2e"
