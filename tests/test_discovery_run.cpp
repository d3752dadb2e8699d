// The whole discovery run against a registry and folders prepared the way
// image editors leave them. Uses the fixed vendor and host keys: runs
// serially.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "discovery/discovery_run.h"
#include "discovery/registry_scan.h"
#include "discovery_support.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char* const kVendors[] = {"quenwold", "adobe", "corel", "jasc", "xara"};
const char kFireworks[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe";

void DeleteDiscoveryKeys() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    registryTestView = view;
    for (const char* vendor : kVendors) {
      const std::string key = std::string("software\\") + vendor;
      DeleteRegistryTree(HKEY_CURRENT_USER, key.c_str());
      DeleteRegistryTree(HKEY_LOCAL_MACHINE, key.c_str());
      DeleteRegistryTree(HKEY_USERS, (".default\\" + key).c_str());
    }
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kFireworks);
  }
  DeleteRegistryTree(HKEY_CLASSES_ROOT, "PI3.Image");
  DeleteRegistryTree(HKEY_CLASSES_ROOT, "PainterFile");
}

std::string Record(const std::string& text) {
  return std::string("\x80", 1) + char(text.size()) + text + std::string(1, '\0');
}

class DiscoveryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteDiscoveryKeys();
    ResetCandidateList();
    std::memset(workPath, '#', sizeof workPath);
  }
  void TearDown() override {
    DeleteDiscoveryKeys();
    ResetCandidateList();
  }
  // Runs the discovery, expecting it to write nothing past workPath and to
  // leave the value cursor at 0.
  void RunDiscoveryWithinWorkPathAndCursorReset(DiscoveryPass* pass = nullptr) {
    workPath[0] = '\0';
    RunDiscovery(workPath, pass);
    EXPECT_EQ(std::string(workPath + kWorkPathSize, 8), std::string(8, '#'));
    EXPECT_EQ(valueCursor, 0);
  }

  ScratchFolder scratch{"run"};
  const std::string listed = "C:\\Qwtest\\Run\\";
  char workPath[kWorkPathSize + 8];
};

TEST_F(DiscoveryRunTest, NothingRegisteredFindsNothing) {
  RunDiscoveryWithinWorkPathAndCursorReset();
  EXPECT_TRUE(ListedCandidatesAndStraySlots().empty());
}

TEST_F(DiscoveryRunTest, FindsTheEditorsFoldersInOrder) {
  const std::string s = scratch.path();
  scratch.Folder("PS\\Plug-Ins\\Quenwold");
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Quenwold\\Tesserella", "PluginDir", s + "PS\\Plug-Ins\\Quenwold");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Quenwold\\Hosts\\iGrafx", "Plugins", scratch.Folder("iGrafx\\Plugins"));
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Quenwold\\Setup", "InstallDir", scratch.Folder("Setup"));

  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\9.0", "PluginPath", s + "PS\\Plug-Ins");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\10.0", "PluginPath",
                      scratch.Folder("PS10\\Plug-Ins") + "\\");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\10.0", "ApplicationPath", scratch.Folder("PS10"));
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Illustrator\\10", "PluginsDir",
                      scratch.Folder("Illustrator\\Plug-ins"));
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Corel\\Paint Shop Pro\\8", "Directory1", scratch.Folder("PSP8\\Plugins"));
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Jasc\\Paint Shop Pro\\7\\Filters", "Directory2",
                      "\"" + scratch.Folder("PSP7\\Filters") + "\"");
  // Corel and Jasc keys outside Paint Shop Pro are not read for plug-ins.
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Corel\\Draw\\12", "PluginDir", scratch.Folder("Draw\\Plugins"));
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Jasc\\Animation Shop\\3", "Directory1",
                      scratch.Folder("Animation Shop\\Plugins"));
  WriteRegistryString(HKEY_USERS, ".DEFAULT\\Software\\Xara\\XaraX\\Plugins", "Path", scratch.Folder("XaraX\\Plug-ins"));
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Xara\\Xara Webstyle", "PluginPath", scratch.Folder("Webstyle"));

  scratch.Folder("Fireworks\\Plug-Ins");
  WriteRegistryString(HKEY_LOCAL_MACHINE, kFireworks, "", s + "Fireworks\\Fireworks.exe");
  // Its "plugin" folder beside a look-alike that a wrong name would find.
  scratch.Folder("PhotoImpact\\Plugin");
  scratch.Folder("PhotoImpact\\Plugins");
  WriteRegistryString(HKEY_CLASSES_ROOT, "PI3.Image\\shell\\open\\command", "",
                      "\"" + s + "PhotoImpact\\iedit.exe\" \"%1\"");
  WriteRegistryString(HKEY_CLASSES_ROOT, "PainterFile\\shell\\open\\command", "",
                      s + "Painter\\Painter.exe \"%1\"");
  WriteFileBytes(scratch.Folder("Painter") + "\\painter.set",
                 std::string("PSET\x01\x80", 6) + Record(scratch.Folder("Painter\\Plugins")) + Record(scratch.Folder("Other")));

  DiscoveryPass pass;
  RunDiscoveryWithinWorkPathAndCursorReset(&pass);
  EXPECT_EQ(ListedCandidatesAndStraySlots(), (std::vector<Listed>{
                                    {listed + "Ps\\Plug-Ins\\", 1},
                                    {listed + "Igrafx\\Plugins\\", 0},
                                    {listed + "Ps10\\Plug-Ins\\", 1},
                                    {listed + "Psp8\\Plugins\\", 1},
                                    {listed + "Psp7\\Filters\\", 1},
                                    {listed + "Xarax\\Plug-Ins\\", 1},
                                    {listed + "Fireworks\\Plug-Ins\\", 1},
                                    {listed + "Photoimpact\\Plugin\\", 1},
                                    {listed + "Painter\\Plugins\\", 1},
                                }));
  // The machine's keys were read in the 32-bit view; the user's hives, the
  // file classes and the settings file belong to no view.
  const uint32_t m = KEY_WOW64_32KEY;
  EXPECT_EQ(ListedViews(pass), (std::vector<uint32_t>{m, m, m, m, 0, 0, m, 0, 0}));
  // The programs the registry names beside them: a program folder, the
  // program path, the programs of the open commands.
  EXPECT_EQ(ListedPrograms(pass), (std::vector<std::string>{"", "", s + "PS10", "", "", "", s + "Fireworks\\Fireworks.exe",
                                                            s + "PhotoImpact\\iedit.exe", s + "Painter\\Painter.exe"}));
  // Without a pass the list is the same.
  const std::vector<Listed> withPass = ListedCandidatesAndStraySlots();
  ResetCandidateList();
  RunDiscoveryWithinWorkPathAndCursorReset();
  EXPECT_EQ(ListedCandidatesAndStraySlots(), withPass);
}

