// Payload installation against the real file system and registry of the
// test prefix. The test executable carries its own payload entries; other
// payload sets live in resource-only DLLs, and the shipped executable is
// loaded as a data file to check what it really carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "install/install_report.h"
#include "install/instance.h"
#include "install/folder_security.h"
#include "install/journal.h"
#include "install/payload.h"
#include "install/payload_check.h"
#include "install/safe_write.h"
#include "base/bounded_text.h"
#include "base/system_error.h"
#include "res/resource_ids.h"
#include "test_support.h"
#include "tools/payload_sum.h"

#ifdef _WIN32
#include <sddl.h>
#endif

using namespace testing_support;

namespace {

const char* const kPayloadType = MAKEINTRESOURCEA(RT_PAYLOAD);

struct DecodeCase {
  const char* name;
  const char* decoded;
};

TEST(DecodePayloadName, RestoresCaseSpacesAndDropsColons) {
  const DecodeCase cases[] = {
      {"TESSERELLA3:D.8BF", "Tesserella3d.8bf"},
      {"TESSERELLA3D.8BF", "Tesserella3D.8bf"},
      {"PRESETS__SKETCHESBIN", "PresetsSketchesbin"},
      {"PRESETS__PATTERNS:BIN", "PresetsPatternsbin"},
      {"PRESETS__SKETCHES.BIN", "PresetsSketches.bin"},
      {"MY_FILTER_2.8BF", "My Filter 2.8bf"},
      {"OLD_MASTER'S_BRUSH.8BF", "Old Master's Brush.8bf"},
      {"ABC___DEF", "Abc Def"},
      {"A::B", "A:b"},
      {"X8Y", "X8y"},
      {"X9Y", "X9Y"},
      {"_AB", " Ab"},
      {"A_", "A_"},
      {"Q", "Q"},
      {"q", "Q"},
      {"", ""},
      // A double underscore that ends the text leaves nothing to upper-case.
      {"AB__", "Ab"},
      {"A__", "A"},
      // Bytes outside ASCII are not letters: kept as they are.
      {"CAF\xC9_NOIR", "Caf\xC9 Noir"},
      {"\xC9T\xC9", "\xC9T\xC9"},
  };
  for (const DecodeCase& c : cases) {
    char text[64];
    std::strcpy(text, c.name);
    EXPECT_STREQ(DecodePayloadName(text), c.decoded) << "name " << c.name;
    EXPECT_EQ(DecodePayloadName(text), text);
  }
}

const char kPenwright[] = "Software\\Quenwold\\Penwright";
const char kLoomwise[] = "Software\\Quenwold\\Loomwise";

class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (CandidateFolder& slot : exclusionList) slot = CandidateFolder();
    ClearRegistry();
    savedInstance = appInstance;
  }
  void TearDown() override {
    appInstance = savedInstance;
    openPayloadFile = OpenInFolder;
    movePayloadFile = RenameInFolder;
    flushPayloadFile = FlushFileBuffers;
    breakAttempt = nullptr;
    onlyAdministratorsChange = OnlyAdministratorsMayChange;
    for (HMODULE module : modules) FreeLibrary(module);
    ClearRegistry();
  }
  static void ClearRegistry() {
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Quenwold");
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Quenwold");
  }
  // Makes a module from the test folder (or the shipped executable) the one
  // whose payload is installed.
  HMODULE UsePayloadOf(const std::string& file) {
    HMODULE module = LoadLibraryExA((TestDirectory() + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << file;
    modules.push_back(module);
    appInstance = module;
    return module;
  }
  // Installs into an existing folder, held as the dialog holds it.
  bool Install(const std::string& folder, InstallFailure* failure,
               const PayloadComponent* components = nullptr, LeftForRestart* left = nullptr) {
    PayloadComponent none[kComponentSlotCount];
    HeldFolder held;
    if (const DWORD error = HoldFolder(folder.c_str(), &held)) {
      *failure = InstallFailure();
      failure->folderUnusable = true;
      failure->error = error;
      return false;
    }
    const bool done = InstallPayload(held, components ? components : none, failure, kModulesAll, left);
    ReleaseFolder(&held);
    return done;
  }
  // Expects, in both hives, `count` values named prefix01.. of `size` bytes
  // each, equal to consecutive blocks of `block`, and no value after them.
  void ExpectPresetRecordsInBothHives(const char* subKey, const char* prefix, int count, size_t size,
                     const std::vector<unsigned char>& block) {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (int k = 0; k <= count; ++k) {
        char name[20];
        wsprintfA(name, "%s%02d", prefix, k + 1);
        DWORD type = 0;
        std::vector<unsigned char> data;
        bool present = ReadRegistryValue(hive, subKey, name, &type, &data);
        if (k == count) {
          EXPECT_FALSE(present) << name << " should not exist";
          continue;
        }
        ASSERT_TRUE(present) << name;
        EXPECT_EQ(type, DWORD(REG_BINARY)) << name;
        ASSERT_EQ(data.size(), size) << name;
        ASSERT_GE(block.size(), (k + 1) * size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin() + k * size)) << name;
      }
    }
  }

  HINSTANCE savedInstance = nullptr;
  std::vector<HMODULE> modules;
};

std::string Text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool KeyExists(HKEY hive, const char* subKey) {
  HKEY key;
  if (RegOpenKeyExA(hive, subKey, 0, KEY_READ | ViewOf(hive), &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST_F(PayloadTest, WritesFilesAndStoresPresetRecordsInBothHives) {
  ScratchFolder folder("payload_all");
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;

  HMODULE self = GetModuleHandleA(nullptr);
  // Preset entries become registry values only; the look-alike and the
  // ordinary file are files; the numeric id is skipped.
  EXPECT_EQ(ListFolder(folder.path()),
            (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
  EXPECT_EQ(ReadFileBytes(folder.path() + "My Filter 2.8bf"),
            ResourceBytes(self, "MY_FILTER_2.8BF", kPayloadType));
  EXPECT_EQ(ReadFileBytes(folder.path() + "PresetsSketches.bin").size(), 3000u);

  ExpectPresetRecordsInBothHives(kPenwright, "Portrait", 12, 64, ResourceBytes(self, "PRESETS__SKETCHESBIN", kPayloadType));
  ExpectPresetRecordsInBothHives(kLoomwise, "Bouquet", 16, 128, ResourceBytes(self, "PRESETS__BOUQUETS:BIN", kPayloadType));
  ExpectPresetRecordsInBothHives(kLoomwise, "Patterns", 12, 128, ResourceBytes(self, "PRESETS__PATTERNSBIN", kPayloadType));
}

TEST_F(PayloadTest, FirstMatchingMarkerInTableOrderDecidesTheKind) {
  HMODULE module = UsePayloadOf("payload_order.dll");
  ScratchFolder folder("payload_order");
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure));
  ExpectPresetRecordsInBothHives(kPenwright, "Portrait", 12, 64,
                ResourceBytes(module, "PRESETS__PATTERNSBIN__PRESETS__SKETCHESBIN", kPayloadType));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLoomwise));
  EXPECT_TRUE(ListFolder(folder.path()).empty());
}

TEST_F(PayloadTest, ShortPresetBlockWritesOnlyItsWholeRecords) {
  HMODULE module = UsePayloadOf("payload_short.dll");
  ScratchFolder folder("payload_short");
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure));
  std::vector<unsigned char> block = ResourceBytes(module, "PRESETS__SKETCHESBIN", kPayloadType);
  ASSERT_EQ(block.size(), 202u);
  ExpectPresetRecordsInBothHives(kPenwright, "Portrait", 3, 64, block);
}

