# Sourced by tools/common.sh and by the check scripts of tests/: how a Wine
# prefix of ours is started. Expects WINEPREFIX and a function "wine" that
# runs the prefix's Wine loader.

# Why every prefix of ours gets its wineserver for good, before any other
# Wine process of that prefix runs: Debian's wineserver wrapper starts the
# server with -p0, so that it shuts down whenever no Wine process is left.
# A Wine process started while it is still shutting down (telling the system
# processes to end, saving the registry) waits for it about 6 s and then
# fails with "a wine server seems to be running, but I cannot connect to
# it". On a busy machine a shutdown takes that long, and a test that seeded
# the registry with "wine reg add" lost the write. "wineserver -p" does
# nothing while a server runs (it exits with 2), so it has to come first.
#
# Starts the persistent server of $WINEPREFIX (creating the folder), ending
# one that runs already; fails when none could be started.
start_persistent_server() {
  mkdir -p "$WINEPREFIX"
  local rc=0
  wineserver -p >/dev/null 2>&1 </dev/null || rc=$?
  if [ "$rc" -eq 2 ]; then
    wineserver -k >/dev/null 2>&1 </dev/null
    rc=0
    wineserver -p >/dev/null 2>&1 </dev/null || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "The wineserver of $WINEPREFIX could not be started (status $rc)" >&2
    return 1
  fi
}

# Creates $WINEPREFIX anew under its persistent server. Wine's background
# services inherit the output of the first Wine process: they are started
# here, detached from our pipes, so that nothing waits on them.
fresh_prefix() {
  wineserver -k >/dev/null 2>&1 </dev/null
  rm -rf "$WINEPREFIX"
  start_persistent_server || return 1
  if ! wine wineboot --init >/dev/null 2>&1 </dev/null; then
    echo "Wine ($WINE) could not create the prefix $WINEPREFIX: it does not start here" >&2
    return 1
  fi
}
