// Payload installation. Each RT_PAYLOAD entry is either a file, written into
// the target folder under its decoded name, or a preset block, stored as
// fixed-size binary records in both registry hives.
//
// An installation is one step: every file is written through a partial
// file of its own first, and only when all are complete are they moved
// into place (safe_write.cpp says how, and why each step is there). A
// failure anywhere leaves the folder as it was, and the preset records are
// stored only once every file is in place. Failures are collected for the
// caller: the dialog must not claim an installation that did not happen.
#include "install/payload.h"

#include <cstring>
#include <initializer_list>

#include "install/instance.h"
#include "install/journal.h"
#include "install/maker_keys.h"
#include "install/payload_check.h"
#include "base/bounded_text.h"
#include "base/module_arch.h"
#include "res/resource_ids.h"

char targetFolder[kFolderTextSize];
CandidateFolder exclusionList[kFolderSlotCount];

namespace {

// Files and preset blocks one installation may carry.
constexpr int kMaxFiles = 64;
constexpr int kMaxPresetBlocks = 16;
static_assert(kMaxFiles <= kMaxRecordedFiles, "every file placed has its place in the record");

struct PresetBlock {
  const PresetKind* kind;
  const BYTE* bytes;
  DWORD size;
  char decoded[MAX_PATH];
};

// State of one installation.
InstallFailure* runFailure;
bool runFailed;
bool runBroken;  // ended at a step as a killed process would be
int runEntries;
const HeldFolder* runFolder;
StagedFile runFiles[kMaxFiles];
DWORD runSizes[kMaxFiles];  // each file's size and sum, for the record
DWORD runSums[kMaxFiles];
int runFileCount;
PresetBlock runPresets[kMaxPresetBlocks];
int runPresetCount;
// The names of the files the installation may write: no partial file may
// take one of them.
char runNames[kMaxFiles][MAX_PATH];
const char* runNameList[kMaxFiles];
int runNameCount;

bool IsExcluded(const char* decoded) {
  for (const CandidateFolder& slot : exclusionList) {
    if (slot.path[0] == '\0') break;
    if (std::strstr(decoded, slot.path)) return true;
  }
  return false;
}

BOOL CALLBACK NoteFileName(HMODULE, LPCSTR, LPSTR name, LONG_PTR) {
  if (IS_INTRESOURCE(name) || runNameCount == kMaxFiles) return TRUE;
  char* decoded = runNames[runNameCount];
  if (!CopyText(decoded, MAX_PATH, name)) return TRUE;
  DecodePayloadName(decoded);
  if (IsExcluded(decoded) || FindPresetKind(decoded)) return TRUE;
  runNameList[runNameCount] = decoded;
  ++runNameCount;
  return TRUE;
}

void NoteFailure(const char* fileName, DWORD error, const char* registryKey = nullptr) {
  if (runFailed) return;  // the first failure is the one reported
  runFailed = true;
  if (runFailure) {
    CopyText(runFailure->fileName, sizeof runFailure->fileName, fileName);
    runFailure->registryKey = registryKey;
    runFailure->error = error ? error : ERROR_GEN_FAILURE;
    runFailure->inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
}

void StorePresetBlock(const PresetBlock& block) {
  const PresetKind& kind = *block.kind;
  // A short block yields only its whole records.
  const DWORD whole = block.size / kind.recordSize;
  for (DWORD k = 0; k < DWORD(kind.records) && k < whole; ++k) {
    char number[20];
    char valueName[20];
    FormatTwoDigits(number, sizeof number, int(k + 1));
    CopyText(valueName, sizeof valueName, kind.valuePrefix);
    AppendText(valueName, sizeof valueName, number);
    // A record that reached neither hive is lost: say so. One hive is
    // enough (a user without administrator rights has only their own).
    DWORD error = WriteSharedSetting(valueName, kind.subKey, block.bytes + k * kind.recordSize, kind.recordSize);
    if (error) NoteFailure(block.decoded, error, kind.subKey);
  }
}

// Where an old copy is kept, as the user is told: its full path, or its
// name alone where the folder's path could not be read.
const char* AsideText(const StagedFile& file) { return file.asidePath[0] ? file.asidePath : file.asideName; }

// Two entries for one file name: the later one is installed.
StagedFile* EarlierFileNamed(const char* name) {
  for (int i = 0; i < runFileCount; ++i)
    if (SamePathText(runFiles[i].name, name)) return &runFiles[i];
  return nullptr;
}

// A decoded name must name a file in the target folder itself: no folder
// part, no drive, and not the folder or its parent.
bool IsPlainFileName(const char* name) {
  if (std::strpbrk(name, "\\/:")) return false;
  for (const char* c = name; *c; ++c)
    if (*c != '.' && *c != ' ') return true;
  return false;
}

}  // namespace

void AddExclusion(const char* key) {
  for (CandidateFolder& slot : exclusionList) {
    if (slot.path[0] == '\0') {
      CopyText(slot.path, sizeof slot.path, key);
      return;
    }
    // Components that share a key take one slot.
    if (std::strcmp(slot.path, key) == 0) return;
  }
}

DWORD WriteSharedSetting(const char* valueName, const char* subKey, const BYTE* data, DWORD size) {
  DWORD error = ERROR_GEN_FAILURE;
  bool stored = false;
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key;
    // The 32-bit view, where the shipped installer writes, whichever build runs.
    LONG status = CreateKeyFollowingNoLink(hive, subKey, KEY_WOW64_32KEY, &key);
    if (status == ERROR_SUCCESS) {
      status = RegSetValueExA(key, valueName, 0, REG_BINARY, data, size);
      RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS)
      stored = true;
    else
      error = DWORD(status);
  }
  return stored ? 0 : error;
}

