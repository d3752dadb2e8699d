// Discovery run: the vendor scans come first, so their folders head the list.
#include "discovery/discovery_run.h"

#include "platform/platform.h"

#include "discovery/candidate_list.h"
#include "discovery/host_probes.h"
#include "discovery/path_text.h"
#include "discovery/registry_scan.h"

namespace {

struct VendorScan {
  const char* vendorWord;
  const char* pathPattern;
};

const VendorScan kVendorScans[] = {
    {"quenwold", ""}, {"adobe", "photoshop"}, {"corel", "paint"}, {"jasc", "paint"}, {"xara", "xarax"},
};

void ProbeProgramPath(char* workPath) {
  if (ProbeHostFolder(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                      "fireworks.exe", workPath, kWorkPathSize) &&
      JoinPath(workPath, kWorkPathSize, "plug-ins", nullptr)) {
    AddCandidateFolder(workPath, kWorkPathSize, registryView);
  }
}

}  // namespace

void RunDiscovery(char* workPath) {
  registryView = KEY_WOW64_32KEY;
  for (const VendorScan& scan : kVendorScans)
    ScanVendorSubtree("software", scan.vendorWord, scan.pathPattern, nullptr, nullptr);

  ProbeProgramPath(workPath);
  if (ProbeHostFolder(HKEY_CLASSES_ROOT, "PI3.Image", "shell\\open\\command", workPath, kWorkPathSize) &&
      JoinPath(workPath, kWorkPathSize, "plugin", nullptr)) {
    AddCandidateFolder(workPath, kWorkPathSize);
  }
  if (ProbeHostFolder(HKEY_CLASSES_ROOT, "PainterFile", "shell\\open\\command", workPath, kWorkPathSize) &&
      JoinPath(workPath, kWorkPathSize, "painter.set", nullptr)) {
    ScanSettingsFile(workPath);
  }
}

void RunDiscoveryIn64BitView(char* workPath) {
  registryView = KEY_WOW64_64KEY;
  for (const VendorScan& scan : kVendorScans)
    ScanVendorHive(HKEY_LOCAL_MACHINE, "software", scan.vendorWord, scan.pathPattern, nullptr, nullptr);
  ProbeProgramPath(workPath);
  registryView = KEY_WOW64_32KEY;
}
