// The test helpers that work the same on Windows and on the native build.
#include "test_support.h"

#include <gtest/gtest.h>

namespace testing_support {

// Each name gets a fresh folder under C:\qwtest. The parent is made if missing, any tree left from
// an earlier run is removed, then the folder is created. path_ ends in a backslash so names can be
// appended.
ScratchFolder::ScratchFolder(const std::string& name) : path_("C:\\qwtest\\" + name + "\\") {
  CreateDirectoryA("C:\\qwtest", nullptr);
  RemoveTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
  // A folder that is the current directory cannot be removed.
  SetCurrentDirectoryA("C:\\");
  RemoveTree(path_);
}

// Creates every missing level. If the folder is still absent it fails the running test without
// stopping it, and returns the path anyway.
std::string ScratchFolder::Folder(const std::string& relative) const {
  const std::string path = path_ + relative;
  EXPECT_TRUE(CreateFolderPath(path)) << path;
  return path;
}

bool FolderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing file gives an empty vector, and a short read is trimmed to the bytes actually read.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr);
  bytes.resize(size);
  DWORD read = 0;
  if (size) ReadFile(file, bytes.data(), size, &read, nullptr);
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Returns a copy of the resource's bytes; a missing resource or a failed lock gives an empty
// vector.
std::vector<unsigned char> ResourceBytes(HMODULE module, const char* name, const char* type) {
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return {};
  DWORD size = SizeofResource(module, found);
  const unsigned char* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  if (!bytes) return {};
  return std::vector<unsigned char>(bytes, bytes + size);
}

// HKEY_LOCAL_MACHINE is opened in the 32-bit registry view unless a test changes this. ViewOf adds
// no view flag for other hives.
REGSAM registryTestView = KEY_WOW64_32KEY;

REGSAM ViewOf(HKEY hive) { return hive == HKEY_LOCAL_MACHINE ? registryTestView : 0; }

bool ReadRegistryValue(HKEY hive, const char* subKey, const char* name, DWORD* type,
                       std::vector<unsigned char>* data) {
  HKEY key;
  if (RegOpenKeyExA(hive, subKey, 0, KEY_READ | ViewOf(hive), &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query, with no buffer, only reads the size. The second fills a buffer of that size
  // and trims it to the size returned.
  LONG status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    data->resize(size);
    status = RegQueryValueExA(key, name, nullptr, type, data->data(), &size);
    data->resize(size);
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool CreateFolderPath(const std::string& path) {
  // Searching from index 3 skips the drive root: for C:\a\b it creates C:\a and then the whole
  // path. Errors along the way are ignored, and only the final FolderExists decides.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryA(path.c_str(), nullptr);
  return FolderExists(path);
}

namespace {

// Creates the path one level at a time: the platform's ANSI calls refuse a
// long path given whole, and some tests need keys with long paths.
HKEY CreateKeyPath(HKEY hive, const char* subKey) {
  HKEY current = hive;
  std::string rest = subKey;
  while (true) {
    const size_t slash = rest.find('\\');
    const std::string name = rest.substr(0, slash);
    HKEY next;
    LONG status = RegCreateKeyExA(current, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS | ViewOf(hive),
                                  nullptr, &next, nullptr);
    // Each intermediate handle is closed once its child is open, and the hive itself is never
    // closed.
    if (current != hive) RegCloseKey(current);
    if (status != ERROR_SUCCESS) return nullptr;
    current = next;
    // The last level's handle is returned open, and the caller must close it.
    if (slash == std::string::npos) return current;
    rest = rest.substr(slash + 1);
  }
}

}  // namespace

bool CreateRegistryKey(HKEY hive, const char* subKey) {
  HKEY key = CreateKeyPath(hive, subKey);
  if (!key) return false;
  RegCloseKey(key);
  return true;
}

bool WriteRegistryValue(HKEY hive, const char* subKey, const char* name, DWORD type,
                        const std::string& data) {
  HKEY key = CreateKeyPath(hive, subKey);
  if (!key) return false;
  // The platform counts one more byte for a string whose next byte is a NUL;
  // a non-zero byte after the data keeps the stored bytes exact.
  std::string bytes = data + '\xFF';
  // The length passed is data.size(), which leaves out the added 0xFF byte.
  LONG status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                               DWORD(data.size()));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool WriteRegistryString(HKEY hive, const char* subKey, const char* name, const std::string& text) {
  // The data passed includes the terminating NUL, so a REG_SZ value is stored as size + 1 bytes.
  return WriteRegistryValue(hive, subKey, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}
}  // namespace testing_support
