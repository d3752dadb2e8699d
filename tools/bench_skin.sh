#!/usr/bin/env bash
# Times, under Wine, the installer's dialog in its shipped dress and
# artwork: a paint cycle of each screen (the benchmark switches the 50 ms
# pause of the paint cycle off), a hint change, a click on the check box,
# and the installation of the payload (the shipped file, two files, and
# one of 100 MB, with the memory it takes) against the floor of a safe
# replace of the same bytes.
# Then the start of QuenwoldSetup.exe to its first fully painted window
# against a bare dialog of the same size, started the same way, in turns,
# and how long each step of that start takes. Prints the machine it ran on
# with the figures.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = "--with-display" ]; then
  # Wine's desktop must come up on the display the benchmark draws on.
  start_wine || exit 1
  rc=0
  echo "--- the dialog in its dress"
  wine "$BUILD/tests/bench_skin.exe" || rc=$?
  bare=$(winepath -w "$BUILD/tests/bare_dialog.exe")
  echo "--- start to the first painted window: QuenwoldSetup.exe"
  wine "$BUILD/tests/bench_start.exe" "$(winepath -w "$BUILD/QuenwoldSetup.exe")" "$bare" \
    "${BENCH_START_RUNS:-11}" || rc=$?
  echo "--- the same, built without the 50 ms pause before each paint cycle"
  wine "$BUILD/tests/bench_start.exe" "$(winepath -w "$BUILD/tests/installer_no_pause.exe")" "$bare" \
    "${BENCH_START_RUNS:-11}" || rc=$?
  echo "--- the same, against the fair yardstick: the bare dialog with the installer's manifest (common"
  echo "    controls 6, visual styles) and one drop-down list, as any themed dialog with that control"
  wine "$BUILD/tests/bench_start.exe" "$(winepath -w "$BUILD/tests/installer_no_pause.exe")" \
    "$(winepath -w "$BUILD/tests/bare_themed_dialog.exe")" "${BENCH_START_RUNS:-11}" || rc=$?
  echo "--- where the start goes: the same with a time mark at each step"
  wine "$BUILD/tests/bench_start.exe" --steps "$(winepath -w "$BUILD/tests/installer_marked.exe")" \
    "${BENCH_START_RUNS:-11}" || rc=$?
  stop_wine
  exit $rc
fi

need_packages
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DQUENWOLD_TESTS=ON >/dev/null || exit 1
cmake --build "$BUILD" --target QuenwoldSetup bench_skin bench_two_files bench_large bench_start bare_dialog bare_themed_dialog installer_no_pause installer_marked -j "$(nproc)" >/dev/null || exit 1
echo "machine: $(nproc) cores; $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1); $(wine --version); $QUENWOLD_ARCH build"
with_display "$ROOT/tools/bench_skin.sh" --with-display
