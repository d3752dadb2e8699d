/*
 * Turns the outcomes of installing and removing into the texts the user is shown. Each function
 * formats into a local buffer with wsprintfA and caps every inserted text with a precision such as
 * %.399s. It then copies or appends the result into the caller's message, where CopyText and
 * AppendText keep to `capacity`. Most functions replace the message. DescribeFolderRemoval only
 * appends, so the caller sets the message first and may call it once per folder to build one list.
 */
#include "install/install_report.h"

#include <cstring>

#include "platform/platform.h"

#include "base/bounded_text.h"
#include "base/system_error.h"
#include "install/removal.h"

void DescribeInstallFailure(const InstallFailure& failure, const char* folder, char* message, size_t capacity) {
  // wsprintfA never writes more than 1024 characters, so 1200 leaves room for any head.
  char head[1200];
  // A damaged installer is reported first and alone. No reason or folder advice follows, whatever
  // the other fields hold.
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
  // A registry key takes precedence over a file name. An empty file name with no key means the
  // installer carried no files at all.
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
  // The system's text for failure.error, appended after the head as the reason.
  SystemErrorText(failure.error, reason, sizeof reason);

  CopyText(message, capacity, head);
  AppendText(message, capacity, "Reason: ");
  AppendText(message, capacity, reason);
  // When presets fail, the files themselves are in place. The "nothing has been installed" line
  // and the folder advice are therefore skipped.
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
    // Only the part after the last backslash is shown: "D:\Fx\old.dll" gives "old.dll". A path
    // without a backslash is shown whole.
    wsprintfA(kept,
              "\nNothing has been installed, but an old file could not be put back under its name: it is "
              "kept in the folder as \"%.259s\".\n",
              slash ? slash + 1 : failure.keptAside);
    AppendText(message, capacity, kept);
  } else {
    AppendText(message, capacity, "\nNothing has been installed; the folder holds what it held before.\n");
  }
  // With ERROR_DISK_FULL or ERROR_HANDLE_DISK_FULL, freeing space is suggested before another
  // folder. Any other error only asks for another folder.
  AppendText(message, capacity,
             full ? "Please free some space on the disk, or choose another folder, and try again."
                  : "Please choose another folder and try again.");
}

void DescribeFileInUse(const char* fileName, const char* folder, const char* programs, char* message,
                       size_t capacity) {
  char text[kReportSize];
  // `programs` is cut to 200 characters here, and the file name and folder are cut as in the other
  // reports.
  wsprintfA(text,
            "The file \"%.259s\" in the folder:\n%.399s\nis in use by %.200s, which holds it so that it cannot be "
            "replaced.\n\nNothing has been installed. Please close that program, then choose Retry.",
            fileName, folder, programs);
  CopyText(message, capacity, text);
}

void DescribeLeftForRestart(const LeftForRestart& left, const char* programs, char* message, size_t capacity) {
  char text[kReportSize];
  const char* slash = std::strrchr(left.asidePath, '\\');
  // `kept` means the old file stays in the folder under its aside name, shown without its folder
  // part. Otherwise its removal waits for Windows to restart.
  if (left.kept) {
    wsprintfA(text,
              "The new version of \"%.259s\" is installed.\n\nThe old version is still in use by %.200s. The new "
              "version is used once that program is restarted. The old one is kept in the folder as \"%.259s\" "
              "and removed the next time this installer starts, or delete it yourself once that program has "
              "ended.",
              left.fileName, programs, slash ? slash + 1 : left.asidePath);
  } else {
    wsprintfA(text,
              "The new version of \"%.259s\" is installed.\n\nThe old version is still in use by %.200s. The new "
              "version is used once that program is restarted; the old one is removed when Windows restarts.",
              left.fileName, programs);
  }
  CopyText(message, capacity, text);
}

