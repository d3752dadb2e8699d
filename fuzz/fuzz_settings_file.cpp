// ScanSettingsFile on any file contents: at most one folder is offered, only
// when the file holds a valid folder record, the folder of a plain record is
// offered, the file is closed again, and the candidate list stays sound.
#include <dirent.h>

#include "discovery/host_probes.h"
#include "fuzz_support.h"

namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// The first valid record's text, from the record layout alone: 0x80, a
// length L, a letter, a colon, a backslash, L - 3 more non-zero bytes, a
// zero byte, with L at most 249.
bool HasValidRecord(const std::string& bytes) {
  for (size_t start = 0; start + 5 <= bytes.size(); ++start) {
    if (uint8_t(bytes[start]) != 0x80) continue;
    const size_t length = uint8_t(bytes[start + 1]);
    if (length < 3 || length > 249 || start + 2 + length >= bytes.size()) continue;
    if (!IsCharAlphaA(bytes[start + 2]) || bytes[start + 3] != ':' || bytes[start + 4] != '\\') continue;
    if (bytes[start + 2 + length] != '\0') continue;
    if (std::memchr(bytes.data() + start + 2, '\0', length) != nullptr) continue;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (fuzz::PrepareDrive(), true);
  (void)prepared;
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::ResetList();
  HANDLE file = CreateFileA("C:\\Paint\\painter.set", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  native::ClearFileChanges();

  const int descriptors = OpenDescriptors();
  ScanSettingsFile("C:\\Paint\\painter.set");
  FUZZ_CHECK(OpenDescriptors() == descriptors, "settings file left open");
  fuzz::CheckCandidateList();
  FUZZ_CHECK(candidateList[1].path[0] == '\0', "more than one folder from one file");
  if (!HasValidRecord(bytes)) FUZZ_CHECK(candidateList[0].path[0] == '\0', "folder without a valid record");
  // With one marker byte there is one place a record can start: if it holds
  // a plain path of an existing folder, that folder is listed.
  const size_t marker = bytes.find('\x80');
  std::string entry;
  if (marker != std::string::npos && bytes.find('\x80', marker + 1) == std::string::npos &&
      HasValidRecord(bytes.substr(marker)) && fuzz::EntryForPlainFolder(bytes.c_str() + marker + 2, &entry))
    FUZZ_CHECK(fuzz::Listed(entry), "existing folder not listed: " + entry + " from " + (bytes.c_str() + marker + 2));
  fuzz::CheckNothingLeftBehind(0, 0);
  return 0;
}
