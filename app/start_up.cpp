#include "app/start_up.h"

#include <objbase.h>

#include "app/host_arch.h"
#include "app/installer_dialog.h"
#include "app/installer_dress.h"
#include "install/instance.h"
#include "install/install_report.h"
#include "install/journal.h"
#include "app/start_marks.h"

namespace {

bool comEntered;

}  // namespace

void EnterComApartment() {
  if (comEntered) return;
  // Should it fail, the list of found folders still works: go on.
  comEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

void LeaveComApartment() {
  if (comEntered) CoUninitialize();
  comEntered = false;
}

int RunInstaller(HINSTANCE instance) {
  // The mutex only marks that an installer exists; it is never waited on.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, " ");
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  appInstance = instance;
  MarkStartStep("mutex");
  // An installation that a killed run left half-done is finished first, by
  // the one instance there is; the user is told once.
  Recovery recovery;
  RecoverInterruptedInstall(&recovery);
  char recovered[kReportSize];
  if (DescribeRecovery(recovery, recovered, sizeof recovered))
    MessageBoxA(nullptr, recovered, "Quenwold Plugins : Installation", MB_OK | MB_ICONINFORMATION);
  const ArchContext arch = ReadArchContext(instance);
  MarkStartStep("architecture setting");

  if (!PayloadUsableHere(arch)) {
    char text[400];
    DescribeUnusablePayload(arch, text, sizeof text);
    MessageBoxA(nullptr, text, "Quenwold Plugins : Installation", MB_OK | MB_ICONINFORMATION);
  } else if (!CreateInstallerSkin(instance)) {
    // Every message of the dialog goes through the skin: no skin, no dialog.
    MessageBoxA(nullptr, kDressFailureText, "Quenwold Plugins : Installation", MB_OK | MB_ICONERROR);
  } else if (DialogBoxParamA(instance, "main", nullptr, InstallerDialog, reinterpret_cast<LPARAM>(&arch)) != 0) {
    MessageBoxA(nullptr, "E", nullptr, MB_OK);
  }

  DestroyInstallerSkin();
  LeaveComApartment();
  ReleaseMutex(mutex);
  return 0;
}
