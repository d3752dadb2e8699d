// The discovery run of the installer dialog's start: the vendor subtree
// scans, then the host probes, all filling the candidate list.
#pragma once
#include "base/folder_slot.h"

constexpr int kWorkPathSize = 404;
static_assert(kWorkPathSize >= kFolderTextSize + 1,
              "workPath takes a folder text and the backslash AddCandidateFolder may add to it");

// workPath: the caller's scratch text of kWorkPathSize characters; it holds
// the last probe's text afterwards.
void RunDiscovery(char* workPath);
