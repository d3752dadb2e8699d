// Binding the folder an installation goes into, against the real file
// system of the test prefix: what it holds, where it says it leads, what it
// makes, and that a change after binding is caught.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "install/target_folder.h"
#include "test_support.h"

using namespace testing_support;

namespace {

std::string Real(const TargetFolder& target) { return target.real; }

TEST(TargetFolder, BindsExistingFoldersAndRefusesWhatIsNoFolder) {
  ScratchFolder scratch("target_bind");
  const std::string plugins = scratch.Folder("Plug-Ins\\");
  WriteFileBytes(scratch.path() + "file.txt", "a file");
  SetCurrentDirectoryA(scratch.path().c_str());
  struct {
    std::string listed;
    DWORD error;
    std::string real;  // when bound
  } const cases[] = {
      {plugins, 0, plugins},
      {plugins.substr(0, plugins.size() - 1), 0, plugins},  // without its backslash
      {scratch.path() + "PLUG-INS\\", 0, plugins},        // another spelling, the same folder: no question
      {scratch.path() + "Quenwold\\", 0, scratch.path() + "Quenwold\\"},  // a last level to be made
      {scratch.path() + "Missing\\Quenwold\\", DWORD(ERROR_PATH_NOT_FOUND), ""},
      {scratch.path() + "file.txt\\", DWORD(ERROR_DIRECTORY), ""},
      {"Plug-Ins\\", DWORD(ERROR_PATH_NOT_FOUND), ""},  // relative: names another folder once entered
      {"C:Plug-Ins\\", DWORD(ERROR_PATH_NOT_FOUND), ""},
      {"", DWORD(ERROR_PATH_NOT_FOUND), ""},
  };
  for (const auto& c : cases) {
    TargetFolder target;
    EXPECT_EQ(BindTargetFolder(c.listed.c_str(), &target), c.error) << c.listed;
    if (!c.error) {
      EXPECT_FALSE(target.elsewhere) << c.listed;
      EXPECT_EQ(lstrcmpiA(Real(target).c_str(), c.real.c_str()), 0) << c.listed << " bound as " << Real(target);
      EXPECT_NE(target.held.handle, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(target.held.handle, INVALID_HANDLE_VALUE) << c.listed;
    }
    ReleaseTargetFolder(&target);
  }
  SetCurrentDirectoryA("C:\\");
  EXPECT_FALSE(FolderExists(scratch.path() + "Quenwold")) << "binding makes nothing";
  EXPECT_FALSE(FolderExists(scratch.path() + "Missing"));
}

// A folder reached through a link leads elsewhere: the user is asked, by
// the folder it leads to. A reparse point that resolves to the folder it
// names (a mount point; here a link whose target differs in letter case
// only) is the same folder: nothing to ask. Links made on the Linux side
// (tests/make_folder_link.sh).
TEST(TargetFolder, LinksLeadElsewhereAFolderResolvingToItselfDoesNot) {
  ASSERT_NE(GetFileAttributesA("C:\\qwlinks\\Mp") & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "C:\\qwlinks\\Mp should be a link to C:\\qwlinks\\MP (tests/make_folder_link.sh, a CTest fixture)";
  const struct {
    const char* listed;
    bool elsewhere;
    const char* real;
  } cases[] = {
      {"C:\\qwlinks\\link\\", true, "C:\\qwlinks\\real\\"},
      {"C:\\qwlinks\\link\\Quenwold\\", true, "C:\\qwlinks\\real\\Quenwold\\"},
      {"C:\\qwlinks\\Mp\\", false, "C:\\qwlinks\\MP\\"},
      {"C:\\qwlinks\\Mp\\Quenwold\\", false, "C:\\qwlinks\\MP\\Quenwold\\"},
  };
  for (const auto& c : cases) {
    TargetFolder target;
    ASSERT_EQ(BindTargetFolder(c.listed, &target), 0u) << c.listed;
    EXPECT_EQ(target.elsewhere, c.elsewhere) << c.listed << " bound as " << Real(target);
    EXPECT_EQ(lstrcmpiA(Real(target).c_str(), c.real), 0) << c.listed << " bound as " << Real(target);
    ReleaseTargetFolder(&target);
  }
}

// A folder reached through a link whose name the code page cannot spell
// (a full-width letter, whose best-fit spelling names another folder; a
// script the code page lacks): refused before anything is asked, with its
// own code, whether it is the folder itself or the parent of a level to be
// made. A level ending in a dot or a space, which the ANSI calls strip, is
// refused the same way.
TEST(TargetFolder, FoldersWhoseNamesCannotBeSpelledAreRefused) {
  ASSERT_NE(GetFileAttributesA("C:\\qwlinks\\fullwidth") & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "tests/make_folder_link.sh (a CTest fixture) should have made C:\\qwlinks\\fullwidth";
  for (const char* link : {"fullwidth", "cyrillic"}) {
    for (const char* below : {"", "Quenwold\\"}) {
      const std::string listed = std::string("C:\\qwlinks\\") + link + "\\" + below;
      TargetFolder target;
      EXPECT_EQ(BindTargetFolder(listed.c_str(), &target), kFolderNotSpelled) << listed << " bound as " << Real(target);
      ReleaseTargetFolder(&target);
    }
  }
  EXPECT_FALSE(FolderExists("C:\\qwlinks\\fullwidth\\Quenwold")) << "nothing is made";
  for (const char* listed : {"C:\\qwlinks\\real.\\", "C:\\qwlinks\\real \\", "C:\\qwlinks\\real\\Quenwold.\\"}) {
    TargetFolder target;
    EXPECT_EQ(BindTargetFolder(listed, &target), kFolderNotSpelled) << listed;
    ReleaseTargetFolder(&target);
  }
  for (const char* path : {"C:\\", "C:\\a.b\\c", "\\\\server\\share\\x", "C:\\.hidden"})
    EXPECT_TRUE(LevelsKeepTheirNames(path)) << path;
  for (const char* path : {"C:\\a.\\b", "C:\\a\\b ", "C:\\a \\b", "C:\\a\\b."})
    EXPECT_FALSE(LevelsKeepTheirNames(path)) << path;
}

// The held folder cannot be renamed away while the user is asked about it.
TEST(TargetFolder, HeldFolderCannotBeRenamed) {
  ScratchFolder scratch("target_held");
  const std::string plugins = scratch.Folder("Plug-Ins\\");
  TargetFolder target;
  ASSERT_EQ(BindTargetFolder(plugins.c_str(), &target), 0u);
  const std::string from = scratch.path() + "Plug-Ins", to = scratch.path() + "Elsewhere";
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0)) << "renamed while held";
  ReleaseTargetFolder(&target);
  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), 0)) << GetLastError();
}

