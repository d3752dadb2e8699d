// Path text utilities of the folder discovery.
#include "discovery/path_text.h"

#include "platform/platform.h"

#include <cstring>

#include "base/bounded_text.h"

namespace {

constexpr size_t kStripLimit = 390;

bool IsLetter(char c) { return c != '\0' && IsCharAlphaA(c); }

}  // namespace

void CapitalizeWords(char* text) {
  LowerAscii(text);
  if (text[0] == '\0') return;
  // CharUpperA converts a single character when given it in the low word.
  text[0] = char(LOWORD(reinterpret_cast<UINT_PTR>(
      CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(text[0])))))));
  for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; ++i) {
    const char next = text[i + 1];
    if (!IsLetter(text[i])) text[i + 1] = AsciiUpper(next);
  }
}

char* EnsureTrailingBackslash(char* text, size_t capacity) {
  const size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\\') AppendText(text, capacity, "\\");
  return text;
}

char* StripLeadingNonLetters(char* text) {
  if (IsLetter(text[0])) return text;
  size_t length = std::strlen(text);
  if (length > kStripLimit) {
    text[kStripLimit] = '\0';
    length = kStripLimit;
  }
  size_t first = 1;
  while (first < length && !IsLetter(text[first])) ++first;
  if (first >= length) {
    text[0] = '\0';
  } else {
    std::memmove(text, text + first, length - first + 1);
  }
  return text;
}

char* CutAfterLast(char* text, char mark) {
  const size_t length = std::strlen(text);
  for (size_t i = length >= 2 ? length - 2 : 0; i >= 1; --i) {
    if (text[i] == mark) {
      text[i + 1] = '\0';
      break;
    }
  }
  return text;
}

char* JoinPath(char* destination, size_t capacity, const char* name, const char* base) {
  const char* start = base ? base : destination;
  const size_t startLength = std::strlen(start);
  const bool separator = startLength == 0 || start[startLength - 1] != '\\';
  if (startLength + (separator ? 1 : 0) + std::strlen(name) >= capacity) return nullptr;
  if (base) CopyText(destination, capacity, base);
  EnsureTrailingBackslash(destination, capacity);
  AppendText(destination, capacity, name);
  return destination;
}

namespace {

// True when the current directory is a drive root such as C:\ .
bool InDriveRoot() {
  char current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  return length == 3 && current[1] == ':' && current[2] == '\\';
}

}  // namespace

bool TrimToExistingFolder(char* path) {
  size_t length = std::strlen(path);
  // The platform takes a slash for a backslash. In a text spelled with
  // slashes (C:/Host/Plugins) they end components as backslashes do, so that
  // C:/Host/Missing/Plugins never yields C:\Host; elsewhere a slash may start
  // an argument (C:\Host\host.exe /s), which is trimmed off.
  const bool slashSpelled = length >= 3 && path[1] == ':' && path[2] == '/';
  auto separator = [&](char c) { return c == '\\' || (slashSpelled && c == '/'); };
  if (length > 0 && separator(path[length - 1])) path[--length] = '\0';
  // A drive root is never taken for a plug-in folder: not C:\ , which is too
  // short to be tried, and not a longer text that names it (C:\\\ or
  // C:\Windows\..). Such a text is refused whole: its shortenings name
  // folders the text never meant (C:\Windows\. is C:\Windows).
  while (length >= 4) {
    if (SetCurrentDirectoryA(path)) return !InDriveRoot();
    if (separator(path[length - 1])) return false;
    path[--length] = '\0';
  }
  return false;
}
