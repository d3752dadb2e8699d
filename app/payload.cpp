// Payload installation. Each RT_PAYLOAD entry is either a file, written into
// the target folder under its decoded name, or a preset block, stored as
// fixed-size binary records in both registry hives.
//
// A file is first written beside its final name and moved into place only
// when it is complete, so a failed write never destroys the copy the user
// already has. The partial file's name is as long as the final one, so any
// folder that can take the file can take the partial file too. Failures are
// collected for the caller: the dialog must not claim an installation that
// did not happen.
#include "app/payload.h"

#include <cstring>
#include <initializer_list>

#include "app/instance.h"
#include "base/bounded_text.h"
#include "base/module_arch.h"
#include "res/resource_ids.h"

char targetFolder[kFolderTextSize];
CandidateFolder exclusionList[kFolderSlotCount];
PayloadFileCreator createPayloadFile = CreateFileA;
unsigned modulesToInstall = kModulesAll;

namespace {

constexpr int kOutputPathSize = 500;
// Longer paths are refused when they are put together; every path the
// system's ANSI calls take fits.
static_assert(kOutputPathSize >= MAX_PATH, "an output path holds any path the system takes");

// State of one enumeration run.
InstallFailure* runFailure;
bool runFailed;
int runEntries;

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

// The partial file of `path`: the same path with the file name's first
// character replaced by a tilde (by a dollar sign for a name that starts
// with a tilde), so that it never needs more room than the final name.
void PartialFileName(const char* path, char* partial, size_t capacity) {
  CopyText(partial, capacity, path);
  char* name = std::strrchr(partial, '\\');
  name = name ? name + 1 : partial;
  if (*name) *name = *name == '~' ? '$' : '~';
}

// Writes the bytes to `path` through a partial file beside it. Returns 0 or
// the system's error code; on failure the partial file is gone and whatever
// stood at `path` before is untouched.
DWORD WriteFileWhole(const char* path, const void* data, DWORD size) {
  char partial[kOutputPathSize];
  PartialFileName(path, partial, sizeof partial);

  HANDLE file = createPayloadFile(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  DWORD written = 0;
  if (!WriteFile(file, data, size, &written, nullptr))
    error = GetLastError();
  else if (written != size)
    error = ERROR_HANDLE_DISK_FULL;
  if (!CloseHandle(file) && !error) error = GetLastError();
  if (!error && !MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error) DeleteFileA(partial);
  return error;
}

}  // namespace

void AddExclusion(const char* key) {
  for (CandidateFolder& slot : exclusionList) {
    if (slot.path[0] == '\0') {
      CopyText(slot.path, sizeof slot.path, key);
      return;
    }
    // A second installation attempt must not fill the table with the same
    // keys until a deselected component slips through.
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

BOOL CALLBACK PayloadExtractor(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR) {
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
  if (arch && !(arch & modulesToInstall)) return TRUE;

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

  char outputPath[kOutputPathSize];
  CopyText(outputPath, sizeof outputPath, targetFolder);
  DWORD error = AppendText(outputPath, sizeof outputPath, decoded)
                    ? WriteFileWhole(outputPath, bytes, size)
                    : ERROR_FILENAME_EXCED_RANGE;
  if (error) NoteFailure(decoded, error);
  return TRUE;
}

bool InstallPayload(const char* folder, const PayloadComponent components[kComponentSlotCount],
                    InstallFailure* failure) {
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

  for (int i = 0; components && i < kComponentSlotCount; ++i) {
    if (components[i].present && components[i].value == 0) AddExclusion(components[i].key);
  }

  runFailure = failure;
  runFailed = false;
  runEntries = 0;
  EnumResourceNamesA(appInstance, MAKEINTRESOURCEA(RT_PAYLOAD), PayloadExtractor, 0);
  if (runEntries == 0) NoteFailure("", ERROR_RESOURCE_TYPE_NOT_FOUND);
  runFailure = nullptr;
  return !runFailed;
}
