// What a payload entry's name means: the stored upper-case resource name
// decodes to the file name, and a file name that holds a preset marker makes
// the entry a preset block. Plain C++ without platform calls, so that the
// build machine's payload packer proves its names with this same code.
#pragma once
#include <cstddef>

// Turns an upper-case resource name back into the file name, in place.
// Letters are ASCII A to Z and a to z; other bytes are left as they are.
char* DecodePayloadName(char* name);

// A kind of preset block: its records become binary registry values named
// valuePrefix + "01", "02", ... under subKey.
struct PresetKind {
  const char* marker;  // found, case-sensitively, anywhere in the decoded name
  int records;
  unsigned long recordSize;
  const char* valuePrefix;
  const char* subKey;
};

// The preset kind of a decoded name (the first marker it holds), or null for
// an ordinary file.
const PresetKind* FindPresetKind(const char* decodedName);
