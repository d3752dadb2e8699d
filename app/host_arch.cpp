// Host architecture of a plug-in folder.
//
// The registry view a folder was found in says most: a 32-bit editor on
// 64-bit Windows writes its keys into the 32-bit view of
// HKEY_LOCAL_MACHINE\Software, a 64-bit editor into the 64-bit one. On
// ARM64 Windows x64 and ARM64 editors share that view and the native
// program folder: there, as for a folder found elsewhere (the user's keys,
// a file class, a settings file, the folder browser), the editor's program
// decides, and failing that the program folder the folder lies under.
// Executables are only read, their first few kilobytes, never loaded.
#include "app/host_arch.h"

#include <cstring>
#include <initializer_list>

#include "base/ascii_text.h"
#include "base/bounded_text.h"
#include "discovery/discovery_run.h"
#include "discovery/path_text.h"
#include "res/resource_ids.h"

namespace {

constexpr int kParentLevels = 8;      // levels looked at above a plug-in folder
constexpr int kExecutablesRead = 16;  // executables read per level
const char kMakerFolderName[] = "quenwold";
const char kSharedAdobeFolder[] = "Common Files\\Adobe\\Plug-Ins\\CC";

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

bool EndsWith(const char* text, const char* end) {
  const size_t length = std::strlen(text);
  const size_t endLength = std::strlen(end);
  if (length < endLength) return false;
  char tail[16];
  if (!CopyText(tail, sizeof tail, text + length - endLength)) return false;
  LowerAscii(tail);
  return std::strcmp(tail, end) == 0;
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
        !EndsWith(found.cFileName, ".exe"))
      continue;
    char path[MAX_PATH];
    if (!CopyText(path, sizeof path, folder) || !AppendText(path, sizeof path, found.cFileName)) continue;
    kinds |= ModuleBit(ReadFileModuleArch(path));
    ++read;
  } while (read < kExecutablesRead && FindNextFileA(search, &found));
  FindClose(search);
  return kinds;
}

bool OneKind(unsigned kinds) { return kinds && !(kinds & (kinds - 1)); }

// `text` as a folder text with a trailing backslash.
bool AsFolder(char* text, size_t capacity, const char* folder) {
  if (!CopyText(text, capacity, folder) || !text[0]) return false;
  return text[std::strlen(text) - 1] == '\\' || AppendText(text, capacity, "\\");
}

// Cuts the last level off `level` (which ends in a backslash); false at the
// top.
bool ToParent(char* level) {
  const size_t length = std::strlen(level);
  level[length - 1] = '\0';
  char* parent = std::strrchr(level, '\\');
  if (!parent) return false;
  parent[1] = '\0';
  return true;
}

// The machine of the program the registry names: a program file, or the
// program folder whose executables are all of one kind. 0: it tells nothing.
unsigned NamedProgramKind(const char* program) {
  if (!program || !program[0]) return 0;
  if (EndsWith(program, ".exe")) return ModuleBit(ReadFileModuleArch(program));
  char folder[MAX_PATH];
  if (!AsFolder(folder, sizeof folder, program)) return 0;
  const unsigned kinds = ExecutablesIn(folder);
  return OneKind(kinds) ? kinds : 0;
}

// The machine of the executables at the nearest level above `folder` that
// has any, below the drive root and the program folders; the folder's own
// executables (an uninstaller, a helper) belong to no editor. 0: none, or
// both kinds side by side.
unsigned NearestProgramKind(const char* folder, const ProgramFolders& programs) {
  char level[MAX_PATH];
  if (!AsFolder(level, sizeof level, folder) || !ToParent(level)) return 0;
  for (int up = 0; up < kParentLevels; ++up) {
    // Neither the drive's root nor the program folders belong to one host.
    if (std::strlen(level) <= 3 || IsProgramFolder(level, programs)) return 0;
    if (const unsigned kinds = ExecutablesIn(level)) return OneKind(kinds) ? kinds : 0;
    if (!ToParent(level)) return 0;
  }
  return 0;
}

