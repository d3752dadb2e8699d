// Which image editor a plug-in folder belongs to, which of the payload's
// modules go there, and an installation that writes only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "app/host_arch.h"
#include "install/instance.h"
#include "install/payload.h"
#include "discovery/discovery_run.h"
#include "discovery_support.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Machine field values of the PE format for i386, AMD64 and ARM64. ProgramHeader writes them so
// that a file reads as a program for that machine.
constexpr uint16_t kI386 = 0x014C;
constexpr uint16_t kAmd64 = 0x8664;
constexpr uint16_t kArm64 = 0xAA64;
// kText and kFolder are not machine codes. MakePrograms reads them as markers and writes a plain
// text file or makes a folder instead of a program header.
constexpr uint16_t kText = 0;     // a text file named like a program
constexpr uint16_t kFolder = 1;   // a folder named like a program

// Builds the fewest bytes a machine reader needs under the PE format: 256 bytes with "MZ" first,
// the header offset at 0x3C pointing to 0x40, the "PE\0\0" signature there, and the COFF machine
// field right after it at 0x44 in little-endian order. For example, kAmd64 (0x8664) is stored as
// 0x64 at 0x44 and then 0x86 at 0x45.
std::string ProgramHeader(uint16_t machine) {
  std::string bytes(0x100, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;
  // The length 4 is given explicitly because the literal holds NUL bytes. Built from a bare char
  // pointer, it would stop at the first NUL and keep only "PE".
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = char(machine & 0xFF);
  bytes[0x45] = char(machine >> 8);
  return bytes;
}

std::string Lower(std::string text) {
  // The char goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF. Folder comparisons in these tests ignore case by lower-casing both sides.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The folders of the candidate list in slot order, lower case.
std::vector<std::string> ListedFolders() {
  std::vector<std::string> folders;
  // The loop stops at the first slot whose path is empty. The result is the filled prefix of the
  // list, in slot order, with at most kFolderSlotCount entries.
  for (int i = 0; i < kFolderSlotCount && candidateList[i].path[0]; ++i) folders.push_back(Lower(candidateList[i].path));
  return folders;
}

// No Adobe key left in either view of HKEY_LOCAL_MACHINE, and an empty list.
void ForgetAdobeKeys() {
  // Each registry view may hold its own tree, so the delete runs once per view. Afterwards
  // registryTestView is left on the 32-bit view, and later writes that do not switch views land
  // there.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    registryTestView = view;
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Adobe");
  }
  registryTestView = KEY_WOW64_32KEY;
  ResetCandidateList();
}

// Renders a module mask as text for failure messages, using a 64-byte buffer. An empty description
// prints as "none", so a zero mask is still visible in the output.
std::string Names(unsigned modules) {
  char text[64];
  DescribeModules(modules, "and", text, sizeof text);
  return text[0] ? text : "none";
}

// The running test binary's architecture follows its pointer size. The fixtures and a synthetic
// ARM64 header give known machines. A text file, a missing path and a folder must all give kNone
// rather than fail.
TEST(HostArch, ReadsAProgramsMachineFromItsFirstBytes) {
  ScratchFolder scratch("host_arch_files");
  WriteFileBytes(scratch.path() + "text.exe", "Not a program at all.");
  WriteFileBytes(scratch.path() + "arm64.exe", ProgramHeader(kArm64));
  const std::string fixtures = TestDirectory() + "fixtures\\";
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ(ReadFileModuleArch(self), sizeof(void*) == 8 ? ModuleArch::kX64 : ModuleArch::kX86);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "host32.exe").c_str()), ModuleArch::kX86);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "host64.exe").c_str()), ModuleArch::kX64);
  EXPECT_EQ(ReadFileModuleArch((fixtures + "module64.dll").c_str()), ModuleArch::kX64);
  EXPECT_EQ(ReadFileModuleArch((scratch.path() + "arm64.exe").c_str()), ModuleArch::kArm64);
  EXPECT_EQ(ReadFileModuleArch((scratch.path() + "text.exe").c_str()), ModuleArch::kNone);
  EXPECT_EQ(ReadFileModuleArch((scratch.path() + "missing.exe").c_str()), ModuleArch::kNone);
  EXPECT_EQ(ReadFileModuleArch(scratch.path().c_str()), ModuleArch::kNone);
}

// One scenario for EditorModules: a plug-in folder, how the registry named it, which Windows runs,
// which programs lie around it, and the module mask expected back.
struct HostCase {
  const char* what;
  const char* folder;  // below the scratch folder
  // A mask of KEY_WOW64_32KEY and KEY_WOW64_64KEY, for the registry views the folder was found in.
  // Zero means neither view, so only programs and place decide.
  uint32_t views;
  WindowsMachine windows;
  // Each pair is a path and either a machine code, kText or kFolder. With kFolder the path ends in
  // a backslash.
  std::vector<std::pair<const char*, uint16_t>> programs;  // below the scratch folder
  unsigned expected;  // the modules the editor loads
  const char* named = "";  // the program the registry names, below the scratch folder
  bool shortPath = false;  // the folder given by its short 8.3 path, the maker's folder below it not yet made
};

// Sixteen 32-bit tools (as many as a level's headers read), named to come
// before `last` where the system lists names in order.
std::vector<std::pair<const char*, uint16_t>> ManyToolsThen(const char* folder, const char* last, uint16_t machine) {
  // The strings live in a static vector because the returned pairs hold c_str pointers into it. A
  // local vector would leave those pointers dangling. Each call clears the vector, so only the
  // newest result may be used. The names run from "Aux 10.exe" to "Aux 25.exe", all two digits, so
  // they sort before `last`. Only the seventeenth program gets `machine`, and the sixteen before
  // it are i386.
  static std::vector<std::string> names;
  names.clear();
  names.reserve(17);
  for (int i = 0; i < 16; ++i) names.push_back(std::string(folder) + "Aux " + std::to_string(10 + i) + ".exe");
  names.push_back(std::string(folder) + last);
  std::vector<std::pair<const char*, uint16_t>> programs;
  for (size_t i = 0; i < names.size(); ++i) programs.push_back({names[i].c_str(), i < 16 ? kI386 : machine});
  return programs;
}

