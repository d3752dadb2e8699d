// The encoder follows the decoder's walk. The decoder lower-cases every
// letter and then upper-cases the first character, a letter after "__", and
// the character after any examined non-letter other than "'", "." and "8"; it
// turns an examined "_" into a space and drops an examined ":", passing over
// the character that moves into its place. So, for each character of the
// file name, knowing whether the decoder will upper-case it:
//   - a letter of the right case is written as it is; a lower-case letter
//     that would be upper-cased gets ":" in front; an upper-case letter that
//     would stay lower gets "__" in front;
//   - a space is "_" (or a space, right after another "_", which would
//     otherwise make "__"); an underscore is ":_", passed over and kept;
//   - anything else is written as it is.
// The packer proves every result with the decoder itself.
#include "tools/payload_name_encoder.h"

#include <cstring>

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
char Upper(char c) { return IsLower(c) ? char(c - 'a' + 'A') : c; }

// Device names that Windows will not create as files, with or without an
// extension.
bool IsDeviceName(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  char base[8] = {};
  size_t length = 0;
  while (name[length] && name[length] != '.' && length < sizeof base - 1) {
    base[length] = Upper(name[length]);
    ++length;
  }
  if (name[length] && name[length] != '.') return false;
  for (const char* device : kDevices) {
    if (std::strcmp(base, device) == 0) return true;
  }
  return length == 4 && (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

bool Fail(NameProblem* problem, size_t position, const char* reason, bool aboutCharacter = true) {
  if (problem) {
    problem->aboutCharacter = aboutCharacter;
    problem->position = position;
    problem->reason = reason;
  }
  return false;
}

}  // namespace

bool EncodePayloadName(const char* fileName, char* stored, size_t capacity, NameProblem* problem) {
  const size_t length = std::strlen(fileName);
  if (length == 0) return Fail(problem, 0, "is empty", false);
  if (length > kMaxPayloadFileName)
    return Fail(problem, 0, "is longer than the 255 characters Windows allows in a file name", false);
  if (IsDeviceName(fileName)) return Fail(problem, 0, "is a device name on Windows, not a file name", false);

  size_t out = 0;
  auto emit = [&](const char* text) {
    for (; *text; ++text) {
      if (out + 1 >= capacity || out >= kMaxStoredName) return false;
      stored[out++] = *text;
    }
    return true;
  };

  bool upperNext = true;     // the decoder will upper-case the next character
  bool afterSpace = false;   // the last character written is an examined "_"
  for (size_t i = 0; i < length; ++i) {
    const char c = fileName[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return Fail(problem, i, "is not printable ASCII, which payload names are made of");
    if (std::strchr("<>:\"/\\|?*", c)) return Fail(problem, i, "is not allowed in Windows file names");
    if (i + 1 == length && (c == ' ' || c == '.'))
      return Fail(problem, i, "ends the name, and Windows drops it from file names");

    const char plain[2] = {Upper(c), '\0'};
    bool fits;
    if (IsUpper(c) || IsLower(c)) {
      if (IsUpper(c) == upperNext)
        fits = emit(plain);
      else if (IsUpper(c))
        fits = emit("__") && emit(plain);
      else
        fits = emit(":") && emit(plain);
      upperNext = false;
      afterSpace = false;
    } else if (c == ' ') {
      fits = emit(afterSpace ? " " : "_");
      upperNext = true;
      afterSpace = !afterSpace;
    } else if (c == '_') {
      fits = emit(":_");
      upperNext = false;
      afterSpace = false;
    } else {
      fits = emit(plain);
      upperNext = c != '\'' && c != '.' && c != '8';
      afterSpace = false;
    }
    if (!fits) return Fail(problem, 0, "needs a payload name longer than the installer reads", false);
  }
  stored[out] = '\0';
  return true;
}
