// Times the installer's own dialog in its shipped dress and artwork: one
// paint cycle of each screen, one hint change, one click on the check box,
// and the installation of the payload against CopyFileA of the same bytes
// into the same folder. Run by tools/bench_skin.sh under Wine; not a test.
// The 50 ms pause of every paint cycle is switched off through
// skinPaintPause, so the paint figures are the drawing alone.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/installer_dialog.h"
#include "app/installer_dress.h"
#include "install/instance.h"
#include "install/payload.h"
#include "install/safe_write.h"
#include "gfx/pixel_routines.h"
#include "bench_clock.h"
#include "res/resource_ids.h"

namespace {

struct Figures {
  double median, mean, best;
  unsigned long long pixelCalls;  // per run
};

Figures Summary(std::vector<double> times, unsigned long long calls = 0) {
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  return {times[times.size() / 2], sum / times.size(), times.front(), calls / (unsigned long long)times.size()};
}

// Runs `step` once and notes its time.
template <typename Step>
void Timed(std::vector<double>* times, Step step) {
  const double t0 = Now();
  step();
  times->push_back(Now() - t0);
}

template <typename Step>
Figures Measure(int runs, Step step) {
  std::vector<double> times;
  const unsigned long long calls0 = pixelCallCount;
  for (int i = 0; i < runs; ++i) Timed(&times, [&] { step(i); });
  return Summary(times, pixelCallCount - calls0);
}

void Print(const char* what, const Figures& f) {
  std::printf("%-46s median %8.3f ms  mean %8.3f ms  best %8.3f ms  pixel calls %llu\n", what, f.median, f.mean,
              f.best, f.pixelCalls);
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool WriteBytes(const std::string& path, const void* bytes, DWORD size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok;
}

// What any safe replacement of a file must pay: the same bytes written to a
// new file in the same folder, flushed (a file renamed into place before
// its bytes reach the disk can be empty after a power cut) and renamed over
// the old one.
bool ReplaceSafely(const std::string& folder, const std::string& name, const void* bytes, DWORD size) {
  const std::string fresh = folder + "~floor", path = folder + name;
  HANDLE file = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
  CloseHandle(file);
  return ok && MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

const void* PayloadBytes(HMODULE module, const char* name, DWORD* size) {
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(RT_PAYLOAD));
  *size = found ? SizeofResource(module, found) : 0;
  return *size ? LockResource(LoadResource(module, found)) : nullptr;
}

// The installation, each run replacing the files of the run before, against
// that floor for the same files, and against CopyFileA of one file.
int MeasureInstall(int runs) {
  const std::string folder = "C:\\quenwold-bench\\", source = "C:\\quenwold-bench-source.8bf";
  CreateDirectoryA(folder.c_str(), nullptr);
  DWORD size = 0;
  const void* bytes = PayloadBytes(nullptr, "TESSERELLA3:D.8BF", &size);
  HMODULE two = LoadLibraryExA("bench_two_files.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  DWORD size2 = 0;
  const void* bytes2 = two ? PayloadBytes(two, "TESSERELLA3:D_2.8BF", &size2) : nullptr;
  if (!bytes || !bytes2 || !WriteBytes(source, bytes, size)) {
    std::printf("the payloads could not be read (bench_two_files.dll beside the benchmark?)\n");
    return 1;
  }
  PayloadComponent components[kComponentSlotCount];
  ReadComponents(components);  // as the dialog hands them over: the check box ticked
  HeldFolder held;
  if (HoldFolder(folder.c_str(), &held) != 0) return 1;
  bool all = true;
  const std::string copy = folder + "Tesserella3d.8bf";
  const HINSTANCE shipped = appInstance;
  // In turns, run by run, so that what the disk and its cache go through
  // meanwhile weighs on each alike.
  std::vector<double> installs, floors, plains, installs2, floors2;
  for (int i = 0; i < runs; ++i) {
    Timed(&installs, [&] { all &= InstallPayload(held, components, nullptr); });
    Timed(&floors, [&] { all &= ReplaceSafely(folder, "Tesserella3d.8bf", bytes, size); });
    Timed(&plains, [&] { all &= CopyFileA(source.c_str(), copy.c_str(), FALSE) != 0; });
    appInstance = two;
    Timed(&installs2, [&] { all &= InstallPayload(held, components, nullptr); });
    appInstance = shipped;
    Timed(&floors2, [&] {
      all &= ReplaceSafely(folder, "Tesserella3d.8bf", bytes2, size2) &&
             ReplaceSafely(folder, "Tesserella3d 2.8bf", bytes2, size2);
    });
  }
  const Figures install = Summary(installs), floor = Summary(floors), plain = Summary(plains);
  const Figures install2 = Summary(installs2), floor2 = Summary(floors2);
  ReleaseFolder(&held);
  FreeLibrary(two);
  if (!all) {
    std::printf("an installation, a replacement or a copy failed\n");
    return 1;
  }
  char what[80];
  wsprintfA(what, "installation of the payload (1 file, %lu bytes)", size);
  Print(what, install);
  Print("floor: written, flushed, renamed over (1 file)", floor);
  Print("CopyFileA of the same bytes, same folder", plain);
  Print("staged installation of 2 files", install2);
  Print("floor for the same 2 files", floor2);
  std::printf("installation / floor, 1 file (medians): %.2f\n", install.median / floor.median);
  std::printf("installation / floor, 2 files (medians): %.2f\n", install2.median / floor2.median);
  std::printf("installation / CopyFileA, 1 file (medians): %.2f\n", install.median / plain.median);
  for (const char* name : {"Tesserella3d.8bf", "Tesserella3d 2.8bf"}) DeleteFileA((folder + name).c_str());
  DeleteFileA(source.c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}

// A payload of 100 MB (bench_large.dll): the installation against its
// floor, and the memory the process needs at its peak while installing it.
// The entry is read where the system maps it; only what the installation
// itself allocates counts as the process's own (private) memory.
int MeasureLargeInstall(int runs) {
  const std::string folder = "C:\\quenwold-bench-large\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  HMODULE large = LoadLibraryExA("bench_large.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  DWORD size = 0;
  const void* bytes = large ? PayloadBytes(large, "LARGE.8BF", &size) : nullptr;
  if (!bytes) {
    std::printf("the 100 MB payload could not be read (bench_large.dll beside the benchmark?)\n");
    return 1;
  }
  PayloadComponent components[kComponentSlotCount];
  ReadComponents(components);
  HeldFolder held;
  if (HoldFolder(folder.c_str(), &held) != 0) return 1;
  PROCESS_MEMORY_COUNTERS before = {};
  before.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  const HINSTANCE shipped = appInstance;
  bool all = true;
  SIZE_T privatePeak = 0;
  // In turns, so that what the disk and its cache go through meanwhile
  // weighs on both alike.
  std::vector<double> installs, floors;
  for (int i = 0; i < runs; ++i) {
    appInstance = large;
    Timed(&installs, [&] { all &= InstallPayload(held, components, nullptr); });
    appInstance = shipped;
    PROCESS_MEMORY_COUNTERS now = {};
    now.cb = sizeof now;
    GetProcessMemoryInfo(GetCurrentProcess(), &now, sizeof now);
    privatePeak = std::max(privatePeak, now.PeakPagefileUsage);
    Timed(&floors, [&] { all &= ReplaceSafely(folder, "Large.8bf", bytes, size); });
  }
  PROCESS_MEMORY_COUNTERS after = {};
  after.cb = sizeof after;
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  const Figures install = Summary(installs), floor = Summary(floors);
  ReleaseFolder(&held);
  FreeLibrary(large);
  DeleteFileA((folder + "Large.8bf").c_str());
  RemoveDirectoryA(folder.c_str());
  if (!all) {
    std::printf("an installation or a replacement of the 100 MB payload failed\n");
    return 1;
  }
  char what[80];
  wsprintfA(what, "installation of 1 file of %lu bytes", size);
  Print(what, install);
  Print("floor for the same file", floor);
  std::printf("installation / floor, 100 MB (medians): %.2f\n", install.median / floor.median);
  std::printf("process memory: private peak %.1f MB (%.1f MB before the installations), working set peak %.1f MB "
              "(%.1f MB before; the payload's pages, mapped from the file, count here)\n",
              privatePeak / 1048576.0, before.PeakPagefileUsage / 1048576.0, after.PeakWorkingSetSize / 1048576.0,
              before.PeakWorkingSetSize / 1048576.0);
  return 0;
}

}  // namespace

int main() {
  HINSTANCE self = GetModuleHandleA(nullptr);
  if (!CreateInstallerSkin(self)) return 1;
  HWND dialog = CreateDialogParamA(self, "main", nullptr, InstallerDialog, 0);
  if (!dialog || !beginButton) {
    std::printf("the dialog did not come up dressed\n");
    return 1;
  }
  // The first ShowWindow of a process may take its command from the start-up
  // information instead; the second one is obeyed.
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  UpdateWindow(dialog);
  Pump();
  if (!IsWindowVisible(dialog)) {
    std::printf("the window did not show\n");
    return 1;
  }
  std::printf("window %d x %d from the shipped background\n", backgroundWidth, backgroundHeight);

  skinPaintPause = 0;
  const int runs = 200;
  auto fullPaint = [&](int) {
    InvalidateRect(dialog, nullptr, FALSE);
    UpdateWindow(dialog);
  };
  Print("full paint cycle, choosing screen", Measure(runs, fullPaint));

  // One mouse move that changes the hint: onto the begin button, then off.
  const POINT onBegin = {beginButton->originX + 20, beginButton->originY + 9}, offAll = {150, 120};
  Print("hint change (one mouse move)", Measure(runs, [&](int i) {
          const POINT p = (i & 1) ? offAll : onBegin;
          SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        }));
  if (beginButton->hintMode != 0) {
    std::printf("the hint did not follow the pointer\n");
    return 1;
  }
  Print("mouse move without a hint change", Measure(runs, [&](int) {
          SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(offAll.x, offAll.y));
        }));

  // Press and release on the check box, the command it posts, the begin
  // button hidden or shown and its rectangle repainted.
  const RECT& box = componentSlots[0]->rect;
  const LPARAM onBox = MAKELPARAM(box.left + 6, box.top + 6);
  Print("check-box click, begin button and repaint", Measure(runs, [&](int) {
          SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, onBox);
          SendMessageA(dialog, WM_LBUTTONUP, 0, onBox);
          Pump();
        }));
  if (!componentSlots[0]->state || !beginButton->visible) {
    std::printf("the check box did not end ticked with the begin button shown\n");
    return 1;
  }

  skinPaintPause = 50;
  Print("full paint cycle with the 50 ms pause", Measure(5, fullPaint));
  skinPaintPause = 0;

  const int installFailed = MeasureInstall(40) | MeasureLargeInstall(9);

  DressForCompletion();
  Print("full paint cycle, completion screen", Measure(runs, fullPaint));

  Pump();
  DestroyWindow(dialog);
  DestroyInstallerSkin();
  return installFailed;
}
