// Discovery run: the vendor scans come first, so their folders head the list.
#include "discovery/discovery_run.h"

#include "platform/platform.h"

#include "discovery/candidate_list.h"
#include "discovery/host_probes.h"
#include "discovery/path_text.h"
#include "discovery/registry_scan.h"

namespace {

// One vendor scan: both texts go unchanged to ScanVendorSubtree and ScanVendorHive.
struct VendorScan {
  const char* vendorWord;
  const char* pathPattern;
};

// The list keeps the order found, so this order is the order listed.
const VendorScan kVendorScans[] = {
    {"quenwold", ""}, {"adobe", "photoshop"}, {"corel", "paint"}, {"jasc", "paint"}, {"xara", "xarax"},
};

// The folder of fireworks.exe's App Paths entry plus "plug-ins", tagged as read in the pass's
// view; a path too long to join adds nothing.
void ProbeProgramPath(char* workPath, DiscoveryPass* pass) {
  char program[MAX_PATH];
  if (ProbeHostFolder(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                      "fireworks.exe", workPath, kWorkPathSize, pass ? pass->view : KEY_WOW64_32KEY, program) &&
      JoinPath(workPath, kWorkPathSize, "plug-ins", nullptr)) {
    AddCandidateFolder(workPath, kWorkPathSize, pass, true, program);
  }
}

}  // namespace

void RunDiscovery(char* workPath, DiscoveryPass* pass) {
  // Folders read from HKEY_LOCAL_MACHINE are tagged with this view, so it must be set before the
  // scans.
  if (pass) pass->view = KEY_WOW64_32KEY;
  for (const VendorScan& scan : kVendorScans)
    ScanVendorSubtree("software", scan.vendorWord, scan.pathPattern, nullptr, nullptr, pass);

  ProbeProgramPath(workPath, pass);
  // ProbeHostFolder empties program first, so the second probe never keeps the first's.
  char program[MAX_PATH];
  // No machine key: folders found through file classes carry no view.
  if (ProbeHostFolder(HKEY_CLASSES_ROOT, "PI3.Image", "shell\\open\\command", workPath, kWorkPathSize,
                      KEY_WOW64_32KEY, program) &&
      JoinPath(workPath, kWorkPathSize, "plugin", nullptr)) {
    AddCandidateFolder(workPath, kWorkPathSize, pass, false, program);
  }
  if (ProbeHostFolder(HKEY_CLASSES_ROOT, "PainterFile", "shell\\open\\command", workPath, kWorkPathSize,
                      KEY_WOW64_32KEY, program) &&
      JoinPath(workPath, kWorkPathSize, "painter.set", nullptr)) {
    ScanSettingsFile(workPath, pass, program);
  }
}

void RunDiscoveryIn64BitView(char* workPath, DiscoveryPass& pass) {
  pass.view = KEY_WOW64_64KEY;
  for (const VendorScan& scan : kVendorScans)
    ScanVendorHive(HKEY_LOCAL_MACHINE, "software", scan.vendorWord, scan.pathPattern, nullptr, nullptr, &pass);
  ProbeProgramPath(workPath, &pass);
  // Otherwise later additions through this pass would be tagged 64-bit.
  pass.view = KEY_WOW64_32KEY;
}
