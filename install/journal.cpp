#include "install/journal.h"

#include <cstring>

#include "base/bounded_text.h"
#include "install/folder_calls.h"
#include "install/maker_keys.h"

const char kJournalKey[] = "Software\\Quenwold\\Installer";
const char kJournalValue[] = "Journal";

namespace {

constexpr DWORD kJournalMagic = 0x314A5751;  // "QWJ1"
constexpr int kMaxJournalFiles = 64;

struct JournalHead {
  DWORD magic;
  DWORD count;
  DWORD finished;  // the attempt ended; only old copies kept aside remain
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  char folder[kOutputPathSize];
};

struct JournalEntry {
  char name[MAX_PATH];
  char partial[MAX_PATH];
  char aside[MAX_PATH];
  ULONGLONG partialId;
  ULONGLONG oldId;  // 0 while no old copy was moved aside
};

// The record as it stands, written whole at each change: one registry
// call each time.
struct Journal {
  JournalHead head;
  JournalEntry entries[kMaxJournalFiles];
};

Journal journal;
HKEY journalKey;
bool journalWritten;  // the record stands in the registry

DWORD JournalSize(DWORD count) { return DWORD(sizeof(JournalHead) + count * sizeof(JournalEntry)); }

DWORD WriteJournal() {
  const DWORD error = DWORD(RegSetValueExA(journalKey, kJournalValue, 0, REG_BINARY,
                                           reinterpret_cast<const BYTE*>(&journal), JournalSize(journal.head.count)));
  journalWritten |= error == 0;
  return error;
}

DWORD OpenJournalKey(HKEY* key) {
  return DWORD(CreateKeyFollowingNoLink(HKEY_LOCAL_MACHINE, kJournalKey, KEY_WOW64_32KEY, key));
}

}  // namespace

DWORD BeginJournal(const HeldFolder& folder) {
  EndJournal();
  std::memset(&journal.head, 0, sizeof journal.head);
  journal.head.magic = kJournalMagic;
  journal.head.volume = folder.volume;
  journal.head.indexHigh = folder.indexHigh;
  journal.head.indexLow = folder.indexLow;
  CopyText(journal.head.folder, sizeof journal.head.folder, folder.path);
  HKEY key = nullptr;
  if (const DWORD error = OpenJournalKey(&key)) return error;
  journalKey = key;
  journalWritten = false;
  // Written with the first partial file: an attempt that makes none needs
  // no record.
  return 0;
}

namespace {

// Writes the file's partial file to its slot in the record (a new one at
// the end where it has none yet), of identity `partialId` (0: not made yet).
void NotePartial(StagedFile* file, ULONGLONG partialId) {
  if (!journalKey) return;
  int slot = file->journalSlot;
  if (slot < 0) {
    if (journal.head.count == DWORD(kMaxJournalFiles)) return;
    slot = int(journal.head.count);
  }
  JournalEntry entry = {};
  CopyText(entry.name, sizeof entry.name, file->name);
  CopyText(entry.partial, sizeof entry.partial, file->partialName);
  entry.partialId = partialId;
  journal.entries[slot] = entry;
  if (DWORD(slot) == journal.head.count) ++journal.head.count;
  if (WriteJournal() == 0) file->journalSlot = slot;
}

}  // namespace

void JournalNoteNaming(StagedFile* file) { NotePartial(file, 0); }

void JournalNoteStaged(StagedFile* file) {
  ULONGLONG id = 0;
  if (FileIdOf(file->partial, &id) == 0) NotePartial(file, id);
}

void JournalNoteRemoval(StagedFile* file) {
  if (!journalKey || file->journalSlot >= 0 || journal.head.count == DWORD(kMaxJournalFiles)) return;
  const int slot = int(journal.head.count);
  JournalEntry entry = {};
  CopyText(entry.name, sizeof entry.name, file->name);
  journal.entries[slot] = entry;
  ++journal.head.count;
  if (WriteJournal() == 0) file->journalSlot = slot;
}

DWORD JournalNoteAside(int slot, const char* asideName, ULONGLONG oldId) {
  if (!journalKey || slot < 0 || DWORD(slot) >= journal.head.count) return 0;
  JournalEntry& entry = journal.entries[slot];
  CopyText(entry.aside, sizeof entry.aside, asideName);
  entry.oldId = oldId;
  return WriteJournal();
}

void EndJournal(bool keep) {
  if (!journalKey) return;
  journal.head.finished = 1;
  if (journalWritten && (!keep || WriteJournal() != 0)) RegDeleteValueA(journalKey, kJournalValue);
  RegCloseKey(journalKey);
  journalKey = nullptr;
}

void AbandonJournal() {
  if (journalKey) RegCloseKey(journalKey);
  journalKey = nullptr;
}

