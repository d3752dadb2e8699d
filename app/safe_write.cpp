// Writing a file with administrator rights into a folder where programs
// without those rights may create files, links and folders too.
//
// Plug-in folders are often writable by every user, and whatever the
// installer opens there by name may have been put there by someone else:
// a file of theirs, a hard link to a file elsewhere on the volume, a folder,
// or a junction. Hence, for each file:
//
// 1. The folder is held open, without leave to delete, for the whole run
//    (HoldFolder): it cannot be renamed or replaced by a junction, and
//    Windows renames no folder above it while something below is open, so
//    its path keeps naming the same folder. Files are written through the
//    path the system resolves it to.
// 2. The partial file gets a fresh name from the system's random source,
//    as long as the final name (any folder that takes the file takes its
//    partial file, and no other), and is made with CREATE_NEW and
//    FILE_FLAG_OPEN_REPARSE_POINT: an existing file, link or folder of that
//    name makes the call fail, and another name is tried. Nothing that
//    exists is ever opened, truncated or followed. No other program may
//    open it while it is written (no sharing).
// 3. The bytes are written and flushed: the file replaces the old copy only
//    once they are all on the disk, so a failed or short write (a full
//    disk) leaves the copy the user had.
// 4. Before the move, the handle must show the file that was made: one
//    link (no one linked it elsewhere), a plain file, and its resolved path
//    inside the held folder.
// 5. The move into place goes through the handle (FileRenameInfo,
//    replacing). Replacing swaps the name only: a link or another user's
//    file at the final name loses its name, and what it pointed to is left
//    as it was. A folder at that name, or a file held open by a running
//    editor, refuses, and the old copy stays.
// 6. On any failure after step 2 the partial file is disposed of through
//    its handle (FileDispositionInfo). No call after step 2 looks the
//    partial file up by its path, so nothing that was put at that path
//    meanwhile is moved or deleted.
#include "app/safe_write.h"

#include <cstring>

#include "base/bounded_text.h"

PayloadFileCreator createPayloadFile = CreateFileA;
PayloadFileUpdater updatePayloadFile = SetFileInformationByHandle;

