// Which plug-in modules go into a folder. An image editor loads only modules
// of its own architecture, so each folder's editor is told 32-bit or 64-bit
// (or unknown), and the payload's modules are matched against it.
#pragma once
#include "platform/platform.h"

#include <cstdint>

#include "base/module_arch.h"

enum class HostArch { kUnknown, k32, k64 };

// The module architectures the payload holds (kModules32, kModules64 bits).
unsigned ReadPayloadModules(HMODULE module);

bool WindowsIs64Bit();

// The folders Windows installs programs into, as the system names them:
// the native one, and on 64-bit Windows the one for 32-bit programs.
// Empty when unknown.
struct ProgramFolders {
  char native[MAX_PATH] = {};
  char x86[MAX_PATH] = {};
};
ProgramFolders ReadProgramFolders();

// The PE machine of an executable file, from its first bytes only.
ModuleArch ReadFileModuleArch(const char* path);

// The architecture of the editor that loads plug-ins from `folder`, in this
// order: the view of HKEY_LOCAL_MACHINE its entry was read in, when it was
// one view only; the executables in the folder or its parents below the
// program folders; the program folder it lies under; else unknown.
HostArch HostArchOfFolder(const char* folder, uint32_t machineViews, bool windows64,
                          const ProgramFolders& programs);

// The modules to write into a folder of that host: none when the payload
// holds no module the host can load. A payload without 64-bit modules goes
// whole into every folder, as it always has.
unsigned ModulesForHost(HostArch host, unsigned payloadModules, bool windows64);

// What the installer found out at start, for the dialog.
struct ArchSetting {
  unsigned payloadModules = 0;
  bool windows64 = false;
  ProgramFolders programs;
};
extern ArchSetting archSetting;
void TakeArchSetting(HMODULE module);
// The modules for a folder under archSetting; 0: not to be offered.
unsigned ModulesForFolder(const char* folder, uint32_t machineViews);
// A payload of 64-bit modules alone cannot be used on 32-bit Windows: the
// installer says so at start and installs nothing.
bool PayloadNeeds64BitWindows();
extern const char kNeeds64BitWindowsText[];
