// The installer dialog: at start it dresses its window with the skin, runs
// the discovery and fills the folder list; the user picks a folder (or
// browses for one) and the install command writes the payload there; then
// the window changes its dress and shows the completion text.
//
// Failures are not silent: when a payload file or preset cannot be stored,
// the user is told which, where and why, and the dialog stays ready for
// another folder. It never claims an installation that did not happen.
#include "app/installer_dialog.h"

#include "app/commands.h"
#include "install/file_users.h"
#include "app/host_arch.h"
#include "install/install_record.h"
#include "install/install_report.h"
#include "app/installer_access.h"
#include "app/installer_dress.h"
#include "app/installer_keys.h"
#include "app/page_launch.h"
#include "install/payload.h"
#include "install/removal.h"
#include "install/safe_write.h"
#include "app/start_marks.h"
#include "app/start_up.h"
#include "app/system_dlls.h"
#include "install/target_folder.h"
#include "base/bounded_text.h"
#include "discovery/candidate_list.h"
#include "discovery/discovery_run.h"
#include "res/resource_ids.h"
#include "skin/skin_window.h"

int installed;
int browsedEntryPresent;
int candidateCount;
char workPath[kWorkPathSize];
BROWSEINFOA browseInfo;
FolderBrowser browseForFolder = SystemFolderBrowser;
PageOpener openPage = OpenPageUnelevated;

namespace {

const char kBrowseEntry[] = "******** BROWSE ********";
const char kWindowTitle[] = "Quenwold Plugins : Installation";
const char kMakerFolder[] = "Quenwold\\";
constexpr UINT kMakeKeyboard = WM_APP + 1;
bool keyboardReady;

// What start-up learnt about the payload and this Windows (the dialog's
// creation parameter; none: a payload that goes whole everywhere), and the
// discovery with each found folder's origin. Each list entry keeps its
// candidate slot as its item data; the browsed entry has none.
const ArchContext kNoArchContext;
const ArchContext* dialogArch = &kNoArchContext;
DiscoveryPass discovery;
constexpr LPARAM kNoSlot = kFolderSlotCount;

int ListWidth() { return backgroundWidth - 2 * layout.marginX + 1; }

HWND FolderList(HWND dialog) { return GetDlgItem(dialog, IDC_FOLDER_COMBO); }

void MoveFocusOffList(HWND dialog) { SendDlgItemMessageA(dialog, IDC_FOCUS_SINK, BM_CLICK, 0, 0); }

void FillBrowseInfo(HWND dialog) {
  browseInfo = BROWSEINFOA();
  browseInfo.hwndOwner = dialog;
  browseInfo.pidlRoot = nullptr;
  browseInfo.pszDisplayName = workPath;
  browseInfo.lpszTitle = "Please Select Your Plug-Ins Folder";
  browseInfo.ulFlags = BIF_RETURNONLYFSDIRS;
}

// The entry of the folder that the plug-in was last installed into, so that
// a newer version replaces it where it is; the first entry where none is.
int RecordedEntry(HWND list, int count) {
  static InstallRecord records[kMaxRecords];
  const int recorded = ReadInstallRecords(records, kMaxRecords);
  int chosen = 0;
  const InstallRecord* latest = nullptr;
  for (int entry = 0; entry < count; ++entry) {
    char text[kFolderTextSize];
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, entry, 0);
    if (length <= 0 || length >= kFolderTextSize) continue;
    SendMessageA(list, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
    if (text[length - 1] == '\\' && length > 3) text[length - 1] = '\0';
    for (int i = 0; i < recorded; ++i) {
      if (!SamePathText(records[i].folder, text)) continue;
      if (!latest || CompareFileTime(&records[i].time, &latest->time) > 0) {
        latest = &records[i];
        chosen = entry;
      }
    }
  }
  return chosen;
}

void FillFolderList(HWND dialog) {
  HWND list = FolderList(dialog);
  int count = 0;
  for (int i = 0; i < kFolderSlotCount; ++i) {
    const CandidateFolder& slot = candidateList[i];
    if (slot.path[0] == '\0') break;
    // A folder whose editor can load none of the modules is not offered.
    if (!ModulesForFolder(slot.path, &discovery.origins[i], *dialogArch)) continue;
    workPath[0] = '\0';
    // A path that would not fit is left out rather than offered cut short.
    if (!AppendText(workPath, kFolderTextSize, slot.path) ||
        (slot.appendMakerFolder && !AppendText(workPath, kFolderTextSize, kMakerFolder)))
      continue;
    const LRESULT entry = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(workPath));
    SendMessageA(list, CB_SETITEMDATA, entry, i);
    ++count;
  }
  const LRESULT browse = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kBrowseEntry));
  SendMessageA(list, CB_SETITEMDATA, browse, kNoSlot);
  candidateCount = count;
  browsedEntryPresent = 0;
  SendMessageA(list, CB_SETCURSEL, RecordedEntry(list, count), 0);
}

