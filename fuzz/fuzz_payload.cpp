// The preset and extraction path of InstallPayload over payload tables with
// any resource names and sizes, any component choice and a target folder
// that may or may not be usable: nothing is written outside the target
// folder, nothing is left half-written, an installation reported as done
// put every selected entry in place byte for byte, and preset records land
// only under the maker's keys with their exact size. Entries may lack their
// sum or carry a wrong one: then nothing at all is written.
#include <algorithm>
#include <map>
#include <set>
#include <memory>

#include "install/payload.h"
#include "install/payload_check.h"
#include "fuzz_support.h"
#include "res/resource_ids.h"

namespace {

// One payload resource the run adds: an empty name means it goes in under a numeric id with no
// sum, and sumGood turns false only for a named entry given no sum or a sum with one bit flipped.
struct Entry {
  std::string name;  // empty: a numeric id
  std::vector<uint8_t> bytes;
  bool sumGood = true;
};

// For each preset kind: the marker a decoded entry name must contain, how many records of what
// byte size the entry is cut into, and the value-name prefix and key each record is stored under.
struct PresetTable {
  const char* marker;
  size_t records, size;
  const char* prefix;
  const char* key;
};
// By the decoding the name fuzzer models, "PRESETS__BOUQUETS:BIN" becomes "PresetsBouquetsbin":
// lower-cased, first letter raised, "__" dropped with the next letter raised, ':' dropped.
const PresetTable kKinds[] = {
    {"PresetsSketchesbin", 12, 64, "Portrait", "Software\\Quenwold\\Penwright"},
    {"PresetsBouquetsbin", 16, 128, "Bouquet", "Software\\Quenwold\\Loomwise"},
    {"PresetsPatternsbin", 12, 128, "Patterns", "Software\\Quenwold\\Loomwise"},
};

// The byte goes in as a pointer-sized value whose high word is zero, which CharUpperA treats as
// one character and returns converted in the low word.
char UpperChar(char c) {
  return char(LOWORD(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c)))))));
}

// Either a known name, a known name inside random text, or random text, then upper-cased with the
// same folding Folded uses for paths.
std::string EntryName(fuzz::Input& input) {
  const char* const known[] = {"PRESETS__SKETCHESBIN", "PRESETS__BOUQUETS:BIN", "PRESETS__PATTERNSBIN",
                               "TESSERELLA3:D.8BF", "MY_FILTER_2.8BF", "..\\X.8BF"};
  std::string name;
  switch (input.Number(3)) {
    case 0:
      name = input.Pick(known);
      break;
    case 1:
      name = input.Text(20) + input.Pick(known) + input.Text(20);
      break;
    default:
      name = input.Text(300);
  }
  for (char& c : name) c = UpperChar(c);
  return name;
}

std::vector<uint8_t> EntryBytes(fuzz::Input& input) {
  // Sizes around record boundaries: 63 is one short of a 64-byte record, 768 holds 12 records of
  // 64 and 1536 holds 12 of 128.
  const size_t sizes[] = {0, 1, 63, 64, 202, 768, 1536, 2048, 3000};
  const size_t size = input.Flag() ? input.Pick(sizes) : input.Number(5000);
  std::vector<uint8_t> bytes(size);
  // A generator seeded from one input byte: entries get differing content, yet a given input
  // always yields the same bytes.
  uint32_t state = 0x9E3779B9u ^ input.Byte();
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = uint8_t(state >> 24);
  }
  return bytes;
}

std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = UpperChar(c);
  return out;
}

// DecodePayloadName works in place, so it gets a terminated copy.
std::string Decoded(const std::string& name) {
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  return DecodePayloadName(text.data());
}

// A missing file gives no bytes, and a short read trims to what was read, so a comparison against
// an entry's bytes fails rather than matching zero fill.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

