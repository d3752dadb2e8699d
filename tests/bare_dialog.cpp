// The yardstick for the installer's start: a bare dialog of the installer's
// size and style, with no discovery, no skin and no artwork. Started by
// bench_start next to QuenwoldSetup.exe; not shipped.
#include <windows.h>

namespace {

INT_PTR CALLBACK BareDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // The installer's size, kept centred, as the installer places itself.
      RECT r;
      GetWindowRect(dialog, &r);
      MoveWindow(dialog, (r.left + r.right - 500) / 2, (r.top + r.bottom - 292) / 2, 500, 292, TRUE);
      SetWindowTextA(dialog, "Bare dialog");
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  DialogBoxParamA(instance, "bare", nullptr, BareDialog, 0);
  return 0;
}
