#!/usr/bin/env bash
# The native build under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang): the unit tests that need no windows or drawing, run by CTest,
# then a short run of every fuzz target, which first replays the target's
# corpus (fuzz/corpus/TARGET/, the regressions among it). Installs what it
# needs on a fresh Debian machine. Exits non-zero on any failure or finding.
#
#   tools/test_native.sh [CTEST ARGS...]
# QUENWOLD_FUZZ_SECONDS sets the seconds of each fuzz run (default 5).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${QUENWOLD_FUZZ_SECONDS:-5}

need_native_packages
native_build native_tests fuzz_targets >/dev/null || {
  echo "native build failed" >&2
  exit 1
}

rc=0
ctest --test-dir "$NATIVE_BUILD" --output-on-failure "$@" </dev/null || rc=1

for target in $("$ROOT/tools/fuzz.sh" --list); do
  log=$NATIVE_BUILD/fuzz-$target-short.log
  if "$ROOT/tools/fuzz.sh" "$target" "$seconds" >"$log" 2>&1; then
    echo "fuzz $target: clean, $(grep -o 'DONE.*cov: [0-9]* ft: [0-9]*' "$log" | sed 's/DONE *//' | tail -1)," \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions"
  else
    tail -40 "$log"
    echo "fuzz $target: FINDING, inputs in $NATIVE_BUILD/findings/"
    rc=1
  fi
done
exit $rc