// A scratch folder with the two program folders inside it, "PF" and
// "PF (x86)", and the programs of one case.
ProgramFolders MakePrograms(const ScratchFolder& scratch, const HostCase& c) {
  ProgramFolders programs;
  // "PF" stands in for the native program folder. "PF (x86)" is set only when Windows is not
  // 32-bit; on 32-bit Windows the x86 member keeps its constructed value, matching the single
  // program folder that Windows has.
  lstrcpyA(programs.native, (scratch.path() + "PF").c_str());
  if (c.windows != WindowsMachine::kX86) lstrcpyA(programs.x86, (scratch.path() + "PF (x86)").c_str());
  // The plug-in folder is made first. Cases without programs still need it to exist, and the
  // short-path case needs it so GetShortPathNameA can resolve it.
  scratch.Folder(c.folder);
  for (const auto& program : c.programs) {
    const std::string path = scratch.path() + program.first;
    if (program.second == kFolder) {
      // A kFolder path ends in a backslash, so dropping the last character names the folder
      // itself. For example, "…\old.exe\" becomes the folder "…\old.exe".
      CreateFolderPath(path.substr(0, path.size() - 1));
      continue;
    }
    // Parent folders are made first, because a program may sit several levels below any folder
    // made so far.
    CreateFolderPath(path.substr(0, path.find_last_of('\\')));
    WriteFileBytes(path, program.second == kText ? "Read me." : ProgramHeader(program.second));
  }
  return programs;
}

