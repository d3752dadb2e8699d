#!/usr/bin/env bash
# Checks a built installer without running it: the kind of executable, the
# DLLs it imports and the payload it carries. Runs on any machine, also on
# one that cannot execute the file.
#
#   check_exe.sh EXE MACHINE PAYLOAD     MACHINE: i386 or x86-64
set -u
exe=$1 machine=$2 payload=$3
case "$machine" in
  i386) objdump=i686-w64-mingw32-objdump magic="010b (PE32)" format=pei-i386 ;;
  x86-64) objdump=x86_64-w64-mingw32-objdump magic="020b (PE32+)" format=pei-x86-64 ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
  fi
}

headers=$("$objdump" -p "$exe" 2>&1)
check "$exe is a $format file" bash -c "'$objdump' -f '$exe' | grep -q 'file format $format\$'"
check "its optional header is $magic" grep -qE "^Magic[[:space:]]+${magic%% *}[[:space:]]" <<<"$headers"
check "it is a Windows GUI program" grep -qE 'Subsystem[[:space:]]+00000002' <<<"$headers"

# Only DLLs that every Windows has in its system folder.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|msvcrt|comctl32|comdlg32)\.dll$'
imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print tolower($3)}')
foreign=$(grep -vE "$system_dlls" <<<"$imports")
check "it imports only system DLLs ($(echo $imports))" test -n "$imports" -a -z "$foreign"

entry=$(wrestool -l --type=3000 "$exe" 2>/dev/null)
check "it carries the payload entry TESSERELLA3:D.8BF of 180,224 bytes" \
  grep -q "name='TESSERELLA3:D.8BF'.*size=180224\]" <<<"$entry"
check "the entry holds the payload's bytes" \
  bash -c "wrestool -x --raw --type=3000 --name='TESSERELLA3:D.8BF' '$exe' | cmp -s - '$payload'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
