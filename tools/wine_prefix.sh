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
    stop_server
    rc=0
    wineserver -p >/dev/null 2>&1 </dev/null || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "The wineserver of $WINEPREFIX could not be started (status $rc)" >&2
    return 1
  fi
}

# Ends the server of $WINEPREFIX and waits until it has gone, registry
# saved: a Wine process started while it is still going down fails.
stop_server() {
  wineserver -k >/dev/null 2>&1 </dev/null
  timeout 60 wineserver -w >/dev/null 2>&1 </dev/null
}

# Creates $WINEPREFIX anew under its persistent server. Wine's background
# services inherit the output of the first Wine process: they are started
# here, detached from our pipes, so that nothing waits on them.
#
# The server session that created the prefix is then ended and a new one
# started, as for a prefix that exists already. In the creating session
# two service managers run and the RPC service (rpcss) does not: once the
# desktop process (explorer.exe) has ended for want of windows, the next
# program that opens one starts it anew, and its start waits twice 10 s for
# that service. Each test program that drew on the screen after an idle
# spell (another prefix's run, say) took 10 to 20 s longer.
fresh_prefix() {
  stop_server
  rm -rf "$WINEPREFIX"
  start_persistent_server || return 1
  if ! wine wineboot --init >/dev/null 2>&1 </dev/null; then
    echo "Wine ($WINE) could not create the prefix $WINEPREFIX: it does not start here" >&2
    return 1
  fi
  stop_server
  start_persistent_server || return 1
  wine wineboot >/dev/null 2>&1 </dev/null
}

# Wine's X11 driver hands activated windows (a dialog, a dialog's owner) to
# the window manager, and before it hides one it waits up to 2 s for the
# manager to report it mapped. The Xvfb that with_display starts runs no
# manager, so every closing dialog or popup took 2 s: there, the prefix lets
# no manager handle its windows. On a display of the user's they are
# managed as usual.
window_manager_setting() {
  local key='HKCU\Software\Wine\X11 Driver' unmanaged=0
  grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null && unmanaged=1
  local rc=0
  if [ -n "${QUENWOLD_BARE_XVFB:-}" ] && [ $unmanaged = 0 ]; then
    wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1 </dev/null || rc=$?
  elif [ -z "${QUENWOLD_BARE_XVFB:-}" ] && [ $unmanaged = 1 ]; then
    wine reg delete "$key" /v Managed /f >/dev/null 2>&1 </dev/null || rc=$?
  fi
  [ $rc -eq 0 ] || echo "warning: the window manager setting of $WINEPREFIX could not be changed (status $rc)" >&2
}