// Sizes the window to the background and keeps its centre where it was.
void FitWindowToBackground(HWND dialog) {
  RECT window;
  RECT client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const int frameWidth = (window.right - window.left) - client.right;
  const int frameHeight = (window.bottom - window.top) - client.bottom;
  const int left = (window.left + window.right - frameWidth - backgroundWidth) / 2;
  const int top = (window.top + window.bottom - frameHeight - backgroundHeight) / 2;
  MoveWindow(dialog, left, top, backgroundWidth + frameWidth, backgroundHeight + frameHeight, TRUE);
}

// Attaches the skin and dresses the window; false when it cannot be
// dressed whole.
bool SetUpSkin(HWND dialog) {
  if (!skinWindow) return false;
  SkinSurface* surface = skinWindow->surface;
  surface->targetDC = GetDC(dialog);
  const RECT status = {0, 0, 100, 20};
  skinWindow->Attach(dialog, IDB_BACKGROUND, IDC_HAND, &status);
  if (BuildInstallerDress(surface)) return true;
  // What was made stays inert until the skin is torn down.
  for (int i = 0; i < surface->widgetCount; ++i) surface->widgets[i]->enabled = surface->widgets[i]->visible = 0;
  ReleaseDC(dialog, surface->targetDC);
  surface->targetDC = nullptr;
  return false;
}

// A window without its pictures would be unusable; the user is told and
// the dialog ends before it shows.
void EndUndressed(HWND dialog) {
  MessageBoxA(dialog, kDressFailureText, kWindowTitle, MB_OK | MB_ICONERROR);
  EndDialog(dialog, 0);
}

void OnInitDialog(HWND dialog, LPARAM parameter) {
  MarkStartStep("dialog window made");
  installed = 0;
  dialogArch = parameter ? reinterpret_cast<const ArchContext*>(parameter) : &kNoArchContext;
  if (!SetUpSkin(dialog)) {
    EndUndressed(dialog);
    return;
  }
  MarkStartStep("skin attached and dressed");
  FillBrowseInfo(dialog);
  discovery = DiscoveryPass();
  DiscoverPlugInFolders(workPath, *dialogArch, discovery);
  EnterSystemFolder();  // discovery tries folders by entering them
  MarkStartStep("discovery");
  FillFolderList(dialog);
  MoveFocusOffList(dialog);
  keyboardReady = false;
  SkinSurface* surface = skinWindow->surface;
  ReleaseDC(dialog, surface->targetDC);
  surface->targetDC = nullptr;
  SetWindowTextA(dialog, kWindowTitle);

  MoveWindow(FolderList(dialog), layout.marginX, backgroundHeight - 60, ListWidth(), 10, TRUE);
  FitWindowToBackground(dialog);
  MarkStartStep("folder list filled, window placed");
}

void TellNoModuleFits(HWND dialog, const char* folder) {
  char editor[64];
  char carried[64];
  DescribeModules(EditorModules(folder, nullptr, *dialogArch), "or", editor, sizeof editor);
  DescribeModules(dialogArch->payloadModules, "and", carried, sizeof carried);
  char message[1100];  // wsprintfA writes at most 1024 characters
  wsprintfA(message,
            "The folder\n%.399s\nbelongs to an %s image editor, which cannot load the plug-ins of this "
            "installer: it carries %s modules only.\n\nPlease choose another folder.",
            folder, editor, carried);
  MessageBoxA(dialog, message, kWindowTitle, MB_OK | MB_ICONINFORMATION);
}

// The payload modules for the list entry at `index`: those of the editor
// whose folder discovery found, or of a browsed folder's.
unsigned ModulesForEntry(HWND list, LRESULT index, const char* text) {
  const LRESULT slot = SendMessageA(list, CB_GETITEMDATA, index, 0);
  if (slot >= 0 && slot < kFolderSlotCount)
    return ModulesForFolder(candidateList[slot].path, &discovery.origins[slot], *dialogArch);
  return ModulesForFolder(text, nullptr, *dialogArch);
}

