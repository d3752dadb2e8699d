// The installer dialog run in-process from its real template: the folder
// list, the browse flow (with the folder browser replaced), and the install
// command against real folders of the test prefix.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <oleacc.h>
#include <restartmanager.h>

#include "app/commands.h"
#include "install/file_users.h"
#include "install/instance.h"
#include "install/install_record.h"
#include "install/journal.h"
#include "app/host_arch.h"
#include "app/installer_dialog.h"
#include "app/installer_dress.h"
#include "install/payload.h"
#include "app/page_launch.h"
#include "install/safe_write.h"
#include "app/start_up.h"
#include "app/system_dlls.h"
#include "base/bounded_text.h"
#include "discovery/candidate_list.h"
#include "res/resource_ids.h"
#include "tests/access_reader.h"
#include "skin_harness.h"  // CountWrong
#include "test_art.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// The desktop shell's route as the program starts, before a test replaces it.
const DesktopOpener desktopRouteAtStart = openThroughDesktop;
const ElevationProbe elevationProbeAtStart = runsElevated;

// Puts every seam back and leaves COM on this thread, so that no test runs
// with what one before it set.
void RestoreSeams() {
  browseForFolder = SystemFolderBrowser;
  openPage = OpenPageUnelevated;
  openThroughDesktop = desktopRouteAtStart;
  runsElevated = elevationProbeAtStart;
  showAddress = ShowAddress;
  nameProgramsUsing = RestartManagerNames;
  removeAtRestart = MoveFileExA;
  movePayloadFile = RenameInFolder;
  // A kept old copy's record would be finished by a later test's start;
  // the records of installations would choose a later test's folder.
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, kJournalKey);
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey);
  LeaveComApartment();
}

// What the replaced folder browser answers next, and how often it was asked.
struct FakeBrowser {
  static bool answer;
  static std::string path;
  static int calls;
  static bool Browse(BROWSEINFOA* info, char* out) {
    ++calls;
    EXPECT_EQ(info->ulFlags, UINT(BIF_RETURNONLYFSDIRS));
    EXPECT_STREQ(info->lpszTitle, "Please Select Your Plug-Ins Folder");
    CopyText(out, MAX_PATH, path.c_str());
    return answer;
  }
};
bool FakeBrowser::answer;
std::string FakeBrowser::path;
int FakeBrowser::calls;

// Presses OK (or the button `answer` names) on every message box shown on
// the test's thread, from a thread of its own, and keeps the boxes' texts:
// a box that nobody closes would hold the test until CTest gives up on it.
class MessageBoxWatch {
 public:
  MessageBoxWatch() : thread_(GetCurrentThreadId()), worker_([this] { Run(); }) {}
  ~MessageBoxWatch() {
    stop_ = true;
    worker_.join();
  }
  // The texts of the boxes closed since the last call.
  std::string Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    taken.swap(text_);
    return taken;
  }
  std::atomic<int> answer{IDOK};
  // Run on the watch's thread with a box's text, before the box is
  // answered: what the user does while a question is open. Set it before
  // the box shows and clear it after.
  std::function<void(const std::string&)> beforeAnswer;

 private:
  static BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    char buffer[2048];
    char className[32];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && GetWindowTextA(child, buffer, sizeof buffer) > 0)
      *reinterpret_cast<std::string*>(param) += buffer;
    return TRUE;
  }
  // A message box is a dialog with an owner; the installer's own dialog has
  // none.
  static BOOL CALLBACK CloseBox(HWND window, LPARAM param) {
    MessageBoxWatch* self = reinterpret_cast<MessageBoxWatch*>(param);
    char className[32];
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, "#32770") != 0 || !GetWindow(window, GW_OWNER) || self->closed_.count(window))
      return TRUE;
    // A box is shown once its text is in place; before, its text may be empty.
    if (!IsWindowVisible(window)) return TRUE;
    std::string text;
    EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&text));
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->text_ += text + "\n";
    }
    if (self->beforeAnswer) self->beforeAnswer(text);
    self->closed_.insert(window);
    PostMessageA(window, WM_COMMAND, self->answer.load(), 0);
    return TRUE;
  }
  void Run() {
    while (!stop_) {
      EnumThreadWindows(thread_, CloseBox, reinterpret_cast<LPARAM>(this));
      Sleep(20);
    }
  }
  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string text_;
  std::set<HWND> closed_;
  std::thread worker_;
};

class InstallerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
    for (CandidateFolder& slot : exclusionList) slot = CandidateFolder();
    browseForFolder = FakeBrowser::Browse;
    FakeBrowser::calls = 0;
    ASSERT_TRUE(CreateInstallerSkin(GetModuleHandleA(nullptr)));
  }
  void TearDown() override {
    boxes.beforeAnswer = nullptr;
    boxes.answer = IDOK;
    EXPECT_EQ(boxes.Take(), "") << "a message box was shown";
    if (dialog) DestroyWindow(dialog);
    DestroyInstallerSkin();
    RestoreSeams();
    SetCurrentDirectoryA("C:\\");
  }
  // Puts existing folders into the candidate list, as discovery would.
  void Discovered(const std::vector<std::pair<std::string, int>>& folders) {
    int i = 0;
    for (const auto& folder : folders) {
      CopyText(candidateList[i].path, kFolderTextSize, folder.first.c_str());
      candidateList[i++].appendMakerFolder = folder.second;
    }
  }
  // `arch`: what start-up learnt about the payload and Windows; none for a
  // payload that goes everywhere.
  void Open(const ArchContext* arch = nullptr) {
    dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "main", nullptr, InstallerDialog,
                                reinterpret_cast<LPARAM>(arch));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    list = GetDlgItem(dialog, IDC_FOLDER_COMBO);
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    int count = int(SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[512];
      SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }
  int Selection() { return int(SendMessageA(list, CB_GETCURSEL, 0, 0)); }
  // A user's pick in the list: the selection changes, the dialog is told.
  void Pick(int index) {
    SendMessageA(list, CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_COMBO, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  // Runs what is queued: posted skin commands, paint cycles.
  void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // A left click at client point (x, y), as the dialog receives it.
  void Click(int x, int y) {
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
  }
  // Pixels of `area` that do not show the background.
  int NotBackground(const RECT& area) {
    Canvas canvas(500, 292, 0);
    CaptureClient(dialog, 0, 0, &canvas);
    return CountWrong(canvas, area, [](int x, int y) { return COLORREF(test_art::Background(x, y)); });
  }
  void Browse(bool answer, const std::string& path, int index) {
    FakeBrowser::answer = answer;
    FakeBrowser::path = path;
    Pick(index);
  }

  HWND dialog = nullptr;
  HWND list = nullptr;
  MessageBoxWatch boxes;
};

const char kBrowse[] = "******** BROWSE ********";

TEST_F(InstallerDialogTest, ListsDiscoveredFoldersThenTheBrowseEntry) {
  ScratchFolder a("dialog_a"), b("dialog_b");
  Discovered({{a.path(), 1}, {b.path(), 0}});
  Open();
  EXPECT_EQ(Entries(), (std::vector<std::string>{a.path() + "Quenwold\\", b.path(), kBrowse}));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(candidateCount, 2);
  EXPECT_EQ(browsedEntryPresent, 0);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_FOCUS_SINK));
  char title[64];
  GetWindowTextA(dialog, title, sizeof title);
  EXPECT_STREQ(title, "Quenwold Plugins : Installation");

  RECT window, combo;
  GetWindowRect(dialog, &window);
  GetWindowRect(list, &combo);
  EXPECT_EQ(window.right - window.left, 500);
  EXPECT_EQ(window.bottom - window.top, 292);
  EXPECT_EQ(combo.left - window.left, 16);
  EXPECT_EQ(combo.top - window.top, 232);
  EXPECT_EQ(combo.right - combo.left, 469);
}

