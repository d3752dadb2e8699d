// Payload installation. Each RT_PAYLOAD entry is either a file, written into
// the target folder under its decoded name, or a preset block, stored as
// fixed-size binary records in both registry hives.
//
// A file is written through a partial file of its own and moved into
// place only when complete (safe_write.cpp says how, and why each step is
// there): a failed write never destroys the copy the user already has.
// Failures are collected for the caller: the dialog must not claim an
// installation that did not happen.
#include "app/payload.h"

#include <cstring>
#include <initializer_list>

#include "app/instance.h"
#include "base/bounded_text.h"
#include "base/module_arch.h"
#include "res/resource_ids.h"

char targetFolder[kFolderTextSize];
CandidateFolder exclusionList[kFolderSlotCount];

namespace {

// State of one enumeration run.
InstallFailure* runFailure;
bool runFailed;
int runEntries;
HeldFolder runFolder;

void NoteFailure(const char* fileName, DWORD error, const char* registryKey = nullptr) {
  if (runFailed) return;  // the first failure is the one reported
  runFailed = true;
  if (runFailure) {
    CopyText(runFailure->fileName, sizeof runFailure->fileName, fileName);
    runFailure->registryKey = registryKey;
    runFailure->error = error ? error : ERROR_GEN_FAILURE;
  }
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
    LONG status = RegCreateKeyExA(hive, subKey, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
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
    return TRUE;
  }
  DecodePayloadName(decoded);

  // Deselected entries are left alone before anything is read: a broken
  // entry that the user did not ask for must not fail the installation.
  for (const CandidateFolder& slot : exclusionList) {
    if (slot.path[0] == '\0') break;
    if (std::strstr(decoded, slot.path)) return TRUE;
  }

  HRSRC found = FindResourceA(module, name, type);
  if (!found) {
    NoteFailure(decoded, GetLastError());
    return TRUE;
  }
  const DWORD size = SizeofResource(module, found);
  if (size == 0) {
    NoteFailure(decoded, ERROR_INVALID_DATA);
    return TRUE;
  }
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!bytes) {
    NoteFailure(decoded, GetLastError());
    return TRUE;
  }

  // A module the folder's editor cannot load does not belong there.
  const unsigned arch = ModuleBit(ReadModuleArch(bytes, size));
  if (arch && !(arch & unsigned(param))) return TRUE;

  if (const PresetKind* preset = FindPresetKind(decoded)) {
    const PresetKind& kind = *preset;
    // A short block yields only its whole records.
    const DWORD whole = size / kind.recordSize;
    for (DWORD k = 0; k < DWORD(kind.records) && k < whole; ++k) {
      char number[20];
      char valueName[20];
      FormatTwoDigits(number, sizeof number, int(k + 1));
      CopyText(valueName, sizeof valueName, kind.valuePrefix);
      AppendText(valueName, sizeof valueName, number);
      // A record that reached neither hive is lost: say so. One hive is
      // enough (a user without administrator rights has only their own).
      DWORD error = WriteSharedSetting(valueName, kind.subKey, bytes + k * kind.recordSize, kind.recordSize);
      if (error) NoteFailure(decoded, error, kind.subKey);
    }
    return TRUE;
  }

  if (!IsPlainFileName(decoded)) {
    NoteFailure(decoded, ERROR_INVALID_NAME);
    return TRUE;
  }

  const DWORD error = WriteFileWhole(runFolder, decoded, bytes, size);
  if (error) NoteFailure(decoded, error);
  return TRUE;
}

bool InstallPayload(const char* folder, const PayloadComponent components[kComponentSlotCount],
                    InstallFailure* failure, unsigned modules) {
  if (failure) *failure = InstallFailure();
  // Output paths are the folder text followed by a file name: a folder
  // given without its backslash must not put the files beside it.
  const size_t folderLength = std::strlen(folder);
  const bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '\\';
  if (!CopyText(targetFolder, sizeof targetFolder, folder) ||
      (needsSeparator && !AppendText(targetFolder, sizeof targetFolder, "\\"))) {
    if (failure) {
      failure->folderUnusable = true;
      failure->error = ERROR_FILENAME_EXCED_RANGE;
    }
    return false;
  }
  // Entering the folder changes the current folder, so a relative text would
  // name another folder for the files than for the folder test: only a
  // drive path (C:\...) or a network path (\\server\...) will do.
  const bool drivePath = folder[0] != '\0' && folder[1] == ':' && folder[2] == '\\';
  const bool networkPath = folder[0] == '\\' && folder[1] == '\\';
  if (!drivePath && !networkPath) {
    if (failure) {
      failure->folderUnusable = true;
      failure->error = ERROR_BAD_PATHNAME;
    }
    return false;
  }
  if (!SetCurrentDirectoryA(targetFolder) && !CreateDirectoryA(targetFolder, nullptr)) {
    if (failure) {
      failure->folderUnusable = true;
      failure->error = GetLastError();
    }
    return false;
  }

  // Held open for the whole run: files go into this folder and no other,
  // whatever is done to its path meanwhile.
  if (DWORD error = HoldFolder(targetFolder, &runFolder)) {
    if (failure) {
      failure->folderUnusable = true;
      failure->error = error;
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
  EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), PayloadExtractor, LONG_PTR(modules));
  if (runEntries == 0) NoteFailure("", ERROR_RESOURCE_TYPE_NOT_FOUND);
  runFailure = nullptr;
  ReleaseFolder(&runFolder);
  return !runFailed;
}
