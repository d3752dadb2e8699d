// ScanVendorSubtree over registries built from the fuzz input, in all three
// hives: the walk ends, reads each key a bounded number of times, leaves no
// key open, resets its value cursor and keeps the candidate list sound.
#include "discovery/registry_scan.h"
#include "registry_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::StartRegistryRun();
  fuzz::Input input(data, size);

  const char* const pathPatterns[] = {"", "photoshop", "paint", "xarax", "default", "plug"};
  const char* const namePatterns[] = {"install", "path", "location"};
  const char* const suffixes[] = {"\\plug-ins", "", "\\Quenwold\\x"};
  const char* pathPattern = input.Pick(pathPatterns);
  const char* namePattern = input.Flag() ? input.Pick(namePatterns) : nullptr;
  std::string suffix = input.Flag() ? std::string(input.Pick(suffixes)) : input.Text(200);
  const bool withSuffix = input.Flag();

  fuzz::TreeSize tree;
  const HKEY hives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
  for (HKEY hive : hives) {
    if (!input.Flag()) continue;
    std::vector<std::string> base = {"software", "fz"};
    if (hive == HKEY_USERS) base.insert(base.begin(), input.Flag() ? ".default" : "other");
    fuzz::BuildTree(input, hive, base, 60, &tree);
  }

  const uint32_t opensBefore = registryOpenCount;
  ScanVendorSubtree("software", "fz", pathPattern, namePattern, withSuffix ? suffix.c_str() : nullptr);
  const uint32_t opens = registryOpenCount - opensBefore;
  FUZZ_CHECK(opens <= tree.values + 3 * tree.keys + 6, "too many reads: " + std::to_string(opens));
  FUZZ_CHECK(valueCursor == 0, "value cursor left at " + std::to_string(valueCursor));
  fuzz::CheckCandidateList();
  fuzz::CheckNothingLeftBehind(0, 0);
  return 0;
}
