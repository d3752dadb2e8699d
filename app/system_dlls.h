// Where the installer's DLLs come from: the system folder only.
#pragma once
#include <windows.h>

// Limits every later DLL search to the system folder and loads from there
// each DLL the installer calls into. The first thing WinMain does.
void LoadSystemDlls();

// Loads a DLL by name from the system folder only, or returns null.
HMODULE LoadSystemDll(const char* name);

// The system folder (C:\Windows\System32), the one folder of the machine
// that only administrators can write to; false when it does not fit.
bool GetSystemFolder(char* path, size_t capacity);
// Makes it the current folder, so that neither the installer nor what it
// starts has a folder others can write to as its current folder.
void EnterSystemFolder();
