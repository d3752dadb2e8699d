// Built only into the start benchmark's installer: see start_marks.h.
#include "app/start_marks.h"

#include <windows.h>

#include <cstdio>

namespace {

struct Mark {
  const char* step;
  LONGLONG counter;
};
Mark marks[32];
int markCount;

}  // namespace

void MarkStartStep(const char* step) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Only the first time a step is reached counts: a later mark with the same text is ignored, and
  // once 32 steps are held, new ones are dropped.
  for (int i = 0; i < markCount; ++i)
    if (lstrcmpA(marks[i].step, step) == 0) return;
  if (markCount < int(sizeof marks / sizeof marks[0])) marks[markCount++] = {step, now.QuadPart};
}

void WriteStartMarks() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("QUENWOLD_START_MARKS_FILE", path, sizeof path);
  // Zero means the variable is unset; a length of sizeof path or more is the size the path would
  // need, so no file is written.
  if (length == 0 || length >= sizeof path) return;
  FILE* file = std::fopen(path, "w");
  if (!file) return;
  for (int i = 0; i < markCount; ++i) std::fprintf(file, "%lld %s\n", marks[i].counter, marks[i].step);
  std::fclose(file);
}