TEST_F(PayloadTest, ExclusionIsACaseSensitiveSubstringOfTheDecodedName) {
  ScratchFolder folder("payload_excluded");
  PayloadComponent components[kComponentSlotCount];
  components[0] = {true, "Presets", 0};  // deselected: drops every preset name
  components[1] = {true, "My filter", 0};  // wrong case: excludes nothing
  components[2] = {true, "2.8bf", 3};    // selected: not a key
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure, components));

  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf"}));
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const char* key : {kPenwright, kLoomwise}) EXPECT_FALSE(KeyExists(hive, key)) << key;
  EXPECT_STREQ(exclusionList[0].path, "Presets");
  EXPECT_STREQ(exclusionList[1].path, "My filter");
  EXPECT_EQ(exclusionList[2].path[0], '\0');

  // Trying again (another folder after a failure) adds no second copies.
  ASSERT_TRUE(Install(folder.path(), &failure, components));
  EXPECT_EQ(exclusionList[2].path[0], '\0');
}

TEST_F(PayloadTest, ATwentyFirstExclusionKeyIsDropped) {
  for (int i = 0; i < kFolderSlotCount; ++i) {
    char key[8];
    wsprintfA(key, "k%02d", i);
    AddExclusion(key);
  }
  AddExclusion("My Filter");
  EXPECT_STREQ(exclusionList[19].path, "k19");
  for (const CandidateFolder& slot : exclusionList) EXPECT_STRNE(slot.path, "My Filter");
}

// The user unticks a component, the installation fails, the user ticks it
// again and picks another folder: the component is installed there.
TEST_F(PayloadTest, ExclusionsOfAFailedAttemptDoNotOutliveIt) {
  ScratchFolder blocked("payload_retry_blocked"), good("payload_retry_good");
  CreateDirectoryA((blocked.path() + "PresetsSketches.bin").c_str(), nullptr);
  PayloadComponent components[kComponentSlotCount];
  components[0] = {true, "My Filter", 0};
  components[1] = {true, "Presets", 2};
  InstallFailure failure;
  ASSERT_FALSE(Install(blocked.path(), &failure, components));
  EXPECT_STREQ(failure.fileName, "PresetsSketches.bin");
  EXPECT_FALSE(FileExists(blocked.path() + "My Filter 2.8bf"));

  components[0].value = 2;
  components[1].value = 0;
  EXPECT_TRUE(Install(good.path(), &failure, components)) << failure.fileName;
  EXPECT_EQ(ListFolder(good.path()), (std::vector<std::string>{"My Filter 2.8bf"}));
  EXPECT_EQ(ReadFileBytes(good.path() + "My Filter 2.8bf"),
            ResourceBytes(GetModuleHandleA(nullptr), "MY_FILTER_2.8BF", kPayloadType));
  EXPECT_STREQ(exclusionList[0].path, "Presets");
  EXPECT_EQ(exclusionList[1].path[0], '\0');
}

// Whatever the names decode to, files go into the target folder itself and
// nowhere else.
TEST_F(PayloadTest, NamesThatAreNoPlainFileNameAreRefused) {
  HMODULE module = UsePayloadOf("payload_names.dll");
  ScratchFolder folder("payload_names");
  const std::string target = folder.Folder("Target\\");
  InstallFailure failure;
  EXPECT_FALSE(Install(target, &failure));
  EXPECT_STREQ(failure.fileName, "...");
  EXPECT_EQ(failure.error, DWORD(ERROR_INVALID_NAME));
  EXPECT_TRUE(ListFolder(target).empty()) << "every file or none";
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Target"}));
  (void)module;
}

TEST_F(PayloadTest, OverwritesAnExistingFile) {
  ScratchFolder folder("payload_overwrite");
  WriteFileBytes(folder.path() + "My Filter 2.8bf", std::string(10000, 'x'));
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure));
  EXPECT_EQ(ReadFileBytes(folder.path() + "My Filter 2.8bf"),
            ResourceBytes(GetModuleHandleA(nullptr), "MY_FILTER_2.8BF", kPayloadType));
}


