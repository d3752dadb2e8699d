// Writing files into a folder that other programs may write to as well,
// with the installer's administrator rights: see safe_write.cpp for why
// each step is there.
#pragma once
#include <cstddef>

#include "platform/platform.h"

#include "install/folder_calls.h"

constexpr int kOutputPathSize = 500;
// Longer paths are refused when they are put together; every path the
// system's ANSI calls take fits.
static_assert(kOutputPathSize >= MAX_PATH, "an output path holds any path the system takes");

// A folder held open while files are written into it, so that it cannot be
// renamed or deleted meanwhile (no delete sharing), and its final path as
// the user is shown it (drive or network form, no trailing backslash but
// for a root). Every file operation in it goes through `handle`; `path`
// only names it in messages.
struct HeldFolder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char path[kOutputPathSize] = {};
  // What the folder is: its volume's serial number and its file index,
  // read once when it is held (the volume's part costs Wine more than
  // writing a file).
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

// Returned by HoldFolder for a folder whose path the code page cannot
// spell truthfully, or one of whose levels ends in a dot or a space: its
// text would name another entry, and the ANSI calls a user's editor makes
// would not find it. The user must choose the folder itself.
constexpr DWORD kFolderNotSpelled = ERROR_NO_UNICODE_TRANSLATION;

// Opens an existing folder for writing into; returns 0, kFolderNotSpelled,
// or the system's error. `alsoDelete`: the handle may delete the folder
// itself (DisposeOfFile), once it is empty.
DWORD HoldFolder(const char* folder, HeldFolder* held, bool alsoDelete = false);
// The same for a folder already open: takes the handle over.
DWORD HoldOpenFolder(HANDLE handle, HeldFolder* held);
void ReleaseFolder(HeldFolder* held);

// Whether each level of a path is one the system's ANSI calls take as
// spelled: no level ends in a dot or a space.
bool LevelsKeepTheirNames(const char* path);

// A folder's path spelled twice, compared as the file system compares
// names: ordinal, the ASCII letters without regard to case, and any other
// byte as it is (a stricter rule than the file system's, never a looser one).
bool SamePathText(const char* a, const char* b);

// One file of an installation, from its partial file to its place. The
// new bytes are written and flushed into a partial file of a fresh name
// first (StageFile); only once every file of the installation is staged are
// they moved into place (PlaceFile), each old copy moved aside under a fresh
// name in the same folder, and put back should a later file fail
// (UnplaceFile). FinishFile disposes of what is left over. Every step goes
// through the held folder's handle and the files' own handles.
struct StagedFile {
  HANDLE folder = INVALID_HANDLE_VALUE;    // the held folder, not owned
  char name[MAX_PATH] = {};                // the file's name in the folder
  HANDLE partial = INVALID_HANDLE_VALUE;   // the new bytes, held open without sharing
  char partialName[MAX_PATH] = {};         // the name it was made under
  HANDLE old = INVALID_HANDLE_VALUE;       // the copy that stood at the name, moved aside
  DWORD oldAttributes = 0;                 // as it had them
  char asideName[MAX_PATH] = {};           // where it is kept meanwhile
  char asidePath[kOutputPathSize] = {};    // the same, with the folder's path, for messages
  bool placed = false;
  int journalSlot = -1;                    // its entry in the journal, once there is one
};

// Writes `size` bytes into a new partial file for `name` in the held folder,
// under a name that is none of the `reserved` ones (the installation's own
// file names). Returns 0 or the system's error code; on failure the partial
// file is gone.
DWORD StageFile(const HeldFolder& folder, const char* name, const void* data, DWORD size, StagedFile* file,
                const char* const* reserved = nullptr, int reservedCount = 0);