void DescribeUnusableFolder(const char* folder, DWORD error, char* message, size_t capacity) {
  char head[600];
  // Only the folder path goes in the head; the reason follows as the system's text for `error`.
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

void DescribeUnspelledFolder(const char* listed, char* message, size_t capacity) {
  char text[kReportSize];
  wsprintfA(text,
            "The folder:\n%.399s\nleads to a folder whose name cannot be written in this system's character "
            "set, or one of whose levels ends in a dot or a space. Plug-ins there may not be found, and the "
            "name could be taken for another folder's.\n\nNothing has been installed. Please choose the folder "
            "itself with Browse, or a folder whose name has plain letters only.",
            listed);
  CopyText(message, capacity, text);
}

bool DescribeRecovery(const Recovery& recovery, char* message, size_t capacity) {
  // Old copies that a finished installation kept aside were told of then.
  if (!recovery.found || !recovery.sameFolder || !recovery.cutShort) return false;
  char text[kReportSize];
  // `completed` chooses which way the folder was put right: the new files kept, or the old ones
  // restored.
  const char* outcome = recovery.completed
                            ? "Its new files were all in place and are kept; what was left over of it has been "
                              "removed. Please run this installer again to make sure every part of it is "
                              "installed."
                            : "The folder holds the files it held before that installation again; what was left "
                              "over of it has been removed. Nothing has been installed.";
  wsprintfA(text, "An earlier installation into the folder:\n%.399s\nwas cut short.\n\n%s", recovery.folder, outcome);
  CopyText(message, capacity, text);
  // `left` adds a note that some files still stand under their temporary names.
  if (recovery.left) {
    AppendText(message, capacity,
               "\n\nSome files of it could not be put right (another program may hold them); they are kept in the "
               "folder under names beginning with \"~qw\" or \"~\".");
  }
  return true;
}

void DescribeFolderRemoval(const char* folder, const FolderRemoval& removal, const char* programs, char* message,
                           size_t capacity) {
  char text[kReportSize];
  // The folder's own line comes first and each outcome below it is indented four spaces, so
  // several folders read as one list.
  wsprintfA(text, "%.399s\n", folder);
  AppendText(message, capacity, text);
  // A folder that is gone, changed or could not be opened ends its report here, without counts,
  // since nothing in it was removed.
  if (removal.gone) {
    AppendText(message, capacity, "    The folder no longer exists: nothing was left to remove.\n");
    return;
  }
  if (removal.changed) {
    AppendText(message, capacity,
               "    Left as it is: this path now leads to another folder than the one the plug-in was "
               "installed into.\n");
    return;
  }
  char reason[512];
  if (removal.folderError) {
    SystemErrorText(removal.folderError, reason, sizeof reason);
    wsprintfA(text, "    Nothing was removed: the folder could not be opened (%.400s).\n", reason);
    AppendText(message, capacity, text);
    return;
  }
  // For example, removed 1 with folderRemoved gives "Removed: 1 file, and the folder itself.";
  // removed 3 without it gives "Removed: 3 files.".
  wsprintfA(text, "    Removed: %d file%s%s.\n", removal.removed, removal.removed == 1 ? "" : "s",
            removal.folderRemoved ? ", and the folder itself" : "");
  AppendText(message, capacity, text);
  if (removal.userChanged) {
    // Only one changed file is named; " and others" says there were more.
    wsprintfA(text, "    Left in place, changed since it was installed: \"%.259s\"%s.\n", removal.changedName,
              removal.userChanged > 1 ? " and others" : "");
    AppendText(message, capacity, text);
  }
  if (removal.failed) {
    SystemErrorText(removal.failedError, reason, sizeof reason);
    wsprintfA(text, "    Not removed: \"%.259s\"%s (%.300s). Run the removal again once the cause is dealt with.\n",
              removal.failedName, removal.failed > 1 ? " and others" : "", reason);
    AppendText(message, capacity, text);
  }
  // A file moved aside is reported with its aside name. atRestart is reported only when the file
  // was not moved aside, and both use the same `programs` text.
  if (removal.keptAside) {
    const char* slash = std::strrchr(removal.inUsePath, '\\');
    wsprintfA(text,
              "    \"%.259s\" is still in use by %.200s. It was moved aside as \"%.259s\"; it is removed the next "
              "time the installer starts, or delete it yourself once that program has ended.\n",
              removal.inUseName, programs, slash ? slash + 1 : removal.inUsePath);
    AppendText(message, capacity, text);
  } else if (removal.atRestart) {
    wsprintfA(text, "    \"%.259s\" is still in use by %.200s: close it; the file is removed when Windows restarts.\n",
              removal.inUseName, programs);
    AppendText(message, capacity, text);
  }
}

void DescribeUnlisted(const char* folder, DWORD error, char* message, size_t capacity) {
  char reason[512];
  SystemErrorText(error, reason, sizeof reason);
  char text[kReportSize];
  // The files are installed and only the listing failed, so the message says where they are, for
  // deleting by hand.
  wsprintfA(text,
            "The plug-ins are installed in\n%.399s\n\nbut they could not be added to the list of installed "
            "programs (%.300s). To remove them later, delete their files from that folder.",
            folder, reason);
  CopyText(message, capacity, text);
}