namespace {

constexpr int kNameAttempts = 16;

// The path of an open file or folder as the system resolves it, without
// the "\\?\" prefix: "C:\dir" or "\\server\share\dir".
DWORD ResolvedPath(HANDLE handle, char* path, size_t capacity) {
  char resolved[kOutputPathSize + 8];
  const DWORD length = GetFinalPathNameByHandleA(handle, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  if (length == 0) return GetLastError();
  if (length >= sizeof resolved) return ERROR_FILENAME_EXCED_RANGE;
  const char* plain = resolved;
  bool network = false;
  if (std::strncmp(resolved, "\\\\?\\UNC\\", 8) == 0) {
    plain = resolved + 8;
    network = true;
  } else if (std::strncmp(resolved, "\\\\?\\", 4) == 0) {
    plain = resolved + 4;
  }
  path[0] = '\0';
  if ((network && !AppendText(path, capacity, "\\\\")) || !AppendText(path, capacity, plain))
    return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

// `folder` followed by a backslash (unless it ends in one) and `name`.
bool JoinName(char* path, size_t capacity, const char* folder, const char* name) {
  const size_t length = std::strlen(folder);
  return CopyText(path, capacity, folder) &&
         (length > 0 && folder[length - 1] == '\\' ? true : AppendText(path, capacity, "\\")) &&
         AppendText(path, capacity, name);
}

// A random name of `length` characters: a tilde and letters or digits.
// Letters are lower case only, since file names ignore case; the tilde
// keeps three letters from ever spelling a device name such as "con".
bool RandomName(char* name, size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[MAX_PATH];
  if (length >= sizeof random) return false;
  if (!RtlGenRandom(random, ULONG(length))) return false;
  for (size_t i = 0; i < length; ++i) name[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  if (length > 1) name[0] = '~';
  name[length] = '\0';
  return true;
}

// Creates the partial file beside `name` in the folder; on success its full
// path is in `partial`.
HANDLE CreatePartialFile(const HeldFolder& folder, const char* name, char* partial, size_t capacity,
                         DWORD* error) {
  // Exactly as long as the final name: a folder that takes one takes the
  // other, and one that does not take the file is not left a partial file.
  const size_t length = std::strlen(name);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char partialName[MAX_PATH];
    if (!RandomName(partialName, length)) {
      *error = ERROR_GEN_FAILURE;
      return INVALID_HANDLE_VALUE;
    }
    if (!JoinName(partial, capacity, folder.path, partialName)) {
      *error = ERROR_FILENAME_EXCED_RANGE;
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file = createPayloadFile(partial, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether the handle still shows the partial file that was made at
// `partial`: a plain file with one link, resolved to that very path.
bool IsTheFileMade(HANDLE file, const char* partial) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (info.nNumberOfLinks != 1 || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  char resolved[kOutputPathSize];
  return ResolvedPath(file, resolved, sizeof resolved) == 0 && lstrcmpiA(resolved, partial) == 0;
}

DWORD RenameTo(HANDLE file, const char* path) {
  union {
    FILE_RENAME_INFO info;
    BYTE bytes[sizeof(FILE_RENAME_INFO) + kOutputPathSize * sizeof(WCHAR)];
  } rename = {};
  const int characters = MultiByteToWideChar(CP_ACP, 0, path, -1, rename.info.FileName, kOutputPathSize);
  if (characters <= 0) return GetLastError();
  rename.info.ReplaceIfExists = TRUE;
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = DWORD(characters - 1) * sizeof(WCHAR);
  return updatePayloadFile(file, FileRenameInfo, &rename, sizeof rename) ? 0 : GetLastError();
}

void Dispose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  updatePayloadFile(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

DWORD HoldFolder(const char* folder, HeldFolder* held) {
  ReleaseFolder(held);
  // No FILE_SHARE_DELETE: the folder can be neither renamed nor deleted
  // while it is held. Listing and traversing are rights the sharing rules
  // count (reading attributes alone is not); writing is not asked for, so
  // that a folder the user may not write to is still told as such, file by
  // file.
  HANDLE handle = CreateFileA(folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = 0;
  if (!GetFileInformationByHandle(handle, &info))
    error = GetLastError();
  else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_DIRECTORY;
  else
    error = ResolvedPath(handle, held->path, sizeof held->path);
  if (error) {
    CloseHandle(handle);
    held->path[0] = '\0';
    return error;
  }
  held->handle = handle;
  return 0;
}

void ReleaseFolder(HeldFolder* held) {
  if (held->handle != INVALID_HANDLE_VALUE) CloseHandle(held->handle);
  held->handle = INVALID_HANDLE_VALUE;
  held->path[0] = '\0';
}

DWORD WriteFileWhole(const HeldFolder& folder, const char* name, const void* data, DWORD size) {
  char path[kOutputPathSize];
  if (!JoinName(path, sizeof path, folder.path, name)) return ERROR_FILENAME_EXCED_RANGE;
  char partial[kOutputPathSize];
  DWORD error = 0;
  HANDLE file = CreatePartialFile(folder, name, partial, sizeof partial, &error);
  if (file == INVALID_HANDLE_VALUE) return error ? error : ERROR_FILE_EXISTS;

  DWORD written = 0;
  if (!WriteFile(file, data, size, &written, nullptr))
    error = GetLastError();
  else if (written != size)
    error = ERROR_HANDLE_DISK_FULL;
  if (!error && !FlushFileBuffers(file)) error = GetLastError();
  if (!error && !IsTheFileMade(file, partial)) error = ERROR_ACCESS_DENIED;
  if (!error) error = RenameTo(file, path);
  if (error) Dispose(file);
  CloseHandle(file);
  return error;
}

bool FolderLeadsElsewhere(const char* folder, char* real, size_t capacity) {
  real[0] = '\0';
  char listed[kOutputPathSize];
  if (!CopyText(listed, sizeof listed, folder)) return false;
  size_t length = std::strlen(listed);
  while (length > 3 && listed[length - 1] == '\\') listed[--length] = '\0';
  // A folder yet to be made is made in its parent: that is where it leads.
  char missing[kOutputPathSize] = {};
  if (GetFileAttributesA(listed) == INVALID_FILE_ATTRIBUTES) {
    char* last = std::strrchr(listed, '\\');
    if (!last || last - listed < 2) return false;
    CopyText(missing, sizeof missing, last + 1);
    *(last == listed + 2 ? last + 1 : last) = '\0';
  }
  const DWORD attributes = GetFileAttributesA(listed);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;

  HANDLE handle = CreateFileA(listed, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  char resolved[kOutputPathSize];
  const DWORD error = ResolvedPath(handle, resolved, sizeof resolved);
  CloseHandle(handle);
  if (error) return false;

  // Short names (PROGRA~1) and letter case are other spellings of the same
  // path, not another folder.
  char longForm[kOutputPathSize];
  const DWORD longLength = GetLongPathNameA(listed, longForm, sizeof longForm);
  const char* spelled = longLength > 0 && longLength < sizeof longForm ? longForm : listed;
  const bool elsewhere = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || lstrcmpiA(spelled, resolved) != 0;
  if (!elsewhere) return false;
  // Named as far as it fits; a cut name still shows the user where it leads.
  if (missing[0]) {
    JoinName(real, capacity, resolved, missing);
  } else {
    CopyText(real, capacity, resolved);
  }
  const size_t realLength = std::strlen(real);
  if (realLength > 0 && real[realLength - 1] != '\\') AppendText(real, capacity, "\\");
  return true;
}
