// Bitmaps: creation and selection, bitmap bits in and out at 1, 4, 8, 16, 24 and 32 bits,
// bit blits with raster operations and stretching.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "gfx.hpp"
#include "tvxgraphics.hpp"

namespace tvx::gfx {

namespace {

// Moves pels between callers' buffers, bitmap storage and presentation spaces, where storage is
// either palette index bytes or RGB words. The bits calls parse a caller's header and convert row
// by row under the bitmap's lock. A blit checks its arguments, cuts the target down to what can
// show and first tries to run straight from one storage to the other. Failing that, it reads the
// source out into a SourcePels, lets go of the source's locks and then draws under the target's
// lock, with a row loop per operation where one applies and pel by pel otherwise.
struct Header {
  ULONG cbFix = 0;
  int32_t cx = 0, cy = 0;
  int planes = 1, bits = 0;
  ULONG clrUsed = 0;
  bool shortForm = false;
};

// The length in the first four bytes tells the two layouts apart, so p must point to at least that
// many readable bytes. A long header may be cut short: bh starts zeroed and takes cbFix bytes, so
// fields past the end count as 0. On false, h may already be partly filled and must not be used.
bool readHeader(const void *p, Header &h) {
  if (!p) return false;
  ULONG cbFix;
  std::memcpy(&cbFix, p, 4);
  if (cbFix == sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER bh;
    std::memcpy(&bh, p, sizeof bh);
    h.cbFix = cbFix;
    h.cx = bh.cx;
    h.cy = bh.cy;
    h.planes = bh.cPlanes;
    h.bits = bh.cBitCount;
    h.shortForm = true;
    return true;
  }
  if (cbFix >= 16 && cbFix <= sizeof(BITMAPINFOHEADER2)) {
    BITMAPINFOHEADER2 bh{};
    std::memcpy(&bh, p, cbFix);
    h.cbFix = cbFix;
    // Tested while still unsigned, so a huge value cannot turn negative in the casts below.
    if (bh.cx > 0x7FFF || bh.cy > 0x7FFF) return false;
    h.cx = static_cast<int32_t>(bh.cx);
    h.cy = static_cast<int32_t>(bh.cy);
    h.planes = bh.cPlanes;
    h.bits = bh.cBitCount;
    // A header shorter than 36 bytes gives no colour count, and 0 makes readTable take all 2^bits
    // entries.
    h.clrUsed = cbFix >= 36 ? bh.cclrUsed : 0;
    return true;
  }
  return false;
}

// Must hold before getRows or putRows runs: they treat a depth up to 8 that is neither 8 nor 4 as
// 1 bit, and a greater one that is neither 24 nor 32 as 16 bits.
bool bitsFormatOk(const Header &h) {
  return h.planes == 1 && (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32);
}

// Colour table of a bits buffer's header (depths of 8 bits and fewer).
std::vector<uint32_t> readTable(const void *info, const Header &h) {
  std::vector<uint32_t> t;
  size_t n = size_t{1} << h.bits;
  if (h.clrUsed > 0 && h.clrUsed < n) n = h.clrUsed;
  const uint8_t *p = static_cast<const uint8_t *>(info) + h.cbFix;
  // Entries are blue, green, red, with a fourth byte in the long form that is skipped here.
  size_t es = h.shortForm ? 3 : 4;
  // Sized for every index the depth can express, so a pel beyond a short table reads black instead
  // of memory past the end. With 4 bits and clrUsed 10, entries 0 to 9 come from the buffer and 10
  // to 15 stay 0.
  t.resize(size_t{1} << h.bits, 0);
  for (size_t i = 0; i < n; ++i) t[i] = uint32_t(p[i * es + 2]) << 16 | uint32_t(p[i * es + 1]) << 8 | p[i * es];
  return t;
}

// The table goes right behind the header, so the caller's info block needs room for n entries of 3
// or 4 bytes; a smaller clrUsed in the header does not shorten it.
void writeTable(void *info, const Header &h, const uint32_t *table, int n) {
  uint8_t *p = static_cast<uint8_t *>(info) + h.cbFix;
  size_t es = h.shortForm ? 3 : 4;
  for (int i = 0; i < n; ++i) {
    p[static_cast<size_t>(i) * es] = static_cast<uint8_t>(table[i]);
    p[static_cast<size_t>(i) * es + 1] = static_cast<uint8_t>(table[i] >> 8);
    p[static_cast<size_t>(i) * es + 2] = static_cast<uint8_t>(table[i] >> 16);
    if (es == 4) p[static_cast<size_t>(i) * es + 3] = 0;
  }
}

// Writes rows of the bitmap into buffer at the header's format.
void getRows(const PelBuffer &pb, int32_t first, int32_t count, uint8_t *buf, const Header &h) {
  // Row length follows the bitmap's width, not the header's cx, so buf must hold count * rb bytes.
  // The rows asked for must lie inside the bitmap; bitsCall cuts count to that before calling.
  size_t rb = rowBytes(pb.cx, h.bits);
  int n;
  const uint32_t *table = h.bits <= 8 ? depthTable(h.bits, n) : nullptr;
  // Indexed storage to indexed output: one lookup per storage index.
  uint8_t lut[256];
  bool useLut = pb.indexed() && table;
  if (useLut) {
    int sn;
    const uint32_t *st = depthTable(pb.depth, sn);
    // The modulo fills all 256 entries even when the storage has fewer colours, so no index byte
    // can meet an unset entry: with 16 colours, byte 18 is treated as 2.
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(nearestCached(table, n, st[i % sn]));
  }
  for (int32_t r = 0; r < count; ++r) {
    int32_t y = first + r;
    uint8_t *out = buf + static_cast<size_t>(r) * rb;
    // Needed because 4-bit and 1-bit pels are ORed into the row. It also leaves row padding and
    // the fourth byte of 32-bit pels at 0.
    std::memset(out, 0, rb);
    size_t base = static_cast<size_t>(y) * static_cast<size_t>(pb.cx);
    if (useLut && h.bits == 8) {
      const uint8_t *in = pb.ix.data() + base;
      for (int32_t x = 0; x < pb.cx; ++x) out[x] = lut[in[x]];
      continue;
    }
    for (int32_t x = 0; x < pb.cx; ++x) {
      if (h.bits <= 8) {
        uint32_t v = useLut ? lut[pb.ix[base + static_cast<size_t>(x)]] : nearestCached(table, n, pb.rgbAt(x, y));
        // The leftmost pel sits in the highest bits. At 4 bits pel 0 is the high half of byte 0
        // and pel 1 the low half; at 1 bit pel 10 is byte 1, bit 7 - 2 = 5.
        if (h.bits == 8)
          out[x] = static_cast<uint8_t>(v);
        else if (h.bits == 4)
          out[x >> 1] |= static_cast<uint8_t>((v & 0xF) << ((x & 1) ? 0 : 4));
        else
          out[x >> 3] |= static_cast<uint8_t>((v & 1) << (7 - (x & 7)));
        continue;
      }
      uint32_t c = pb.indexed() ? pb.rgbAt(x, y) : pb.rgb[base + static_cast<size_t>(x)];
      uint8_t rr = static_cast<uint8_t>(c >> 16), gg = static_cast<uint8_t>(c >> 8), bb = static_cast<uint8_t>(c);
      if (h.bits == 24) {
        out[x * 3] = bb;
        out[x * 3 + 1] = gg;
        out[x * 3 + 2] = rr;
      } else if (h.bits == 32) {
        out[x * 4] = bb;
        out[x * 4 + 1] = gg;
        out[x * 4 + 2] = rr;
      } else {
        // Five bits of red, six of green, five of blue, low byte first. Colour 0xFF8040 gives 31
        // << 11 | 32 << 5 | 8 = 0xFC08, stored as 08 FC.
        uint16_t v = static_cast<uint16_t>((rr >> 3) << 11 | (gg >> 2) << 5 | (bb >> 3));
        out[x * 2] = static_cast<uint8_t>(v);
        out[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

// Sets rows of the bitmap from a buffer at the header's format.
void putRows(PelBuffer &pb, int32_t first, int32_t count, const uint8_t *buf, const Header &h,
             const std::vector<uint32_t> &inTable) {
  size_t rb = rowBytes(pb.cx, h.bits);
  int sn = 0;
  const uint32_t *st = pb.indexed() ? depthTable(pb.depth, sn) : nullptr;
  uint8_t lut[256];
  // Stays true only if every one of 256 table entries finds its own index as the nearest colour.
  // Storage with fewer colours fails at the latest at 255, and a duplicated colour fails where the
  // lookup answers with the other index.
  bool identity = h.bits == 8 && st && inTable.size() == 256;
  if (h.bits <= 8 && st)
    for (size_t i = 0; i < inTable.size() && i < 256; ++i) {
      // lut is set for inTable.size() entries only. readTable makes that 2^bits, which covers
      // every value a pel of this depth can have, so a shorter table must not be passed in.
      lut[i] = static_cast<uint8_t>(nearestCached(st, sn, inTable[i]));
      identity = identity && lut[i] == i;
    }
  for (int32_t r = 0; r < count; ++r) {
    int32_t y = first + r;
    const uint8_t *in = buf + static_cast<size_t>(r) * rb;
    size_t base = static_cast<size_t>(y) * static_cast<size_t>(pb.cx);
    if (h.bits == 8 && st) {
      // Index rows: copied as they are when every index maps to itself, else by the table.
      uint8_t *out = pb.ix.data() + base;
      if (identity)
        std::memcpy(out, in, static_cast<size_t>(pb.cx));
      else
        for (int32_t x = 0; x < pb.cx; ++x) out[x] = lut[in[x]];
      continue;
    }
    for (int32_t x = 0; x < pb.cx; ++x) {
      if (h.bits <= 8) {
        uint32_t v;
        if (h.bits == 8)
          v = in[x];
        else if (h.bits == 4)
          v = (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        else
          v = (in[x >> 3] >> (7 - (x & 7))) & 1;
        // Indexed storage takes the converted index; RGB storage takes the buffer's own table
        // colour without any nearest-colour search.
        if (st)
          pb.ix[base + static_cast<size_t>(x)] = lut[v];
        else
          pb.rgb[base + static_cast<size_t>(x)] = inTable[v];
        continue;
      }
      uint32_t c;
      if (h.bits == 24)
        c = uint32_t(in[x * 3 + 2]) << 16 | uint32_t(in[x * 3 + 1]) << 8 | in[x * 3];
      else if (h.bits == 32)
        c = uint32_t(in[x * 4 + 2]) << 16 | uint32_t(in[x * 4 + 1]) << 8 | in[x * 4];
      else {
        uint16_t v = static_cast<uint16_t>(in[x * 2] | in[x * 2 + 1] << 8);
        uint32_t r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
        // The top bits are repeated in the low ones so that full intensity stays full: red 31
        // becomes 248 | 7 = 255, while 16 becomes 128 | 4 = 132 and 0 stays 0.
        c = ((r5 << 3) | (r5 >> 2)) << 16 | ((g6 << 2) | (g6 >> 4)) << 8 | ((b5 << 3) | (b5 >> 2));
      }
      if (st)
        pb.ix[base + static_cast<size_t>(x)] = static_cast<uint8_t>(nearestCached(st, sn, c));
      else
        pb.rgb[base + static_cast<size_t>(x)] = c;
    }
  }
}

// The bitmap remembers the planes and bit count it was asked for, while its storage depth may
// differ. Returns 0 with the error set when memory runs out.
HBITMAP makeBitmap(int32_t cx, int32_t cy, int planes, int bits) {
  auto bm = std::make_shared<Bitmap>();
  bm->planes = static_cast<USHORT>(planes);
  bm->bitCount = static_cast<USHORT>(bits);
  // One plane of 1, 4 or 8 bits is kept as indexes. Everything else is kept as RGB words: a 16-bit
  // bitmap, or one of 4 planes with 1 bit each, gets depth 24.
  int depth = (planes == 1 && (bits == 1 || bits == 4 || bits == 8)) ? bits : 24;
  try {
    // Storage comes before the handle, so running out of memory leaves nothing behind in the
    // table.
    bm->pels.init(cx, cy, depth);
  } catch (const std::bad_alloc &) {
    setError(VGERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  registerClipboardBitmap();
  bm->h = bitmapTable().add(bm);
  return bm->h;
}

}  // namespace

// ---- Bitmaps ----

extern "C" HBITMAP APIENTRY VgCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                                           PBITMAPINFO2 pbmiInfoTable) {
  // A presentation space is optional: 0 is accepted, but a handle that names none is an error.
  // Nothing else here depends on it.
  if (hps && !psTable().get(hps)) {
    setError(VGERR_INVALID_HPS);
    return 0;
  }
  Header h;
  if (!readHeader(pbmpNew, h)) {
    setError(pbmpNew ? VGERR_INVALID_INFO_TABLE : VGERR_NULL_POINTER);
    return 0;
  }
  // Two to four planes are accepted for the bitmap itself, but not for the initial data, which
  // must pass bitsFormatOk.
  bool planar = h.planes > 1 && h.planes <= 4 && (h.bits == 1 || h.bits == 8);
  if (h.cx <= 0 || h.cy <= 0 || !pelSizeAllowed(h.cx, h.cy) || !(bitsFormatOk(h) || planar)) {
    setError(VGERR_INVALID_BITMAP_DIMENSION);
    return 0;
  }
  // The initial data's header is checked before the bitmap is made, so a bad one cannot leave an
  // orphaned bitmap.
  Header init;
  if (flOptions & CBM_INIT) {
    if (!pbInitData || !readHeader(pbmiInfoTable, init) || !bitsFormatOk(init)) {
      setError(pbInitData ? VGERR_INVALID_INFO_TABLE : VGERR_NULL_POINTER);
      return 0;
    }
  }
  HBITMAP hbm = makeBitmap(h.cx, h.cy, h.planes, h.bits);
  if (!hbm) return 0;
  if (flOptions & CBM_INIT) {
    auto bm = bitmapTable().get(hbm);
    // The handle is already in the table, so another thread could reach the bitmap; the lock
    // covers the filling.
    std::lock_guard<std::mutex> g(bm->mu);
    Header fmt = init;
    fmt.cx = h.cx;
    std::vector<uint32_t> table;
    if (fmt.bits <= 8) table = readTable(pbmiInfoTable, fmt);
    // All h.cy rows are read at the new bitmap's width, so pbInitData must hold that many,
    // whatever height its own header states.
    putRows(bm->pels, 0, h.cy, pbInitData, fmt, table);
  }
  return hbm;
}

extern "C" BOOL APIENTRY VgDeleteBitmap(HBITMAP hbm) {
  // Selection is guarded by structMutex, taken before the space's own lock here and in
  // VgSetBitmap; the reverse order could deadlock.
  std::lock_guard<std::mutex> s(structMutex());
  // This takes the handle away. The pels live on until the last shared pointer goes, so a call
  // that has already fetched the bitmap can finish with it.
  auto bm = bitmapTable().remove(hbm);
  if (!bm) {
    setError(VGERR_INVALID_HBITMAP);
    return FALSE;
  }
  if (bm->selectedIn) {
    if (auto ps = psTable().get(bm->selectedIn)) {
      std::lock_guard<std::mutex> g(ps->mu);
      // Dropping the space's reference keeps it from drawing into a bitmap that no longer has a
      // handle.
      if (ps->bitmap == bm) ps->bitmap.reset();
    }
    bm->selectedIn = 0;
  }
  return TRUE;
}

extern "C" HBITMAP APIENTRY VgSetBitmap(HPS hps, HBITMAP hbm) {
  auto ps = findPs(hps);
  if (!ps) return HBM_ERROR;
  std::shared_ptr<Bitmap> bm;
  if (hbm) {
    bm = bitmapTable().get(hbm);
    if (!bm) {
      setError(VGERR_INVALID_HBITMAP);
      return HBM_ERROR;
    }
  }
  std::lock_guard<std::mutex> s(structMutex());
  std::lock_guard<std::mutex> g(ps->mu);
  if (!ps->dc || ps->dc->type != OD_MEMORY) {
    setError(VGERR_NOT_MEMORY_DC);
    return HBM_ERROR;
  }
  HBITMAP prev = ps->bitmap ? ps->bitmap->h : 0;
  // Comes before the selectedIn test, which would otherwise refuse to select again the bitmap this
  // space already has. Selecting none when there is none also ends here and returns 0.
  if (bm == ps->bitmap) return prev;
  if (bm && bm->selectedIn) {
    setError(VGERR_BITMAP_IS_SELECTED);
    return HBM_ERROR;
  }
  // The two selectedIn marks and ps->bitmap change together under both locks, which keeps a bitmap
  // in at most one space at a time.
  if (ps->bitmap) ps->bitmap->selectedIn = 0;
  ps->bitmap = bm;
  if (bm) bm->selectedIn = ps->h;
  ps->st.chain = false;
  return prev;
}

// The layout written depends on the cbFix the caller has put in the structure, so it must be set
// before the call here too.
extern "C" BOOL APIENTRY VgQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData) {
  return VgQueryBitmapInfoHeader(hbm, reinterpret_cast<PBITMAPINFOHEADER2>(pbmpData));
}

extern "C" BOOL APIENTRY VgQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData) {
  auto bm = bitmapTable().get(hbm);
  if (!bm) {
    setError(VGERR_INVALID_HBITMAP);
    return FALSE;
  }
  if (!pbmpData) {
    setError(VGERR_NULL_POINTER);
    return FALSE;
  }
  // An input: it picks the short or the long layout and limits the write, so a shorter structure
  // is not overrun. Long-form fields other than the size, planes and bit count come back as 0.
  ULONG cbFix = pbmpData->cbFix;
  if (cbFix == sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER bh{cbFix, static_cast<USHORT>(bm->pels.cx), static_cast<USHORT>(bm->pels.cy), bm->planes,
                        bm->bitCount};
    std::memcpy(pbmpData, &bh, sizeof bh);
    return TRUE;
  }
  if (cbFix < 16 || cbFix > sizeof(BITMAPINFOHEADER2)) {
    setError(VGERR_INVALID_LENGTH);
    return FALSE;
  }
  BITMAPINFOHEADER2 bh{};
  bh.cbFix = cbFix;
  bh.cx = static_cast<ULONG>(bm->pels.cx);
  bh.cy = static_cast<ULONG>(bm->pels.cy);
  bh.cPlanes = bm->planes;
  bh.cBitCount = bm->bitCount;
  std::memcpy(pbmpData, &bh, cbFix);
  return TRUE;
}

namespace {

// Common body of the two bits calls. It checks everything before touching a pel and returns the
// number of rows moved, or VG_ALTERROR.
LONG bitsCall(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmi, bool set) {
  Header h;
  if (!pbBuffer || !pbmi) {
    setError(VGERR_NULL_POINTER);
    return VG_ALTERROR;
  }
  if (!readHeader(pbmi, h) || !bitsFormatOk(h)) {
    setError(VGERR_INVALID_INFO_TABLE);
    return VG_ALTERROR;
  }
  if (lScanStart < 0 || lScans < 0) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ALTERROR;
  }
  auto ps = findPs(hps);
  if (!ps) return VG_ALTERROR;
  std::shared_ptr<Bitmap> bm;
  {
    // The space is locked just long enough to take a reference. That reference keeps the bitmap
    // alive if it is deselected or deleted meanwhile, and the conversion then runs under the
    // bitmap's own lock.
    std::lock_guard<std::mutex> g(ps->mu);
    bm = ps->bitmap;
  }
  if (!bm) {
    setError(VGERR_BITMAP_NOT_SELECTED);
    return VG_ALTERROR;
  }
  std::vector<uint32_t> table;
  if (set && h.bits <= 8) table = readTable(pbmi, h);
  std::lock_guard<std::mutex> g(bm->mu);
  PelBuffer &pb = bm->pels;
  LONG count = 0;
  // Rows past the top are dropped: start 760 with 20 rows on a 768-row bitmap moves 8. A start at
  // or beyond the height moves none and returns 0, which is not an error.
  if (lScanStart < pb.cy) count = std::min<LONG>(lScans, pb.cy - lScanStart);
  if (set) {
    putRows(pb, lScanStart, count, pbBuffer, h, table);
  } else {
    getRows(pb, lScanStart, count, pbBuffer, h);
    if (h.bits <= 8) {
      int n;
      const uint32_t *t = depthTable(h.bits, n);
      // The indexes in the buffer refer to the standard table of that depth, so the caller gets it
      // too, even when no row was copied.
      writeTable(pbmi, h, t, n);
    }
  }
  return count;
}

}  // namespace

// At 8 bits and fewer pbmi is also an output, and must have room for the full colour table behind
// its header.
extern "C" LONG APIENTRY VgQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmi) {
  return bitsCall(hps, lScanStart, lScans, pbBuffer, pbmi, false);
}

extern "C" LONG APIENTRY VgSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmi) {
  return bitsCall(hps, lScanStart, lScans, pbBuffer, pbmi, true);
}

// ---- Blits ----

namespace {

// No byte index and no 24-bit colour can equal this value.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// A source region read out: domain values of its storage, indexes into table (or RGB when
// table is null). A source whose every pel is there keeps the storage's own form (index
// bytes, or words); otherwise it is words with kAbsent where there is no pel (outside the
// source's clip or its bitmap). A source never read (nowhere to read from) has no pels.
struct SourcePels {
  int32_t w = 0, h = 0;
  const uint32_t *table = nullptr;
  int tableSize = 0;
  // readCanvas sets all three. blitPels sets read alone, so its pels take the general path, which
  // looks for kAbsent.
  bool read = false, complete = false, bytes = false;
  std::unique_ptr<uint8_t[]> b;
  std::unique_ptr<uint32_t[]> own;
  // Points into own, or at words borrowed from blitPels' caller, which must outlive this object.
  const uint32_t *v = nullptr;

  size_t count() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }
  // Into words, the form the general path reads.
  void toWords() {
    // Words are left as they are, borrowed ones included. A source never read becomes all kAbsent,
    // so drawing it changes nothing. Converting frees b, so a SourceRows pointing at it must not
    // be used afterwards.
    if (read && !bytes) return;
    own.reset(new uint32_t[count()]);
    if (!read)
      std::fill(own.get(), own.get() + count(), kAbsent);
    else
      for (size_t i = 0; i < count(); ++i) own[i] = b[i];
    v = own.get();
    read = true;
    bytes = false;
    b.reset();
  }
};

// Copies n RGB words keeping their colour bits, four at a time.
void copyRgb(uint32_t *d, const uint32_t *s, size_t n) {
  typedef uint32_t Quad __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad q;
    // Copied through memcpy because a row can start at any pel and need not be aligned to 16
    // bytes.
    std::memcpy(&q, s + i, sizeof q);
    q &= 0xFFFFFF;
    std::memcpy(d + i, &q, sizeof q);
  }
  for (; i < n; ++i) d[i] = s[i] & 0xFFFFFF;
}

// The caller sets out.w and out.h and holds the source's lock. One pass over the clip measures how
// much of the wanted rectangle exists, which decides the form of the result, and a second pass
// copies.
void readCanvas(Canvas &c, int32_t x0, int32_t y0, SourcePels &out) {
  out.table = (c.indexed || c.table) ? c.table : nullptr;
  out.tableSize = c.tableSize;
  out.read = true;
  const Rect want{x0, y0, x0 + out.w, y0 + out.h};
  int64_t covered = 0;  // the clip rectangles do not overlap
  for (const Rect &clip : c.clip) {
    Rect r = clip.intersect(want);
    covered += static_cast<int64_t>(r.width()) * r.height();
  }
  out.complete = covered == static_cast<int64_t>(out.count());
  // A byte has no spare value for a missing pel, so index bytes are kept only when every pel
  // exists.
  out.bytes = out.complete && c.indexed;
  if (out.bytes) {
    out.b.reset(new uint8_t[out.count()]);
  } else {
    out.own.reset(new uint32_t[out.count()]);
    out.v = out.own.get();
    // With full coverage the copy below writes every word, so the fill is needed only when pels
    // are missing.
    if (!out.complete) std::fill(out.own.get(), out.own.get() + out.count(), kAbsent);
  }
  for (const Rect &clip : c.clip) {
    Rect r = clip.intersect(want);
    if (r.empty()) continue;
    const size_t n = static_cast<size_t>(r.width());
    for (int32_t y = r.yb; y < r.yt; ++y) {
      // Position in the result, counted from the wanted corner. With x0 = 10, y0 = 5 and w = 100,
      // the pel at x 12, y 6 lands at 1 * 100 + 2 = 102.
      const size_t at = static_cast<size_t>(y - y0) * static_cast<size_t>(out.w) + static_cast<size_t>(r.xl - x0);
      const size_t base =
          static_cast<size_t>(y + c.oy) * static_cast<size_t>(c.stride) + static_cast<size_t>(r.xl + c.ox);
      if (out.bytes) {
        std::memcpy(out.b.get() + at, c.ix + base, n);
        continue;
      }
      uint32_t *dst = out.own.get() + at;
      if (c.indexed) {
        const uint8_t *src = c.ix + base;
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
      } else if (c.table) {
        // Storage that keeps RGB for a palette display goes through c.read pel by pel, since its
        // words are not the domain values that out.table describes.
        for (size_t i = 0; i < n; ++i) dst[i] = c.read(r.xl + static_cast<int32_t>(i), y);
      } else {
        copyRgb(dst, c.rgb + base, n);
      }
    }
  }
}

// Works on all bits of a pel at once. The mask trims the ones that a complement sets above the
// target's value range.
uint32_t ropValue(LONG rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  switch (rop) {
    case ROP_SRCCOPY: return s & mask;
    case ROP_SRCPAINT: return (s | d) & mask;
    case ROP_SRCAND: return (s & d) & mask;
    case ROP_SRCINVERT: return (s ^ d) & mask;
    case ROP_PATCOPY: return p & mask;
    case ROP_DSTINVERT: return ~d & mask;
    case ROP_ZERO: return 0;
    case ROP_ONE: return mask;
    default: break;
  }
  uint32_t r = 0;
  // Bit i of rop is the result for pattern = bit 2, source = bit 1 and destination = bit 0 of i.
  // Each set bit adds one product: 0x22 has bits 1 and 5, giving (~p & ~s & d) | (p & ~s & d) = ~s
  // & d.
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & mask;
}

// The source matters if flipping it changes some result bit, so bits 2, 3, 6 and 7 are compared
// with 0, 1, 4 and 5. 0xCC gives 0x33 against 0, so it does; 0x55 gives 0x11 on both sides, so it
// does not.
bool ropUsesSource(LONG rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// The same test for the destination, comparing the odd bits with the even ones. 0xCC gives 0x44 on
// both sides and so needs no read of the target.
bool ropUsesDest(LONG rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }

// The general path: any raster operation, stretching, pels missing from the source,
// storage that keeps RGB for a palette display.
void blitGeneral(Canvas &c, const Paint &ap, const RECTL &t, const RECTL &area, SourcePels *src, int32_t sw, int32_t sh,
                 LONG rop, bool sameDomain) {
  const int64_t tw = static_cast<int64_t>(t.xRight) - t.xLeft, th = static_cast<int64_t>(t.yTop) - t.yBottom;
  if (src) src->toWords();
  // Source values into the target's domain.
  std::vector<uint32_t> lut;
  if (src && !sameDomain && src->table) {
    lut.resize(static_cast<size_t>(src->tableSize));
    // Each table entry is converted once for the whole blit rather than once per pel.
    for (int i = 0; i < src->tableSize; ++i) lut[static_cast<size_t>(i)] = c.domainOf(src->table[i]);
  }
  NearestMemo memo(c.table, c.tableSize);
  auto conv = [&](uint32_t v) -> uint32_t {
    if (sameDomain) return v;
    // The modulo keeps a stray index inside lut; it needs a table with at least one entry.
    if (src->table) return lut[v % static_cast<uint32_t>(src->tableSize)];
    return (c.indexed || c.table) ? memo.get(v) : v & 0xFFFFFF;
  };
  bool stretch = src && (sw != tw || sh != th);
  const bool direct = !c.paletteRgb();  // storage holds domain values as they are
  for (const Rect &clip : c.clip) {
    Rect r = clip.intersect(Rect{area.xLeft, area.yBottom, area.xRight, area.yTop});
    if (r.empty()) continue;
    std::vector<int32_t> sxOf;
    if (stretch) {
      // Columns are sampled at pel centres. Two source pels over four target pels give 1*2/8,
      // 3*2/8, 5*2/8, 7*2/8 = 0, 0, 1, 1; four over two give 1 and 3. The result stays below sw.
      // Counting from t, not from the clipped area, makes a partly hidden blit pick the same
      // source pels as a full one.
      sxOf.resize(static_cast<size_t>(r.width()));
      for (int32_t tx = r.xl; tx < r.xr; ++tx)
        sxOf[static_cast<size_t>(tx - r.xl)] =
            static_cast<int32_t>(((static_cast<int64_t>(tx) - t.xLeft) * 2 + 1) * sw / (2 * tw));
    }
    for (int32_t ty = r.yb; ty < r.yt; ++ty) {
      int64_t y = static_cast<int64_t>(ty) - t.yBottom;
      int64_t sy = stretch ? (y * 2 + 1) * sh / (2 * th) : y;
      const uint32_t *srow = src ? src->v + static_cast<size_t>(sy) * static_cast<size_t>(src->w) : nullptr;
      // The pattern is anchored to the canvas's coordinates, not to the rectangle, so neighbouring
      // blits join without a seam. Without a pattern every bit is set and the foreground is used
      // throughout.
      uint8_t patRow = ap.pattern ? ap.pattern[ty & 7] : 0xFF;
      // Index of tx = 0 in this row. It may wrap when ox is negative and comes right again once tx
      // is added, since unsigned arithmetic is modular.
      size_t base = static_cast<size_t>(ty + c.oy) * static_cast<size_t>(c.stride) + static_cast<size_t>(c.ox);
      for (int32_t tx = r.xl; tx < r.xr; ++tx) {
        uint32_t s = 0;
        if (src) {
          uint32_t v = srow[stretch ? sxOf[static_cast<size_t>(tx - r.xl)] : static_cast<size_t>(tx - t.xLeft)];
          // A missing source pel leaves the target pel as it was, whatever the operation.
          if (v == kAbsent) continue;
          s = conv(v);
        }
        uint32_t out;
        if (rop == ROP_SRCCOPY) {
          out = s;
        } else {
          uint32_t p = (patRow & (0x80u >> (tx & 7))) ? ap.fg : ap.bg;
          // The target is read only if the operation depends on it.
          uint32_t d = ropUsesDest(rop) ? c.read(tx, ty) : 0;
          out = ropValue(rop, p, s, d, c.mask);
        }
        if (direct) {
          if (c.indexed)
            c.ix[base + static_cast<size_t>(tx)] = static_cast<uint8_t>(out);
          else
            c.rgb[base + static_cast<size_t>(tx)] = out & 0xFFFFFF;
        } else {
          c.write(tx, ty, out);
        }
      }
    }
  }
}

// Where a fast path reads the source: rows of the storage's own form (index bytes or RGB
// words), pel (0, 0) of the source rectangle first; every pel there.
struct SourceRows {
  // One of b and v is set. Both are borrowed, so they hold only as long as the source's lock or
  // the SourcePels behind them.
  const uint8_t *b = nullptr;
  const uint32_t *v = nullptr;
  size_t stride = 0;  // pels per row
  const uint32_t *table = nullptr;
  int tableSize = 0;
  bool bytes() const { return b != nullptr; }
};

// Runs fn(target row, source row or null, pels) over the rows of the target inside area,
// the source not stretched (source (0, 0) at the target's t.xLeft, t.yBottom).
template <class D, class S, class F>
void eachRow(Canvas &c, D *pels, const RECTL &t, const RECTL &area, const S *src, size_t srcStride, F &&fn) {
  for (const Rect &clip : c.clip) {
    Rect r = clip.intersect(Rect{area.xLeft, area.yBottom, area.xRight, area.yTop});
    if (r.empty()) continue;
    const size_t n = static_cast<size_t>(r.width());
    for (int32_t ty = r.yb; ty < r.yt; ++ty) {
      D *d = pels + static_cast<size_t>(ty + c.oy) * static_cast<size_t>(c.stride) + static_cast<size_t>(r.xl + c.ox);
      // The source offset is measured from t, so columns and rows cut off by the clip are skipped
      // in the source as well. With t at (10, 0), a stride of 100 and a row starting at x 14, y 3,
      // it is 3 * 100 + 4 = 304.
      const S *s = src ? src + static_cast<size_t>(static_cast<int64_t>(ty) - t.yBottom) * srcStride +
                             static_cast<size_t>(static_cast<int64_t>(r.xl) - t.xLeft)
                       : nullptr;
      fn(d, s, n);
    }
  }
}

// d[i] = op(s[i], d[i]) (s null: 0), sixteen bytes at a time; op works on lanes and on
// single values alike.
template <class T, class Op>
void mapRow(T *d, const T *s, size_t n, Op op) {
  typedef T Lanes __attribute__((vector_size(16)));
  constexpr size_t kLanes = 16 / sizeof(T);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    // Without a source a stays zero. Loading through memcpy allows any alignment, and d is read
    // before the result is stored over it.
    Lanes a{}, b;
    if (s) std::memcpy(&a, s + i, sizeof a);
    std::memcpy(&b, d + i, sizeof b);
    Lanes r = op(a, b);
    std::memcpy(d + i, &r, sizeof r);
  }
  // The pels left over after the last full group, up to 15 bytes or 3 words. Small types widen to
  // int inside op, so the cast brings the result back to T.
  for (; i < n; ++i) d[i] = static_cast<T>(op(s ? s[i] : T{0}, d[i]));
}

// The common raster operations in the target's own domain, one tight loop per operation.
template <class T>
bool ropRows(Canvas &c, T *pels, const RECTL &t, const RECTL &area, const T *src, size_t srcStride, LONG rop,
             uint32_t pat) {
  const T m = static_cast<T>(c.mask);
  auto run = [&](auto op) {
    eachRow(c, pels, t, area, src, srcStride, [&](T *d, const T *s, size_t n) { mapRow(d, s, n, op); });
  };
  switch (rop) {
    case ROP_SRCCOPY:
      // Index bytes are copied untouched, while RGB words lose their top byte on the way. A source
      // is required for this case and for the other operations that use s; blit turns down such
      // operations when it has none.
      if constexpr (sizeof(T) == 1)
        eachRow(c, pels, t, area, src, srcStride, [](T *d, const T *s, size_t n) { std::memcpy(d, s, n); });
      else
        eachRow(c, pels, t, area, src, srcStride, [](T *d, const T *s, size_t n) { copyRgb(d, s, n); });
      return true;
    case ROP_SRCPAINT: run([m](auto s, auto d) { return (s | d) & m; }); return true;
    case ROP_SRCAND: run([m](auto s, auto d) { return (s & d) & m; }); return true;
    case ROP_SRCINVERT: run([m](auto s, auto d) { return (s ^ d) & m; }); return true;
    case ROP_DSTINVERT: run([m](auto, auto d) { return ~d & m; }); return true;
    // The result is built from d so that it has the operand's type: a vector for lanes, a single
    // value for the tail. A bare constant would not convert to a vector.
    case ROP_ZERO: run([](auto, auto d) { return d & T{0}; }); return true;
    case ROP_ONE: run([m](auto, auto d) { return (d & T{0}) | m; }); return true;
    case ROP_PATCOPY: {
      const T v = static_cast<T>(pat & c.mask);
      run([v](auto, auto d) { return (d & T{0}) | v; });
      return true;
    }
    default: return false;
  }
}

// Fast paths, taken when the source is not stretched and has every pel (or is not used),
// and the target's storage holds its domain values: the common raster operations row by
// row, and copies between domains through a table built once per blit. False (nothing
// drawn): use the general path.
bool blitFast(Canvas &c, const Paint &ap, const RECTL &t, const RECTL &area, const SourceRows *src, LONG rop) {
  // Where storage holds RGB for a palette display, its words are not the values the operations
  // work on.
  if (generalPathsOnly() || c.paletteRgb()) return false;
  // A patterned fill changes from pel to pel, and the row loops take one value for all.
  if (rop == ROP_PATCOPY && ap.pattern) return false;
  // Both sides RGB, or both using the very same table. Tables are compared by address, so equal
  // contents elsewhere count as different and go through conversion.
  bool sameDomain = src && ((src->table == nullptr && !(c.indexed || c.table)) ||
                            (src->table && src->table == c.table && src->tableSize == c.tableSize));
  if (!src || sameDomain) {
    if (src && src->bytes() != c.indexed) return false;  // words of indexes: the general path
    if (c.indexed) return ropRows<uint8_t>(c, c.ix, t, area, src ? src->b : nullptr, src ? src->stride : 0, rop, ap.fg);
    return ropRows<uint32_t>(c, c.rgb, t, area, src ? src->v : nullptr, src ? src->stride : 0, rop, ap.fg);
  }
  // Between domains only a plain copy is done here; combining converted values with the target is
  // left to the general path.
  if (rop != ROP_SRCCOPY) return false;
  if (src->bytes()) {
    // Indexes of another table: one conversion per table entry.
    uint32_t lut[256];
    // Filled for all 256 byte values by repeating the table, so the loops need no range check.
    for (int i = 0; i < 256; ++i) lut[i] = c.domainOf(src->table[i % src->tableSize]);
    if (c.indexed)
      eachRow(c, c.ix, t, area, src->b, src->stride, [&lut](uint8_t *d, const uint8_t *s, size_t n) {
        for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(lut[s[i]]);
      });
    else
      eachRow(c, c.rgb, t, area, src->b, src->stride, [&lut](uint32_t *d, const uint8_t *s, size_t n) {
        for (size_t i = 0; i < n; ++i) d[i] = lut[s[i]];
      });
    return true;
  }
  if (src->table || !c.indexed) return false;
  // RGB to indexes: the nearest colour, asked once per run of equal pels.
  NearestMemo memo(c.table, c.tableSize);
  eachRow(c, c.ix, t, area, src->v, src->stride, [&memo](uint8_t *d, const uint32_t *s, size_t n) {
    // Starts each row at a value no 24-bit colour has, so the first pel is looked up. The memo
    // itself lasts across rows.
    uint32_t last = kAbsent;
    uint8_t idx = 0;
    for (size_t i = 0; i < n; ++i) {
      if (s[i] != last) {
        last = s[i];
        idx = static_cast<uint8_t>(memo.get(last));
      }
      d[i] = idx;
    }
  });
  return true;
}

// Writes source pels (or none) into the target presentation space with a raster operation.
// t: the target rectangle the source maps onto; only pels inside area are written.
void blitInto(Ps &ps, const RECTL &t, const RECTL &area, SourcePels *src, int32_t sw, int32_t sh, LONG rop) {
  // The caller holds ps.mu. An empty target rectangle draws nothing and is no error.
  int64_t tw = static_cast<int64_t>(t.xRight) - t.xLeft, th = static_cast<int64_t>(t.yTop) - t.yBottom;
  if (tw <= 0 || th <= 0) return;
  if (src && src->count() == 0) return;  // a source rectangle without pels: nothing to copy
  withCanvas(ps, [&](Canvas &c) {
    c.drawsWithin(Rect{area.xLeft, area.yBottom, area.xRight, area.yTop});
    Paint ap = areaPaint(ps, c);
    bool fast = false;
    if (!src) {
      fast = blitFast(c, ap, t, area, nullptr, rop);
    } else if (src->read && src->complete && sw == tw && sh == th) {
      SourceRows rows;
      rows.b = src->bytes ? src->b.get() : nullptr;
      rows.v = src->bytes ? nullptr : src->v;
      rows.stride = static_cast<size_t>(src->w);
      rows.table = src->table;
      rows.tableSize = src->tableSize;
      fast = blitFast(c, ap, t, area, &rows, rop);
    }
    if (fast) return;
    bool sameDomain = src && ((src->table == nullptr && !(c.indexed || c.table)) ||
                              (src->table && src->table == c.table && src->tableSize == c.tableSize));
    blitGeneral(c, ap, t, area, src, sw, sh, rop, sameDomain);
  });
}

// A blit straight from a bitmap's storage into the target's, without reading the source out
// first: when the source rectangle lies inside the bitmap, the bitmap is not the target's,
// a fast path applies, and the source's locks are free (they are only tried, so two blits
// the other way round cannot wait for each other). The caller holds target.mu. False:
// nothing was done (use the general way).
bool blitDirect(Ps &target, const std::shared_ptr<Bitmap> &bm, const RECTL &t, const POINTL &s0, LONG rop) {
  if (!bm || generalPathsOnly()) return false;
  Canvas c;
  std::unique_lock<std::mutex> targetLock;
  std::shared_ptr<void> keep;
  std::shared_ptr<Surface> surface;
  // This takes the target's lock first. A return from here on releases whatever was taken through
  // the lock objects, and no false return has drawn anything.
  if (!beginCanvas(target, c, targetLock, keep, surface)) return false;
  if (keep.get() == bm.get()) return false;  // the same pels: overlapping copies go the general way
  std::unique_lock<std::mutex> sourceLock(bm->mu, std::try_to_lock);
  if (!sourceLock.owns_lock()) return false;
  const PelBuffer &pb = bm->pels;
  const int64_t tw = static_cast<int64_t>(t.xRight) - t.xLeft, th = static_cast<int64_t>(t.yTop) - t.yBottom;
  // Missing pels cannot be expressed here, so the rectangle must lie wholly inside. With s0.x =
  // 1000, a width of 100 and a 1024-pel bitmap, 1100 > 1024 sends the blit the general way. tw and
  // th are 64 bits wide, so the sums cannot overflow.
  if (s0.x < 0 || s0.y < 0 || s0.x + tw > pb.cx || s0.y + th > pb.cy) return false;
  SourceRows rows;
  const size_t at = static_cast<size_t>(s0.y) * static_cast<size_t>(pb.cx) + static_cast<size_t>(s0.x);
  if (pb.indexed()) {
    rows.b = pb.ix.data() + at;
    rows.table = depthTable(pb.depth, rows.tableSize);
  } else {
    rows.v = pb.rgb.data() + at;
  }
  rows.stride = static_cast<size_t>(pb.cx);
  c.drawsWithin(Rect{t.xLeft, t.yBottom, t.xRight, t.yTop});
  // t serves as its own area because blit has already clipped it and moved s0 to match.
  if (!blitFast(c, areaPaint(target, c), t, t, &rows, rop)) return false;
  endCanvas(target, c, surface);
  return true;
}

// Points 0 and 1 are opposite target corners, right and top exclusive, and point 2 is the source
// corner. With three points the source has the target's size; a fourth gives it its own and may
// cause stretching. Corners may come in either order and no mirroring results.
bool blitGeometry(LONG lCount, const POINTL *aptl, RECTL &t, POINTL &s0, int32_t &sw, int32_t &sh) {
  if (lCount != 3 && lCount != 4) return false;
  t = RECTL{std::min(aptl[0].x, aptl[1].x), std::min(aptl[0].y, aptl[1].y), std::max(aptl[0].x, aptl[1].x),
            std::max(aptl[0].y, aptl[1].y)};
  int64_t tw = static_cast<int64_t>(t.xRight) - t.xLeft, th = static_cast<int64_t>(t.yTop) - t.yBottom;
  // Differences of two 32-bit coordinates can exceed 32 bits, so they are checked in 64 before the
  // narrowing below. A zero extent passes.
  if (tw > INT32_MAX || th > INT32_MAX || tw * th > (int64_t{1} << 40)) return false;
  s0 = aptl[2];
  sw = static_cast<int32_t>(tw);
  sh = static_cast<int32_t>(th);
  if (lCount == 4) {
    s0 = POINTL{std::min(aptl[2].x, aptl[3].x), std::min(aptl[2].y, aptl[3].y)};
    int64_t w = std::llabs(static_cast<int64_t>(aptl[3].x) - aptl[2].x),
            h = std::llabs(static_cast<int64_t>(aptl[3].y) - aptl[2].y);
    // 4096 x 4096 pels is the largest square source that passes, 64 MiB once held as words.
    if (w * h > 16LL * 1024 * 1024) return false;
    sw = static_cast<int32_t>(w);
    sh = static_cast<int32_t>(h);
  }
  // The source's far corner must be a coordinate too.
  if (static_cast<int64_t>(s0.x) + sw > INT32_MAX || static_cast<int64_t>(s0.y) + sh > INT32_MAX) return false;
  return true;
}

void recordImage(Ps &ps, const RECTL &t, SourcePels *src, LONG rop, ULONG opts) {
  // Costs nothing unless the space is recording; converting src to words below would rule out the
  // fast paths for an indexed source.
  if (!recorder(ps)) return;
  RecordWriter w;
  w.l(t.xLeft).l(t.yBottom).l(t.xRight).l(t.yTop).l(rop).u(opts);
  if (!src) {
    w.l(0).l(0);
  } else {
    w.l(src->w).l(src->h);
    src->toWords();
    std::vector<uint32_t> rgb(src->count());
    for (size_t i = 0; i < rgb.size(); ++i) {
      uint32_t v = src->v[i];
      // Indexes are written as colours, so the record does not depend on the source's table.
      // Missing pels keep their marker, which blitPels passes on and blitGeneral skips.
      rgb[i] = v == kAbsent ? kAbsent : (src->table ? src->table[v % static_cast<uint32_t>(src->tableSize)] : v);
    }
    w.bytes(rgb.data(), rgb.size() * 4);
  }
  record(ps, MO_IMAGE, w);
}

// The source bitmap of a blit, for blitDirect: found and, when it belongs to another
// presentation space than the target, that space's lock tried (held in hold). Null when the
// source is not a bitmap or its lock is taken.
using BitmapSource = std::function<std::shared_ptr<Bitmap>(Ps &target, std::unique_lock<std::mutex> &hold)>;

LONG blit(HPS hpsTarget, const std::function<bool(SourcePels &, POINTL)> &readSource, const BitmapSource &bitmapSource,
          bool hasSource, LONG lCount, PPOINTL aptl, LONG lRop, ULONG flOptions) {
  if (!aptl) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  if (lRop < 0 || lRop > 0xFF) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ERROR;
  }
  RECTL t;
  POINTL s0;
  int32_t sw, sh;
  if (!blitGeometry(lCount, aptl, t, s0, sw, sh)) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ERROR;
  }
  // A source that the operation ignores is neither read nor checked.
  bool useSource = hasSource && ropUsesSource(lRop);
  if (!hasSource && ropUsesSource(lRop)) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ERROR;
  }
  auto tps = findPs(hpsTarget);
  if (!tps) return VG_ERROR;
  bool stretch = useSource && (sw != t.xRight - t.xLeft || sh != t.yTop - t.yBottom);
  RECTL area = t;
  {
    // Only the part of the target that can show pels is worth reading and writing (a
    // metafile keeps it all).
    std::lock_guard<std::mutex> g(tps->mu);
    if (!recorder(*tps)) {
      Rect b = drawBounds(*tps);
      RECTL c{std::max(t.xLeft, b.xl), std::max(t.yBottom, b.yb), std::min(t.xRight, b.xr), std::min(t.yTop, b.yt)};
      // Nothing would show, so the call succeeds before the source is looked up; an invalid source
      // handle goes unreported in this case.
      if (c.xLeft >= c.xRight || c.yBottom >= c.yTop) return VG_OK;
      area = c;
      // Unstretched, the source corner moves along with the clip: target x from -10 to 90 and s0.x
      // = 5 become 0 to 90 and 15, with sw = 90. A stretched blit keeps t, since changing it would
      // change the scale, and narrows only area.
      if (!stretch) {
        s0.x += c.xLeft - t.xLeft;
        s0.y += c.yBottom - t.yBottom;
        t = c;
        sw = t.xRight - t.xLeft;
        sh = t.yTop - t.yBottom;
        if (useSource) {
          // Declared out here so that the source space stays locked until blitDirect has finished.
          std::unique_lock<std::mutex> sourcePsLock;
          if (blitDirect(*tps, bitmapSource(*tps, sourcePsLock), t, s0, lRop)) {
            tps->st.chain = false;
            return VG_OK;
          }
        }
      }
    } else if (static_cast<int64_t>(t.xRight - t.xLeft) * (t.yTop - t.yBottom) > 16LL * 1024 * 1024) {
      setError(VGERR_INVALID_PARAMETER);
      return VG_ERROR;
    }
  }
  SourcePels src;
  if (useSource) {
    src.w = sw;
    src.h = sh;
    // Runs with tps->mu released. The source may be the target's own space, whose mutex cannot be
    // taken twice, and two opposite blits would otherwise each hold a lock the other waits for.
    if (!readSource(src, s0)) return VG_ERROR;
  }
  std::lock_guard<std::mutex> g(tps->mu);
  // Recorded before drawing and with t rather than area, so a metafile gets the whole rectangle.
  // The target may have changed while unlocked, but drawing intersects area with the clip of the
  // moment.
  recordImage(*tps, t, useSource ? &src : nullptr, lRop, flOptions);
  tps->st.chain = false;
  blitInto(*tps, t, area, useSource ? &src : nullptr, sw, sh, lRop);
  return VG_OK;
}

}  // namespace

