// The payload's integrity. The packer records the CRC-32 of every payload
// entry as an RT_PAYLOAD_SUM resource of the entry's name; an installer
// damaged on its way to the user (a broken download, a bad disk) finds out
// before it writes anything, instead of putting a damaged plug-in over a
// working one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// CRC-32 as zip computes it (reflected, polynomial 0xEDB88320). `crc`, the
// sum of the bytes before these, lets a caller feed the bytes in pieces.
uint32_t PayloadCrc32(const void* bytes, size_t size, uint32_t crc = 0);

// Checks every RT_PAYLOAD entry of `module` that is to be installed: named
// (a numeric id is no file), not excluded by `excluded` (given the decoded
// name) and, when it is a module, of an architecture in `modules`. Returns
// false when one has no sum or a sum its bytes do not match, with that
// entry's decoded name in `damagedName`. Entries that cannot be read at
// all are left to the installation to report.
bool CheckPayloadSums(HMODULE module, bool (*excluded)(const char* decoded), unsigned modules, char* damagedName,
                      size_t capacity);
