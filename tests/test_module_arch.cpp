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
  // The buffer is zero-filled to `size`. `put` drops bytes past the end, so a header can be cut
  // short or point outside the buffer.
  std::string bytes(size, '\0');
  auto put = [&](size_t at, const void* data, size_t n) {
    for (size_t i = 0; i < n && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<const char*>(data)[i];
  };
  put(0, "MZ", 2);
  // e_lfanew is written little-endian at 0x3C.
  const unsigned char at[4] = {uint8_t(peAt), uint8_t(peAt >> 8), uint8_t(peAt >> 16), uint8_t(peAt >> 24)};
  put(0x3C, at, 4);
  // When the pointer lies outside, only the pointer is written. The signature and machine are
  // clipped by `put` when they straddle the end.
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
  // The header ends at 0x3C + 4 = 0x40, so a cut of 0x100 - 0x3F hands over 0x3F bytes and splits
  // e_lfanew.
  size_t cut = 0;  // bytes at the end that are there but not handed over
};

TEST(ModuleArch, ReadsTheMachineOfWellFormedHeadersAndNothingElse) {
  std::string notMz = Header(0x80, 0x14C, 0x100);
  notMz[0] = 'Z';
  // Boundaries traced. PE at 0xFA puts the machine at 0xFE..0xFF, ending at 0x100; a cut of 1
  // loses its last byte. A cut to 0x82 leaves 2 of the 4 signature bytes. 0xFFFFFFFA + 6 wraps to
  // 0 in 32 bits. At 4090 the signature and machine end at byte 4096, but at 4091 they end at byte
  // 4097, beyond the 4096 bytes read, even though 5000 are present.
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
  // A null pointer with size 0 is read as no module.
  EXPECT_EQ(ReadModuleArch(nullptr, 0), ModuleArch::kNone);
}

// A PE32+ image with one section at RVA 0x2000 (file offset 0x400) that
// holds the load configuration, whose CHPE metadata pointer says hybrid.
struct LoadConfigImage {
  // ARM64 machine; changing it to 0x8664 turns an ARM64X result into ARM64EC.
  uint16_t machine = 0xAA64;
  // 0x20B is the PE32+ magic; the PE32 value 0x10B must yield no hybrid kind.
  uint16_t magic = 0x20B;
  // NumberOfRvaAndSizes: the load configuration is data directory 10, so a count of 10 leaves it
  // out.
  uint32_t directories = 16;
  // RVA of the load configuration; it falls in the one section, whose range is 0x2000..0x21FF.
  uint32_t configRva = 0x2000;
  // The structure's own size field. The CHPE pointer occupies bytes 200..207, so a size of 200 is
  // too small to hold it.
  uint32_t configStructSize = 0x140;
  // Any nonzero value counts as present, including one with only the high half set.
  uint64_t chpe = 0x180003000;
  size_t size = 0x600;

  std::string Bytes() const {
    std::string bytes = Header(0x80, machine, size);
    auto put = [&](size_t at, uint64_t value, int n) {
      for (int i = 0; i < n && at + i < bytes.size(); ++i) bytes[at + i] = char(value >> (8 * i));
    };
    // The COFF header follows the 4-byte signature at 0x84, with NumberOfSections at 0x86 and
    // SizeOfOptionalHeader at 0x94. The optional header starts at 0x98, and the directories start
    // 112 bytes into it.
    const size_t optional = 0x80 + 24;
    put(0x80 + 6, 1, 2);        // one section
    put(0x80 + 20, 0xF0, 2);    // the optional header's size
    put(optional, magic, 2);
    put(optional + 108, directories, 4);
    put(optional + 112 + 8 * 10, configRva, 4);
    put(optional + 112 + 8 * 10 + 4, 0x140, 4);
    // The section header at 0x188 maps RVA 0x2000 to file offset 0x400 for 0x200 bytes. A file
    // size of 0x190 therefore keeps only 8 of its 40 bytes.
    const size_t section = optional + 0xF0;
    put(section + 8, 0x200, 4);
    put(section + 12, 0x2000, 4);
    put(section + 16, 0x200, 4);
    put(section + 20, 0x400, 4);
    put(0x400, configStructSize, 4);
    // The pointer ends at 0x4D0, so a file size of 0x400 + 204 cuts it after 4 of its 8 bytes.
    put(0x400 + 200, chpe, 8);
    return bytes;
  }
};

