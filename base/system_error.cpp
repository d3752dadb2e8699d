/*
 * Turns an error code into the system's message, trimmed of trailing line breaks and spaces, with
 * a numbered fallback, then cut to the caller's buffer.
 */
#include "base/system_error.h"

#include <cstring>

#include "base/bounded_text.h"

void SystemErrorText(DWORD error, char* text, size_t capacity) {
  if (capacity == 0) return;
  char found[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                found, sizeof found, nullptr);
  while (length > 0 && (found[length - 1] == '\n' || found[length - 1] == '\r' || found[length - 1] == ' '))
    --length;
  // Zero also when FormatMessageA fails.
  if (length == 0)
    wsprintfA(found, "Error %lu.", error);
  else
    found[length] = '\0';
  CopyText(text, capacity, found);
}
