// The system folder, the one folder of the machine that only administrators
// can write to, and loading a DLL from there and nowhere else.
#pragma once
#include <windows.h>

#include <cstddef>

// Loads a DLL by name from the system folder only, or returns null.
HMODULE LoadSystemDll(const char* name);

// The system folder (C:\Windows\System32); false when it does not fit.
bool GetSystemFolder(char* path, size_t capacity);
