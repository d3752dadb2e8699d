// The sum files of the build tools: FILE.crc holds the CRC-32 (zip's) of
// FILE's bytes, four bytes little-endian, for a resource script to carry as
// the entry's RT_PAYLOAD_SUM. Computed a bit at a time, apart from the
// installer's own table-driven code, so that the tests compare the two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline uint32_t BitwiseCrc32(const unsigned char* bytes, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The sum of the file at `path`; false when it cannot be read.
inline bool FileCrc32(const char* path, uint32_t* crc) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char buffer[1 << 16];
  *crc = 0;
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) *crc = BitwiseCrc32(buffer, got, *crc);
  const bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

inline bool WriteSumFile(const char* path, uint32_t crc) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const unsigned char bytes[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                  static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  const bool written = std::fwrite(bytes, 1, 4, file) == 4;
  return std::fclose(file) == 0 && written;
}