namespace {

// A text field of the record, ended within its size and a bare name.
bool PlainName(char* field, size_t size, bool mayBeEmpty) {
  field[size - 1] = '\0';
  if (!field[0]) return mayBeEmpty;
  return !std::strpbrk(field, "\\/:") && std::strcmp(field, ".") != 0 && std::strcmp(field, "..") != 0;
}

// The entry at `name` in the folder, opened as it stands, when it is the
// file of identity `id` as the installer left it: a plain file with one
// link. With `emptyWhenUnknown`, a record without the identity (the run
// was killed between naming a partial file and noting what it made) takes
// such a file when it is empty, as the installer makes one. Null otherwise.
HANDLE OpenOwnFile(HANDLE folder, const char* name, ULONGLONG id, bool emptyWhenUnknown = false) {
  if (!name[0] || (id == 0 && !emptyWhenUnknown)) return INVALID_HANDLE_VALUE;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (OpenInFolder(folder, name, FolderEntry::kOpenExisting, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &file) != 0)
    return INVALID_HANDLE_VALUE;
  FILE_STANDARD_INFO standard;
  FILE_ATTRIBUTE_TAG_INFO tag;
  ULONGLONG found = 0;
  const bool own = FileIdOf(file, &found) == 0 && found != 0 &&
                   GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
                   (id != 0 ? found == id : standard.EndOfFile.QuadPart == 0) &&
                   GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
                   standard.NumberOfLinks == 1 && !standard.Directory &&
                   !(tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (own) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// Whether anything stands at `name` in the folder.
bool NameTaken(HANDLE folder, const char* name) {
  HANDLE file = INVALID_HANDLE_VALUE;
  const DWORD error = OpenInFolder(folder, name, FolderEntry::kOpenExisting, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &file);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return error != ERROR_FILE_NOT_FOUND;
}

// Deletes the open file, a read-only one too; closes the handle.
bool DisposeAndClose(HANDLE file) {
  DWORD attributes = 0;
  if (FileAttributesOf(file, &attributes) == 0 && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesOf(file, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  const bool disposed = DisposeOfFile(file) == 0;
  CloseHandle(file);
  return disposed;
}

void Dispose(HANDLE file, Recovery* recovery) {
  if (DisposeAndClose(file))
    ++recovery->disposed;
  else
    ++recovery->left;
}

void RecoverEntries(HANDLE folder, const JournalHead& head, const JournalEntry* entries, Recovery* recovery) {
  // Forward only where every new file reached its name: then the old ones
  // need not come back. Otherwise every name gets its old file again. A
  // file on its way out has no new file: once aside, it is as good as gone.
  bool allNew = true;
  for (DWORD i = 0; i < head.count && allNew; ++i) {
    if (!entries[i].partial[0]) continue;
    HANDLE placed = OpenOwnFile(folder, entries[i].name, entries[i].partialId);
    allNew = placed != INVALID_HANDLE_VALUE;
    if (allNew) CloseHandle(placed);
  }
  for (DWORD i = 0; i < head.count; ++i) {
    const JournalEntry& entry = entries[i];
    HANDLE fresh = OpenOwnFile(folder, entry.name, entry.partialId);
    HANDLE partial = OpenOwnFile(folder, entry.partial, entry.partialId, true);
    HANDLE old = OpenOwnFile(folder, entry.aside, entry.oldId);
    // An old copy that is there but cannot be taken as the one moved aside
    // (held without sharing, given another link) is not forgotten: the
    // record stays for the next start.
    if (old == INVALID_HANDLE_VALUE && entry.aside[0] && entry.oldId && NameTaken(folder, entry.aside))
      ++recovery->left;
    if (!allNew && fresh != INVALID_HANDLE_VALUE) {
      Dispose(fresh, recovery);
      fresh = INVALID_HANDLE_VALUE;
    }
    if (partial != INVALID_HANDLE_VALUE) Dispose(partial, recovery);
    if (old != INVALID_HANDLE_VALUE) {
      // The old copy returns where its name is free (the new file at it
      // was just disposed of, or never got there); after a completed
      // attempt it goes.
      if (!allNew && !NameTaken(folder, entry.name)) {
        if (RenameInFolder(old, folder, entry.name, false) != 0) ++recovery->left;
        CloseHandle(old);
      } else if (allNew) {
        Dispose(old, recovery);
      } else {
        ++recovery->left;
        CloseHandle(old);
      }
    }
    if (fresh != INVALID_HANDLE_VALUE) CloseHandle(fresh);
  }
  recovery->completed = allNew;
  recovery->rolledBack = !allNew;
}

}  // namespace

void RecoverInterruptedInstall(Recovery* recovery) {
  *recovery = Recovery();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJournalKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS)
    return;
  static Journal found;
  DWORD type = 0;
  DWORD size = sizeof found;
  const LONG status = RegQueryValueExA(key, kJournalValue, nullptr, &type, reinterpret_cast<BYTE*>(&found), &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    RegCloseKey(key);
    return;
  }
  recovery->found = true;
  // A record that does not read whole is dropped, touching nothing.
  const bool whole = status == ERROR_SUCCESS && type == REG_BINARY && size >= sizeof(JournalHead) &&
                     found.head.magic == kJournalMagic && found.head.count <= DWORD(kMaxJournalFiles) &&
                     size == JournalSize(found.head.count);
  bool plain = whole;
  for (DWORD i = 0; plain && i < found.head.count; ++i) {
    JournalEntry& entry = found.entries[i];
    plain = PlainName(entry.name, sizeof entry.name, false) && PlainName(entry.partial, sizeof entry.partial, true) &&
            PlainName(entry.aside, sizeof entry.aside, true);
  }
  if (plain) {
    found.head.folder[sizeof found.head.folder - 1] = '\0';
    CopyText(recovery->folder, sizeof recovery->folder, found.head.folder);
    recovery->cutShort = !found.head.finished;
    // The folder as the record names it, and only if it is the very folder
    // the attempt wrote to.
    HeldFolder folder;
    if (HoldFolder(found.head.folder, &folder) == 0 && folder.volume == found.head.volume &&
        folder.indexHigh == found.head.indexHigh && folder.indexLow == found.head.indexLow) {
      recovery->sameFolder = true;
      RecoverEntries(folder.handle, found.head, found.entries, recovery);
    }
    ReleaseFolder(&folder);
  }
  // What could not be put right is tried again at the next start.
  found.head.finished = 1;
  if (!recovery->left ||
      RegSetValueExA(key, kJournalValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&found), size) != ERROR_SUCCESS)
    RegDeleteValueA(key, kJournalValue);
  RegCloseKey(key);
}
