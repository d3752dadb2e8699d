// Start-up: one installer at a time, the skinned dialog, and the teardown.
#include <windows.h>

#include "app/host_arch.h"
#include "app/installer_dialog.h"
#include "app/installer_dress.h"
#include "app/instance.h"
#include "app/system_dlls.h"
#include "skin/skin_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  LoadSystemDlls();
  // The mutex only marks that an installer exists; it is never waited on.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, " ");
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  appInstance = instance;
  TakeArchSetting(instance);
#ifdef QUENWOLD_BENCH_NO_PAINT_PAUSE
  skinPaintPause = 0;  // a benchmark's build only: what the pause costs at start
#endif

  if (PayloadNeeds64BitWindows()) {
    MessageBoxA(nullptr, kNeeds64BitWindowsText, "Quenwold Plugins : Installation", MB_OK | MB_ICONINFORMATION);
  } else if (!CreateInstallerSkin(instance)) {
    // Every message of the dialog goes through the skin: no skin, no dialog.
    MessageBoxA(nullptr, kDressFailureText, "Quenwold Plugins : Installation", MB_OK | MB_ICONERROR);
  } else if (DialogBoxParamA(instance, "main", nullptr, InstallerDialog, 0) != 0) {
    MessageBoxA(nullptr, "E", nullptr, MB_OK);
  }

  DestroyInstallerSkin();
  ReleaseMutex(mutex);
  return 0;
}
