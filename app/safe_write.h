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

// Opens an existing folder for writing into; returns 0 or the system's error.
DWORD HoldFolder(const char* folder, HeldFolder* held);
void ReleaseFolder(HeldFolder* held);

// Writes `size` bytes as the file `name` into the held folder, through a
// partial file of its own that replaces the file only when complete.
// Returns 0 or the system's error code; on failure nothing but the partial
// file was touched, and the partial file is gone.
DWORD WriteFileWhole(const HeldFolder& folder, const char* name, const void* data, DWORD size);

// Where `folder` (a drive or network path) really leads. Returns true when
// it leads elsewhere than it says: it is a link or junction itself, or its
// resolved path differs by more than letter case and short names. `real`
// then holds the folder it leads to, ending in a backslash. A folder that
// does not exist yet is judged by its parent, where it would be made.
bool FolderLeadsElsewhere(const char* folder, char* real, size_t capacity);

// Creates the partial files; CreateFileA. Tests replace it to refuse paths
// of MAX_PATH characters or more, as Windows' ANSI calls do and Wine's do
// not.
using PayloadFileCreator = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
extern PayloadFileCreator createPayloadFile;
// Renames and disposes of the partial files; SetFileInformationByHandle.
// Tests replace it to fail between writing and renaming.
using PayloadFileUpdater = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
extern PayloadFileUpdater updatePayloadFile;
