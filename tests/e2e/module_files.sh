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
