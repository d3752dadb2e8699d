// The records of installations and the entry in the list of installed
// programs. Each record is one binary value named after its folder's
// identity, written whole, so that a record is either the old one or the
// new one.
#include "install/install_record.h"

#include <cstring>

#include "base/bounded_text.h"
#include "install/maker_keys.h"
#include "quenwold_site.h"
#include "version_info.h"

// The records live under HKEY_LOCAL_MACHINE in the 32-bit view, which is how OpenRecordsKey,
// ReadInstallRecords and DropUninstallEntry all open them.
const char kRecordsKey[] = "Software\\Quenwold\\Installer\\Installations";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quenwold.Tesserella3D";
const char kProductName[] = "Tesserella 3D";
const char kMakerName[] = "Quenwold Plugins";
// Taken from the version macro, so each record and the uninstall entry carry the same version
// text.
const char kProductVersion[] = QUENWOLD_VERSION_TEXT;

namespace {

// A value whose first four bytes differ is not read as a record.
constexpr DWORD kRecordMagic = 0x31525751;  // "QWR1"

// The magic precedes the record, so a stored value is this struct cut short after its last used
// file entry.
struct StoredRecord {
  DWORD magic;
  InstallRecord record;
};

// Each RecordedFile takes 268 bytes (a MAX_PATH name plus two DWORDs). A value with 3 files is
// therefore 61 × 268 = 16348 bytes shorter than the full struct.
DWORD StoredSize(DWORD fileCount) {
  return DWORD(offsetof(StoredRecord, record) + offsetof(InstallRecord, files) + fileCount * sizeof(RecordedFile));
}

// Eight hex digits per number. Volume 0x1A2B with index 0:0x35 gives "00001A2B-0000000000000035",
// 25 characters, so one identity always maps to one value name.
void RecordName(DWORD volume, DWORD indexHigh, DWORD indexLow, char* name, size_t capacity) {
  char text[40];
  wsprintfA(text, "%08lX-%08lX%08lX", volume, indexHigh, indexLow);
  CopyText(name, capacity, text);
}

DWORD OpenRecordsKey(HKEY* key) {
  return DWORD(CreateKeyFollowingNoLink(HKEY_LOCAL_MACHINE, kRecordsKey, KEY_WOW64_32KEY, key));
}

// A stored value, checked field by field: text ended within its field, a
// file name with no folder part.
bool ReadsWhole(const StoredRecord& stored, DWORD type, DWORD size) {
  if (type != REG_BINARY || size < StoredSize(0) || stored.magic != kRecordMagic) return false;
  const InstallRecord& record = stored.record;
  // The size must match the count exactly. A value cut short or padded out, or one counting more
  // than 64 files, is rejected before any entry is looked at.
  if (record.fileCount > DWORD(kMaxRecordedFiles) || size != StoredSize(record.fileCount)) return false;
  if (!std::memchr(record.folder, 0, sizeof record.folder) || !record.folder[0] ||
      !std::memchr(record.version, 0, sizeof record.version))
    return false;
  for (DWORD i = 0; i < record.fileCount; ++i) {
    const char* name = record.files[i].name;
    // ".", ".." and names with a folder part are refused, so a name read back can only mean an
    // entry of the record's own folder.
    if (!std::memchr(name, 0, sizeof record.files[i].name) || !name[0] || std::strpbrk(name, "\\/:") ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
      return false;
  }
  return true;
}

// Shared by ReadRecordValue and SaveInstallRecord: each call overwrites what the other left, so
// the two must not overlap.
StoredRecord stored;  // one record is 17 KB: not on the stack

bool ReadRecordValue(HKEY key, const char* name, InstallRecord* record) {
  DWORD type = 0;
  // A value larger than the buffer fails the query and is treated as no record.
  DWORD size = sizeof stored;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS ||
      !ReadsWhole(stored, type, size))
    return false;
  *record = InstallRecord();
  // The record is reset first and only the stored bytes are copied, so entries past fileCount keep
  // their zero defaults.
  std::memcpy(record, &stored.record, size - offsetof(StoredRecord, record));
  return true;
}

DWORD SetStringValue(HKEY key, const char* name, const char* text) {
  return DWORD(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1)));
}

DWORD SetNumberValue(HKEY key, const char* name, DWORD number) {
  return DWORD(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number));
}

}  // namespace

bool SameFolder(const InstallRecord& record, const HeldFolder& folder) {
  return record.volume == folder.volume && record.indexHigh == folder.indexHigh && record.indexLow == folder.indexLow;
}

DWORD SaveInstallRecord(const InstallRecord& record) {
  HKEY key = nullptr;
  if (const DWORD error = OpenRecordsKey(&key)) return error;
  char name[40];
  RecordName(record.volume, record.indexHigh, record.indexLow, name, sizeof name);
  LONG status;
  // A record without files is dropped rather than stored. A value already absent counts as
  // success, so dropping twice returns 0.
  if (record.fileCount == 0) {
    status = RegDeleteValueA(key, name);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    stored.magic = kRecordMagic;
    stored.record = record;
    // More than 64 files are cut to the first 64 before writing, so the stored size always matches
    // what ReadsWhole accepts.
    const DWORD count = record.fileCount > DWORD(kMaxRecordedFiles) ? DWORD(kMaxRecordedFiles) : record.fileCount;
    stored.record.fileCount = count;
    status = RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&stored), StoredSize(count));
  }
  RegCloseKey(key);
  return DWORD(status);
}

