// Code page 1252 (Western European) as the platform's ANSI calls see it,
// and the small text calls of the C runtime and the user interface.
#include <sys/random.h>

#include <cstdarg>
#include <cstring>

#include "platform/native/native_internal.h"
#include "platform/native/native_sandbox.h"

namespace {

// Each thread keeps its own value.
thread_local DWORD lastError;

// Unicode values of the bytes 0x80 to 0x9F, where the code page differs from
// Latin-1.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes outside 0x80 to 0x9F equal their Unicode value, as in Latin-1.
unsigned UnicodeOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c; }

// Besides ASCII letters, a fixed set of bytes in 0x80 to 0xBF counts, plus everything from 0xC0 up
// except 0xD7 and 0xF7.
bool IsLetter1252(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x83: case 0x88: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E:
    case 0x9F: case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  }
}

}  // namespace

namespace native {

// 'a' gives 'A', 0x9A gives 0x8A, 0xFF gives 0x9F and 0xE0 gives 0xC0. 0xDF, 0xF7 and every other
// byte stay unchanged.
unsigned char Upper1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;
  if (c == 0xFF) return 0x9F;
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return c - 32;
  return c;
}

// The inverse of Upper1252 over the same pairs; 0xD7 and 0xDF stay unchanged.
unsigned char Lower1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;
  if (c == 0x9F) return 0xFF;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Each byte is lowered, then compared by Unicode value, so "abc" against "ABD" gives -1. When one
// name is a prefix of the other, the shorter sorts first: "Run" before "RunOnce".
int CompareNames(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = UnicodeOf(Lower1252(static_cast<unsigned char>(a[i])));
    const unsigned y = UnicodeOf(Lower1252(static_cast<unsigned char>(b[i])));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Equal names always have equal sizes, so unequal sizes answer false without the loop.
bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareNames(a, b) == 0; }

// Each wide character is looked up among the bytes 1 to 255, a linear search per character. Byte 0
// is never tried, so a wide zero makes the call fail, leaving text with the bytes converted so
// far.
bool Narrow1252(const WCHAR* wide, size_t length, std::string* text) {
  text->clear();
  for (size_t i = 0; i < length; ++i) {
    const unsigned w = unsigned(wide[i]);
    int byte = -1;
    for (unsigned c = 1; c < 256 && byte < 0; ++c)
      if (UnicodeOf(static_cast<unsigned char>(c)) == w) byte = int(c);
    if (byte < 0) return false;
    text->push_back(char(byte));
  }
  return true;
}

}  // namespace native

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }
// The ANSI calls here treat text as code page 1252.
UINT GetACP() { return 1252; }

BOOL IsCharAlphaA(CHAR c) { return IsLetter1252(static_cast<unsigned char>(c)); }

LPSTR CharUpperA(LPSTR text) {
  // A value below 0x10000 is one character, not a pointer.
  if (IS_INTRESOURCE(text))
    return reinterpret_cast<LPSTR>(
        static_cast<uintptr_t>(native::Upper1252(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(text)))));
  // Upper-cases each byte in place up to the zero and returns the same pointer.
  for (char* c = text; *c; ++c) *c = char(native::Upper1252(static_cast<unsigned char>(*c)));
  return text;
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
  // Plain byte order after treating null as empty, unlike lstrcmpiA, which lowers letters and
  // compares by Unicode value.
  const int order = std::strcmp(a ? a : "", b ? b : "");
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int lstrlenA(LPCSTR text) { return text ? int(std::strlen(text)) : 0; }

int lstrcmpiA(LPCSTR a, LPCSTR b) { return native::CompareNames(a ? a : "", b ? b : ""); }