// A read-only old copy is replaced like any other: moved aside, and gone
// at the end, not left behind as if a program held it.
TEST_F(PayloadTest, ReadOnlyOldCopyIsReplacedAndNotTakenForInUse) {
  ScratchFolder folder("payload_read_only");
  const std::string target = folder.path() + "My Filter 2.8bf";
  WriteFileBytes(target, "the read-only copy the user had");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  InstallFailure failure;
  LeftForRestart left;
  EXPECT_TRUE(Install(folder.path(), &failure, nullptr, &left)) << failure.fileName << " " << failure.error;
  EXPECT_EQ(left.count, 0) << "the old copy was left as if in use: " << left.asidePath;
  EXPECT_EQ(ReadFileBytes(target), ResourceBytes(GetModuleHandleA(nullptr), "MY_FILTER_2.8BF", kPayloadType));
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The held folder's path text names another folder (as the ANSI spelling
// of a full-width letter names the plain one, where a link can stand): the
// files go into the folder held, by its handle, and the other folder keeps
// what it holds.
TEST_F(PayloadTest, FilesGoIntoTheHeldFolderWhateverItsPathTextNames) {
  UsePayloadOf("..\\QuenwoldSetup.exe");
  ScratchFolder scratch("payload_path_text");
  const std::string held = scratch.Folder("Held\\"), other = scratch.Folder("Other\\");
  WriteFileBytes(other + "Tesserella3d.8bf", "another folder's file");
  WriteFileBytes(held + "Tesserella3d.8bf", "the copy the user had");
  HeldFolder folder;
  ASSERT_EQ(HoldFolder(held.c_str(), &folder), 0u);
  CopyText(folder.path, sizeof folder.path, other.substr(0, other.size() - 1).c_str());
  PayloadComponent none[kComponentSlotCount];
  InstallFailure failure;
  EXPECT_TRUE(InstallPayload(folder, none, &failure)) << failure.fileName << " " << failure.error;
  ReleaseFolder(&folder);
  EXPECT_EQ(Text(ReadFileBytes(other + "Tesserella3d.8bf")), "another folder's file");
  EXPECT_EQ(ListFolder(other), (std::vector<std::string>{"Tesserella3d.8bf"}));
  EXPECT_EQ(ReadFileBytes(held + "Tesserella3d.8bf").size(), 180224u);
  EXPECT_EQ(ListFolder(held), (std::vector<std::string>{"Tesserella3d.8bf"}));
}

// Earlier installers wrote through a partial file named like the final one
// with its first character changed ("~esserella3d.8bf"), opened whatever
// stood there and deleted by that name. Nothing there is touched now: not a
// user's file, not a hard link's other file outside the folder, and a
// folder there does not stop the installation.
TEST_F(PayloadTest, WhatStandsAtThePredictablePartialNameIsLeftAlone) {
  HMODULE shipped = UsePayloadOf("..\\QuenwoldSetup.exe");
  const std::vector<unsigned char> plugin = ResourceBytes(shipped, "TESSERELLA3:D.8BF", kPayloadType);
  ScratchFolder scratch("payload_planted");
  const std::string outside = scratch.Folder("Elsewhere\\") + "win.ini";
  WriteFileBytes(outside, "a file outside the plug-in folder");
  enum class Planted { kUserFile, kHardLink, kFolder };
  const struct {
    const char* folder;
    Planted what;
  } cases[] = {{"UserFile", Planted::kUserFile}, {"HardLink", Planted::kHardLink}, {"Folder", Planted::kFolder}};
  for (const auto& c : cases) {
    const std::string folder = scratch.Folder(std::string(c.folder) + "\\");
    const std::string planted = folder + "~esserella3d.8bf";
    if (c.what == Planted::kUserFile) WriteFileBytes(planted, "the user's own file");
    if (c.what == Planted::kHardLink) {
      ASSERT_TRUE(CreateHardLinkA(planted.c_str(), outside.c_str(), nullptr));
    }
    if (c.what == Planted::kFolder) {
      ASSERT_TRUE(CreateDirectoryA(planted.c_str(), nullptr));
    }

    InstallFailure failure;
    EXPECT_TRUE(Install(folder, &failure)) << c.folder << ": " << failure.fileName << " " << failure.error;
    EXPECT_EQ(ReadFileBytes(folder + "Tesserella3d.8bf"), plugin) << c.folder;
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"Tesserella3d.8bf", "~esserella3d.8bf"})) << c.folder;
    if (c.what == Planted::kUserFile) {
      EXPECT_EQ(Text(ReadFileBytes(planted)), "the user's own file");
    }
    if (c.what == Planted::kHardLink) {
      for (const std::string& name : {outside, planted}) {
        const std::string now = Text(ReadFileBytes(name));
        EXPECT_TRUE(now == "a file outside the plug-in folder")
            << name << " now holds " << now.size() << " bytes: " << now.substr(0, 40);
      }
    }
    if (c.what == Planted::kFolder) {
      EXPECT_TRUE(FolderExists(planted));
    }
  }
}

// Each name is the other's partial file name in that old scheme: the
// second entry must not overwrite the first.
TEST_F(PayloadTest, EntriesNamedLikeEachOthersPartialFileAreBothInstalled) {
  HMODULE module = UsePayloadOf("payload_tilde.dll");
  ScratchFolder folder("payload_tilde");
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"$x", "~x"}));
  EXPECT_EQ(ReadFileBytes(folder.path() + "$x"), ResourceBytes(module, "$:X", kPayloadType));
  EXPECT_EQ(ReadFileBytes(folder.path() + "~x"), ResourceBytes(module, "~:X", kPayloadType));
}

// Another program puts a file of its own at the very name the partial file
// is about to take: that file keeps its bytes, and another name is used.
std::vector<std::string> partialNames;
std::string PathIn(HANDLE folder, const char* name) {
  char path[MAX_PATH];
  EXPECT_EQ(FinalPathOf(folder, path, sizeof path), 0u);
  return std::string(path) + "\\" + name;
}
DWORD PlantBeforeCreating(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share,
                          HANDLE* opened, PSECURITY_DESCRIPTOR security) {
  if (how == FolderEntry::kCreateFile) {
    const std::string path = PathIn(folder, name);
    if (partialNames.empty()) WriteFileBytes(path, "planted at the name about to be used");
    partialNames.push_back(path);
  }
  return OpenInFolder(folder, name, how, access, share, opened, security);
}

TEST_F(PayloadTest, AFilePlantedAtThePartialFilesNameKeepsItsBytes) {
  UsePayloadOf("payload_tilde.dll");
  ScratchFolder folder("payload_planted_at_name");
  partialNames.clear();
  openPayloadFile = PlantBeforeCreating;
  InstallFailure failure;
  EXPECT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  ASSERT_GE(partialNames.size(), 3u) << "the planted name must be passed over for another";
  EXPECT_EQ(Text(ReadFileBytes(partialNames[0])), "planted at the name about to be used");
  EXPECT_EQ(ListFolder(folder.path()).size(), 3u) << "the two files and the planted one";
}

// Short names leave few partial names to choose from ("~" and one letter
// or digit for a two-character name): a partial file must never take a
// name the installation itself is about to place, or it would stand in
// that file's way as if another program held it.
TEST_F(PayloadTest, PartialFilesNeverTakeTheInstallationsOwnNames) {
  HMODULE module = UsePayloadOf("payload_tilde.dll");
  ScratchFolder folder("payload_short_names");
  openPayloadFile = [](HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share, HANDLE* opened,
                       PSECURITY_DESCRIPTOR security) -> DWORD {
    if (how == FolderEntry::kCreateFile) partialNames.push_back(PathIn(folder, name));
    return OpenInFolder(folder, name, how, access, share, opened, security);
  };
  partialNames.clear();
  // With 36 names to choose from, a hundred runs would meet "~x" almost surely.
  for (int run = 0; run < 100; ++run) {
    InstallFailure failure;
    ASSERT_TRUE(Install(folder.path(), &failure)) << "run " << run << ": " << failure.fileName << " " << failure.error;
  }
  for (const std::string& partial : partialNames) {
    const std::string name = partial.substr(folder.path().size());
    EXPECT_TRUE(name != "$x" && name != "~x") << "a partial file took the name " << name;
  }
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"$x", "~x"}));
  EXPECT_EQ(ReadFileBytes(folder.path() + "~x"), ResourceBytes(module, "~:X", kPayloadType));
}

// Between writing and renaming, the partial file is moved aside and another
// file is put at its former name (as when its folder is swapped for another
// under it); then the rename fails. The partial file is disposed of
// wherever it went, and the file at its former name and the user's old
// copy are left alone.
struct InterferingUpdate {
  static std::string formerName;
  static std::string finalName;
  static HANDLE partial;
  static DWORD Move(HANDLE file, HANDLE folder, const char* name, bool replace) {
    // Every move of the new file into place fails; the old copy's moves go
    // through. The first time, the new file is moved and its name taken.
    if (finalName != name || (partial && file != partial)) return RenameInFolder(file, folder, name, replace);
    if (!partial) {
      partial = file;
      char resolved[MAX_PATH];
      EXPECT_EQ(FinalPathOf(file, resolved, sizeof resolved), 0u);
      formerName = resolved;
      EXPECT_EQ(RenameInFolder(file, folder, "moved aside", false), 0u);
      WriteFileBytes(formerName, "put there meanwhile");
    }
    return ERROR_ACCESS_DENIED;
  }
};
std::string InterferingUpdate::formerName;
std::string InterferingUpdate::finalName;
HANDLE InterferingUpdate::partial;

