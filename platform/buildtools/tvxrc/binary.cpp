// The resource compiler's byte output and bitmap files.
#include "tvxbitmapfile.hpp"
#include "tvxrc.hpp"

namespace tvxrc {

// ---- Binary helpers ----

void put16(Bytes &b, int64_t v) {
  // Low byte first. Higher bits are dropped without an error, so 0x12345 is stored as 45 23 and -1
  // as FF FF; ranges have to be checked before the call.
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes &b, int64_t v) {
  put16(b, v & 0xFFFF);
  put16(b, (v >> 16) & 0xFFFF);
}
// Overwrites two bytes already in the buffer, for values known only after the rest is written; at
// + 1 must lie inside it.
void set16(Bytes &b, size_t at, int64_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void putText(Bytes &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Bitmap file to pels (0x00RRGGBB, bottom row first), by the layer's reader.
bool decodeBmp(const Bytes &f, int &cx, int &cy, std::vector<uint32_t> &pels) {
  // cx and cy change only when decoding succeeds.
  int32_t w = 0, h = 0;
  if (!tvx::decodeBitmapFile(f.data(), f.size(), w, h, pels)) return false;
  cx = w;
  cy = h;
  return true;
}

// A 24-bit bitmap file of the pels.
Bytes encodeBmp(int cx, int cy, const std::vector<uint32_t> &pels) {
  // Rows are padded to a multiple of 4 bytes: 5 pels take 15 bytes and are stored in 16.
  size_t row = ((static_cast<size_t>(cx) * 24 + 31) / 32) * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  put32(b, static_cast<int64_t>(14 + 40 + row * static_cast<size_t>(cy)));
  put16(b, 0);
  put16(b, 0);
  put32(b, 14 + 40);
  put32(b, 40);
  put32(b, cx);
  // A positive height means bottom row first, the order pels already has, so no row is flipped.
  put32(b, cy);
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (int y = 0; y < cy; ++y) {
    size_t start = b.size();
    for (int x = 0; x < cx; ++x) {
      uint32_t c = pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    while (b.size() - start < row) b.push_back(0);
  }
  return b;
}

}  // namespace tvxrc
