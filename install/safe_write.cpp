// Writing a file with administrator rights into a folder where programs
// without those rights may create files, links and folders too.
//
// Plug-in folders are often writable by every user, and whatever the
// installer opens there by name may have been put there by someone else:
// a file of theirs, a hard link to a file elsewhere on the volume, a folder,
// or a junction. Hence, for each file:
//
// 1. The folder is held open, without leave to delete, for the whole run
//    (HoldFolder): it cannot be renamed or deleted. Every entry in it is
//    reached by a bare name relative to that handle, never by a path text,
//    which the system would look up anew at each call: a path through a
//    link that is re-pointed between two calls names another folder.
// 2. The partial file gets a fresh name from the system's random source,
//    as long as the final name (any folder that takes the file takes its
//    partial file, and no other) and beginning with "~qw" where it is long
//    enough, and is created as a new plain file, links
//    not followed: an existing file, link or folder of that name makes the
//    creation fail, and another name is tried. Nothing that exists is ever
//    opened, truncated or followed. No other program may open it while it
//    is written (no sharing).
// 3. Before any byte is written, the handle must show the file that was
//    made: one link (no one linked it elsewhere) and a plain file. Then the
//    bytes are written and flushed: the file replaces the old copy only
//    once they are all on the disk, so a failed or short write (a full
//    disk) leaves the copy the user had. Every file of an installation is
//    written so before any is moved into place: a failure half-way leaves
//    the folder as it was.
// 4. Before the move, the handle is checked again, as in step 3.
// 5. Whatever stands at the final name is opened as it stands (a link as
//    the link, never what it points to) and moved aside through that
//    handle, under a fresh name in the same folder; then the new file is
//    moved into place through its own handle. Neither move replaces
//    anything, so a name that someone takes meanwhile makes it fail. The
//    last file needs no way back: it replaces the name in one move, which
//    swaps the name only (a link or another user's file there loses its
//    name; what it pointed to is left as it was). A running editor that
//    holds the old module loaded lets it be renamed, not deleted; one that
//    holds it open without sharing refuses even the move, and nothing
//    moves.
// 6. Should a later file fail, each placed file is taken back out and its
//    old copy returned to its name. At the end the old copies are deleted
//    through their handles (a read-only one loses that attribute first);
//    one that a running program holds loaded is left aside and its removal
//    scheduled for the next restart where only administrators can change
//    the folder; elsewhere the installer's next start removes it.
// 7. On any failure after step 2 the partial file is disposed of through
//    its handle. No call after step 2 looks the partial file up by name,
//    so nothing that was put at its name meanwhile is moved or deleted.
#include "install/safe_write.h"

#include <cstring>

#include "base/ascii_text.h"
#include "base/bounded_text.h"
#include "install/folder_security.h"
#include "install/journal.h"

PayloadFileOpener openPayloadFile = OpenInFolder;
PayloadFileMover movePayloadFile = RenameInFolder;
PayloadFileFlusher flushPayloadFile = FlushFileBuffers;
RestartRemover removeAtRestart = MoveFileExA;
AttemptBreaker breakAttempt = nullptr;
ChangeCheck onlyAdministratorsChange = OnlyAdministratorsMayChange;

