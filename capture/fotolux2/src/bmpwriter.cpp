// BMP file writer: 12-byte header form, colour table of 3-byte entries, rows bottom up.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rows.hpp"

namespace fotolux {

namespace {
// Bytes are stored one at a time, low byte first, so the layout does not depend on the byte order
// of the machine: 0x1234 becomes 34 12. Bits above the low 16 are dropped, which le32 relies on
// for its lower half.
void le16(BYTE *p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void le32(BYTE *p, uint32_t v) {
  le16(p, v);
  le16(p + 2, v >> 16);
}
}  // namespace

int SaveBMP(const char *path, const WriterContext &ctx) {
  const ScreenCopy &copy = *ctx.copy;
  const ULONG bits = copy.bitCount();
  const LONG cx = ctx.region.cx, cy = ctx.region.cy;
  const ULONG n = bits == 24 ? 0 : (1u << bits);
  const ULONG rowBytes = ScanLineBytes(bits, cx);
  // The pel data follows 26 header bytes and n colour entries: at 8 bits that is 26 + 3 * 256 =
  // 794, at 24 bits, with no table, just 26.
  const ULONG offBits = 26 + 3 * n;
  const ULONG fileSize = offBits + static_cast<ULONG>(cy) * rowBytes;

  // scanLine delivers a row of the whole copy, not of the region, so this buffer goes by the
  // copy's width and out by the region's.
  std::vector<BYTE> line(ScanLineBytes(bits, copy.width()) + 4);
  std::vector<BYTE> out(rowBytes);
  BinaryOut f;
  if (!f.create(path)) return 0;

  BYTE hdr[26];
  hdr[0] = 'B';
  hdr[1] = 'M';
  le32(hdr + 2, fileSize);
  le16(hdr + 6, 0);
  le16(hdr + 8, 0);
  le32(hdr + 10, offBits);
  le32(hdr + 14, 12);
  le16(hdr + 18, static_cast<uint32_t>(cx));
  le16(hdr + 20, static_cast<uint32_t>(cy));
  le16(hdr + 22, 1);
  le16(hdr + 24, bits);
  f.write(hdr, sizeof hdr);
  const RGB4 *ct = copy.colorTable();
  for (ULONG i = 0; i < n; ++i) {
    BYTE e[3] = {ct[i].blue, ct[i].green, ct[i].red};
    f.write(e, 3);
  }
  if (!f.ok()) {
    f.discard();
    return 0;
  }

  for (LONG k = 0; k < cy; ++k) {
    LONG y = ctx.region.bottom + k;
    std::memset(line.data(), 0, line.size());
    copy.scanLine(y, line.data());
    std::memset(out.data(), 0, out.size());
    // Shift the row so the region's first pel starts it.
    const uint64_t startBit = static_cast<uint64_t>(ctx.region.left) * bits;
    // When the region starts on a byte boundary the row is a plain copy: at 4 bits, left = 6 gives
    // bit 24, byte 3. With left = 5 it gives bit 20, the middle of byte 2, and the row is moved
    // bit by bit.
    if (startBit % 8 == 0) {
      size_t from = static_cast<size_t>(startBit / 8);
      size_t bytes = (static_cast<size_t>(cx) * bits + 7) / 8;
      if (from < line.size()) std::memcpy(out.data(), line.data() + from, std::min(bytes, line.size() - from));
    } else {
      for (uint64_t b = 0; b < static_cast<uint64_t>(cx) * bits; ++b) {
        uint64_t sb = startBit + b;
        if (sb / 8 >= line.size()) break;
        if ((line[sb / 8] >> (7 - sb % 8)) & 1) out[b / 8] |= static_cast<BYTE>(0x80 >> (b % 8));
      }
    }
    // Padding bits beyond the region's last pel stay zero.
    uint64_t usedBits = static_cast<uint64_t>(cx) * bits;
    // The byte copy may bring in pels to the right of the region. At 1 bit and cx = 13, 5 bits of
    // the last byte are used, and the mask 0xF8 keeps just those.
    if (usedBits % 8) out[usedBits / 8] &= static_cast<BYTE>(0xFF << (8 - usedBits % 8));
    for (size_t i = (usedBits + 7) / 8; i < out.size(); ++i) out[i] = 0;
    if (!f.write(out.data(), out.size())) {
      f.discard();
      return 0;
    }
    if (ctx.progress) ctx.progress->step(static_cast<ULONG>(k), static_cast<ULONG>(cy));
    if (ctx.aborted()) break;
  }
  return f.close() ? 1 : 0;  // a file that could not be completed is removed
}

}  // namespace fotolux