// Whether HKEY_LOCAL_MACHINE\Software has two views here: 64-bit Windows,
// whichever build runs (the native stand-in has one registry).
bool TwoViews() {
#if !defined(_WIN32)
  return false;
#elif defined(_WIN64)
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// On 64-bit Windows: a 32-bit editor's keys are in the 32-bit view of
// HKEY_LOCAL_MACHINE\Software, a 64-bit editor's in the 64-bit view. Read
// first, the 64-bit view's folders lead; the 32-bit run adds the rest, each
// folder once, with the views it was named in.
TEST_F(DiscoveryRunTest, The64BitViewReadFirstLeadsAndEachFolderKeepsBothViews) {
  if (!TwoViews()) GTEST_SKIP() << "32-bit Windows has one registry view";
  const std::string s = scratch.path();
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\60.0\\PluginPath", "",
                      scratch.Folder("CS6\\Plug-ins") + "\\");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\9.0", "PluginPath", scratch.Folder("Both"));
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Adobe\\Photoshop\\Shared", "PluginPath", scratch.Folder("User"));
  registryTestView = KEY_WOW64_64KEY;
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\180.0\\PluginPath", "",
                      scratch.Folder("PS2024\\Plug-ins"));
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\180.0", "ApplicationPath", s + "PS2024\\");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\9.0", "PluginPath", s + "Both");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\7.0", "PluginPath", s + "User");
  registryTestView = KEY_WOW64_32KEY;

  DiscoveryPass pass;
  workPath[0] = '\0';
  RunDiscoveryIn64BitView(workPath, pass);
  EXPECT_EQ(pass.view, REGSAM(KEY_WOW64_32KEY));
  EXPECT_EQ(ListedCandidatesAndStraySlots(), (std::vector<Listed>{
                                    {listed + "Ps2024\\Plug-Ins\\", 1},
                                    {listed + "User\\", 1},
                                    {listed + "Both\\", 1},
                                }));
  RunDiscoveryWithinWorkPathAndCursorReset(&pass);
  EXPECT_EQ(ListedCandidatesAndStraySlots(), (std::vector<Listed>{
                                    {listed + "Ps2024\\Plug-Ins\\", 1},
                                    {listed + "User\\", 1},
                                    {listed + "Both\\", 1},
                                    {listed + "Cs6\\Plug-Ins\\", 1},
                                }));
  const uint32_t v32 = KEY_WOW64_32KEY, v64 = KEY_WOW64_64KEY;
  EXPECT_EQ(ListedViews(pass), (std::vector<uint32_t>{v64, v64, v32 | v64, v32}));
  EXPECT_EQ(ListedPrograms(pass)[0], s + "PS2024\\");
}

