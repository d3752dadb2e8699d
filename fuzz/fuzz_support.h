// Shared by the fuzz targets: reading structured choices from the fuzz
// input, a prepared sandbox drive, and the checks that must hold for the
// candidate list whatever the input was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/candidate_list.h"
#include "platform/native/native_sandbox.h"

namespace fuzz {

// Fails the run with a message; libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "INVARIANT BROKEN: %s %s\n", what, detail.c_str());
  std::abort();
}
#define FUZZ_CHECK(condition, detail) \
  do {                                \
    if (!(condition)) ::fuzz::Broken(#condition, (detail)); \
  } while (0)

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t left() const { return size_ - at_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned Number(unsigned limit) {  // 0 .. limit
    unsigned value = Byte();
    if (limit > 255) value = value << 8 | Byte();
    return limit ? value % (limit + 1) : 0;
  }
  bool Flag() { return Byte() & 1; }
  // Up to `limit` bytes; a text never holds a NUL.
  std::string Bytes(size_t length) {
    std::string out;
    while (out.size() < length && !empty()) out += char(Byte());
    return out;
  }
  std::string Text(size_t limit) {
    std::string out = Bytes(Number(unsigned(limit)));
    for (char& c : out)
      if (!c) c = '\\';
    return out;
  }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Number(N - 1)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Folders that exist on the sandbox drive in every run, for texts to name.
inline const char* const kFolders[] = {
    "C:\\Program Files\\Adobe\\Photoshop Ab2\\Plug-Ins",
    "C:\\Program Files\\App",
    "C:\\Plugins",
    "C:\\Host\\Plug-Ins\\Quenwold\\Sub",
    "C:\\Apps\\igrafx\\Plugins",
    "C:\\Paint\\Plugins",
    "C:\\Fireworks\\Plug-Ins",
    "C:\\Quenwolder",
    "C:\\a",
    ("C:\\\xC9t\xE9\\\xFC" "ber"),
};

inline void PrepareDrive() {
  native::ResetSandbox();
  for (const char* folder : kFolders) {
    std::string path;
    for (const char* c = folder; *c; ++c) {
      if (*c == '\\' && c - folder > 2) CreateDirectoryA(path.c_str(), nullptr);
      path += *c;
    }
    CreateDirectoryA(path.c_str(), nullptr);
  }
  HANDLE file = CreateFileA("C:\\Program Files\\App\\app.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  SetCurrentDirectoryA("C:\\");
  native::ClearFileChanges();
}

inline void ResetList() {
  for (CandidateFolder& slot : candidateList) slot = CandidateFolder();
}

inline std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

// What every filled candidate slot must be: a folder path that ends in a
// backslash, fits its slot, exists, names no drive root unless the maker's
// folder is appended to it, and no folder that another slot names; free
// slots only after the filled ones.
// With a pass: the views recorded beside the slots, and its programs terminated.
inline void CheckCandidateList(const DiscoveryPass* pass = nullptr) {
  std::vector<std::string> folders;
  bool free = false;
  for (int i = 0; i < kFolderSlotCount; ++i) {
    const CandidateFolder& slot = candidateList[i];
    const void* end = std::memchr(slot.path, '\0', sizeof slot.path);
    FUZZ_CHECK(end != nullptr, "slot text not terminated");
    const std::string path = slot.path;
    const uint32_t views = pass ? pass->origins[i].machineViews : 0;
    FUZZ_CHECK((views & ~uint32_t(KEY_WOW64_32KEY | KEY_WOW64_64KEY)) == 0,
               "a slot's views hold more than the two registry views");
    FUZZ_CHECK(!pass || std::memchr(pass->origins[i].program, '\0', MAX_PATH), "program text not terminated");
    if (path.empty()) {
      free = true;
      FUZZ_CHECK(slot.appendMakerFolder == 1, "free slot with a cleared flag");
      FUZZ_CHECK(views == 0, "free slot with a registry view");
      continue;
    }
    FUZZ_CHECK(!free, "filled slot after a free one: " + path);
    FUZZ_CHECK(slot.appendMakerFolder == 0 || slot.appendMakerFolder == 1, path);
    FUZZ_CHECK(path.back() == '\\', path);
    std::string full;
    FUZZ_CHECK(native::FullPath(path.c_str(), &full), path);
    // A drive root stands only for the maker's folder in it.
    FUZZ_CHECK(full.size() > 3 || slot.appendMakerFolder == 1, "drive root listed on its own: " + path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    FUZZ_CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY),
               "listed folder does not exist: " + path);
    for (const std::string& other : folders) FUZZ_CHECK(Folded(other) != Folded(full), "listed twice: " + path);
    folders.push_back(full);
  }
}

// A folder text as registries and settings hold them, in the spellings the
// platform takes: as it stands, with slashes, or with a slash after the
// drive only (C:/Program Files\App).
inline std::string Respelled(const std::string& folder, Input& input) {
  std::string text = folder;
  switch (input.Number(2)) {
    case 1:
      for (char& c : text)
        if (c == '\\') c = '/';
      break;
    case 2:
      if (text.size() > 2 && text[2] == '\\') text[2] = '/';
      break;
    default:
      break;
  }
  return text;
}

// For a plain drive path of an existing folder on the sandbox drive (C:,
// then components after backslashes or slashes, at most one trailing
// separator, no "." or "..", no name the platform would change, short enough
// to be entered), the list entry it must give: the folder in backslashes,
// cut just above the maker's folder. False for any other text.
inline bool EntryForPlainFolder(const std::string& text, std::string* entry) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() < 4 || text.size() > MAX_PATH - 2) return false;
  if ((text[0] != 'C' && text[0] != 'c') || text[1] != ':' || !separator(text[2])) return false;
  std::string folder = "C:";
  size_t start = 3;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !separator(text[end])) ++end;
    const std::string name = text.substr(start, end - start);
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (unsigned char c : name)
      if (c < 32 || std::strchr("<>:\"|?*", c)) return false;
    folder += "\\" + name;
    start = end + 1;
  }
  const DWORD attributes = GetFileAttributesA(text.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Only the first "quen" counts, and only right after a backslash.
  const size_t maker = Folded(folder).find("QUEN");
  *entry = maker != std::string::npos && folder[maker - 1] == '\\' ? folder.substr(0, maker) : folder + "\\";
  return true;
}

inline bool Listed(const std::string& entry) {
  for (const CandidateFolder& slot : candidateList)
    if (Folded(slot.path) == Folded(entry)) return true;
  return false;
}

inline bool ListFull() { return candidateList[kFolderSlotCount - 1].path[0] != '\0'; }

// Discovery reads: it must leave no handle open and write nothing.
inline void CheckNothingLeftBehind(int keysBefore, int filesBefore) {
  FUZZ_CHECK(native::OpenKeyCount() == keysBefore, "registry key left open");
  FUZZ_CHECK(native::OpenFileCount() == filesBefore, "file left open");
  FUZZ_CHECK(native::FileChanges().empty(), "discovery changed " + native::FileChanges().front());
}

}  // namespace fuzz
