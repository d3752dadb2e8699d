# Sourced by tools/common.sh and by the check scripts of tests/: how a Wine
# prefix of ours is made and started. Expects WINEPREFIX, WINE (the Wine
# loader) with a function "wine" that runs it, and BUILD or BUILD_WIN32.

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

# Creates $WINEPREFIX anew under its persistent server, as a copy of a
# pristine prefix made once per build tree, architecture and Wine version
# (prefix_template): "wineboot --init" takes 10 s for a 32-bit prefix and
# nearly 20 s for a 64-bit one, a copy well under 2 s. Where no template
# can be had, the prefix is made from nothing (make_prefix).
fresh_prefix() {
  stop_server
  rm -rf "$WINEPREFIX"
  local template
  if ! { template=$(prefix_template) && copy_prefix "$template" "$WINEPREFIX"; }; then
    rm -rf "$WINEPREFIX"
    make_prefix || return 1
  fi
  start_persistent_server || return 1
  wine wineboot >/dev/null 2>&1 </dev/null
}

# Makes $WINEPREFIX from nothing and ends its server. Wine's background
# services inherit the output of the first Wine process: they are started
# here, detached from our pipes, so that nothing waits on them.
#
# The server session that created the prefix must not go on: in it two
# service managers run and the RPC service (rpcss) does not. Once the
# desktop process (explorer.exe) has ended for want of windows, the next
# program that opens one starts it anew, and its start waits twice 10 s
# for that service. Each test program that drew on the screen after an
# idle spell (another prefix's run, say) took 10 to 20 s longer. The
# caller starts a new session, as for a prefix that exists already.
make_prefix() {
  start_persistent_server || return 1
  if ! wine wineboot --init >/dev/null 2>&1 </dev/null; then
    echo "Wine ($WINE) could not create the prefix $WINEPREFIX: it does not start here" >&2
    stop_server
    return 1
  fi
  stop_server
}

# Prints the folder of the pristine prefix for this $WINEARCH and Wine,
# making it first where it is missing; fails where it cannot be made. It
# sits in the build tree (QUENWOLD_PREFIX_TEMPLATES chooses another
# place), and a lock keeps two scripts from making it at once.
prefix_template() {
  local base=${QUENWOLD_PREFIX_TEMPLATES:-${BUILD_WIN32:-${BUILD:?}}/wine-templates}
  local version
  version=$(command "$WINE" --version 2>/dev/null) || return 1
  local dir="$base/${WINEARCH:-win32}-${version//[^A-Za-z0-9.]/_}"
  mkdir -p "$base" || return 1
  (
    flock 9 || exit 1
    [ -f "$dir/system.reg" ] && exit 0
    rm -rf "$dir" "$dir.new"
    echo "Making the pristine $WINEARCH Wine prefix $dir" >&2
    export WINEPREFIX="$dir.new"
    make_prefix && mv "$dir.new" "$dir"
  ) 9>"$base/lock" || return 1
  echo "$dir"
}

# Copies the prefix FROM to TO. Wine's own program files (the DLLs, the
# programs, the drivers, the code page tables) are hard links to the
# template's: nothing under test writes into the system folders, and each
# copy would otherwise write 600 MB. Everything else (the registry, the ini
# files, the user folders) is a prefix's own copy; win.ini, for one, is a
# test's target of a link that must never be written through.
copy_prefix() {  # copy_prefix FROM TO
  local from=$1 to=$2
  if cp -a --link "$from" "$to" 2>/dev/null; then
    (cd "$from" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
        -o -iname '*.sys' -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
        -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.vxd' -o -iname '*.com' -o -iname '*.msstyles' \) -print0) |
      while IFS= read -r -d '' file; do
        cp -p --remove-destination "$from/$file" "$to/$file" || exit 1
      done || return 1
  else
    rm -rf "$to"
    cp -a "$from" "$to" || return 1
  fi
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
