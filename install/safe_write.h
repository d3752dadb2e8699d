// Writing files into a folder that other programs may write to as well,
// with the installer's administrator rights: see safe_write.cpp for why
// each step is there.
#pragma once
#include <cstddef>

#include "platform/platform.h"

constexpr int kOutputPathSize = 500;
// Longer paths are refused when they are put together; every path the
// system's ANSI calls take fits.
static_assert(kOutputPathSize >= MAX_PATH, "an output path holds any path the system takes");

// A folder held open while files are written into it, so that it cannot be
// renamed, deleted or replaced meanwhile, and the path the system resolves
// it to (drive or network form, no trailing backslash but for a root).
struct HeldFolder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char path[kOutputPathSize] = {};
};

// The path of an open file or folder as the system resolves it, without
// the "\\?\" prefix: "C:\dir" or "\\server\share\dir". 0 or the system's error.
DWORD ResolvedPath(HANDLE handle, char* path, size_t capacity);

// Opens an existing folder for writing into; returns 0 or the system's error.
DWORD HoldFolder(const char* folder, HeldFolder* held);
void ReleaseFolder(HeldFolder* held);

// A folder's path spelled twice, compared as the file system compares
// names: ordinal, the ASCII letters without regard to case, and any other
// byte as it is (a stricter rule than the file system's, never a looser one).
bool SamePathText(const char* a, const char* b);

// One file of an installation, from its partial file to its place. The
// new bytes are written and flushed into a partial file of a fresh name
// first (StageFile); only once every file of the installation is staged are
// they moved into place (PlaceFile), each old copy moved aside under a fresh
// name in the same folder, and put back should a later file fail
// (UnplaceFile). FinishFile disposes of what is left over.
struct StagedFile {
  char name[MAX_PATH] = {};                // the file's name in the folder
  char path[kOutputPathSize] = {};         // and its full path there
  HANDLE partial = INVALID_HANDLE_VALUE;   // the new bytes, held open without sharing
  char partialPath[kOutputPathSize] = {};  // where the partial file was made
  HANDLE old = INVALID_HANDLE_VALUE;       // the copy that stood at the name, moved aside
  char asidePath[kOutputPathSize] = {};
  bool placed = false;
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
// Closes the file's handles. A staged file that was never placed is
// disposed of; the old copy of a placed one is removed, or, where a running
// program holds it loaded, left aside and its removal scheduled for the next
// restart: then true.
bool FinishFile(StagedFile* file);

// Creates the partial files; CreateFileA. Tests replace it to refuse paths
// of MAX_PATH characters or more, as Windows' ANSI calls do and Wine's do
// not.
using PayloadFileCreator = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
extern PayloadFileCreator createPayloadFile;
// Renames and disposes of the partial files and the old copies;
// SetFileInformationByHandle. Tests replace it to fail between writing and
// renaming.
using PayloadFileUpdater = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
extern PayloadFileUpdater updatePayloadFile;
// Schedules the removal of an old copy at the next restart; MoveFileExA.
// Tests replace it to keep Wine's list of pending removals clean.
using RestartRemover = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
extern RestartRemover removeAtRestart;
