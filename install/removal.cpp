// The removal of an installation. The plug-in folders are the same places
// the install step writes to, with the same dangers: a folder whose path now
// leads elsewhere, a file that someone replaced, linked or changed since.
// So each folder is held and compared with the identity recorded, each file
// is opened as it stands relative to it and read through that handle, and
// only a plain file with one link, of the size and checksum written, is
// deleted through the same handle. Whatever else stands at a recorded name
// is not the installer's any more and stays.
#include "install/removal.h"

#include <cstring>

#include "base/bounded_text.h"
#include "install/folder_security.h"
#include "install/instance.h"
#include "install/journal.h"
#include "install/maker_keys.h"
#include "install/payload_check.h"
#include "install/target_folder.h"
#include "res/resource_ids.h"

const char kRemoverName[] = "Uninstall.exe";

namespace {

constexpr char kMakerLevel[] = "Quenwold";

// Opens the existing level `name` inside `parent` as it stands, to hold it:
// only a real folder (no link) is taken, and it is given the security of a
// folder the installer makes: whoever made it, from now on only the
// administrators and the system can change what is in it.
DWORD OpenLevel(HANDLE parent, const char* name, HeldFolder* held) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  DWORD error = OpenInFolder(parent, name, FolderEntry::kOpenExisting,
                             FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &opened);
  if (error) return error;
  DWORD attributes = 0;
  error = FileAttributesOf(opened, &attributes);
  if (!error && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != FILE_ATTRIBUTE_DIRECTORY)
    error = ERROR_ACCESS_DENIED;
  if (!error) error = ProtectFolder(opened);
  if (error) {
    CloseHandle(opened);
    return error;
  }
  return HoldOpenFolder(opened, held);
}

// The level `name` inside `parent`, made where it is missing (and `make`).
DWORD EnterLevel(HANDLE parent, const char* name, bool make, HeldFolder* held) {
  DWORD error = make ? MakeFolderIn(parent, name, held) : ERROR_FILE_EXISTS;
  if (error == ERROR_FILE_EXISTS) error = OpenLevel(parent, name, held);
  return error;
}

bool ProgramFilesFolder(char* path, size_t capacity) {
  // From the registry, which only administrators change, not from the
  // environment the installer was started with; the 32-bit view names the
  // folder of 32-bit programs on 64-bit Windows.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return false;
  char text[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH;
  const LONG status = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  text[size < MAX_PATH ? size : MAX_PATH] = '\0';
  return text[0] && CopyText(path, capacity, text);
}

// The bytes the file's handle reads are those written: `size` of them,
// of CRC-32 `sum`.
bool ReadsAsWritten(HANDLE file, DWORD size, DWORD sum) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length) || length.QuadPart != LONGLONG(size)) return false;
  static BYTE buffer[1 << 16];
  uint32_t crc = 0;
  DWORD total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) break;
    crc = PayloadCrc32(buffer, got, crc);
    total += got;
    if (total > size) return false;
  }
  return total == size && crc == sum;
}

void NoteName(char* field, size_t capacity, const char* name) {
  if (!field[0]) CopyText(field, capacity, name);
}

}  // namespace

bool RemoverFolderPath(char* path, size_t capacity) {
  return ProgramFilesFolder(path, capacity) && AppendText(path, capacity, "\\") &&
         AppendText(path, capacity, kMakerLevel) && AppendText(path, capacity, "\\") &&
         AppendText(path, capacity, kProductName);
}

DWORD PlaceRemovalProgram(char* path, size_t capacity, DWORD* size) {
  *size = 0;
  HRSRC found = FindResourceA(appInstance, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(RT_REMOVER));
  HRSRC sumFound = FindResourceA(appInstance, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(RT_REMOVER_SUM));
  if (!found || !sumFound) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  const DWORD bytesSize = SizeofResource(appInstance, found);
  HGLOBAL loaded = LoadResource(appInstance, found);
  HGLOBAL sumLoaded = LoadResource(appInstance, sumFound);
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  const BYTE* sum = sumLoaded ? static_cast<const BYTE*>(LockResource(sumLoaded)) : nullptr;
  if (!bytes || !sum || SizeofResource(appInstance, sumFound) != 4 || bytesSize == 0) return ERROR_INVALID_DATA;
  const uint32_t expected = uint32_t(sum[0]) | uint32_t(sum[1]) << 8 | uint32_t(sum[2]) << 16 | uint32_t(sum[3]) << 24;
  if (PayloadCrc32(bytes, bytesSize) != expected) return ERROR_CRC;

  HeldFolder maker;
  HeldFolder product;
  DWORD error = HoldRemoverFolder(true, &maker, &product);
  StagedFile file;
  if (!error) error = StageFile(product, kRemoverName, bytes, bytesSize, &file);
  if (!error) {
    error = PlaceFile(&file, true);
    FinishFile(&file);
  }
  if (!error) {
    CopyText(path, capacity, product.path);
    if (!AppendText(path, capacity, "\\") || !AppendText(path, capacity, kRemoverName))
      error = ERROR_FILENAME_EXCED_RANGE;
  }
  if (!error) *size = bytesSize;
  ReleaseFolder(&product);
  ReleaseFolder(&maker);
  return error;
}

