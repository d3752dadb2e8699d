// The payload packer's half of the payload names: from a file name to the
// upper-case resource name that DecodePayloadName turns back into it.
#pragma once
#include <cstddef>

// Why a file name cannot be stored, and where.
struct NameProblem {
  bool aboutCharacter = false;  // the reason is about the character at `position`
  size_t position = 0;          // byte offset in the file name
  const char* reason = "";      // what is wrong, said of the name or of the character
};

// Longest file name the installer takes: a Windows name component.
constexpr size_t kMaxPayloadFileName = 255;
// Longest stored name: the installer copies it into a MAX_PATH buffer.
constexpr size_t kMaxStoredName = 259;

// Writes into `stored` (capacity bytes) the resource name that decodes to
// `fileName`. Returns false, with `problem` filled, for a name that no
// resource name decodes to or that Windows would not take as a file name.
bool EncodePayloadName(const char* fileName, char* stored, size_t capacity, NameProblem* problem);
