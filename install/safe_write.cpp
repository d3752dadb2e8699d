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
//    disk) leaves the copy the user had. Every file of an installation is
//    written so before any is moved into place: a failure half-way leaves
//    the folder as it was.
// 4. Before the move, the handle must show the file that was made: one
//    link (no one linked it elsewhere), a plain file, and its resolved path
//    inside the held folder.
// 5. Whatever stands at the final name is opened as it stands (a link as
//    the link, never what it points to) and moved aside through that
//    handle, under a fresh name in the same folder; then the new file is
//    moved into place through its own handle. Neither move replaces
//    anything, so a name that someone takes meanwhile makes it fail. The
//    last file needs no way back: it replaces the name in one move, which
//    swaps the name only (a link or another user's file there loses its
//    name; what it pointed to is left as it was). A
//    running editor that holds the old module loaded lets it be renamed,
//    not deleted; one that holds it open without sharing refuses even the
//    move, and nothing moves.
// 6. Should a later file fail, each placed file is taken back out and its
//    old copy returned to its name. At the end the old copies are deleted
//    through their handles; one that a running program holds loaded is
//    left aside and its removal scheduled for the next restart.
// 7. On any failure after step 2 the partial file is disposed of through
//    its handle (FileDispositionInfo). No call after step 2 looks the
//    partial file up by its path, so nothing that was put at that path
//    meanwhile is moved or deleted.
#include "install/safe_write.h"

#include <cstring>

#include "base/ascii_text.h"
#include "base/bounded_text.h"

PayloadFileCreator createPayloadFile = CreateFileA;
PayloadFileUpdater updatePayloadFile = SetFileInformationByHandle;
RestartRemover removeAtRestart = MoveFileExA;

namespace {

constexpr int kNameAttempts = 16;

}  // namespace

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

