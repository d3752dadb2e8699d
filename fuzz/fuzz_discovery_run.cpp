// The whole discovery run over registries and a painter.set built from the
// fuzz input: the five vendor subtrees in their hives, the program path and
// open commands of the host probes, and the settings file they lead to;
// then the second run of a payload with 64-bit modules.
#include <memory>

#include "discovery/discovery_run.h"
#include "discovery/registry_scan.h"
#include "registry_builder.h"

namespace {

const char* const kVendors[] = {"quenwold", "adobe", "corel", "jasc", "xara"};

std::string Command(fuzz::Input& input) {
  switch (input.Number(3)) {
    case 0:
      return std::string("\"") + input.Pick(fuzz::kFolders) + "\\editor.exe\" \"%1\"";
    case 1:
      return "C:\\Paint\\Painter.exe " + input.Text(40);
    case 2:
      return input.Pick(fuzz::kFolders) + input.Text(260);
    default:
      return input.Text(300);
  }
}

void PutDefault(fuzz::Input& input, HKEY hive, const std::vector<std::string>& key) {
  if (!input.Flag()) return;
  std::string data = Command(input);
  if (input.Flag()) data += '\0';
  const DWORD type = input.Flag() ? REG_SZ : REG_EXPAND_SZ;
  native::PutValue(hive, key, "", type, data.data(), data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::StartRegistryRun();
  fuzz::Input input(data, size);

  fuzz::TreeSize tree;
  const int trees = int(input.Number(4));
  for (int i = 0; i < trees; ++i) {
    const HKEY hives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    const HKEY hive = input.Pick(hives);
    std::vector<std::string> base = {"Software", input.Pick(kVendors)};
    if (hive == HKEY_USERS) base.insert(base.begin(), ".DEFAULT");
    fuzz::BuildTree(input, hive, base, 40, &tree);
  }
  PutDefault(input, HKEY_LOCAL_MACHINE,
             {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "App Paths", "fireworks.exe"});
  PutDefault(input, HKEY_CLASSES_ROOT, {"PI3.Image", "shell", "open", "command"});
  PutDefault(input, HKEY_CLASSES_ROOT, {"PainterFile", "shell", "open", "command"});
  const std::string settings = input.Bytes(input.left());
  HANDLE file = CreateFileA("C:\\Paint\\painter.set", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(file, settings.data(), DWORD(settings.size()), &written, nullptr);
  CloseHandle(file);
  native::ClearFileChanges();

  std::unique_ptr<char[]> workPath(new char[kWorkPathSize]);
  workPath[0] = '\0';
  // The 64-bit view first, as for 64-bit modules on 64-bit Windows (the
  // stand-in has one registry for both views), then the whole run: still
  // each folder once, the pass left in the 32-bit view.
  std::unique_ptr<DiscoveryPass> pass(new DiscoveryPass);
  RunDiscoveryIn64BitView(workPath.get(), *pass);
  FUZZ_CHECK(std::memchr(workPath.get(), '\0', kWorkPathSize) != nullptr, "work path not terminated");
  FUZZ_CHECK(valueCursor == 0, "value cursor left set");
  FUZZ_CHECK(pass->view == KEY_WOW64_32KEY, "the 64-bit view left set");
  fuzz::CheckCandidateList(pass.get());
  fuzz::CheckNothingLeftBehind(0, 0);

  RunDiscovery(workPath.get(), pass.get());
  FUZZ_CHECK(std::memchr(workPath.get(), '\0', kWorkPathSize) != nullptr, "work path not terminated");
  FUZZ_CHECK(valueCursor == 0, "value cursor left set");
  fuzz::CheckCandidateList(pass.get());
  fuzz::CheckNothingLeftBehind(0, 0);
  return 0;
}
