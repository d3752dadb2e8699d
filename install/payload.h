// Installing what the executable carries: every RT_PAYLOAD resource is
// written into the chosen folder as a file with its decoded name, or, for
// preset blocks, stored as binary values under the maker's registry keys.
#pragma once
#include "platform/platform.h"
#include "install/payload_name.h"
#include "install/install_record.h"
#include "install/safe_write.h"
#include "base/folder_slot.h"
#include "base/module_arch.h"

constexpr int kComponentSlotCount = 14;
constexpr int kComponentKeySize = 40;  // 39 characters and the NUL
static_assert(kComponentKeySize <= kFolderTextSize, "a component key fits an exclusion slot");

// One installable component as the dialog hands it over.
struct PayloadComponent {
  bool present = false;
  char key[kComponentKeySize] = {};  // in decoded form, e.g. "Tesserella3D"
  int value = 0;                     // 0: deselected
};

// What went wrong first, when InstallPayload returns false.
struct InstallFailure {
  bool folderUnusable = false;  // the folder could be neither entered nor created
  // A running program holds the old copy of `fileName` so that it cannot
  // even be moved aside: trying again once it has ended may work.
  bool inUse = false;
  // An entry to be installed (`fileName`) failed its check: the installer
  // itself is damaged, and nothing was written.
  bool damaged = false;
  // The decoded name of the first entry that was not installed; empty when
  // the folder was unusable or the executable carries no payload at all.
  char fileName[MAX_PATH] = {};
  // For preset records that reached neither hive: the key they were meant
  // for (under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE); null for a file.
  const char* registryKey = nullptr;
  DWORD error = 0;  // the system's error code of that failure
  // Where an old copy had to be kept when it could not get its name back
  // (the folder then differs from before by that name); empty otherwise.
  char keptAside[kOutputPathSize] = {};
};

extern char targetFolder[kFolderTextSize];

extern CandidateFolder exclusionList[kFolderSlotCount];

// Old copies that a running program still held loaded: moved aside, their
// removal left to the next restart.
struct LeftForRestart {
  int count = 0;
  char fileName[MAX_PATH] = {};          // the first such file's name
  char asidePath[kOutputPathSize] = {};  // where its old copy now is
  // The removal of one of them could not be scheduled: it stays aside
  // until someone deletes it.
  bool kept = false;
};

// Records the keys of the deselected components in place of an earlier
// attempt's and installs every payload entry into the held folder, as one
// step: every file or none. Returns true only when every entry was
// installed. On false, `failure` (when given) says what failed first; the
// folder then holds what it held before, but for two cases the failure
// names: an old copy that could not get its name back (keptAside), and
// preset records that reached neither hive (registryKey), which are stored
// only after every file is in place. `modules`: the module
// architectures (kModulesX86 ...) that go into the folder (ModulesForFolder
// says which); entries that are no module go in any case. `left` (when
// given) tells of the old copies still in use. `placed` (when given) lists
// the files placed by a successful installation, for its record.
bool InstallPayload(const HeldFolder& folder, const PayloadComponent components[kComponentSlotCount],
                    InstallFailure* failure, unsigned modules = kModulesAll, LeftForRestart* left = nullptr,
                    PlacedFiles* placed = nullptr);

void AddExclusion(const char* key);

// `param`: the module architectures to install.
BOOL CALLBACK PayloadExtractor(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);

// Stores one binary value under subKey in HKEY_CURRENT_USER and then in
// HKEY_LOCAL_MACHINE. Returns 0 when at least one hive took it, otherwise
// the system's error code.
DWORD WriteSharedSetting(const char* valueName, const char* subKey, const BYTE* data, DWORD size);