// Moves the old copy at the file's name aside (when there is one) and the
// staged file into place; the `last` file of an installation, which need
// not be taken back, replaces the old copy where it can. Returns 0 or the
// system's error code; on failure nothing has moved.
// ERROR_SHARING_VIOLATION: a running program holds the old copy so that it
// cannot even be moved aside.
DWORD PlaceFile(StagedFile* file, bool last);
// Takes a placed file back out and returns the old copy to its name. Where
// an old copy could not be returned (here or in a failed PlaceFile), the
// file is left unplaced with asidePath naming where the old copy is kept.
void UnplaceFile(StagedFile* file);

// What became of an old copy once its file was finished.
enum class OldCopy {
  kNone,       // there was none, or it is gone
  kAtRestart,  // a running program holds it: it goes when Windows restarts
  kKept,       // a running program holds it, and its removal at restart
               // was not safe or could not be scheduled: it stays aside,
               // under asidePath, until the installer's next start
};
// Closes the file's handles. A staged file that was never placed is
// disposed of; the old copy of a placed one is removed (a read-only one
// too), or, where a running program holds it loaded, left aside and its
// removal scheduled for the next restart.
OldCopy FinishFile(StagedFile* file);

// Taking out a file that an earlier installation placed. OpenPlacedFile
// opens what stands at `name` in the held folder as it stands (a link as
// the link), for reading and deleting, into `file->old`: ERROR_FILE_NOT_FOUND
// when nothing does, kNotAsPlaced when it is no plain file with one link
// (nothing the installer left looks so), 0 otherwise. The caller reads it
// through that handle to tell whether it is still the file written.
constexpr DWORD kNotAsPlaced = ERROR_FILE_INVALID;
DWORD OpenPlacedFile(const HeldFolder& folder, const char* name, StagedFile* file);
// Deletes the opened file; where a running program holds it loaded, moves
// it aside (the journal told first) and leaves it as FinishFile leaves an
// old copy (`outcome`: kNone when it is gone). Returns 0 or the system's
// error; on error the file is where it was.
DWORD RemovePlacedFile(StagedFile* file, OldCopy* outcome);

// Closes the file's handles and leaves everything where it is, as a killed
// process does: the journal's recovery has to put it right.
void AbandonFile(StagedFile* file);

// Asked at every step of the commit; true ends the attempt there as if the
// process had been killed (PlaceFile returns kAttemptBroken). Tests only;
// null otherwise.
using AttemptBreaker = bool (*)();
extern AttemptBreaker breakAttempt;
constexpr DWORD kAttemptBroken = ERROR_OPERATION_ABORTED;

// Creates the partial files and opens the old copies; OpenInFolder. Tests
// replace it to plant a file at the name about to be used, to link the
// partial file elsewhere and to record the names used.
using PayloadFileOpener = DWORD (*)(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share,
                                    HANDLE* opened, PSECURITY_DESCRIPTOR security);
extern PayloadFileOpener openPayloadFile;
// Moves the partial files and the old copies to their names in the held
// folder; RenameInFolder. Tests replace it to fail between writing and
// renaming.
using PayloadFileMover = DWORD (*)(HANDLE file, HANDLE folder, const char* name, bool replace);
extern PayloadFileMover movePayloadFile;
// Flushes a partial file before it is moved into place; FlushFileBuffers.
// Tests replace it to see that every file is flushed before its move.
using PayloadFileFlusher = BOOL(WINAPI*)(HANDLE);
extern PayloadFileFlusher flushPayloadFile;
// Schedules the removal of an old copy at the next restart; MoveFileExA.
// Tests replace it to keep Wine's list of pending removals clean.
// Only where onlyAdministratorsChange (OnlyAdministratorsMayChange) says
// so of the folder: otherwise the copy is kept aside, and the next start
// of the installer removes it through a handle. Tests replace that one to
// answer for a folder whose security Wine does not keep.
using RestartRemover = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
extern RestartRemover removeAtRestart;
using ChangeCheck = bool (*)(HANDLE folder);
extern ChangeCheck onlyAdministratorsChange;
