// The installer's one dialog: the folder list with the browse entry, the
// install command and the completion text, in the skinned window of
// installer_dress.h.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/folder_slot.h"
#include "discovery/discovery_run.h"

extern int installed;
extern int browsedEntryPresent;
extern int candidateCount;
extern char workPath[kWorkPathSize];
static_assert(kWorkPathSize >= MAX_PATH + 1,
              "workPath takes the folder browser's display name, and a browsed path of MAX_PATH - 1 "
              "characters with its backslash");
extern BROWSEINFOA browseInfo;

// Opens the maker's page; tests replace it. ShellExecuteA's parameters.
using PageOpener = HINSTANCE(WINAPI*)(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                      INT show);
extern PageOpener openPage;

// Shows the folder browser and puts the chosen folder into `path` (a buffer
// of MAX_PATH characters or more). False when the user cancelled or the
// choice names no file-system folder. Tests replace it; the dialog calls
// the system's folder browser through it.
using FolderBrowser = bool (*)(BROWSEINFOA* info, char* path);
extern FolderBrowser browseForFolder;
bool SystemFolderBrowser(BROWSEINFOA* info, char* path);

INT_PTR CALLBACK InstallerDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
