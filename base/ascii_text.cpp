/*
 * Walks to the NUL, lowering only A to Z in place.
 */
#include "base/ascii_text.h"

void LowerAscii(char* text) {
  for (char* c = text; *c; ++c) *c = AsciiLower(*c);
}