bool ValueIs(HKEY hive, const char* key, const std::string& name, const uint8_t* bytes, size_t size) {
  HKEY opened;
  if (RegOpenKeyExA(hive, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  // One byte more than expected: a longer value reports a larger size or fails the query, so it
  // never matches.
  std::vector<uint8_t> data(size + 1);
  DWORD type = 0, got = DWORD(data.size());
  const LONG status = RegQueryValueExA(opened, name.c_str(), nullptr, &type, data.data(), &got);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS && type == REG_BINARY && got == size && std::memcmp(data.data(), bytes, size) == 0;
}

// Everything the maker's registry key holds must be a preset record.
void CheckRegistry(HKEY hive) {
  HKEY software;
  if (RegOpenKeyExA(hive, "Software", 0, KEY_READ, &software) != ERROR_SUCCESS) return;
  char name[300];
  // Relies on ResetRegistry having left Software holding nothing but what the installer adds.
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(software, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    FUZZ_CHECK(std::string(name) == "Quenwold", std::string("key written: ") + name);
  }
  RegCloseKey(software);
  for (const char* key : {"Software\\Quenwold\\Penwright", "Software\\Quenwold\\Loomwise"}) {
    HKEY opened;
    if (RegOpenKeyExA(hive, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      DWORD length = sizeof name, type = 0, size = 0;
      // A null data pointer asks for the value's type and size alone.
      if (RegEnumValueA(opened, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      bool known = false;
      for (const PresetTable& kind : kKinds) {
        if (std::strcmp(kind.key, key) != 0 || std::strncmp(name, kind.prefix, std::strlen(kind.prefix)) != 0)
          continue;
        const std::string number = name + std::strlen(kind.prefix);
        // Only a two-digit suffix counts: "Portrait7" and "Portrait00" are both rejected.
        const int k = number.size() == 2 ? std::atoi(number.c_str()) : 0;
        known = k >= 1 && size_t(k) <= kind.records && size == kind.size && type == REG_BINARY;
      }
      FUZZ_CHECK(known, std::string("value written: ") + key + "\\" + name);
    }
    RegCloseKey(opened);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input input(data, size);
  // Each run on a fresh drive: a relative target folder may write anywhere.
  fuzz::PrepareDrive();
  CreateDirectoryA("C:\\T", nullptr);
  native::ResetRegistry();
  // Every run starts with an empty exclusionList.
  for (CandidateFolder& slot : exclusionList) slot = CandidateFolder();

  std::string folder = "C:\\T\\";
  switch (input.Number(3)) {
    case 0:
      folder += "Quenwold\\";
      break;
    case 1:
      folder += input.Text(60);
      break;
    case 2:
      // The whole folder may be replaced by random text, which may be relative or unusable.
      folder = input.Text(300);
      break;
    default:
      break;
  }

  const HMODULE module = native::MainModule();
  native::ClearResources(module);
  std::vector<Entry> entries;
  const unsigned count = input.Number(10);
  for (unsigned i = 0; i < count; ++i) {
    Entry entry;
    if (!input.Flag() || input.Flag()) entry.name = EntryName(input);
    entry.bytes = EntryBytes(input);
    bool duplicate = false;
    for (const Entry& other : entries)
      duplicate |= other.name == entry.name && (!entry.name.empty() || other.bytes.size() == entry.bytes.size());
    if (duplicate) continue;
    if (entry.name.empty())
      native::AddResource(module, MAKEINTRESOURCEA(RT_PAYLOAD), MAKEINTRESOURCEA(1 + entry.bytes.size() % 100),
                          entry.bytes.data(), entry.bytes.size());
    else
      native::AddResource(module, MAKEINTRESOURCEA(RT_PAYLOAD), entry.name.c_str(), entry.bytes.data(),
                          entry.bytes.size());
    if (!entry.name.empty()) {
      // Mostly the right sum; else none, or one a bit off.
      const unsigned sumKind = input.Number(8);
      uint32_t crc = PayloadCrc32(entry.bytes.data(), entry.bytes.size()) ^ (sumKind == 1 ? 1u << input.Number(31) : 0);
      const uint8_t sum[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
      if (sumKind != 0) native::AddResource(module, MAKEINTRESOURCEA(RT_PAYLOAD_SUM), entry.name.c_str(), sum, 4);
      entry.sumGood = sumKind > 1;
    }
    entries.push_back(std::move(entry));
  }

  PayloadComponent components[kComponentSlotCount];
  std::vector<std::string> deselected;
  // Keys with value 0 are remembered as deselected; the empty key never is.
  const unsigned present = input.Number(kComponentSlotCount);
  for (unsigned i = 0; i < present; ++i) {
    const char* const keys[] = {"Presets", "Tesserella3D", "Tesserella3d", "8bf", "", "Sketches"};
    // Random keys stop one short of kComponentKeySize, so the strcpy below stays in the key's
    // buffer.
    const std::string key = input.Flag() ? std::string(input.Pick(keys)) : input.Text(kComponentKeySize - 1);
    components[i].present = true;
    std::strcpy(components[i].key, key.c_str());
    components[i].value = int(input.Number(2));
    if (components[i].value == 0 && !key.empty()) deselected.push_back(key);
  }

  native::ClearFileChanges();
  // A relative target folder then resolves from the drive root of the prepared drive.
  SetCurrentDirectoryA("C:\\");
  InstallFailure failure;
  // The folder as the dialog hands it over: held, when it exists.
  HeldFolder held;
  const bool folderHeld = HoldFolder(folder.c_str(), &held) == 0;
  // InstallPayload runs only when the folder could be held.
  const bool installed = folderHeld && InstallPayload(held, components, &failure);
  ReleaseFolder(&held);

  // Whatever the outcome, every key and file the installer opened must be closed.
  FUZZ_CHECK(native::OpenKeyCount() == 0 && native::OpenFileCount() == 0, "handle left open");
  FUZZ_CHECK(std::memchr(failure.fileName, '\0', sizeof failure.fileName), "failure name not terminated");
  std::string target;
  // The folder as the installer uses it: with its backslash.
  const std::string folderText = !folder.empty() && folder.back() != '\\' ? folder + "\\" : folder;
  // target drops its trailing backslash so the prefix tests below can add exactly one.
  const bool targetValid = native::FullPath(folderText.c_str(), &target);
  if (!target.empty() && target.back() == '\\') target.pop_back();
  // Folded full paths of every named entry's file, whether selected or not.
  std::set<std::string> entryFiles;
  for (const Entry& entry : entries) {
    std::string file;
    if (!entry.name.empty() && native::FullPath((folderText + Decoded(entry.name)).c_str(), &file))
      entryFiles.insert(Folded(file));
  }
  for (const std::string& changed : native::FileChanges()) {
    FUZZ_CHECK(targetValid, "wrote for an invalid folder: " + changed);
    // A change must be the target itself or a direct child: with target C:\T\Quenwold,
    // C:\T\Quenwold\a.8bf passes and C:\T\Quenwold\x\a.8bf fails.
    const bool isTarget = Folded(changed) == Folded(target);
    const bool inside = Folded(changed).compare(0, target.size() + 1, Folded(target) + "\\") == 0 ||
                        (target.size() == 3 && Folded(changed).compare(0, 3, Folded(target)) == 0);
    FUZZ_CHECK(isTarget || inside, "written outside " + target + ": " + changed);
    FUZZ_CHECK(isTarget || changed.find('\\', target.size() + 1) == std::string::npos,
               "written below the target folder: " + changed);
    // A file left behind is one of the entries' files, never a partial one.
    const DWORD attributes = GetFileAttributesA(changed.c_str());
    // A file still present must be some entry's file, so an aborted write may not leave a stray
    // file.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      FUZZ_CHECK(entryFiles.count(Folded(changed)) == 1, "file left that is no entry's: " + changed);
  }
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) CheckRegistry(hive);

  // Setting FUZZ_DEBUG prints the folder, outcome, entries with their decoded names, and each
  // change.
  if (std::getenv("FUZZ_DEBUG")) {
    std::fprintf(stderr, "folder [%s] installed %d failure [%s] %u\n", folder.c_str(), installed, failure.fileName, failure.error);
    for (const Entry& e : entries) std::fprintf(stderr, "entry [%s] -> [%s] %zu\n", e.name.c_str(), e.name.empty() ? "" : Decoded(e.name).c_str(), e.bytes.size());
    for (const std::string& c : native::FileChanges()) std::fprintf(stderr, "change [%s]\n", c.c_str());
  }
  // A damaged report means no file changed, no maker key exists in either hive, and the reported
  // name is the decoded name of an entry without a good sum.
  if (failure.damaged) {
    FUZZ_CHECK(!installed, "a damaged installation reported as done");
    FUZZ_CHECK(native::FileChanges().empty(), "a damaged installer wrote " + native::FileChanges().front());
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY maker;
      FUZZ_CHECK(RegOpenKeyExA(hive, "Software\\Quenwold", 0, KEY_READ, &maker) != ERROR_SUCCESS,
                 "a damaged installer stored presets");
    }
    bool named = false;
    for (const Entry& entry : entries) named |= !entry.sumGood && Decoded(entry.name) == failure.fileName;
    FUZZ_CHECK(named, std::string("reported as damaged: ") + failure.fileName);
  }
  if (installed) {
    // Later entries overwrite earlier ones of the same file name.
    std::map<std::string, const Entry*> files;
    std::map<std::string, std::pair<const PresetTable*, const uint8_t*>> records;
    std::vector<const Entry*> ordered;
    for (const Entry& entry : entries)
      if (!entry.name.empty()) ordered.push_back(&entry);
    // Sorting by name fixes which entry wins when two names decode or fold to the same file or
    // record.
    std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
    for (const Entry* entry : ordered) {
      const std::string decoded = Decoded(entry->name);
      bool excluded = false;
      // Only the first kFolderSlotCount deselected keys count; one whose text appears anywhere in
      // the decoded name leaves that entry out.
      for (size_t i = 0; i < deselected.size() && i < size_t(kFolderSlotCount); ++i)
        excluded |= decoded.find(deselected[i]) != std::string::npos;
      if (excluded) continue;
      // Any entry actually selected must have carried a correct sum for the installation to be
      // reported done.
      FUZZ_CHECK(entry->sumGood, "installed without a good sum: " + decoded);
      const PresetTable* kind = nullptr;
      // The first kind whose marker appears decides; a preset entry is stored as registry records,
      // not as a file.
      for (const PresetTable& k : kKinds)
        if (!kind && decoded.find(k.marker) != std::string::npos) kind = &k;
      if (kind) {
        // A 202-byte Sketches entry gives Portrait01 to Portrait03, since 3 * 64 = 192 fits and 4
        // * 64 = 256 does not; at most kind->records are taken.
        for (size_t r = 0; r < kind->records && (r + 1) * kind->size <= entry->bytes.size(); ++r) {
          char number[8];
          std::snprintf(number, sizeof number, "%02d", int(r + 1));
          const std::string name = std::string(kind->prefix) + number;
          records[std::string(kind->key) + "\\" + name] = {kind, entry->bytes.data() + r * kind->size};
        }
        continue;
      }
      std::string file;
      FUZZ_CHECK(native::FullPath((folderText + decoded).c_str(), &file), "installed an unusable name " + decoded);
      files[Folded(file)] = entry;
    }
    for (const auto& [path, record] : records) {
      const std::string name = path.substr(path.rfind('\\') + 1);
      // A record may sit under either hive, but it must match byte for byte at the kind's size.
      FUZZ_CHECK(ValueIs(HKEY_CURRENT_USER, record.first->key, name, record.second, record.first->size) ||
                     ValueIs(HKEY_LOCAL_MACHINE, record.first->key, name, record.second, record.first->size),
                 "preset record missing: " + path);
    }
    // Each expected file must hold exactly its winning entry's bytes.
    for (const auto& [file, entry] : files)
      FUZZ_CHECK(FileBytes(file) == entry->bytes, "file differs from its entry: " + file);
  }
  return 0;
}
