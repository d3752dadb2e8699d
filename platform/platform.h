// The platform as the installer core and discovery see it. The Windows
// builds take the real one; the native build (sanitizers, fuzzing) takes the
// small stand-in under platform/native/, which keeps the behaviour this code
// relies on: an in-memory registry, a sandbox folder as drive C:, the
// Western European code page and a resource table.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <ntsecapi.h>  // RtlGenRandom
#else
#include "platform/native/win32_native.h"
#endif
