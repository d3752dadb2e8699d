// Probes for image editors that keep no plug-in folder value under a vendor
// key: the folder of a registered program, and the folder record of a
// settings file.
#pragma once
#include "platform/platform.h"

#include <cstddef>

struct DiscoveryPass;

// Reads the default value of <baseKey>\<subKey> (a program path or an open
// command) and returns `output` holding the program's folder, or null when
// there is none or the key path or the folder does not fit.
// HKEY_LOCAL_MACHINE is read in `view`. `program` (MAX_PATH characters, may
// be null) gets the program's path up to its ".exe", or is left empty.
char* ProbeHostFolder(HKEY hive, const char* baseKey, const char* subKey, char* output,
                      size_t outputCapacity, REGSAM view = KEY_WOW64_32KEY, char* program = nullptr);

// Offers the folder of the first valid folder record in the file to the
// candidate list; with a pass, with `program` as its editor's program.
void ScanSettingsFile(const char* path, DiscoveryPass* pass = nullptr, const char* program = nullptr);
