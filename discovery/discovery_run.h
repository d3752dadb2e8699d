// The discovery run of the installer dialog's start: the vendor subtree
// scans, then the host probes, all filling the candidate list.
#pragma once
#include "base/folder_slot.h"

constexpr int kWorkPathSize = 404;
static_assert(kWorkPathSize >= kFolderTextSize + 1,
              "workPath takes a folder text and the backslash AddCandidateFolder may add to it");

// workPath: the caller's scratch text of kWorkPathSize characters; it holds
// the last probe's text afterwards. Reads the 32-bit registry view, where
// the shipped 32-bit installer has always looked, whichever build runs.
void RunDiscovery(char* workPath);

// After RunDiscovery, on 64-bit Windows: the vendor scans and the program
// path probe again, in the 64-bit view of HKEY_LOCAL_MACHINE, where 64-bit
// editors keep their keys. The user's hives and the file classes are the
// same in both views and are not read again. Folders listed already stay
// where they are.
void RunDiscoveryIn64BitView(char* workPath);
