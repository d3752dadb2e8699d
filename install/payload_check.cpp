#include "install/payload_check.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define QUENWOLD_CRC_FOLDING 1
#endif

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
  const unsigned arch = ModuleBit(ReadEntryArch(decoded, bytes, size));
  if (arch && !(arch & check.modules)) return TRUE;

  HRSRC sumFound = FindResourceA(module, name, MAKEINTRESOURCEA(RT_PAYLOAD_SUM));
  HGLOBAL sumLoaded = sumFound && SizeofResource(module, sumFound) == 4 ? LoadResource(module, sumFound) : nullptr;
  const BYTE* sum = sumLoaded ? static_cast<const BYTE*>(LockResource(sumLoaded)) : nullptr;
  if (sum && LittleEndian32(sum) == PayloadCrc32(bytes, size)) return TRUE;

  check.damaged = true;
  CopyText(check.damagedName, check.capacity, decoded);
  return FALSE;
}

#ifdef QUENWOLD_CRC_FOLDING

// Carry-less multiplication folds 64 bytes per step into four 128-bit
// lanes, then the lanes into one, and reduces that to the 32-bit remainder
// (the method of Intel's paper on CRC with PCLMULQDQ). Some ten times the
// speed of the tables: the check of a 100 MB payload costs a fraction of
// writing it. The constants are powers of x modulo the reflected
// polynomial: x^(4*128+32) and x^(4*128-32) for the four lanes, x^(128+32)
// and x^(128-32) for one, x^64 for the last 96 bits, then the Barrett pair.
bool CanFold() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSE4_1);
}

#define QW_FOLDING __attribute__((target("pclmul,sse4.1")))

QW_FOLDING inline __attribute__((always_inline)) __m128i Load(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

QW_FOLDING inline __attribute__((always_inline)) __m128i FoldLane(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `state` is the running (inverted) remainder; `size` a multiple of 16 and
// at least 64.
QW_FOLDING uint32_t FoldCrc(const unsigned char* p, size_t size, uint32_t state) {
  const __m128i byFour = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i byOne = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  const __m128i last = _mm_set_epi64x(0, 0x163cd6124LL);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(state)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = FoldLane(x1, byFour, Load(p));
    x2 = FoldLane(x2, byFour, Load(p + 16));
    x3 = FoldLane(x3, byFour, Load(p + 32));
    x4 = FoldLane(x4, byFour, Load(p + 48));
  }
  x1 = FoldLane(x1, byOne, x2);
  x1 = FoldLane(x1, byOne, x3);
  x1 = FoldLane(x1, byOne, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = FoldLane(x1, byOne, Load(p));

  // 128 bits to 96, to 64, then the remainder.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, byOne, 0x10));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), last, 0x00), _mm_srli_si128(x, 4));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

const bool kCanFold = CanFold();

#endif

}  // namespace

uint32_t PayloadCrc32(const void* data, size_t size, uint32_t crc) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const auto& t = kCrc.t;
  crc = ~crc;
#ifdef QUENWOLD_CRC_FOLDING
  if (kCanFold && size >= 64) {
    const size_t folded = size & ~size_t(15);
    crc = FoldCrc(p, folded, crc);
    p += folded;
    size -= folded;
  }
#endif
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
