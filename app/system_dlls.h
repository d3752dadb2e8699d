// Where the installer's DLLs come from: the system folder only.
#pragma once
#include <windows.h>

#include "base/system_folder.h"

// Limits every later DLL search to the system folder and loads from there
// each DLL the installer calls into. The first thing WinMain does.
// Given `names`, those `count` DLLs are loaded in place of the installer's.
void LoadSystemDlls(const char* const* names = nullptr, int count = 0);

// Makes the system folder the current one, so that neither the installer nor what it
// starts has a folder others can write to as its current folder.
void EnterSystemFolder();
