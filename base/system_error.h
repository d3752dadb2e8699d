// The system's own words for an error code, for messages shown to the user.
#pragma once
#include <windows.h>

#include <cstddef>

// Writes the system's text for `error` into `text`, without the line break
// the system ends it with; "Error <code>." when the system has none. The
// text is cut to fit: it only ever ends a message.
void SystemErrorText(DWORD error, char* text, size_t capacity);