void RunBrowseFlow(HWND dialog) {
  HWND list = FolderList(dialog);
  char chosen[MAX_PATH] = {};
  EnterComApartment();
  // An empty path is treated like a cancelled browse.
  if (!browseForFolder(&browseInfo, chosen) || chosen[0] == '\0') {
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    return;
  }
  CopyText(workPath, sizeof workPath, chosen);
  size_t length = lstrlenA(workPath);
  if (workPath[length - 1] != '\\' && !AppendText(workPath, sizeof workPath, "\\")) {
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    return;
  }
  const bool entered = SetCurrentDirectoryA(workPath);
  EnterSystemFolder();
  if (!entered) {
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    return;
  }
  if (!ModulesForFolder(workPath, nullptr, *dialogArch)) {
    // The user is told why, and no folder stays selected: the begin button
    // does nothing until the user picks one.
    TellNoModuleFits(dialog, workPath);
    SendMessageA(list, CB_SETCURSEL, WPARAM(-1), 0);
    return;
  }
  if (browsedEntryPresent == 1) SendMessageA(list, CB_DELETESTRING, candidateCount, 0);
  SendMessageA(list, CB_INSERTSTRING, candidateCount, reinterpret_cast<LPARAM>(workPath));
  SendMessageA(list, CB_SETITEMDATA, candidateCount, kNoSlot);
  SendMessageA(list, CB_SETCURSEL, candidateCount, 0);
  browsedEntryPresent = 1;
}

void OnFolderListNotification(HWND dialog, WORD code) {
  if (code != CBN_SELCHANGE && code != CBN_SELENDCANCEL) return;
  // A keyboard user stays in the list, to step through it.
  if (!KeyboardCuesShown(dialog)) MoveFocusOffList(dialog);
  if (code != CBN_SELCHANGE) return;
  LRESULT selection = SendMessageA(FolderList(dialog), CB_GETCURSEL, 0, 0);
  if (selection == candidateCount + browsedEntryPresent) RunBrowseFlow(dialog);
}

void Tell(HWND dialog, const char* text, UINT style) { MessageBoxA(dialog, text, kWindowTitle, style); }

void ReportInstallFailure(HWND dialog, const InstallFailure& failure) {
  char message[1600];
  DescribeInstallFailure(failure, targetFolder, message, sizeof message);
  Tell(dialog, message, MB_OK | MB_ICONERROR);
}

