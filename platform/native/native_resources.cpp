// Resource tables standing in for the resource sections of modules. Names
// and types are a string (kept in upper case, as the resource compiler
// stores them) or a 16-bit id; enumeration gives the string names in order
// first, then the ids in ascending order, as the platform does.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/native/native_internal.h"
#include "platform/native/native_sandbox.h"

// The data behind an HRSRC: a type and a name, each either upper-cased text or a 16-bit id, with a
// flag saying which one counts, plus the bytes. Each entry is owned by its module, so an HRSRC
// stays valid until ClearResources.
struct HRSRC__ {
  bool typeIsString, nameIsString;
  WORD typeId, nameId;
  std::string typeText, nameText;
  std::vector<BYTE> bytes;
};

namespace {

// Handle value of the executable's own module, returned by GetModuleHandleA for a null name.
constexpr uintptr_t kMainModule = 0x400000;

struct Module {
  std::string fileName;
  std::vector<std::unique_ptr<HRSRC__>> entries;
};

// The main module gets an empty file name. LoadLibraryExA and AddModule skip empty names, so this
// module is reached only through a null name or MainModule.
std::map<uintptr_t, Module>& Modules() {
  static std::map<uintptr_t, Module> modules = [] {
    std::map<uintptr_t, Module> made;
    made[kMainModule].fileName = "";
    return made;
  }();
  return modules;
}

Module* ModuleOf(HMODULE handle) {
  auto found = Modules().find(reinterpret_cast<uintptr_t>(handle));
  return found == Modules().end() ? nullptr : &found->second;
}

std::string UpperText(const char* text) {
  std::string upper(text);
  for (char& c : upper) c = char(native::Upper1252(static_cast<unsigned char>(c)));
  return upper;
}

// An id matches only an id entry with the same 16 bits. A string matches a string entry after
// upper-casing, so "icon" finds an entry added as "Icon".
bool Matches(bool isString, WORD id, const std::string& text, LPCSTR wanted) {
  if (IS_INTRESOURCE(wanted)) return !isString && id == WORD(reinterpret_cast<uintptr_t>(wanted));
  return isString && text == UpperText(wanted);
}

// Returns the first entry, in the order added, whose type and name both match.
HRSRC__* Find(Module& module, LPCSTR name, LPCSTR type) {
  for (auto& entry : module.entries) {
    if (Matches(entry->typeIsString, entry->typeId, entry->typeText, type) &&
        Matches(entry->nameIsString, entry->nameId, entry->nameText, name))
      return entry.get();
  }
  return nullptr;
}

// Rejects an HRSRC that belongs to a different module.
bool Holds(Module& module, HRSRC resource) {
  for (auto& entry : module.entries)
    if (entry.get() == resource) return true;
  return false;
}

}  // namespace

// kernel32 is registered on first request, so asking for it never fails.
HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(kMainModule);
  if (native::SameName(name, "kernel32.dll") || native::SameName(name, "kernel32"))
    return native::AddModule("kernel32.dll");
  for (auto& [handle, module] : Modules())
    if (native::SameName(module.fileName, name)) return reinterpret_cast<HMODULE>(handle);
  return native::Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
}

// Only the part after the last slash or backslash is compared, so C:\x\res.dll and res.dll find
// the same module.
HMODULE LoadLibraryExA(LPCSTR path, HANDLE, DWORD) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  for (auto& [handle, module] : Modules())
    if (!module.fileName.empty() && native::SameName(module.fileName, name)) return reinterpret_cast<HMODULE>(handle);
  return native::Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
}

// Nothing is unloaded; the call only checks the handle.
BOOL FreeLibrary(HMODULE module) { return ModuleOf(module) ? TRUE : native::Fail(ERROR_INVALID_HANDLE, FALSE); }

