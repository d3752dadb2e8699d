// Opening, creating and renaming files inside a folder that is held open,
// by a bare name relative to the folder's handle. Once a folder is bound,
// nothing in it is reached by path text again: a path is looked up anew at
// each use, and what it names can change between two uses; a name relative
// to a held handle always means an entry of that very folder.
#pragma once
#include <cstddef>

#include "platform/platform.h"

// How OpenInFolder treats an existing entry.
enum class FolderEntry {
  kCreateFile,     // a new plain file; any entry of that name makes it fail
  kCreateFolder,   // a new folder; likewise
  kOpenExisting,   // whatever stands at the name, a link as the link itself
};

// Opens `name` (a bare name, no folder part) inside `folder`. Sharing as in
// CreateFileA; a created folder gets `security` (may be null). Returns 0 or
// the system's error code: ERROR_FILE_EXISTS when the name is taken,
// ERROR_FILE_NOT_FOUND when nothing stands there.
DWORD OpenInFolder(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share, HANDLE* opened,
                   PSECURITY_DESCRIPTOR security = nullptr);

// Gives the open file the bare name `name` inside `folder`; replaces an
// entry of that name only when `replace` (and never a folder). Returns 0 or
// the system's error code.
DWORD RenameInFolder(HANDLE file, HANDLE folder, const char* name, bool replace);

// Marks the open file for deletion when its last handle closes.
DWORD DisposeOfFile(HANDLE file);

// The identity of an open file on its volume (its file index).
DWORD FileIdOf(HANDLE file, ULONGLONG* id);

// The attributes of the open file, and setting them through its handle.
DWORD FileAttributesOf(HANDLE file, DWORD* attributes);
DWORD SetFileAttributesOf(HANDLE file, DWORD attributes);

// The final path of an open file or folder, read wide and converted to the
// code page without best fit, without the "\\?\" prefix ("C:\dir" or
// "\\server\share\dir"). kNameNotSpelled when a character of it has no
// form in the code page: the text would name another file.
constexpr DWORD kNameNotSpelled = ERROR_NO_UNICODE_TRANSLATION;
DWORD FinalPathOf(HANDLE handle, char* path, size_t capacity);
