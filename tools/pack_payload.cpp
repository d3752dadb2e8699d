// pack_payload: turns a maker's files into the installer's payload, at build
// time on the build machine. Writes a resource script fragment with one
// RT_PAYLOAD entry per file, named by the upper-case resource name that the
// installer decodes back into that file's name. Each name is proved with the
// installer's own DecodePayloadName before it is packed, and its
// architecture is printed when it is a plug-in module. Refused, with a
// message naming the file: names no resource name decodes to or that
// Windows would not take, names that differ only in case (they would
// overwrite each other on Windows), empty files (an empty entry fails the
// installation), short preset blocks, sub-folders, and files with a plug-in
// module's extension that are no module the installer can place (it would
// write them into every folder), and ARM64EC modules (their header says x64).
// A DLL of another architecture than the plug-in modules, an ARM64X module
// and a helper program that no module is sure to be able to start draw a
// warning. Beside the fragment go the sums of the
// entries (OUTPUT.N.crc: the CRC-32 of the file's bytes), which it carries
// as RT_PAYLOAD_SUM entries of the same names for the installer to check.
//
//   pack_payload OUTPUT.rc --folder FOLDER
//   pack_payload OUTPUT.rc [--stand-in] FILE...
// --stand-in: the build's generated stand-in, named like a module but none.
//
// Exit code 0 when the fragment was written, 1 when something was refused
// (nothing is written then), 2 on bad usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "install/payload_name.h"
#include "base/module_arch.h"
#include "tools/payload_name_encoder.h"
#include "tools/payload_sum.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  fs::path path;
  std::string name;
  std::string stored;
  std::uintmax_t size = 0;
  ModuleArch arch = ModuleArch::kNone;
};

int problems = 0;
bool standIn = false;

void Refuse(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "pack_payload: cannot pack \"%s\": %s\n", name.c_str(), what.c_str());
  ++problems;
}

// The character at `position` as it appears (a whole UTF-8 sequence) and
// its bytes in hex, so that an invisible or foreign character can be found.
std::string DescribeCharacter(const std::string& name, size_t position) {
  size_t end = position + 1;
  if (static_cast<unsigned char>(name[position]) >= 0xC0) {
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  }
  std::string shown = static_cast<unsigned char>(name[position]) < 0x20 ? "" : name.substr(position, end - position);
  std::string hex;
  for (size_t i = position; i < end; ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "%s0x%02X", hex.empty() ? "" : " ", static_cast<unsigned char>(name[i]));
    hex += byte;
  }
  return "the character \"" + shown + "\" (" + hex + ") at position " + std::to_string(position + 1);
}

bool Encode(Entry& entry) {
  char stored[kMaxStoredName + 1];
  NameProblem problem;
  if (!EncodePayloadName(entry.name.c_str(), stored, sizeof stored, &problem)) {
    Refuse(entry.name, problem.aboutCharacter
                           ? DescribeCharacter(entry.name, problem.position) + " " + problem.reason
                           : std::string("the name ") + problem.reason);
    return false;
  }
  char proof[sizeof stored];
  std::memcpy(proof, stored, sizeof stored);
  if (entry.name != DecodePayloadName(proof)) {
    Refuse(entry.name, "\"" + std::string(stored) + "\" decodes to \"" + proof + "\", not to the file's name");
    return false;
  }
  entry.stored = stored;
  return true;
}

const char* ProgramArchName(ModuleArch arch) {
  return arch == ModuleArch::kX86 ? "x86 (32-bit)" : arch == ModuleArch::kX64 ? "x64" : "ARM64";
}

// Read from the file's first bytes, as the installer reads its entries.
ModuleArch ReadArch(const fs::path& path) {
  unsigned char header[kModuleHeaderReach];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return ModuleArch::kNone;
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return ReadModuleArch(header, got);
}