// From registry value to list text: a value written with slashes is offered
// as the system spells it, and the maker's folder right below a drive root
// is offered as that folder, not as the root.
TEST_F(InstallerDialogTest, ListsRegisteredFoldersAsTheSystemSpellsThem) {
  static const char kMakerKey[] = "Software\\Quenwold\\QwTestHost";
  static const char kAdobeKey[] = "Software\\Adobe\\Photoshop\\QwTest";
  struct CleanUp {
    ~CleanUp() {
      DeleteRegistryTree(HKEY_CURRENT_USER, kMakerKey);
      DeleteRegistryTree(HKEY_LOCAL_MACHINE, kAdobeKey);
      RemoveTree("C:\\Quenwold");
    }
  } cleanUp;
  RemoveTree("C:\\Quenwold");
  ASSERT_TRUE(CreateFolderPath("C:\\Quenwold\\Plug-Ins"));
  ScratchFolder photoshop("dialog_ps");
  photoshop.Folder("Plug-Ins");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kMakerKey, "PluginDir", "C:\\Quenwold\\Plug-Ins"));
  ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, kAdobeKey, "PluginPath", "C:/qwtest/dialog_ps/Plug-Ins"));
  Open();
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"C:\\Quenwold\\", "C:\\Qwtest\\Dialog_Ps\\Plug-Ins\\Quenwold\\", kBrowse}));
}

TEST_F(InstallerDialogTest, BrowseFlowKeepsOneBrowsedEntryBeforeTheBrowseEntry) {
  ScratchFolder a("dialog_a"), b("dialog_b"), c("dialog_c"), x("dialog_x"), y("dialog_y");
  Discovered({{a.path(), 1}, {b.path(), 1}, {c.path(), 1}});
  Open();
  std::vector<std::string> found = {a.path() + "Quenwold\\", b.path() + "Quenwold\\", c.path() + "Quenwold\\"};

  // A folder without its trailing backslash gets one.
  std::string bare = x.path().substr(0, x.path().size() - 1);
  Browse(true, bare, 3);
  EXPECT_EQ(FakeBrowser::calls, 1);
  std::vector<std::string> expected = found;
  expected.insert(expected.end(), {x.path(), kBrowse});
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(Selection(), 3);
  EXPECT_EQ(browsedEntryPresent, 1);

  // The browse entry is now at 4; the browsed folder at 3 opens nothing.
  Pick(3);
  EXPECT_EQ(FakeBrowser::calls, 1);
  EXPECT_EQ(Selection(), 3);

  // A second browse replaces the first.
  Browse(true, y.path(), 4);
  expected = found;
  expected.insert(expected.end(), {y.path(), kBrowse});
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(Selection(), 3);

  // Cancelled, empty, or a folder that cannot be entered: nothing is added
  // and entry 0 is selected.
  struct Outcome {
    bool answer;
    std::string path;
  };
  for (const Outcome& o : {Outcome{false, ""}, Outcome{true, ""}, Outcome{true, a.path() + "Missing"}}) {
    Browse(o.answer, o.path, 4);
    EXPECT_EQ(Entries(), expected) << o.path;
    EXPECT_EQ(Selection(), 0) << o.path;
  }
  EXPECT_EQ(FakeBrowser::calls, 5);
}

// An entry is at most 399 characters: a folder that cannot take the maker's
// folder within that is left out rather than offered cut short.
TEST_F(InstallerDialogTest, FolderThatCannotTakeTheMakersFolderIsNotListed) {
  ScratchFolder a("dialog_a");
  const std::string fits = "C:\\" + std::string(386, 'f') + "\\";     // 390 + "Quenwold\\" = 399
  const std::string tooLong = "C:\\" + std::string(387, 'g') + "\\";  // 391 + 9 = 400
  const std::string igrafx = "C:\\Igrafx\\" + std::string(385, 'i') + "\\";  // 396, listed alone
  const std::string longest = "C:\\" + std::string(393, 'h') + "\\";  // 395
  Discovered({{tooLong, 1}, {fits, 1}, {longest, 1}, {igrafx, 0}, {a.path(), 1}});
  Open();
  EXPECT_EQ(Entries(), (std::vector<std::string>{fits + "Quenwold\\", igrafx, a.path() + "Quenwold\\", kBrowse}));
  EXPECT_EQ(candidateCount, 3);
}

TEST_F(InstallerDialogTest, OnlyTheCloseAndChangeOfTheListMoveTheFocusOffIt) {
  ScratchFolder a("dialog_a");
  Discovered({{a.path(), 1}});
  Open();
  struct FocusCase {
    WORD code;
    bool movesFocus;
  } cases[] = {{CBN_SELENDCANCEL, true}, {CBN_SELCHANGE, true}, {CBN_DROPDOWN, false}, {CBN_SETFOCUS, false}};
  for (const FocusCase& c : cases) {
    SetFocus(list);
    ASSERT_EQ(GetFocus(), list);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_COMBO, c.code), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(GetFocus(), c.movesFocus ? GetDlgItem(dialog, IDC_FOCUS_SINK) : list) << "code " << c.code;
  }
  // A list closed on the browse entry without a pick opens no browser.
  SendMessageA(list, CB_SETCURSEL, 1, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_COMBO, CBN_SELENDCANCEL), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(FakeBrowser::calls, 0);
}