// Every case gets a fresh scratch tree and a context whose payload holds every module. The
// returned mask therefore reflects only what the folder's editor can load, judged from registry
// views, named program, nearby programs and place, in the order the case names state.
TEST(HostArch, DecidesByRegistryViewThenTheEditorsProgramThenPlace) {
  const uint32_t v32 = KEY_WOW64_32KEY, v64 = KEY_WOW64_64KEY;
  const WindowsMachine x86 = WindowsMachine::kX86, x64 = WindowsMachine::kX64, arm = WindowsMachine::kArm64;
  const WindowsMachine arm10 = WindowsMachine::kArm64WithoutX64;
  const unsigned m86 = kModulesX86, m64 = kModulesX64, mArm = kModulesArm64;
  // Built once, before the case table, because the table keeps pointers into ManyToolsThen's
  // static storage. A second call would invalidate them.
  const auto many = ManyToolsThen("PF (x86)\\Photoshop\\", "Photoshop.exe", kAmd64);
  const HostCase cases[] = {
      {"32-bit view, beside a 64-bit program", "PF\\Ed\\Plug-ins\\", v32, x64, {{"PF\\Ed\\ed.exe", kAmd64}}, m86},
      {"64-bit view, under the 32-bit program folder", "PF (x86)\\Ed\\Plug-ins\\", v64, x64, {}, m64},
      {"64-bit view on 32-bit Windows", "PF\\Ed\\Plug-ins\\", v64, x86, {}, m86},
      {"both views: the editors of either, whatever the program", "PF (x86)\\Ed\\Plug-ins\\", v32 | v64, x64,
       {{"PF (x86)\\Ed\\ed.exe", kAmd64}}, m86 | m64},
      {"a 64-bit program in the parent beats the place", "PF (x86)\\Ed\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Ed\\ed.exe", kAmd64}}, m64},
      {"a program two levels up", "PF\\Vendor\\Ed\\Plug-ins\\Filters\\", 0, x64,
       {{"PF\\Vendor\\Ed\\ed.exe", kI386}}, m86},
      {"an uninstaller inside the plug-in folder belongs to no editor", "PF (x86)\\Ed\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Ed\\Plug-ins\\uninstall.exe", kI386}, {"PF (x86)\\Ed\\ed.exe", kAmd64}}, m64},
      {"the maker's folder: judged as the editor's folder above it", "PF\\Ed\\Plug-ins\\Quenwold\\", 0, x64,
       {{"PF\\Ed\\Plug-ins\\uninstall.exe", kI386}, {"PF\\Ed\\ed.exe", kAmd64}}, m64},
      {"a level with both kinds falls to the place", "PF (x86)\\Ed\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Ed\\a.exe", kI386}, {"PF (x86)\\Ed\\b.exe", kAmd64}, {"PF (x86)\\ed.exe", kAmd64}}, m86},
      {"a level with both kinds, nowhere: every module Windows runs", "Other\\Ed\\Plug-ins\\", 0, x64,
       {{"Other\\Ed\\a.exe", kI386}, {"Other\\Ed\\b.exe", kAmd64}, {"Other\\c.exe", kAmd64}}, m86 | m64},
      {"a text and a folder named like programs are passed over", "PF (x86)\\Ed\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Ed\\readme.exe", kText}, {"PF (x86)\\Ed\\old.exe\\", kFolder}}, m86},
      {"a program in the program folder itself belongs to no host", "PF\\Ed\\Plug-ins\\", 0, x64,
       {{"PF\\setup.exe", kI386}}, m64},
      {"under the native program folder", "PF\\Ed\\Plug-ins\\", 0, x64, {}, m64},
      {"under the 32-bit program folder, no backslash at the end", "PF (x86)\\Ed\\Plug-ins", 0, x64, {}, m86},
      {"the 32-bit program folder spelled as discovery spells it", "Pf (X86)\\Ed\\Plug-Ins\\", 0, x64, {}, m86},
      {"under the only program folder of 32-bit Windows", "PF\\Ed\\Plug-ins\\", 0, x86, {}, m86},
      {"a program folder's name as the start of another name", "PF Extra\\Plugins\\", 0, x64, {}, m86 | m64},
      {"elsewhere, without programs", "Other\\Plugins\\", 0, x64, {}, m86 | m64},
      {"the program the registry names beats the one beside", "PF (x86)\\Ed\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Ed\\ed.exe", kI386}, {"Apps\\Ed\\ed.exe", kAmd64}}, m64, "Apps\\Ed\\ed.exe"},
      {"a program folder the registry names", "Other\\Plugins\\", 0, x64, {{"Apps\\Ed\\ed.exe", kAmd64}}, m64,
       "Apps\\Ed\\"},
      {"both views, naming one program file (a key both views share)", "PF (x86)\\Ed\\Plug-ins\\", v32 | v64, x64,
       {{"PF (x86)\\Ed\\ed.exe", kI386}}, m86, "PF (x86)\\Ed\\ed.exe"},
      {"a program folder the registry names does not overrule a view", "PF\\Ed\\Plug-ins\\", v64, x64,
       {{"PF\\Ed\\ed.exe", kI386}}, m64, "PF\\Ed\\"},
      // ARM64 Windows: x64 and ARM64 editors share the 64-bit view and the
      // native program folder; the program tells them apart.
      {"ARM64: 64-bit view, an ARM64 program", "PF\\Ed\\Plug-ins\\", v64, arm, {{"PF\\Ed\\ed.exe", kArm64}}, mArm},
      {"ARM64: 64-bit view, an x64 program", "PF\\Ed\\Plug-ins\\", v64, arm, {{"PF\\Ed\\ed.exe", kAmd64}}, m64},
      {"ARM64: 64-bit view, no program", "PF\\Ed\\Plug-ins\\", v64, arm, {}, m64 | mArm},
      {"ARM64: under the native program folder, no program", "PF\\Ed\\Plug-ins\\", 0, arm, {}, m64 | mArm},
      {"ARM64: an ARM64 program, no view", "Other\\Ed\\Plug-ins\\", 0, arm, {{"Other\\Ed\\ed.exe", kArm64}},
       mArm},
      {"ARM64: both views, an ARM64 program", "PF\\Ed\\Plug-ins\\", v32 | v64, arm,
       {{"PF\\Ed\\ed.exe", kArm64}}, m86 | mArm},
      {"ARM64: 32-bit view", "PF (x86)\\Ed\\Plug-ins\\", v32, arm, {{"PF (x86)\\Ed\\ed.exe", kArm64}}, m86},
      {"ARM64: under the 32-bit program folder", "PF (x86)\\Ed\\Plug-ins\\", 0, arm, {}, m86},
      {"ARM64: elsewhere, without programs", "Other\\Plugins\\", 0, arm, {}, m86 | m64 | mArm},
      // Windows 10 on ARM runs no x64 program.
      {"ARM64 without x64: 64-bit view, no program", "PF\\Ed\\Plug-ins\\", v64, arm10, {}, mArm},
      {"ARM64 without x64: elsewhere, without programs", "Other\\Plugins\\", 0, arm10, {}, m86 | mArm},
      {"ARM64 without x64: a named x64 program cannot run: nothing", "PF\\Ed\\Plug-ins\\", v64, arm10,
       {{"PF\\Ed\\ed.exe", kAmd64}}, 0, "PF\\Ed\\ed.exe"},
      {"ARM64 without x64: an x64 program beside, 64-bit view: nothing", "PF\\Ed\\Plug-ins\\", v64, arm10,
       {{"PF\\Ed\\ed.exe", kAmd64}}, 0},
      {"x64: a named ARM64 program cannot run: nothing", "Other\\Ed\\Plug-ins\\", 0, x64,
       {{"Other\\Ed\\ed.exe", kArm64}}, 0, "Other\\Ed\\ed.exe"},
      {"x64: an ARM64 program beside, no view: nothing", "Other\\Ed\\Plug-ins\\", 0, x64,
       {{"Other\\Ed\\ed.exe", kArm64}}, 0},
      {"ARM64 without x64: an x64 program beside, no view: nothing", "Other\\Ed\\Plug-ins\\", 0, arm10,
       {{"Other\\Ed\\ed.exe", kAmd64}}, 0},
      // The shared Adobe folder: editors of every kind Windows runs load from it.
      {"the shared folder on x64 Windows", "PF\\Common Files\\Adobe\\Plug-Ins\\CC\\Quenwold\\", 0, x64, {}, m64},
      {"the shared folder on ARM64 Windows, an ARM64 Photoshop named: x64 and ARM64",
       "PF\\Common Files\\Adobe\\Plug-Ins\\CC\\", v64, arm, {{"PF\\PS\\Photoshop.exe", kArm64}}, m64 | mArm,
       "PF\\PS\\"},
      {"the shared folder on Windows 10 on ARM", "PF\\Common Files\\Adobe\\Plug-Ins\\CC\\", 0, arm10, {}, mArm},
      {"the shared folder under the 32-bit program folder", "PF (x86)\\Common Files\\Adobe\\Plug-Ins\\CC\\", 0,
       arm, {}, m86},
      {"the shared folder on 32-bit Windows", "PF\\Common Files\\Adobe\\Plug-Ins\\CC\\", 0, x86, {}, m86},
      // A level with programs of several kinds: the one named like its folder decides.
      {"both kinds: the program named like the folder", "PF (x86)\\Adobe Photoshop CS6\\Plug-ins\\", 0, x64,
       {{"PF (x86)\\Adobe Photoshop CS6\\Uninstall.exe", kI386},
        {"PF (x86)\\Adobe Photoshop CS6\\Photoshop.exe", kAmd64}}, m64},
      {"both kinds: a name that is only part of a word decides nothing", "PF (x86)\\Photoshopper\\Plug-ins\\", 0,
       x64, {{"PF (x86)\\Photoshopper\\a.exe", kI386}, {"PF (x86)\\Photoshopper\\Photoshop.exe", kAmd64}}, m86},
      {"the editor's program after sixteen others", "PF (x86)\\Photoshop\\Plug-ins\\", 0, x64, many, m64},
      {"the program folder the registry names, of both kinds", "Other\\Plugins\\", 0, x64,
       {{"Apps\\Photoshop\\helper.exe", kI386}, {"Apps\\Photoshop\\Photoshop.exe", kAmd64}}, m64,
       "Apps\\Photoshop\\"},
      // A short path is judged as its long form.
      {"under the 32-bit program folder, by its short path", "PF (x86)\\Ed Folder\\Plug-ins\\", 0, x64, {}, m86,
       "", true},
      {"the shared folder by its short path", "PF\\Common Files\\Adobe\\Plug-Ins\\CC\\", 0, arm, {}, m64 | mArm,
       "", true},
  };
  for (const HostCase& c : cases) {
    // A new scratch folder per case keeps one case's programs from being found by the walk up in
    // another case.
    ScratchFolder scratch("host_arch");
    const ArchContext arch = MakeArchContext(kModulesAll, c.windows, MakePrograms(scratch, c));
    FolderOrigin origin;
    origin.machineViews = c.views;
    // An empty `named` leaves origin.program untouched. Otherwise the absolute path under the
    // scratch folder is copied in, and it may be a program file or a folder ending in a backslash.
    if (c.named[0]) lstrcpyA(origin.program, (scratch.path() + c.named).c_str());
    std::string folder = scratch.path() + c.folder;
    // The existing folder is shortened first, and "Quenwold\" is appended only afterwards. The
    // code under test must therefore lengthen a path whose last part does not exist yet. The
    // assertion demands a '~', so a volume that gives no short name fails the case instead of
    // silently testing the long path.
    if (c.shortPath) {
      char shortPath[MAX_PATH];
      const DWORD length = GetShortPathNameA(folder.c_str(), shortPath, MAX_PATH);
      ASSERT_TRUE(length && length < MAX_PATH && std::string(shortPath).find('~') != std::string::npos)
          << c.what << ": no short form of " << folder;
      folder = std::string(shortPath) + "Quenwold\\";
    }
    // The folder string may lack a trailing backslash or differ in case from the program folders;
    // several cases rely on EditorModules handling both.
    const unsigned got = EditorModules(folder.c_str(), &origin, arch);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Names(got) << ", expected " << Names(c.expected);
  }
}

