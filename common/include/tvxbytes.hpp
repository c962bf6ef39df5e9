// Little-endian fields in byte buffers (file formats, records of the platform's layouts),
// read and written byte by byte so that neither alignment nor the host's order matters.
#pragma once

#include <cstdint>

namespace tvx {

inline uint16_t le16(const void *at) {
  const auto *p = static_cast<const unsigned char *>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t le32(const void *at) {
  const auto *p = static_cast<const unsigned char *>(at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void putLe16(void *at, uint16_t v) {
  auto *p = static_cast<unsigned char *>(at);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(void *at, uint32_t v) {
  auto *p = static_cast<unsigned char *>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace tvx
