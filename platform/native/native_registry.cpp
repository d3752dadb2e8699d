// An in-memory registry with the behaviour of the platform's ANSI calls:
// keys opened by path from a hive, names compared without regard to case,
// sub-keys and values enumerated in the registry's own (sorted) order,
// string data returned as stored, with or without its zero byte.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/native/native_internal.h"
#include "platform/native/native_sandbox.h"

namespace {

// Counted over the whole sub-key string before it is split; SplitPath reports a longer one as
// ERROR_MORE_DATA.
constexpr size_t kPathLimit = 260;      // an ANSI key path longer than this is refused
// A single path part longer than this makes SplitPath fail with ERROR_INVALID_PARAMETER.
constexpr size_t kKeyNameLimit = 256;   // one level of a key path

// One named value. The empty name is the key's default value, which a null name in the query, set
// and delete calls maps to.
struct Value {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

// A node of the tree. DeleteKeyTree sets deleted on a whole subtree, so handles that still hold
// the node through shared_ptr get ERROR_KEY_DELETED. Both vectors must stay in CompareNames order,
// because FindNamed searches them by halving and the enum calls hand them out by index.
struct Key {
  std::string name;
  bool isVolatile = false;
  bool deleted = false;
  std::vector<Value> values;                   // sorted by name
  std::vector<std::shared_ptr<Key>> subKeys;  // sorted by name
};

// What a handle stands for: the key it keeps alive and the access mask given when it was opened.
// The value and enum calls check that mask.
struct OpenKey {
  std::shared_ptr<Key> key;
  REGSAM access;
};

// Reset swaps in empty hive roots but leaves the handle map alone. Keys still open keep pointing
// into the old tree, and OpenKeyCount still counts them. Handle numbers start at 0x1000, grow by 4
// and are never reused, so a closed handle cannot alias a later one.
struct Registry {
  std::shared_ptr<Key> currentUser, localMachine, users;
  std::map<uintptr_t, OpenKey> handles;
  uintptr_t nextHandle = 0x1000;
  Registry() { Reset(); }
  void Reset() {
    currentUser = std::make_shared<Key>();
    localMachine = std::make_shared<Key>();
    users = std::make_shared<Key>();
  }
};

// One registry for the process, built on first call.
Registry& State() {
  static Registry registry;
  return registry;
}

const std::string& Named(const Value& value) { return value.name; }
const std::string& Named(const std::shared_ptr<Key>& key) { return key->name; }

// Binary search by CompareNames. On a hit *at is the index; on a miss it is where the name would
// go to keep the order. Searching "b" in {"a","c"}: mid 1 gives "c" > "b", so high becomes 1; mid
// 0 gives "a" < "b", so low becomes 1, and *at is 1.
template <typename Item>
Item* FindNamed(std::vector<Item>& items, const std::string& name, size_t* at) {
  size_t low = 0, high = items.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const int order = native::CompareNames(Named(items[mid]), name);
    if (order == 0) {
      *at = mid;
      return &items[mid];
    }
    if (order < 0)
      low = mid + 1;
    else
      high = mid;
  }
  *at = low;
  return nullptr;
}


// A sub-key that matches without regard to case is returned as it is, so asking for "SOFTWARE"
// reuses "Software" and keeps its stored spelling. Otherwise, when create is set, a new key goes
// in at the sorted position. *created is only ever set to true, so one flag can collect the result
// over a whole path.
std::shared_ptr<Key> Child(const std::shared_ptr<Key>& parent, const std::string& name, bool create,
                           bool isVolatile, bool* created) {
  size_t at;
  if (std::shared_ptr<Key>* found = FindNamed(parent->subKeys, name, &at)) return *found;
  if (!create) return nullptr;
  auto key = std::make_shared<Key>();
  key->name = name;
  key->isVolatile = isVolatile;
  parent->subKeys.insert(parent->subKeys.begin() + long(at), key);
  if (created) *created = true;
  return key;
}

// The four root handles, which are handled before the handle map is consulted and are never
// closed.
bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

// The key a handle stands for; the classes root is the machine's
// Software\Classes, as on the platform the tests run on.
std::shared_ptr<Key> Resolve(HKEY handle, REGSAM* access) {
  // Root handles carry full access. HKEY_CLASSES_ROOT makes Software\Classes under the machine
  // hive on first use. Any other handle must have come from NewHandle, or the result is null.
  Registry& registry = State();
  *access = KEY_ALL_ACCESS;
  if (handle == HKEY_CURRENT_USER) return registry.currentUser;
  if (handle == HKEY_LOCAL_MACHINE) return registry.localMachine;
  if (handle == HKEY_USERS) return registry.users;
  if (handle == HKEY_CLASSES_ROOT) {
    auto software = Child(registry.localMachine, "Software", true, false, nullptr);
    return Child(software, "Classes", true, false, nullptr);
  }
  auto found = registry.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (found == registry.handles.end()) return nullptr;
  *access = found->second.access;
  return found->second.key;
}

// A null sub-key yields no parts, so the caller works on the key of the handle itself. Empty parts
// are dropped: A, two backslashes, B and a trailing backslash give the parts A and B. A leading
// backslash is refused.
LONG SplitPath(LPCSTR subKey, std::vector<std::string>* parts) {
  if (!subKey) return ERROR_SUCCESS;
  const size_t length = std::strlen(subKey);
  if (length > kPathLimit) return ERROR_MORE_DATA;
  if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
  std::string part;
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || subKey[i] == '\\') {
      if (part.size() > kKeyNameLimit) return ERROR_INVALID_PARAMETER;
      if (!part.empty()) parts->push_back(part);
      part.clear();
    } else {
      part += subKey[i];
    }
  }
  return ERROR_SUCCESS;
}