bool HasExtension(const std::string& name, const char* extension) {
  const size_t length = std::strlen(extension);
  if (name.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

bool IsPlugInModuleName(const std::string& name) { return ::IsPlugInModuleName(name.c_str()); }

// A module's load configuration may lie anywhere in the file.
HybridKind ReadHybrid(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return HybridKind::kNone;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return ReadHybridKind(bytes.data(), bytes.size());
}

// An ARM64EC module names x64 in its header: the installer would put it
// where an x64 editor loads it, which cannot run its ARM64 code.
bool CheckHybrid(const Entry& entry) {
  if (!IsLoadedByEditor(entry.name.c_str()) || entry.arch == ModuleArch::kNone) return true;
  const HybridKind hybrid = ReadHybrid(entry.path);
  if (hybrid == HybridKind::kArm64EC) {
    Refuse(entry.name, "it is an ARM64EC module: its header says x64, but only processes on ARM64 Windows can load "
                       "it, and the installer would give it to x64 editors; ship an x64 module and a pure ARM64 "
                       "module instead");
    return false;
  }
  if (hybrid == HybridKind::kArm64X)
    std::fprintf(stderr,
                 "pack_payload: warning: \"%s\" is an ARM64X module: the installer places it as an ARM64 module, "
                 "but x64 editors on ARM64 Windows load it too, and where an x64 module lies beside it (the shared "
                 "Adobe folder) such an editor loads the filter twice; ship a pure ARM64 module beside the x64 "
                 "one\n",
                 entry.name.c_str());
  return true;
}

bool CheckContents(const Entry& entry) {
  if (entry.size == 0) {
    Refuse(entry.name, "the file is empty, and the installer treats an empty entry as a failure");
    return false;
  }
  if (const PresetKind* kind = FindPresetKind(entry.name.c_str())) {
    const std::uintmax_t block = std::uintmax_t(kind->records) * kind->recordSize;
    if (entry.size < block) {
      Refuse(entry.name, "a " + std::string(kind->marker) + " preset block needs " + std::to_string(block) +
                             " bytes (" + std::to_string(kind->records) + " records of " +
                             std::to_string(kind->recordSize) + "), the file has " + std::to_string(entry.size));
      return false;
    }
    if (entry.size > block)
      std::fprintf(stderr, "pack_payload: warning: \"%s\": only the first %ju of its %ju bytes are installed\n",
                   entry.name.c_str(), block, entry.size);
  }
  if (IsPlugInModuleName(entry.name) && entry.arch == ModuleArch::kNone && !standIn) {
    Refuse(entry.name, "it is named like a plug-in module, but it is no x86, x64 or ARM64 Windows module whose "
                       "header lies within its first " + std::to_string(kModuleHeaderReach) +
                       " bytes, and the installer would write it into every folder");
    return false;
  }
  return true;
}

// A DLL that no plug-in module of its architecture comes with goes only to
// the editors of its own architecture, and makes the installer look for
// them: worth a word.
void WarnStrayDlls(const std::vector<Entry>& entries) {
  unsigned modules = 0;
  for (const Entry& entry : entries)
    if (IsPlugInModuleName(entry.name)) modules |= ModuleBit(entry.arch);
  if (!modules) return;
  for (const Entry& entry : entries) {
    if (!HasExtension(entry.name, ".dll") || entry.arch == ModuleArch::kNone || (ModuleBit(entry.arch) & modules))
      continue;
    std::fprintf(stderr,
                 "pack_payload: warning: \"%s\" is an %s beside plug-in modules of other architectures: the "
                 "installer writes it only into the folders of editors that load an %s, and looks for such "
                 "editors as for a plug-in module\n",
                 entry.name.c_str(), ModuleArchName(entry.arch), ModuleArchName(entry.arch));
  }
}

// The kinds of Windows that run programs of `arch`.
constexpr unsigned kWindows32 = 1, kWindowsX64 = 2, kWindowsArm64NoX64 = 4, kWindowsArm64 = 8;
unsigned WindowsRunning(ModuleArch arch) {
  switch (arch) {
    case ModuleArch::kX86:
      return kWindows32 | kWindowsX64 | kWindowsArm64NoX64 | kWindowsArm64;
    case ModuleArch::kX64:
      return kWindowsX64 | kWindowsArm64;
    case ModuleArch::kArm64:
      return kWindowsArm64NoX64 | kWindowsArm64;
    default:
      return 0;
  }
}

// A program among the files goes beside every module: it is a helper that
// a module starts. Worth a word where no module is sure to find it runnable.
void WarnUnstartableHelpers(const std::vector<Entry>& entries) {
  std::vector<ModuleArch> modules;
  for (const Entry& entry : entries)
    if (IsLoadedByEditor(entry.name.c_str()) && entry.arch != ModuleArch::kNone) modules.push_back(entry.arch);
  if (modules.empty()) return;
  for (const Entry& entry : entries) {
    if (IsLoadedByEditor(entry.name.c_str()) || entry.arch == ModuleArch::kNone) continue;
    const unsigned runs = WindowsRunning(entry.arch);
    bool startable = false;
    for (ModuleArch module : modules) startable |= (WindowsRunning(module) & ~runs) == 0;
    if (startable) continue;
    std::fprintf(stderr,
                 "pack_payload: warning: \"%s\" is an %s program: the installer puts it beside every module, and "
                 "no module of this payload runs only where it can start (%s)\n",
                 entry.name.c_str(), ProgramArchName(entry.arch),
                 entry.arch == ModuleArch::kX64 ? "32-bit Windows and Windows 10 on ARM run no x64 program"
                                                : "only ARM64 Windows runs ARM64 programs");
  }
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

void RefuseCaseTwins(std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, std::string>> folded;
  for (const Entry& entry : entries) folded.emplace_back(Lower(entry.name), entry.name);
  std::sort(folded.begin(), folded.end());
  for (size_t i = 1; i < folded.size(); ++i) {
    if (folded[i].first == folded[i - 1].first)
      Refuse(folded[i].second, "its name differs only in case from \"" + folded[i - 1].second +
                                   "\", and on Windows one would overwrite the other");
  }
}

// Resource script text for a path: quoted, with the characters that need it
// escaped.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += "\"\"";
    else if (c == '\\') quoted += "\\\\";
    else quoted += c;
  }
  return quoted + "\"";
}

bool Write(const fs::path& output, const std::vector<Entry>& entries, const std::string& source) {
  fs::path partial = output;
  partial += ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "pack_payload: cannot write %s\n", partial.c_str());
    return false;
  }
  std::fprintf(file, "/* Written by pack_payload from %s. */\n", source.c_str());
  bool summed = true;
  for (size_t i = 0; i < entries.size() && summed; ++i) {
    const Entry& entry = entries[i];
    const std::string absolute = fs::absolute(entry.path).generic_string();
    fs::path sum = output;
    sum += "." + std::to_string(i + 1) + ".crc";
    uint32_t crc = 0;
    if (!FileCrc32(entry.path.c_str(), &crc) || !WriteSumFile(sum.c_str(), crc)) {
      std::fprintf(stderr, "pack_payload: cannot write the sum of \"%s\" to %s\n", entry.name.c_str(), sum.c_str());
      summed = false;
      break;
    }
    // The LANGUAGE line (US English) keeps windres from joining a file name
    // with the quoted name of the next entry.
    std::fprintf(file, "LANGUAGE 9, 1\n%s RT_PAYLOAD %s\n", Quoted(entry.stored).c_str(), Quoted(absolute).c_str());
    std::fprintf(file, "LANGUAGE 9, 1\n%s RT_PAYLOAD_SUM %s\n", Quoted(entry.stored).c_str(),
                 Quoted(fs::absolute(sum).generic_string()).c_str());
  }
  const bool written = std::fclose(file) == 0 && summed;
  std::error_code error;
  if (written) fs::rename(partial, output, error);
  if (!written || error) {
    std::fprintf(stderr, "pack_payload: cannot write %s\n", output.c_str());
    fs::remove(partial, error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[2], "--stand-in") == 0) {
    standIn = true;
    for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  if (argc < 3 || (std::strcmp(argv[2], "--folder") == 0 && (argc != 4 || standIn))) {
    std::fprintf(stderr,
                 "usage: pack_payload OUTPUT.rc --folder FOLDER | pack_payload OUTPUT.rc [--stand-in] FILE...\n");
    return 2;
  }
  const fs::path output = argv[1];
  std::error_code error;
  fs::remove(output, error);  // a refused payload leaves no fragment behind

  std::vector<fs::path> paths;
  std::string source;
  if (std::strcmp(argv[2], "--folder") == 0) {
    source = argv[3];
    for (const fs::directory_entry& item : fs::directory_iterator(argv[3], error)) paths.push_back(item.path());
    if (error) {
      std::fprintf(stderr, "pack_payload: cannot read the folder %s: %s\n", argv[3], error.message().c_str());
      return 1;
    }
    if (paths.empty()) {
      std::fprintf(stderr, "pack_payload: the folder %s holds no file to pack\n", argv[3]);
      return 1;
    }
  } else {
    source = "the files named to the build";
    for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
  }
  std::sort(paths.begin(), paths.end());

  std::vector<Entry> entries;
  for (const fs::path& path : paths) {
    Entry entry;
    entry.path = path;
    entry.name = path.filename().string();
    if (!fs::is_regular_file(path, error)) {
      Refuse(entry.name, fs::is_directory(path, error) ? "it is a folder, and the installer writes only files"
                                                       : "it is not a file");
      continue;
    }
    entry.size = fs::file_size(path, error);
    if (error) {
      Refuse(entry.name, "its size cannot be read: " + error.message());
      continue;
    }
    entry.arch = ReadArch(path);
    if (Encode(entry) && CheckContents(entry) && CheckHybrid(entry)) entries.push_back(entry);
  }
  RefuseCaseTwins(entries);
  if (problems) {
    std::fprintf(stderr, "pack_payload: %d file%s refused; no payload written\n", problems, problems == 1 ? "" : "s");
    return 1;
  }
  if (!Write(output, entries, source)) return 1;
  WarnStrayDlls(entries);
  WarnUnstartableHelpers(entries);
  for (const Entry& entry : entries) {
    const PresetKind* kind = FindPresetKind(entry.name.c_str());
    const bool loaded = IsLoadedByEditor(entry.name.c_str());
    const std::string what = kind ? ", preset block"
                             : entry.arch == ModuleArch::kNone ? std::string()
                             : loaded ? std::string(", ") + ModuleArchName(entry.arch)
                                      : std::string(", ") + ProgramArchName(entry.arch) +
                                            " program, a helper: beside every module";
    std::printf("pack_payload: %-32s as %-34s %ju bytes%s\n", ("\"" + entry.name + "\"").c_str(),
                ("\"" + entry.stored + "\"").c_str(), entry.size, what.c_str());
  }
  return 0;
}