BOOL CALLBACK PayloadExtractor(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name)) return TRUE;  // a numeric id names no file
  ++runEntries;

  char decoded[MAX_PATH];
  if (!CopyText(decoded, sizeof decoded, name)) {
    NoteFailure(name, ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  DecodePayloadName(decoded);

  // Deselected entries are left alone before anything is read: a broken
  // entry that the user did not ask for must not fail the installation.
  if (IsExcluded(decoded)) return TRUE;

  HRSRC found = FindResourceA(module, name, type);
  if (!found) {
    NoteFailure(decoded, GetLastError());
    return FALSE;
  }
  const DWORD size = SizeofResource(module, found);
  if (size == 0) {
    NoteFailure(decoded, ERROR_INVALID_DATA);
    return FALSE;
  }
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!bytes) {
    NoteFailure(decoded, GetLastError());
    return FALSE;
  }

  // A module the folder's editor cannot load does not belong there; a
  // helper program goes wherever the modules go.
  const unsigned arch = ModuleBit(ReadEntryArch(decoded, bytes, size));
  if (arch && !(arch & unsigned(param))) return TRUE;

  if (const PresetKind* preset = FindPresetKind(decoded)) {
    // Stored once every file is in place.
    if (runPresetCount == kMaxPresetBlocks) {
      NoteFailure(decoded, ERROR_TOO_MANY_NAMES);
      return FALSE;
    }
    PresetBlock& block = runPresets[runPresetCount++];
    block = {preset, bytes, size, {}};
    CopyText(block.decoded, sizeof block.decoded, decoded);
    return TRUE;
  }

  if (!IsPlainFileName(decoded)) {
    NoteFailure(decoded, ERROR_INVALID_NAME);
    return FALSE;
  }

  StagedFile* file = EarlierFileNamed(decoded);
  if (file) {
    FinishFile(file);
  } else if (runFileCount == kMaxFiles) {
    NoteFailure(decoded, ERROR_TOO_MANY_NAMES);
    return FALSE;
  } else {
    file = &runFiles[runFileCount++];
  }
  runSizes[file - runFiles] = size;
  runSums[file - runFiles] = PayloadCrc32(bytes, size);
  const DWORD error = StageFile(*runFolder, decoded, bytes, size, file, runNameList, runNameCount);
  runBroken = error == kAttemptBroken;
  if (error) {
    NoteFailure(decoded, error);
    return FALSE;  // nothing will be placed: the rest need not be written
  }
  return TRUE;
}

