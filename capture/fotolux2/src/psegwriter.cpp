// Page-segment writer: one raster image in structured fields, scaled with integer steps
// and dithered to one bit per pel.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fotolux/ids.h"
#include "rows.hpp"

namespace fotolux {
namespace detail {

namespace {

// Code page 1047 for 0x20..0x7E, a line for each 16 characters from 0x20, 0x30, ...
// clang-format off
const BYTE kEbcdic[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1,
};

// The dither matrices, n x n threshold levels 1 to n x n, a row a line (the writer takes
// the entry of row x mod n, column y mod n for the pel at x, y).
const BYTE kDiagonal4[] = {
     8, 12, 16,  4,
    10, 14,  2,  6,
    15,  3,  7, 11,
     1,  5,  9, 13,
};
const BYTE kDiagonal6[] = {
    12, 18, 24, 30, 36,  6,
    15, 21, 27, 33,  3,  9,
    23, 29, 35,  5, 11, 17,
    26, 32,  2,  8, 14, 20,
    34,  4, 10, 16, 22, 28,
     1,  7, 13, 19, 25, 31,
};
const BYTE kDiagonal8[] = {
    16, 24, 32, 40, 48, 56, 64,  8,
    20, 28, 36, 44, 52, 60,  4, 12,
    30, 38, 46, 54, 62,  6, 14, 22,
    34, 42, 50, 58,  2, 10, 18, 26,
    47, 55, 63,  7, 15, 23, 31, 39,
    51, 59,  3, 11, 19, 27, 35, 43,
    61,  5, 13, 21, 29, 37, 45, 53,
     1,  9, 17, 25, 33, 41, 49, 57,
};
const BYTE kDiamond4[] = {
     1,  6,  7,  2,
     5, 13, 16,  8,
    12, 15, 14,  9,
     4, 11, 10,  3,
};
const BYTE kDiamond6[] = {
     1,  6, 15, 16,  7,  2,
     5, 14, 26, 27, 17,  8,
    13, 25, 33, 34, 28, 18,
    24, 32, 36, 35, 29, 19,
    12, 23, 31, 30, 20,  9,
     4, 11, 22, 21, 10,  3,
};
const BYTE kDiamond8[] = {
     1,  6, 15, 28, 29, 16,  7,  2,
     5, 14, 27, 43, 44, 30, 17,  8,
    13, 26, 42, 54, 59, 45, 31, 18,
    25, 41, 53, 58, 64, 60, 46, 32,
    40, 52, 57, 63, 61, 55, 47, 33,
    24, 39, 51, 62, 56, 48, 34, 19,
    12, 23, 38, 50, 49, 35, 20,  9,
     4, 11, 22, 37, 36, 21, 10,  3,
};
const BYTE kCircle4[] = {
    14,  6, 10, 15,
    12,  2,  4,  7,
     8,  3,  1, 11,
    16,  9,  5, 13,
};
const BYTE kCircle6[] = {
    34, 26, 14, 18, 30, 35,
    28, 22,  6, 10, 24, 31,
    20, 12,  2,  3,  7, 15,
    16,  8,  4,  1, 11, 19,
    32, 23,  9,  5, 21, 27,
    36, 29, 17, 13, 25, 33,
};
const BYTE kCircle8[] = {
    62, 54, 46, 34, 38, 42, 59, 63,
    58, 50, 26, 14, 18, 30, 51, 55,
    44, 32, 22,  6, 10, 24, 27, 47,
    40, 20, 12,  2,  4,  7, 15, 35,
    36, 16,  8,  3,  1, 11, 19, 39,
    48, 28, 23,  9,  5, 21, 31, 43,
    56, 52, 29, 17, 13, 25, 49, 57,
    64, 60, 41, 37, 33, 45, 53, 61,
};
const BYTE kSquare4[] = {
     1,  2,  5, 10,
     3,  4,  6, 11,
     7,  8,  9, 12,
    13, 14, 15, 16,
};
const BYTE kSquare6[] = {
     1,  2,  5, 10, 17, 26,
     3,  4,  6, 11, 18, 27,
     7,  8,  9, 12, 19, 28,
    13, 14, 15, 16, 20, 29,
    21, 22, 23, 24, 25, 30,
    31, 32, 33, 34, 35, 36,
};
const BYTE kSquare8[] = {
     1,  2,  5, 10, 17, 26, 37, 50,
     3,  4,  6, 11, 18, 27, 38, 51,
     7,  8,  9, 12, 19, 28, 39, 52,
    13, 14, 15, 16, 20, 29, 40, 53,
    21, 22, 23, 24, 25, 30, 41, 54,
    31, 32, 33, 34, 35, 36, 42, 55,
    43, 44, 45, 46, 47, 48, 49, 56,
    57, 58, 59, 60, 61, 62, 63, 64,
};
// clang-format on

}  // namespace

BYTE ToEbcdic(char c) {
  // Without the unsigned cast, a character above 0x7F could be negative where char is signed.
  // Characters outside the table become 0x40, the blank; "A" (0x41) takes entry 33, which is 0xC1.
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x20 && u <= 0x7E) ? kEbcdic[u - 0x20] : 0x40;
}

// Returns a static table, which the caller must not free, and sets n to its side length. An
// unknown size falls back to 4 and an unknown shape to diagonal, so the result is never null.
const BYTE *DitherMatrix(SHORT shape, SHORT size, int &n) {
  int which = size == IDM_DSIZE6 ? 1 : size == IDM_DSIZE8 ? 2 : 0;
  n = which == 0 ? 4 : which == 1 ? 6 : 8;
  static const BYTE *const tables[4][3] = {{kDiagonal4, kDiagonal6, kDiagonal8},
                                           {kDiamond4, kDiamond6, kDiamond8},
                                           {kCircle4, kCircle6, kCircle8},
                                           {kSquare4, kSquare6, kSquare8}};
  int s = shape == IDM_DIAMOND ? 1 : shape == IDM_CIRCLE ? 2 : shape == IDM_SQUARE ? 3 : 0;
  return tables[s][which];
}

PsegScale PsegScaling(double scale) {
  PsegScale s;
  s.sMult = static_cast<SHORT>(std::trunc(scale * 10 + 0.5));
  // Scales below 0.05 are clamped where they are read; guard here as well, so that the
  // integer step never becomes 0.
  if (s.sMult < 1) s.sMult = 1;
  double d = std::trunc(s.sMult / scale + 0.5);
  // The value is limited before the cast, since converting a double outside the range of SHORT is
  // undefined. A scale of 0 makes the quotient infinite and ends as 1.
  s.sDiv = static_cast<SHORT>(d < 1 || !std::isfinite(d) ? 1 : d > 32767 ? 32767 : d);
  return s;
}

// Gives the output size for n source pels. The division rounds down, so the size is mapped back
// and raised by one if it misses n: 100 pels at 8 / 11 give 72, which maps back to 99, so the
// result is 73.
LONG PsegFit(LONG n, PsegScale s) {
  LONG c = (static_cast<LONG>(s.sMult) * n) / s.sDiv;
  if ((static_cast<LONG>(s.sDiv) * c) / s.sMult != n) ++c;
  return c;
}

}  // namespace detail