TEST_F(InstallerDialogTest, WithNoDiscoveredFolderInstallCommandDoesNothing) {
  Open();
  EXPECT_EQ(Entries(), (std::vector<std::string>{kBrowse}));
  EXPECT_EQ(Selection(), 0);
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(installed, 0);
  EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(InstallerDialogTest, InstallCommandCreatesTheMakerFolderAndInstallsOnce) {
  ScratchFolder host("dialog_host");
  Discovered({{host.path(), 1}});
  Open();
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(installed, 1);
  const std::string file = host.path() + "Quenwold\\Tesserella3d.8bf";
  EXPECT_EQ(ReadFileBytes(file), ResourceBytes(GetModuleHandleA(nullptr), "TESSERELLA3:D.8BF",
                                                MAKEINTRESOURCEA(RT_PAYLOAD)));
  RECT combo;
  GetWindowRect(list, &combo);
  POINT corner = {combo.left, combo.top};
  ScreenToClient(dialog, &corner);
  EXPECT_EQ(corner.y, 1000) << "the list leaves the view";

  // After installation IDOK ends the dialog and never installs again.
  DeleteFileA(file.c_str());
  ASSERT_TRUE(IsWindowVisible(dialog));
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(IsWindowVisible(dialog)) << "EndDialog hides a modeless dialog";
  EXPECT_FALSE(FileExists(file));
}

TEST_F(InstallerDialogTest, InstallCommandAfterABrowseInstallsIntoTheBrowsedFolder) {
  ScratchFolder host("dialog_host"), browsed("dialog_browsed");
  Discovered({{host.path(), 1}});
  Open();
  Browse(true, browsed.path(), 1);
  ASSERT_EQ(Selection(), 1);
  ASSERT_EQ(browsedEntryPresent, 1);
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(ListFolder(browsed.path()), (std::vector<std::string>{"Tesserella3d.8bf"}));
  EXPECT_TRUE(ListFolder(host.path()).empty());
}

// With x64 modules only, a folder of a 32-bit editor is not offered; one
// picked with the folder browser is refused with a message that names the
// editor's architecture and the modules carried, and no entry stays
// selected: the begin button then installs nowhere until the user picks.
TEST_F(InstallerDialogTest, FoldersOfEditorsThatCanLoadNoModuleAreLeftOutAndABrowsedOneIsExplained) {
  ScratchFolder scratch("dialog_arch");
  ProgramFolders programs;
  CopyText(programs.native, MAX_PATH, (scratch.path() + "PF").c_str());
  CopyText(programs.x86, MAX_PATH, (scratch.path() + "PF (x86)").c_str());
  const ArchContext arch = MakeArchContext(kModulesX64, WindowsMachine::kX64, programs);
  const std::string old32 = scratch.Folder("PF (x86)\\Old\\Plug-ins") + "\\";
  const std::string new64 = scratch.Folder("PF (x86)\\New\\Plug-ins") + "\\";
  CopyFileA((TestDirectory() + "fixtures\\host64.exe").c_str(), (scratch.path() + "PF (x86)\\New\\new.exe").c_str(), TRUE);
  const std::string native = scratch.Folder("PF\\Native\\Plug-ins") + "\\";
  const std::string elsewhere = scratch.Folder("Elsewhere") + "\\";
  Discovered({{old32, 1}, {new64, 1}, {native, 1}, {elsewhere, 0}});
  Open(&arch);
  EXPECT_EQ(Entries(), (std::vector<std::string>{new64 + "Quenwold\\", native + "Quenwold\\", elsewhere, kBrowse}));
  ASSERT_EQ(Selection(), 0);

  Browse(true, old32, 3);
  const std::string told = boxes.Take();
  EXPECT_NE(told.find(old32), std::string::npos) << told;
  EXPECT_NE(told.find("belongs to an x86 (32-bit) image editor"), std::string::npos) << told;
  EXPECT_NE(told.find("it carries x64 modules only"), std::string::npos) << told;
  EXPECT_EQ(Selection(), -1);
  EXPECT_EQ(browsedEntryPresent, 0);
  EXPECT_EQ(Entries().size(), 4u);
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(installed, 0);
  for (const std::string& folder : {old32, new64, native, elsewhere})
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{}) << folder;

  Browse(true, native, 3);
  EXPECT_EQ(Selection(), 3);
  EXPECT_EQ(browsedEntryPresent, 1);
  EXPECT_EQ(boxes.Take(), "");
}

TEST_F(InstallerDialogTest, MissingParentIsRefusedQuietly) {
  ScratchFolder host("dialog_gone");
  Discovered({{host.path(), 1}});
  Open();
  RemoveTree(host.path());
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(installed, 0);
  EXPECT_FALSE(FolderExists(host.path()));
}

TEST_F(InstallerDialogTest, UnwritableFileIsToldToTheUserAndNothingIsClaimed) {
  ScratchFolder host("dialog_blocked");
  CreateDirectoryA((host.path() + "Tesserella3d.8bf").c_str(), nullptr);
  Discovered({{host.path(), 0}});
  Open();
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  const std::string told = boxes.Take();
  EXPECT_NE(told.find("\"Tesserella3d.8bf\" could not be written"), std::string::npos) << told;
  EXPECT_NE(told.find(host.path()), std::string::npos) << told;
  EXPECT_NE(told.find("Reason: "), std::string::npos) << told;
  EXPECT_NE(told.find("choose another folder"), std::string::npos) << told;
  EXPECT_EQ(installed, 0);
  RECT combo;
  GetWindowRect(list, &combo);
  POINT corner = {combo.left, combo.top};
  ScreenToClient(dialog, &corner);
  EXPECT_EQ(corner.y, 232) << "the list stays in place for another choice";
}

}  // namespace

namespace {

// The dialog's client area at `area` against the same area drawn the way the
// texts should be: the background, the skin's text font of the moment, each
// line at its place. Equal pixels show the words, their size and positions.
struct Line {
  int x, y;
  const char* text;
};

void ExpectTexts(HWND dialog, const RECT& area, const std::vector<Line>& lines) {
  UpdateWindow(dialog);
  const int width = area.right - area.left, height = area.bottom - area.top;
  Canvas shown(width, height, 0);
  CaptureClient(dialog, area.left, area.top, &shown);
  Canvas expected(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixelV(expected.dc(), x, y, test_art::Background(area.left + x, area.top + y));
  HGDIOBJ font = SelectObject(expected.dc(), skinFont);
  SetBkMode(expected.dc(), TRANSPARENT);
  for (const Line& line : lines)
    TextOutA(expected.dc(), line.x - area.left, line.y - area.top, line.text, lstrlenA(line.text));
  SelectObject(expected.dc(), font);
  GdiFlush();
  int differing = 0, inked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      differing += shown.At(x, y) != expected.At(x, y);
      inked += expected.At(x, y) != test_art::Background(area.left + x, area.top + y);
    }
  }
  EXPECT_GT(inked, 100) << "the expected text drew nothing";
  EXPECT_EQ(differing, 0) << "pixels that differ from the expected text";
}

}  // namespace

TEST_F(InstallerDialogTest, PromptAndCompletionTextsStandAtTheirPlaces) {
  ScratchFolder host("dialog_texts");
  Discovered({{host.path(), 0}});
  Open();
  ExpectTexts(dialog, RECT{0, 150, 500, 230}, {{20, 206, "Select folder where setup will install files:"}});

  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(installed, 1);
  ExpectTexts(dialog, RECT{200, 60, 500, 230},
              {{274, 100, "   Installation completed. Please"},
               {274, 116, "restart your image editor to"},
               {274, 132, "activate the plug-ins installed."}});
}

