// The process's entry: the DLL search made safe first, then the installer.
#include <windows.h>

#include "app/start_marks.h"
#include "app/start_up.h"
#include "app/system_dlls.h"
#include "skin/skin_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  MarkStartStep("WinMain entered");
  LoadSystemDlls();
  MarkStartStep("system DLLs loaded");
#ifdef QUENWOLD_BENCH_NO_PAINT_PAUSE
  skinPaintPause = 0;  // a benchmark's build only: what the pause costs at start
#endif
  const int exitCode = RunInstaller(instance);
  WriteStartMarks();
  return exitCode;
}