namespace {

const char *kGenerated = "Generated by Fotolux version 2.10";
const char *kNotice = "Copyright the Fotolux developers";
const char *kAuthor = "Written by the Fotolux developers";

void putField(std::vector<BYTE> &out, BYTE id1, BYTE id2, BYTE id3, const std::vector<BYTE> &data) {
  // The length counts itself, the three id bytes, the three zero bytes and the data, but not the
  // leading 0x5A: 8 data bytes give a length of 16 and 17 bytes in the file. It has two bytes, so
  // data must not exceed 65527 bytes.
  size_t len = data.size() + 8;
  out.push_back(0x5A);
  out.push_back(static_cast<BYTE>(len >> 8));
  out.push_back(static_cast<BYTE>(len));
  out.push_back(id1);
  out.push_back(id2);
  out.push_back(id3);
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<BYTE> ebcdic(const std::string &s) {
  std::vector<BYTE> v;
  for (char c : s) v.push_back(detail::ToEbcdic(c));
  return v;
}

// The file's stem: the name's characters before the "." of the extension, at most 8,
// padded with EBCDIC blanks.
std::vector<BYTE> segmentName(const char *path) {
  std::string p = path;
  // The colon counts as a separator too, so a drive letter without a backslash does not get into
  // the name.
  size_t slash = p.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // The first dot ends the stem, so "SHOT.A.PSE" gives "SHOT".
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 8) name.resize(8);
  std::vector<BYTE> v = ebcdic(name);
  v.resize(8, 0x40);
  return v;
}

}  // namespace