TEST_F(PayloadTest, FailureBetweenWritingAndRenamingTouchesNothingButThePartialFile) {
  UsePayloadOf("..\\QuenwoldSetup.exe");
  ScratchFolder folder("payload_interfered");
  WriteFileBytes(folder.path() + "Tesserella3d.8bf", "the copy the user had");
  InterferingUpdate::finalName = "Tesserella3d.8bf";
  InterferingUpdate::partial = nullptr;
  movePayloadFile = InterferingUpdate::Move;
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));

  EXPECT_STREQ(failure.fileName, "Tesserella3d.8bf");
  EXPECT_EQ(failure.error, DWORD(ERROR_ACCESS_DENIED));
  const std::string former = InterferingUpdate::formerName;
  ASSERT_EQ(former.rfind(folder.path(), 0), 0u) << former;
  const std::string formerName = former.substr(folder.path().size());
  EXPECT_EQ(formerName.size(), std::string("Tesserella3d.8bf").size()) << formerName;
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Tesserella3d.8bf", formerName}));
  EXPECT_EQ(Text(ReadFileBytes(former)), "put there meanwhile");
  EXPECT_EQ(Text(ReadFileBytes(folder.path() + "Tesserella3d.8bf")), "the copy the user had");
}

// Another program gives the partial file a second name elsewhere while it
// is written (the seam shares the file so that it can): the file is not
// moved into place, and no partial file stays in the folder.
const std::string* secondName;
DWORD CreateAndLinkElsewhere(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD,
                             HANDLE* opened, PSECURITY_DESCRIPTOR security) {
  const DWORD error = OpenInFolder(folder, name, how, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   opened, security);
  if (!error && how == FolderEntry::kCreateFile) {
    EXPECT_TRUE(CreateHardLinkA(secondName->c_str(), PathIn(folder, name).c_str(), nullptr)) << GetLastError();
  }
  return error;
}

TEST_F(PayloadTest, PartialFileLinkedElsewhereIsNotMovedIntoPlace) {
  UsePayloadOf("..\\QuenwoldSetup.exe");
  ScratchFolder scratch("payload_linked_partial");
  const std::string folder = scratch.Folder("Plug-Ins\\"), elsewhere = scratch.path() + "second name";
  secondName = &elsewhere;
  openPayloadFile = CreateAndLinkElsewhere;
  InstallFailure failure;
  EXPECT_FALSE(Install(folder, &failure));
  EXPECT_STREQ(failure.fileName, "Tesserella3d.8bf");
  EXPECT_EQ(failure.error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(ListFolder(folder).empty());
  EXPECT_EQ(ReadFileBytes(elsewhere).size(), 0u) << "not a byte is written into a file linked elsewhere";
}

TEST_F(PayloadTest, ShippedExecutableInstallsTesserella3d) {
  HMODULE shipped = UsePayloadOf("..\\QuenwoldSetup.exe");
  std::vector<unsigned char> embedded = ResourceBytes(shipped, "TESSERELLA3:D.8BF", kPayloadType);
  ASSERT_EQ(embedded.size(), 180224u);

  ScratchFolder folder("payload_shipped");
  PayloadComponent components[kComponentSlotCount];
  // The shipped component's key differs in case from the decoded file name,
  // so deselecting it does not hold the file back.
  components[0] = {true, "Tesserella3D", 0};
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure, components));
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Tesserella3d.8bf"}));
  EXPECT_EQ(ReadFileBytes(folder.path() + "Tesserella3d.8bf"), embedded);
}

// Two files, the second of which cannot be placed (a folder stands at its
// name): the first, already written, must not replace the user's copy
// either. Nothing is left behind, no preset is stored, the failure names
// the second file, and once the obstacle is gone a retry installs both.
TEST_F(PayloadTest, AFileThatCannotBePlacedLeavesTheFolderAsItWas) {
  ScratchFolder folder("payload_blocked");
  const std::string first = folder.path() + "My Filter 2.8bf", second = folder.path() + "PresetsSketches.bin";
  WriteFileBytes(first, "the copy the user had");
  CreateDirectoryA(second.c_str(), nullptr);
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));
  EXPECT_FALSE(failure.folderUnusable);
  EXPECT_FALSE(failure.inUse);
  EXPECT_STREQ(failure.fileName, "PresetsSketches.bin");
  EXPECT_NE(failure.error, 0u);
  EXPECT_EQ(Text(ReadFileBytes(first)), "the copy the user had");
  EXPECT_TRUE(FolderExists(second));
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}))
      << "no partial file or moved-aside copy may be left behind";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kPenwright)) << "presets are stored only after every file";

  ASSERT_TRUE(RemoveDirectoryA(second.c_str()));
  ASSERT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_EQ(ReadFileBytes(first), ResourceBytes(self, "MY_FILTER_2.8BF", kPayloadType));
  EXPECT_EQ(ReadFileBytes(second), ResourceBytes(self, "PRESETS__SKETCHES.BIN", kPayloadType));
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPenwright));
}

// The rare case where, after a later file failed, an old copy cannot get
// its name back: it is kept, not lost, and the caller learns where, so
// that the user is not told the folder is as it was.
int renamesToFirst;
DWORD RefuseTheWayBack(HANDLE file, HANDLE folder, const char* name, bool replace) {
  // The first move to the name places the new file; the second would
  // return the old copy.
  if (std::strcmp(name, "My Filter 2.8bf") == 0 && ++renamesToFirst == 2) return ERROR_ACCESS_DENIED;
  return RenameInFolder(file, folder, name, replace);
}

TEST_F(PayloadTest, AnOldCopyThatCannotGetItsNameBackIsKeptAndNamed) {
  ScratchFolder folder("payload_kept_aside");
  const std::string first = folder.path() + "My Filter 2.8bf", second = folder.path() + "PresetsSketches.bin";
  WriteFileBytes(first, "the copy the user had");
  CreateDirectoryA(second.c_str(), nullptr);
  renamesToFirst = 0;
  movePayloadFile = RefuseTheWayBack;
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));
  ASSERT_NE(failure.keptAside[0], '\0') << "the caller must learn where the old copy is";
  EXPECT_EQ(Text(ReadFileBytes(failure.keptAside)), "the copy the user had");
  EXPECT_FALSE(FileExists(first)) << "the new file was taken back out";
  char message[1600];
  DescribeInstallFailure(failure, folder.path().c_str(), message, sizeof message);
  const std::string told = message;
  const std::string kept = std::string(failure.keptAside).substr(folder.path().size());
  EXPECT_NE(told.find("could not be put back under its name: it is kept in the folder as \"" + kept + "\""),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("holds what it held before"), std::string::npos) << told;
}

