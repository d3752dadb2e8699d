#!/usr/bin/env bash
# Times the discovery run over a synthetic vendor subtree in the build's Wine
# prefix (10,000 keys and 30,000 values unless told otherwise), against a walk
# of the same tree that keeps its key handles open, and the run for a payload
# with a 64-bit module against the run without. The tree is removed again
# afterwards. Do not run it while the tests run in the same build.
#
#   tools/bench_discovery.sh [keys values [user|machine]]
# user: the tree in the user's hive, which both registry views share;
# machine: the tree in HKEY_LOCAL_MACHINE, in each view.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages
configure_and_build -DQUENWOLD_TESTS=ON >/dev/null
echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)," \
  "kernel $(uname -r), $(command "$WINE" --version) ($QUENWOLD_ARCH build, $WINEARCH prefix)"
start_wine
rc=0
if [ $# -ge 2 ]; then
  wine "$BUILD/tests/bench_discovery.exe" "$@" || rc=$?
else
  # A quarter of the tree first: the times should grow in proportion.
  echo "--- 2,500 keys, 7,500 values, in the user's hive"
  wine "$BUILD/tests/bench_discovery.exe" 2500 7500 || rc=$?
  echo "--- 10,000 keys, 30,000 values, in the user's hive"
  wine "$BUILD/tests/bench_discovery.exe" 10000 30000 || rc=$?
  echo "--- 10,000 keys, 30,000 values, in the machine's hive, each view"
  wine "$BUILD/tests/bench_discovery.exe" 10000 30000 machine || rc=$?
fi
stop_wine
exit $rc