// Works from the output side: for each output pel it finds the source pel, turns its colour into a
// level and compares that with the dither matrix. Returns 0 if the file cannot be created or
// written in full; a stop by the user is not a failure.
int SavePSEG(const char *path, const WriterContext &ctx, double dPsegScale, SHORT sDitherSize, SHORT sDitherMatrix,
             ULONG psegInvert) {
  const ScreenCopy &copy = *ctx.copy;
  const LONG cx = ctx.region.cx, cy = ctx.region.cy;
  detail::PsegScale sc = detail::PsegScaling(dPsegScale);
  const LONG outW = detail::PsegFit(cx, sc);
  const LONG outH = detail::PsegFit(cy, sc);
  // A started byte counts as a whole one: 73 pels take 10 bytes.
  const LONG rowBytes = outW / 8 + (outW % 8 ? 1 : 0);
  // Strong reductions may miss the width even after the correction in PsegFit: at 1 / 10, 15 pels
  // give 2, which maps back to 20. This is only reported, and the save goes on.
  if ((static_cast<LONG>(sc.sDiv) * outW) / sc.sMult != cx && ctx.message) {
    char text[256];
    std::snprintf(text, sizeof text, "dScale = %17.16e, sMult = %d, sDiv = %d, cx = %d, outdx = %d, cx calc= %d",
                  dPsegScale, sc.sMult, sc.sDiv, static_cast<int>(cx), static_cast<int>(outW),
                  static_cast<int>((static_cast<LONG>(sc.sDiv) * outW) / sc.sMult));
    ctx.message("Debugging", text);
  }

  RowReader reader(copy);
  std::vector<BYTE> row(static_cast<size_t>(rowBytes > 0 ? rowBytes : 0));
  BinaryOut f;
  if (!f.create(path)) return 0;

  int n = 4;
  const BYTE *m = detail::DitherMatrix(sDitherMatrix, sDitherSize, n);
  const int n2 = n * n;
  auto level = [&](int r, int g, int b) {
    // Grey is weighted 4 parts red, 5 green and 1 blue. With a 4 x 4 matrix, red 200, green 100,
    // blue 50 gives grey 135 and v = 8.
    int grey = (4 * r + b + 5 * g) / 10;
    int v = (grey * n2) / 255;
    // Normally dark colours get the high levels and so more set bits; psegInvert turns this round.
    int l = psegInvert ? v : n2 - v;
    // Black would reach n2 itself, so it is held at n2 - 1, the highest threshold the pel loop
    // compares with.
    return l > n2 - 1 ? n2 - 1 : l;
  };
  // With a colour table, the level depends only on the index, so it is worked out once for each
  // entry and looked up for each pel.
  int greyTable[256] = {};
  if (copy.bitCount() != 24) {
    const RGB4 *ct = copy.colorTable();
    ULONG entries = 1u << copy.bitCount();
    for (ULONG k = 0; k < entries && k < 256; ++k) greyTable[k] = level(ct[k].red, ct[k].green, ct[k].blue);
  }

  std::vector<BYTE> head;
  putField(head, 0xD3, 0xEE, 0xEE, ebcdic(kGenerated));
  putField(head, 0xD3, 0xEE, 0xEE, ebcdic(kNotice));
  putField(head, 0xD3, 0xEE, 0xEE, ebcdic(kAuthor));
  putField(head, 0xD3, 0xA8, 0x5F, segmentName(path));
  putField(head, 0xD3, 0xA8, 0x7B, ebcdic("IMG00000"));
  putField(head, 0xD3, 0xA7, 0x7B, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x03, 0xE8, 0xFF, 0xFF});
  // The width is given in whole bytes, to match the rows as written: 73 pels are declared as 80,
  // the last 7 being zero bits.
  const LONG widthBits = rowBytes * 8;
  // clang-format off
  putField(head, 0xD3, 0xA6, 0x7B,
           {0x00, 0x00, 0x09, 0x60, 0x09, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x60,
            0x09, 0x60, static_cast<BYTE>(widthBits >> 8), static_cast<BYTE>(widthBits),
            static_cast<BYTE>(outH >> 8), static_cast<BYTE>(outH), 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF});
  // clang-format on
  f.write(head.data(), head.size());

  const bool rgb = reader.depth() == 24;
  bool stopped = false;
  for (LONG y = 0; y < outH; ++y) {
    // Output starts with the top row, while source rows count up from the region's bottom: y = 0
    // reads bottom + cy - 1. At 8 / 11 with cy = 100, the last row, y = 72, reads bottom itself.
    LONG srcY = ctx.region.bottom + cy - (static_cast<LONG>(sc.sDiv) * y) / sc.sMult - 1;
    const BYTE *src = reader.row(srcY, ctx.region.left, cx);
    std::memset(row.data(), 0, row.size());
    for (LONG x = 0; x < outW; ++x) {
      LONG sx = (static_cast<LONG>(sc.sDiv) * x) / sc.sMult;
      // The last valid column of the source row is cx - 1, and no read may go past it.
      if (sx >= cx) sx = cx - 1;
      // A 24-bit row holds three bytes for each pel in the order blue, green, red; other depths
      // hold one table index for each pel.
      int l = rgb ? level(src[sx * 3 + 2], src[sx * 3 + 1], src[sx * 3]) : greyTable[src[sx]];
      // Matrix entries start at 1 and levels at 0, hence the - 1. The matrix repeats every n pels:
      // with n = 4, the pel at x = 5, y = 2 uses entry 1 * 4 + 2 = 6.
      int t = m[(x % n) * n + (y % n)] - 1;
      // The leftmost pel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (l >= t) row[static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    // Each row is a field of its own, with its length counted as in putField: 10 row bytes give
    // 18.
    const size_t len = static_cast<size_t>(rowBytes) + 8;
    BYTE fh[9] = {0x5A, static_cast<BYTE>(len >> 8), static_cast<BYTE>(len), 0xD3, 0xEE, 0x7B, 0, 0, 0};
    if (!f.write(fh, sizeof fh) || !f.write(row.data(), row.size())) {
      f.discard();
      return 0;
    }
    if (ctx.progress) ctx.progress->step(static_cast<ULONG>(y), static_cast<ULONG>(outH));
    // The stop is looked at after the row has been written, so a stopped file ends with a complete
    // row.
    if (ctx.aborted()) {
      stopped = true;
      break;
    }
  }
  if (!stopped) {  // a stopped file ends without its end fields
    std::vector<BYTE> tail;
    // The image's end field carries the same name as its begin field in the head.
    putField(tail, 0xD3, 0xA9, 0x7B, ebcdic("IMG00000"));
    putField(tail, 0xD3, 0xA9, 0x5F, ebcdic("PGS00000"));
    f.write(tail.data(), tail.size());
  }
  return f.close() ? 1 : 0;  // a file that could not be completed is removed
}

}  // namespace fotolux
