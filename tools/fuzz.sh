#!/usr/bin/env bash
# The libFuzzer targets of the native build (AddressSanitizer and
# UndefinedBehaviorSanitizer on). Each target's corpus is kept in the
# repository under fuzz/corpus/TARGET/ and replayed first; inputs found on
# the way go to build/native/corpus/TARGET/, findings to
# build/native/findings/. Installs what it needs on a fresh Debian machine.
#
#   tools/fuzz.sh --list                     names the targets
#   tools/fuzz.sh TARGET SECONDS [OPTION...] runs one target; extra options
#                                            go to libFuzzer (-jobs=1 ...)
#   tools/fuzz.sh --merge TARGET             folds the inputs found into the
#                                            repository's corpus, minimised;
#                                            files named regression-* stay
#
# Exits non-zero on any finding (crash, sanitizer report, broken invariant,
# leak, hang of more than 10 s, more than 2 GB).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TARGETS=$(sed -n 's/^set(FUZZ_TARGETS \(.*\))$/\1/p' "$ROOT/native/CMakeLists.txt")

usage() {
  sed -n '2,17s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
  printf '%s\n' $TARGETS
  exit 0
fi

known() { printf '%s\n' $TARGETS | grep -qx "$1"; }

need_native_packages
if [ "$1" = "--merge" ]; then
  [ $# -eq 2 ] && known "$2" || usage
  target=$2
  native_build "fuzz_$target" >/dev/null || exit 1
  corpus=$ROOT/fuzz/corpus/$target
  merged=$NATIVE_BUILD/corpus/$target.merged
  rm -rf "$merged" && mkdir -p "$merged" "$corpus" "$NATIVE_BUILD/corpus/$target"
  # Kept small: one input for each code edge reached, hit counts aside.
  "$NATIVE_BUILD/fuzz/fuzz_$target" -merge=1 -use_counters=0 "$merged" "$corpus" "$NATIVE_BUILD/corpus/$target" \
    2>&1 | grep -a MERGE-OUTER | tail -1
  # Inputs of past findings stay whatever they add.
  cp "$corpus"/regression-* "$merged"/ 2>/dev/null
  rm -rf "$corpus" && mv "$merged" "$corpus"
  echo "$target: $(ls "$corpus" | wc -l) inputs, $(cat "$corpus"/* 2>/dev/null | wc -c) bytes in fuzz/corpus/$target"
  exit 0
fi

[ $# -ge 2 ] && known "$1" && [[ "$2" =~ ^[0-9]+$ ]] || usage
target=$1
seconds=$2
shift 2
native_build "fuzz_$target" >/dev/null || exit 1
work=$NATIVE_BUILD/work/$target.$$  # libFuzzer's job logs, one folder per run
mkdir -p "$ROOT/fuzz/corpus/$target" "$NATIVE_BUILD/corpus/$target" "$NATIVE_BUILD/findings" "$work"
cd "$work" || exit 1
"$NATIVE_BUILD/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$NATIVE_BUILD/findings/$target-" "$@" \
  "$NATIVE_BUILD/corpus/$target" "$ROOT/fuzz/corpus/$target"
rc=$?
# With -jobs the run's output is in a log file of the working folder.
for log in "$work"/fuzz-*.log; do
  [ -f "$log" ] || continue
  cat "$log"
done
rm -rf "$work"
if [ $rc -ne 0 ]; then
  echo "fuzz $target: FINDING (exit $rc), inputs in $NATIVE_BUILD/findings/" >&2
fi
exit $rc
