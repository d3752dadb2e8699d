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
#include "install/payload_name.h"
#include "res/resource_ids.h"

namespace {

constexpr int kParentLevels = 8;      // levels looked at above a plug-in folder
constexpr int kExecutablesRead = 16;  // executables read per level
constexpr int kExecutableNames = 512;  // names looked at per level for the editor's own program
// Photoshop CC (its key 70.0) and every later one load from the shared folder.
constexpr long kFirstSharedPhotoshop = 70;
const char kMakerFolderName[] = "quenwold";
const char kSharedAdobeFolder[] = "Common Files\\Adobe\\Plug-Ins\\CC";

BOOL CALLBACK NoteModule(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  unsigned* found = reinterpret_cast<unsigned*>(param);
  HRSRC resource = FindResourceA(module, name, type);
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  HGLOBAL loaded = size ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  char decoded[MAX_PATH];
  if (!bytes || IS_INTRESOURCE(name) || !CopyText(decoded, sizeof decoded, name)) return TRUE;
  // A helper program alone makes no folder 64-bit: only what editors load counts.
  *found |= ModuleBit(ReadEntryArch(DecodePayloadName(decoded), bytes, size));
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

bool IsWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether `program`'s name without ".exe" stands as a whole word in
// `levelName` (both lower case): Photoshop.exe in "adobe photoshop 2024".
bool NamesTheLevel(const char* program, const char* levelName) {
  char base[MAX_PATH];
  if (!CopyText(base, sizeof base, program)) return false;
  LowerAscii(base);
  const size_t length = std::strlen(base) - 4;
  base[length] = '\0';
  if (length < 2) return false;
  for (const char* at = std::strstr(levelName, base); at; at = std::strstr(at + 1, base)) {
    const bool starts = at == levelName || !IsWordCharacter(at[-1]);
    if (starts && !IsWordCharacter(at[length])) return true;
  }
  return false;
}

struct LevelPrograms {
  unsigned kinds = 0;  // of the first executables, in the order the system lists them
  unsigned named = 0;  // of the executable named like the level's folder
};

// The architectures of the executables directly in `folder` (which ends in
// a backslash). Only the first few headers are read, but every name is
// looked at for the program named like the folder, which may come later.
LevelPrograms ExecutablesIn(const char* folder) {
  LevelPrograms programs;
  char pattern[MAX_PATH];
  if (!folder[0] || !CopyText(pattern, sizeof pattern, folder) || !AppendText(pattern, sizeof pattern, "*.exe"))
    return programs;
  // The level's own name: between the last two backslashes.
  char levelName[MAX_PATH] = {};
  const char* end = folder + std::strlen(folder) - 1;
  const char* start = end;
  while (start > folder && start[-1] != '\\') --start;
  if (end > start && size_t(end - start) < sizeof levelName) {
    std::memcpy(levelName, start, size_t(end - start));
    LowerAscii(levelName);
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return programs;
  int read = 0;
  int names = 0;
  do {
    // Links and folders named like programs are passed over, and so are
    // names that match only through their short form.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !EndsWith(found.cFileName, ".exe"))
      continue;
    const bool named = !programs.named && NamesTheLevel(found.cFileName, levelName);
    if (!named && read >= kExecutablesRead) continue;
    char path[MAX_PATH];
    if (!CopyText(path, sizeof path, folder) || !AppendText(path, sizeof path, found.cFileName)) continue;
    const unsigned kind = ModuleBit(ReadFileModuleArch(path));
    if (named) programs.named = kind;
    if (read < kExecutablesRead) {
      programs.kinds |= kind;
      ++read;
    }
  } while (++names < kExecutableNames && (read < kExecutablesRead || !programs.named) &&
           FindNextFileA(search, &found));
  FindClose(search);
  return programs;
}

bool OneKind(unsigned kinds) { return kinds && !(kinds & (kinds - 1)); }

// What a level's programs say of its editor: their one kind; where they are
// of several, the program named like the folder; else nothing.
unsigned LevelKind(const LevelPrograms& programs) {
  const unsigned kinds = programs.kinds | programs.named;
  if (OneKind(kinds)) return kinds;
  return programs.named;
}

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
  return LevelKind(ExecutablesIn(folder));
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
    const LevelPrograms found = ExecutablesIn(level);
    if (found.kinds | found.named) return LevelKind(found);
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

// Whether the 32-bit view names a Photoshop that loads from the shared
// folder under the 32-bit program folder: CC or later, installed (its key
// names its program folder). Other tools make that folder as well.
bool A32BitPhotoshopSharesPlugIns() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop", 0,
                    KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return false;
  bool found = false;
  char name[256];
  for (DWORD i = 0; !found; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    long version = 0;
    const char* c = name;
    for (; *c >= '0' && *c <= '9' && version < 100000; ++c) version = version * 10 + (*c - '0');
    if (c == name || (*c && *c != '.') || version < kFirstSharedPhotoshop) continue;
    char path[MAX_PATH];
    DWORD type = 0;
    DWORD size = sizeof path;
    HKEY versionKey;
    if (RegOpenKeyExA(key, name, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &versionKey) != ERROR_SUCCESS) continue;
    found = RegQueryValueExA(versionKey, "ApplicationPath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size > 1;
    RegCloseKey(versionKey);
  }
  RegCloseKey(key);
  return found;
}

// The shared plug-in folder of every Photoshop since CC, when one made it:
// under the native program folder for 64-bit editors, under the other for
// 32-bit ones, that one only where a 32-bit Photoshop loads from it.
void AddSharedAdobeFolders(char* workPath, const ArchContext& arch, DiscoveryPass& pass) {
  for (const char* root : {arch.programs.native, arch.programs.x86}) {
    if (!root[0] || !CopyText(workPath, kWorkPathSize, root) ||
        !JoinPath(workPath, kWorkPathSize, kSharedAdobeFolder, nullptr))
      continue;
    const DWORD attributes = GetFileAttributesA(workPath);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (root == arch.programs.x86 && !A32BitPhotoshopSharesPlugIns()) continue;
    AddCandidateFolder(workPath, kWorkPathSize, &pass);
  }
}

// Whether `editor` is the shared Adobe folder under `root`.
bool IsSharedAdobeFolder(const char* editor, const char* root) {
  char shared[MAX_PATH];
  return root[0] && CopyText(shared, sizeof shared, root) &&
         JoinPath(shared, sizeof shared, kSharedAdobeFolder, nullptr) &&
         PlaceIn(editor, shared) == Place::kSame;
}

}  // namespace

unsigned ReadPayloadModules(HMODULE module) {
  unsigned found = 0;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(RT_PAYLOAD), NoteModule, reinterpret_cast<LONG_PTR>(&found));
  return found;
}

FARPROC FindKernelCall(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

FARPROC (*findKernelCall)(const char* name) = FindKernelCall;

WindowsMachine ReadWindowsMachine() {
  // Windows 10 1709 and later, and Windows 11 and later; resolved here so
  // that older systems start.
  typedef BOOL(WINAPI * Wow64Process2)(HANDLE, USHORT*, USHORT*);
  typedef HRESULT(WINAPI * MachineTypeAttributes)(USHORT, MACHINE_ATTRIBUTES*);
  const Wow64Process2 query =
      reinterpret_cast<Wow64Process2>(reinterpret_cast<void*>(findKernelCall("IsWow64Process2")));
  USHORT process = 0;
  USHORT native = 0;
  if (query && query(GetCurrentProcess(), &process, &native)) {
    if (native == IMAGE_FILE_MACHINE_ARM64) {
      // x64 emulation came with Windows 11, and with it this call.
      const MachineTypeAttributes attributes = reinterpret_cast<MachineTypeAttributes>(
          reinterpret_cast<void*>(findKernelCall("GetMachineTypeAttributes")));
      MACHINE_ATTRIBUTES x64 = MACHINE_ATTRIBUTES(0);
      if (attributes && SUCCEEDED(attributes(IMAGE_FILE_MACHINE_AMD64, &x64)) && (x64 & UserEnabled))
        return WindowsMachine::kArm64;
      return WindowsMachine::kArm64WithoutX64;
    }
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

void LongPathForm(char* path, size_t capacity) {
  // Only a short name holds a tilde: other paths cost nothing.
  if (!std::strchr(path, '~')) return;
  char head[MAX_PATH];
  if (!CopyText(head, sizeof head, path)) return;
  // GetLongPathNameA needs an existing path: the longest existing head is
  // lengthened, the levels below it (a folder still to be made) kept.
  size_t cut = std::strlen(head);
  while (cut > 2) {
    head[cut] = '\0';
    char longer[MAX_PATH];
    const DWORD length = GetLongPathNameA(head, longer, sizeof longer);
    if (length && length < sizeof longer) {
      if (AppendText(longer, sizeof longer, path + cut)) CopyText(path, capacity, longer);
      return;
    }
    if (cut > 0 && head[cut - 1] == '\\') --cut;
    while (cut > 0 && head[cut - 1] != '\\') --cut;
    if (cut > 0) --cut;
  }
}

ArchContext MakeArchContext(unsigned payloadModules, WindowsMachine machine, const ProgramFolders& programs) {
  ArchContext arch;
  arch.payloadModules = payloadModules;
  arch.windowsRead = true;
  arch.programs = programs;
  LongPathForm(arch.programs.native, sizeof arch.programs.native);
  LongPathForm(arch.programs.x86, sizeof arch.programs.x86);
  switch (machine) {
    case WindowsMachine::kArm64:
      // x86 and x64 programs run emulated beside ARM64 ones.
      arch.runnable = kModulesAll;
      arch.native64 = kModulesX64 | kModulesArm64;
      break;
    case WindowsMachine::kArm64WithoutX64:
      // x64 editors may be installed, and share the 64-bit view, but never run.
      arch.runnable = kModulesX86 | kModulesArm64;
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
  LongPathForm(editor, sizeof editor);
  // No key names the shared Adobe folder, and editors of every kind that
  // Windows runs natively or emulated load from it: its place decides.
  if (IsSharedAdobeFolder(editor, arch.programs.native))
    return (arch.native64 ? arch.native64 : kModulesX86) & arch.runnable;
  if (arch.native64 && IsSharedAdobeFolder(editor, arch.programs.x86)) return kModulesX86;
  // A program file the registry names (an App Paths entry, an open
  // command) is the editor itself, also where a key both views share
  // names it in each.
  const char* named = origin ? origin->program : nullptr;
  // A program this Windows cannot run is no editor here: nothing goes there.
  if (named && EndsWith(named, ".exe")) {
    if (const unsigned kind = ModuleBit(ReadFileModuleArch(named))) return kind & arch.runnable;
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
  if (byViews) {
    // The 64-bit view names x64 and ARM64 editors alike: the program tells
    // which, also where it cannot run here (an x64 editor on Windows 10 on ARM).
    const unsigned of64 = (program & arch.native64) ? program : byView64;
    return ((byViews & ~arch.native64) | of64) & arch.runnable;
  }
  if (program) return program & arch.runnable;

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
