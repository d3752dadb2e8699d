#!/usr/bin/env bash
# Runs chosen CTest entries of one build again and again and counts the
# runs that passed: a check of how reliable they are, not a substitute for
# tools/test.sh, whose builds it expects to exist.
#
#   tools/repeat_test.sh COUNT CTEST-ARGS...   e.g. tools/repeat_test.sh 10 -R e2e_installer
#
# QUENWOLD_ARCH chooses the build (win32 by default). The end-to-end entries
# make a fresh prefix of their own on every run. Each failed run's output is
# kept in the build folder as repeat-N.log.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

count=${1:?how many runs}
shift
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "no test build in $BUILD: run tools/test.sh first" >&2; exit 1; }

passed=0
failed=0
for run in $(seq 1 "$count"); do
  start=$SECONDS
  log="$BUILD/repeat-$run.log"
  if with_display "$ROOT/tools/ctest-wine.sh" "$@" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: passed ($((SECONDS - start)) s)"
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED ($((SECONDS - start)) s), output in $log"
    grep -E '^(FAIL|     )' "$log" | head -n 20
  fi
done
echo "repeat ($QUENWOLD_ARCH): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
