// Why the installer is careful about the DLLs it loads.
//
// Installers are started from a downloads folder, which holds whatever else
// was downloaded into it. Windows looks for a DLL that is not one of its
// known system DLLs in the executable's own folder first, so a file named
// like a system DLL (version.dll, uxtheme.dll, ...) and left beside the
// installer would run its code inside it, elevated once the installer asks
// for administrator rights. The shell and COM libraries pull in many such
// DLLs, several of them while the process is still starting.
//
// So: the executable imports at load time only kernel32 and the C runtime
// (cmake/delay_load.cmake makes every other DLL a delayed import);
// LoadSystemDlls, the first thing WinMain does, limits every later search to
// the system folder and then loads each DLL the installer calls into from
// there, before any window exists. Loading them early matters on Wine too,
// whose own DLLs load some of theirs later with the process's default search
// path. The delay-load hook below takes the same way, should a DLL not be
// loaded yet. tests/e2e/run_planted_dlls.sh plants DLLs beside the installer
// and checks that none of them runs.
#include "app/system_dlls.h"

#include <delayimp.h>

#include "app/start_marks.h"

namespace {

// Windows 7 has these only with its security update KB2533623; resolved at
// run time so that the executable still starts without it.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
constexpr DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

FARPROC WINAPI LoadDelayedDll(unsigned notice, PDelayLoadInfo info) {
  if (notice != dliNotePreLoadLibrary) return nullptr;
  return reinterpret_cast<FARPROC>(LoadSystemDll(info->szDll));
}

// The DLLs the installer calls into, and those that the common controls (the
// folder browser among them) load only when first drawn.
const char* const kInstallerDlls[] = {"user32.dll", "gdi32.dll",    "advapi32.dll", "shell32.dll",
                                      "ole32.dll",  "comctl32.dll", "msimg32.dll",  "uxtheme.dll"};

void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault && setDefault(kSearchSystem32)) return;
  // Without it, at least the current folder leaves the search.
  SetDllDirectoryA("");
}

}  // namespace

// The delay-load helper asks this hook before it loads a DLL itself.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedDll;

void LoadSystemDlls(const char* const* names, int count) {
  RestrictDllSearch();
  if (!names) {
    names = kInstallerDlls;
    count = int(sizeof kInstallerDlls / sizeof kInstallerDlls[0]);
  }
  for (int i = 0; i < count; ++i) {
    LoadSystemDll(names[i]);
    MarkStartStep(names[i]);
  }
}

void EnterSystemFolder() {
  char path[MAX_PATH];
  if (GetSystemFolder(path, sizeof path)) SetCurrentDirectoryA(path);
}
