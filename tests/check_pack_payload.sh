#!/usr/bin/env bash
# The payload packer on a maker's folders: each module says its
# architecture; every entry carries its CRC-32; a file named like a plug-in
# module that is no module the installer can place is refused (nothing is
# written); a DLL of another architecture than the plug-in modules draws a
# warning. Needs no Wine.
#
#   check_pack_payload.sh PACK_PAYLOAD FIXTURE_DIR
set -u
PACK=$1
FIXTURES=$2
source "$(dirname "${BASH_SOURCE[0]}")/e2e/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e/module_files.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "$CHECK_DETAIL"' EXIT

# pack FOLDER: runs the packer; its exit code in $rc, its output in $out.
pack() {
  rm -f "$WORK/out.rc"
  out=$("$PACK" "$WORK/out.rc" --folder "$1" 2>&1)
  rc=$?
}

mkdir "$WORK/good"
cp "$FIXTURES/module32.dll" "$WORK/good/Tesserella3d.8bf"
cp "$FIXTURES/module64.dll" "$WORK/good/Tesserella3d x64.8bf"
arm64_module "$FIXTURES/module64.dll" "$WORK/good/Tesserella3d arm64.8BF"
printf 'Read me first.\r\n' >"$WORK/good/Read Me.txt"
pack "$WORK/good"
check "modules of the three architectures and a read-me are packed (exit $rc)" test "$rc" = 0
check "the lines name each architecture" bash -c '
  grep -q "\"Tesserella3d.8bf\".*x86 (32-bit) module" <<<"$1" &&
  grep -q "\"Tesserella3d x64.8bf\".*x64 module" <<<"$1" &&
  grep -q "\"Tesserella3d arm64.8BF\".*ARM64 module" <<<"$1" &&
  ! grep "\"Read Me.txt\"" <<<"$1" | grep -q module' _ "$out"
check "no warning for modules alone" bash -c '! grep -q warning <<<"$1"' _ "$out"

# Each entry's sum, beside it under its name, is the CRC-32 that gzip
# computes (the first four bytes of its trailer), over files that span the
# packer's reading buffer.
cp "$FIXTURES/plugin_size.bin" "$WORK/good/Big.bin"
pack "$WORK/good"
check "a folder with a large file is packed (exit $rc)" test "$rc" = 0
entries=$(sed -n 's/^\("[^"]*"\) RT_PAYLOAD "\(.*\)"$/\1\t\2/p' "$WORK/out.rc")
check "five entries are packed" test "$(grep -c . <<<"$entries")" = 5
while IFS=$'\t' read -r name file; do
  sum=$(sed -n "s/^$name RT_PAYLOAD_SUM \"\\(.*\\)\"\$/\\1/p" "$WORK/out.rc")
  check "$name has a sum" test -n "$sum" -a -f "$sum"
  gzip -c <"$file" | tail -c 8 | head -c 4 >"$WORK/expected.crc"
  check "the sum of $name is the CRC-32 of ${file##*/} ($(od -An -tx4 "$WORK/expected.crc"))" \
    cmp "$WORK/expected.crc" "$sum"
done <<<"$entries"
rm "$WORK/good/Big.bin"

# Files named like plug-in modules that the installer cannot place.
cp "$FIXTURES/module32.dll" "$WORK/arm32.8li"
set_machine "$WORK/arm32.8li" 01c4
header_beyond_reach "$FIXTURES/module32.dll" "$WORK/far.8ba"
for bad in "text.8bf:Not a module at all." "arm32.8li:" "far.8ba:"; do
  name=${bad%%:*}
  folder="$WORK/bad-${name%%.*}"
  mkdir "$folder"
  cp "$FIXTURES/module32.dll" "$folder/Tesserella3d.8bf"
  if [ -n "${bad#*:}" ]; then printf '%s' "${bad#*:}" >"$folder/$name"; else cp "$WORK/$name" "$folder/$name"; fi
  pack "$folder"
  check "$name is refused (exit $rc)" test "$rc" = 1
  check "the refusal names $name and why" contains "$out" "cannot pack \"$name\": it is named like a plug-in module"
  check "and nothing is written for $name" no_file "$WORK/out.rc"
done

