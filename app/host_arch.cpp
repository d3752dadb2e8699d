// Host architecture of a plug-in folder.
//
// The registry view a folder was found in says most: a 32-bit editor on
// 64-bit Windows writes its keys into the 32-bit view of
// HKEY_LOCAL_MACHINE\Software, a 64-bit editor into the 64-bit one. A
// folder found elsewhere (the user's keys, a file class, a settings file,
// the folder browser) is judged by the executables beside it, and failing
// those by the program folder it lies under. Executables are only read,
// their first few kilobytes, never loaded.
#include "app/host_arch.h"

#include <cstring>
#include <initializer_list>

#include "base/ascii_text.h"
#include "base/bounded_text.h"
#include "res/resource_ids.h"

ArchSetting archSetting;
const char kNeeds64BitWindowsText[] =
    "The plug-ins of this installer are 64-bit only: it needs 64-bit Windows.\n"
    "Nothing has been installed.";

namespace {

constexpr int kParentLevels = 8;      // levels looked at above a plug-in folder
constexpr int kExecutablesRead = 16;  // executables read per level

BOOL CALLBACK NoteModule(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  unsigned* found = reinterpret_cast<unsigned*>(param);
  HRSRC resource = FindResourceA(module, name, type);
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  HGLOBAL loaded = size ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes) *found |= ModuleBit(ReadModuleArch(bytes, size));
  return TRUE;
}

enum class Place { kOutside, kSame, kInside };

// Where `folder` lies against `program` (a program folder), case aside and
// with or without trailing backslashes.
Place PlaceIn(const char* folder, const char* program) {
  char a[MAX_PATH];
  char b[MAX_PATH];
  if (!program[0] || !CopyText(a, sizeof a, folder) || !CopyText(b, sizeof b, program)) return Place::kOutside;
  for (char* text : {a, b}) {
    LowerAscii(text);
    const size_t length = std::strlen(text);
    if (length && text[length - 1] == '\\') text[length - 1] = '\0';
  }
  const size_t length = std::strlen(b);
  if (std::strncmp(a, b, length) != 0) return Place::kOutside;
  if (a[length] == '\0') return Place::kSame;
  return a[length] == '\\' ? Place::kInside : Place::kOutside;
}

bool IsProgramFolder(const char* folder, const ProgramFolders& programs) {
  return PlaceIn(folder, programs.native) == Place::kSame || PlaceIn(folder, programs.x86) == Place::kSame;
}

bool EndsWithExe(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  char end[5];
  CopyText(end, sizeof end, name + length - 4);
  LowerAscii(end);
  return std::strcmp(end, ".exe") == 0;
}

// The architectures of the executables directly in `folder` (which ends in
// a backslash).
unsigned ExecutablesIn(const char* folder) {
  char pattern[MAX_PATH];
  if (!CopyText(pattern, sizeof pattern, folder) || !AppendText(pattern, sizeof pattern, "*.exe")) return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  unsigned kinds = 0;
  int read = 0;
  do {
    // Links and folders named like programs are passed over, and so are
    // names that match only through their short form.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !EndsWithExe(found.cFileName))
      continue;
    char path[MAX_PATH];
    if (!CopyText(path, sizeof path, folder) || !AppendText(path, sizeof path, found.cFileName)) continue;
    kinds |= ModuleBit(ReadFileModuleArch(path));
    ++read;
  } while (read < kExecutablesRead && FindNextFileA(search, &found));
  FindClose(search);
  return kinds;
}

HostArch FromBits(unsigned kinds) {
  if (kinds == kModules32) return HostArch::k32;
  if (kinds == kModules64) return HostArch::k64;
  return HostArch::kUnknown;
}

}  // namespace

unsigned ReadPayloadModules(HMODULE module) {
  unsigned found = 0;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(RT_PAYLOAD), NoteModule, reinterpret_cast<LONG_PTR>(&found));
  return found;
}