bool InstallPayload(const HeldFolder& folder, const PayloadComponent components[kComponentSlotCount],
                    InstallFailure* failure, unsigned modules, LeftForRestart* left, PlacedFiles* placedFiles) {
  if (failure) *failure = InstallFailure();
  if (placedFiles) placedFiles->count = 0;
  if (left) *left = LeftForRestart();
  // The files go into the held folder, by its own path; the dialog names
  // the folder to the user as it was chosen (targetFolder).
  if (folder.handle == INVALID_HANDLE_VALUE || folder.path[0] == '\0') {
    if (failure) {
      failure->folderUnusable = true;
      failure->error = ERROR_INVALID_HANDLE;
    }
    return false;
  }

  // Built afresh for every attempt: after a failure the user may tick a
  // component again and install elsewhere.
  for (CandidateFolder& slot : exclusionList) slot = CandidateFolder();
  for (int i = 0; components && i < kComponentSlotCount; ++i) {
    if (components[i].present && components[i].value == 0) AddExclusion(components[i].key);
  }

  runFailure = failure;
  runFailed = false;
  runBroken = false;
  runEntries = 0;
  runFolder = &folder;
  runFileCount = 0;
  runPresetCount = 0;
  runNameCount = 0;
  EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), NoteFileName, 0);
  // Every entry is checked before the first is staged: a damaged installer
  // writes nothing.
  char damaged[MAX_PATH];
  if (!CheckPayloadSums(appInstance, IsExcluded, modules, damaged, sizeof damaged)) {
    NoteFailure(damaged, ERROR_CRC);
    if (failure) failure->damaged = true;
  } else {
    // Every partial file and every old copy moved aside is recorded before
    // it is written or moved, so that a run killed half-way is put right
    // at the next start. An installer without administrator rights cannot
    // keep the record; it installs all the same, and what a killed run of
    // it leaves stays.
    for (StagedFile& file : runFiles) file.journalSlot = -1;
    BeginJournal(folder);
    EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), PayloadExtractor, LONG_PTR(modules));
  }
  if (runEntries == 0) NoteFailure("", ERROR_RESOURCE_TYPE_NOT_FOUND);

  // Every file written: now into place, all or none.
  int placed = 0;
  while (!runBroken && !runFailed && placed < runFileCount) {
    const DWORD error = PlaceFile(&runFiles[placed], placed == runFileCount - 1);
    if (error) {
      NoteFailure(runFiles[placed].name, error);
      runBroken = error == kAttemptBroken;
      break;
    }
    ++placed;
  }
  if (runBroken) {
    // As a killed process: everything stays as it is, the record too.
    for (int i = 0; i < runFileCount; ++i) AbandonFile(&runFiles[i]);
    AbandonJournal();
    runFailure = nullptr;
    runFileCount = 0;
    return false;
  }
  if (runFailed) {
    while (placed > 0) UnplaceFile(&runFiles[--placed]);
    for (int i = 0; failure && i < runFileCount; ++i)
      if (!runFiles[i].placed && runFiles[i].asideName[0] && !failure->keptAside[0])
        CopyText(failure->keptAside, sizeof failure->keptAside, AsideText(runFiles[i]));
  }
  if (!runFailed)
    for (int i = 0; i < runPresetCount; ++i) StorePresetBlock(runPresets[i]);

  // Old copies kept aside (held by a running program where a removal at
  // restart is not safe, or not put back) keep their record: the next
  // start removes or returns them.
  bool keepRecord = false;
  for (int i = 0; i < runFileCount; ++i) {
    StagedFile& file = runFiles[i];
    keepRecord |= !file.placed && file.asideName[0];
    const OldCopy old = FinishFile(&file);
    keepRecord |= old == OldCopy::kKept;
    if (old == OldCopy::kNone || !left) continue;
    if (old == OldCopy::kKept) left->kept = true;
    if (left->count++ == 0) {
      CopyText(left->fileName, sizeof left->fileName, file.name);
      CopyText(left->asidePath, sizeof left->asidePath, AsideText(file));
    }
  }
  EndJournal(keepRecord);
  for (int i = 0; placedFiles && !runFailed && i < runFileCount; ++i) {
    RecordedFile& file = placedFiles->files[placedFiles->count++];
    CopyText(file.name, sizeof file.name, runFiles[i].name);
    file.size = runSizes[i];
    file.sum = runSums[i];
  }
  runFailure = nullptr;
  runFolder = nullptr;
  runFileCount = 0;
  runPresetCount = 0;
  return !runFailed;
}
