#!/usr/bin/env bash
# Builds the installer and its tests and runs every test under Wine, for
# every architecture this machine can run: the shipped 32-bit build where
# 32-bit programs run, the 64-bit build always. Installs what it needs on a
# fresh Debian machine; safe to run again. Extra arguments go to CTest.
#
# Then the native suite: the discovery and payload code under the
# sanitizers, and a short run of every fuzz target (tools/test_native.sh).
#
# QUENWOLD_ARCHS="win32 win64" (or either one) chooses the suites by hand;
# by default the machine decides. Fails when a suite that ran failed, and
# when no suite ran at all.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages

if [ -n "${QUENWOLD_ARCHS:-}" ]; then
  archs=$QUENWOLD_ARCHS
  win32_note="not chosen (QUENWOLD_ARCHS=$QUENWOLD_ARCHS)"
elif can_run_win32; then
  archs="win32 win64"
else
  archs="win64"
  win32_note=$NO_WIN32_REASON
fi

declare -A result
failed=0
ran=0

# The first suite is built here; the builds of the later suites and of the
# native one then go on in the background, one after another, while the
# tests run: those spend most of their time waiting for Wine and the
# display, not computing. Each build writes its log and, when done, its
# status next to it.
LOGS=$BUILD_WIN32/logs
mkdir -p "$LOGS"
rm -f "$LOGS"/*.status
build_in_background() {  # build_in_background NAME...: win32, win64 or native
  (
    for name in "$@"; do
      rc=0
      if [ "$name" = native ]; then
        native_build native_tests fuzz_targets >"$LOGS/$name.log" 2>&1 || rc=$?
      else
        (use_arch "$name" && configure_and_build -DQUENWOLD_TESTS=ON) >"$LOGS/$name.log" 2>&1 || rc=$?
      fi
      echo "$rc" >"$LOGS/$name.status"
    done
  ) </dev/null &
}
# Waits for a build started by build_in_background; its status is the build's.
wait_for_build() {  # wait_for_build NAME
  while [ ! -f "$LOGS/$1.status" ]; do sleep 1; done
  local rc
  rc=$(cat "$LOGS/$1.status")
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$LOGS/$1.log"
    echo "the $1 build failed (status $rc); its log: $LOGS/$1.log"
  fi
  return "$rc"
}

run_suite() {  # run_suite ARCH [CTEST ARGS...]
  local arch=$1 start=$SECONDS rc=0
  shift
  use_arch "$arch"
  echo "=== $arch suite ($BUILD)"
  if [ -n "${built_apart[$arch]:-}" ]; then
    wait_for_build "$arch" || rc=$?
  else
    configure_and_build -DQUENWOLD_TESTS=ON || rc=$?
    need_native_packages
    build_in_background "${later_builds[@]}"
  fi
  if [ "$rc" -eq 0 ]; then
    with_display "$ROOT/tools/ctest-wine.sh" "$@" || rc=$?
  fi
  ran=$((ran + 1))
  if [ "$rc" -eq 0 ]; then
    result[$arch]="passed ($((SECONDS - start)) s)"
  else
    result[$arch]="FAILED ($((SECONDS - start)) s)"
    failed=1
  fi
}

declare -A built_apart
later_builds=()
first=1
for arch in $archs; do
  if [ $first = 0 ]; then
    built_apart[$arch]=1
    later_builds+=("$arch")
  fi
  first=0
done
later_builds+=(native)

for arch in $archs; do
  run_suite "$arch" "$@"
done

# The shipped PE32 file is built and checked without running it wherever
# its suite could not run.
case " $archs " in
  *" win32 "*) ;;
  *)
    use_arch win32
    echo "=== win32: the shipped executable, checked without running it"
    start=$SECONDS
    rc=0
    configure_and_build -DQUENWOLD_TESTS=ON || rc=$?
    [ "$rc" -eq 0 ] && { ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -L static </dev/null || rc=$?; }
    ran=$((ran + 1))
    if [ "$rc" -eq 0 ]; then
      result[win32]="suite not run: $win32_note; static checks of the shipped exe passed ($((SECONDS - start)) s)"
    else
      result[win32]="suite not run: $win32_note; static checks of the shipped exe FAILED"
      failed=1
    fi
    ;;
esac

# The discovery and payload code built natively under AddressSanitizer and
# UndefinedBehaviorSanitizer: its unit tests, then a short run of every fuzz
# target.
echo "=== native suite ($NATIVE_BUILD)"
start=$SECONDS
ran=$((ran + 1))
wait_for_build native || true  # should it have failed, test_native.sh says so again
if "$ROOT/tools/test_native.sh" "$@"; then
  result[native]="passed ($((SECONDS - start)) s)"
else
  result[native]="FAILED ($((SECONDS - start)) s)"
  failed=1
fi

echo
echo "=== Results"
for arch in win32 win64; do
  echo "$arch: ${result[$arch]:-not run: ${win32_note:-not chosen}}"
done
echo "native (sanitizers, fuzzing): ${result[native]}"
if [ "$ran" -eq 0 ]; then
  echo "No suite ran." >&2
  exit 1
fi
exit $failed
