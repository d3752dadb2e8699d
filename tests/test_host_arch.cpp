// Which image editor a plug-in folder belongs to, which of the payload's
// modules go there, and an installation that writes only those.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/host_arch.h"
#include "app/instance.h"
#include "app/payload.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr uint16_t kI386 = 0x014C;
constexpr uint16_t kAmd64 = 0x8664;
constexpr uint16_t kText = 0;     // a text file named like a program
constexpr uint16_t kFolder = 1;   // a folder named like a program

std::string ProgramHeader(uint16_t machine) {
  std::string bytes(0x100, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = char(machine & 0xFF);
  bytes[0x45] = char(machine >> 8);
  return bytes;
}

const char* Name(HostArch arch) {
  return arch == HostArch::k32 ? "32-bit" : arch == HostArch::k64 ? "64-bit" : "unknown";
}

TEST(HostArch, ReadsAProgramsMachineFromItsFirstBytes) {
  ScratchFolder scratch("host_arch_files");
  WriteFileBytes(scratch.path() + "text.exe", "Not a program at all.");
  const std::string fixtures = TestDirectory() + "fixtures\\";
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ(ReadFileModuleArch(self), sizeof(void*) == 8 ? ModuleArch::k64 : ModuleArch::k32);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "host32.exe").c_str()), ModuleArch::k32);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "host64.exe").c_str()), ModuleArch::k64);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "module64.dll").c_str()), ModuleArch::k64);
  EXPECT_EQ(ReadFileModuleArch((scratch.path() + "text.exe").c_str()), ModuleArch::kNone);
  EXPECT_EQ(ReadFileModuleArch((scratch.path() + "missing.exe").c_str()), ModuleArch::kNone);
  EXPECT_EQ(ReadFileModuleArch(scratch.path().c_str()), ModuleArch::kNone);
}

struct HostCase {
  const char* what;
  const char* folder;  // below the scratch folder
  uint32_t views;
  bool windows64;
  std::vector<std::pair<const char*, uint16_t>> programs;  // below the scratch folder
  HostArch expected;
};

TEST(HostArch, DecidesByRegistryViewThenProgramsBesideThenPlace) {
  const uint32_t v32 = KEY_WOW64_32KEY, v64 = KEY_WOW64_64KEY;
  const HostCase cases[] = {
      {"32-bit view, beside a 64-bit program", "PF\\Ed\\Plug-ins\\", v32, true, {{"PF\\Ed\\ed.exe", kAmd64}},
       HostArch::k32},
      {"64-bit view, under the 32-bit program folder", "PF (x86)\\Ed\\Plug-ins\\", v64, true, {}, HostArch::k64},
      {"64-bit view on 32-bit Windows", "PF\\Ed\\Plug-ins\\", v64, false, {}, HostArch::k32},
      {"both views: the program beside decides", "PF (x86)\\Ed\\Plug-ins\\", v32 | v64, true,
       {{"PF (x86)\\Ed\\ed.exe", kAmd64}}, HostArch::k64},
      {"both views, no program: the place decides", "PF (x86)\\Ed\\Plug-ins\\", v32 | v64, true, {},
       HostArch::k32},
      {"a 64-bit program in the parent beats the place", "PF (x86)\\Ed\\Plug-ins\\", 0, true,
       {{"PF (x86)\\Ed\\ed.exe", kAmd64}}, HostArch::k64},
      {"a program two levels up", "PF\\Vendor\\Ed\\Plug-ins\\Filters\\", 0, true,
       {{"PF\\Vendor\\Ed\\ed.exe", kI386}}, HostArch::k32},
      {"the nearest program decides", "PF\\Ed\\Plug-ins\\", 0, true,
       {{"PF\\Ed\\Plug-ins\\helper.exe", kI386}, {"PF\\Ed\\ed.exe", kAmd64}}, HostArch::k32},
      {"programs of both kinds side by side", "Other\\Ed\\Plug-ins\\", 0, true,
       {{"Other\\Ed\\a.exe", kI386}, {"Other\\Ed\\b.exe", kAmd64}}, HostArch::kUnknown},
      {"a text and a folder named like programs are passed over", "PF (x86)\\Ed\\Plug-ins\\", 0, true,
       {{"PF (x86)\\Ed\\readme.exe", kText}, {"PF (x86)\\Ed\\old.exe\\", kFolder}}, HostArch::k32},
      {"a program in the program folder itself belongs to no host", "PF\\Ed\\Plug-ins\\", 0, true,
       {{"PF\\setup.exe", kI386}}, HostArch::k64},
      {"under the native program folder", "PF\\Ed\\Plug-ins\\", 0, true, {}, HostArch::k64},
      {"under the 32-bit program folder, no backslash at the end", "PF (x86)\\Ed\\Plug-ins", 0, true, {},
       HostArch::k32},
      {"under the only program folder of 32-bit Windows", "PF\\Ed\\Plug-ins\\", 0, false, {}, HostArch::k32},
      {"a program folder's name as the start of another name", "PF Extra\\Plugins\\", 0, true, {},
       HostArch::kUnknown},
      {"elsewhere, without programs", "Other\\Plugins\\", 0, true, {}, HostArch::kUnknown},
  };
  for (const HostCase& c : cases) {
    ScratchFolder scratch("host_arch");
    ProgramFolders programs;
    lstrcpyA(programs.native, (scratch.path() + "PF").c_str());
    lstrcpyA(programs.x86, (scratch.path() + "PF (x86)").c_str());
    scratch.Folder(c.folder);
    for (const auto& program : c.programs) {
      const std::string path = scratch.path() + program.first;
      if (program.second == kFolder) {
        CreateFolderPath(path.substr(0, path.size() - 1));
        continue;
      }
      CreateFolderPath(path.substr(0, path.find_last_of('\\')));
      WriteFileBytes(path, program.second == kText ? "Read me." : ProgramHeader(program.second));
    }
    const HostArch got = HostArchOfFolder((scratch.path() + c.folder).c_str(), c.views, c.windows64, programs);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Name(got) << ", expected " << Name(c.expected);
  }
}

