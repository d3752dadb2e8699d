// The Restart Manager is loaded on demand from the system folder, like
// every other DLL of the installer: it is needed only when a file is in
// use, and a system without it still gets a message, naming no program.
#include "install/file_users.h"

#include <restartmanager.h>

#include "base/system_folder.h"
#include "base/bounded_text.h"

ProgramNamer nameProgramsUsing = RestartManagerNames;

namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
using EndSession = DWORD(WINAPI*)(DWORD);

constexpr UINT kProgramsNamed = 4;
// More than this many programs holding one file: the list is not read.
constexpr UINT kProgramsAsked = 256;

}  // namespace

bool RestartManagerNames(const char* path, char* names, size_t capacity) {
  names[0] = '\0';
  HMODULE library = LoadSystemDll("rstrtmgr.dll");
  if (!library) return false;
  const auto start = reinterpret_cast<StartSession>(reinterpret_cast<void*>(GetProcAddress(library, "RmStartSession")));
  const auto add =
      reinterpret_cast<RegisterResources>(reinterpret_cast<void*>(GetProcAddress(library, "RmRegisterResources")));
  const auto list = reinterpret_cast<GetList>(reinterpret_cast<void*>(GetProcAddress(library, "RmGetList")));
  const auto end = reinterpret_cast<EndSession>(reinterpret_cast<void*>(GetProcAddress(library, "RmEndSession")));
  WCHAR file[MAX_PATH];
  if (!start || !add || !list || !end || MultiByteToWideChar(CP_ACP, 0, path, -1, file, MAX_PATH) <= 0) return false;

  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start(&session, 0, key) != ERROR_SUCCESS) return false;
  LPCWSTR files[] = {file};
  // More programs than the message names still have their first ones named:
  // the list is asked for again with room for all of them.
  RM_PROCESS_INFO few[kProgramsNamed];
  RM_PROCESS_INFO* found = few;
  UINT needed = 0;
  UINT count = kProgramsNamed;
  DWORD reasons = 0;
  DWORD status = add(session, 1, files, 0, nullptr, 0, nullptr);
  if (status == ERROR_SUCCESS) status = list(session, &needed, &count, found, &reasons);
  if (status == ERROR_MORE_DATA && needed > kProgramsNamed && needed <= kProgramsAsked) {
    found = static_cast<RM_PROCESS_INFO*>(HeapAlloc(GetProcessHeap(), 0, needed * sizeof(RM_PROCESS_INFO)));
    count = needed;
    status = found ? list(session, &needed, &count, found, &reasons) : ERROR_NOT_ENOUGH_MEMORY;
  }
  end(session);
  if (status != ERROR_SUCCESS) {
    if (found != few) HeapFree(GetProcessHeap(), 0, found);
    return false;
  }
  JoinProgramNames(found, count, names, capacity);
  if (found != few) HeapFree(GetProcessHeap(), 0, found);
  return names[0] != '\0';
}

void JoinProgramNames(const RM_PROCESS_INFO* found, unsigned count, char* names, size_t capacity) {
  names[0] = '\0';
  if (count > kProgramsNamed) count = kProgramsNamed;
  for (UINT i = 0; i < count; ++i) {
    char name[CCH_RM_MAX_APP_NAME + 1];
    WCHAR wide[CCH_RM_MAX_APP_NAME + 1];
    lstrcpynW(wide, found[i].strAppName, CCH_RM_MAX_APP_NAME + 1);
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr) <= 1) continue;
    if (names[0]) AppendText(names, capacity, ", ");
    AppendText(names, capacity, name);
  }
}

void ProgramsUsing(const char* path, char* names, size_t capacity) {
  if (!nameProgramsUsing(path, names, capacity)) CopyText(names, capacity, "another program");
}
