// DecodePayloadName on any resource name: it stays inside the name's own
// buffer, never lengthens it, returns that buffer, gives the same answer
// every time, and agrees with a plain model of the decoding rules.
#include <cstdint>
#include <memory>
#include <string>

#include "install/payload.h"
#include "fuzz_support.h"

namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string Model(std::string s) {
  for (char& c : s) c = Lower(c);
  if (!s.empty()) s[0] = Upper(s[0]);
  if (s.size() < 2) return s;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '_' && s[i + 1] == '_') {
      s.erase(i, 2);
      if (i >= s.size()) break;
      s[i] = Upper(s[i]);
    }
    if (s[i] == '_') s[i] = ' ';
    if (s[i] == ':') {
      s.erase(i, 1);
    } else if (!Letter(s[i]) && s[i] != '\'' && s[i] != '.' && s[i] != '8' && i + 1 < s.size()) {
      s[i + 1] = Upper(s[i + 1]);
    }
  }
  return s;
}

std::string Decode(const std::string& name) {
  // A buffer of exactly the name's size: any write past it is caught.
  std::unique_ptr<char[]> text(new char[name.size() + 1]);
  std::memcpy(text.get(), name.c_str(), name.size() + 1);
  char* result = DecodePayloadName(text.get());
  FUZZ_CHECK(result == text.get(), name);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  const std::string decoded = Decode(name);
  FUZZ_CHECK(decoded.size() <= name.size(), name);
  FUZZ_CHECK(Decode(name) == decoded, "unstable: " + name);
  FUZZ_CHECK(decoded == Model(name), name + " gave " + decoded + ", expected " + Model(name));
  return 0;
}