// Only CP_ACP and the MB_ERR_INVALID_CHARS flag are accepted. Every byte has a Unicode value, so
// the text itself never makes this fail.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, WCHAR* wide, int capacity) {
  if (codePage != CP_ACP || (flags & ~DWORD(MB_ERR_INVALID_CHARS)) || !text)
    return native::Fail(ERROR_INVALID_PARAMETER, 0);
  // A negative length counts the zero too, so "ab" with -1 gives 3. A capacity of 0 only asks for
  // that count.
  const int count = length < 0 ? int(std::strlen(text)) + 1 : length;
  if (capacity == 0) return count;
  if (count > capacity) return native::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
  for (int i = 0; i < count; ++i) wide[i] = WCHAR(UnicodeOf(static_cast<unsigned char>(text[i])));
  return count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int length, LPSTR text, int capacity,
                        LPCSTR, BOOL* usedDefault) {
  if (codePage != CP_ACP || (flags & ~DWORD(WC_NO_BEST_FIT_CHARS)) || !wide)
    return native::Fail(ERROR_INVALID_PARAMETER, 0);
  // Counts the same way as MultiByteToWideChar: a negative length adds one for the zero.
  int count = length;
  if (count < 0)
    for (count = 0; wide[count];) ++count;
  if (length < 0) ++count;
  if (capacity == 0) return count;
  if (count > capacity) return native::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
  if (usedDefault) *usedDefault = FALSE;
  for (int i = 0; i < count; ++i) {
    std::string one;
    // A character with no byte becomes '?' and sets *usedDefault. A zero is handled apart because
    // Narrow1252 never maps it.
    if (native::Narrow1252(wide + i, 1, &one)) {
      text[i] = one[0];
    } else if (wide[i] == 0) {
      text[i] = '\0';
    } else {
      text[i] = '?';
      if (usedDefault) *usedDefault = TRUE;
    }
  }
  return count;
}

BOOLEAN RtlGenRandom(void* buffer, ULONG length) {
  // Succeeds only when one call filled the whole buffer.
  return getrandom(buffer, length, 0) == ssize_t(length);
}

int wsprintfA(LPSTR output, LPCSTR format, ...) {
  // The platform writes at most 1024 characters.
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(output, 1024, format, args);
  va_end(args);
  // vsnprintf returns the length the text would have had. It is clipped to the 1023 characters
  // that fit with the zero, so 1500 formatted characters give 1023.
  return written < 0 ? 0 : written > 1023 ? 1023 : written;
}

namespace {

// The system's texts of the errors that file and registry calls report.
struct SystemMessage {
  DWORD id;
  const char* text;
};
// Only these ids are known; any other gives ERROR_MR_MID_NOT_FOUND.
const SystemMessage kSystemMessages[] = {
    {ERROR_FILE_NOT_FOUND, "File not found."},
    {ERROR_PATH_NOT_FOUND, "Path not found."},
    {ERROR_ACCESS_DENIED, "Access denied."},
    {ERROR_INVALID_HANDLE, "Invalid handle."},
    {ERROR_INVALID_DATA, "Invalid data."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_GEN_FAILURE, "General failure."},
    {ERROR_SHARING_VIOLATION, "Sharing violation."},
    {ERROR_HANDLE_DISK_FULL, "Disk full."},
    {ERROR_FILE_EXISTS, "File exists."},
    {ERROR_INVALID_PARAMETER, "Invalid parameter."},
    {ERROR_INVALID_NAME, "Invalid name."},
    {ERROR_ALREADY_EXISTS, "File already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The name is too long."},
    {ERROR_CHILD_MUST_BE_VOLATILE, "Cannot create a stable subkey under a volatile parent key."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "Resource type not found."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "Resource name not found."},
};

}  // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD id, DWORD, LPSTR buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) return native::Fail(ERROR_INVALID_PARAMETER, DWORD(0));
  for (const SystemMessage& message : kSystemMessages) {
    if (message.id != id) continue;
    // "Invalid data." has 13 characters, so length is 15. size must be at least 16 to leave room
    // for the zero, and 15 is returned.
    const size_t length = std::strlen(message.text) + 2;  // with the line break
    if (length >= size) return native::Fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
    std::memcpy(buffer, message.text, length - 2);
    std::memcpy(buffer + length - 2, "\r\n", 3);
    return DWORD(length);
  }
  return native::Fail(ERROR_MR_MID_NOT_FOUND, DWORD(0));
}
