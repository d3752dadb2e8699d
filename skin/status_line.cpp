/*
 * Splits a hint at its first "@": for "Go@Starts" split is 2, mode 1 gives "Go" and mode 2 gives
 * "Starts".
 */
#include "skin/status_line.h"

#include "base/bounded_text.h"

COLORREF statusTextColor;

void HintPart(const char* hint, int32_t mode, char* out, size_t capacity) {
  CopyText(out, capacity, "");
  size_t split = 0;
  while (hint[split] != '\0' && hint[split] != '@') ++split;
  if (mode == 1)
    CopyTextN(out, capacity, hint, split);
  else if (mode == 2 && hint[split] == '@')
    CopyText(out, capacity, hint + split + 1);
}
