// Which plug-in modules go into a folder. An image editor loads only modules
// of its own architecture (x86, x64 or ARM64), so each folder's editor is
// judged, and the payload's modules are matched against it.
#pragma once
#include "platform/platform.h"

#include <cstdint>

#include "base/module_arch.h"
#include "discovery/candidate_list.h"

// The module architectures the payload holds (kModulesX86 ... bits).
unsigned ReadPayloadModules(HMODULE module);

// The machine this Windows runs natively. ARM64 Windows runs x64 programs
// only from Windows 11 on; Windows 10 on ARM runs x86 and ARM64 ones.
enum class WindowsMachine { kX86, kX64, kArm64, kArm64WithoutX64 };
// IsWow64Process2 where the system has it; else IsWow64Process, whose
// "64-bit" means x64. On ARM64, GetMachineTypeAttributes (Windows 11 and
// later) says whether x64 programs run.
WindowsMachine ReadWindowsMachine();
// Finds kernel32's calls that older systems lack (a seam: tests answer as
// another Windows would, or not at all).
extern FARPROC (*findKernelCall)(const char* name);
FARPROC FindKernelCall(const char* name);

// The folders Windows installs programs into, as the system names them:
// the native one, and on 64-bit Windows the one for 32-bit programs.
// Empty when unknown.
struct ProgramFolders {
  char native[MAX_PATH] = {};
  char x86[MAX_PATH] = {};
};
ProgramFolders ReadProgramFolders();

// `path` with each level spelled in its long form, as far as the levels
// exist; a short 8.3 name (PROGRA~2) would escape a comparison of texts.
void LongPathForm(char* path, size_t capacity);

// The PE machine of an executable file, from its first bytes only.
ModuleArch ReadFileModuleArch(const char* path);

// What the installer learns at start about its payload and this Windows.
struct ArchContext {
  unsigned payloadModules = 0;
  // The rest is read only for a payload with a module other than x86, and
  // left as below otherwise.
  bool windowsRead = false;
  unsigned runnable = kModulesX86;  // modules of the processes this Windows runs
  // What "64-bit" (the 64-bit registry view, the native program folder)
  // says of an editor: x64 on x64 Windows, x64 or ARM64 on ARM64 Windows,
  // where both kinds share the view and the folder; 0 on 32-bit Windows.
  unsigned native64 = 0;
  ProgramFolders programs;
};
// The context of `machine` (a seam for tests: any machine can be given).
// The program folders are taken in their long form.
ArchContext MakeArchContext(unsigned payloadModules, WindowsMachine machine, const ProgramFolders& programs);
// Start-up's context: the payload's modules, and this Windows only when
// they need it.
ArchContext ReadArchContext(HMODULE module);

// Whether the 64-bit view must be read, before the 32-bit one, to find the
// editors of this payload.
bool NeedsThe64BitView(const ArchContext& arch);

// The modules the editor that loads plug-ins from `folder` can load, among
// those this Windows runs, in this order: a program file the registry
// names beside the folder (an App Paths entry, an open command: the editor
// itself); the registry views that named the folder (both views: the
// editors of either); on ARM64 Windows, where the 64-bit view names x64
// and ARM64 editors alike, or without a view, the editor's program: the
// program folder the registry names, or else the executables at the
// nearest level above the folder that has any; else the program folder it
// lies under; else every module this Windows runs. `origin`: null for a
// folder named by nothing (the browser). A last level named after the
// maker is ours: the editor's folder is above it.
unsigned EditorModules(const char* folder, const FolderOrigin* origin, const ArchContext& arch);

// The payload's modules that go into `folder`: those its editor loads;
// 0 when none does (the folder is not to be offered). A payload without
// modules other than x86 goes whole into every folder, as it always has.
// Entries that are no module go into every folder in any case.
unsigned ModulesForFolder(const char* folder, const FolderOrigin* origin, const ArchContext& arch);

// A payload whose modules this Windows cannot run at all (for example
// ARM64 modules alone on x64 Windows) installs nothing: start-up says so.
bool PayloadUsableHere(const ArchContext& arch);
// The message for that, naming the modules carried and this Windows.
void DescribeUnusablePayload(const ArchContext& arch, char* output, size_t capacity);

// A set for people: "x86 (32-bit)", "x64 and ARM64", "x86 (32-bit), x64
// or ARM64" (`joint` is "and" or "or").
void DescribeModules(unsigned modules, const char* joint, char* output, size_t capacity);

// The whole discovery for this payload: the 64-bit view first where it is
// needed, then the shared Adobe plug-in folder, then the 32-bit run; only
// folders that get a module take a slot.
void DiscoverPlugInFolders(char* workPath, const ArchContext& arch, DiscoveryPass& pass);
