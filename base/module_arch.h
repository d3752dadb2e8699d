// Which kind of Windows module a run of bytes is: an image editor loads only
// plug-in modules of its own architecture. Plain bytes in, no platform
// calls, so the payload packer on the build machine uses it too.
#pragma once
#include <cstddef>
#include <cstdint>

// kNone: not a module this installer can place (text, presets, a module of
// another machine, a header it cannot read).
enum class ModuleArch { kNone, kX86, kX64, kArm64 };

// Bytes from the start of a file or resource; `size` may be shorter than
// the whole file, as long as it holds the headers. An ARM64X module (one
// file for x64 and ARM64 processes) names ARM64 in its header and is taken
// for an ARM64 module; an ARM64EC one names x64 (ReadHybridKind tells them).
ModuleArch ReadModuleArch(const void* bytes, size_t size);

// Whether an editor loads the file named `name` into its own process: a
// plug-in module (by its extension) or a DLL. Only those are placed by
// their architecture; a helper program runs in a process of its own.
bool IsPlugInModuleName(const char* name);
bool IsLoadedByEditor(const char* name);

// The architecture a payload entry is placed by: its module's, for a file
// an editor loads; kNone for every other file, programs included.
ModuleArch ReadEntryArch(const char* name, const void* bytes, size_t size);

// 64-bit modules whose load configuration carries CHPE metadata: ARM64EC
// (x64 in the header, ARM64 code that only an ARM64 or emulated x64 process
// on ARM64 Windows loads) and ARM64X (ARM64 in the header, loaded by ARM64
// and by emulated x64 processes). Needs the whole file.
enum class HybridKind { kNone, kArm64EC, kArm64X };
HybridKind ReadHybridKind(const void* bytes, size_t size);

// How many leading bytes ReadModuleArch needs at most: a header whose PE
// signature lies further in is not taken for a module.
constexpr size_t kModuleHeaderReach = 4096;

// "x86 (32-bit) module", "x64 module", "ARM64 module", "no module".
const char* ModuleArchName(ModuleArch arch);

// Sets of module architectures, as bits.
constexpr unsigned kModulesX86 = 1;
constexpr unsigned kModulesX64 = 2;
constexpr unsigned kModulesArm64 = 4;
constexpr unsigned kModulesAll = kModulesX86 | kModulesX64 | kModulesArm64;
constexpr unsigned ModuleBit(ModuleArch arch) {
  return arch == ModuleArch::kX86 ? kModulesX86
         : arch == ModuleArch::kX64 ? kModulesX64
         : arch == ModuleArch::kArm64 ? kModulesArm64
                                      : 0;
}

