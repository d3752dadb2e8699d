/*
 * Turns stored payload resource names back into file names, in place, and matches a decoded name
 * against a fixed table of preset block kinds.
 */
#include "install/payload_name.h"

#include <cstring>

#include "base/ascii_text.h"

namespace {

const PresetKind kPresetKinds[] = {
    {"PresetsSketchesbin", 12, 64, "Portrait", "Software\\Quenwold\\Penwright"},
    {"PresetsBouquetsbin", 16, 128, "Bouquet", "Software\\Quenwold\\Loomwise"},
    {"PresetsPatternsbin", 12, 128, "Patterns", "Software\\Quenwold\\Loomwise"},
};

void RemoveAt(char* text, size_t pos, size_t count) {
  std::memmove(text + pos, text + pos + count, std::strlen(text + pos + count) + 1);
}

}  // namespace

char* DecodePayloadName(char* name) {
  for (char* c = name; *c; ++c) *c = AsciiLower(*c);
  name[0] = AsciiUpper(name[0]);
  size_t length = std::strlen(name);
  if (length < 2) return name;

  // A double underscore is dropped and capitalises what follows, e.g. "my__plug" becomes "MyPlug";
  // "a_b" becomes "A B", since a single underscore turns into a space and the letter after any
  // non-letter other than ', . or 8 is capitalised.
  for (size_t i = 0; i + 1 < length; ++i) {
    if (name[i] == '_' && name[i + 1] == '_') {
      RemoveAt(name, i, 2);
      length -= 2;
      // A trailing "__" leaves nothing to capitalise.
      if (i >= length) break;
      name[i] = AsciiUpper(name[i]);
    }
    if (name[i] == '_') name[i] = ' ';
    if (name[i] == ':') {
      RemoveAt(name, i, 1);  // the character moving in is passed over
      --length;
    } else if (!IsAsciiLetter(name[i]) && name[i] != '\'' && name[i] != '.' && name[i] != '8') {
      name[i + 1] = AsciiUpper(name[i + 1]);
    }
  }
  return name;
}

const PresetKind* FindPresetKind(const char* decodedName) {
  // Table order decides the kind when a name holds more than one marker.
  for (const PresetKind& kind : kPresetKinds) {
    if (std::strstr(decodedName, kind.marker)) return &kind;
  }
  return nullptr;
}