BOOL EnumResourceNamesA(HMODULE handle, LPCSTR type, ENUMRESNAMEPROCA callback, LONG_PTR param) {
  Module* module = ModuleOf(handle);
  if (!module) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  std::vector<const HRSRC__*> listed;
  for (auto& entry : module->entries)
    if (Matches(entry->typeIsString, entry->typeId, entry->typeText, type)) listed.push_back(entry.get());
  if (listed.empty()) return native::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
  // String names come first, in byte order of their upper-cased text, then ids from smallest up.
  // stable_sort keeps the order added among equal names.
  std::stable_sort(listed.begin(), listed.end(), [](const HRSRC__* a, const HRSRC__* b) {
    if (a->nameIsString != b->nameIsString) return a->nameIsString;
    return a->nameIsString ? a->nameText < b->nameText : a->nameId < b->nameId;
  });
  // The name texts are copied out before any callback runs.
  std::vector<std::pair<bool, std::string>> names;
  for (const HRSRC__* entry : listed)
    names.emplace_back(entry->nameIsString, entry->nameIsString ? entry->nameText : std::to_string(entry->nameId));
  for (size_t i = 0; i < names.size(); ++i) {
    BOOL goOn;
    if (names[i].first) {
      // The name lives in a buffer of exactly its size for the callback.
      std::unique_ptr<char[]> name(new char[names[i].second.size() + 1]);
      std::memcpy(name.get(), names[i].second.c_str(), names[i].second.size() + 1);
      goOn = callback(handle, type, name.get(), param);
    } else {
      goOn = callback(handle, type, MAKEINTRESOURCEA(listed[i]->nameId), param);
    }
    // A callback that returns FALSE ends the walk, and the call reports that stop as a failure.
    if (!goOn) return native::Fail(ERROR_RESOURCE_ENUM_USER_STOP, FALSE);
  }
  return TRUE;
}

HRSRC FindResourceA(HMODULE handle, LPCSTR name, LPCSTR type) {
  Module* module = ModuleOf(handle);
  if (!module) return native::Fail(ERROR_INVALID_HANDLE, HRSRC(nullptr));
  HRSRC found = Find(*module, name, type);
  return found ? found : native::Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HRSRC(nullptr));
}

DWORD SizeofResource(HMODULE handle, HRSRC resource) {
  Module* module = ModuleOf(handle);
  if (!module || !resource || !Holds(*module, resource)) return native::Fail(ERROR_INVALID_HANDLE, DWORD(0));
  return DWORD(resource->bytes.size());
}

// Points straight into the entry's bytes, so the result is valid only while the entry exists. An
// empty resource gets a static byte, so success never returns null.
HGLOBAL LoadResource(HMODULE handle, HRSRC resource) {
  static BYTE empty;
  Module* module = ModuleOf(handle);
  if (!module || !resource || !Holds(*module, resource)) return native::Fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
  return resource->bytes.empty() ? &empty : resource->bytes.data();
}

// LoadResource already gives the data address.
LPVOID LockResource(HGLOBAL loaded) { return loaded; }

namespace native {

HMODULE MainModule() { return reinterpret_cast<HMODULE>(kMainModule); }

// A name already known returns its handle. A new handle is 0x10000000 plus 0x10000 per module
// already known, so with only the main module present the first one is 0x10010000.
HMODULE AddModule(const char* fileName) {
  for (auto& [handle, module] : Modules())
    if (!module.fileName.empty() && SameName(module.fileName, fileName)) return reinterpret_cast<HMODULE>(handle);
  const uintptr_t handle = 0x10000000 + Modules().size() * 0x10000;
  Modules()[handle].fileName = fileName;
  return reinterpret_cast<HMODULE>(handle);
}

void ClearResources(HMODULE handle) {
  if (Module* module = ModuleOf(handle)) module->entries.clear();
}

// An unknown module is ignored. Duplicates are appended without a check, and Find then returns the
// first one added.
void AddResource(HMODULE handle, const char* type, const char* name, const void* data, size_t size) {
  Module* module = ModuleOf(handle);
  if (!module) return;
  auto entry = std::make_unique<HRSRC__>();
  entry->typeIsString = !IS_INTRESOURCE(type);
  entry->nameIsString = !IS_INTRESOURCE(name);
  if (entry->typeIsString)
    entry->typeText = UpperText(type);
  else
    entry->typeId = WORD(reinterpret_cast<uintptr_t>(type));
  if (entry->nameIsString)
    entry->nameText = UpperText(name);
  else
    entry->nameId = WORD(reinterpret_cast<uintptr_t>(name));
  const BYTE* bytes = static_cast<const BYTE*>(data);
  entry->bytes.assign(bytes, bytes + size);
  module->entries.push_back(std::move(entry));
}

}  // namespace native
