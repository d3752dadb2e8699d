// The maker's registry keys, opened so that a link someone else made on the
// way is refused rather than followed.
#pragma once
#include "platform/platform.h"

// Opens or creates `subKey` ("Software\\Maker\\Product") below the hive,
// its levels below "Software" one by one as they stand: a level that is a
// registry link is refused, not followed. `view`: KEY_WOW64_32KEY or 0.
LONG CreateKeyFollowingNoLink(HKEY hive, const char* subKey, REGSAM view, HKEY* result);
