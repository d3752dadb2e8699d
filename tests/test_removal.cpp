// What an installation records and the removal of it, against the real file
// system and registry of the test prefix. The test executable carries two
// files as its payload (test_payload.rc).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/folder_security.h"
#include "install/install_record.h"
#include "install/journal.h"
#include "install/payload.h"
#include "install/payload_check.h"
#include "install/removal.h"
#include "install/safe_write.h"
#include "res/resource_ids.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char kFilter[] = "My Filter 2.8bf";
const char kSecond[] = "PresetsSketches.bin";

class RemovalTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistry(); }
  void TearDown() override {
    onlyAdministratorsChange = OnlyAdministratorsMayChange;
    removeAtRestart = MoveFileExA;
    ClearRegistry();
  }
  static void ClearRegistry() {
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Quenwold");
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Quenwold");
  }
  // Installs into the folder and records it, as the dialog does.
  static void InstallAndRecord(const std::string& folder, bool made = false) {
    HeldFolder held;
    ASSERT_EQ(HoldFolder(folder.c_str(), &held), 0u) << folder;
    PayloadComponent none[kComponentSlotCount];
    InstallFailure failure;
    PlacedFiles placed;
    ASSERT_TRUE(InstallPayload(held, none, &failure, kModulesAll, nullptr, &placed)) << failure.fileName;
    ASSERT_EQ(RecordInstallation(held, made, placed), 0u);
    ReleaseFolder(&held);
  }
  static std::vector<InstallRecord> Records() {
    static InstallRecord found[kMaxRecords];
    const int count = ReadInstallRecords(found, kMaxRecords);
    return std::vector<InstallRecord>(found, found + count);
  }
  static InstallRecord RecordOf(const std::string& folder) {
    for (const InstallRecord& record : Records())
      if (record.folder + std::string("\\") == folder) return record;
    ADD_FAILURE() << "no record of " << folder;
    return InstallRecord();
  }
};

std::string Names(const InstallRecord& record) {
  std::string names;
  for (DWORD i = 0; i < record.fileCount; ++i) names += std::string(record.files[i].name) + " ";
  return names;
}

// The record names the folder by its identity and every file with its size
// and checksum; a second installation into the same folder replaces its
// record, one into another folder adds one, and one into a new folder at
// a recorded path (the old one replaced) replaces the stale record.
TEST_F(RemovalTest, EachFolderHasOneRecordOfWhatWasPlacedThere) {
  ScratchFolder scratch("record");
  const std::string first = scratch.Folder("First\\");
  const std::string second = scratch.Folder("Second\\");
  InstallAndRecord(first, true);
  ASSERT_EQ(Records().size(), 1u);
  const InstallRecord record = RecordOf(first);
  EXPECT_EQ(Names(record), std::string(kFilter) + " " + kSecond + " ");
  const std::vector<unsigned char> bytes = ReadFileBytes(first + kFilter);
  EXPECT_EQ(record.files[0].size, DWORD(bytes.size()));
  EXPECT_EQ(record.files[0].sum, PayloadCrc32(bytes.data(), bytes.size()));
  EXPECT_EQ(record.madeFolder, 1u);
  EXPECT_STRNE(record.version, "");
  HeldFolder held;
  ASSERT_EQ(HoldFolder(first.c_str(), &held), 0u);
  EXPECT_TRUE(SameFolder(record, held));
  ReleaseFolder(&held);

  InstallAndRecord(first);
  ASSERT_EQ(Records().size(), 1u) << "the same folder keeps one record";
  EXPECT_EQ(RecordOf(first).madeFolder, 1u) << "the installer made it, whatever the later runs found";
  EXPECT_EQ(Names(RecordOf(first)), Names(record));
  InstallAndRecord(second);
  EXPECT_EQ(Records().size(), 2u);

  // Renamed away rather than deleted: Wine's file index is the inode
  // number, which a folder made at once may be given again.
  ASSERT_TRUE(MoveFileExA((scratch.path() + "First").c_str(), (scratch.path() + "Old").c_str(), 0));
  ASSERT_TRUE(CreateFolderPath(first));
  InstallAndRecord(first);
  ASSERT_EQ(Records().size(), 2u) << "the replaced folder's record goes";
  EXPECT_EQ(RecordOf(first).madeFolder, 0u);
}

