// The discovery run of the installer dialog's start: the vendor subtree
// scans, then the host probes, all filling the candidate list.
#pragma once
#include "base/folder_slot.h"
#include "discovery/candidate_list.h"

constexpr int kWorkPathSize = 404;
static_assert(kWorkPathSize >= kFolderTextSize + 1,
              "workPath takes a folder text and the backslash AddCandidateFolder may add to it");

// workPath: the caller's scratch text of kWorkPathSize characters; it holds
// the last probe's text afterwards. Reads the 32-bit registry view, where
// the shipped 32-bit installer has always looked, whichever build runs.
// With a pass, each folder is recorded with its views and program there,
// and offered to its filter.
void RunDiscovery(char* workPath, DiscoveryPass* pass = nullptr);

// On 64-bit Windows: the vendor scans and the program path probe in the
// 64-bit view of HKEY_LOCAL_MACHINE, where 64-bit editors keep their keys.
// The user's hives and the file classes are the same in both views and are
// read by RunDiscovery alone. Run before RunDiscovery, today's editors lead
// the list; a folder listed already only takes on the view. Leaves the
// pass in the 32-bit view.
void RunDiscoveryIn64BitView(char* workPath, DiscoveryPass& pass);
