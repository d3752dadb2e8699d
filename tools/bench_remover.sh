#!/usr/bin/env bash
# The removal program against the installer, under Wine: the size of each
# executable, and the start of each to what the user first sees (the
# removal's question; the installer's painted window), in turns. Prints the
# machine it ran on with the figures.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = "--with-display" ]; then
  start_wine || exit 1
  rc=0
  wine "$BUILD/tests/bench_start.exe" --remover "$(winepath -w "$BUILD/remover/Uninstall.exe")" \
    "$(winepath -w "$BUILD/QuenwoldSetup.exe")" "${BENCH_START_RUNS:-11}" || rc=$?
  stop_wine
  exit $rc
fi

need_packages
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DQUENWOLD_TESTS=ON >/dev/null || exit 1
cmake --build "$BUILD" --target QuenwoldSetup QuenwoldRemover bench_start -j "$(nproc)" >/dev/null || exit 1
echo "machine: $(nproc) cores; $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1); $(wine --version); $QUENWOLD_ARCH build"
echo "size: Uninstall.exe $(stat -c %s "$BUILD/remover/Uninstall.exe") bytes; QuenwoldSetup.exe $(stat -c %s "$BUILD/QuenwoldSetup.exe") bytes"
with_display "$ROOT/tools/bench_remover.sh" --with-display
