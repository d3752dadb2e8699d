// The removal program: listed with the installed programs, it takes the
// plug-in out of every folder that an installation recorded. It asks one
// question, naming those folders, and ends with one message: what was
// removed, what was left and why. It needs no command line.
#include <windows.h>

#include <cstring>

#include "app/system_dlls.h"
#include "base/bounded_text.h"
#include "install/file_users.h"
#include "install/folder_security.h"
#include "install/install_record.h"
#include "install/install_report.h"
#include "install/instance.h"
#include "install/journal.h"
#include "install/removal.h"
#include "base/system_error.h"

namespace {

// The DLLs it calls into: fewer than the installer's.
const char* const kRemoverDlls[] = {"user32.dll", "advapi32.dll"};

InstallRecord records[kMaxRecords];
FolderRemoval removals[kMaxRecords];
char message[16384];

int Ask(const char* text, UINT style) { return MessageBoxA(nullptr, text, kProductName, style); }

bool AskToRemove(int count) {
  CopyText(message, sizeof message, "");
  char text[kReportSize];
  if (count == 0) {
    wsprintfA(text, "%s is installed in no folder any more.\n\nRemove it from the list of installed programs?",
              kProductName);
    AppendText(message, sizeof message, text);
  } else {
    wsprintfA(text, "Remove %s from %s?\n\n", kProductName, count == 1 ? "this folder" : "these folders");
    AppendText(message, sizeof message, text);
    for (int i = 0; i < count; ++i) {
      AppendText(message, sizeof message, records[i].folder);
      AppendText(message, sizeof message, "\n");
    }
    wsprintfA(text,
              "\nFiles of your own in them are kept, and so are the presets: other %s products share them.",
              kMakerName);
    AppendText(message, sizeof message, text);
  }
  return Ask(message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The removal program and its folder go once Windows restarts: a running
// program cannot delete itself. That removal goes by path, so the folders
// are made such that only administrators can change them first.
// Whether this is the copy the installer placed, in its own folder: a copy
// run from elsewhere is not ours to delete, nor for the entry to name.
bool RunningFromOwnFolder(char* self, char* folder) {
  const DWORD length = GetModuleFileNameA(nullptr, self, kOutputPathSize);
  if (length == 0 || length >= kOutputPathSize || !RemoverFolderPath(folder, kOutputPathSize)) return false;
  char expected[kOutputPathSize];
  return CopyText(expected, sizeof expected, folder) && AppendText(expected, sizeof expected, "\\") &&
         AppendText(expected, sizeof expected, kRemoverName) && SamePathText(self, expected);
}

void RemoveOwnFiles() {
  char self[kOutputPathSize];
  char folder[kOutputPathSize];
  if (!RunningFromOwnFolder(self, folder)) return;
  // Made so once more before anything is scheduled by path.
  HeldFolder maker;
  HeldFolder product;
  const DWORD held = HoldRemoverFolder(false, &maker, &product);
  char makerPath[kOutputPathSize];
  CopyText(makerPath, sizeof makerPath, maker.path);
  ReleaseFolder(&product);
  ReleaseFolder(&maker);
  if (held) return;
  removeAtRestart(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  removeAtRestart(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  // The maker's level too, where nothing else is left in it by then (the
  // system leaves a folder that is not empty).
  removeAtRestart(makerPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

int RunRemover() {
  // One installer or removal at a time: they share the records.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, " ");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    char text[300];
    wsprintfA(text, "The %s installer or its removal is running. Please close it first.", kProductName);
    Ask(text, MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  Recovery recovery;
  RecoverInterruptedInstall(&recovery);
  char recovered[kReportSize];
  if (DescribeRecovery(recovery, recovered, sizeof recovered)) Ask(recovered, MB_OK | MB_ICONINFORMATION);

  const int count = ReadInstallRecords(records, kMaxRecords);
  if (!AskToRemove(count)) {
    ReleaseMutex(mutex);
    return 0;
  }
  for (int i = 0; i < count; ++i) RemoveRecordedFolder(records[i], &removals[i]);

  // What is left recorded keeps the entry, so that the removal can be run
  // again; with nothing left, the entry goes, and this program.
  static InstallRecord remaining[kMaxRecords];
  const bool allGone = ReadInstallRecords(remaining, kMaxRecords) == 0;
  char text[kReportSize];
  const DWORD entryError = allGone ? DropUninstallEntry() : 0;
  if (allGone && !entryError) {
    RemoveOwnFiles();
    wsprintfA(text, "%s has been removed.\n\nThe presets are kept: other %s products share them.\n", kProductName,
              kMakerName);
  } else if (allGone) {
    // The entry still names this program: it stays, so that the entry
    // can be taken out by running it again.
    char reason[512];
    SystemErrorText(entryError, reason, sizeof reason);
    wsprintfA(text,
              "%s has been removed from its folders, but its entry in the list of installed programs could not "
              "be removed (%.300s). Run this removal again to take the entry out.\n",
              kProductName, reason);
  } else {
    // Its size now counts only what is left.
    char self[kOutputPathSize];
    char folder[kOutputPathSize];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (RunningFromOwnFolder(self, folder) && GetFileAttributesExA(self, GetFileExInfoStandard, &data))
      WriteUninstallEntry(self, data.nFileSizeLow);
    wsprintfA(text,
              "%s could not be removed from every folder. It stays in the list of installed programs: run its "
              "removal again once the cause below is dealt with.\n",
              kProductName);
  }
  CopyText(message, sizeof message, text);
  for (int i = 0; i < count; ++i) {
    char programs[300] = {};
    if (removals[i].inUsePath[0]) ProgramsUsing(removals[i].inUsePath, programs, sizeof programs);
    AppendText(message, sizeof message, "\n");
    DescribeFolderRemoval(records[i].folder, removals[i], programs, message, sizeof message);
  }
  Ask(message, MB_OK | (allGone && !entryError ? MB_ICONINFORMATION : MB_ICONWARNING));
  ReleaseMutex(mutex);
  return allGone && !entryError ? 0 : 2;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  LoadSystemDlls(kRemoverDlls, int(sizeof kRemoverDlls / sizeof kRemoverDlls[0]));
  EnterSystemFolder();
  appInstance = instance;
  return RunRemover();
}