// The folder an editor loads from, when `folder` is the maker's folder in it.
void EditorFolder(const char* folder, char* editor, size_t capacity) {
  if (!AsFolder(editor, capacity, folder)) {
    CopyText(editor, capacity, folder);
    return;
  }
  const size_t length = std::strlen(editor);
  char* last = editor + length - 1;
  *last = '\0';
  char* name = std::strrchr(editor, '\\');
  char lower[sizeof kMakerFolderName + 1];
  const bool ours = name && CopyText(lower, sizeof lower, name + 1) && (LowerAscii(lower), true) &&
                    std::strcmp(lower, kMakerFolderName) == 0 && name - editor > 2;
  if (ours)
    name[1] = '\0';
  else
    *last = '\\';
}

bool AcceptFolder(const char* folder, const FolderOrigin& origin, const void* context) {
  const unsigned modules = ModulesForFolder(folder, &origin, *static_cast<const ArchContext*>(context));
  // The 64-bit view's run lists today's editors first; a 32-bit one it
  // names (through a key both views share) waits for the 32-bit run and its
  // place there.
  if (origin.machineViews == KEY_WOW64_64KEY && modules == kModulesX86) return false;
  return modules != 0;
}

// The shared plug-in folder of every Photoshop since CC, when one made it:
// under the native program folder for 64-bit editors, under the other for
// 32-bit ones. On ARM64 Windows it takes the program of the first editor
// the 64-bit view named with one (its vendor scans read Photoshop's keys
// first), which tells x64 from ARM64.
void AddSharedAdobeFolders(char* workPath, const ArchContext& arch, DiscoveryPass& pass) {
  char program[MAX_PATH] = {};
  for (int i = 0; i < kFolderSlotCount && candidateList[i].path[0]; ++i) {
    if ((pass.origins[i].machineViews & KEY_WOW64_64KEY) && pass.origins[i].program[0]) {
      CopyText(program, sizeof program, pass.origins[i].program);
      break;
    }
  }
  for (const char* root : {arch.programs.native, arch.programs.x86}) {
    if (!root[0] || !CopyText(workPath, kWorkPathSize, root) ||
        !JoinPath(workPath, kWorkPathSize, kSharedAdobeFolder, nullptr))
      continue;
    const DWORD attributes = GetFileAttributesA(workPath);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const bool native = root == arch.programs.native;
    AddCandidateFolder(workPath, kWorkPathSize, &pass, false, native && program[0] ? program : nullptr);
  }
}

}  // namespace

unsigned ReadPayloadModules(HMODULE module) {
  unsigned found = 0;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(RT_PAYLOAD), NoteModule, reinterpret_cast<LONG_PTR>(&found));
  return found;
}