// Whether `dacl` lets only the system and the administrators change the
// folder, and users read it, and is protected from the parent's.
void ExpectOnlyAdministratorsMayChange(PSECURITY_DESCRIPTOR security, const std::string& what) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(security, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << what << ": nothing may be inherited from the parent";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl) << what << ": no DACL lets everyone change it";
  const DWORD changes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                        FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  std::string granted;
  bool usersRead = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << what;
    char* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
    const std::string who = sid;
    LocalFree(sid);
    const bool mayChange = (ace->Mask & changes) != 0;
    if (mayChange) granted += who + " ";
    EXPECT_TRUE(!mayChange || who == "S-1-5-18" || who == "S-1-5-32-544") << what << ": " << who << " may change it";
    usersRead |= who == "S-1-5-32-545" && (ace->Mask & FILE_LIST_DIRECTORY) && (ace->Mask & FILE_TRAVERSE);
  }
  EXPECT_TRUE(usersRead) << what << ": users must still read it (their editor loads from it)";
  EXPECT_NE(granted.find("S-1-5-32-544"), std::string::npos) << what << ": " << granted;
}

TEST(TargetFolder, MadeFolderIsHeldAndOnlyAdministratorsMayChangeIt) {
  PSECURITY_DESCRIPTOR given = NewFolderSecurity();
  ASSERT_NE(given, nullptr);
  ExpectOnlyAdministratorsMayChange(given, "the security a made folder is given");
  LocalFree(given);

  ScratchFolder scratch("target_make");
  const std::string made = scratch.path() + "Quenwold\\";
  TargetFolder target;
  ASSERT_EQ(BindTargetFolder(made.c_str(), &target), 0u);
  ASSERT_EQ(OpenTargetFolder(&target), 0u);
  EXPECT_TRUE(FolderExists(made));
  EXPECT_EQ(lstrcmpiA((std::string(target.held.path) + "\\").c_str(), made.c_str()), 0) << target.held.path;
  EXPECT_EQ(target.missing[0], '\0');

  PSECURITY_DESCRIPTOR kept = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetSecurityInfo(target.held.handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &kept),
            DWORD(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(kept, &control, &revision);
  const bool systemKeepsIt = (control & SE_DACL_PROTECTED) != 0;
  if (systemKeepsIt) ExpectOnlyAdministratorsMayChange(kept, "the made folder as the system keeps it");
  LocalFree(kept);
  ReleaseTargetFolder(&target);
  // Wine 8 takes a folder's security without complaint and keeps none of
  // it: it reports a DACL made from the Unix mode bits instead.
  if (!systemKeepsIt) GTEST_SKIP() << "this system keeps no folder security; the security given was checked";
}

// What the user agreed to must still be where the path leads when writing
// begins; a folder that no longer is, is refused.
TEST(TargetFolder, AChangeAfterBindingIsRefused) {
  ScratchFolder scratch("target_changed");
  const std::string plugins = scratch.Folder("Plug-Ins\\");
  const std::string other = scratch.Folder("Other\\");
  TargetFolder target;
  ASSERT_EQ(BindTargetFolder(plugins.c_str(), &target), 0u);
  // As if the path now led to another folder: the one held is not it.
  TargetFolder elsewhere;
  ASSERT_EQ(BindTargetFolder(other.c_str(), &elsewhere), 0u);
  target.indexLow = elsewhere.indexLow;
  target.indexHigh = elsewhere.indexHigh;
  EXPECT_EQ(OpenTargetFolder(&target), kFolderChanged);
  ReleaseTargetFolder(&elsewhere);
  ReleaseTargetFolder(&target);
}

}  // namespace
