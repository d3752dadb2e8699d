// Times the start of the installer to its first fully painted window
// against a bare dialog of the same size started the same way, in turns, in
// one run. "Painted" is read off the screen: the installer's window shows
// its artwork (background, exit and begin faces, check box) and its folder
// list; the bare dialog shows its face colour. Not a test.
//
//   bench_start INSTALLER.exe BARE_DIALOG.exe [RUNS]
//
// With --steps, starts the installer built with time marks at the steps of
// its start (installer_marked) and says how long each step took, from
// CreateProcess to the window painted on the screen:
//
//   bench_start --steps INSTALLER_MARKED.exe [RUNS]
//
// With --remover, the removal program's start to its question shown, in
// turns with the installer's start to its painted window (answered No: it
// changes nothing):
//
//   bench_start --remover REMOVER.exe INSTALLER.exe [RUNS]
//
// Links the installer's resource script, so that it knows the artwork.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_clock.h"
#include "res/resource_ids.h"

namespace {

struct Sample {
  int x, y;
  COLORREF colour;
};

// One bitmap of our own resources, readable pixel by pixel.
struct Art {
  explicit Art(int id) {
    bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
  }
  ~Art() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HBITMAP bitmap;
  HDC dc;
  int width = 0, height = 0;
};

// Where the installer's window is fully painted, and with what: samples of
// the background, inside the exit and begin faces, in the ticked check box
// and inside the folder list (a system control, painted on its own).
std::vector<Sample> InstallerSamples() {
  Art background(IDB_BACKGROUND), exitFace(IDB_EXIT), beginFace(IDB_BEGIN), box(IDB_CHECKBOX);
  const int w = background.width, h = background.height;
  std::vector<Sample> samples;
  auto onBackground = [&](int x, int y) { samples.push_back({x, y, background.At(x, y)}); };
  // A face pixel, or the background where the face is white (transparent).
  auto onFace = [&](const Art& face, int x0, int y0, int u, int v) {
    const COLORREF c = face.At(u, v);
    samples.push_back({x0 + u, y0 + v, c == 0xFFFFFF ? background.At(x0 + u, y0 + v) : c});
  };
  onBackground(10, 10);
  onBackground(w / 2, h / 2 - 20);
  onBackground(w - 1, h - 1);
  onBackground(w - 150, 150);
  for (int u = 10; u < exitFace.width - 10; u += 9) onFace(exitFace, w - 63, h - 21, u, exitFace.height / 2);
  for (int u = 10; u < beginFace.width - 10; u += 9) onFace(beginFace, w - 125, h - 21, u, beginFace.height / 2);
  for (int v = 2; v < box.height - 2; v += 3) samples.push_back({290 + 3, 45 + v, box.At(2 * box.height + 3, v)});
  samples.push_back({w - 60, h - 60 + 6, GetSysColor(COLOR_WINDOW)});  // the list's field
  return samples;
}

std::vector<Sample> BareSamples() {
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  return {{10, 10, face}, {250, 130, face}, {499, 291, face}, {30, 270, face}};
}

bool Painted(HWND window, const std::vector<Sample>& samples) {
  RECT r;
  GetWindowRect(window, &r);
  HDC screen = GetDC(nullptr);
  bool all = true;
  for (const Sample& s : samples)
    if (GetPixel(screen, r.left + s.x, r.top + s.y) != s.colour) {
      all = false;
      break;
    }
  ReleaseDC(nullptr, screen);
  return all;
}

// Milliseconds from CreateProcess to the window painted, or -1; `started`
// gets the clock at CreateProcess.
double StartToPainted(const std::string& exe, const char* title, const std::vector<Sample>& samples,
                      double* started = nullptr, WPARAM close = IDCANCEL) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string commandLine = "\"" + exe + "\"";
  const double t0 = Now();
  if (started) *started = t0;
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  double elapsed = -1;
  HWND window = nullptr;
  while (Now() - t0 < 20000) {
    window = FindWindowA(nullptr, title);
    if (window && IsWindowVisible(window) && Painted(window, samples)) {
      elapsed = Now() - t0;
      break;
    }
    Sleep(1);
  }
  if (window) PostMessageA(window, WM_COMMAND, close, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The marks the installer wrote ("counter step" lines), in milliseconds of
// Now()'s clock: the counter is the same for every process.
std::vector<std::pair<std::string, double>> ReadMarks(const char* path) {
  std::vector<std::pair<std::string, double>> marks;
  FILE* file = std::fopen(path, "r");
  if (!file) return marks;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  long long counter;
  char step[200];
  while (std::fscanf(file, "%lld %199[^\n]", &counter, step) == 2)
    marks.push_back({step, double(counter) * 1000.0 / double(frequency.QuadPart)});
  std::fclose(file);
  return marks;
}

// Starts the marked installer `runs` times (after one to warm up) and
// prints, for each step in the order reached, the median time since the
// step before and its share of the median whole start.
int MeasureSteps(const std::string& exe, int runs) {
  char marksPath[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH - 32, marksPath);
  if (length == 0 || length >= MAX_PATH - 32) return 1;
  lstrcatA(marksPath, "quenwold-start-marks.txt");
  SetEnvironmentVariableA("QUENWOLD_START_MARKS_FILE", marksPath);
  const std::vector<Sample> look = InstallerSamples();
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> spans;
  std::vector<double> whole;
  const std::string onScreen = "painted on the screen";
  for (int i = 0; i <= runs; ++i) {
    DeleteFileA(marksPath);
    double t0 = 0;
    const double painted = StartToPainted(exe, "Quenwold Plugins : Installation", look, &t0);
    const std::vector<std::pair<std::string, double>> marks = ReadMarks(marksPath);
    if (painted < 0 || marks.empty()) {
      std::printf("run %d: the window never showed painted, or no marks were written (%s)\n", i, marksPath);
      return 1;
    }
    if (i == 0) continue;
    double previous = t0;
    for (const auto& mark : marks) {
      if (!spans.count(mark.first)) order.push_back(mark.first);
      spans[mark.first].push_back(mark.second - previous);
      previous = mark.second;
    }
    if (!spans.count(onScreen)) order.push_back(onScreen);
    spans[onScreen].push_back(t0 + painted - previous);
    whole.push_back(painted);
  }
  DeleteFileA(marksPath);
  const double total = Median(whole);
  std::printf("start of the marked installer (no paint pause), %d runs: median %.1f ms, best %.1f ms\n", runs, total,
              *std::min_element(whole.begin(), whole.end()));
  std::printf("  %-45s %9s %7s\n", "step, from the one before (CreateProcess first)", "median", "share");
  for (const std::string& step : order) {
    const double span = Median(spans[step]);
    std::printf("  %-45s %6.1f ms %6.1f %%\n", step.c_str(), span, 100.0 * span / total);
  }
  return 0;
}

int MeasureRemover(const std::string& remover, const std::string& installer, int runs) {
  const std::vector<Sample> installerLook = InstallerSamples();
  std::vector<double> removal, install;
  for (int i = 0; i <= runs; ++i) {
    const double a = StartToPainted(remover, "Tesserella 3D", {}, nullptr, IDNO);
    const double b = StartToPainted(installer, "Quenwold Plugins : Installation", installerLook);
    if (a < 0 || b < 0) {
      std::printf("run %d: a window never showed (removal %.0f ms, installer %.0f ms)\n", i, a, b);
      return 1;
    }
    if (i == 0) continue;
    removal.push_back(a);
    install.push_back(b);
  }
  std::printf("removal program: start to its question, %d runs: median %.1f ms, best %.1f ms\n", runs,
              Median(removal), *std::min_element(removal.begin(), removal.end()));
  std::printf("installer: start to its painted window: median %.1f ms, best %.1f ms\n", Median(install),
              *std::min_element(install.begin(), install.end()));
  std::printf("removal / installer: %.2f (medians)\n", Median(removal) / Median(install));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--remover")
    return MeasureRemover(argv[2], argv[3], argc > 4 ? std::max(1, std::atoi(argv[4])) : 7);
  if (argc >= 3 && std::string(argv[1]) == "--steps")
    return MeasureSteps(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_start INSTALLER BARE_DIALOG [RUNS]\n"
                         "       bench_start --steps INSTALLER_MARKED [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  const std::vector<Sample> installerLook = InstallerSamples(), bareLook = BareSamples();
  std::vector<double> installer, bare;
  // In turns, so that both see the same machine; the first pair warms up.
  for (int i = 0; i <= runs; ++i) {
    const double a = StartToPainted(argv[1], "Quenwold Plugins : Installation", installerLook);
    const double b = StartToPainted(argv[2], "Bare dialog", bareLook);
    if (a < 0 || b < 0) {
      std::printf("run %d: a window never showed painted (installer %.0f ms, bare %.0f ms)\n", i, a, b);
      return 1;
    }
    if (i == 0) continue;
    installer.push_back(a);
    bare.push_back(b);
  }
  const double mi = Median(installer), mb = Median(bare);
  const double bi = *std::min_element(installer.begin(), installer.end());
  const double bb = *std::min_element(bare.begin(), bare.end());
  std::printf("start to first fully painted window, %d runs each: installer median %.1f ms, best %.1f ms; "
              "bare dialog median %.1f ms, best %.1f ms\n",
              runs, mi, bi, mb, bb);
  std::printf("installer / bare dialog: %.2f (medians), %.2f (best runs)\n", mi / mb, bi / bb);
  return 0;
}
