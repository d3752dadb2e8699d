#!/usr/bin/env bash
# Runs CTest with the build's Wine prefix up; called with a display set.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

start_wine || exit 1
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error "$@" </dev/null
rc=$?
stop_wine
exit $rc