extern "C" LONG APIENTRY VgBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop,
                                  ULONG flOptions) {
  auto reader = [&](SourcePels &src, POINTL s0) -> bool {
    auto sps = findPs(hpsSource);
    if (!sps) return false;
    std::lock_guard<std::mutex> g(sps->mu);
    withCanvas(*sps, [&](Canvas &c) {
      c.drawsWithin(Rect{});  // a read changes nothing
      readCanvas(c, s0.x, s0.y, src);
    });
    return true;
  };
  auto bitmapOf = [&](Ps &target, std::unique_lock<std::mutex> &hold) -> std::shared_ptr<Bitmap> {
    auto sps = psTable().get(hpsSource);
    // The caller already holds the target's lock, so a blit within one space must not try it
    // again; it goes through the reader.
    if (!sps || sps.get() == &target) return nullptr;
    hold = std::unique_lock<std::mutex>(sps->mu, std::try_to_lock);
    if (!hold.owns_lock() || sps->kind != PsKind::Plain) return nullptr;
    return sps->bitmap;
  };
  return blit(hpsTarget, reader, bitmapOf, hpsSource != 0, lCount, aptlPoints, lRop, flOptions);
}

extern "C" LONG APIENTRY VgWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop,
                                    ULONG flOptions) {
  auto reader = [&](SourcePels &src, POINTL s0) -> bool {
    auto bm = bitmapTable().get(hbmSource);
    if (!bm) {
      setError(VGERR_INVALID_HBITMAP);
      return false;
    }
    std::lock_guard<std::mutex> g(bm->mu);
    PelBuffer &pb = bm->pels;
    Canvas c;
    if (pb.indexed()) {
      c.indexed = true;
      c.ix = pb.ix.data();
      c.table = depthTable(pb.depth, c.tableSize);
    } else {
      c.rgb = pb.rgb.data();
    }
    c.stride = pb.cx;
    // The clip is the whole bitmap, so parts of the source rectangle outside it come back as
    // kAbsent and leave the target alone.
    c.clip.push_back(Rect{0, 0, pb.cx, pb.cy});
    c.bounds = c.clip[0];
    readCanvas(c, s0.x, s0.y, src);
    return true;
  };
  // No space needs locking here, so hold stays empty. An unknown handle gives null, and the reader
  // then reports the error.
  auto bitmapOf = [&](Ps &, std::unique_lock<std::mutex> &) { return bitmapTable().get(hbmSource); };
  return blit(hpsTarget, reader, bitmapOf, hbmSource != 0, lCount, aptlPoints, lRop, flOptions);
}