bool WindowsIs64Bit() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

ProgramFolders ReadProgramFolders() {
  ProgramFolders folders;
  HKEY key;
  // The 64-bit view names both; on 32-bit Windows the flag is ignored and
  // there is only the one folder.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return folders;
  struct {
    const char* name;
    char* out;
  } const values[] = {{"ProgramFilesDir", folders.native}, {"ProgramFilesDir (x86)", folders.x86}};
  for (const auto& value : values) {
    char data[MAX_PATH];
    DWORD type = 0;
    DWORD size = sizeof data - 1;
    if (RegQueryValueExA(key, value.name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      continue;
    data[size] = '\0';
    // Only a drive path says where a folder lies.
    if (data[0] && data[1] == ':' && data[2] == '\\') CopyText(value.out, MAX_PATH, data);
  }
  RegCloseKey(key);
  return folders;
}

ModuleArch ReadFileModuleArch(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ModuleArch::kNone;
  unsigned char header[kModuleHeaderReach];
  DWORD got = 0;
  const bool read = ReadFile(file, header, sizeof header, &got, nullptr) != FALSE;
  CloseHandle(file);
  return read ? ReadModuleArch(header, got) : ModuleArch::kNone;
}

HostArch HostArchOfFolder(const char* folder, uint32_t machineViews, bool windows64,
                          const ProgramFolders& programs) {
  // A folder named in both views (a key both views share, or one written
  // into each) is judged like one found elsewhere.
  if (machineViews == KEY_WOW64_32KEY) return HostArch::k32;
  if (machineViews == KEY_WOW64_64KEY) return windows64 ? HostArch::k64 : HostArch::k32;

  char level[MAX_PATH];
  if (!CopyText(level, sizeof level, folder)) return HostArch::kUnknown;
  size_t length = std::strlen(level);
  if (length == 0) return HostArch::kUnknown;
  if (level[length - 1] != '\\' && !AppendText(level, sizeof level, "\\")) return HostArch::kUnknown;
  for (int up = 0; up < kParentLevels; ++up) {
    length = std::strlen(level);
    // Neither the drive's root nor the program folders belong to one host.
    if (length <= 3 || IsProgramFolder(level, programs)) break;
    if (const unsigned kinds = ExecutablesIn(level)) return FromBits(kinds);
    level[length - 1] = '\0';
    char* parent = std::strrchr(level, '\\');
    if (!parent) break;
    parent[1] = '\0';
  }

  if (windows64 && PlaceIn(folder, programs.x86) == Place::kInside) return HostArch::k32;
  if (PlaceIn(folder, programs.native) == Place::kInside) return windows64 ? HostArch::k64 : HostArch::k32;
  return HostArch::kUnknown;
}

unsigned ModulesForHost(HostArch host, unsigned payloadModules, bool windows64) {
  if (!(payloadModules & kModules64)) return kModulesAll;
  const unsigned usable = payloadModules & (windows64 ? kModulesAll : kModules32);
  switch (host) {
    case HostArch::k32:
      return usable & kModules32;
    case HostArch::k64:
      return usable & kModules64;
    default:
      return usable;
  }
}

void TakeArchSetting(HMODULE module) {
  archSetting.payloadModules = ReadPayloadModules(module);
  archSetting.windows64 = WindowsIs64Bit();
  archSetting.programs = ReadProgramFolders();
}

unsigned ModulesForFolder(const char* folder, uint32_t machineViews) {
  // Without 64-bit modules nothing depends on the host: no files are read.
  if (!(archSetting.payloadModules & kModules64)) return kModulesAll;
  const HostArch host = HostArchOfFolder(folder, machineViews, archSetting.windows64, archSetting.programs);
  return ModulesForHost(host, archSetting.payloadModules, archSetting.windows64);
}

bool PayloadNeeds64BitWindows() {
  return archSetting.payloadModules == kModules64 && !archSetting.windows64;
}
