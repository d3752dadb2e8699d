#include "install/install_report.h"

#include <cstring>

#include "platform/platform.h"

#include "base/bounded_text.h"
#include "base/system_error.h"

void DescribeInstallFailure(const InstallFailure& failure, const char* folder, char* message, size_t capacity) {
  char head[1200];
  if (failure.damaged) {
    // Another folder would not help: the download itself is broken.
    wsprintfA(head,
              "This installer is damaged: the file \"%.259s\" that it carries failed its check, and installing "
              "it would put a broken plug-in in place.\n\nNothing has been installed; the folder holds what it "
              "held before:\n%.399s\n\nPlease download the installer again.",
              failure.fileName, folder);
    CopyText(message, capacity, head);
    return;
  }
  if (failure.registryKey) {
    // Preset records go to the registry, never to the folder.
    wsprintfA(head,
              "The presets \"%.259s\" could not be stored in the registry, neither under\n"
              "HKEY_CURRENT_USER\\%.99s nor under\nHKEY_LOCAL_MACHINE\\%.99s.\n\n",
              failure.fileName, failure.registryKey, failure.registryKey);
  } else if (failure.fileName[0]) {
    wsprintfA(head, "The file \"%.259s\" could not be written to the folder:\n%.399s\n\n", failure.fileName,
              folder);
  } else {
    wsprintfA(head, "This installer carries no plug-in files to write to the folder:\n%.399s\n\n", folder);
  }
  char reason[512];
  SystemErrorText(failure.error, reason, sizeof reason);

  CopyText(message, capacity, head);
  AppendText(message, capacity, "Reason: ");
  AppendText(message, capacity, reason);
  if (failure.registryKey) {
    AppendText(message, capacity, "\nThe installation is not complete: these presets are missing.");
    return;
  }
  // The advice follows the cause: a full disk is no reason to look
  // elsewhere first.
  const bool full = failure.error == ERROR_DISK_FULL || failure.error == ERROR_HANDLE_DISK_FULL;
  if (failure.keptAside[0]) {
    // The rare case where an old copy could not get its name back: say
    // where it is rather than claim the folder is as it was.
    const char* slash = std::strrchr(failure.keptAside, '\\');
    char kept[600];
    wsprintfA(kept,
              "\nNothing has been installed, but an old file could not be put back under its name: it is "
              "kept in the folder as \"%.259s\".\n",
              slash ? slash + 1 : failure.keptAside);
    AppendText(message, capacity, kept);
  } else {
    AppendText(message, capacity, "\nNothing has been installed; the folder holds what it held before.\n");
  }
  AppendText(message, capacity,
             full ? "Please free some space on the disk, or choose another folder, and try again."
                  : "Please choose another folder and try again.");
}

void DescribeFileInUse(const char* fileName, const char* folder, const char* programs, char* message,
                       size_t capacity) {
  char text[kReportSize];
  wsprintfA(text,
            "The file \"%.259s\" in the folder:\n%.399s\nis in use by %.200s, which holds it so that it cannot be "
            "replaced.\n\nNothing has been installed. Please close that program, then choose Retry.",
            fileName, folder, programs);
  CopyText(message, capacity, text);
}

void DescribeLeftForRestart(const char* fileName, const char* programs, char* message, size_t capacity) {
  char text[kReportSize];
  wsprintfA(text,
            "The new version of \"%.259s\" is installed.\n\nThe old version is still in use by %.200s. The new "
            "version is used once that program is restarted; the old one is removed when Windows restarts.",
            fileName, programs);
  CopyText(message, capacity, text);
}

void DescribeUnusableFolder(const char* folder, DWORD error, char* message, size_t capacity) {
  char head[600];
  wsprintfA(head, "The folder:\n%.399s\ncould not be checked before installing into it.\n\n", folder);
  char reason[512];
  SystemErrorText(error, reason, sizeof reason);
  CopyText(message, capacity, head);
  AppendText(message, capacity, "Reason: ");
  AppendText(message, capacity, reason);
  AppendText(message, capacity, "\nNothing has been installed. Please choose another folder.");
}

void DescribeChangedFolder(const char* folder, const char* real, char* message, size_t capacity) {
  char text[kReportSize];
  wsprintfA(text,
            "The folder:\n%.399s\nchanged while you were asked about it: it no longer leads to\n%.399s\n\n"
            "Nothing has been installed. Please choose the folder again.",
            folder, real);
  CopyText(message, capacity, text);
}