// A list of twenty: the folders the pass's filter refuses take no slot, so
// the ones after them still fit; with the 64-bit view read first, today's
// editor leads however many old ones the 32-bit view names.
bool RefuseGone(const char* folder, const FolderOrigin& origin, const void* context) {
  ++*static_cast<int*>(const_cast<void*>(context));
  EXPECT_NE(origin.machineViews, 0u) << folder;
  return std::strstr(folder, "\\Gone") == nullptr;
}

TEST_F(DiscoveryRunTest, AFullListSpendsNoSlotOnRefusedFoldersAndLetsThe64BitViewLead) {
  const bool twoViews = TwoViews();
  std::vector<Listed> expected;
  if (twoViews) {
    registryTestView = KEY_WOW64_64KEY;
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\180.0", "PluginPath",
                        scratch.Folder("PS2024\\Plug-ins"));
    registryTestView = KEY_WOW64_32KEY;
    expected.push_back({listed + "Ps2024\\Plug-Ins\\", 1});
  }
  for (int i = 10; i < 34; ++i) {
    const std::string n = std::to_string(i);
    WriteRegistryString(HKEY_LOCAL_MACHINE, ("Software\\Adobe\\Photoshop\\Gone " + n).c_str(), "PluginPath",
                        scratch.Folder("Gone" + n));
    WriteRegistryString(HKEY_LOCAL_MACHINE, ("Software\\Adobe\\Photoshop\\Old " + n).c_str(), "PluginPath",
                        scratch.Folder("Old" + n));
    if (expected.size() < size_t(kFolderSlotCount)) expected.push_back({listed + "Old" + n + "\\", 1});
  }
  int asked = 0;
  DiscoveryPass pass;
  pass.accept = RefuseGone;
  pass.context = &asked;
  workPath[0] = '\0';
  if (twoViews) RunDiscoveryIn64BitView(workPath, pass);
  RunDiscoveryWithinWorkPathAndCursorReset(&pass);
  EXPECT_EQ(ListedCandidatesAndStraySlots(), expected);
  EXPECT_GE(asked, 24 + kFolderSlotCount) << "every new folder is offered to the filter";
}

// Hostile contents under the keys the installer reads change nothing but
// the list, and the list gets only what names a real folder.
TEST_F(DiscoveryRunTest, HostileContentsOnlyAffectTheList) {
  const std::string s = scratch.path();
  const char* key = "Software\\Adobe\\Photoshop\\Plugins";
  WriteRegistryValue(HKEY_CURRENT_USER, key, "a", REG_SZ, "C:" + std::string(254, '\\'));
  WriteRegistryValue(HKEY_CURRENT_USER, key, "b", REG_SZ, std::string(256, '\xFC'));
  WriteRegistryValue(HKEY_CURRENT_USER, key, "c", REG_SZ, std::string(255, ' ') + "C");
  WriteRegistryValue(HKEY_CURRENT_USER, key, "d", REG_MULTI_SZ, std::string("C:\\\0D:\\\0\0", 9));
  WriteRegistryValue(HKEY_CURRENT_USER, key, "e", REG_DWORD, std::string("\x43\x3A\x5C\x00", 4));
  WriteRegistryValue(HKEY_CURRENT_USER, key, "f", REG_SZ, std::string("\0C:\\x", 5));
  WriteRegistryString(HKEY_CURRENT_USER, key, "g", std::string(100, '"') + scratch.Folder("Real") + std::string(40, '"'));
  std::string deep = "Software\\Adobe\\Photoshop";
  for (int level = 0; level < 40; ++level) deep += "\\" + std::string(6, char('a' + level % 26));
  WriteRegistryString(HKEY_CURRENT_USER, deep.c_str(), "plugin", scratch.Folder("Deep"));
  WriteRegistryString(HKEY_LOCAL_MACHINE, kFireworks, "", "C:" + std::string(250, '\\'));
  WriteRegistryValue(HKEY_CLASSES_ROOT, "PI3.Image\\shell\\open\\command", "", REG_SZ, std::string(256, 'C'));
  WriteRegistryString(HKEY_CLASSES_ROOT, "PainterFile\\shell\\open\\command", "", s + "Painter\\p.exe");
  std::string settings;
  for (int i = 0; i < 2000; ++i) settings += std::string("\x80\xFF" "C:\\", 5) + std::string(300, 'x');
  WriteFileBytes(scratch.Folder("Painter") + "\\painter.set", settings);

  RunDiscoveryWithinWorkPathAndCursorReset();
  EXPECT_EQ(ListedCandidatesAndStraySlots(), (std::vector<Listed>{{listed + "Real\\", 1}}));
}

}  // namespace
