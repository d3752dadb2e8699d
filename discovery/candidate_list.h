// The plug-in folders that discovery finds: at most 20, normalised, without
// duplicates, in the order found. The dialog lists the filled slots from the
// first up to the first free one.
#pragma once
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

#include "base/folder_slot.h"

extern CandidateFolder candidateList[kFolderSlotCount];

// What the registry said about a listed folder's editor.
struct FolderOrigin {
  // The views of HKEY_LOCAL_MACHINE that named the folder (KEY_WOW64_32KEY,
  // KEY_WOW64_64KEY or both); 0 for a folder named only elsewhere (the
  // user's hives, file classes, a settings file).
  uint32_t machineViews = 0;
  // The editor's program (or its program folder) as the registry names it
  // beside the folder; empty when it names none.
  char program[MAX_PATH] = {};
};

// One discovery: owned by its caller and handed down to every scan and
// probe, with what they found beside the candidate list.
struct DiscoveryPass {
  REGSAM view = KEY_WOW64_32KEY;  // the view HKEY_LOCAL_MACHINE is read in
  FolderOrigin origins[kFolderSlotCount];  // beside each slot of the list
  // Asked before a folder takes a free slot: a folder that would get
  // nothing must not take a place another one needs. Null: every folder.
  bool (*accept)(const char* folder, const FolderOrigin& origin, const void* context) = nullptr;
  const void* context = nullptr;
};

// Tests the text for an existing folder, normalises it in place and adds it
// unless it is already listed or the list is full. `capacity` is the size of
// the caller's buffer, which needs room for one more character.
// With a pass: `machineKey` says the text was read from HKEY_LOCAL_MACHINE
// (in pass->view), `program` is the editor's program named beside it (or
// null). A folder listed already takes on the view, and the program when it
// had none.
void AddCandidateFolder(char* text, size_t capacity, DiscoveryPass* pass = nullptr, bool machineKey = false,
                        const char* program = nullptr);