// Draws RGB pels (kAbsent: none) stretched into a target rectangle (the metafile player).
LONG blitPels(HPS hps, const RECTL &t, int32_t sw, int32_t sh, const std::vector<uint32_t> *rgb, LONG rop, ULONG opts) {
  auto ps = findPs(hps);
  if (!ps) return VG_ERROR;
  SourcePels src;
  if (rgb) {
    src.w = sw;
    src.h = sh;
    src.read = true;
    // The words are borrowed, not copied, and a vector with fewer than sw * sh of them is refused.
    src.v = rgb->size() >= src.count() ? rgb->data() : nullptr;
    if (!src.v) return VG_ERROR;
  }
  if (rgb == nullptr && ropUsesSource(rop)) return VG_ERROR;
  std::lock_guard<std::mutex> g(ps->mu);
  recordImage(*ps, t, rgb ? &src : nullptr, rop, opts);
  ps->st.chain = false;
  blitInto(*ps, t, t, rgb ? &src : nullptr, sw, sh, rop);
  return VG_OK;
}

// ---- For the other families ----

HBITMAP bitmapFromPels(int32_t cx, int32_t cy, const uint32_t *pels) {
  // Bad arguments return 0 without setting an error, unlike running out of memory inside
  // makeBitmap.
  if (cx <= 0 || cy <= 0 || !pelSizeAllowed(cx, cy) || !pels) return 0;
  HBITMAP h = makeBitmap(cx, cy, 1, 24);
  if (!h) return 0;
  auto bm = bitmapTable().get(h);
  std::lock_guard<std::mutex> g(bm->mu);
  // pels must hold cx * cy words, row 0 first. The top byte is dropped, so a kAbsent word would
  // turn into white.
  for (size_t i = 0; i < bm->pels.rgb.size(); ++i) bm->pels.rgb[i] = pels[i] & 0xFFFFFF;
  return h;
}

// Copies the bitmap out as RGB whatever its storage depth, under its lock, so the size and the
// pels belong together. For an unknown handle the outputs stay untouched.
bool bitmapPels(HBITMAP hbm, int32_t &cx, int32_t &cy, std::vector<uint32_t> &pels) {
  auto bm = bitmapTable().get(hbm);
  if (!bm) return false;
  std::lock_guard<std::mutex> g(bm->mu);
  cx = bm->pels.cx;
  cy = bm->pels.cy;
  pels.resize(static_cast<size_t>(cx) * static_cast<size_t>(cy));
  for (int32_t y = 0; y < cy; ++y)
    for (int32_t x = 0; x < cx; ++x)
      pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] = bm->pels.rgbAt(x, y);
  return true;
}

}  // namespace tvx::gfx
