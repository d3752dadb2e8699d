// The folder an installation goes into, bound once: opened and held before
// the user is asked anything about it, and written to only through what was
// held, so that the folder the user agreed to is the folder that receives
// the files.
#pragma once
#include <windows.h>

#include "install/safe_write.h"

struct TargetFolder {
  // The listed folder itself, opened as it stands (a link as the link), to
  // tell that it is a folder; invalid while it does not exist yet. Opened
  // for its attributes only, which sharing does not guard: it can still be
  // replaced, and OpenTargetFolder checks after the question where the
  // listed path leads.
  HANDLE listed = INVALID_HANDLE_VALUE;
  // The folder the listed path leads to, or its parent while only the last
  // level is missing.
  HeldFolder held;
  DWORD volume = 0;  // what `held` is: its volume and file index
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  char listedPath[kOutputPathSize] = {};  // as listed, without a trailing backslash
  char missing[MAX_PATH] = {};            // the last level still to be made
  // Where the files will go, ending in a backslash: the held folder's final
  // path, followed by the missing level.
  char real[kOutputPathSize] = {};
  // True when `real` is another folder than the one listed: a link or
  // junction on the way. The user is asked first.
  bool elsewhere = false;
  // OpenTargetFolder made the last level.
  bool made = false;
};

// ERROR_PATH_NOT_FOUND: more than the last level is missing, or the text
// names no drive or network folder. kFolderNotSpelled: the folder the path
// leads to has a name the code page cannot spell, or a level ending in a
// dot or a space. Any other error: the folder could not be checked, and
// must not be used.
DWORD BindTargetFolder(const char* listed, TargetFolder* target);

// Returned when the folder changed after it was bound (its path now leads
// elsewhere): nothing may be written.
constexpr DWORD kFolderChanged = ERROR_FILE_INVALID;

// Makes the bound folder ready to take the files: checks that its path
// still leads to what was bound, creates a missing last level inside the
// held parent (writable by administrators and the system only) and holds
// the new folder. Afterwards `held` is the folder to write into.
DWORD OpenTargetFolder(TargetFolder* target);

void ReleaseTargetFolder(TargetFolder* target);

// Makes the folder `name` inside the held `parent`, with NewFolderSecurity,
// and holds it. 0 or the system's error (ERROR_FILE_EXISTS: the name is
// taken).
DWORD MakeFolderIn(HANDLE parent, const char* name, HeldFolder* made);

// Gives the open folder (opened with WRITE_DAC) NewFolderSecurity's DACL,
// in place of its own. 0 or the system's error.
DWORD ProtectFolder(HANDLE folder);

// The security of a folder the installer creates: full control for the
// system and administrators, reading for users, nothing inherited from the
// parent. Freed with LocalFree.
PSECURITY_DESCRIPTOR NewFolderSecurity();