// The search for programs stops above the drive's root: a program there
// belongs to no editor (nor does a folder one level below it).
TEST(HostArch, AProgramAtTheDriveRootBelongsToNoEditor) {
  // Real files are written at the root of C:, because only a drive root can show where the upward
  // search stops. They are removed right after EditorModules returns.
  const std::string root = "C:\\qw_root_probe.exe";
  const std::string folder = "C:\\Qw Root Plugins\\";
  ScratchFolder scratch("host_arch_root");
  WriteFileBytes(root, ProgramHeader(kAmd64));
  CreateDirectoryA(folder.c_str(), nullptr);
  ProgramFolders programs;
  lstrcpyA(programs.native, (scratch.path() + "PF").c_str());
  lstrcpyA(programs.x86, (scratch.path() + "PF (x86)").c_str());
  // A null origin means no registry view and no named program. The result, x86 and x64, is what
  // x64 Windows gives a folder outside both program folders. It shows that the AMD64 program at
  // the root was not taken as this folder's editor.
  const unsigned got = EditorModules(folder.c_str(), nullptr, MakeArchContext(kModulesAll, WindowsMachine::kX64, programs));
  DeleteFileA(root.c_str());
  RemoveDirectoryA(folder.c_str());
  EXPECT_EQ(got, kModulesX86 | kModulesX64) << "got " << Names(got);
}

// Reads the real system rather than a made-up context: the native program folder must exist, and
// on 64-bit Windows a separate x86 folder must exist too.
TEST(HostArch, ProgramFoldersAndMachineAreTheSystemsOwn) {
  const ProgramFolders programs = ReadProgramFolders();
  EXPECT_TRUE(FolderExists(programs.native)) << programs.native;
  BOOL wow64 = FALSE;
  // A 64-bit process can only run on 64-bit Windows. A 32-bit process is on 64-bit Windows only
  // when IsWow64Process reports it as running under WOW64.
  const bool windows64 = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
  if (windows64) {
    EXPECT_TRUE(FolderExists(programs.x86)) << programs.x86;
    EXPECT_STRNE(programs.native, programs.x86);
    EXPECT_EQ(ReadWindowsMachine(), WindowsMachine::kX64);
  } else {
    EXPECT_STREQ(programs.x86, "");
    EXPECT_EQ(ReadWindowsMachine(), WindowsMachine::kX86);
  }
}

// Answers of the system calls that ReadWindowsMachine looks up, as other
// Windows give them.
BOOL WINAPI NativeArm64(HANDLE, USHORT* process, USHORT* native) {
  *process = IMAGE_FILE_MACHINE_I386;
  *native = IMAGE_FILE_MACHINE_ARM64;
  // Stands in for IsWow64Process2 on ARM64 Windows: it reports an x86 process and an ARM64 native
  // machine.
  return TRUE;
}
// A failing IsWow64Process2, which makes ReadWindowsMachine fall back to IsWow64Process.
BOOL WINAPI Wow64Process2Fails(HANDLE, USHORT*, USHORT*) { return FALSE; }
// Reports AMD64 as enabled for user-mode programs under WOW64 and every other machine as
// unsupported. This is the case where x64 programs run.
HRESULT WINAPI X64Runs(USHORT machine, MACHINE_ATTRIBUTES* attributes) {
  *attributes = machine == IMAGE_FILE_MACHINE_AMD64 ? MACHINE_ATTRIBUTES(UserEnabled | Wow64Container)
                                                    : MACHINE_ATTRIBUTES(0);
  return S_OK;
}
// Enabled for the kernel only, not for user programs, so x64 programs must count as unable to run.
HRESULT WINAPI X64KernelOnly(USHORT, MACHINE_ATTRIBUTES* attributes) {
  *attributes = KernelEnabled;
  return S_OK;
}
// Fills in UserEnabled yet returns a failure HRESULT. The expected kArm64WithoutX64 shows that the
// attributes are ignored when the call fails.
HRESULT WINAPI AttributesFail(USHORT, MACHINE_ATTRIBUTES* attributes) {
  *attributes = UserEnabled;
  return E_NOTIMPL;
}

