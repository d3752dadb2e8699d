// Shared by the native stand-ins.
#pragma once
#include <string>

#include "platform/native/win32_native.h"

namespace native {

unsigned char Upper1252(unsigned char c);
unsigned char Lower1252(unsigned char c);
// Case-insensitive order of names as the registry keeps them: lower case,
// compared as the characters' Unicode values.
int CompareNames(const std::string& a, const std::string& b);
bool SameName(const std::string& a, const std::string& b);
// Wide text back to code page 1252; false when a character has no byte.
bool Narrow1252(const WCHAR* wide, size_t length, std::string* text);

void NoteFileChange(const std::string& what);

// Sets the thread's last error and returns the value to report with it.
template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace native