namespace {

constexpr int kNameAttempts = 16;

// `folder` followed by a backslash (unless it ends in one) and `name`.
bool JoinName(char* path, size_t capacity, const char* folder, const char* name) {
  const size_t length = std::strlen(folder);
  return CopyText(path, capacity, folder) &&
         (length > 0 && folder[length - 1] == '\\' ? true : AppendText(path, capacity, "\\")) &&
         AppendText(path, capacity, name);
}

// A random name of `length` characters: "~qw" and letters or digits where
// the name is long enough to carry that stem, by which a person tells the
// installer's partial files and old copies from their own; a tilde and
// letters or digits otherwise. Letters are lower case only, since file
// names ignore case; the tilde keeps three letters from ever spelling a
// device name such as "con".
bool RandomName(char* name, size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static const char kStem[] = "~qw";
  unsigned char random[MAX_PATH];
  if (length >= sizeof random) return false;
  if (!RtlGenRandom(random, ULONG(length))) return false;
  for (size_t i = 0; i < length; ++i) name[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  const size_t stem = length >= 8 ? sizeof kStem - 1 : length > 1 ? 1 : 0;
  std::memcpy(name, kStem, stem);
  name[length] = '\0';
  return true;
}

bool IsReserved(const char* candidate, const char* const* reserved, int reservedCount) {
  for (int i = 0; i < reservedCount; ++i)
    if (SamePathText(candidate, reserved[i])) return true;
  return false;
}

bool Broken() { return breakAttempt && breakAttempt(); }

// Creates the partial file beside the file's name in the folder, each name
// tried noted in the journal first; on success the name is in the file's
// partialName.
HANDLE CreatePartialFile(HANDLE folder, StagedFile* file, const char* const* reserved, int reservedCount,
                         DWORD* error) {
  const char* name = file->name;
  char* partialName = file->partialName;
  // Exactly as long as the final name: a folder that takes one takes the
  // other, and one that does not take the file is not left a partial file.
  // Never one of the installation's own names (short names leave few to
  // choose from): a partial file there would stand in another file's way.
  const size_t length = std::strlen(name);
  *error = ERROR_FILE_EXISTS;
  for (int attempt = 0, tried = 0; attempt < kNameAttempts && tried < 16 * kNameAttempts; ++tried) {
    if (!RandomName(partialName, length)) {
      *error = ERROR_GEN_FAILURE;
      return INVALID_HANDLE_VALUE;
    }
    if (SamePathText(partialName, name) || IsReserved(partialName, reserved, reservedCount)) continue;
    ++attempt;
    JournalNoteNaming(file);
    HANDLE made = INVALID_HANDLE_VALUE;
    *error = openPayloadFile(folder, partialName, FolderEntry::kCreateFile,
                             GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, &made, nullptr);
    if (*error == 0) return made;
    // Killed here, the record names a file that is not the installer's.
    if (Broken()) {
      *error = kAttemptBroken;
      return INVALID_HANDLE_VALUE;
    }
    // Whatever stands at that name is not the installer's: the record
    // forgets it again.
    partialName[0] = '\0';
    JournalNoteNaming(file);
    // A name another program holds open is taken as well.
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_SHARING_VIOLATION) return INVALID_HANDLE_VALUE;
  }
  partialName[0] = '\0';
  return INVALID_HANDLE_VALUE;
}

// Whether the handle still shows a file as the installer made it: a plain
// file with one link.
bool IsTheFileMade(HANDLE file) {
  // The two small queries, not GetFileInformationByHandle: that one also
  // asks the volume for its serial number, which costs Wine more than
  // writing the file.
  FILE_STANDARD_INFO standard;
  FILE_ATTRIBUTE_TAG_INFO attributes;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(file, FileAttributeTagInfo, &attributes, sizeof attributes))
    return false;
  return standard.NumberOfLinks == 1 && !standard.Directory &&
         !(attributes.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Moves the old copy to a fresh name as long as its own in the folder; the
// journal learns the name first, so that a killed run leaves it findable.
DWORD MoveAside(StagedFile* file, const char* folderPath) {
  ULONGLONG oldId = 0;
  DWORD error = FileIdOf(file->old, &oldId);
  if (error) return error;
  error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!RandomName(file->asideName, std::strlen(file->name))) return ERROR_GEN_FAILURE;
    if (const DWORD noted = JournalNoteAside(file->journalSlot, file->asideName, oldId)) return noted;
    error = movePayloadFile(file->old, file->folder, file->asideName, false);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (error) {
    file->asideName[0] = '\0';
    return error;
  }
  // The full path only names the copy in messages and for a removal at
  // restart; where the folder's path is unknown or the text does not fit,
  // there is none, and nothing is scheduled by a wrong path.
  if (!folderPath[0] || !JoinName(file->asidePath, sizeof file->asidePath, folderPath, file->asideName))
    file->asidePath[0] = '\0';
  return 0;
}

// The old copy back under its name; false when it could not be, and it
// stays aside.
bool ReturnOldCopy(StagedFile* file) {
  if (movePayloadFile(file->old, file->folder, file->name, false) != 0) return false;
  file->asideName[0] = '\0';
  file->asidePath[0] = '\0';
  return true;
}

// Deletes the old copy through its handle, a read-only one too (it refuses
// deletion until it is no longer read-only); where it cannot go, it keeps
// its attributes. The handle stays open.
bool DisposeOfOldCopy(StagedFile* file) {
  const bool readOnly = (file->oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetFileAttributesOf(file->old, file->oldAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  const bool disposed = DisposeOfFile(file->old) == 0;
  if (!disposed && readOnly) SetFileAttributesOf(file->old, file->oldAttributes);
  return disposed;
}

void CloseOnce(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
}

}  // namespace

bool LevelsKeepTheirNames(const char* path) {
  // A final path holds no "." or ".." level.
  for (const char* c = path; *c; ++c)
    if ((*c == '.' || *c == ' ') && (c[1] == '\\' || c[1] == '\0')) return false;
  return true;
}

DWORD HoldOpenFolder(HANDLE handle, HeldFolder* held) {
  ReleaseFolder(held);
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = 0;
  if (!GetFileInformationByHandle(handle, &info))
    error = GetLastError();
  else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_DIRECTORY;
  else
    error = FinalPathOf(handle, held->path, sizeof held->path);
  if (!error && !LevelsKeepTheirNames(held->path)) error = kFolderNotSpelled;
  if (error == kNameNotSpelled) error = kFolderNotSpelled;
  if (error) {
    CloseHandle(handle);
    held->path[0] = '\0';
    return error;
  }
  held->handle = handle;
  held->volume = info.dwVolumeSerialNumber;
  held->indexHigh = info.nFileIndexHigh;
  held->indexLow = info.nFileIndexLow;
  return 0;
}

DWORD HoldFolder(const char* folder, HeldFolder* held, bool alsoDelete) {
  ReleaseFolder(held);
  // No FILE_SHARE_DELETE: the folder can be neither renamed nor deleted
  // while it is held. Listing and traversing are rights the sharing rules
  // count (reading attributes alone is not); writing is not asked for, so
  // that a folder the user may not write to is still told as such, file by
  // file.
  const DWORD access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
  HANDLE handle = CreateFileA(folder, alsoDelete ? access | DELETE : access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  return HoldOpenFolder(handle, held);
}

void ReleaseFolder(HeldFolder* held) {
  if (held->handle != INVALID_HANDLE_VALUE) CloseHandle(held->handle);
  *held = HeldFolder();
}

bool SamePathText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    if (*a == '\0') return true;
  }
}

DWORD StageFile(const HeldFolder& folder, const char* name, const void* data, DWORD size, StagedFile* file,
                const char* const* reserved, int reservedCount) {
  const int slot = file->journalSlot;  // a file staged again keeps its place in the record
  *file = StagedFile();
  file->journalSlot = slot;
  file->folder = folder.handle;
  char path[kOutputPathSize];
  // A file the editors' ANSI calls could not reach by its full path is not
  // written: the relative calls below would take it.
  if (!CopyText(file->name, sizeof file->name, name) || !JoinName(path, sizeof path, folder.path, name) ||
      std::strlen(path) >= MAX_PATH)
    return ERROR_FILENAME_EXCED_RANGE;
  DWORD error = 0;
  HANDLE partial = CreatePartialFile(folder.handle, file, reserved, reservedCount, &error);
  if (partial == INVALID_HANDLE_VALUE) return error ? error : ERROR_FILE_EXISTS;

  file->partial = partial;
  if (Broken()) return kAttemptBroken;  // made, its identity not yet noted
  DWORD written = 0;
  if (!IsTheFileMade(partial)) {
    error = ERROR_ACCESS_DENIED;
  } else {
    JournalNoteStaged(file);
    if (!WriteFile(partial, data, size, &written, nullptr))
      error = GetLastError();
    else if (written != size)
      error = ERROR_HANDLE_DISK_FULL;
  }
  if (!error && !flushPayloadFile(partial)) error = GetLastError();
  if (error) {
    DisposeOfFile(partial);
    CloseOnce(&file->partial);
    return error;
  }
  return Broken() ? kAttemptBroken : 0;
}

DWORD PlaceFile(StagedFile* file, bool last) {
  if (file->partial == INVALID_HANDLE_VALUE || file->placed) return ERROR_INVALID_HANDLE;
  if (!IsTheFileMade(file->partial)) return ERROR_ACCESS_DENIED;
  if (Broken()) return kAttemptBroken;
  // Nothing can fail after the last file, so its old copy need not be kept
  // for the way back: one replacing move does. Where that is refused (a
  // folder, a copy in use, a read-only copy) the long way below says why.
  if (last) {
    if (movePayloadFile(file->partial, file->folder, file->name, true) == 0) {
      file->placed = true;
      return Broken() ? kAttemptBroken : 0;
    }
    // The refused move may have been a sign that the file was linked.
    if (!IsTheFileMade(file->partial)) return ERROR_ACCESS_DENIED;
  }
  char folderPath[kOutputPathSize];
  if (FinalPathOf(file->folder, folderPath, sizeof folderPath) != 0) folderPath[0] = '\0';

  // Leave to rename and to delete, and sharing everything: a running editor
  // that maps the module lets it be moved, and no one is locked out.
  HANDLE old = INVALID_HANDLE_VALUE;
  DWORD error = openPayloadFile(file->folder, file->name, FolderEntry::kOpenExisting,
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &old, nullptr);
  if (error == 0) {
    DWORD attributes = 0;
    // A folder in the way is no old copy.
    error = FileAttributesOf(old, &attributes);
    if (!error && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_ACCESS_DENIED;
    file->old = old;
    file->oldAttributes = attributes;
    if (!error) error = MoveAside(file, folderPath);
    if (error) {
      CloseOnce(&file->old);
      return error;
    }
    if (Broken()) return kAttemptBroken;
  } else if (error != ERROR_FILE_NOT_FOUND) {
    return error;
  }
  if (const DWORD moved = movePayloadFile(file->partial, file->folder, file->name, false)) {
    // Should the old copy not get its name back, it stays aside, never
    // lost, and asidePath says where.
    if (file->old != INVALID_HANDLE_VALUE) ReturnOldCopy(file);
    CloseOnce(&file->old);
    return moved;
  }
  file->placed = true;
  return Broken() ? kAttemptBroken : 0;
}

DWORD OpenPlacedFile(const HeldFolder& folder, const char* name, StagedFile* file) {
  *file = StagedFile();
  file->folder = folder.handle;
  if (!CopyText(file->name, sizeof file->name, name)) return ERROR_FILENAME_EXCED_RANGE;
  // Sharing everything, as for an old copy: a running editor is not locked
  // out, and one that maps the module still lets it be moved.
  HANDLE old = INVALID_HANDLE_VALUE;
  DWORD error = openPayloadFile(folder.handle, name, FolderEntry::kOpenExisting,
                                FILE_READ_DATA | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &old, nullptr);
  if (error) return error;
  if (!IsTheFileMade(old)) {
    CloseHandle(old);
    return kNotAsPlaced;
  }
  error = FileAttributesOf(old, &file->oldAttributes);
  if (error) {
    CloseHandle(old);
    return error;
  }
  file->old = old;
  return 0;
}

DWORD RemovePlacedFile(StagedFile* file, OldCopy* outcome) {
  *outcome = OldCopy::kNone;
  if (file->old == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (Broken()) return kAttemptBroken;
  if (DisposeOfOldCopy(file)) {
    CloseOnce(&file->old);
    return 0;
  }
  // Loaded by a running program: the name is freed now, the file goes
  // later, as an old copy does.
  char folderPath[kOutputPathSize];
  if (FinalPathOf(file->folder, folderPath, sizeof folderPath) != 0) folderPath[0] = '\0';
  JournalNoteRemoval(file);
  if (const DWORD error = MoveAside(file, folderPath)) {
    CloseOnce(&file->old);
    return error;
  }
  if (Broken()) return kAttemptBroken;
  *outcome = FinishFile(file);
  return 0;
}

void AbandonFile(StagedFile* file) {
  CloseOnce(&file->partial);
  CloseOnce(&file->old);
}

void UnplaceFile(StagedFile* file) {
  if (!file->placed) return;
  // The new file is ours alone: disposed of, its name is free at once.
  DisposeOfFile(file->partial);
  CloseOnce(&file->partial);
  file->placed = false;
  if (file->old == INVALID_HANDLE_VALUE) return;
  // Should the old copy not get its name back, it stays aside, never lost,
  // and asidePath says where.
  ReturnOldCopy(file);
  CloseOnce(&file->old);
}

OldCopy FinishFile(StagedFile* file) {
  if (file->partial != INVALID_HANDLE_VALUE && !file->placed) DisposeOfFile(file->partial);
  CloseOnce(&file->partial);
  if (file->old == INVALID_HANDLE_VALUE) return OldCopy::kNone;
  const bool disposed = DisposeOfOldCopy(file);
  CloseOnce(&file->old);
  // A module that a running program has loaded cannot be deleted; it goes
  // when Windows next starts, and the program uses the new one once it is
  // restarted. That removal goes by path, as the system at boot finds it:
  // only where no one else can put something at that path.
  if (disposed) return OldCopy::kNone;
  const bool scheduled = file->asidePath[0] && onlyAdministratorsChange(file->folder) &&
                         removeAtRestart(file->asidePath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return scheduled ? OldCopy::kAtRestart : OldCopy::kKept;
}
