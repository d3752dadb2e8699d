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

uint16_t Little16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// `count` bytes at `at` lie within `size`, without overflow.
bool Within(size_t at, size_t count, size_t size) { return at <= size && count <= size - at; }

const char* const kPlugInExtensions[] = {".8bf", ".8ba", ".8be", ".8bi", ".8li",
                                         ".8ly", ".8bs", ".8by", ".8bx", ".8bc"};

bool EndsWithLower(const char* name, const char* end) {
  size_t length = 0;
  while (name[length]) ++length;
  size_t endLength = 0;
  while (end[endLength]) ++endLength;
  if (length < endLength) return false;
  for (size_t i = 0; i < endLength; ++i) {
    char c = name[length - endLength + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// PE32+ offsets: the optional header's data directories, the load
// configuration's entry among them, and its CHPE metadata pointer.
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kDirectoriesAt = 112;
constexpr size_t kDirectoryCountAt = 108;
constexpr uint32_t kLoadConfigEntry = 10;
constexpr size_t kChpePointerAt = 200;
constexpr size_t kSectionSize = 40;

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

bool IsPlugInModuleName(const char* name) {
  for (const char* extension : kPlugInExtensions)
    if (EndsWithLower(name, extension)) return true;
  return false;
}

bool IsLoadedByEditor(const char* name) { return IsPlugInModuleName(name) || EndsWithLower(name, ".dll"); }

ModuleArch ReadEntryArch(const char* name, const void* bytes, size_t size) {
  return name && IsLoadedByEditor(name) ? ReadModuleArch(bytes, size) : ModuleArch::kNone;
}

HybridKind ReadHybridKind(const void* bytes, size_t size) {
  const ModuleArch arch = ReadModuleArch(bytes, size);
  if (arch != ModuleArch::kX64 && arch != ModuleArch::kArm64) return HybridKind::kNone;
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  const size_t fileHeader = size_t(Little32(b + kNewHeaderOffsetAt)) + 4;
  if (!Within(fileHeader, 20, size)) return HybridKind::kNone;
  const size_t sectionCount = Little16(b + fileHeader + 2);
  const size_t optionalSize = Little16(b + fileHeader + 16);
  const size_t optional = fileHeader + 20;
  if (optionalSize < kDirectoriesAt + 8 * (kLoadConfigEntry + 1) || !Within(optional, optionalSize, size) ||
      Little16(b + optional) != kPe32PlusMagic || Little32(b + optional + kDirectoryCountAt) <= kLoadConfigEntry)
    return HybridKind::kNone;
  const unsigned char* entry = b + optional + kDirectoriesAt + 8 * kLoadConfigEntry;
  const uint32_t rva = Little32(entry);
  if (!rva || !Little32(entry + 4)) return HybridKind::kNone;
  // The file offset of the load configuration, through the section that holds it.
  const size_t sections = optional + optionalSize;
  size_t at = 0;
  bool mapped = false;
  for (size_t i = 0; i < sectionCount && !mapped; ++i) {
    const size_t section = sections + i * kSectionSize;
    if (!Within(section, kSectionSize, size)) return HybridKind::kNone;
    const uint32_t start = Little32(b + section + 12);
    const uint32_t rawSize = Little32(b + section + 16);
    const uint32_t rawAt = Little32(b + section + 20);
    if (rva >= start && rva - start < rawSize) {
      at = size_t(rawAt) + (rva - start);
      mapped = true;
    }
  }
  // The structure's own size says which fields it has.
  if (!mapped || !Within(at, 4, size)) return HybridKind::kNone;
  const uint32_t structSize = Little32(b + at);
  if (structSize < kChpePointerAt + 8 || !Within(at, kChpePointerAt + 8, size)) return HybridKind::kNone;
  if (!Little32(b + at + kChpePointerAt) && !Little32(b + at + kChpePointerAt + 4)) return HybridKind::kNone;
  return arch == ModuleArch::kX64 ? HybridKind::kArm64EC : HybridKind::kArm64X;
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
