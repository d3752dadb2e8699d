// Helpers for the discovery tests: the candidate list as plain values.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "discovery/candidate_list.h"

namespace testing_support {

struct Listed {
  std::string path;
  int appendMakerFolder;
  bool operator==(const Listed& other) const {
    return path == other.path && appendMakerFolder == other.appendMakerFolder;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Listed& entry) {
  return out << '{' << entry.path << ", " << entry.appendMakerFolder << '}';
}

inline void ResetCandidateList() {
  for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
}

// The registry views a pass recorded beside the filled slots.
inline std::vector<uint32_t> ListedViews(const DiscoveryPass& pass) {
  std::vector<uint32_t> views;
  for (int i = 0; i < kFolderSlotCount && candidateList[i].path[0]; ++i) views.push_back(pass.origins[i].machineViews);
  return views;
}

// The programs a pass recorded beside the filled slots.
inline std::vector<std::string> ListedPrograms(const DiscoveryPass& pass) {
  std::vector<std::string> programs;
  for (int i = 0; i < kFolderSlotCount && candidateList[i].path[0]; ++i) programs.push_back(pass.origins[i].program);
  return programs;
}

// The filled slots, read the way the dialog reads them, followed by one
// "<slot after a free one is in use>" entry for every slot after the first
// free one that is not in its initial state, so that comparing with the
// expected list also checks that nothing was written behind the run.
inline std::vector<Listed> ListedCandidatesAndStraySlots() {
  std::vector<Listed> listed;
  int i = 0;
  for (; i < kFolderSlotCount && candidateList[i].path[0]; ++i)
    listed.push_back({candidateList[i].path, int(candidateList[i].appendMakerFolder)});
  for (; i < kFolderSlotCount; ++i) {
    if (candidateList[i].path[0] || candidateList[i].appendMakerFolder != 1)
      listed.push_back({"<slot after a free one is in use>", -1});
  }
  return listed;
}

}  // namespace testing_support
