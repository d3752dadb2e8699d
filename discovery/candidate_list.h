// The plug-in folders that discovery finds: at most 20, normalised, without
// duplicates, in the order found. The dialog lists the filled slots from the
// first up to the first free one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/folder_slot.h"

extern CandidateFolder candidateList[kFolderSlotCount];
// Beside each slot: the registry views of HKEY_LOCAL_MACHINE its folder was
// read in (KEY_WOW64_32KEY, KEY_WOW64_64KEY or both); 0 for a folder that
// came only from elsewhere (the user's hives, file classes, a settings file).
extern uint32_t candidateMachineViews[kFolderSlotCount];

// Tests the text for an existing folder, normalises it in place and adds it
// unless it is already listed or the list is full. `capacity` is the size of
// the caller's buffer, which needs room for one more character.
// `machineView`: the view of HKEY_LOCAL_MACHINE the text was read in, or 0;
// a folder listed already takes it on as well.
void AddCandidateFolder(char* text, size_t capacity, uint32_t machineView = 0);