namespace {

const RECT kBeginFace = {376, 272, 435, 290};

TEST_F(InstallerDialogTest, CheckBoxDecidesWhetherBeginCanInstall) {
  ScratchFolder host("dialog_box");
  Discovered({{host.path(), 0}});
  Open();
  Pump();
  const std::string file = host.path() + "Tesserella3d.8bf";
  ASSERT_GT(NotBackground(kBeginFace), 100) << "the begin button shows";

  // Deselected: the begin button goes, and neither it nor IDOK installs.
  Click(295, 50);
  EXPECT_EQ(componentSlots[0]->state, 0);
  EXPECT_EQ(beginButton->visible + beginButton->enabled, 0);
  EXPECT_EQ(NotBackground(kBeginFace), 0);
  Click(400, 280);
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  Pump();
  EXPECT_EQ(installed, 0);
  EXPECT_FALSE(FileExists(file));

  // Selected again: it comes back and installs, then the dress changes.
  Click(295, 50);
  EXPECT_EQ(componentSlots[0]->state, 2);
  EXPECT_EQ(beginButton->visible * beginButton->enabled, 1);
  EXPECT_GT(NotBackground(kBeginFace), 100);
  HFONT textFont = skinFont;
  Click(400, 280);
  ASSERT_EQ(installed, 1);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(finishButton->visible && finishButton->enabled && siteLink->visible && siteLink->enabled);
  EXPECT_TRUE(logo->visible && !logo->enabled);
  for (const Widget* gone : {static_cast<Widget*>(exitButton), static_cast<Widget*>(beginButton),
                             static_cast<Widget*>(componentSlots[0])})
    EXPECT_FALSE(gone->visible || gone->enabled);

  // The old text font stays in the back buffer for the hints until the skin
  // is torn down, and is freed then.
  EXPECT_NE(skinFont, textFont);
  EXPECT_EQ(GetCurrentObject(installerSurface.memoryDC, OBJ_FONT), HGDIOBJ(textFont));
  HFONT completionFont = skinFont;
  DestroyWindow(dialog);
  dialog = nullptr;
  DestroyInstallerSkin();
  EXPECT_EQ(GetObjectType(textFont), 0u);
  EXPECT_EQ(GetObjectType(completionFont), 0u);
}

// Every untick repaints the begin button's place, also when the button is
// hidden already: what was drawn over it while hidden goes too.
TEST_F(InstallerDialogTest, EachUntickRepaintsTheBeginButtonsPlace) {
  Open();
  Pump();
  const RECT place = beginButton->rect;
  auto face = [](int x, int y) {
    const COLORREF c = test_art::Face(IDB_BEGIN, x - 375, y - 271);
    return c == test_art::kWhite ? COLORREF(test_art::Background(x, y)) : c;
  };
  auto wrongFace = [&] {
    Canvas canvas(500, 292, 0);
    CaptureClient(dialog, 0, 0, &canvas);
    return CountWrong(canvas, RECT{375, 271, 435, 290}, face);
  };
  const struct {
    int state;
    bool shown;
  } clicks[] = {{0, false}, {2, true}, {0, false}};
  for (const auto& click : clicks) {
    Click(295, 50);
    ASSERT_EQ(componentSlots[0]->state, click.state);
    if (click.shown)
      EXPECT_EQ(wrongFace(), 0) << "the begin button's face after ticking";
    else
      EXPECT_EQ(NotBackground(place), 0) << "the begin button's place after unticking";
  }

  HDC dc = GetDC(dialog);
  FillRect(dc, &place, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(dialog, dc);
  ASSERT_GT(NotBackground(place), 100);
  SendMessageA(dialog, WM_SKINCOMMAND, CMD_COMPONENT_CHANGED, 0);
  Pump();
  EXPECT_EQ(NotBackground(place), 0) << "a repeated untick repaints the place";
}

TEST_F(InstallerDialogTest, OtherCommandsChangeNothing) {
  ScratchFolder host("dialog_commands");
  Discovered({{host.path(), 0}});
  Open();
  for (WPARAM command : {CMD_HELP, WPARAM(1), WPARAM(3), WPARAM(CMD_COMPONENT_CHANGED + 1)}) {
    SendMessageA(dialog, WM_SKINCOMMAND, command, 0);
    EXPECT_TRUE(IsWindowVisible(dialog)) << command;
    EXPECT_EQ(installed, 0) << command;
    EXPECT_TRUE(beginButton->visible && exitButton->visible && !finishButton->visible) << command;
  }
  SendMessageA(dialog, WM_HELP, 0, 0);
  EXPECT_TRUE(IsWindowVisible(dialog));
  // Repeated deselection keeps the begin button hidden.
  componentSlots[0]->state = 0;
  SendMessageA(dialog, WM_SKINCOMMAND, CMD_COMPONENT_CHANGED, 0);
  SendMessageA(dialog, WM_SKINCOMMAND, CMD_COMPONENT_CHANGED, 0);
  EXPECT_FALSE(beginButton->visible);
  SendMessageA(dialog, WM_SKINCOMMAND, CMD_EXIT, 0);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

struct PageRequest {
  static int calls;
  static HWND owner;
  static std::string verb, file, folder;
  static bool noParameters;
  static INT show;
  static HINSTANCE WINAPI Open(HWND o, LPCSTR v, LPCSTR f, LPCSTR parameters, LPCSTR d, INT s) {
    ++calls;
    owner = o;
    verb = v ? v : "";
    file = f ? f : "";
    folder = d ? d : "(none)";
    noParameters = !parameters;
    show = s;
    return HINSTANCE(2);  // a failure, which is ignored
  }
};
int PageRequest::calls;
HWND PageRequest::owner;
std::string PageRequest::verb, PageRequest::file, PageRequest::folder;
bool PageRequest::noParameters;
INT PageRequest::show;

std::string SystemFolder() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  return length > 0 && length < sizeof folder ? folder : "";
}

std::string CurrentFolder() {
  char folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  return length > 0 && length < sizeof folder ? folder : "";
}

TEST_F(InstallerDialogTest, SiteLinkOpensTheMakersPageMaximised) {
  openPage = PageRequest::Open;
  Open();
  Pump();  // the link takes its size when painted
  Click(siteLink->rect.left + 5, siteLink->rect.top + 5);
  EXPECT_EQ(PageRequest::calls, 1);
  EXPECT_EQ(PageRequest::owner, dialog);
  EXPECT_EQ(PageRequest::verb, "open");
  EXPECT_EQ(PageRequest::file, kSiteAddress);
  EXPECT_EQ(PageRequest::file.rfind("https://www.example.com/", 0), 0u);
  EXPECT_TRUE(PageRequest::noParameters);
  EXPECT_EQ(PageRequest::folder, SystemFolder()) << "the folder the page's program starts in";
  EXPECT_EQ(PageRequest::show, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsWindowVisible(dialog));
}

// The site link after installing: the program it starts, through the
// dialog's own opener, has the system folder as its current folder, not
// the plug-in folder installing went into; and so has the installer, after
// discovery and after installing.
const std::string* probeOutput;
PageOpener realOpener;
HINSTANCE WINAPI OpenProbeInstead(HWND owner, LPCSTR verb, LPCSTR, LPCSTR, LPCSTR folder, INT show) {
  const std::string probe = TestDirectory() + "cwd_probe.exe";
  return realOpener(owner, verb, probe.c_str(), probeOutput->c_str(), folder, show);
}

// Waits for cwd_probe's report in `output` and checks the folder it
// started in.
void ExpectProbeStartedInTheSystemFolder(const std::string& output) {
  for (int waited = 0; waited < 15000 && !FileExists(output); waited += 50) Sleep(50);
  ASSERT_TRUE(FileExists(output)) << "the probe never reported its folder";
  const std::vector<unsigned char> bytes = ReadFileBytes(output);
  const std::string started(bytes.begin(), bytes.end());
  EXPECT_EQ(lstrcmpiA(started.c_str(), SystemFolder().c_str()), 0)
      << "expected " << SystemFolder() << ", the program started in " << started;
}

TEST_F(InstallerDialogTest, SiteLinksProgramAndTheInstallerStayInTheSystemFolder) {
  ScratchFolder host("dialog_site"), report("dialog_site_report");
  Discovered({{host.path(), 0}});
  ASSERT_TRUE(SetCurrentDirectoryA(host.path().c_str()));
  Open();
  EXPECT_EQ(lstrcmpiA(CurrentFolder().c_str(), SystemFolder().c_str()), 0) << "after discovery: " << CurrentFolder();
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(installed, 1);
  EXPECT_EQ(lstrcmpiA(CurrentFolder().c_str(), SystemFolder().c_str()), 0) << "after installing: " << CurrentFolder();

  const std::string output = report.path() + "cwd.txt";
  probeOutput = &output;
  realOpener = openPage;
  openPage = OpenProbeInstead;
  ASSERT_TRUE(SetCurrentDirectoryA(host.path().c_str()));  // wherever the installer may be
  Pump();
  Click(siteLink->rect.left + 5, siteLink->rect.top + 5);
  openPage = realOpener;
  ExpectProbeStartedInTheSystemFolder(output);
}

// Where the desktop's shell cannot take the request, the installer starts
// the page's program itself: in the system folder as well, not in the
// folder the installer happens to be in.
int desktopRouteCalls;
bool DesktopRouteFails(LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT) {
  ++desktopRouteCalls;
  return false;
}

TEST_F(InstallerDialogTest, SiteLinksFallbackStartsItsProgramInTheSystemFolder) {
  ScratchFolder elsewhere("dialog_fallback"), report("dialog_fallback_report");
  Open();
  const std::string output = report.path() + "cwd.txt";
  probeOutput = &output;
  realOpener = OpenPageUnelevated;
  openPage = OpenProbeInstead;
  openThroughDesktop = DesktopRouteFails;
  runsElevated = [] { return false; };  // only an installer without rights starts it itself
  desktopRouteCalls = 0;
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.path().c_str()));
  Pump();
  Click(siteLink->rect.left + 5, siteLink->rect.top + 5);
  EXPECT_EQ(desktopRouteCalls, 1) << "the desktop's shell is asked first";
  ExpectProbeStartedInTheSystemFolder(output);
}