// The new file cannot be moved onto its name, after its old copy was moved
// aside, and it is not the last file: the old copy gets its name back,
// nothing is kept aside, and the folder holds what it held before.
int movesOntoFirst;
DWORD RefuseTheFirstMoveIntoPlace(HANDLE file, HANDLE folder, const char* name, bool replace) {
  if (std::strcmp(name, "My Filter 2.8bf") == 0 && ++movesOntoFirst == 1) return ERROR_ACCESS_DENIED;
  return RenameInFolder(file, folder, name, replace);
}

TEST_F(PayloadTest, ARefusedMoveIntoPlaceReturnsTheOldCopy) {
  ScratchFolder folder("payload_refused_move");
  WriteFileBytes(folder.path() + "My Filter 2.8bf", "old first");
  WriteFileBytes(folder.path() + "PresetsSketches.bin", "old second");
  movesOntoFirst = 0;
  movePayloadFile = RefuseTheFirstMoveIntoPlace;
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));
  EXPECT_STREQ(failure.fileName, "My Filter 2.8bf");
  EXPECT_EQ(failure.error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_STREQ(failure.keptAside, "") << "the old copy should have its name back";
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
  EXPECT_EQ(Text(ReadFileBytes(folder.path() + "My Filter 2.8bf")), "old first");
  EXPECT_EQ(Text(ReadFileBytes(folder.path() + "PresetsSketches.bin")), "old second");
}

// Every new file is flushed before it is moved onto its name: a file moved
// into place before its bytes reach the disk can be empty after a power
// cut. Nothing under Wine shows that; the order of the calls does.
std::vector<std::string> fileEvents;
BOOL WINAPI NoteFlush(HANDLE file) {
  char path[MAX_PATH];
  fileEvents.push_back("flush " + std::string(FinalPathOf(file, path, sizeof path) == 0 ? path : "?"));
  return FlushFileBuffers(file);
}
DWORD NoteMove(HANDLE file, HANDLE folder, const char* name, bool replace) {
  char path[MAX_PATH];
  fileEvents.push_back("move " + std::string(FinalPathOf(file, path, sizeof path) == 0 ? path : "?") + " to " + name);
  return RenameInFolder(file, folder, name, replace);
}

TEST_F(PayloadTest, EveryNewFileIsFlushedBeforeItsMove) {
  ScratchFolder folder("payload_flushed");
  WriteFileBytes(folder.path() + "My Filter 2.8bf", "old first");
  fileEvents.clear();
  flushPayloadFile = NoteFlush;
  movePayloadFile = NoteMove;
  InstallFailure failure;
  ASSERT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  std::string told;
  for (const std::string& event : fileEvents) told += event + "\n";
  for (const char* name : {"My Filter 2.8bf", "PresetsSketches.bin"}) {
    // The move that brings the new file to its name, and the flush of the
    // same file before it.
    const std::string suffix = std::string(" to ") + name;
    auto into = std::find_if(fileEvents.begin(), fileEvents.end(), [&](const std::string& e) {
      return e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0 &&
             e.find("~qw") != std::string::npos;
    });
    ASSERT_NE(into, fileEvents.end()) << name << " was never moved into place:\n" << told;
    const std::string partial = into->substr(5, into->size() - 5 - suffix.size());
    EXPECT_NE(std::find(fileEvents.begin(), into, "flush " + partial), into)
        << name << ": its partial file " << partial << " was not flushed before its move:\n" << told;
  }
}

// A partial file's name that another program holds open is taken as well:
// the installation goes on under another name.
int sharingRefusals;
DWORD RefuseOnceAsInUse(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share, HANDLE* opened,
                        PSECURITY_DESCRIPTOR security) {
  if (how == FolderEntry::kCreateFile && sharingRefusals++ == 0) {
    *opened = INVALID_HANDLE_VALUE;
    return ERROR_SHARING_VIOLATION;
  }
  return OpenInFolder(folder, name, how, access, share, opened, security);
}

TEST_F(PayloadTest, APartialNameHeldOpenElsewhereIsPassedOver) {
  ScratchFolder folder("payload_partial_in_use");
  sharingRefusals = 0;
  openPayloadFile = RefuseOnceAsInUse;
  InstallFailure failure;
  EXPECT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  EXPECT_GE(sharingRefusals, 2);
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
}

// The plug-in is held open without sharing: not even moving it aside is
// allowed. The user's copy survives intact, the failure says the file is in
// use (the user may retry once the program has ended), and then it works.
TEST_F(PayloadTest, OldCopyHeldWithoutSharingIsKeptAndRetryWorksOnceReleased) {
  ScratchFolder folder("payload_in_use");
  const std::string target = folder.path() + "My Filter 2.8bf";
  WriteFileBytes(target, "the copy the user had");
  HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  InstallFailure failure;
  const bool installed = Install(folder.path(), &failure);
  CloseHandle(held);

  EXPECT_FALSE(installed);
  EXPECT_TRUE(failure.inUse);
  EXPECT_STREQ(failure.fileName, "My Filter 2.8bf");
  EXPECT_EQ(failure.error, DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Text(ReadFileBytes(target)), "the copy the user had");
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf"}));

  EXPECT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  EXPECT_EQ(ReadFileBytes(target), ResourceBytes(GetModuleHandleA(nullptr), "MY_FILTER_2.8BF", kPayloadType));
}

// An installation killed at any step from its first partial file to the
// end of its commit (the seam ends it there as a killed process would:
// handles closed, nothing put back, the record left), then the next start: every name holds a whole file, all old or
// all new, nothing else is in the folder, and the record is gone.
int stepsBeforeBreak;
bool BreakAfterSteps() { return stepsBeforeBreak-- == 0; }

bool JournalLeft() {
  DWORD type = 0;
  std::vector<unsigned char> data;
  return ReadRegistryValue(HKEY_LOCAL_MACHINE, kJournalKey, kJournalValue, &type, &data);
}