// Each call adds an entry, even for a key already open. Every open or create therefore needs its
// own RegCloseKey before OpenKeyCount drops again.
HKEY NewHandle(const std::shared_ptr<Key>& key, REGSAM access) {
  Registry& registry = State();
  const uintptr_t handle = registry.nextHandle;
  registry.nextHandle += 4;
  registry.handles[handle] = {key, access};
  return reinterpret_cast<HKEY>(handle);
}

// The types for which CopyData may add a terminating zero.
bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data the way the platform does: ERROR_MORE_DATA with the size
// needed when it does not fit; a string without its zero byte gets one
// after it when there is room, not counted in the size.
LONG CopyData(const Value& value, LPBYTE data, LPDWORD size) {
  // A REG_SZ stored as the two bytes "ab" with no zero, copied into a 3-byte buffer, gives a, b, 0
  // and *size 2. Into a 2-byte buffer it gives a, b with no zero. A null buffer only reports the
  // size.
  const DWORD needed = DWORD(value.data.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  if (needed > *size) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value.data.data(), needed);
  // The zero is written only into room beyond the stored bytes, and only when the data does not
  // already end in one.
  if (IsString(value.type) && needed < *size && (needed == 0 || value.data[needed - 1] != 0)) data[needed] = 0;
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

// Every level must already exist. The parent handle's access is not checked; the new handle
// carries the requested access. One deleted check at the end is enough, as MarkDeleted marks every
// key below a deleted one too.
LONG RegOpenKeyExA(HKEY handle, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  REGSAM parentAccess;
  std::shared_ptr<Key> key = Resolve(handle, &parentAccess);
  if (!key) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (LONG status = SplitPath(subKey, &parts)) return status;
  for (const std::string& part : parts) {
    key = Child(key, part, false, false, nullptr);
    if (!key) return ERROR_FILE_NOT_FOUND;
  }
  if (key->deleted) return ERROR_KEY_DELETED;
  *result = NewHandle(key, access);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY handle, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  REGSAM parentAccess;
  std::shared_ptr<Key> key = Resolve(handle, &parentAccess);
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  std::vector<std::string> parts;
  if (LONG status = SplitPath(subKey, &parts)) return status;
  const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
  bool created = false;
  // The volatile and access rules apply only where a level is missing; existing levels are opened
  // whatever their kind. created ends true when any level was made, so A\B with only A present
  // reports REG_CREATED_NEW_KEY.
  for (const std::string& part : parts) {
    size_t at;
    if (!FindNamed(key->subKeys, part, &at)) {
      if (key->isVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
      if (!(parentAccess & KEY_CREATE_SUB_KEY) && !IsPredefined(handle)) return ERROR_ACCESS_DENIED;
    }
    key = Child(key, part, true, isVolatile, &created);
  }
  // With no path parts nothing is created, and the handle's own key is reopened as an existing
  // key.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(key, access);
  return ERROR_SUCCESS;
}

// Closing a root handle does nothing. Closing the same handle twice gives ERROR_INVALID_HANDLE the
// second time.
LONG RegCloseKey(HKEY handle) {
  if (IsPredefined(handle)) return ERROR_SUCCESS;
  return State().handles.erase(reinterpret_cast<uintptr_t>(handle)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY handle, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(handle, &access);
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  size_t at;
  // A null name reads the default value, which is stored under the empty name.
  const Value* value = FindNamed(key->values, name ? name : "", &at);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  return CopyData(*value, data, size);
}

LONG RegEnumValueA(HKEY handle, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(handle, &access);
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  // The index counts in the sorted order of values, so callers step from 0 until
  // ERROR_NO_MORE_ITEMS.
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = key->values[index];
  if (type) *type = value.type;
  // The data size is checked before the name, so a data buffer that is too small fails without the
  // name being written.
  if (data && size && value.data.size() > *size) {
    *size = DWORD(value.data.size());
    return ERROR_MORE_DATA;
  }
  // On entry *nameLength counts the zero; on success it excludes it, so a four-letter name needs
  // 5. "Path" with *nameLength 4 comes back as "Pat".
  if (value.name.size() >= *nameLength) {
    // A name that does not fit comes back cut, and the call fails.
    if (*nameLength) {
      std::memcpy(name, value.name.data(), *nameLength - 1);
      name[*nameLength - 1] = '\0';
    }
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameLength = DWORD(value.name.size());
  return CopyData(value, data, size);
}

LONG RegEnumKeyExA(HKEY handle, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR, LPDWORD,
                   PFILETIME written) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(handle, &access);
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  if (index >= key->subKeys.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& found = key->subKeys[index]->name;
  // Unlike RegEnumValueA, a name that does not fit leaves the buffer and *nameLength untouched.
  if (found.size() >= *nameLength) return ERROR_MORE_DATA;
  std::memcpy(name, found.c_str(), found.size() + 1);
  *nameLength = DWORD(found.size());
  // No write times are kept, so every key reports zero.
  if (written) *written = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY handle, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(handle, &access);
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The bytes are stored exactly as given, with no zero added; CopyData makes up for that when a
  // string is read back.
  if (size && !data) return ERROR_INVALID_PARAMETER;
  const std::string valueName = name ? name : "";
  std::vector<BYTE> bytes(data, data + size);
  size_t at;
  // The same name in any case replaces type and data in place and keeps the stored spelling. A new
  // name goes in at the sorted position.
  if (Value* value = FindNamed(key->values, valueName, &at)) {
    value->type = type;
    value->data = std::move(bytes);
  } else {
    key->values.insert(key->values.begin() + long(at), Value{valueName, type, std::move(bytes)});
  }
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY handle, LPCSTR name) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(handle, &access);
  if (!key) return ERROR_INVALID_HANDLE;
  size_t at;
  if (!FindNamed(key->values, name ? name : "", &at)) return ERROR_FILE_NOT_FOUND;
  key->values.erase(key->values.begin() + long(at));
  return ERROR_SUCCESS;
}

namespace native {

void ResetRegistry() { State().Reset(); }

// Counts handles from NewHandle not yet closed, including those opened before a reset.
int OpenKeyCount() { return int(State().handles.size()); }

namespace {

// Recurses through every sub-key, so handles opened on any key inside the removed tree fail
// afterwards.
void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& child : key.subKeys) MarkDeleted(*child);
}

}  // namespace

// Every level but the last must exist. An empty path gives false rather than touching the hive
// root. Once unlinked, the subtree lives on only through handles still open on it.
bool DeleteKeyTree(HKEY hive, const char* subKey) {
  REGSAM access;
  std::shared_ptr<Key> parent = Resolve(hive, &access);
  std::vector<std::string> parts;
  if (!parent || SplitPath(subKey, &parts) != ERROR_SUCCESS || parts.empty()) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = Child(parent, parts[i], false, false, nullptr);
    if (!parent) return false;
  }
  size_t at;
  if (!FindNamed(parent->subKeys, parts.back(), &at)) return false;
  MarkDeleted(*parent->subKeys[at]);
  parent->subKeys.erase(parent->subKeys.begin() + long(at));
  return true;
}

// Unlike RegCreateKeyExA, path parts go straight to Child with no length, volatile or access
// checks, and missing levels are made. The value is written through RegSetValueExA on a temporary
// handle that is closed again, so OpenKeyCount is unchanged.
void PutValue(HKEY hive, const std::vector<std::string>& keyPath, const char* valueName, DWORD type,
              const void* data, size_t size) {
  REGSAM access;
  std::shared_ptr<Key> key = Resolve(hive, &access);
  if (!key) return;
  for (const std::string& part : keyPath) key = Child(key, part, true, false, nullptr);
  if (!valueName) return;
  HKEY handle = NewHandle(key, KEY_ALL_ACCESS);
  RegSetValueExA(handle, valueName, 0, type, static_cast<const BYTE*>(data), DWORD(size));
  RegCloseKey(handle);
}

}  // namespace native
