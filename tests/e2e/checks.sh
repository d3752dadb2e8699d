# Sourced by the scripts that check a built installer: counted checks that
# say what they saw when they fail, the build's Wine loader, and a fresh
# prefix to run in.

source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine_prefix.sh"

passed=0
failed=0
# What the comparing helpers below saw; printed under a failed check.
CHECK_DETAIL=$(mktemp)
trap 'rm -f "$CHECK_DETAIL"' EXIT

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  : >"$CHECK_DETAIL"
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
    # A plain command (test, cmp, grep) says nothing itself: its words,
    # expanded, show the values it was given.
    [ -s "$CHECK_DETAIL" ] || printf 'ran: %s\n' "$*" >"$CHECK_DETAIL"
    sed 's/^/       /' "$CHECK_DETAIL"
  fi
}

# Notes a value for the failure report: explain LABEL VALUE (a value of
# several lines is shown indented below its label).
explain() {
  if [[ "$2" == *$'\n'* ]]; then
    printf '%s\n' "$1" >>"$CHECK_DETAIL"
    printf '%s\n' "$2" | sed 's/^/  | /' >>"$CHECK_DETAIL"
  else
    printf '%-10s%s\n' "$1" "$2" >>"$CHECK_DETAIL"
  fi
}

# Re-runs a check's command until it holds or SECONDS pass: for what the
# installer shows some time after it was asked (a repaint, a file, a text).
# Only the last attempt's findings are reported.
eventually() {  # eventually SECONDS COMMAND...
  local until=$((SECONDS + $1))
  shift
  while :; do
    : >"$CHECK_DETAIL"
    "$@" && return 0
    [ $SECONDS -lt $until ] || return 1
    sleep 0.25
  done
}

# Prints the counts under LABEL; its status is the script's result.
check_summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

equals() {  # equals GOT EXPECTED
  [ "$1" = "$2" ] && return 0
  explain "expected:" "$2"
  explain "got:" "$1"
  return 1
}

contains() {  # contains TEXT PART
  [[ "$1" == *"$2"* ]] && return 0
  explain "expected a text holding:" "$2"
  explain "got:" "$1"
  return 1
}

is_many() {  # is_many COUNT [MORE_THAN]: COUNT exceeds MORE_THAN (50)
  [ "$1" -gt "${2:-50}" ] 2>/dev/null && return 0
  explain "expected:" "more than ${2:-50}"
  explain "got:" "$1"
  return 1
}

at_most() {  # at_most VALUE LIMIT
  [ "$1" -le "$2" ] 2>/dev/null && return 0
  explain "expected:" "at most $2"
  explain "got:" "$1"
  return 1
}

# same_file GOT EXPECTED: the file GOT holds exactly the bytes of EXPECTED;
# otherwise says what its folder holds.
same_file() {
  cmp -s "$1" "$2" && return 0
  local folder
  folder=$(dirname "$1")
  explain "expected:" "$1, the $(stat -c %s "$2" 2>/dev/null) bytes of $2"
  if [ -e "$1" ]; then
    explain "got:" "$(cmp "$1" "$2" 2>&1 | head -n 1), $(stat -c '%F of %s bytes' "$1")"
  elif [ -d "$folder" ]; then
    explain "got no such file; the folder holds:" "$(ls -la "$folder" | tail -n +2)"
  else
    local parent=$folder
    while [ ! -d "$parent" ] && [ "$parent" != / ]; do parent=$(dirname "$parent"); done
    explain "got no folder $folder; found:" "$(find "$parent" -maxdepth 2 | head -n 20)"
  fi
  return 1
}

no_file() {  # no_file PATH: nothing stands at PATH
  [ -e "$1" ] || return 0
  explain "expected:" "no $1"
  explain "got:" "$(ls -ld "$1")"
  return 1
}

# A registry entry as a test sets it up, by `wine reg add` with its
# arguments; a failure is counted and said, never passed over, since every
# check after it would look at the wrong machine.
seed_registry() {  # seed_registry KEY [reg add arguments]
  local out status
  out=$(wine reg add "$@" /f 2>&1 </dev/null) && return 0
  status=$?
  failed=$((failed + 1))
  echo "FAIL setting up the registry (status $status): wine reg add $*"
  printf '%s\n' "$out" | tr -d '\r' | sed 's/^/       /'
  return 1
}

# Waits up to 30 s for a process this shell started to end; its exit code
# goes to $code (124 on time-out). Not in a subshell: only the shell that
# started the process can wait for it.
wait_exit() {
  local pid=$1
  code=124
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      return
    fi
    sleep 0.2
  done
}

# CTest passes WINEARCH and QUENWOLD_WINE: the 32-bit build runs under
# Debian's wine, the 64-bit one under Wine's 64-bit loader, named directly.
# Wine is quiet, speaks English, and offers to fetch neither Mono nor Gecko.
# Listings compared with expected ones sort byte by byte: where the English
# locale is installed, its collation would put "~x" before "Tx".
use_build_wine() {
  export WINEARCH=${WINEARCH:-win32}
  export WINEDEBUG=-all LANG=en_US.UTF-8 LC_COLLATE=C WINEDLLOVERRIDES="mscoree,mshtml="
  WINE=${QUENWOLD_WINE:-wine}
  if [ "$WINEARCH" = win64 ]; then export WINELOADER=$WINE; fi
}
wine() { command "$WINE" "$@"; }
# Runs the script's $PROBE (qwprobe.exe), its output in Linux line ends. It
# is bounded in time: a crashed installer leaves a window that answers no
# message.
probe() { timeout 30 "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# Moves the X pointer to the screen point X Y and waits until it is there.
# "xdotool mousemove --sync" to the point where the pointer already is waits
# 15 s for a move that never comes: a second click on the same spot.
pointer_to() {  # pointer_to X Y
  local X='' Y=''
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=[0-9]+$')"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
}

# Creates $WINEPREFIX anew for a run of checks, or ends the script when Wine
# cannot; its server is ended when the script ends.
start_fresh_prefix() {
  echo "Creating a fresh $WINEARCH Wine prefix in $WINEPREFIX"
  if ! fresh_prefix; then
    echo "FAIL the Wine prefix could not be created"
    exit 1
  fi
  trap 'wineserver -k >/dev/null 2>&1; rm -f "$CHECK_DETAIL"' EXIT
  window_manager_setting
}