TEST(ModuleArch, TellsHybridModulesByTheirLoadConfiguration) {
  // Each case starts from the defaults and changes one field.
  const auto image = [](void (*change)(LoadConfigImage&)) {
    LoadConfigImage i;
    change(i);
    return i.Bytes();
  };
  const struct {
    const char* what;
    std::string bytes;
    HybridKind expected;
  } cases[] = {
      {"ARM64 with CHPE metadata: ARM64X", image([](LoadConfigImage&) {}), HybridKind::kArm64X},
      {"x64 with CHPE metadata: ARM64EC", image([](LoadConfigImage& i) { i.machine = 0x8664; }), HybridKind::kArm64EC},
      {"only the pointer's high half set", image([](LoadConfigImage& i) { i.chpe = 0x100000000; }),
       HybridKind::kArm64X},
      {"x64 without CHPE metadata", image([](LoadConfigImage& i) { i.machine = 0x8664, i.chpe = 0; }),
       HybridKind::kNone},
      {"i386", image([](LoadConfigImage& i) { i.machine = 0x14C; }), HybridKind::kNone},
      {"PE32 magic", image([](LoadConfigImage& i) { i.magic = 0x10B; }), HybridKind::kNone},
      {"no load configuration entry among the directories", image([](LoadConfigImage& i) { i.directories = 10; }),
       HybridKind::kNone},
      {"a load configuration too old to have the field", image([](LoadConfigImage& i) { i.configStructSize = 200; }),
       HybridKind::kNone},
      {"a load configuration in no section", image([](LoadConfigImage& i) { i.configRva = 0x5000; }),
       HybridKind::kNone},
      {"a load configuration cut by the file's end", image([](LoadConfigImage& i) { i.size = 0x400 + 204; }),
       HybridKind::kNone},
      {"the section table cut by the file's end", image([](LoadConfigImage& i) { i.size = 0x190; }),
       HybridKind::kNone},
  };
  for (const auto& c : cases) {
    // The copy is exactly the file's length, so any read past the end falls outside the
    // allocation. The comparison goes through int so a failure prints numbers.
    std::unique_ptr<char[]> copy(new char[c.bytes.size()]);
    std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(int(ReadHybridKind(copy.get(), c.bytes.size())), int(c.expected)) << c.what;
  }
}

// Only what an editor loads into its own process is placed by its machine:
// a helper program goes wherever plain files go.
TEST(ModuleArch, PlacesByMachineOnlyWhatAnEditorLoads) {
  // Every name gets the same x64 header, so only the name decides. .8bf, .8bc, .8bi and .dll are
  // matched in any case and give the machine; any other last extension, no extension, an empty
  // name or a null name gives kNone.
  const std::string x64 = Header(0x80, 0x8664, 0x100);
  const struct {
    const char* name;
    ModuleArch expected;
  } cases[] = {
      {"Tesserella3d.8bf", ModuleArch::kX64},   {"Filter.8BC", ModuleArch::kX64},
      {"Format.8bi", ModuleArch::kX64},         {"helper.dll", ModuleArch::kX64},
      {"HELPER.DLL", ModuleArch::kX64},         {"helper.exe", ModuleArch::kNone},
      {"helper.dll.exe", ModuleArch::kNone},    {"helper.bin", ModuleArch::kNone},
      {"8bf", ModuleArch::kNone},               {"", ModuleArch::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadEntryArch(c.name, x64.data(), x64.size()), c.expected) << c.name;
  EXPECT_EQ(ReadEntryArch(nullptr, x64.data(), x64.size()), ModuleArch::kNone);
}

}  // namespace
