// The DOS header's "MZ" and, at the offset it gives, the "PE\0\0" signature
// followed by the file header's machine field. Only the machines a desktop
// image editor runs on count as modules; every other byte run is a plain
// file that goes into every folder.
#include "base/module_arch.h"

namespace {

constexpr size_t kNewHeaderOffsetAt = 0x3C;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;

uint32_t Little32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

ModuleArch ReadModuleArch(const void* bytes, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  if (!b || size < kNewHeaderOffsetAt + 4 || b[0] != 'M' || b[1] != 'Z') return ModuleArch::kNone;
  const uint32_t at = Little32(b + kNewHeaderOffsetAt);
  // The signature and the machine field: six bytes from `at`, inside both
  // the bytes given and the reach a file reader fetches.
  if (at > kModuleHeaderReach - 6 || at > size - 6) return ModuleArch::kNone;
  if (b[at] != 'P' || b[at + 1] != 'E' || b[at + 2] != 0 || b[at + 3] != 0) return ModuleArch::kNone;
  const uint16_t machine = uint16_t(b[at + 4] | b[at + 5] << 8);
  if (machine == kMachineI386) return ModuleArch::kX86;
  if (machine == kMachineAmd64) return ModuleArch::kX64;
  if (machine == kMachineArm64) return ModuleArch::kArm64;
  return ModuleArch::kNone;
}

const char* ModuleArchName(ModuleArch arch) {
  switch (arch) {
    case ModuleArch::kX86:
      return "x86 (32-bit) module";
    case ModuleArch::kX64:
      return "x64 module";
    case ModuleArch::kArm64:
      return "ARM64 module";
    default:
      return "no module";
  }
}
