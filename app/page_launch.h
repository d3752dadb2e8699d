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

// The desktop shell's route alone: true when the shell took the request.
// Tests replace it with one that fails, to reach the other route.
using DesktopOpener = bool (*)(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show);
extern DesktopOpener openThroughDesktop;