# A 64-bit helper DLL beside 32-bit filters.
mkdir "$WORK/helper"
cp "$FIXTURES/module32.dll" "$WORK/helper/Tesserella3d.8bf"
cp "$FIXTURES/module64.dll" "$WORK/helper/helper.dll"
cp "$FIXTURES/module32.dll" "$WORK/helper/helper32.dll"
pack "$WORK/helper"
check "a helper DLL of another architecture is packed (exit $rc)" test "$rc" = 0
check "with a warning that names it" contains "$out" 'warning: "helper.dll" is an x64 module beside plug-in modules'
check "a helper DLL of the modules' architecture draws none" bash -c '! grep -q "helper32.dll\" is" <<<"$1"' _ "$out"

# Hybrid modules, told by the CHPE metadata of their load configuration:
# ARM64EC says x64 in its header and is refused, ARM64X draws a warning.
mkdir "$WORK/ec" "$WORK/arm64x" "$WORK/plain64"
hybrid_module "$FIXTURES/hybrid64.dll" "$WORK/ec/Tesserella3d x64.8bf" 8664
hybrid_module "$FIXTURES/hybrid64.dll" "$WORK/arm64x/Tesserella3d arm64.8bf" aa64
cp "$FIXTURES/module64.dll" "$WORK/arm64x/Tesserella3d x64.8bf"
cp "$FIXTURES/hybrid64.dll" "$WORK/plain64/Tesserella3d x64.8bf"
pack "$WORK/ec"
check "an ARM64EC module is refused (exit $rc)" test "$rc" = 1
check "the refusal says it is ARM64EC and what to ship instead" contains "$out" \
  'cannot pack "Tesserella3d x64.8bf": it is an ARM64EC module'
check "and names an x64 and a pure ARM64 module" contains "$out" "ship an x64 module and a pure ARM64 module instead"
pack "$WORK/arm64x"
check "an ARM64X module is packed (exit $rc)" test "$rc" = 0
check "as an ARM64 module" grep -q '"Tesserella3d arm64.8bf".*ARM64 module' <<<"$out"
check "with a warning that an x64 editor may load the filter twice" contains "$out" \
  'warning: "Tesserella3d arm64.8bf" is an ARM64X module'
check "the x64 module beside it draws none" bash -c '! grep -q "x64.8bf\" is" <<<"$1"' _ "$out"
pack "$WORK/plain64"
check "the same module with its load configuration not pointed at (exit $rc) draws nothing" \
  bash -c '[ "$1" = 0 ] && ! grep -q "warning\|ARM64" <<<"$2"' _ "$rc" "$out"

# Helper programs go beside every module: each says its architecture, and
# one that no module is sure to be able to start draws a warning.
for row in "x64 beside x86 and ARM64:32 arm:warn" "x64 beside an x64 module:64:none" \
  "x86 beside an ARM64 module:arm:none" "ARM64 beside x64:64:warn"; do
  IFS=: read -r what modules warn <<<"$row"
  folder="$WORK/helper-${what// /_}"
  mkdir "$folder"
  for m in $modules; do
    case $m in
      32) cp "$FIXTURES/module32.dll" "$folder/Tesserella3d.8bf" ;;
      64) cp "$FIXTURES/module64.dll" "$folder/Tesserella3d x64.8bf" ;;
      arm) arm64_module "$FIXTURES/module64.dll" "$folder/Tesserella3d arm64.8bf" ;;
    esac
  done
  case $what in
    x64*) cp "$FIXTURES/host64.exe" "$folder/Render.exe"; arch=x64 ;;
    x86*) cp "$FIXTURES/host32.exe" "$folder/Render.exe"; arch="x86 (32-bit)" ;;
    ARM64*) arm64_module "$FIXTURES/host64.exe" "$folder/Render.exe"; arch=ARM64 ;;
  esac
  pack "$folder"
  check "a helper program, $what, is packed (exit $rc)" test "$rc" = 0
  check "its line says it is an $arch helper" grep -q "\"Render.exe\".*, $arch program, a helper: beside every module" <<<"$out"
  if [ "$warn" = warn ]; then
    check "$what: a warning that no module is sure to start it" contains "$out" 'warning: "Render.exe" is an'
  else
    check "$what: no warning" bash -c '! grep -q warning <<<"$1"' _ "$out"
  fi
done

check_summary "payload packer"
