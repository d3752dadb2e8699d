# Sourced by the checks that need modules the cross compilers do not make:
# the installer and the packer read only a module's headers.

# The offset of the PE header of FILE.
pe_header_at() { od -An -t u4 -j 60 -N 4 "$1" | tr -d ' '; }

# set_machine FILE HEX: writes the machine field (four hex digits, e.g.
# aa64) into FILE's header.
set_machine() {
  local at
  at=$(pe_header_at "$1")
  printf "\\x${2:2:2}\\x${2:0:2}" | dd of="$1" bs=1 seek=$((at + 4)) conv=notrunc status=none
}

# arm64_module SOURCE DEST: an x64 module with the ARM64 machine.
arm64_module() {
  cp "$1" "$2"
  set_machine "$2" aa64
}

# header_beyond_reach SOURCE DEST: SOURCE's first 64 bytes with e_lfanew
# pointing at 8192, where a whole PE header follows: further in than the
# installer reads.
header_beyond_reach() {
  local at
  at=$(pe_header_at "$1")
  {
    head -c 60 "$1"
    printf '\x00\x20\x00\x00'
    head -c 8128 /dev/zero
    tail -c +$((at + 1)) "$1"
  } >"$2"
}

# u32 FILE OFFSET / u16 FILE OFFSET: a little-endian field.
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
put_u32() {  # put_u32 FILE OFFSET VALUE
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# hybrid_module SOURCE DEST MACHINE: SOURCE (tiny_hybrid.c built for x64,
# its load configuration in the section .qwlc) with the load configuration
# directory pointed at that section, as a linker that knows
# _load_config_used does, and the machine field set (8664: ARM64EC, aa64:
# ARM64X).
hybrid_module() {
  local at optional sections count i name
  cp "$1" "$2"
  at=$(pe_header_at "$2")
  count=$(u16 "$2" $((at + 6)))
  optional=$((at + 24))
  sections=$((optional + $(u16 "$2" $((at + 20)))))
  for ((i = 0; i < count; i++)); do
    name=$(dd if="$2" bs=1 skip=$((sections + 40 * i)) count=8 status=none | tr -d '\0')
    [ "$name" = .qwlc ] || continue
    put_u32 "$2" $((optional + 112 + 80)) "$(u32 "$2" $((sections + 40 * i + 12)))"
    put_u32 "$2" $((optional + 112 + 84)) "$(u32 "$2" $((sections + 40 * i + 8)))"
  done
  set_machine "$2" "$3"
}
