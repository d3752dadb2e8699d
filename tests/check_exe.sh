#!/usr/bin/env bash
# Checks a built installer without running it: the kind of executable, the
# DLLs it imports and the payload it carries. Runs on any machine, also on
# one that cannot execute the file.
#
#   check_exe.sh EXE MACHINE PAYLOAD [ART]     MACHINE: i386 or x86-64
#   ART: the folder of the built artwork, to check the executable carries it.
set -u
exe=$1 machine=$2 payload=$3 art=${4:-}
case "$machine" in
  i386) objdump=i686-w64-mingw32-objdump magic="010b (PE32)" format=pei-i386 ;;
  x86-64) objdump=x86_64-w64-mingw32-objdump magic="020b (PE32+)" format=pei-x86-64 ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/e2e/checks.sh"

headers=$("$objdump" -p "$exe" 2>&1)
check "$exe is a $format file" bash -c "'$objdump' -f '$exe' | grep -q 'file format $format\$'"
check "its optional header is $magic" grep -qE "^Magic[[:space:]]+${magic%% *}[[:space:]]" <<<"$headers"
check "it is a Windows GUI program" grep -qE 'Subsystem[[:space:]]+00000002' <<<"$headers"

# At load time only kernel32 and the C runtime: every other DLL is loaded
# later, from the system folder only (app/system_dlls.cpp).
imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort | xargs)
check "it imports only kernel32 and msvcrt at load time ($imports)" test "$imports" = "kernel32.dll msvcrt.dll"

entry=$(wrestool -l --type=3000 "$exe" 2>/dev/null)
check "it carries the payload entry TESSERELLA3:D.8BF of 180,224 bytes" \
  grep -q "name='TESSERELLA3:D.8BF'.*size=180224\]" <<<"$entry"
check "the entry holds the payload's bytes" \
  bash -c "wrestool -x --raw --type=3000 --name='TESSERELLA3:D.8BF' '$exe' | cmp -s - '$payload'"
check "beside it, its sum: the payload's CRC-32" \
  bash -c "cmp -s <(wrestool -x --raw --type=3001 --name='TESSERELLA3:D.8BF' '$exe') <(gzip -c '$payload' | tail -c 8 | head -c 4)"

manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null)
check "its manifest asks for administrator rights" grep -q 'level="requireAdministrator"' <<<"$manifest"
check "its manifest names common controls 6" grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"
version=$(wrestool -x --raw --type=16 --name=1 "$exe" 2>/dev/null | tr -d '\000')
check "its version information names the company" grep -q 'Quenwold Plugins' <<<"$version"
check "its version information names the product" grep -q 'Tesserella 3D' <<<"$version"

if [ -n "$art" ]; then
  # A bitmap resource is its .bmp file without the 14-byte file header.
  for pair in 222:background 203:exit 219:begin 220:finish 213:logo 128:checkbox; do
    id=${pair%%:*} name=${pair#*:}
    check "bitmap $id holds $name.bmp" \
      bash -c "wrestool -x --raw --type=2 --name=$id '$exe' | cmp -s - <(tail -c +15 '$art/$name.bmp')"
  done
  # A cursor resource is its hot spot followed by the image of the .cur file.
  cursor_id=$(wrestool -l --type=12 --name=120 "$exe" 2>/dev/null | grep -c group_cursor)
  check "it carries the cursor group 120" test "$cursor_id" -eq 1
  hotspot=$(wrestool -x --raw --type=1 --name=1 "$exe" 2>/dev/null | od -An -tu2 -N4 | xargs)
  check "its cursor has the hot spot (13, 10) (got $hotspot)" test "$hotspot" = "13 10"
  check "its cursor image is the one of hand.cur" \
    bash -c "wrestool -x --raw --type=1 --name=1 '$exe' | tail -c +5 | cmp -s - <(tail -c +23 '$art/hand.cur')"
  # Icon group: count, then per image width, height and bits per pixel.
  group=$(wrestool -x --raw --type=14 --name=MAINICON "$exe" 2>/dev/null | od -An -tu1 -v | xargs)
  read -r -a g <<<"$group"
  check "its icon MAINICON has 32 x 32 and 16 x 16 images at 32 bits" \
    test "${g[4]:-}:${g[6]:-}:${g[7]:-}:${g[12]:-}:${g[20]:-}:${g[21]:-}:${g[26]:-}" = "2:32:32:32:16:16:32"
fi

check_summary "exe"
