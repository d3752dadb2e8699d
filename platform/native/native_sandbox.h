// Control of the native stand-ins, for the tests and fuzz targets of the
// native build: fresh state, the host side of the sandbox, resource tables
// and the record of what was changed.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/native/win32_native.h"

namespace native {

// Empties the registry, the sandbox drive and the change record, closes
// nothing (open handles stay counted) and makes C:\ the current directory.
void ResetRegistry();
void ResetSandbox();

// The host folder that stands for C:\ (created on first use).
const std::string& SandboxRoot();
// The host path for a Windows path on drive C:, resolved case-insensitively
// as far as it exists; false for a name the platform would refuse.
bool HostPath(const char* windowsPath, std::string* hostPath);
// The absolute Windows form of a path (C:\...\name), as the platform
// normalises it; false when it is refused or not on drive C:.
bool FullPath(const char* windowsPath, std::string* fullPath);

// Every file change made through the stand-ins since the last reset or
// clear: the full Windows paths of files created or written, folders
// created, and files moved or deleted (both names of a move).
const std::vector<std::string>& FileChanges();
void ClearFileChanges();

// Handles the code under test holds open.
int OpenKeyCount();
int OpenFileCount();

// Removes a key with all it holds; true when it existed.
bool DeleteKeyTree(HKEY hive, const char* subKey);
// Adds keys and values straight to the registry, without the limits that
// RegCreateKeyExA applies to a path given whole (for trees from fuzz input).
// A null value name leaves the key without values.
void PutValue(HKEY hive, const std::vector<std::string>& keyPath, const char* valueName, DWORD type,
              const void* data, size_t size);

// Resource tables. The executable's own module exists from the start; other
// modules are found by LoadLibraryExA by their file name.
HMODULE MainModule();
HMODULE AddModule(const char* fileName);
void ClearResources(HMODULE module);
// type and name: a string or MAKEINTRESOURCEA(id).
void AddResource(HMODULE module, const char* type, const char* name, const void* data, size_t size);

}  // namespace native
