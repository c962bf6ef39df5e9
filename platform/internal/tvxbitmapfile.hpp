// Bitmap files ("BM"): the one reader of the layer (bitmap resources) and of the resource
// compiler. Header-only, since the compiler does not link the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tvxbytes.hpp"

namespace tvx {

// The largest bitmap, in pels each way, that a bitmap file may hold.
inline constexpr int64_t kMaxBitmapFileSide = 16384;

// A bitmap file (info header of 12 bytes or 16 to 124 bytes; 1, 4, 8, 24 or 32 bits a
// pel; uncompressed; bottom-up or top-down) to 0x00RRGGBB pels, bottom row first. False
// for anything else, a file cut short, or a side over kMaxBitmapFileSide.
inline bool decodeBitmapFile(const uint8_t *pb, size_t cb, int32_t &cx, int32_t &cy, std::vector<uint32_t> &pels) {
  if (!pb || cb < 14 + 12 || pb[0] != 'B' || pb[1] != 'M') return false;
  const uint32_t offBits = le32(pb + 10);
  const uint8_t *h = pb + 14;
  const uint32_t cbFix = le32(h);
  if (cbFix < 12 || cbFix > 124 || 14 + cbFix > cb) return false;
  int64_t w, hgt;
  unsigned bits;
  size_t entry;
  uint32_t used = 0;
  if (cbFix == 12) {
    w = le16(h + 4);
    hgt = le16(h + 6);
    bits = le16(h + 10);
    entry = 3;
  } else {
    if (cbFix < 16) return false;
    w = static_cast<int32_t>(le32(h + 4));
    hgt = static_cast<int32_t>(le32(h + 8));
    bits = le16(h + 14);
    if (cbFix >= 20 && le32(h + 16) != 0) return false;  // compressed
    if (cbFix >= 36) used = le32(h + 32);
    entry = 4;
  }
  const bool topDown = hgt < 0;
  if (topDown) hgt = -hgt;
  if (w <= 0 || hgt <= 0 || w > kMaxBitmapFileSide || hgt > kMaxBitmapFileSide) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  std::vector<uint32_t> table;
  if (bits <= 8) {
    const size_t n = used ? used : (size_t{1} << bits);
    if (n > 256) return false;
    const size_t t = 14 + cbFix;
    if (t + n * entry > cb) return false;
    for (size_t i = 0; i < n; ++i)
      table.push_back(uint32_t(pb[t + i * entry + 2]) << 16 | uint32_t(pb[t + i * entry + 1]) << 8 | pb[t + i * entry]);
  }
  const size_t row = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  if (offBits > cb || cb - offBits < row * static_cast<size_t>(hgt)) return false;
  cx = static_cast<int32_t>(w);
  cy = static_cast<int32_t>(hgt);
  pels.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0);
  for (int32_t y = 0; y < cy; ++y) {
    const uint8_t *r = pb + offBits + row * static_cast<size_t>(topDown ? cy - 1 - y : y);
    for (int32_t x = 0; x < cx; ++x) {
      const size_t ux = static_cast<size_t>(x);
      uint32_t c = 0;
      unsigned idx = 0;
      switch (bits) {
        case 1: idx = (r[ux / 8] >> (7 - ux % 8)) & 1; break;
        case 4: idx = (r[ux / 2] >> (ux % 2 ? 0 : 4)) & 15; break;
        case 8: idx = r[ux]; break;
        case 24: c = uint32_t(r[ux * 3 + 2]) << 16 | uint32_t(r[ux * 3 + 1]) << 8 | r[ux * 3]; break;
        default: c = uint32_t(r[ux * 4 + 2]) << 16 | uint32_t(r[ux * 4 + 1]) << 8 | r[ux * 4]; break;
      }
      if (bits <= 8) c = idx < table.size() ? table[idx] : 0;
      pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + ux] = c;
    }
  }
  return true;
}

}  // namespace tvx