TEST_F(PayloadTest, AnAttemptKilledAtAnyStepIsPutRightAtTheNextStart) {
  HMODULE self = GetModuleHandleA(nullptr);
  const std::vector<unsigned char> newFirst = ResourceBytes(self, "MY_FILTER_2.8BF", kPayloadType);
  const std::vector<unsigned char> newSecond = ResourceBytes(self, "PRESETS__SKETCHES.BIN", kPayloadType);
  ScratchFolder scratch("payload_killed");
  bool sawOld = false, sawNew = false;
  int step = 0;
  for (;; ++step) {
    ASSERT_LT(step, 20) << "the attempt never ran through";
    const std::string folder = scratch.Folder("Step" + std::to_string(step) + "\\");
    WriteFileBytes(folder + "My Filter 2.8bf", "old first");
    WriteFileBytes(folder + "PresetsSketches.bin", "old second");
    stepsBeforeBreak = step;
    breakAttempt = BreakAfterSteps;
    InstallFailure failure;
    const bool installed = Install(folder, &failure);
    breakAttempt = nullptr;
    if (installed) {
      EXPECT_FALSE(JournalLeft()) << "a finished installation leaves no record";
      break;
    }
    ASSERT_EQ(failure.error, DWORD(kAttemptBroken)) << "step " << step << ": " << failure.fileName;
    ASSERT_TRUE(JournalLeft()) << "step " << step;
    for (const std::string& name : ListFolder(folder))
      EXPECT_TRUE(name == "My Filter 2.8bf" || name == "PresetsSketches.bin" || name.rfind("~qw", 0) == 0)
          << "step " << step << ": what the installer leaves is named so that a person can tell: " << name;

    Recovery recovery;
    RecoverInterruptedInstall(&recovery);
    EXPECT_TRUE(recovery.found && recovery.sameFolder && recovery.cutShort) << "step " << step;
    EXPECT_EQ(recovery.left, 0) << "step " << step;
    EXPECT_FALSE(JournalLeft()) << "step " << step << ": the record must go";
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}))
        << "step " << step << ": no partial file or old copy may stay";
    const std::vector<unsigned char> first = ReadFileBytes(folder + "My Filter 2.8bf");
    const std::vector<unsigned char> second = ReadFileBytes(folder + "PresetsSketches.bin");
    const bool allOld = Text(first) == "old first" && Text(second) == "old second";
    const bool allNew = first == newFirst && second == newSecond;
    EXPECT_TRUE(allOld || allNew) << "step " << step << ": the names hold " << first.size() << " and "
                                  << second.size() << " bytes, neither all old nor all new";
    EXPECT_EQ(recovery.completed, allNew) << "step " << step;
    sawOld |= allOld;
    sawNew |= allNew;
  }
  EXPECT_TRUE(sawOld && sawNew) << "the steps should cover both ways, back and forward (" << step << " steps)";
}

// The record learns a partial file's name before the file is made. Killed
// just after another program took that name first, the record names a file
// that is not the installer's: the next start leaves it alone.
TEST_F(PayloadTest, AKilledRunLeavesAFileTakenAtItsPartialNameAlone) {
  ScratchFolder scratch("payload_killed_planted");
  const std::string folder = scratch.Folder("Plug-Ins\\");
  WriteFileBytes(folder + "My Filter 2.8bf", "old first");
  partialNames.clear();
  openPayloadFile = PlantBeforeCreating;
  stepsBeforeBreak = 0;
  breakAttempt = BreakAfterSteps;
  InstallFailure failure;
  ASSERT_FALSE(Install(folder, &failure));
  breakAttempt = nullptr;
  ASSERT_EQ(partialNames.size(), 1u) << "killed at the first name tried";
  ASSERT_TRUE(JournalLeft());

  Recovery recovery;
  RecoverInterruptedInstall(&recovery);
  EXPECT_FALSE(JournalLeft());
  EXPECT_EQ(Text(ReadFileBytes(partialNames[0])), "planted at the name about to be used");
  EXPECT_EQ(Text(ReadFileBytes(folder + "My Filter 2.8bf")), "old first");
  EXPECT_EQ(ListFolder(folder).size(), 2u) << "the old copy and the other program's file";
}

// A record whose folder is gone, or is another folder now at its path, is
// dropped, and nothing is touched.
TEST_F(PayloadTest, ARecordOfAnotherFolderIsDroppedTouchingNothing) {
  ScratchFolder scratch("payload_killed_moved");
  const std::string folder = scratch.Folder("Plug-Ins\\");
  WriteFileBytes(folder + "My Filter 2.8bf", "old first");
  stepsBeforeBreak = 2;
  breakAttempt = BreakAfterSteps;
  InstallFailure failure;
  ASSERT_FALSE(Install(folder, &failure));
  breakAttempt = nullptr;
  const std::vector<std::string> left = ListFolder(folder);
  ASSERT_GT(left.size(), 2u) << "the killed attempt should have left its files";
  const std::string moved = scratch.path() + "Moved";
  ASSERT_TRUE(MoveFileExA(folder.substr(0, folder.size() - 1).c_str(), moved.c_str(), 0)) << GetLastError();
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  WriteFileBytes(folder + "My Filter 2.8bf", "another folder's file");

  Recovery recovery;
  RecoverInterruptedInstall(&recovery);
  EXPECT_TRUE(recovery.found);
  EXPECT_FALSE(recovery.sameFolder);
  EXPECT_FALSE(JournalLeft());
  EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"My Filter 2.8bf"}));
  EXPECT_EQ(Text(ReadFileBytes(folder + "My Filter 2.8bf")), "another folder's file");
  EXPECT_EQ(ListFolder(moved + "\\"), left) << "the folder the record named, moved away, is left as it was";
}

#ifdef _WIN32
const char kPendingKey[] = "System\\CurrentControlSet\\Control\\Session Manager";

std::string PendingRenames() {
  DWORD type = 0;
  std::vector<unsigned char> data;
  if (!ReadRegistryValue(HKEY_LOCAL_MACHINE, kPendingKey, "PendingFileRenameOperations", &type, &data)) return "";
  for (unsigned char& c : data)
    if (c == 0) c = '|';
  return Text(data);
}

// A running editor holds the old module loaded, as it does while the user
// installs an update: the module may be renamed but not deleted. The new
// module goes into place and the old one is moved aside. Its removal at
// the next restart, which the system carries out by path, is scheduled
// only where no one but administrators can change the folder; elsewhere
// the copy stays aside, the user learns so, and the installer's next start
// removes it through a handle once the editor has let go of it.
bool AdministratorsOnly(HANDLE) { return true; }
bool UsersToo(HANDLE) { return false; }