// Holds the two lookups one case answers with. A null entry stands for a system that lacks that
// export.
struct KernelAnswers {
  FARPROC wow64Process2;
  FARPROC machineAttributes;
};
KernelAnswers kernelAnswers;
// Replaces findKernelCall during the seam test. Only the two names under test get the case's
// answers, and every other name still goes to the real FindKernelCall.
FARPROC AnswerKernelCall(const char* name) {
  if (lstrcmpA(name, "IsWow64Process2") == 0) return kernelAnswers.wow64Process2;
  if (lstrcmpA(name, "GetMachineTypeAttributes") == 0) return kernelAnswers.machineAttributes;
  return FindKernelCall(name);
}

template <typename Call>
FARPROC AsFarProc(Call call) {
  // Turns a typed function pointer into the untyped FARPROC that findKernelCall hands out.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(call));
}

class WindowsMachineSeam : public ::testing::Test {
 protected:
  // Puts the real lookup back after every test, even one that failed partway, so later tests read
  // the real system.
  void TearDown() override { findKernelCall = FindKernelCall; }
};

// ARM64 Windows runs x64 programs only where GetMachineTypeAttributes says
// so (Windows 11); without IsWow64Process2, IsWow64Process answers.
TEST_F(WindowsMachineSeam, ReadsWhichProgramsThisWindowsRuns) {
  BOOL wow64 = FALSE;
  // The answer the IsWow64Process fallback gives on this machine, computed the same way as in the
  // previous test.
  const WindowsMachine plain = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64)
                                   ? WindowsMachine::kX64
                                   : WindowsMachine::kX86;
  const struct {
    const char* what;
    KernelAnswers answers;
    WindowsMachine expected;
  } cases[] = {
      {"ARM64, x64 runs (Windows 11)", {AsFarProc(NativeArm64), AsFarProc(X64Runs)}, WindowsMachine::kArm64},
      {"ARM64 without GetMachineTypeAttributes (Windows 10)", {AsFarProc(NativeArm64), nullptr},
       WindowsMachine::kArm64WithoutX64},
      {"ARM64, x64 not enabled for programs", {AsFarProc(NativeArm64), AsFarProc(X64KernelOnly)},
       WindowsMachine::kArm64WithoutX64},
      {"ARM64, GetMachineTypeAttributes fails", {AsFarProc(NativeArm64), AsFarProc(AttributesFail)},
       WindowsMachine::kArm64WithoutX64},
      {"no IsWow64Process2: IsWow64Process answers", {nullptr, AsFarProc(X64Runs)}, plain},
      {"IsWow64Process2 fails: IsWow64Process answers", {AsFarProc(Wow64Process2Fails), nullptr}, plain},
  };
  // Installed once for all cases; the fixture's TearDown undoes it.
  findKernelCall = AnswerKernelCall;
  for (const auto& c : cases) {
    // Each case overwrites the global that AnswerKernelCall reads, so no answer leaks from one
    // case into the next.
    kernelAnswers = c.answers;
    // The enum values are compared as ints so gtest prints numbers on failure.
    EXPECT_EQ(int(ReadWindowsMachine()), int(c.expected)) << c.what;
  }
}