TEST(HostArch, ProgramFoldersAreTheSystemsOwn) {
  const ProgramFolders programs = ReadProgramFolders();
  EXPECT_TRUE(FolderExists(programs.native)) << programs.native;
  if (WindowsIs64Bit()) {
    EXPECT_TRUE(FolderExists(programs.x86)) << programs.x86;
    EXPECT_STRNE(programs.native, programs.x86);
  } else {
    EXPECT_STREQ(programs.x86, "");
  }
#ifdef _WIN64
  EXPECT_TRUE(WindowsIs64Bit());
#endif
}

struct FitCase {
  HostArch host;
  unsigned payload;
  bool windows64;
  unsigned expected;
};

TEST(HostArch, AFolderGetsTheModulesItsEditorLoads) {
  using H = HostArch;
  const unsigned none = 0, m32 = kModules32, m64 = kModules64, all = kModulesAll;
  const FitCase cases[] = {
      // Without 64-bit modules everything goes everywhere, as it always has.
      {H::k64, none, true, all}, {H::k64, m32, true, all}, {H::k32, m32, false, all},
      {H::k32, all, true, m32}, {H::k64, all, true, m64}, {H::kUnknown, all, true, all},
      {H::k32, m64, true, none}, {H::k64, m64, true, m64}, {H::kUnknown, m64, true, m64},
      // 32-bit Windows never gets a 64-bit module.
      {H::kUnknown, all, false, m32}, {H::k32, all, false, m32}, {H::k64, all, false, none},
      {H::kUnknown, m64, false, none},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(ModulesForHost(c.host, c.payload, c.windows64), c.expected)
        << "host " << Name(c.host) << ", payload modules " << c.payload << ", 64-bit Windows " << c.windows64;
  }
}

class ModuleInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = appInstance;
    module = LoadLibraryExA((TestDirectory() + "payload_modules.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    appInstance = module;
  }
  void TearDown() override {
    appInstance = saved;
    modulesToInstall = kModulesAll;
    if (module) FreeLibrary(module);
  }
  HMODULE saved = nullptr;
  HMODULE module = nullptr;
};

TEST_F(ModuleInstall, WritesTheFittingModulesAndEveryPlainFile) {
  EXPECT_EQ(ReadPayloadModules(module), kModulesAll);
  const std::string fixtures = TestDirectory() + "fixtures\\";
  const std::vector<unsigned char> m32 = ReadFileBytes(fixtures + "module32.dll");
  const std::vector<unsigned char> m64 = ReadFileBytes(fixtures + "module64.dll");
  struct {
    unsigned modules;
    std::vector<std::string> files;
  } const cases[] = {
      {kModules64, {"Read Me.txt", "Tesserella3d X64.8bf"}},
      {kModules32, {"Read Me.txt", "Tesserella3d.8bf"}},
      {kModulesAll, {"Read Me.txt", "Tesserella3d X64.8bf", "Tesserella3d.8bf"}},
  };
  for (const auto& c : cases) {
    ScratchFolder folder("module_install");
    modulesToInstall = c.modules;
    PayloadComponent none[kComponentSlotCount];
    InstallFailure failure;
    HeldFolder held;
    ASSERT_EQ(HoldFolder(folder.path().c_str(), &held), 0u);
    EXPECT_TRUE(InstallPayload(held, none, &failure)) << failure.fileName;
    ReleaseFolder(&held);
    EXPECT_EQ(ListFolder(folder.path()), c.files) << "modules " << c.modules;
    if (c.modules & kModules32) {
      EXPECT_EQ(ReadFileBytes(folder.path() + "Tesserella3d.8bf"), m32);
    }
    if (c.modules & kModules64) {
      EXPECT_EQ(ReadFileBytes(folder.path() + "Tesserella3d X64.8bf"), m64);
    }
  }
}

}  // namespace