TEST_F(PayloadTest, ModuleLoadedByARunningEditorIsReplacedAndRemovedLater) {
  const std::vector<unsigned char> oldModule = ReadFileBytes(TestDirectory() + "payload_broken.dll");
  const std::string pendingBefore = PendingRenames();
  for (const bool adminsOnly : {true, false}) {
    SCOPED_TRACE(adminsOnly ? "only administrators may change the folder" : "users may change the folder");
    onlyAdministratorsChange = adminsOnly ? AdministratorsOnly : UsersToo;
    ScratchFolder folder(adminsOnly ? "payload_loaded_admins" : "payload_loaded_users");
    const std::string target = folder.path() + "My Filter 2.8bf";
    WriteFileBytes(target, std::string(oldModule.begin(), oldModule.end()));
    HMODULE loaded = LoadLibraryA(target.c_str());
    ASSERT_NE(loaded, nullptr) << GetLastError();
    ASSERT_FALSE(DeleteFileA(target.c_str())) << "the system should refuse to delete a loaded module";

    InstallFailure failure;
    LeftForRestart left;
    const bool installed = Install(folder.path(), &failure, nullptr, &left);
    EXPECT_TRUE(installed) << failure.fileName << " " << failure.error;
    EXPECT_EQ(ReadFileBytes(target), ResourceBytes(GetModuleHandleA(nullptr), "MY_FILTER_2.8BF", kPayloadType));
    EXPECT_EQ(left.count, 1);
    EXPECT_STREQ(left.fileName, "My Filter 2.8bf");
    EXPECT_EQ(left.kept, !adminsOnly);
    const std::string aside = left.asidePath;
    ASSERT_EQ(aside.rfind(folder.path(), 0), 0u) << aside;
    EXPECT_EQ(ReadFileBytes(aside), oldModule) << "the old module, moved aside";
    const bool scheduled = PendingRenames().find(aside.substr(2)) != std::string::npos;
    EXPECT_EQ(scheduled, adminsOnly) << PendingRenames();
    EXPECT_EQ(JournalLeft(), !adminsOnly) << "the kept copy's record stays for the next start";
    EXPECT_EQ(ListFolder(folder.path()).size(), 3u) << "the new module, the old one aside, the other file";

    // The editor ends; the installer starts again.
    FreeLibrary(loaded);
    Recovery recovery;
    RecoverInterruptedInstall(&recovery);
    if (!adminsOnly) {
      EXPECT_TRUE(recovery.found && recovery.sameFolder && !recovery.cutShort);
      EXPECT_FALSE(FileExists(aside)) << "removed at the next start";
      EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"My Filter 2.8bf", "PresetsSketches.bin"}));
      char told[kReportSize];
      EXPECT_FALSE(DescribeRecovery(recovery, told, sizeof told)) << "the user was told at the time: " << told;
    }
    EXPECT_FALSE(JournalLeft());
    DeleteFileA(aside.c_str());
  }
  onlyAdministratorsChange = OnlyAdministratorsMayChange;
  // Leave Wine's list of pending removals as it was.
  if (pendingBefore.empty()) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "PendingFileRenameOperations");
      RegCloseKey(key);
    }
  }
}

// A preset key that someone made a registry link (to a key of their
// choosing) is not followed: nothing is written where it points, and the
// other hive still takes the records.
TEST_F(PayloadTest, PresetKeyThatIsARegistryLinkIsNotFollowed) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  char* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid));
  const std::string target = std::string("\\Registry\\User\\") + sid + "\\Software\\QwElsewhere";
  LocalFree(sid);
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\QwElsewhere");
  ASSERT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, "Software\\QwElsewhere"));
  ASSERT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, "Software\\Quenwold"));
  HKEY link = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPenwright, 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
            ERROR_SUCCESS);
  const std::wstring wide(target.begin(), target.end());
  ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(wide.data()),
                           DWORD(wide.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(link);

  ScratchFolder folder("payload_linked_key");
  InstallFailure failure;
  EXPECT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  DWORD type = 0;
  std::vector<unsigned char> data;
  EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, "Software\\QwElsewhere", "Portrait01", &type, &data))
      << "written through the link";
  EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kPenwright, "Portrait01", &type, &data));

  // The link goes as it came: opened as itself, and deleted.
  using DeleteKey = LONG(WINAPI*)(HANDLE);
  const auto deleteKey =
      reinterpret_cast<DeleteKey>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kPenwright, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link) == ERROR_SUCCESS) {
    if (deleteKey) deleteKey(link);
    RegCloseKey(link);
  }
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\QwElsewhere");
}

#endif

// An empty entry is reported, and then nothing is installed: every file or
// none.
TEST_F(PayloadTest, EmptyEntryIsReportedAndNothingIsInstalled) {
  UsePayloadOf("payload_broken.dll");
  ScratchFolder folder("payload_broken");
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));
  EXPECT_STREQ(failure.fileName, "Empty.8bf");
  EXPECT_NE(failure.error, 0u);
  EXPECT_TRUE(ListFolder(folder.path()).empty());
}

TEST_F(PayloadTest, DeselectedBrokenEntryDoesNotFailTheInstallation) {
  UsePayloadOf("payload_broken.dll");
  ScratchFolder folder("payload_broken_deselected");
  PayloadComponent components[kComponentSlotCount];
  components[0] = {true, "Empty", 0};
  InstallFailure failure;
  EXPECT_TRUE(Install(folder.path(), &failure, components)) << failure.fileName;
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Aaa.8bf", "Zzz.8bf"}));
}

// Every entry to be installed is checked before anything is written: an
// entry with a wrong sum or none fails the installation whichever comes
// first, leaves the user's old copy alone and stores no preset record;
// deselected entries are not checked.
TEST_F(PayloadTest, DamagedEntryFailsTheInstallationBeforeAnythingIsWritten) {
  UsePayloadOf("payload_damaged.dll");
  const struct {
    std::vector<const char*> deselected;
    const char* damaged;  // null: installs
  } cases[] = {
      {{}, "Mismatch.8bf"},
      {{"Mismatch"}, "Unsummed.8bf"},
      {{"Mismatch", "Unsummed"}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string label = c.damaged ? c.damaged : "all good";
    ScratchFolder folder("payload_damaged");
    WriteFileBytes(folder.path() + "Zzz.8bf", "the user's working copy");
    PayloadComponent components[kComponentSlotCount];
    for (size_t i = 0; i < c.deselected.size(); ++i) {
      components[i].present = true;
      CopyText(components[i].key, sizeof components[i].key, c.deselected[i]);
    }
    InstallFailure failure;
    const bool installed = Install(folder.path(), &failure, components);
    if (!c.damaged) {
      EXPECT_TRUE(installed) << label << ": " << failure.fileName;
      EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Aaa.8bf", "Zzz.8bf"}));
      EXPECT_EQ(ReadFileBytes(folder.path() + "Zzz.8bf"), ReadFileBytes(folder.path() + "Aaa.8bf"));
      EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPenwright));
      continue;
    }
    EXPECT_FALSE(installed) << label;
    EXPECT_TRUE(failure.damaged) << label;
    EXPECT_STREQ(failure.fileName, c.damaged);
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"Zzz.8bf"})) << label;
    EXPECT_EQ(Text(ReadFileBytes(folder.path() + "Zzz.8bf")), "the user's working copy") << label;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kPenwright)) << label;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPenwright)) << label;

    // The user is told to fetch the installer again, not to look for
    // another folder.
    char message[1600];
    DescribeInstallFailure(failure, folder.path().c_str(), message, sizeof message);
    const std::string told = message;
    for (const std::string& part : {std::string("installer is damaged"), "\"" + std::string(c.damaged) + "\"",
                                    std::string("Nothing has been installed"), std::string("download the installer again")})
      EXPECT_NE(told.find(part), std::string::npos) << part << " missing from:\n" << told;
    EXPECT_EQ(told.find("another folder"), std::string::npos) << told;
  }
}