bool ConfirmRealFolder(HWND dialog, const char* listed, const char* real) {
  char question[1100];  // wsprintfA writes at most 1024 characters
  wsprintfA(question,
            "The folder\n%.399s\nis a link to another folder:\n%.399s\n\n"
            "Install the plug-ins into that folder?\n\n"
            "Yes: install them there.\nNo: choose another folder.",
            listed, real);
  return MessageBoxA(dialog, question, kWindowTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Binds the listed folder, asks about it where it leads elsewhere, and
// makes it ready. False when nothing is to be written; the user has been
// told why, but for a folder that does not exist, refused quietly.
bool PrepareTarget(HWND dialog, const char* listed, TargetFolder* target) {
  char message[kReportSize];
  DWORD error = BindTargetFolder(listed, target);
  if (error) {
    if (error == kFolderNotSpelled) {
      DescribeUnspelledFolder(listed, message, sizeof message);
      Tell(dialog, message, MB_OK | MB_ICONERROR);
    } else if (error != ERROR_PATH_NOT_FOUND) {
      DescribeUnusableFolder(listed, error, message, sizeof message);
      Tell(dialog, message, MB_OK | MB_ICONERROR);
    }
    return false;
  }
  if (target->elsewhere && !ConfirmRealFolder(dialog, listed, target->real)) return false;
  error = OpenTargetFolder(target);
  if (error == kFolderNotSpelled) {
    DescribeUnspelledFolder(listed, message, sizeof message);
  } else if (error == kFolderChanged) {
    DescribeChangedFolder(listed, target->real, message, sizeof message);
  } else if (error) {
    DescribeUnusableFolder(target->real, error, message, sizeof message);
  } else {
    return true;
  }
  Tell(dialog, message, MB_OK | MB_ICONERROR);
  return false;
}

// Installs into the prepared folder; while a running program keeps an old
// copy from being moved aside, the user may close it and try the same
// folder again.
bool InstallInto(HWND dialog, const TargetFolder& target, unsigned modules, InstallFailure* failure,
                 LeftForRestart* left, PlacedFiles* placed) {
  PayloadComponent components[kComponentSlotCount];
  ReadComponents(components);
  for (;;) {
    if (InstallPayload(target.held, components, failure, modules, left, placed)) return true;
    // Where an old copy had to be kept aside, the user must learn of it
    // before anything else is tried.
    if (!failure->inUse || failure->keptAside[0]) return false;
    char path[kOutputPathSize];
    char programs[300];
    char message[kReportSize];
    CopyText(path, sizeof path, targetFolder);
    AppendText(path, sizeof path, failure->fileName);
    ProgramsUsing(path, programs, sizeof programs);
    DescribeFileInUse(failure->fileName, targetFolder, programs, message, sizeof message);
    if (MessageBoxA(dialog, message, kWindowTitle, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) return false;
  }
}

// Records what was installed where, places the removal program and lists
// the plug-in with the installed programs. The plug-in is installed either
// way; the user learns when it could not be listed.
void ListInstallation(HWND dialog, const TargetFolder& target, const PlacedFiles& placed) {
  char remover[kOutputPathSize];
  DWORD removerSize = 0;
  DWORD error = PlaceRemovalProgram(remover, sizeof remover, &removerSize);
  if (!error) error = RecordInstallation(target.held, target.made, placed);
  if (!error) error = WriteUninstallEntry(remover, removerSize);
  if (!error) return;
  char message[kReportSize];
  DescribeUnlisted(targetFolder, error, message, sizeof message);
  Tell(dialog, message, MB_OK | MB_ICONWARNING);
}

void RunInstallCommand(HWND dialog) {
  // Nothing to install while no component is selected.
  if (!beginButton || !beginButton->visible || ComponentSum() == 0) return;
  HWND list = FolderList(dialog);
  LRESULT selection = SendMessageA(list, CB_GETCURSEL, 0, 0);
  // The browse entry names no folder.
  if (selection == candidateCount + browsedEntryPresent) return;
  LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, selection, 0);
  if (selection < 0 || length < 0 || length >= kFolderTextSize) return;
  char listed[kFolderTextSize];
  SendMessageA(list, CB_GETLBTEXT, selection, reinterpret_cast<LPARAM>(listed));
  CopyText(targetFolder, sizeof targetFolder, listed);

  const unsigned listedModules = ModulesForEntry(list, selection, targetFolder);

  // A folder that leads elsewhere (a junction or link, perhaps made by a
  // program without administrator rights) is written to only when the user
  // agrees to the folder it really is, and only while it still is.
  TargetFolder target;
  if (!PrepareTarget(dialog, listed, &target)) {
    ReleaseTargetFolder(&target);
    return;
  }
  // The modules go by the folder that receives them.
  const unsigned modules =
      target.elsewhere ? ModulesForFolder(target.real, nullptr, *dialogArch) : listedModules;
  // Messages name the folder as the user chose it, or the one agreed to.
  CopyText(targetFolder, sizeof targetFolder, target.elsewhere ? target.real : listed);
  if (!modules) {
    ReleaseTargetFolder(&target);
    TellNoModuleFits(dialog, targetFolder);
    return;
  }

  InstallFailure failure;
  LeftForRestart left;
  static PlacedFiles placed;
  const bool done = InstallInto(dialog, target, modules, &failure, &left, &placed);
  if (done) ListInstallation(dialog, target, placed);
  ReleaseTargetFolder(&target);
  // The files may be in place although presets failed: an old copy still
  // in use is told of either way.
  if (left.count) {
    char programs[300];
    char message[kReportSize];
    ProgramsUsing(left.asidePath, programs, sizeof programs);
    DescribeLeftForRestart(left, programs, message, sizeof message);
    Tell(dialog, message, MB_OK | MB_ICONINFORMATION);
  }
  if (!done) {
    if (!failure.inUse || failure.keptAside[0]) ReportInstallFailure(dialog, failure);
    return;
  }
  installed = 1;
  DressForCompletion();
  MoveWindow(list, layout.marginX, 1000, 50, 10, TRUE);
  OnScreenChanged(dialog);
  InvalidateRect(dialog, nullptr, TRUE);
}

void OnPaint(HWND dialog) {
  if (!skinWindow) {  // never dressed: the dialog is ending
    ValidateRect(dialog, nullptr);
    return;
  }
  MarkStartStep("first paint begins");
  skinWindow->BeginSkinPaint();
  skinWindow->PaintSkin();
  if (skinWindow->surface->targetDC) DrawFocusCue(dialog, skinWindow->surface->targetDC);
  if (!installed) {
    skinWindow->PutText(layout.promptX, layout.promptY, kFolderPrompt);
  } else {
    int y = 100;
    for (const char* line : kCompletionLines) {
      skinWindow->PutText(layout.doneTextX, y, line);
      y += 16;
    }
  }
  skinWindow->EndSkinPaint();
  MarkStartStep("first paint drawn");
  // The keyboard's focus window is made once the window shows: the start
  // does not wait for it, and no key reaches the window before then.
  if (!keyboardReady) {
    keyboardReady = true;
    PostMessageA(dialog, kMakeKeyboard, 0, 0);
  }
}

// The begin button shows only while a component is selected.
void OnComponentChanged(HWND dialog) {
  if (!beginButton) return;
  if (ComponentSum() != 0) {
    if (!beginButton->visible) beginButton->Show(1);
    return;
  }
  if (beginButton->visible) beginButton->Show(0);
  InvalidateRect(dialog, &beginButton->rect, TRUE);
}

void OnSkinCommand(HWND dialog, WPARAM command) {
  switch (command) {
    case CMD_EXIT:
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      break;
    case CMD_BEGIN_INSTALL:
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      break;
    case CMD_VISIT_SITE: {
      // The page's program starts in the system folder, not in whatever
      // folder the installer was in.
      char systemFolder[MAX_PATH];
      const bool named = GetSystemFolder(systemFolder, sizeof systemFolder);
      EnterComApartment();
      openPage(dialog, "open", kSiteAddress, nullptr, named ? systemFolder : nullptr, SW_SHOWMAXIMIZED);
      break;
    }
    case CMD_COMPONENT_CHANGED: {
      OnComponentChanged(dialog);
      ReachableControl controls[kMaxReachable];
      const int count = ListReachable(controls);
      for (int i = 0; i < count; ++i)
        if (controls[i].kind == Reach::kComponent) NotifyControlEvent(dialog, EVENT_OBJECT_STATECHANGE, i);
      break;
    }
    default:  // CMD_HELP and anything else
      break;
  }
}

// The system would put the arrow back on every move before the link's own
// mouse handling sets the hand again; answering here keeps the hand steady.
bool SetLinkCursor(HWND dialog, WPARAM over, LPARAM lParam) {
  if (HWND(over) != dialog || LOWORD(lParam) != HTCLIENT || !siteLink || !siteLink->enabled || !skinCursor)
    return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(dialog, &p);
  const RECT& r = siteLink->rect;
  if (!Widget::HitTest(r.left, r.top, r.right, r.bottom, MAKELPARAM(p.x, p.y))) return false;
  SetCursor(skinCursor);
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
  return true;
}

}  // namespace

bool SystemFolderBrowser(BROWSEINFOA* info, char* path) {
  LPITEMIDLIST item = SHBrowseForFolderA(info);
  if (!item) return false;
  bool found = SHGetPathFromIDListA(item, path) != FALSE;
  CoTaskMemFree(item);
  return found;
}

INT_PTR CALLBACK InstallerDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (skinWindow && skinWindow->RouteMouse(dialog, message, wParam, lParam)) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog, lParam);
      return FALSE;
    case WM_PAINT:
      OnPaint(dialog);
      return FALSE;
    case WM_SETCURSOR:
      return SetLinkCursor(dialog, wParam, lParam) ? TRUE : FALSE;
    case kMakeKeyboard:
      CreateKeyboardProxy(dialog);
      InstallPopupObjects();
      return TRUE;
    case WM_UPDATEUISTATE:
      OnUiStateChanged(dialog);
      return FALSE;
    case WM_GETOBJECT: {
      LRESULT answer = 0;
      if (!AnswerAccessibleObject(dialog, wParam, lParam, &answer)) return FALSE;
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    case WM_HELP:
      SendMessageA(dialog, WM_SKINCOMMAND, CMD_HELP, 0);
      return FALSE;
    case WM_SKINCOMMAND:
      OnSkinCommand(dialog, wParam);
      return FALSE;
    case WM_DESTROY:
      // The context lives in start-up's frame, which ends with the dialog.
      dialogArch = &kNoArchContext;
      discovery.accept = nullptr;
      discovery.context = nullptr;
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (installed == 1) {
            EndDialog(dialog, 0);
            return TRUE;
          }
          RunInstallCommand(dialog);
          return FALSE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_FOLDER_COMBO:
          OnFolderListNotification(dialog, HIWORD(wParam));
          return FALSE;
      }
      return FALSE;
  }
  return FALSE;
}
