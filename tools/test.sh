#!/usr/bin/env bash
# Builds the installer and its tests and runs every test under Wine, for
# every architecture this machine can run: the shipped 32-bit build where
# 32-bit programs run, the 64-bit build always. Installs what it needs on a
# fresh Debian machine; safe to run again. Extra arguments go to CTest.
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
run_suite() {  # run_suite ARCH [CTEST ARGS...]
  local arch=$1 start=$SECONDS rc=0
  shift
  use_arch "$arch"
  echo "=== $arch suite ($BUILD)"
  configure_and_build -DQUENWOLD_TESTS=ON || rc=$?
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

echo
echo "=== Results"
for arch in win32 win64; do
  echo "$arch: ${result[$arch]:-not run: ${win32_note:-not chosen}}"
done
if [ "$ran" -eq 0 ]; then
  echo "No suite ran." >&2
  exit 1
fi
exit $failed