// The installer's table-driven CRC against the packer's bit-by-bit one, over
// every length and start the eight-byte steps and the tail can meet, and in
// pieces.
TEST(PayloadCrc32, MatchesZipsCrcAtEveryLengthAndStart) {
  EXPECT_EQ(PayloadCrc32("", 0), 0u);
  EXPECT_EQ(PayloadCrc32("123456789", 9), 0xCBF43926u);
  // Past 64 bytes, in whole steps of 16 and with a tail, where the folding
  // of the processors that have it takes over.
  unsigned char bytes[300];
  uint32_t state = 0x2545F491u;
  for (unsigned char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(state >> 24);
  }
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; start + length <= sizeof bytes; ++length) {
      const uint32_t expected = BitwiseCrc32(bytes + start, length);
      EXPECT_EQ(PayloadCrc32(bytes + start, length), expected) << "start " << start << " length " << length;
      const size_t half = length / 2 + 3 > length ? length : length / 2 + 3;
      EXPECT_EQ(PayloadCrc32(bytes + start + half, length - half, PayloadCrc32(bytes + start, half)), expected)
          << "in pieces, start " << start << " length " << length;
    }
  }
}

// A volatile maker key refuses the non-volatile preset keys below it, so
// a hive can be made to refuse the records for real.
void MakeVolatileMakerKey(HKEY hive) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(hive, "Software\\Quenwold", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS | ViewOf(hive), nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(PayloadTest, PresetRecordsMustReachAtLeastOneHive) {
  ScratchFolder folder("payload_presets_refused");
  InstallFailure failure;

  // Only the machine-wide hive refuses, as for a user without rights: the
  // user's own hive holds the records and the installation stands.
  MakeVolatileMakerKey(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(Install(folder.path(), &failure)) << failure.fileName << " " << failure.error;
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPenwright));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPenwright));

  // Both refuse: the records are lost, and that is reported.
  ClearRegistry();
  MakeVolatileMakerKey(HKEY_CURRENT_USER);
  MakeVolatileMakerKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(Install(folder.path(), &failure));
  EXPECT_STREQ(failure.fileName, "PresetsBouquetsbin");
  EXPECT_EQ(failure.error, DWORD(ERROR_CHILD_MUST_BE_VOLATILE));
  EXPECT_TRUE(FileExists(folder.path() + "My Filter 2.8bf")) << "files are still written";

  // The user is told that the registry refused the presets, and why; not
  // that a file could not be written to the folder.
  char message[1600];
  DescribeInstallFailure(failure, folder.path().c_str(), message, sizeof message);
  const std::string told = message;
  char reason[512];
  SystemErrorText(ERROR_CHILD_MUST_BE_VOLATILE, reason, sizeof reason);
  for (const std::string& part :
       {std::string("presets \"PresetsBouquetsbin\" could not be stored in the registry"),
        std::string("HKEY_CURRENT_USER\\Software\\Quenwold\\Loomwise"),
        std::string("HKEY_LOCAL_MACHINE\\Software\\Quenwold\\Loomwise"), "Reason: " + std::string(reason)})
    EXPECT_NE(told.find(part), std::string::npos) << part << " missing from:\n" << told;
  EXPECT_EQ(told.find("folder"), std::string::npos) << told;
}

// The advice follows the cause: a full disk asks for space first; a folder
// that cannot be written asks for another folder; both say nothing was
// installed.
TEST(InstallReport, AdviceFollowsTheCause) {
  const struct {
    DWORD error;
    const char* advice;
  } cases[] = {
      {ERROR_DISK_FULL, "free some space on the disk, or choose another folder"},
      {ERROR_HANDLE_DISK_FULL, "free some space on the disk, or choose another folder"},
      {ERROR_ACCESS_DENIED, "Please choose another folder and try again."},
  };
  for (const auto& c : cases) {
    InstallFailure failure;
    CopyText(failure.fileName, sizeof failure.fileName, "Tesserella3d.8bf");
    failure.error = c.error;
    char message[1600];
    DescribeInstallFailure(failure, "C:\\Plug-Ins\\", message, sizeof message);
    const std::string told = message;
    EXPECT_NE(told.find(c.advice), std::string::npos) << told;
    EXPECT_NE(told.find("Nothing has been installed; the folder holds what it held before."), std::string::npos)
        << told;
  }
}

TEST_F(PayloadTest, SharedSettingClosesTheKeysItOpens) {
  const BYTE data[4] = {1, 2, 3, 4};
  ASSERT_EQ(WriteSharedSetting("Handles", kLoomwise, data, sizeof data), 0u);
  const size_t before = OpenHandleCount();
  ASSERT_GT(before, 0u) << "the handle table cannot be read";
  for (int i = 0; i < 20; ++i) WriteSharedSetting("Handles", kLoomwise, data, sizeof data);
  EXPECT_EQ(OpenHandleCount(), before);
}

// An ANSI path holds MAX_PATH - 1 characters, and an editor reaches its
// plug-ins by such paths. A folder that leaves just room for the file's
// name must take the file; the partial file written on the way must not
// need more. One character more, and the file is refused, although the
// calls relative to the folder would take it.
TEST_F(PayloadTest, FolderThatJustLeavesRoomForTheFileNameTakesTheFile) {
  UsePayloadOf("..\\QuenwoldSetup.exe");
  ScratchFolder scratch("payload_long");
  const std::string name = "Tesserella3d.8bf";
  for (size_t tooLong : {0, 1}) {
    const size_t folderLength = MAX_PATH - 1 - name.size() + tooLong;
    const std::string folder =
        scratch.path() + std::string(folderLength - scratch.path().size() - 1, char('a' + tooLong)) + "\\";
    ASSERT_EQ(folder.size(), folderLength);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
    InstallFailure failure;
    const bool installed = Install(folder, &failure);
    if (tooLong) {
      EXPECT_FALSE(installed) << "a path of MAX_PATH characters is out of an editor's reach";
      EXPECT_EQ(failure.error, DWORD(ERROR_FILENAME_EXCED_RANGE));
      EXPECT_STREQ(failure.fileName, name.c_str());
      EXPECT_TRUE(ListFolder(folder).empty());
    } else {
      EXPECT_TRUE(installed) << failure.fileName << " " << failure.error;
      EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{name}));
      EXPECT_EQ(ReadFileBytes(folder + name).size(), 180224u);
    }
  }
}

TEST_F(PayloadTest, AModuleWithoutPayloadIsAFailure) {
  appInstance = GetModuleHandleA("kernel32.dll");
  ScratchFolder folder("payload_none");
  InstallFailure failure;
  EXPECT_FALSE(Install(folder.path(), &failure));
  EXPECT_FALSE(failure.folderUnusable);
  EXPECT_NE(failure.error, 0u);
}

}  // namespace