DWORD RecordInstallation(const HeldFolder& folder, bool madeFolder, const PlacedFiles& placed) {
  // Static because of its size; a fresh default is assigned on each call.
  static InstallRecord record;
  record = InstallRecord();
  HKEY key = nullptr;
  if (const DWORD error = OpenRecordsKey(&key)) return error;
  char name[40];
  RecordName(folder.volume, folder.indexHigh, folder.indexLow, name, sizeof name);
  // An earlier installation into this very folder: its files that this
  // one did not write are still there, and whether it made the folder
  // still holds.
  const bool earlier = ReadRecordValue(key, name, &record) && SameFolder(record, folder);
  RegCloseKey(key);
  // A record that fails to read or has another identity is discarded, so old files and madeFolder
  // come only from this folder's own record.
  if (!earlier) record = InstallRecord();
  record.volume = folder.volume;
  record.indexHigh = folder.indexHigh;
  record.indexLow = folder.indexLow;
  // Once set, madeFolder stays set for every later installation into the same folder.
  record.madeFolder = record.madeFolder || madeFolder;
  CopyText(record.folder, sizeof record.folder, folder.path);
  CopyText(record.version, sizeof record.version, kProductVersion);
  GetSystemTimeAsFileTime(&record.time);
  for (int i = 0; i < placed.count; ++i) {
    const RecordedFile& file = placed.files[i];
    DWORD slot = 0;
    while (slot < record.fileCount && !SamePathText(record.files[slot].name, file.name)) ++slot;
    // A record of a.dll and b.dll, given b.dll and c.dll, overwrites slot 1 and appends c.dll at
    // slot 2, making the count 3. A new name with all 64 slots full returns ERROR_TOO_MANY_NAMES
    // before anything is saved.
    if (slot == DWORD(kMaxRecordedFiles)) return ERROR_TOO_MANY_NAMES;
    record.files[slot] = file;
    if (slot == record.fileCount) ++record.fileCount;
  }
  const DWORD error = SaveInstallRecord(record);
  // A record of another folder at this path is of one that was deleted or
  // replaced since: nothing of it is there to remove.
  static InstallRecord others[kMaxRecords];
  // Runs only after a successful save. Any other record with this path text but another identity
  // is emptied, which SaveInstallRecord turns into deleting its value, and failures there are not
  // reported.
  const int count = ReadInstallRecords(others, kMaxRecords);
  for (int i = 0; !error && i < count; ++i) {
    if (SameFolder(others[i], folder) || !SamePathText(others[i].folder, folder.path)) continue;
    others[i].fileCount = 0;
    SaveInstallRecord(others[i]);
  }
  return error;
}

int ReadInstallRecords(InstallRecord* records, int capacity) {
  HKEY key = nullptr;
  // A missing key means no records: 0 is returned and nothing is created.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return 0;
  int count = 0;
  for (DWORD index = 0; count < capacity; ++index) {
    char name[64];
    DWORD nameLength = sizeof name;
    // Only the name is fetched. A name longer than 63 characters fails with its own status and is
    // skipped, since the index still advances.
    const LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    // A value that does not read whole takes no slot; the scan ends once `capacity` records are
    // read.
    if (ReadRecordValue(key, name, &records[count])) ++count;
  }
  RegCloseKey(key);
  return count;
}

DWORD WriteUninstallEntry(const char* remover, DWORD removerSize) {
  static InstallRecord records[kMaxRecords];
  const int count = ReadInstallRecords(records, kMaxRecords);
  // Sizes are summed in 64 bits so many files cannot overflow the total.
  ULONGLONG bytes = removerSize;
  for (int i = 0; i < count; ++i)
    for (DWORD k = 0; k < records[i].fileCount; ++k) bytes += records[i].files[k].size;

  char quoted[kOutputPathSize + 2];
  char icon[kOutputPathSize + 2];
  // The uninstall string is quoted so a path with spaces stays one program. The icon is given as
  // the remover's first icon resource, index 0.
  if (!CopyText(quoted, sizeof quoted, "\"") || !AppendText(quoted, sizeof quoted, remover) ||
      !AppendText(quoted, sizeof quoted, "\"") || !CopyText(icon, sizeof icon, remover) ||
      !AppendText(icon, sizeof icon, ",0"))
    return ERROR_FILENAME_EXCED_RANGE;
  SYSTEMTIME today;
  GetLocalTime(&today);
  char date[16];
  // Eight digits in local time: year, then month, then day.
  wsprintfA(date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);

  HKEY key = nullptr;
  if (const DWORD error =
          DWORD(CreateKeyFollowingNoLink(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, &key)))
    return error;
  DWORD error = 0;
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"DisplayName", kProductName},   {"DisplayVersion", kProductVersion},
               {"Publisher", kMakerName},       {"DisplayIcon", icon},
               {"InstallDate", date},           {"URLInfoAbout", QUENWOLD_SITE_URL},
               {"UninstallString", quoted}};
  // Values are written in order and the first failure stops the rest. Values already written stay,
  // and the key is closed either way.
  for (const auto& value : texts)
    if (!error) error = SetStringValue(key, value.name, value.text);
  // Kilobytes rounded up: 1025 bytes give 2, and 1024 give 1.
  if (!error) error = SetNumberValue(key, "EstimatedSize", DWORD((bytes + 1023) / 1024));
  if (!error) error = SetNumberValue(key, "NoModify", 1);
  if (!error) error = SetNumberValue(key, "NoRepair", 1);
  RegCloseKey(key);
  return error;
}

DWORD DropUninstallEntry() {
  // A missing entry counts as removed. Whether the records key was deleted is not reported.
  LONG status = RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, 0);
  if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kRecordsKey, KEY_WOW64_32KEY, 0);
  return DWORD(status);
}
