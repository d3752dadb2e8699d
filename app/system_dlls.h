// Where the installer's DLLs come from: the system folder only.
#pragma once
#include <windows.h>

// Limits every later DLL search to the system folder and loads from there
// each DLL the installer calls into. The first thing WinMain does.
void LoadSystemDlls();

// Loads a DLL by name from the system folder only, or returns null.
HMODULE LoadSystemDll(const char* name);