WindowsMachine ReadWindowsMachine() {
  // Windows 10 1709 and later; resolved here so that older systems start.
  typedef BOOL(WINAPI * Wow64Process2)(HANDLE, USHORT*, USHORT*);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const Wow64Process2 query =
      kernel ? reinterpret_cast<Wow64Process2>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")))
             : nullptr;
  USHORT process = 0;
  USHORT native = 0;
  if (query && query(GetCurrentProcess(), &process, &native)) {
    if (native == IMAGE_FILE_MACHINE_ARM64) return WindowsMachine::kArm64;
    if (native == IMAGE_FILE_MACHINE_AMD64) return WindowsMachine::kX64;
    if (native == IMAGE_FILE_MACHINE_I386) return WindowsMachine::kX86;
  }
#ifdef _WIN64
  return WindowsMachine::kX64;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? WindowsMachine::kX64 : WindowsMachine::kX86;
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

ArchContext MakeArchContext(unsigned payloadModules, WindowsMachine machine, const ProgramFolders& programs) {
  ArchContext arch;
  arch.payloadModules = payloadModules;
  arch.windowsRead = true;
  arch.programs = programs;
  switch (machine) {
    case WindowsMachine::kArm64:
      // x86 and x64 programs run emulated beside ARM64 ones.
      arch.runnable = kModulesAll;
      arch.native64 = kModulesX64 | kModulesArm64;
      break;
    case WindowsMachine::kX64:
      arch.runnable = kModulesX86 | kModulesX64;
      arch.native64 = kModulesX64;
      break;
    default:
      arch.runnable = kModulesX86;
      arch.native64 = 0;
      break;
  }
  return arch;
}

ArchContext ReadArchContext(HMODULE module) {
  const unsigned payload = ReadPayloadModules(module);
  if (!(payload & ~kModulesX86)) {
    ArchContext arch;
    arch.payloadModules = payload;
    return arch;
  }
  return MakeArchContext(payload, ReadWindowsMachine(), ReadProgramFolders());
}

bool NeedsThe64BitView(const ArchContext& arch) {
  return arch.windowsRead && (arch.payloadModules & arch.native64) != 0;
}

unsigned EditorModules(const char* folder, const FolderOrigin* origin, const ArchContext& arch) {
  char editor[MAX_PATH];
  EditorFolder(folder, editor, sizeof editor);
  // A program file the registry names (an App Paths entry, an open
  // command) is the editor itself, also where a key both views share
  // names it in each.
  const char* named = origin ? origin->program : nullptr;
  if (named && EndsWith(named, ".exe")) {
    if (const unsigned kind = ModuleBit(ReadFileModuleArch(named)) & arch.runnable) return kind;
  }
  const uint32_t views = origin ? origin->machineViews : 0;
  // On 32-bit Windows the 64-bit view is the only one.
  const unsigned from64 = arch.native64 ? arch.native64 : kModulesX86;
  unsigned byViews = 0;
  if (views & KEY_WOW64_32KEY) byViews |= kModulesX86;
  if (views & KEY_WOW64_64KEY) byViews |= from64;
  const unsigned byView64 = byViews & arch.native64;
  if (byViews && (!byView64 || OneKind(byView64))) return byViews & arch.runnable;

  unsigned program = NamedProgramKind(named);
  if (!program) program = NearestProgramKind(editor, arch.programs);
  program &= arch.runnable;
  if (byViews) {
    // The 64-bit view names x64 and ARM64 editors alike: the program tells which.
    const unsigned of64 = (program & arch.native64) ? program : byView64;
    return ((byViews & ~arch.native64) | of64) & arch.runnable;
  }
  if (program) return program;

  if (arch.native64 && PlaceIn(editor, arch.programs.x86) == Place::kInside) return kModulesX86;
  if (PlaceIn(editor, arch.programs.native) == Place::kInside) return from64 & arch.runnable;
  return arch.runnable;
}

unsigned ModulesForFolder(const char* folder, const FolderOrigin* origin, const ArchContext& arch) {
  // Without modules beyond x86 nothing depends on the host: no files are read.
  if (!(arch.payloadModules & ~kModulesX86)) return kModulesAll;
  return EditorModules(folder, origin, arch) & arch.payloadModules;
}

bool PayloadUsableHere(const ArchContext& arch) {
  return !(arch.payloadModules & ~kModulesX86) || (arch.payloadModules & arch.runnable) != 0;
}

void DescribeModules(unsigned modules, const char* joint, char* output, size_t capacity) {
  if (!capacity) return;
  output[0] = '\0';
  const char* const names[] = {"x86 (32-bit)", "x64", "ARM64"};
  const unsigned bits[] = {kModulesX86, kModulesX64, kModulesArm64};
  int left = 0;
  for (unsigned bit : bits) left += (modules & bit) ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    if (!(modules & bits[i])) continue;
    if (output[0]) {
      AppendText(output, capacity, left == 1 ? " " : ", ");
      if (left == 1) {
        AppendText(output, capacity, joint);
        AppendText(output, capacity, " ");
      }
    }
    AppendText(output, capacity, names[i]);
    --left;
  }
}

void DescribeUnusablePayload(const ArchContext& arch, char* output, size_t capacity) {
  char carried[64];
  char windows[64];
  DescribeModules(arch.payloadModules, "and", carried, sizeof carried);
  DescribeModules(arch.runnable, "and", windows, sizeof windows);
  CopyText(output, capacity, "The plug-ins of this installer are ");
  AppendText(output, capacity, carried);
  AppendText(output, capacity, " modules only, and no image editor on this Windows can load them: it runs ");
  AppendText(output, capacity, windows);
  AppendText(output, capacity, " programs.\nNothing has been installed.");
}

void DiscoverPlugInFolders(char* workPath, const ArchContext& arch, DiscoveryPass& pass) {
  pass.accept = AcceptFolder;
  pass.context = &arch;
  if (NeedsThe64BitView(arch)) RunDiscoveryIn64BitView(workPath, pass);
  if (arch.windowsRead) AddSharedAdobeFolders(workPath, arch, pass);
  RunDiscovery(workPath, &pass);
}
