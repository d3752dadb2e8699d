// Start-up and shutdown around the one dialog: one installer at a time, a
// COM apartment for the shell's folder browser and page opener, the skin,
// the dialog, and the teardown.
#pragma once
#include <windows.h>

// Runs the installer on the calling thread until its dialog ends; returns
// the process's exit code, 0. WinMain calls it once the DLL search is safe.
int RunInstaller(HINSTANCE instance);

// The folder browser needs COM in a single-threaded apartment on the
// dialog's thread, and the shell extensions behind the page opener may.
// The dialog enters it just before the first of them runs, not at start,
// where it would only delay the first window; RunInstaller leaves it once
// the dialog has ended. Entering again does nothing.
void EnterComApartment();
void LeaveComApartment();