// Windows and its program folders are read only for a payload with a
// module beyond x86; a payload without one goes everywhere.
TEST(HostArch, OnlyAPayloadWithModulesBeyondX86ReadsThisWindows) {
  // The test binary holds no payload modules. So Windows and the program folders are never read,
  // the 64-bit view is not needed, and every folder gets kModulesAll.
  const ArchContext plain = ReadArchContext(GetModuleHandleA(nullptr));
  EXPECT_EQ(plain.payloadModules, 0u);
  EXPECT_FALSE(plain.windowsRead);
  EXPECT_STREQ(plain.programs.native, "");
  EXPECT_FALSE(NeedsThe64BitView(plain));
  EXPECT_EQ(ModulesForFolder("C:\\Anywhere\\", nullptr, plain), kModulesAll);

  // LOAD_LIBRARY_AS_DATAFILE maps the file for reading resources without running its code. The
  // library is freed before the checks, so ArchContext must keep its own copies of what it read,
  // including the program folder paths checked afterwards.
  HMODULE both = LoadLibraryExA((TestDirectory() + "payload_modules.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(both, nullptr);
  const ArchContext arch = ReadArchContext(both);
  FreeLibrary(both);
  EXPECT_EQ(arch.payloadModules, kModulesX86 | kModulesX64);
  EXPECT_TRUE(arch.windowsRead);
  EXPECT_STREQ(arch.programs.native, ReadProgramFolders().native);

  // An x64 helper program beside x86 modules is no module: nothing to read.
  HMODULE helper = LoadLibraryExA((TestDirectory() + "payload_helper.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(helper, nullptr);
  const ArchContext withHelper = ReadArchContext(helper);
  FreeLibrary(helper);
  // The x64 helper program does not count as a module, so the payload is x86-only and Windows
  // stays unread.
  EXPECT_EQ(withHelper.payloadModules, kModulesX86);
  EXPECT_FALSE(withHelper.windowsRead);
}

// The shared Adobe folder, where it exists: listed after the folders the
// 64-bit view names and before the 32-bit run's; on x64 Windows it gets the
// x64 module, on ARM64 Windows the x64 and the ARM64 ones, whichever
// Photoshop the 64-bit view names first (here an x64 CC 2019 beside an
// ARM64 Photoshop 2024). The one under the 32-bit program folder is offered
// only where the 32-bit view names a Photoshop CC or later, and gets the
// x86 module. A payload of x86 modules alone never reads Windows, and lists
// no shared folder.
TEST(HostArch, TheSharedAdobeFolderFollowsThe64BitViewsEditors) {
  BOOL wow64 = FALSE;
  // On 32-bit Windows there is only one registry view, so the ordering between views cannot be set
  // up.
  if (sizeof(void*) == 4 && !(IsWow64Process(GetCurrentProcess(), &wow64) && wow64))
    GTEST_SKIP() << "32-bit Windows has one registry view";
  // Four version keys under one product path. kPhotoshop and kCC2019 go in the 64-bit view, and
  // kOld and kCC32 in the 32-bit view.
  const char* const kPhotoshop = "Software\\Adobe\\Photoshop\\180.0";
  const char* const kCC2019 = "Software\\Adobe\\Photoshop\\130.0";
  const char* const kOld = "Software\\Adobe\\Photoshop\\7.0";
  const char* const kCC32 = "Software\\Adobe\\Photoshop\\120.0";
  // Starts with no keys in either view and an empty list, so earlier tests leave nothing behind.
  ForgetAdobeKeys();
  ScratchFolder scratch("host_arch_shared");
  ProgramFolders programs;
  lstrcpyA(programs.native, (scratch.path() + "PF").c_str());
  lstrcpyA(programs.x86, (scratch.path() + "PF (x86)").c_str());
  const std::string shared = scratch.Folder("PF\\Common Files\\Adobe\\Plug-Ins\\CC");
  const std::string shared86 = scratch.Folder("PF (x86)\\Common Files\\Adobe\\Plug-Ins\\CC");
  const std::string ps = scratch.Folder("PF\\Adobe\\PS\\Plug-ins");
  // The editor under kPhotoshop has an ARM64 program and the one under kCC2019 an x64 program.
  // Both are in the native program folder, so only their programs tell them apart.
  WriteFileBytes(scratch.path() + "PF\\Adobe\\PS\\Photoshop.exe", ProgramHeader(kArm64));
  const std::string cc2019 = scratch.Folder("PF\\Adobe\\CC 2019\\Plug-ins");
  WriteFileBytes(scratch.path() + "PF\\Adobe\\CC 2019\\Photoshop.exe", ProgramHeader(kAmd64));
  const std::string old = scratch.Folder("PF (x86)\\Adobe\\PS7\\Plug-ins");
  // Switches the view that the following WriteRegistryString calls write to.
  registryTestView = KEY_WOW64_64KEY;
  WriteRegistryString(HKEY_LOCAL_MACHINE, kPhotoshop, "PluginPath", ps);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kPhotoshop, "ApplicationPath", scratch.path() + "PF\\Adobe\\PS\\");
  WriteRegistryString(HKEY_LOCAL_MACHINE, kCC2019, "PluginPath", cc2019);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kCC2019, "ApplicationPath", scratch.path() + "PF\\Adobe\\CC 2019\\");
  registryTestView = KEY_WOW64_32KEY;
  // kOld gets only a PluginPath and no ApplicationPath, so its placement must come from its folder
  // under "PF (x86)".
  WriteRegistryString(HKEY_LOCAL_MACHINE, kOld, "PluginPath", old);

  struct {
    WindowsMachine windows;
    bool cc32;  // a 32-bit Photoshop CC in the 32-bit view
    unsigned sharedGets;
  } const cases[] = {
      {WindowsMachine::kX64, false, kModulesX64},
      {WindowsMachine::kArm64, false, kModulesX64 | kModulesArm64},
      {WindowsMachine::kArm64WithoutX64, false, kModulesArm64},
      {WindowsMachine::kX64, true, kModulesX64},
  };
  for (const auto& c : cases) {
    // kCC32 is written or deleted in every case. Each case then sees only its own 32-bit state,
    // whatever order the cases run in.
    registryTestView = KEY_WOW64_32KEY;
    if (c.cc32)
      WriteRegistryString(HKEY_LOCAL_MACHINE, kCC32, "ApplicationPath", scratch.path() + "PF (x86)\\Adobe\\CC\\");
    else
      DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCC32);
    // The candidate list is global, so it is cleared before each discovery pass starts filling it.
    ResetCandidateList();
    const ArchContext arch = MakeArchContext(kModulesAll, c.windows, programs);
    DiscoveryPass pass;
    char workPath[kWorkPathSize];
    DiscoverPlugInFolders(workPath, arch, pass);
    const std::vector<std::string> got = ListedFolders();
    // Returns the folder's slot, or got.size() if the folder is not listed. The search uses the
    // lower-cased path with a trailing backslash, the form the list holds.
    const auto at = [&](const std::string& folder) { return int(std::find(got.begin(), got.end(), Lower(folder + "\\")) - got.begin()); };
    const int psAt = at(ps), sharedAt = at(shared), oldAt = at(old), shared86At = at(shared86);
    const std::string what = "machine " + std::to_string(int(c.windows)) + (c.cc32 ? ", a 32-bit CC" : "");
    ASSERT_LT(oldAt, int(got.size())) << "the old editor is listed; " << what;
    ASSERT_LT(sharedAt, int(got.size())) << "the shared folder is listed; " << what;
    EXPECT_LT(psAt, sharedAt) << "the 64-bit view's Photoshop comes first; " << what;
    EXPECT_LT(sharedAt, oldAt) << "the 32-bit run's editors come after the shared folder; " << what;
    // pass.origins runs parallel to candidateList by slot, so each listed folder is judged with
    // the origin that discovery recorded for it.
    const unsigned sharedGets = ModulesForFolder(candidateList[sharedAt].path, &pass.origins[sharedAt], arch);
    EXPECT_EQ(sharedGets, c.sharedGets) << what << ": got " << Names(sharedGets);
    EXPECT_EQ(ModulesForFolder(candidateList[oldAt].path, &pass.origins[oldAt], arch), kModulesX86) << what;
    if (!c.cc32) {
      EXPECT_EQ(shared86At, int(got.size())) << "no 32-bit Photoshop loads from the (x86) shared folder; " << what;
    } else {
      ASSERT_LT(shared86At, int(got.size())) << "a 32-bit Photoshop CC loads from the (x86) shared folder";
      EXPECT_EQ(ModulesForFolder(candidateList[shared86At].path, &pass.origins[shared86At], arch), kModulesX86);
    }
  }

  // Second part: an x86-only payload, so Windows is never read and the shared folder must not be
  // listed at all, while the old editor is listed exactly once.
  ResetCandidateList();
  ArchContext plain;
  plain.payloadModules = kModulesX86;
  DiscoveryPass pass;
  char workPath[kWorkPathSize];
  DiscoverPlugInFolders(workPath, plain, pass);
  const std::vector<std::string> got = ListedFolders();
  // The keys are removed before the checks, so they are gone whether the expectations pass or
  // fail.
  ForgetAdobeKeys();
  EXPECT_EQ(std::count(got.begin(), got.end(), Lower(shared + "\\")), 0) << "x86 modules alone";
  EXPECT_EQ(std::count(got.begin(), got.end(), Lower(old + "\\")), 1) << "x86 modules alone";
}

// An x64-only payload, two dozen 32-bit editors, each named with its
// program in the 32-bit view, and one x64 editor in the 64-bit view, whose
// key comes after theirs (where a prefix has one view, both runs read it
// there): the 32-bit editors take none of the 20 places, so the x64 editor
// is listed, and alone.
TEST(HostArch, EditorsThatLoadNoModuleTakeNoPlaceInAFullList) {
  // The two dozen editors are numbered 10 to 33, two digits each, so their key names sort in
  // number order. All come before "Today". Their keys land in the 32-bit view that ForgetAdobeKeys
  // left selected.
  ForgetAdobeKeys();
  ScratchFolder scratch("host_arch_full");
  ProgramFolders programs;
  lstrcpyA(programs.native, (scratch.path() + "PF").c_str());
  lstrcpyA(programs.x86, (scratch.path() + "PF (x86)").c_str());
  for (int i = 10; i < 34; ++i) {
    const std::string n = std::to_string(i), key = "Software\\Adobe\\Photoshop\\Old " + n;
    const std::string editor = "PF (x86)\\Old " + n + "\\";
    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "PluginPath", scratch.Folder(editor + "Plug-ins"));
    WriteFileBytes(scratch.path() + editor + "Photoshop.exe", ProgramHeader(kI386));
    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ApplicationPath", scratch.path() + editor + "Photoshop.exe");
  }
  const std::string today = scratch.Folder("PF\\Today\\Plug-ins");
  WriteFileBytes(scratch.path() + "PF\\Today\\Photoshop.exe", ProgramHeader(kAmd64));
  registryTestView = KEY_WOW64_64KEY;
  const char* const kToday = "Software\\Adobe\\Photoshop\\Today";
  WriteRegistryString(HKEY_LOCAL_MACHINE, kToday, "PluginPath", today);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kToday, "ApplicationPath", scratch.path() + "PF\\Today\\Photoshop.exe");
  registryTestView = KEY_WOW64_32KEY;

  ResetCandidateList();
  // The payload is x64 only on x64 Windows. Every 32-bit editor's named i386 program gets no
  // module, and only the x64 editor can fill a slot.
  const ArchContext arch = MakeArchContext(kModulesX64, WindowsMachine::kX64, programs);
  DiscoveryPass pass;
  char workPath[kWorkPathSize];
  DiscoverPlugInFolders(workPath, arch, pass);
  const std::vector<std::string> got = ListedFolders();
  // The list is checked for emptiness before slot 0 is read, so an empty list gives 0 instead of
  // reading an unfilled slot.
  const unsigned todayGets = got.empty() ? 0 : ModulesForFolder(candidateList[0].path, &pass.origins[0], arch);
  ForgetAdobeKeys();
  EXPECT_EQ(got, std::vector<std::string>{Lower(today + "\\")});
  EXPECT_EQ(todayGets, kModulesX64) << "got " << Names(todayGets);
}

