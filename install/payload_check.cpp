#include "install/payload_check.h"

#include "base/bounded_text.h"
#include "base/module_arch.h"
#include "install/payload_name.h"
#include "res/resource_ids.h"

namespace {

// Slicing-by-8: eight bytes per step through eight tables, about five times
// the speed of a byte at a time, for a payload that may be 100 MB.
struct CrcTables {
  uint32_t t[8][256];
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    tables.t[0][i] = c;
  }
  for (int s = 1; s < 8; ++s)
    for (int i = 0; i < 256; ++i) tables.t[s][i] = (tables.t[s - 1][i] >> 8) ^ tables.t[0][tables.t[s - 1][i] & 0xFF];
  return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();

uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct SumCheck {
  bool (*excluded)(const char*);
  unsigned modules;
  char* damagedName;
  size_t capacity;
  bool damaged;
};

BOOL CALLBACK CheckEntry(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  SumCheck& check = *reinterpret_cast<SumCheck*>(param);
  if (IS_INTRESOURCE(name)) return TRUE;
  char decoded[MAX_PATH];
  if (!CopyText(decoded, sizeof decoded, name)) return TRUE;
  DecodePayloadName(decoded);
  if (check.excluded(decoded)) return TRUE;

  HRSRC found = FindResourceA(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!bytes || size == 0) return TRUE;
  const unsigned arch = ModuleBit(ReadModuleArch(bytes, size));
  if (arch && !(arch & check.modules)) return TRUE;

  HRSRC sumFound = FindResourceA(module, name, MAKEINTRESOURCEA(RT_PAYLOAD_SUM));
  HGLOBAL sumLoaded = sumFound && SizeofResource(module, sumFound) == 4 ? LoadResource(module, sumFound) : nullptr;
  const BYTE* sum = sumLoaded ? static_cast<const BYTE*>(LockResource(sumLoaded)) : nullptr;
  if (sum && LittleEndian32(sum) == PayloadCrc32(bytes, size)) return TRUE;

  check.damaged = true;
  CopyText(check.damagedName, check.capacity, decoded);
  return FALSE;
}

}  // namespace

uint32_t PayloadCrc32(const void* data, size_t size, uint32_t crc) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const auto& t = kCrc.t;
  crc = ~crc;
  for (; size >= 8; p += 8, size -= 8) {
    const uint32_t low = crc ^ LittleEndian32(p);
    const uint32_t high = LittleEndian32(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++p, --size) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool CheckPayloadSums(HMODULE module, bool (*excluded)(const char* decoded), unsigned modules, char* damagedName,
                      size_t capacity) {
  SumCheck check = {excluded, modules, damagedName, capacity, false};
  if (capacity) damagedName[0] = '\0';
  EnumResourceNamesA(module, MAKEINTRESOURCEA(RT_PAYLOAD), CheckEntry, reinterpret_cast<LONG_PTR>(&check));
  return !check.damaged;
}
