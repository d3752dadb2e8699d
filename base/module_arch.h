// Which kind of Windows module a run of bytes is: an image editor loads only
// plug-in modules of its own architecture. Plain bytes in, no platform
// calls, so the payload packer on the build machine uses it too.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ModuleArch { kNone, k32, k64 };  // kNone: not a module (text, presets, anything else)

// Bytes from the start of a file or resource; `size` may be shorter than
// the whole file, as long as it holds the headers.
ModuleArch ReadModuleArch(const void* bytes, size_t size);

// How many leading bytes ReadModuleArch needs at most: a header whose PE
// signature lies further in is not taken for a module.
constexpr size_t kModuleHeaderReach = 4096;

const char* ModuleArchName(ModuleArch arch);

// Sets of module architectures, as bits.
constexpr unsigned kModules32 = 1;
constexpr unsigned kModules64 = 2;
constexpr unsigned kModulesAll = kModules32 | kModules64;
constexpr unsigned ModuleBit(ModuleArch arch) {
  return arch == ModuleArch::k32 ? kModules32 : arch == ModuleArch::k64 ? kModules64 : 0;
}  // "32-bit module", "64-bit module", "no module"