// One scenario for ModulesForFolder: the payload's modules, the Windows, and the registry views
// that named the folder.
struct FitCase {
  const char* what;
  unsigned payload;
  WindowsMachine windows;
  uint32_t views;
  unsigned expected;
};

// The folder lies outside any program folder and the ProgramFolders are empty, so only payload,
// Windows and views decide. For example, x86 and ARM64 modules on x64 Windows with the 64-bit view
// mean an x64 editor: the payload has no x64 module and ARM64 cannot run, so the result is 0.
TEST(HostArch, AFolderGetsThePayloadsModulesItsEditorLoads) {
  const WindowsMachine x86 = WindowsMachine::kX86, x64 = WindowsMachine::kX64, arm = WindowsMachine::kArm64;
  const unsigned m86 = kModulesX86, m64 = kModulesX64, mArm = kModulesArm64, all = kModulesAll;
  const uint32_t v32 = KEY_WOW64_32KEY, v64 = KEY_WOW64_64KEY;
  const FitCase cases[] = {
      {"no module: everything everywhere", 0, x64, v64, all},
      {"x86 only: everything everywhere, as always", m86, x64, v64, all},
      {"x86 and x64, a 32-bit editor", m86 | m64, x64, v32, m86},
      {"x86 and x64, a 64-bit editor", m86 | m64, x64, v64, m64},
      {"x86 and x64, an editor nothing tells", m86 | m64, x64, 0, m86 | m64},
      {"x86 and x64, named in both views", m86 | m64, x64, v32 | v64, m86 | m64},
      {"x86 and ARM64 on x64 Windows: an x64 editor gets nothing", m86 | mArm, x64, v64, 0},
      {"x86 and ARM64 on x64 Windows: a 32-bit editor", m86 | mArm, x64, v32, m86},
      {"x86 and ARM64 on x64 Windows: never the ARM64 module", m86 | mArm, x64, 0, m86},
      {"x64 only on 32-bit Windows", m64, x86, 0, 0},
      {"all on 32-bit Windows", all, x86, v64, m86},
      {"all on ARM64 Windows, 64-bit view, no program", all, arm, v64, m64 | mArm},
      {"x86 and x64 on ARM64 Windows, 64-bit view, no program", m86 | m64, arm, v64, m64},
  };
  for (const FitCase& c : cases) {
    FolderOrigin origin;
    origin.machineViews = c.views;
    const ArchContext arch = MakeArchContext(c.payload, c.windows, ProgramFolders());
    const unsigned got = ModulesForFolder("C:\\Qw Nowhere\\Plugins\\", &origin, arch);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Names(got) << ", expected " << Names(c.expected);
  }
}

