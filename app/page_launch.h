// Opening a web page from the elevated installer without handing the
// browser the installer's rights.
#pragma once
#include <windows.h>

// ShellExecuteA's parameters and result. Asks the desktop's shell, which
// runs with the user's ordinary rights, to open `file`; where there is no
// such shell, the installer opens it itself. `folder` is the current folder
// the started program gets.
HINSTANCE WINAPI OpenPageUnelevated(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                    INT show);

// The desktop shell's route; false when it could not open the page. Tests
// replace it to make it fail.
using DesktopOpener = bool (*)(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show);
extern DesktopOpener openThroughDesktop;
// Whether the installer runs with administrator rights that a program it
// starts would inherit; tests replace it.
using ElevationProbe = bool (*)();
extern ElevationProbe runsElevated;
// Shows the page's address to the user instead of opening it; tests
// replace it.
using AddressShower = void(WINAPI*)(HWND owner, LPCSTR file);
extern AddressShower showAddress;
void WINAPI ShowAddress(HWND owner, LPCSTR file);
