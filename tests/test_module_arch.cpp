// Telling plug-in modules from other payload entries by their headers,
// including headers that are cut short or point outside their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/module_arch.h"

namespace {

// A header: "MZ", e_lfanew at 0x3C, "PE\0\0" and the machine there.
std::string Header(uint32_t peAt, uint16_t machine, size_t size, const char* signature = "PE\0\0") {
  std::string bytes(size, '\0');
  auto put = [&](size_t at, const void* data, size_t n) {
    for (size_t i = 0; i < n && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<const char*>(data)[i];
  };
  put(0, "MZ", 2);
  const unsigned char at[4] = {uint8_t(peAt), uint8_t(peAt >> 8), uint8_t(peAt >> 16), uint8_t(peAt >> 24)};
  put(0x3C, at, 4);
  if (peAt < size) {
    put(peAt, signature, 4);
    const unsigned char m[2] = {uint8_t(machine), uint8_t(machine >> 8)};
    put(size_t(peAt) + 4, m, 2);
  }
  return bytes;
}

struct ArchCase {
  const char* what;
  std::string bytes;
  ModuleArch expected;
  size_t cut = 0;  // bytes at the end that are there but not handed over
};

TEST(ModuleArch, ReadsTheMachineOfWellFormedHeadersAndNothingElse) {
  std::string notMz = Header(0x80, 0x14C, 0x100);
  notMz[0] = 'Z';
  const ArchCase cases[] = {
      {"i386", Header(0x80, 0x014C, 0x100), ModuleArch::kX86},
      {"AMD64", Header(0x80, 0x8664, 0x100), ModuleArch::kX64},
      {"ARM64", Header(0x80, 0xAA64, 0x100), ModuleArch::kArm64},
      {"ARM (32-bit Thumb)", Header(0x80, 0x01C4, 0x100), ModuleArch::kNone},
      {"Itanium", Header(0x80, 0x0200, 0x100), ModuleArch::kNone},
      {"no MZ", notMz, ModuleArch::kNone},
      {"signature PE\\0\\1", Header(0x80, 0x14C, 0x100, "PE\0\1"), ModuleArch::kNone},
      {"e_lfanew pointing at the MZ", Header(0, 0x14C, 0x100), ModuleArch::kNone},
      {"machine field in the last two bytes", Header(0xFA, 0x8664, 0x100), ModuleArch::kX64},
      {"machine field one byte past the end", Header(0xFA, 0x8664, 0x100), ModuleArch::kNone, 1},
      {"signature cut", Header(0x80, 0x8664, 0x100), ModuleArch::kNone, 0x100 - 0x82},
      {"e_lfanew past the end", Header(0x200, 0x14C, 0x100), ModuleArch::kNone},
      {"e_lfanew 0xFFFFFFFF", Header(0xFFFFFFFFu, 0x14C, 0x100), ModuleArch::kNone},
      {"e_lfanew 0xFFFFFFFA (wraps when 6 is added)", Header(0xFFFFFFFAu, 0x14C, 0x100), ModuleArch::kNone},
      {"signature as far in as a file reader fetches", Header(4090, 0x14C, 5000), ModuleArch::kX86},
      {"signature beyond what a file reader fetches", Header(4091, 0x14C, 5000), ModuleArch::kNone},
      {"cut inside e_lfanew", Header(0x80, 0x14C, 0x100), ModuleArch::kNone, 0x100 - 0x3F},
      {"only MZ", "MZ", ModuleArch::kNone},
      {"empty", "", ModuleArch::kNone},
      {"text", "Read me first.\r\n" + std::string(100, ' '), ModuleArch::kNone},
  };
  for (const ArchCase& c : cases) {
    // The bytes on the heap, the cut ones included: a reader that reads
    // past what it was given sees a complete header there.
    std::unique_ptr<char[]> copy(new char[c.bytes.size() + 1]);
    std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadModuleArch(copy.get(), c.bytes.size() - c.cut), c.expected) << c.what;
  }
  EXPECT_EQ(ReadModuleArch(nullptr, 0), ModuleArch::kNone);
}

}  // namespace