// The removal takes out what was written, through the held folder, and
// nothing else: a file of the user's stays, a file changed since it was
// written stays and is named, a file another link leads to stays. The
// folder goes only where the installer made it and it is empty now.
TEST_F(RemovalTest, RemovesOnlyWhatIsStillAsWritten) {
  struct Case {
    const char* what;
    bool made;
    const char* change;  // what happens to the folder after the installation
    std::vector<std::string> left;
    bool folderRemoved;
  };
  const Case cases[] = {
      {"a folder the installer made", true, "", {}, true},
      {"a folder the user had", false, "", {}, false},
      {"a file of the user's beside", true, "user file", {"notes.txt"}, false},
      {"the filter changed since, same size", true, "same size", {kFilter}, false},
      {"the filter replaced by a longer one", true, "longer", {kFilter}, false},
      {"the filter given a second link", true, "link", {kFilter}, false},
      {"the folder held open by another program", true, "held open", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch("removal");
    const std::string folder = scratch.Folder("Plug-Ins\\Quenwold\\");
    InstallAndRecord(folder, c.made);
    const std::string change = c.change;
    if (change == "user file") WriteFileBytes(folder + "notes.txt", "mine");
    std::vector<unsigned char> filter = ReadFileBytes(folder + kFilter);
    if (change == "same size" || change == "longer") {
      filter[0] ^= 1;
      if (change == "longer") filter.push_back('x');
      WriteFileBytes(folder + kFilter, std::string(filter.begin(), filter.end()));
    }
    if (change == "link") ASSERT_TRUE(CreateHardLinkA((scratch.path() + "elsewhere").c_str(), (folder + kFilter).c_str(), nullptr));
    // Open as a program's current folder is: without leave to delete it.
    HANDLE other = change == "held open" ? CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                         : INVALID_HANDLE_VALUE;
    if (change == "held open") ASSERT_NE(other, INVALID_HANDLE_VALUE);

    FolderRemoval result;
    RemoveRecordedFolder(RecordOf(folder), &result);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    EXPECT_EQ(result.folderError, 0u);
    EXPECT_EQ(result.removed, int(2 - (change == "user file" ? 0 : c.left.size())));
    EXPECT_EQ(result.userChanged, change == "user file" ? 0 : int(c.left.size()));
    if (result.userChanged) EXPECT_STREQ(result.changedName, kFilter);
    EXPECT_EQ(result.folderRemoved, c.folderRemoved);
    if (c.folderRemoved) {
      EXPECT_FALSE(FolderExists(folder));
    } else {
      EXPECT_EQ(ListFolder(folder), c.left);
    }
    if (!c.left.empty() && change != "user file")
      EXPECT_EQ(ReadFileBytes(folder + kFilter), filter) << "the changed file keeps its bytes";
    EXPECT_TRUE(Records().empty()) << "nothing of the installer's is left to record";
    EXPECT_TRUE(FolderExists(scratch.path() + "Plug-Ins\\")) << "the editor's folder stays";
  }
}

// A recorded folder that is now another folder (the one recorded renamed
// away, a new one made at its path holding files of the same names) is not
// touched, nor is the one renamed away.
TEST_F(RemovalTest, AFolderThatIsNoLongerTheOneRecordedIsNotTouched) {
  ScratchFolder scratch("removal_swapped");
  const std::string folder = scratch.Folder("Plug-Ins\\");
  InstallAndRecord(folder);
  const InstallRecord record = RecordOf(folder);
  ASSERT_TRUE(MoveFileExA((scratch.path() + "Plug-Ins").c_str(), (scratch.path() + "Moved").c_str(), 0));
  ASSERT_TRUE(CreateFolderPath(folder));
  for (const char* name : {kFilter, kSecond}) {
    const std::vector<unsigned char> bytes = ReadFileBytes(scratch.path() + "Moved\\" + name);
    WriteFileBytes(folder + name, std::string(bytes.begin(), bytes.end()));
  }
  FolderRemoval result;
  RemoveRecordedFolder(record, &result);
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.removed, 0);
  EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{kFilter, kSecond}));
  EXPECT_EQ(ListFolder(scratch.path() + "Moved\\"), (std::vector<std::string>{kFilter, kSecond}));
}

#ifdef _WIN32
bool AdministratorsOnly(HANDLE) { return true; }
bool UsersToo(HANDLE) { return false; }
std::vector<std::string> scheduled;
BOOL WINAPI NoteRestartRemoval(LPCSTR path, LPCSTR, DWORD) {
  scheduled.push_back(path);
  return TRUE;
}

bool JournalLeft() {
  DWORD type = 0;
  std::vector<unsigned char> data;
  return ReadRegistryValue(HKEY_LOCAL_MACHINE, kJournalKey, kJournalValue, &type, &data);
}

// A running editor holds the module loaded: it leaves its name at once and
// goes at the next restart where only administrators can change the
// folder; elsewhere it is kept aside, in the journal, and the next start
// removes it once the editor has let go.
TEST_F(RemovalTest, AModuleARunningEditorHoldsLeavesItsNameAndGoesLater) {
  const std::vector<unsigned char> module = ReadFileBytes(TestDirectory() + "payload_broken.dll");
  removeAtRestart = NoteRestartRemoval;
  for (const bool adminsOnly : {true, false}) {
    SCOPED_TRACE(adminsOnly ? "only administrators may change the folder" : "users may change the folder");
    onlyAdministratorsChange = adminsOnly ? AdministratorsOnly : UsersToo;
    scheduled.clear();
    ScratchFolder scratch("removal_loaded");
    const std::string folder = scratch.Folder("Plug-Ins\\");
    InstallAndRecord(folder);
    // The filter as the installation wrote it is a module an editor loads.
    WriteFileBytes(folder + kFilter, std::string(module.begin(), module.end()));
    InstallRecord record = RecordOf(folder);
    record.files[0].size = DWORD(module.size());
    record.files[0].sum = PayloadCrc32(module.data(), module.size());
    HMODULE loaded = LoadLibraryA((folder + kFilter).c_str());
    ASSERT_NE(loaded, nullptr) << GetLastError();

    FolderRemoval result;
    RemoveRecordedFolder(record, &result);
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.atRestart, adminsOnly ? 1 : 0);
    EXPECT_EQ(result.keptAside, adminsOnly ? 0 : 1);
    EXPECT_STREQ(result.inUseName, kFilter);
    EXPECT_FALSE(FileExists(folder + kFilter));
    const std::string aside = result.inUsePath;
    EXPECT_EQ(ReadFileBytes(aside), module) << aside;
    EXPECT_EQ(scheduled, adminsOnly ? std::vector<std::string>{aside} : std::vector<std::string>{});
    EXPECT_EQ(JournalLeft(), !adminsOnly);
    EXPECT_TRUE(Records().empty());

    FreeLibrary(loaded);
    Recovery recovery;
    RecoverInterruptedInstall(&recovery);
    if (!adminsOnly) EXPECT_EQ(ListFolder(folder), std::vector<std::string>{}) << "removed at the next start";
    EXPECT_FALSE(JournalLeft());
  }
}
#endif

}  // namespace
