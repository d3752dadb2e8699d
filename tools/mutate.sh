#!/usr/bin/env bash
# Plants one-line faults, one at a time, and runs the tests that cover each:
# a fault that no test notices shows a test that is missing.
#
#   tools/mutate.sh [TABLE] [WORD]
#
# TABLE (default tools/mutations.tsv) lists the faults, one a line, four
# fields separated by tabs: the file; the text of the line as it stands (a
# part of it that occurs exactly once in the file); what that text becomes;
# the tests, "native:NAME[,NAME]" (tests of the native build, under the
# sanitizers) or "wine:NAME[,NAME]" (test programs of the 32-bit build,
# run by CTest under Wine; an end-to-end entry, e2e_NAME, builds everything
# first). Lines starting with # are comments. With WORD,
# only the faults whose line (tests included) holds it run.
#
# It works on a copy of the committed tree of its own (build/mutants/src)
# and keeps that copy's builds for the next run. First it runs every test
# named on the tree as it is: a test that fails there would catch anything.
# For each fault it prints "caught" and the tests that failed, "SURVIVED",
# "not applied" (the text is not in the file, or more than once, or the
# replacement is the same) or "does not build"; nothing that was not run is
# counted as caught. Exits non-zero when a fault survived or was not run.
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOP=$(cd "$HERE/.." && pwd)
TABLE=${1:-$HERE/mutations.tsv}
WORD=${2:-}
[ -f "$TABLE" ] || { echo "no table of faults: $TABLE"; exit 2; }

source "$HERE/common.sh"
need_packages
# The copy's own builds and prefixes, not this tree's.
unset BUILD BUILD_WIN32 BUILD_WIN64 NATIVE_BUILD WINEPREFIX

SRC=$TOP/build/mutants/src
LOG=$TOP/build/mutants/log
mkdir -p "$LOG"
if [ -d "$SRC/.git" ]; then
  git -C "$SRC" fetch -q "$TOP" HEAD && git -C "$SRC" reset -q --hard FETCH_HEAD
else
  git clone -q "$TOP" "$SRC"
fi
echo "mutants of $(git -C "$SRC" log -1 --format='%h %s' | cut -c1-70)"
start=$SECONDS

# run_tests KIND NAMES: builds and runs them in the copy; prints the tests
# that failed, one a line; status 2 when they do not build.
run_tests() {
  local kind=$1 names=$2 list regex
  list=${names//,/ }
  if [ "$kind" = native ]; then
    (
      export NATIVE_BUILD=$SRC/build/native
      source "$SRC/tools/common.sh"
      # shellcheck disable=SC2086
      native_build $list >"$LOG/build.log" 2>&1
    ) || return 2
    local name failed=0
    for name in $list; do
      "$SRC/build/native/tests/$name" --gtest_brief=1 >"$LOG/$name.log" 2>&1 && continue
      failed=1
      grep -E '^\[  FAILED  \] [A-Za-z_]+\.[A-Za-z_0-9/]+' "$LOG/$name.log" | sed 's/^\[  FAILED  \] //; s/ (.*//' |
        sort -u | sed "s/^/$name: /"
      grep -q '^\[  FAILED  \]' "$LOG/$name.log" || echo "$name: ended without a verdict ($(tail -1 "$LOG/$name.log"))"
    done
    return 0
  fi
  regex="^($(echo "$list" | tr ' ' '|'))\$"
  (
    cd "$SRC" || exit 1
    source tools/common.sh
    use_arch win32
    # Configured on every run: a test added since the copy was last built is
    # no target of its old build files.
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release -DQUENWOLD_TESTS=ON >/dev/null 2>&1
    # An end-to-end entry is no build target: it needs the whole build.
    targets="--target $list"
    [[ " $list" == *" e2e_"* ]] && targets=""
    # shellcheck disable=SC2086
    cmake --build "$BUILD" -j "$(nproc)" $targets >"$LOG/build.log" 2>&1
  ) || return 2
  (cd "$SRC" && source tools/common.sh && use_arch win32 && with_display tools/ctest-wine.sh -R "$regex") \
    >"$LOG/wine.log" 2>&1
  sed -n 's/^[[:space:]]*[0-9]* - \([A-Za-z_0-9]*\) (Failed).*/\1/p' "$LOG/wine.log"
  grep -q 'tests passed' "$LOG/wine.log" || echo "CTest ran no verdict: $(tail -1 "$LOG/wine.log")"
  return 0
}

# apply FILE ORIGINAL REPLACEMENT: 0 when the text stood once and changed.
apply() {
  python3 - "$SRC/$1" "$2" "$3" <<'EOF'
import sys
path, original, replacement = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if text.count(original) != 1 or original == replacement:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace(original, replacement))
EOF
}

caught=0
survived=0
unrun=0
declare -A baseline
# The table is read on its own descriptor: nothing the tests start may take
# lines of it from standard input.
while IFS=$'\t' read -r -u 3 file original replacement tests; do
  [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
  [ -n "$WORD" ] && [[ "$file $original $replacement $tests" != *"$WORD"* ]] && continue
  kind=${tests%%:*}
  names=${tests#*:}
  if [ -z "${baseline[$tests]:-}" ]; then
    failures=$(run_tests "$kind" "$names" </dev/null)
    status=$?
    if [ $status -ne 0 ] || [ -n "$failures" ]; then
      echo "the tests $tests fail without any fault ($([ $status -eq 2 ] && echo 'they do not build' || echo "$failures")):"
      echo "mend them first; $LOG holds the logs"
      exit 2
    fi
    baseline[$tests]=ok
  fi
  what="$file: \"$original\" -> \"$replacement\""
  if ! apply "$file" "$original" "$replacement"; then
    echo "not applied    $what"
    unrun=$((unrun + 1))
    continue
  fi
  failures=$(run_tests "$kind" "$names" </dev/null)
  status=$?
  git -C "$SRC" checkout -q -- "$file"
  if [ $status -eq 2 ]; then
    echo "does not build $what"
    unrun=$((unrun + 1))
  elif [ -n "$failures" ]; then
    echo "caught         $what"
    echo "$failures" | sed 's/^/                 by /'
    caught=$((caught + 1))
  else
    echo "SURVIVED       $what"
    survived=$((survived + 1))
  fi
done 3<"$TABLE"
echo "$caught caught, $survived survived, $unrun not run ($((SECONDS - start)) s)"
[ $survived -eq 0 ] && [ $unrun -eq 0 ]
