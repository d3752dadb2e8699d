// The native build's side of the test helpers: folders of the sandbox drive
// listed and removed on the host, registry trees removed from the
// stand-in registry.
#include <algorithm>
#include <filesystem>

#include "platform/native/native_sandbox.h"
#include "test_support.h"

namespace testing_support {

void RemoveTree(const std::string& path) {
  std::string host;
  if (!native::HostPath(path.c_str(), &host)) return;
  std::error_code ignored;
  std::filesystem::remove_all(host, ignored);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::string host;
  std::error_code error;
  if (!native::HostPath(path.c_str(), &host)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(host, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void DeleteRegistryTree(HKEY hive, const char* subKey) { native::DeleteKeyTree(hive, subKey); }

size_t OpenHandleCount() {
  size_t descriptors = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++descriptors;
  return descriptors + size_t(native::OpenKeyCount());
}

// Only the file name counts when a test loads one of its payload modules.
std::string TestDirectory() { return "C:\\tests\\"; }

}  // namespace testing_support