// COM is entered on the dialog's thread when the page opener needs it,
// not when the dialog starts.
HRESULT ApartmentOfThisThread() {
  // S_OK: COM was not initialised; S_FALSE: already in this apartment.
  const HRESULT seen = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(seen)) CoUninitialize();
  return seen;
}
HRESULT apartmentAtOpen;
HINSTANCE WINAPI NoteApartment(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT) {
  apartmentAtOpen = ApartmentOfThisThread();
  return HINSTANCE(2);
}

TEST_F(InstallerDialogTest, PageOpenerRunsInTheApartmentEnteredForIt) {
  Open();
  Pump();
  EXPECT_EQ(ApartmentOfThisThread(), S_OK) << "COM was entered at start";
  openPage = NoteApartment;
  apartmentAtOpen = E_FAIL;
  Click(siteLink->rect.left + 5, siteLink->rect.top + 5);
  EXPECT_EQ(apartmentAtOpen, S_FALSE) << std::hex << "CoInitializeEx in the opener gave 0x" << apartmentAtOpen;
}

// A folder that is a link to another folder (a symbolic link made on the
// Linux side, which Wine shows as a reparse point, like a junction) is not
// written through silently: the question names the folder it leads to, and
// nothing is written before the user agrees. A folder still to be made
// below such a link leads there too.
TEST_F(InstallerDialogTest, FolderThatLeadsElsewhereIsNamedInAQuestionFirst) {
  const std::string link = "C:\\qwlinks\\link\\", real = "C:\\qwlinks\\real\\";
  ASSERT_NE(GetFileAttributesA("C:\\qwlinks\\link") & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "C:\\qwlinks\\link should be a link to C:\\qwlinks\\real (tests/make_folder_link.sh, a CTest fixture)";
  const std::vector<unsigned char> plugin =
      ResourceBytes(GetModuleHandleA(nullptr), "TESSERELLA3:D.8BF", MAKEINTRESOURCEA(RT_PAYLOAD));
  const struct {
    int appendMakerFolder;
    std::string listed, leadsTo;
  } cases[] = {{0, link, real}, {1, link + "Quenwold\\", real + "Quenwold\\"}};
  for (const auto& c : cases) {
    RemoveTree(real);
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
    Discovered({{link, c.appendMakerFolder}});
    Open();
    ASSERT_EQ(Entries()[0], c.listed);

    boxes.answer = IDNO;
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    std::string told = boxes.Take();
    EXPECT_NE(told.find(c.listed), std::string::npos) << "the listed folder, in:\n" << told;
    EXPECT_NE(told.find(c.leadsTo), std::string::npos) << "the folder it leads to, in:\n" << told;
    EXPECT_EQ(installed, 0);
    EXPECT_TRUE(ListFolder(real).empty()) << "written before the user agreed";

    boxes.answer = IDYES;
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    told = boxes.Take();
    EXPECT_NE(told.find(c.leadsTo), std::string::npos) << told;
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(ReadFileBytes(c.leadsTo + "Tesserella3d.8bf"), plugin) << c.leadsTo;
    boxes.answer = IDOK;
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  RemoveTree(real);
  CreateDirectoryA(real.c_str(), nullptr);
}

// The payload of modules of two architectures as this process's, for
// as long as it lives.
class ModulePayload {
 public:
  ModulePayload()
      : module_(LoadLibraryExA((TestDirectory() + "payload_modules.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    if (module_) appInstance = module_;
  }
  ~ModulePayload() {
    appInstance = saved_;
    if (module_) FreeLibrary(module_);
  }
  bool loaded() const { return module_ != nullptr; }

 private:
  HINSTANCE saved_ = appInstance;
  HMODULE module_;
};

// The modules go by the folder that receives them: a 64-bit editor's
// folder that is a link to a 32-bit editor's gets, once the user agrees,
// what the 32-bit editor loads, or the message that it loads none of them.
TEST_F(InstallerDialogTest, FolderThatLeadsToAnotherEditorsFolderGetsThatEditorsModules) {
  const std::string links = "C:\\qwlinks\\", listed = links + "PF\\Editor64\\Plug-ins\\";
  const std::string real = links + "PF (x86)\\Editor32\\Plug-ins\\Quenwold\\";
  ASSERT_NE(GetFileAttributesA((links + "PF\\Editor64\\Plug-ins").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "tests/make_folder_link.sh (a CTest fixture) should have made " << listed << " a link";
  ModulePayload payload;
  ASSERT_TRUE(payload.loaded());
  ProgramFolders programs;
  CopyText(programs.native, MAX_PATH, (links + "PF").c_str());
  CopyText(programs.x86, MAX_PATH, (links + "PF (x86)").c_str());
  const std::vector<unsigned char> module32 = ReadFileBytes(TestDirectory() + "fixtures\\module32.dll");
  const struct {
    unsigned payload;
    std::vector<std::string> files;  // what the 32-bit editor's folder gets
    const char* told;                // after the question
  } cases[] = {
      {kModulesX86 | kModulesX64, {"Read Me.txt", "Render.exe", "Tesserella3d.8bf"}, ""},
      {kModulesX64, {}, "belongs to an x86 (32-bit) image editor"},
  };
  for (const auto& c : cases) {
    RemoveTree(real);
    for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
    const ArchContext arch = MakeArchContext(c.payload, WindowsMachine::kX64, programs);
    Discovered({{listed, 1}});
    Open(&arch);
    ASSERT_EQ(Entries()[0], listed + "Quenwold\\");

    boxes.answer = IDYES;
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    const std::string told = boxes.Take();
    EXPECT_NE(told.find("is a link to another folder"), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_EQ(installed, c.files.empty() ? 0 : 1) << "payload " << c.payload;
    EXPECT_EQ(ListFolder(real), c.files) << "payload " << c.payload;
    if (!c.files.empty()) {
      EXPECT_EQ(ReadFileBytes(real + "Tesserella3d.8bf"), module32);
    }
    boxes.answer = IDOK;
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  RemoveTree(real);
}

TEST_F(InstallerDialogTest, HandStaysOverTheLink) {
  Open();
  Pump();
  POINT over = {siteLink->rect.left + 3, siteLink->rect.top + 3}, away = {150, 150};
  ClientToScreen(dialog, &over);
  ClientToScreen(dialog, &away);
  const LPARAM hit = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  SetCursorPos(over.x, over.y);
  EXPECT_EQ(SendMessageA(dialog, WM_SETCURSOR, WPARAM(dialog), hit), TRUE);
  EXPECT_EQ(GetCursor(), skinCursor);
  SetCursorPos(away.x, away.y);
  EXPECT_EQ(SendMessageA(dialog, WM_SETCURSOR, WPARAM(dialog), hit), FALSE);
  EXPECT_NE(GetCursor(), skinCursor);
}

TEST_F(InstallerDialogTest, WindowThatCannotBeDressedIsNeverShown) {
  HMODULE noLogo = LoadLibraryA((TestDirectory() + "skin_no_logo.dll").c_str());
  ASSERT_NE(noLogo, nullptr);
  for (HMODULE art : {HMODULE(nullptr), noLogo}) {
    DestroyInstallerSkin();
    if (art) {
      ASSERT_TRUE(CreateInstallerSkin(art));
    }
    dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "main", nullptr, InstallerDialog, 0);
    ASSERT_NE(dialog, nullptr);
    const std::string told = boxes.Take();
    EXPECT_NE(told.find("could not load its own pictures"), std::string::npos) << art << ": " << told;
    EXPECT_FALSE(IsWindowVisible(dialog));
    // Nothing half-made answers a click.
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 280));
    SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(400, 280));
    Pump();
    EXPECT_EQ(installed, 0);
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  DestroyInstallerSkin();
  FreeLibrary(noLogo);
}

// The installer as start-up runs it, on a thread of its own whose COM state
// nothing else has touched: the folder browser must find the thread in a
// single-threaded apartment, entered no earlier than the browser needs it
// (not yet when the window shows), and the thread must leave it at the end.
struct ApartmentAtBrowse {
  static HRESULT atShow;  // once the dialog shows, before the browse entry is picked
  static HRESULT seen;
  static int calls;
  static bool Browse(BROWSEINFOA* info, char*) {
    ++calls;
    // S_FALSE: already in this apartment; S_OK: COM was not initialised;
    // RPC_E_CHANGED_MODE: a multi-threaded apartment.
    seen = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(seen)) CoUninitialize();
    PostMessageA(info->hwndOwner, WM_COMMAND, IDCANCEL, 0);
    return false;
  }
  // Picks the browse entry once the dialog shows.
  static void CALLBACK PickBrowse(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = installerSurface.window;
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(nullptr, timer);
    atShow = ApartmentOfThisThread();
    HWND list = GetDlgItem(dialog, IDC_FOLDER_COMBO);
    const LRESULT last = SendMessageA(list, CB_GETCOUNT, 0, 0) - 1;
    SendMessageA(list, CB_SETCURSEL, last, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_COMBO, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  // Ends a dialog that never got as far.
  static void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (installerSurface.window) EndDialog(installerSurface.window, 0);
  }
};
HRESULT ApartmentAtBrowse::atShow;
HRESULT ApartmentAtBrowse::seen;
int ApartmentAtBrowse::calls;

class StartUp : public ::testing::Test {
 protected:
  void TearDown() override { RestoreSeams(); }
};

TEST_F(StartUp, FolderBrowserRunsInTheDialogThreadsApartment) {
  for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
  browseForFolder = ApartmentAtBrowse::Browse;
  ApartmentAtBrowse::seen = E_FAIL;
  HRESULT afterRun = E_FAIL;
  int exitCode = -1;
  std::thread installer([&] {
    SetTimer(nullptr, 0, 20, ApartmentAtBrowse::PickBrowse);
    SetTimer(nullptr, 0, 30000, ApartmentAtBrowse::GiveUp);
    exitCode = RunInstaller(GetModuleHandleA(nullptr));
    // Left: the thread may now enter any apartment.
    afterRun = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(afterRun)) CoUninitialize();
  });
  installer.join();

  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(ApartmentAtBrowse::calls, 1) << "the browse entry was never picked";
  EXPECT_EQ(ApartmentAtBrowse::atShow, S_OK) << std::hex << "COM was entered before the dialog showed: 0x"
                                             << ApartmentAtBrowse::atShow;
  EXPECT_EQ(ApartmentAtBrowse::seen, S_FALSE) << std::hex << "CoInitializeEx at browse time gave 0x"
                                               << ApartmentAtBrowse::seen;
  EXPECT_EQ(afterRun, S_OK) << std::hex << "CoInitializeEx after the run gave 0x" << afterRun;
  EXPECT_EQ(skinWindow, nullptr);
}


// Runs a Linux shell command in `folder` and waits for it: what another
// user does to the folders behind Wine's back, where no Windows sharing
// rule holds them. (Wine neither waits for a Linux program nor reports its
// exit code: callers wait for what it did.)
void RunOnLinux(const std::string& command, const std::string& folder) {
  std::string line = "/bin/sh -c \"" + command + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
    return;
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// While the user is asked about a folder that is a link, the folder it
// leads to is replaced by a link to another folder. Under Windows the held
// folder cannot be renamed (the attempt from here must fail); behind Wine's
// back it can, and then nothing may be written into the folder swapped in:
// the user is told the folder changed.
TEST_F(InstallerDialogTest, FolderSwappedWhileTheQuestionIsOpenGetsNothing) {
  const std::string links = "C:\\qwlinks\\", link = links + "link\\", swapped = links + "swapped\\";
  ASSERT_NE(GetFileAttributesA("C:\\qwlinks\\link") & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "C:\\qwlinks\\link should be a link to C:\\qwlinks\\real (tests/make_folder_link.sh, a CTest fixture)";
  RemoveTree(swapped);
  ASSERT_TRUE(CreateDirectoryA(swapped.c_str(), nullptr));
  Discovered({{link, 0}});
  Open();
  bool renamedHere = true, swappedOnLinux = false;
  boxes.answer = IDYES;
  boxes.beforeAnswer = [&](const std::string& text) {
    if (text.find("is a link to another folder") == std::string::npos) return;
    renamedHere = MoveFileExA("C:\\qwlinks\\real", "C:\\qwlinks\\moved", 0) != FALSE;
    RunOnLinux("mv real real.old && ln -s swapped real", links);
    for (int waited = 0; waited < 10000 && !swappedOnLinux; waited += 20) {
      swappedOnLinux = FolderExists(links + "real.old") && FolderExists(links + "real");
      if (!swappedOnLinux) Sleep(20);
    }
  };
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  boxes.beforeAnswer = nullptr;
  const std::string told = boxes.Take();
  EXPECT_FALSE(renamedHere) << "the folder asked about was renamed while held";
  ASSERT_TRUE(swappedOnLinux);
  EXPECT_NE(told.find("changed while you were asked"), std::string::npos) << told;
  EXPECT_EQ(installed, 0);
  EXPECT_TRUE(ListFolder(swapped).empty()) << "written into the folder swapped in";
  EXPECT_TRUE(ListFolder(links + "real.old\\").empty()) << "written after the folder changed";
  RunOnLinux("rm real && mv real.old real", links);
  for (int waited = 0; waited < 10000 && FolderExists(links + "real.old"); waited += 20) Sleep(20);
  RemoveTree(swapped);
}

// A stand-in for the Restart Manager: Wine's is a stub that names no one.
bool NameStandIn(const char*, char* names, size_t capacity) {
  CopyText(names, capacity, "Stand-in Editor");
  return true;
}
bool NameNoOne(const char*, char* names, size_t) {
  names[0] = '\0';
  return false;
}

BOOL WINAPI NoteRemovalAtRestart(LPCSTR, LPCSTR, DWORD flags) { return flags == MOVEFILE_DELAY_UNTIL_REBOOT; }

// The user installs an update while the editor runs with the old module
// loaded: the new module goes into place, the old one's removal waits for
// the next restart, and the user is told once, naming the program where
// the system can, and never advised to pick another folder.
TEST_F(InstallerDialogTest, RunningEditorKeepsTheOldModuleUntilItRestarts) {
  removeAtRestart = NoteRemovalAtRestart;  // Wine's list of pending removals stays clean
  const std::vector<unsigned char> plugin =
      ResourceBytes(GetModuleHandleA(nullptr), "TESSERELLA3:D.8BF", MAKEINTRESOURCEA(RT_PAYLOAD));
  const std::vector<unsigned char> oldModule = ReadFileBytes(TestDirectory() + "cwd_probe.exe");
  ASSERT_FALSE(oldModule.empty());
  const struct {
    ProgramNamer namer;
    const char* named;
  } cases[] = {{NameStandIn, "in use by Stand-in Editor"}, {NameNoOne, "in use by another program"}};
  for (const auto& c : cases) {
    ScratchFolder host("dialog_loaded");
    const std::string module = host.path() + "Tesserella3d.8bf";
    WriteFileBytes(module, std::string(oldModule.begin(), oldModule.end()));
    HMODULE loaded = LoadLibraryA(module.c_str());
    ASSERT_NE(loaded, nullptr) << GetLastError();
    nameProgramsUsing = c.namer;
    Discovered({{host.path(), 0}});
    Open();
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    const std::string told = boxes.Take();
    FreeLibrary(loaded);
    EXPECT_EQ(installed, 1) << told;
    EXPECT_EQ(ReadFileBytes(module), plugin);
    EXPECT_NE(told.find(c.named), std::string::npos) << told;
    EXPECT_NE(told.find("once that program is restarted"), std::string::npos) << told;
    EXPECT_EQ(told.find("another folder"), std::string::npos) << told;
    DestroyWindow(dialog);
    dialog = nullptr;
  }
}

// The Restart Manager names more than one program: the first is named too.
TEST(ProgramsUsing, EveryProgramTheListHoldsIsNamed) {
  RM_PROCESS_INFO found[2] = {};
  lstrcpyW(found[0].strAppName, L"Penwright Studio");
  lstrcpyW(found[1].strAppName, L"Loomwise");
  char names[300];
  JoinProgramNames(found, 2, names, sizeof names);
  EXPECT_STREQ(names, "Penwright Studio, Loomwise");
}

// A running program keeps the new file from its name, and the old copy
// cannot get its name back either: the user learns where the old copy is
// kept, and is not offered a Retry that would pass over it.
int movesToName;
DWORD InUseAndNoWayBack(HANDLE file, HANDLE folder, const char* name, bool replace) {
  if (std::strcmp(name, "Tesserella3d.8bf") != 0) return RenameInFolder(file, folder, name, replace);
  // The new file's two tries (in one move, then after the old copy went
  // aside), then the old copy's way back.
  return ++movesToName <= 2 ? DWORD(ERROR_SHARING_VIOLATION) : DWORD(ERROR_ACCESS_DENIED);
}

TEST_F(InstallerDialogTest, NoRetryIsOfferedOverAnOldCopyKeptAside) {
  nameProgramsUsing = NameStandIn;
  ScratchFolder host("dialog_kept_in_use");
  WriteFileBytes(host.path() + "Tesserella3d.8bf", "the copy the user had");
  movesToName = 0;
  movePayloadFile = InUseAndNoWayBack;
  Discovered({{host.path(), 0}});
  Open();
  boxes.answer = IDRETRY;
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  boxes.answer = IDOK;
  const std::string told = boxes.Take();
  EXPECT_EQ(installed, 0);
  EXPECT_EQ(told.find("choose Retry"), std::string::npos) << told;
  EXPECT_NE(told.find("it is kept in the folder as"), std::string::npos) << told;
  EXPECT_EQ(movesToName, 3) << "tried once, not again over the kept copy";
}

// A program holds the old module so that it cannot even be moved aside:
// nothing is installed, the user is told which program and may retry the
// same folder once it has ended, or cancel.
TEST_F(InstallerDialogTest, OldModuleThatCannotBeMovedOffersRetry) {
  nameProgramsUsing = NameStandIn;
  const std::vector<unsigned char> plugin =
      ResourceBytes(GetModuleHandleA(nullptr), "TESSERELLA3:D.8BF", MAKEINTRESOURCEA(RT_PAYLOAD));
  for (int answer : {IDCANCEL, IDRETRY}) {
    ScratchFolder host("dialog_locked");
    const std::string module = host.path() + "Tesserella3d.8bf";
    WriteFileBytes(module, "the copy the user had");
    HANDLE held = CreateFileA(module.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Discovered({{host.path(), 0}});
    Open();
    int asked = 0;
    boxes.answer = answer;
    boxes.beforeAnswer = [&](const std::string& text) {
      if (text.find("is in use by") == std::string::npos) return;
      // The user closes the program before choosing Retry.
      if (++asked == 1 && answer == IDRETRY) CloseHandle(held);
    };
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    boxes.beforeAnswer = nullptr;
    boxes.answer = IDOK;
    const std::string told = boxes.Take();
    if (answer == IDCANCEL) CloseHandle(held);
    EXPECT_EQ(asked, 1) << told;
    EXPECT_NE(told.find("\"Tesserella3d.8bf\""), std::string::npos) << told;
    EXPECT_NE(told.find("in use by Stand-in Editor"), std::string::npos) << told;
    EXPECT_EQ(told.find("another folder"), std::string::npos) << told;
    if (answer == IDRETRY) {
      EXPECT_EQ(installed, 1);
      EXPECT_EQ(ReadFileBytes(module), plugin);
    } else {
      EXPECT_EQ(installed, 0);
      const std::vector<unsigned char> kept = ReadFileBytes(module);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "the copy the user had");
      EXPECT_EQ(ListFolder(host.path()), (std::vector<std::string>{"Tesserella3d.8bf"}));
    }
    DestroyWindow(dialog);
    dialog = nullptr;
  }
}

// When the desktop shell cannot open the page, an elevated installer
// starts nothing itself: it shows the address. (One without administrator
// rights opens it itself: the fallback test above.)
std::string shownAddress;
void WINAPI RecordAddress(HWND, LPCSTR file) { shownAddress = file; }

TEST_F(InstallerDialogTest, SiteLinkNeverStartsAProgramElevated) {
  ScratchFolder report("dialog_site_elevated");
  const std::string output = report.path() + "cwd.txt";
  probeOutput = &output;
  realOpener = OpenPageUnelevated;
  openThroughDesktop = [](LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT) { return false; };
  showAddress = RecordAddress;
  runsElevated = [] { return true; };
  shownAddress.clear();
  openPage = OpenProbeInstead;
  Open();
  Pump();
  Click(siteLink->rect.left + 5, siteLink->rect.top + 5);
  EXPECT_EQ(shownAddress, TestDirectory() + "cwd_probe.exe") << "the address is shown instead";
  Sleep(1500);
  EXPECT_FALSE(FileExists(output)) << "a program was started with the installer's rights";
}

}  // namespace

namespace {

// What a screen reader learns of one child of the dialog.
struct ReaderView {
  std::string name;
  long role;
  long state;
};

class ScreenReader {
 public:
  explicit ScreenReader(HWND dialog) {
    CoInitialize(nullptr);
    AccessibleOf(dialog, OBJID_CLIENT, &object_);
  }
  ~ScreenReader() {
    if (object_) object_->Release();
    CoUninitialize();
  }
  bool Present() const { return object_ != nullptr; }
  std::vector<ReaderView> Children() {
    std::vector<ReaderView> views;
    long count = 0;
    object_->get_accChildCount(&count);
    for (long id = 1; id <= count; ++id) views.push_back(View(id));
    return views;
  }
  ReaderView View(long id) {
    const AccessibleChild child = ReadAccessibleChild(object_, id);
    return {child.name, child.role, child.state};
  }
  // The child with the focus, by name; empty when none.
  std::string Focus() {
    VARIANT focus;
    focus.vt = VT_EMPTY;
    object_->get_accFocus(&focus);
    return focus.vt == VT_I4 && focus.lVal > 0 ? View(focus.lVal).name : "";
  }
  long IdOf(const std::string& name) {
    const std::vector<ReaderView> views = Children();
    for (size_t i = 0; i < views.size(); ++i)
      if (views[i].name == name) return long(i + 1);
    return 0;
  }
  HRESULT Act(const std::string& name) { return object_->accDoDefaultAction(Child(IdOf(name))); }

 private:
  static VARIANT Child(long id) {
    VARIANT child;
    child.vt = VT_I4;
    child.lVal = id;
    return child;
  }
  IAccessible* object_ = nullptr;
};

constexpr long kHidden = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE;

// A screen reader learns every control of both screens: its name, role and
// state; the check box's state follows its toggling; Begin's default action
// installs.
TEST_F(InstallerDialogTest, ScreenReaderLearnsEveryControlOfBothScreens) {
  ScratchFolder host("dialog_reader");
  Discovered({{host.path(), 0}});
  Open();
  Pump();
  ScreenReader reader(dialog);
  ASSERT_TRUE(reader.Present());
  const std::string prompt = "Select folder where setup will install files:";
  auto expect = [&](const std::vector<ReaderView>& wanted) {
    const std::vector<ReaderView> got = reader.Children();
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
      SCOPED_TRACE("child " + std::to_string(i + 1) + " " + wanted[i].name);
      EXPECT_EQ(got[i].name, wanted[i].name);
      EXPECT_EQ(got[i].role, wanted[i].role);
      // The states that matter; focus is another test's.
      const long mask = STATE_SYSTEM_CHECKED | STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE |
                        STATE_SYSTEM_FOCUSABLE;
      EXPECT_EQ(got[i].state & mask, wanted[i].state) << std::hex << got[i].state;
    }
  };
  const long focusable = STATE_SYSTEM_FOCUSABLE;
  expect({{kSiteCaption, ROLE_SYSTEM_LINK, focusable},
          {"Tesserella 3D", ROLE_SYSTEM_CHECKBUTTON, focusable | STATE_SYSTEM_CHECKED},
          {prompt, ROLE_SYSTEM_COMBOBOX, focusable},
          {"Begin", ROLE_SYSTEM_PUSHBUTTON, focusable},
          {"Finish", ROLE_SYSTEM_PUSHBUTTON, kHidden},
          {"Exit", ROLE_SYSTEM_PUSHBUTTON, focusable},
          {prompt, ROLE_SYSTEM_STATICTEXT, 0}});

  // The check box's default action toggles it, as a click does.
  EXPECT_EQ(reader.Act("Tesserella 3D"), S_OK);
  Pump();
  EXPECT_EQ(componentSlots[0]->state, 0);
  EXPECT_EQ(reader.View(2).state & STATE_SYSTEM_CHECKED, 0);
  EXPECT_EQ(reader.View(4).state & kHidden, kHidden) << "Begin goes with the last component";
  EXPECT_EQ(reader.Act("Tesserella 3D"), S_OK);
  Pump();
  EXPECT_EQ(reader.View(2).state & STATE_SYSTEM_CHECKED, STATE_SYSTEM_CHECKED);

  EXPECT_EQ(reader.Act("Begin"), S_OK);
  Pump();
  ASSERT_EQ(installed, 1);
  EXPECT_TRUE(FileExists(host.path() + "Tesserella3d.8bf"));
  expect({{kSiteCaption, ROLE_SYSTEM_LINK, focusable},
          {"Tesserella 3D", ROLE_SYSTEM_CHECKBUTTON, kHidden | STATE_SYSTEM_CHECKED},
          {prompt, ROLE_SYSTEM_COMBOBOX, STATE_SYSTEM_INVISIBLE},
          {"Begin", ROLE_SYSTEM_PUSHBUTTON, kHidden},
          {"Finish", ROLE_SYSTEM_PUSHBUTTON, focusable},
          {"Exit", ROLE_SYSTEM_PUSHBUTTON, kHidden},
          {"Installation completed. Please restart your image editor to activate the plug-ins installed.",
           ROLE_SYSTEM_STATICTEXT, 0}});
  EXPECT_EQ(reader.Focus(), "Finish") << "the focus goes to what is left to do";
}

// The keyboard alone: Tab and Shift+Tab go round every control in reading
// order through the folder list, the focused control gets its cue only once
// a key was pressed, Space toggles the check box, Enter on Begin installs,
// and Escape leaves.
TEST_F(InstallerDialogTest, KeyboardReachesEveryControlAndActsAsAClickDoes) {
  ScratchFolder host("dialog_keys");
  Discovered({{host.path(), 0}});
  Open();
  Pump();
  ScreenReader reader(dialog);
  ASSERT_TRUE(reader.Present());
  auto press = [&](WPARAM key, bool shift = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message = {GetFocus(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    if (!IsDialogMessageA(dialog, &message)) DispatchMessageA(&message);
    Pump();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  const RECT exitPlace = exitButton->rect;
  const RECT cueRow = {exitPlace.left - 3, exitPlace.top - 3, exitPlace.right + 3, exitPlace.top - 2};
  EXPECT_EQ(NotBackground(cueRow), 0) << "no cue before a key is pressed";

  const std::string prompt = "Select folder where setup will install files:";
  std::vector<std::string> forward;
  for (int i = 0; i < 6; ++i) {
    press(VK_TAB);
    forward.push_back(reader.Focus());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"Begin", "Exit", kSiteCaption, "Tesserella 3D", prompt, "Begin"}));
  press(VK_TAB);
  ASSERT_EQ(reader.Focus(), "Exit");
  EXPECT_GT(NotBackground(cueRow), 0) << "the focused control shows its cue";
  std::vector<std::string> backward;
  for (int i = 0; i < 5; ++i) {
    press(VK_TAB, true);
    backward.push_back(reader.Focus());
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"Begin", prompt, "Tesserella 3D", kSiteCaption, "Exit"}));
  EXPECT_GT(NotBackground(cueRow), 0);
  press(VK_TAB);
  ASSERT_EQ(reader.Focus(), kSiteCaption);
  EXPECT_EQ(NotBackground(cueRow), 0) << "the cue leaves with the focus";

  // In the list, a keyboard user keeps the focus after a choice, to step
  // on through the entries.
  press(VK_TAB);
  press(VK_TAB);
  ASSERT_EQ(reader.Focus(), prompt);
  Pick(0);
  EXPECT_EQ(reader.Focus(), prompt);

  // Space toggles the check box, and back.
  press(VK_TAB, true);
  ASSERT_EQ(reader.Focus(), "Tesserella 3D");
  press(VK_SPACE);
  EXPECT_EQ(componentSlots[0]->state, 0);
  EXPECT_FALSE(beginButton->visible);
  press(VK_SPACE);
  EXPECT_EQ(componentSlots[0]->state, 2);
  EXPECT_TRUE(beginButton->visible);

  // Enter on Begin installs into the selected folder.
  press(VK_TAB);
  press(VK_TAB);
  ASSERT_EQ(reader.Focus(), "Begin");
  press(VK_RETURN);
  ASSERT_EQ(installed, 1);
  EXPECT_TRUE(FileExists(host.path() + "Tesserella3d.8bf"));
  EXPECT_EQ(reader.Focus(), "Finish");
  press(VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(dialog)) << "Escape ends the dialog";
}

}  // namespace