// A payload is usable when Windows runs at least one of its modules, and an empty payload counts
// as usable. For example, x64 alone on kArm64WithoutX64 is unusable, while adding ARM64 makes it
// usable.
TEST(HostArch, APayloadThisWindowsCannotRunAtAllIsToldAtStart) {
  const WindowsMachine x86 = WindowsMachine::kX86, x64 = WindowsMachine::kX64, arm = WindowsMachine::kArm64;
  const struct {
    unsigned payload;
    WindowsMachine windows;
    bool usable;
  } cases[] = {
      {kModulesArm64, x64, false}, {kModulesX64, x86, false}, {kModulesX64 | kModulesArm64, x86, false},
      {kModulesArm64, arm, true},  {kModulesX64, x64, true},  {kModulesX86 | kModulesArm64, x64, true},
      {0, x86, true},              {kModulesX64, arm, true},  {kModulesX64, WindowsMachine::kArm64WithoutX64, false},
      {kModulesX64 | kModulesArm64, WindowsMachine::kArm64WithoutX64, true},
  };
  for (const auto& c : cases) {
    const ArchContext arch = MakeArchContext(c.payload, c.windows, ProgramFolders());
    EXPECT_EQ(PayloadUsableHere(arch), c.usable) << Names(c.payload) << " on machine " << int(c.windows);
  }
  // The message is checked by phrases rather than whole text: which modules the payload holds,
  // which programs this Windows runs, and that nothing was installed.
  char text[400];
  DescribeUnusablePayload(MakeArchContext(kModulesArm64, x64, ProgramFolders()), text, sizeof text);
  EXPECT_NE(std::string(text).find("ARM64 modules only"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("runs x86 (32-bit) and x64 programs"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("Nothing has been installed."), std::string::npos) << text;
}

// Makes the payload DLL, loaded as data, the global appInstance that installation reads from, and
// restores the previous value afterwards. If loading fails, SetUp stops before the swap and
// TearDown restores the same value.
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
    if (module) FreeLibrary(module);
  }
  HMODULE saved = nullptr;
  HMODULE module = nullptr;
};

// The mask chooses only the .8bf modules. "Read Me.txt" and "Render.exe" are written whatever the
// mask, so an ARM64 mask on this x86 and x64 payload writes the plain files and no module.
TEST_F(ModuleInstall, WritesTheFittingModulesAndEveryPlainFile) {
  EXPECT_EQ(ReadPayloadModules(module), kModulesX86 | kModulesX64);
  const std::string fixtures = TestDirectory() + "fixtures\\";
  const std::vector<unsigned char> m32 = ReadFileBytes(fixtures + "module32.dll");
  const std::vector<unsigned char> m64 = ReadFileBytes(fixtures + "module64.dll");
  const std::vector<unsigned char> helper = ReadFileBytes(fixtures + "host64.exe");
  struct {
    unsigned modules;
    std::vector<std::string> files;
  } const cases[] = {
      {kModulesX64, {"Read Me.txt", "Render.exe", "Tesserella3d X64.8bf"}},
      {kModulesX86, {"Read Me.txt", "Render.exe", "Tesserella3d.8bf"}},
      {kModulesArm64, {"Read Me.txt", "Render.exe"}},
      {kModulesAll, {"Read Me.txt", "Render.exe", "Tesserella3d X64.8bf", "Tesserella3d.8bf"}},
  };
  for (const auto& c : cases) {
    ScratchFolder folder("module_install");
    // The component array is passed as constructed, so the install covers only the payload's own
    // files.
    PayloadComponent none[kComponentSlotCount];
    InstallFailure failure;
    HeldFolder held;
    // HoldFolder gives 0 on success. The held folder is released before the listing so the folder
    // is read as installation left it.
    ASSERT_EQ(HoldFolder(folder.path().c_str(), &held), 0u);
    EXPECT_TRUE(InstallPayload(held, none, &failure, c.modules)) << failure.fileName;
    ReleaseFolder(&held);
    // The expected lists are in name order, and the x64 module's name sorts before the x86 one.
    EXPECT_EQ(ListFolder(folder.path()), c.files) << "modules " << c.modules;
    if (c.modules & kModulesX86) {
      EXPECT_EQ(ReadFileBytes(folder.path() + "Tesserella3d.8bf"), m32);
    }
    if (c.modules & kModulesX64) {
      EXPECT_EQ(ReadFileBytes(folder.path() + "Tesserella3d X64.8bf"), m64);
    }
    // Render.exe must match the x64 host fixture byte for byte under every mask, even the x86 one,
    // because it is a plain file and not a module.
    EXPECT_EQ(ReadFileBytes(folder.path() + "Render.exe"), helper) << "the x64 helper, modules " << c.modules;
  }
}

}  // namespace
