/*
 * Opens a registry path one level at a time. The first level goes through the ordinary create
 * call; each deeper level is created under the key before it, with REG_OPTION_OPEN_LINK, so that a
 * link key is opened as itself and refused. Every parent handle is closed once its child is
 * opened. Only the last key reaches the caller, who must close it.
 */
#include "install/maker_keys.h"

#include <cstring>

#include "base/bounded_text.h"
#include "base/folder_slot.h"

LONG CreateKeyFollowingNoLink(HKEY hive, const char* subKey, REGSAM view, HKEY* result) {
  char path[kFolderTextSize];
  if (!CopyText(path, sizeof path, subKey)) return ERROR_FILENAME_EXCED_RANGE;
  char* rest = std::strchr(path, '\\');
  if (rest) *rest++ = '\0';
  HKEY key = nullptr;
  // The first level ("Software") belongs to the system, and in the 32-bit
  // view is the system's own redirection.
  LONG status = RegCreateKeyExA(hive, path, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view,
                                nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) key = nullptr;
  // For "Software\\Maker\\Product", this loop opens "Maker" and then "Product"; a trailing
  // backslash ends it.
  while (status == ERROR_SUCCESS && rest && *rest) {
    char* level = rest;
    rest = std::strchr(rest, '\\');
    if (rest) *rest++ = '\0';
    HKEY next = nullptr;
    status = RegCreateKeyExA(key, level, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                             KEY_ALL_ACCESS | view, nullptr, &next, nullptr);
    RegCloseKey(key);
    key = status == ERROR_SUCCESS ? next : nullptr;
    DWORD type = 0;
    // A key holding a REG_LINK value named SymbolicLinkValue is a link, so the walk stops there.
    if (status == ERROR_SUCCESS &&
        RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
        type == REG_LINK)
      status = ERROR_ACCESS_DENIED;
  }
  // On failure `result` is left untouched.
  if (status != ERROR_SUCCESS) {
    if (key) RegCloseKey(key);
    return status;
  }
  *result = key;
  return ERROR_SUCCESS;
}
