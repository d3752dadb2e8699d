// ReadModuleArch on any bytes: it reads only the bytes it is given, agrees
// with a plain model of the header rules, and gives the same answer for
// the whole bytes as for the first kModuleHeaderReach of them, which is all
// a file reader fetches.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/module_arch.h"
#include "fuzz_support.h"

namespace {

ModuleArch Model(const std::string& b) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return ModuleArch::kNone;
  uint64_t at = 0;
  for (int i = 3; i >= 0; --i) at = at << 8 | uint8_t(b[0x3C + i]);
  if (at + 6 > b.size() || at + 6 > kModuleHeaderReach) return ModuleArch::kNone;
  if (b.compare(size_t(at), 4, std::string("PE\0\0", 4)) != 0) return ModuleArch::kNone;
  const unsigned machine = uint8_t(b[size_t(at) + 4]) | uint8_t(b[size_t(at) + 5]) << 8;
  if (machine == 0x14C) return ModuleArch::kX86;
  if (machine == 0x8664) return ModuleArch::kX64;
  if (machine == 0xAA64) return ModuleArch::kArm64;
  return ModuleArch::kNone;
}

ModuleArch Read(const std::string& bytes) {
  // Exactly the bytes, on the heap: any read past them is caught.
  std::unique_ptr<char[]> copy(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return ReadModuleArch(copy.get(), bytes.size());
}

HybridKind ReadHybrid(const std::string& bytes) {
  std::unique_ptr<char[]> copy(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return ReadHybridKind(copy.get(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 3 * kModuleHeaderReach) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ModuleArch arch = Read(bytes);
  FUZZ_CHECK(arch == Model(bytes), std::string("model says ") + ModuleArchName(Model(bytes)) + ", reader " +
                                       ModuleArchName(arch));
  FUZZ_CHECK(Read(bytes.substr(0, kModuleHeaderReach)) == arch, "the header's reach changes the answer");
  const HybridKind hybrid = ReadHybrid(bytes);
  const ModuleArch hybridArch = hybrid == HybridKind::kArm64EC ? ModuleArch::kX64 : ModuleArch::kArm64;
  FUZZ_CHECK(hybrid == HybridKind::kNone || arch == hybridArch, "a hybrid module of another machine");
  return 0;
}