DWORD HoldRemoverFolder(bool make, HeldFolder* maker, HeldFolder* product) {
  char programFiles[kOutputPathSize];
  if (!ProgramFilesFolder(programFiles, sizeof programFiles)) return ERROR_PATH_NOT_FOUND;
  HeldFolder top;
  DWORD error = HoldFolder(programFiles, &top);
  if (!error) error = EnterLevel(top.handle, kMakerLevel, make, maker);
  if (!error) error = EnterLevel(maker->handle, kProductName, make, product);
  ReleaseFolder(&top);
  if (error) {
    ReleaseFolder(product);
    ReleaseFolder(maker);
  }
  return error;
}

void RemoveRecordedFolder(const InstallRecord& record, FolderRemoval* result) {
  *result = FolderRemoval();
  static InstallRecord left;
  left = record;
  left.fileCount = 0;
  HeldFolder folder;
  DWORD error = HoldFolder(record.folder, &folder, record.madeFolder != 0);
  // A program that has the folder open without leave to delete it (an
  // editor whose current folder it is) keeps the folder, not its files.
  if (error == ERROR_SHARING_VIOLATION && record.madeFolder) error = HoldFolder(record.folder, &folder);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    result->gone = true;
  } else if (error) {
    result->folderError = error;
    left = record;  // not one file could be looked at
  } else if (!SameFolder(record, folder)) {
    result->changed = true;
  } else {
    BeginJournal(folder);
    bool keepJournal = false;
    for (DWORD i = 0; i < record.fileCount; ++i) {
      const RecordedFile& recorded = record.files[i];
      StagedFile file;
      DWORD opened = OpenPlacedFile(folder, recorded.name, &file);
      if (opened == ERROR_FILE_NOT_FOUND) continue;  // gone already
      if (opened == 0 && !ReadsAsWritten(file.old, recorded.size, recorded.sum)) opened = kNotAsPlaced;
      if (opened == kNotAsPlaced) {
        ++result->userChanged;
        NoteName(result->changedName, sizeof result->changedName, recorded.name);
        AbandonFile(&file);  // closes it, touching nothing
        continue;
      }
      OldCopy outcome = OldCopy::kNone;
      DWORD removed = opened ? opened : RemovePlacedFile(&file, &outcome);
      if (removed == kAttemptBroken) {
        // As a killed process: the journal stays for the next start, and
        // the record as it was.
        AbandonFile(&file);
        AbandonJournal();
        ReleaseFolder(&folder);
        return;
      }
      if (removed) {
        AbandonFile(&file);
        ++result->failed;
        NoteName(result->failedName, sizeof result->failedName, recorded.name);
        if (!result->failedError) result->failedError = removed;
        left.files[left.fileCount++] = recorded;
        continue;
      }
      ++result->removed;
      if (outcome == OldCopy::kNone) continue;
      if (outcome == OldCopy::kAtRestart) ++result->atRestart;
      if (outcome == OldCopy::kKept) {
        ++result->keptAside;
        keepJournal = true;
      }
      if (!result->inUsePath[0]) {
        CopyText(result->inUsePath, sizeof result->inUsePath, file.asidePath[0] ? file.asidePath : file.asideName);
        CopyText(result->inUseName, sizeof result->inUseName, recorded.name);
      }
    }
    EndJournal(keepJournal);
    // A folder the installer made goes with its last file; deletion of a
    // folder that is not empty is refused, so nothing of anyone else's
    // goes with it.
    if (record.madeFolder && left.fileCount == 0 && !keepJournal)
      result->folderRemoved = DisposeOfFile(folder.handle) == 0;
  }
  ReleaseFolder(&folder);
  SaveInstallRecord(left);
}
