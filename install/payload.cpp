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

struct PresetBlock {
  const PresetKind* kind;
  const BYTE* bytes;
  DWORD size;
  char decoded[MAX_PATH];
};

// State of one installation.
InstallFailure* runFailure;
bool runFailed;
int runEntries;
const HeldFolder* runFolder;
StagedFile runFiles[kMaxFiles];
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

namespace {

// Opens or creates `subKey` ("Software\\Maker\\Product") below the hive,
// its levels below "Software" one by one as they stand: a level that is a
// registry link is refused, not followed, so that the records land under
// the maker's own keys and nowhere a link made by someone else points to.
LONG CreateKeyFollowingNoLink(HKEY hive, const char* subKey, REGSAM view, HKEY* result) {
  char path[kFolderTextSize];
  if (!CopyText(path, sizeof path, subKey)) return ERROR_FILENAME_EXCED_RANGE;
  char* rest = std::strchr(path, '\\');
  if (rest) *rest++ = '\0';
  HKEY key = nullptr;
  // The first level ("Software") belongs to the system, and in the 32-bit
  // view is the system's own redirection.
  LONG status = RegCreateKeyExA(hive, path, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view,
                                nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) key = nullptr;
  while (status == ERROR_SUCCESS && rest && *rest) {
    char* level = rest;
    rest = std::strchr(rest, '\\');
    if (rest) *rest++ = '\0';
    HKEY next = nullptr;
    status = RegCreateKeyExA(key, level, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                             KEY_ALL_ACCESS | view, nullptr, &next, nullptr);
    RegCloseKey(key);
    key = status == ERROR_SUCCESS ? next : nullptr;
    DWORD type = 0;
    if (status == ERROR_SUCCESS &&
        RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
        type == REG_LINK)
      status = ERROR_ACCESS_DENIED;
  }
  if (status != ERROR_SUCCESS) {
    if (key) RegCloseKey(key);
    return status;
  }
  *result = key;
  return ERROR_SUCCESS;
}

}  // namespace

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

  // A module the folder's editor cannot load does not belong there.
  const unsigned arch = ModuleBit(ReadModuleArch(bytes, size));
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
  const DWORD error = StageFile(*runFolder, decoded, bytes, size, file, runNameList, runNameCount);
  if (error) {
    NoteFailure(decoded, error);
    return FALSE;  // nothing will be placed: the rest need not be written
  }
  return TRUE;
}

bool InstallPayload(const HeldFolder& folder, const PayloadComponent components[kComponentSlotCount],
                    InstallFailure* failure, unsigned modules, LeftForRestart* left) {
  if (failure) *failure = InstallFailure();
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
  runEntries = 0;
  runFolder = &folder;
  runFileCount = 0;
  runPresetCount = 0;
  runNameCount = 0;
  EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), NoteFileName, 0);
  // Every entry is checked before the first is staged: a damaged installer writes nothing.
  char damaged[MAX_PATH];
  if (!CheckPayloadSums(appInstance, IsExcluded, modules, damaged, sizeof damaged)) {
    NoteFailure(damaged, ERROR_CRC);
    if (failure) failure->damaged = true;
  } else {
    EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), PayloadExtractor, LONG_PTR(modules));
  }
  if (runEntries == 0) NoteFailure("", ERROR_RESOURCE_TYPE_NOT_FOUND);

  // Every file written: now into place, all or none.
  int placed = 0;
  while (!runFailed && placed < runFileCount) {
    if (const DWORD error = PlaceFile(&runFiles[placed], placed == runFileCount - 1)) {
      NoteFailure(runFiles[placed].name, error);
      break;
    }
    ++placed;
  }
  if (runFailed) {
    while (placed > 0) UnplaceFile(&runFiles[--placed]);
    for (int i = 0; failure && i < runFileCount; ++i)
      if (!runFiles[i].placed && runFiles[i].asidePath[0] && !failure->keptAside[0])
        CopyText(failure->keptAside, sizeof failure->keptAside, runFiles[i].asidePath);
  }
  if (!runFailed)
    for (int i = 0; i < runPresetCount; ++i) StorePresetBlock(runPresets[i]);

  for (int i = 0; i < runFileCount; ++i) {
    StagedFile& file = runFiles[i];
    if (!FinishFile(&file) || !left) continue;
    if (left->count++ == 0) {
      CopyText(left->fileName, sizeof left->fileName, file.name);
      CopyText(left->asidePath, sizeof left->asidePath, file.asidePath);
    }
  }
  runFailure = nullptr;
  runFolder = nullptr;
  runFileCount = 0;
  runPresetCount = 0;
  return !runFailed;
}
