// Builds registry trees from fuzz input: deep chains, long names, many
// siblings, values of every type with data that may lack its zero byte or
// exceed what the readers take, and drive paths that name the sandbox's
// folders so that the acceptance rules and the folder test are reached.
#pragma once
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// Every registry run starts from the same sandbox drive, an empty registry,
// an empty candidate list and C:\ as the current folder.
inline void StartRegistryRun() {
  static bool prepared = (PrepareDrive(), true);
  (void)prepared;
  native::ResetRegistry();
  ResetList();
  SetCurrentDirectoryA("C:\\");
}

struct TreeSize {
  size_t keys = 0;
  size_t values = 0;
};

inline const char* const kKeyWords[] = {"Photoshop", "Plug-Ins", "9.0", "Paint Shop Pro", "XaraX", "Common",
                                        "plugins", "Quenwold", "iGrafx", "Settings"};
inline const char* const kValueNames[] = {"PluginPath", "Directory1", "directory2", "DIRECTORY3", "InstallDir",
                                          "", "Path", "PLUGINS", "Location"};

inline std::string KeyName(Input& input) {
  std::string name;
  switch (input.Number(3)) {
    case 0:
      name = input.Pick(kKeyWords);
      break;
    case 1:
      name = std::string(200 + input.Number(60), 'k');  // around the 256 limit
      break;
    default:
      name = input.Text(40);
  }
  for (char& c : name)
    if (c == '\\' || c == '\0') c = '_';
  if (name.empty()) name = "k";
  if (name.size() > 256) name.resize(256);
  return name;
}

inline std::string ValueData(Input& input) {
  std::string data;
  switch (input.Number(3)) {
    case 0:
    case 1: {
      const char* const prefixes[] = {"", "\"", "  ; ", "\x01\x02"};
      data = std::string(input.Pick(prefixes)) + input.Pick(kFolders) + input.Text(30);
      break;
    }
    case 2:
      data = input.Bytes(input.Number(300));
      break;
    default:
      data = std::string(input.Number(300), char(input.Byte()));
  }
  if (input.Flag()) data += '\0';  // most strings carry their zero byte
  return data;
}

inline void AddValue(Input& input, HKEY hive, const std::vector<std::string>& path, TreeSize* size) {
  const std::string name = input.Flag() ? std::string(input.Pick(kValueNames)) : input.Text(300);
  const DWORD types[] = {REG_SZ, REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, 0x1234};
  const DWORD type = input.Pick(types);
  const std::string data = ValueData(input);
  native::PutValue(hive, path, name.c_str(), type, data.data(), data.size());
  ++size->values;
}

inline void BuildTree(Input& input, HKEY hive, const std::vector<std::string>& base, int budget, TreeSize* size) {
  std::vector<std::string> path = base;
  native::PutValue(hive, path, nullptr, 0, nullptr, 0);
  size->keys += base.size();
  for (int op = 0; op < budget && !input.empty(); ++op) {
    switch (input.Number(7)) {
      case 0:
      case 1:
        if (path.size() < base.size() + 45) {
          path.push_back(KeyName(input));
          native::PutValue(hive, path, nullptr, 0, nullptr, 0);
          ++size->keys;
        }
        break;
      case 2:
        if (path.size() > base.size()) path.pop_back();
        break;
      case 3:
      case 4:
        AddValue(input, hive, path, size);
        break;
      case 5: {  // many siblings
        const unsigned count = input.Number(300);
        for (unsigned i = 0; i < count; ++i) {
          std::vector<std::string> sibling = path;
          sibling.push_back("s" + std::to_string(i));
          native::PutValue(hive, sibling, nullptr, 0, nullptr, 0);
        }
        size->keys += count;
        break;
      }
      case 6: {  // a deep chain with a value at its end
        const unsigned depth = input.Number(40);
        std::vector<std::string> chain = path;
        for (unsigned i = 0; i < depth; ++i) chain.push_back("d" + std::to_string(i % 10));
        native::PutValue(hive, chain, nullptr, 0, nullptr, 0);
        size->keys += depth;
        AddValue(input, hive, chain, size);
        break;
      }
      default:
        path = base;
    }
  }
}

}  // namespace fuzz