namespace {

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

bool IsReserved(const char* candidate, const char* const* reserved, int reservedCount) {
  for (int i = 0; i < reservedCount; ++i)
    if (SamePathText(candidate, reserved[i])) return true;
  return false;
}

// Creates the partial file beside `name` in the folder; on success its full
// path is in `partial`.
HANDLE CreatePartialFile(const HeldFolder& folder, const char* name, const char* const* reserved, int reservedCount,
                         char* partial, size_t capacity, DWORD* error) {
  // Exactly as long as the final name: a folder that takes one takes the
  // other, and one that does not take the file is not left a partial file.
  // Never one of the installation's own names (short names leave few to
  // choose from): a partial file there would stand in another file's way.
  const size_t length = std::strlen(name);
  *error = ERROR_FILE_EXISTS;
  for (int attempt = 0, tried = 0; attempt < kNameAttempts && tried < 16 * kNameAttempts; ++tried) {
    char partialName[MAX_PATH];
    if (!RandomName(partialName, length)) {
      *error = ERROR_GEN_FAILURE;
      return INVALID_HANDLE_VALUE;
    }
    if (SamePathText(partialName, name) || IsReserved(partialName, reserved, reservedCount)) continue;
    ++attempt;
    if (!JoinName(partial, capacity, folder.path, partialName)) {
      *error = ERROR_FILENAME_EXCED_RANGE;
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file = createPayloadFile(partial, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      *error = 0;
      return file;
    }
    *error = GetLastError();
    // A name another program holds open is taken as well.
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS && *error != ERROR_SHARING_VIOLATION)
      return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether the handle still shows the partial file that was made at
// `partial`: a plain file with one link, resolved to that very path.
bool IsTheFileMade(HANDLE file, const char* partial) {
  // The two small queries, not GetFileInformationByHandle: that one also
  // asks the volume for its serial number, which costs Wine more than
  // writing the file.
  FILE_STANDARD_INFO standard;
  FILE_ATTRIBUTE_TAG_INFO attributes;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(file, FileAttributeTagInfo, &attributes, sizeof attributes))
    return false;
  if (standard.NumberOfLinks != 1 || standard.Directory ||
      (attributes.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  char resolved[kOutputPathSize];
  return ResolvedPath(file, resolved, sizeof resolved) == 0 && SamePathText(resolved, partial);
}

DWORD RenameTo(HANDLE file, const char* path, bool replace) {
  union {
    FILE_RENAME_INFO info;
    BYTE bytes[sizeof(FILE_RENAME_INFO) + kOutputPathSize * sizeof(WCHAR)];
  } rename = {};
  const int characters = MultiByteToWideChar(CP_ACP, 0, path, -1, rename.info.FileName, kOutputPathSize);
  if (characters <= 0) return GetLastError();
  rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = DWORD(characters - 1) * sizeof(WCHAR);
  return updatePayloadFile(file, FileRenameInfo, &rename, sizeof rename) ? 0 : GetLastError();
}

bool Dispose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return updatePayloadFile(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Moves the open file to a fresh name of `length` characters in the folder.
DWORD MoveAside(HANDLE file, const char* folder, size_t length, char* aside, size_t capacity) {
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char asideName[MAX_PATH];
    if (!RandomName(asideName, length)) return ERROR_GEN_FAILURE;
    if (!JoinName(aside, capacity, folder, asideName)) return ERROR_FILENAME_EXCED_RANGE;
    error = RenameTo(file, aside, false);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (error) aside[0] = '\0';
  return error;
}

void CloseOnce(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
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

bool SamePathText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    if (*a == '\0') return true;
  }
}

DWORD StageFile(const HeldFolder& folder, const char* name, const void* data, DWORD size, StagedFile* file,
                const char* const* reserved, int reservedCount) {
  *file = StagedFile();
  if (!CopyText(file->name, sizeof file->name, name) || !JoinName(file->path, sizeof file->path, folder.path, name))
    return ERROR_FILENAME_EXCED_RANGE;
  DWORD error = 0;
  HANDLE partial =
      CreatePartialFile(folder, name, reserved, reservedCount, file->partialPath, sizeof file->partialPath, &error);
  if (partial == INVALID_HANDLE_VALUE) return error ? error : ERROR_FILE_EXISTS;

  DWORD written = 0;
  if (!WriteFile(partial, data, size, &written, nullptr))
    error = GetLastError();
  else if (written != size)
    error = ERROR_HANDLE_DISK_FULL;
  if (!error && !FlushFileBuffers(partial)) error = GetLastError();
  if (error) {
    Dispose(partial);
    CloseHandle(partial);
    return error;
  }
  file->partial = partial;
  return 0;
}

DWORD PlaceFile(StagedFile* file, bool last) {
  if (file->partial == INVALID_HANDLE_VALUE || file->placed) return ERROR_INVALID_HANDLE;
  if (!IsTheFileMade(file->partial, file->partialPath)) return ERROR_ACCESS_DENIED;
  // Nothing can fail after the last file, so its old copy need not be kept
  // for the way back: one replacing move does. Where that is refused (a
  // folder, a copy in use) the long way below says why.
  if (last) {
    if (RenameTo(file->partial, file->path, true) == 0) {
      file->placed = true;
      return 0;
    }
    // The refused move may have been a sign that the file was moved.
    if (!IsTheFileMade(file->partial, file->partialPath)) return ERROR_ACCESS_DENIED;
  }
  char folder[kOutputPathSize];
  CopyText(folder, sizeof folder, file->path);
  *std::strrchr(folder, '\\') = '\0';

  // Leave to rename and to delete, and sharing everything: a running editor
  // that maps the module lets it be moved, and no one is locked out.
  HANDLE old = CreateFileA(file->path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return error;
  } else {
    // A folder in the way is no old copy; opened without backup semantics,
    // it never gets here.
    const DWORD error = MoveAside(old, folder, std::strlen(file->name), file->asidePath, sizeof file->asidePath);
    if (error) {
      CloseHandle(old);
      return error;
    }
  }
  if (const DWORD error = RenameTo(file->partial, file->path, false)) {
    // Should the old copy not get its name back, it stays aside, never
    // lost, and asidePath says where.
    if (old == INVALID_HANDLE_VALUE || RenameTo(old, file->path, false) == 0) file->asidePath[0] = '\0';
    if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
    return error;
  }
  file->old = old;
  file->placed = true;
  return 0;
}

void UnplaceFile(StagedFile* file) {
  if (!file->placed) return;
  // The new file is ours alone: disposed of, its name is free at once.
  Dispose(file->partial);
  CloseOnce(&file->partial);
  file->placed = false;
  if (file->old == INVALID_HANDLE_VALUE) return;
  // Should the old copy not get its name back, it stays aside, never lost,
  // and asidePath says where.
  if (RenameTo(file->old, file->path, false) == 0) file->asidePath[0] = '\0';
  CloseOnce(&file->old);
}

bool FinishFile(StagedFile* file) {
  if (file->partial != INVALID_HANDLE_VALUE && !file->placed) Dispose(file->partial);
  CloseOnce(&file->partial);
  if (file->old == INVALID_HANDLE_VALUE) return false;
  const bool disposed = Dispose(file->old);
  CloseOnce(&file->old);
  // A module that a running program has loaded cannot be deleted; it goes
  // when Windows next starts, and the program uses the new one once it is
  // restarted.
  if (disposed) return false;
  removeAtRestart(file->asidePath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}
