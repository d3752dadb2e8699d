# Sourced by the scripts that check a built installer: counted checks, and
# the Wine loader of the build under test.

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
  fi
}

# Prints the counts under LABEL; its status is the script's result.
check_summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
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

contains() { [[ "$1" == *"$2"* ]]; }

# CTest passes WINEARCH and QUENWOLD_WINE: the 32-bit build runs under
# Debian's wine, the 64-bit one under Wine's 64-bit loader, named directly.
use_build_wine() {
  export WINEARCH=${WINEARCH:-win32}
  WINE=${QUENWOLD_WINE:-wine}
  if [ "$WINEARCH" = win64 ]; then export WINELOADER=$WINE; fi
}
wine() { command "$WINE" "$@"; }
