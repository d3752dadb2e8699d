#include "base/system_folder.h"

#include "base/bounded_text.h"

namespace {

constexpr DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

}  // namespace

HMODULE LoadSystemDll(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, kSearchSystem32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // The search flag is unknown to this system: name the file by its full
  // path, and have the DLLs it needs in turn looked for beside it, in the
  // system folder; the default search would start beside the installer.
  char path[MAX_PATH];
  if (!GetSystemFolder(path, sizeof path)) return nullptr;
  if (!AppendText(path, sizeof path, "\\") || !AppendText(path, sizeof path, name)) return nullptr;
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool GetSystemFolder(char* path, size_t capacity) {
  const UINT length = GetSystemDirectoryA(path, UINT(capacity));
  return length > 0 && length < capacity;
}
