/*
 * Every function here ends in CopyTextN, which copies until the source's length, its NUL or the
 * last free byte, and always terminates.
 */
#include "base/bounded_text.h"

#include <windows.h>

bool CopyTextN(char* dst, size_t capacity, const char* src, size_t srcLength) {
  if (capacity == 0) return false;
  size_t n = 0;
  while (n < srcLength && src[n] != '\0' && n + 1 < capacity) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
  // Capacity 4 with "abcd" stops at n 3; src[3] is 'd', so the false result marks the cut.
  return n == srcLength || src[n] == '\0';
}

bool CopyText(char* dst, size_t capacity, const char* src) {
  // A length of -1 as size_t never binds, so only the NUL ends src.
  return CopyTextN(dst, capacity, src, static_cast<size_t>(-1));
}

bool AppendText(char* dst, size_t capacity, const char* src) {
  size_t used = 0;
  while (used < capacity && dst[used] != '\0') ++used;
  if (used == capacity) {  // not terminated: terminate, nothing fits
    if (capacity) dst[capacity - 1] = '\0';
    return false;
  }
  return CopyText(dst + used, capacity - used, src);
}

bool FormatTwoDigits(char* dst, size_t capacity, int value) {
  char text[16];  // an int's sign and ten digits
  wsprintfA(text, "%0.2i", value);
  return CopyText(dst, capacity, text);
}
