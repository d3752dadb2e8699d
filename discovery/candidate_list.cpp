// Candidate folder list. A folder at or below the maker's own folder is
// recorded as the host folder above it, because the dialog appends the
// maker's folder to every entry but the iGrafx ones.
#include "discovery/candidate_list.h"

#include "platform/platform.h"

#include <cstring>

#include "base/bounded_text.h"
#include "discovery/path_text.h"

CandidateFolder candidateList[kFolderSlotCount];

void AddCandidateFolder(char* text, size_t capacity, DiscoveryPass* pass, bool machineKey, const char* program) {
  if (!TrimToExistingFolder(text)) return;
  // Only a full drive path names the same folder whatever the current folder
  // is (C:/x as well as C:\x; C:x is relative); and the platform's own
  // spelling of the folder keeps C:\a\..\b, C:\b., C:/b and C:\b from being
  // listed as four folders.
  if (!IsCharAlphaA(text[0]) || text[1] != ':' || (text[2] != '\\' && text[2] != '/')) return;
  char folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  if (length <= 3 || length >= sizeof folder || !CopyText(text, capacity, folder)) return;
  LowerAscii(text);
  char* maker = std::strstr(text, "quen");
  // Cutting the maker's folder off C:\Quenwold leaves the drive root. It is
  // kept: the dialog lists it with the maker's folder appended (the flag
  // stays set, as "igrafx" cannot remain), so the entry is C:\Quenwold\ and
  // never the bare root.
  if (maker && maker > text && maker[-1] == '\\') *maker = '\0';
  const bool igrafx = std::strstr(text, "igrafx") != nullptr;
  EnsureTrailingBackslash(text, capacity);
  CapitalizeWords(text);

  FolderOrigin origin;
  if (pass && machineKey) origin.machineViews = uint32_t(pass->view);
  if (pass && program && !CopyText(origin.program, sizeof origin.program, program)) origin.program[0] = '\0';

  for (int i = 0; i < kFolderSlotCount; ++i) {
    CandidateFolder& slot = candidateList[i];
    if (slot.path[0] == '\0') {
      if (pass && pass->accept && !pass->accept(text, origin, pass->context)) return;
      // A folder whose text would be cut names another folder: leave it out.
      if (!CopyText(slot.path, sizeof slot.path, text)) {
        slot.path[0] = '\0';
        return;
      }
      if (igrafx) slot.appendMakerFolder = 0;
      if (pass) pass->origins[i] = origin;
      return;
    }
    if (lstrcmpA(slot.path, text) == 0) {
      if (pass) {
        FolderOrigin& listed = pass->origins[i];
        listed.machineViews |= origin.machineViews;
        if (!listed.program[0]) CopyText(listed.program, sizeof listed.program, origin.program);
      }
      return;
    }
  }
}
