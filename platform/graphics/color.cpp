// Colours: the device palette, nearest-colour lookup, pel storage, canvases, mixes,
// patterns and span painting.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx.hpp"
#include "tarvex/vgtest.h"

namespace tvx::gfx {

namespace {

// The 16 colours of 4-bit devices and bitmaps, arranged so that index 15 - i holds the
// colour opposite to index i (exclusive-or with white shows a contrasting colour).
std::array<uint32_t, 16> makeSixteen() {
  const LONG order[16] = {CLR_BLACK,    CLR_BLUE,     CLR_RED,      CLR_PINK,      CLR_DARKBLUE, CLR_DARKRED,
                          CLR_DARKPINK, CLR_DARKGRAY, CLR_PALEGRAY, CLR_DARKGREEN, CLR_DARKCYAN, CLR_BROWN,
                          CLR_GREEN,    CLR_CYAN,     CLR_YELLOW,   CLR_WHITE};
  std::array<uint32_t, 16> t{};
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb = 0;
    standardRgb(order[i], rgb);
    t[static_cast<size_t>(i)] = rgb;
  }
  return t;
}

const std::array<uint32_t, 16> &sixteen() {
  static const std::array<uint32_t, 16> t = makeSixteen();
  return t;
}

// 256 colours: the 16 at 0..7 and 248..255, ramps of pure hues between, entry 255 - i
// the opposite hue of entry i at the opposite level.
std::array<uint32_t, kPaletteSize> makePalette() {
  // Entries 0..7 and 248..255 come from the sixteen; put then works inwards from both ends. Three
  // hues of 34 levels plus 18 grays are 120 calls, so k runs from 8 to 127 while 255 - k runs from
  // 247 down to 128. That fills the table exactly, so a change to either count must keep the sum
  // at 120.
  std::array<uint32_t, kPaletteSize> p{};
  const auto &s = sixteen();
  for (int i = 0; i < 8; ++i) {
    p[static_cast<size_t>(i)] = s[static_cast<size_t>(i)];
    p[static_cast<size_t>(248 + i)] = s[static_cast<size_t>(8 + i)];
  }
  // Rounded division into n + 1 steps, which leaves out both 0 and 255, since black and full
  // intensity come from the sixteen. With n = 34, i = 1 gives 272 / 35 = 7 and i = 34 gives 8687 /
  // 35 = 248.
  auto level = [](int i, int n) { return static_cast<uint32_t>((i * 255 + (n + 1) / 2) / (n + 1)); };
  size_t k = 8;
  auto put = [&](uint32_t hueMask, uint32_t v) {
    uint32_t c = 0, o = 0;
    for (int sh : {16, 8, 0}) {
      if (hueMask & (0xFFu << sh))
        c |= v << sh;
      else
        o |= (255 - v) << sh;
    }
    // A gray has every channel in the mask, so the loop above never touches o and would leave it
    // black; the lighter gray is set here instead.
    if (hueMask == 0xFFFFFF) o = (255 - v) * 0x010101u;
    p[k] = c;
    p[255 - k] = o;
    ++k;
  };
  for (uint32_t hue : {0xFF0000u, 0x00FF00u, 0x0000FFu})
    for (int i = 1; i <= 34; ++i) put(hue, level(i, 34));     // red, green, blue; opposite cyan, magenta, yellow
  // Asking for 36 levels but storing 18 keeps these grays at 7..124; their opposites, 248 down to
  // 131, supply the rest of the scale.
  for (int i = 1; i <= 18; ++i) put(0xFFFFFF, level(i, 36));  // grays, the darker half; opposite the lighter
  return p;
}

}  // namespace

// Built once, on first use, and never moved. The address matters as well as the contents, because
// depthTableId recognises the palette by its pointer.
const uint32_t *devicePalette() {
  static const std::array<uint32_t, kPaletteSize> p = makePalette();
  return p.data();
}

// Any depth other than 1 and 4 gets the 256-entry palette. The caller receives a pointer to static
// storage, which it must not free, and the entry count in n.
const uint32_t *depthTable(int depth, int &n) {
  static const uint32_t mono[2] = {0x000000, 0xFFFFFF};
  if (depth == 1) {
    n = 2;
    return mono;
  }
  if (depth == 4) {
    n = 16;
    return sixteen().data();
  }
  n = kPaletteSize;
  return devicePalette();
}

namespace {

// Squared distance between colours.
int64_t distance2(uint32_t a, uint32_t c) {
  // Each channel is made signed before subtracting, as an unsigned difference would wrap when c is
  // the brighter. Bits above the low 24 play no part.
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((c >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(c & 0xFF);
  return static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg + static_cast<int64_t>(db) * db;
}

}  // namespace

// Linear search in which an exact match ends the scan at once. The strict comparison below lets
// the lowest index win a tie, and an empty table yields 0.
int nearestIndex(const uint32_t *table, int n, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (int i = 0; i < n; ++i) {
    uint32_t c = table[i];
    if (c == rgb) return i;
    int64_t d = distance2(rgb, c);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

namespace {

// Exact nearest-colour search over a large table: the colour cube split into 8 x 8 x 8
// cells, each listing (in index order) only the entries that can be nearest to some colour
// inside it, those whose least distance to the cell is at most the smallest largest distance
// of any entry. Ties keep the first index, as nearestIndex does.
class NearestGrid {
 public:
  // For each cell, bound is the smallest of the entries' worst distances, so some entry lies
  // within bound of every colour there. An entry whose least distance exceeds bound therefore
  // loses everywhere in the cell and is dropped. The table is not copied and must outlive the
  // grid, and indexes must fit in 16 bits.
  NearestGrid(const uint32_t *table, int n) : table_(table) {
    for (int cell = 0; cell < kCells * kCells * kCells; ++cell) {
      int lo[3] = {(cell >> 6) * kWidth, ((cell >> 3) & 7) * kWidth, (cell & 7) * kWidth};
      int64_t bound = INT64_MAX;
      std::vector<int64_t> least(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        int64_t dMin = 0, dMax = 0;
        for (int k = 0; k < 3; ++k) {
          int v = static_cast<int>((table[i] >> (16 - 8 * k)) & 0xFF), a = lo[k], b = lo[k] + kWidth - 1;
          // Distance along one axis from v to the nearest and farthest values of the cell. For a
          // cell spanning 32..63, v = 20 gives near 12 and far 43, while v = 40 lies inside and
          // gives near 0 and far 23.
          int near = v < a ? a - v : v > b ? v - b : 0, far = std::max(v - a, b - v);
          dMin += static_cast<int64_t>(near) * near;
          dMax += static_cast<int64_t>(far) * far;
        }
        least[static_cast<size_t>(i)] = dMin;
        bound = std::min(bound, dMax);
      }
      // All candidate lists share cand_, with cell c owning positions start_[c] up to but not
      // including start_[c + 1].
      start_[static_cast<size_t>(cell)] = static_cast<uint32_t>(cand_.size());
      for (int i = 0; i < n; ++i)
        if (least[static_cast<size_t>(i)] <= bound) cand_.push_back(static_cast<uint16_t>(i));
    }
    // The extra end mark lets nearest read start_[cell + 1] for the last cell too.
    start_[kCells * kCells * kCells] = static_cast<uint32_t>(cand_.size());
  }
  // The colour must have its top byte clear, as nearestSlow ensures; otherwise the red part would
  // push the cell number past the end of start_. For 0x4080FF the cell coordinates are 2, 4 and 7,
  // giving cell 2 * 64 + 4 * 8 + 7 = 167.
  uint32_t nearest(uint32_t rgb) const {
    size_t cell =
        static_cast<size_t>((rgb >> 16) / kWidth << 6 | ((rgb >> 8) & 0xFF) / kWidth << 3 | (rgb & 0xFF) / kWidth);
    uint32_t best = 0;
    int64_t bestD = INT64_MAX;
    for (uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
      uint32_t i = cand_[k];
      int64_t d = distance2(rgb, table_[i]);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    return best;
  }

 private:
  static constexpr int kCells = 8, kWidth = 256 / kCells;
  const uint32_t *table_;
  std::array<uint32_t, kCells * kCells * kCells + 1> start_{};
  std::vector<uint16_t> cand_;
};

// Which depth table a table is: 1 (black and white), 2 (the 16), 3 (the palette), else 0.
int depthTableId(const uint32_t *table, int n) {
  // The match is by address and size, so a copy of a depth table counts as an ordinary table and
  // gets 0.
  int k;
  if (n == 2 && table == depthTable(1, k)) return 1;
  if (n == 16 && table == depthTable(4, k)) return 2;
  if (n == kPaletteSize && table == depthTable(8, k)) return 3;
  return 0;
}

}  // namespace

uint32_t nearestSlow(const uint32_t *table, int n, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (n == kPaletteSize && depthTableId(table, n) == 3) {
    // The grid is built from whichever table arrives first and then kept for good, which is
    // correct only because the test above admits a single address.
    static const NearestGrid grid(table, n);
    return grid.nearest(rgb);
  }
  return static_cast<uint32_t>(nearestIndex(table, n, rgb));
}

NearestMemo::NearestMemo(const uint32_t *table, int n)
    : table_(table), n_(n), id_(static_cast<uint32_t>(depthTableId(table, n))) {
  // One memo per thread, shared by the depth tables (the key holds the table's number).
  static thread_local std::unique_ptr<Entry[]> memo;
  // Tables without a number get no memo, since their keys could not be told apart. The memo
  // belongs to the constructing thread, so this object should not be used from another thread or
  // after that one ends.
  if (id_ != 0) {
    if (!memo) memo.reset(new Entry[kMemoSize]());
    memo_ = memo.get();
  }
}

// Strips the table number from the key before searching, then overwrites whatever colour held the
// slot. A collision costs a new search later but never a wrong answer, because the full key is
// stored with the index.
uint32_t NearestMemo::miss(uint32_t key) {
  uint32_t idx = nearestSlow(table_, n_, key & 0xFFFFFF);
  if (memo_) memo_[slot(key)] = Entry{key, idx};
  return idx;
}

// The temporary object is discarded after the call, but the thread's memo behind it survives, so
// repeated colours still benefit.
uint32_t nearestCached(const uint32_t *table, int n, uint32_t rgb) { return NearestMemo(table, n).get(rgb); }

// ---- Pel storage ----

void PelBuffer::init(int32_t w, int32_t h, int d) {
  cx = w;
  cy = h;
  depth = d;
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Both vectors are emptied first because only one is refilled: bytes for depths up to 8, 32-bit
  // colours above. A buffer changing depth thus keeps no pels of its former kind.
  ix.clear();
  rgb.clear();
  if (d <= 8)
    ix.assign(n, 0);
  else
    rgb.assign(n, 0);
}

uint32_t PelBuffer::rgbAt(int32_t x, int32_t y) const {
  size_t i = static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x);
  if (depth <= 8) {
    int n;
    const uint32_t *t = depthTable(depth, n);
    // The remainder keeps a stored byte inside the shorter tables: at depth 4, a byte of 18 reads
    // entry 2.
    return t[ix[i] % n];
  }
  return rgb[i];
}

// ---- Canvas ----

uint32_t Canvas::domainOf(uint32_t rgbColor) const {
  // Gives the value that read, write and the mixes work in: a table index on indexed and table
  // canvases, a 24-bit colour otherwise. Paint colours need to be in this form before painting.
  if (indexed || table) return nearestCached(table, tableSize, rgbColor);
  return rgbColor & 0xFFFFFF;
}

bool Canvas::inside(int32_t x, int32_t y) const {
  if (!bounds.contains(x, y)) return false;
  // The shortcut relies on bounds being the same as the only clip rectangle; if bounds were
  // larger, points outside the clip would be accepted.
  if (clip.size() == 1) return true;
  for (const Rect &r : clip)
    if (r.contains(x, y)) return true;
  return false;
}

// Neither read nor write checks the clip or the bounds, so callers clip first. The offsets ox and
// oy turn canvas coordinates into storage ones.
uint32_t Canvas::read(int32_t x, int32_t y) const {
  size_t i = static_cast<size_t>(y + oy) * static_cast<size_t>(stride) + static_cast<size_t>(x + ox);
  if (indexed) return ix[i];
  // A table canvas stores colours but mixes indexes, so the stored colour is turned back into its
  // index here, and write does the reverse.
  if (table) return nearestCached(table, tableSize, rgb[i]);
  return rgb[i] & 0xFFFFFF;
}

void Canvas::write(int32_t x, int32_t y, uint32_t v) {
  size_t i = static_cast<size_t>(y + oy) * static_cast<size_t>(stride) + static_cast<size_t>(x + ox);
  if (indexed)
    ix[i] = static_cast<uint8_t>(v);
  else if (table)
    rgb[i] = table[v % static_cast<uint32_t>(tableSize)];
  else
    rgb[i] = v & 0xFFFFFF;
}

// ---- Mixes ----

uint32_t mixValue(LONG mix, uint32_t s, uint32_t d, uint32_t mask) {
  // Bitwise mix of source s and destination d. Complements set high bits, which the final mask
  // removes: with mask 15, FM_INVERT on d = 5 gives 10, the opposite entry of the sixteen.
  // Background mixes pass through the same switch, so their codes are read as FM_ codes.
  uint32_t r;
  switch (mix) {
    case FM_OR: r = s | d; break;
    case FM_XOR: r = s ^ d; break;
    case FM_LEAVEALONE: r = d; break;
    case FM_AND: r = s & d; break;
    case FM_SUBTRACT: r = ~s & d; break;
    case FM_MASKSRCNOT: r = s & ~d; break;
    case FM_ZERO: r = 0; break;
    case FM_NOTMERGESRC: r = ~(s | d); break;
    case FM_NOTXORSRC: r = ~(s ^ d); break;
    case FM_INVERT: r = ~d; break;
    case FM_MERGESRCNOT: r = s | ~d; break;
    case FM_NOTCOPYSRC: r = ~s; break;
    case FM_MERGENOTSRC: r = ~s | d; break;
    case FM_NOTMASKSRC: r = ~(s & d); break;
    case FM_ONE: r = ~0u; break;
    default: r = s; break;  // overpaint
  }
  return r & mask;
}

// ---- Patterns ----

namespace {

struct Patterns {
  uint8_t p[20][8]{};
  Patterns() {
    static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    // The matrix holds each of 0..63 once, so threshold t turns on exactly t of the 64 pels.
    // Lighter shades are subsets of denser ones: index 1 has 60 pels set, index 8 has 8.
    auto dense = [&](int idx, int t) {
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (bayer[y][x] < t) p[idx][y] |= static_cast<uint8_t>(0x80 >> x);
    };
    const int thresholds[9] = {0, 60, 56, 48, 40, 32, 24, 16, 8};
    for (int i = 1; i <= 8; ++i) dense(i, thresholds[i]);
    dense(PATSYM_HALFTONE, 32);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint8_t bit = static_cast<uint8_t>(0x80 >> x);
        if (x % 4 == 0) p[PATSYM_VERT][y] |= bit;
        if (y % 4 == 0) p[PATSYM_HORIZ][y] |= bit;
        // One pel per row, moving right as y grows: row 0 sets 0x80 and row 3 sets 0x10. The mask
        // also wraps negative differences, and using 3 instead of 7 doubles the lines.
        if (((x - y) & 7) == 0) p[PATSYM_DIAG1][y] |= bit;
        if (((x - y) & 3) == 0) p[PATSYM_DIAG2][y] |= bit;
        // The mirrored slope, moving left as y grows: row 0 sets 0x01 and row 3 sets 0x08.
        if (((x + y) & 7) == 7) p[PATSYM_DIAG3][y] |= bit;
        if (((x + y) & 3) == 3) p[PATSYM_DIAG4][y] |= bit;
      }
      // The combined patterns need their parts complete for this row, so they follow the inner
      // loop.
      p[PATSYM_HATCH][y] = p[PATSYM_VERT][y] | p[PATSYM_HORIZ][y];
      p[PATSYM_DIAGHATCH][y] = p[PATSYM_DIAG2][y] | p[PATSYM_DIAG4][y];
    }
    // PATSYM_NOSHADE stays empty.
  }
};

const uint8_t kBlank[8] = {0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Null means solid, and unknown symbols fall back to it. Blank must be a real row of zeros
// instead, because paintSpan treats null as all foreground.
const uint8_t *patternBits(LONG symbol) {
  static const Patterns pats;
  if (symbol == PATSYM_DEFAULT || symbol == PATSYM_SOLID) return nullptr;
  if (symbol == PATSYM_BLANK) return kBlank;
  if (symbol >= 1 && symbol <= PATSYM_DIAGHATCH) return pats.p[symbol];
  return nullptr;
}

// ---- Painting ----

void paintSpan(Canvas &c, const Paint &p, int32_t y, int32_t x0, int32_t x1) {
  // x0 and x1 are both inclusive, whereas rectangles exclude their right and top edges. Only y is
  // tested against bounds; x is limited by the clip rectangles alone, so these must lie within the
  // storage.
  if (x1 < x0 || y < c.bounds.yb || y >= c.bounds.yt) return;
  const bool fgLeave = p.fgMix == FM_LEAVEALONE;
  // The default background mix leaves the destination alone, unlike the default foreground mix,
  // which overpaints.
  const bool bgLeave = p.bgMix == BM_LEAVEALONE || p.bgMix == BM_DEFAULT;
  if (p.pattern) {
    bool any = false;
    for (int i = 0; i < 8 && !any; ++i) any = p.pattern[i] != 0;
    if (!any && bgLeave) return;
  } else if (fgLeave) {
    return;
  }
  // Overpainting without a pattern does not depend on the destination, so the run can be stored
  // directly without reading it.
  const bool plainFill = !p.pattern && (p.fgMix == FM_OVERPAINT || p.fgMix == FM_DEFAULT);
  // The clip rectangles must not overlap: a pel in two of them would be mixed twice, and under
  // FM_XOR the second pass would undo the first.
  for (const Rect &r : c.clip) {
    if (y < r.yb || y >= r.yt) continue;
    int32_t a = std::max(x0, r.xl), b = std::min(x1, r.xr - 1);
    if (a > b) continue;
    if (plainFill) {
      size_t base = static_cast<size_t>(y + c.oy) * static_cast<size_t>(c.stride);
      size_t from = base + static_cast<size_t>(a + c.ox), count = static_cast<size_t>(b - a + 1);
      if (c.indexed)
        std::memset(c.ix + from, static_cast<int>(p.fg & 0xFF), count);
      else
        fillPels(c.rgb + from, count, c.table ? c.table[p.fg % static_cast<uint32_t>(c.tableSize)] : p.fg);
      continue;
    }
    uint8_t row = p.pattern ? p.pattern[y & 7] : 0xFF;
    for (int32_t x = a; x <= b; ++x) {
      // The pattern is anchored to canvas coordinates, not to the span's start, so neighbouring
      // spans join without a seam. At x = 10 the bit tested is 0x80 >> 2 = 0x20.
      bool on = (row & (0x80u >> (x & 7))) != 0;
      if (on) {
        if (fgLeave) continue;
        uint32_t d = c.read(x, y);
        c.write(x, y, mixValue(p.fgMix, p.fg, d, c.mask));
      } else {
        if (bgLeave) continue;
        uint32_t d = c.read(x, y);
        c.write(x, y, mixValue(p.bgMix, p.bg, d, c.mask));
      }
    }
  }
}

// Sorts by row and left edge, then merges in place. Since o stays behind i, no unread span is
// overwritten. Merging matters for mixes such as exclusive-or, where painting an overlap twice
// would cancel it.
void normalizeSpans(std::vector<Span> &v) {
  if (v.size() < 2) return;
  std::sort(v.begin(), v.end(), [](const Span &a, const Span &b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  size_t o = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    Span &last = v[o];
    // The + 1 also joins spans that merely touch: 2..5 and 6..9 become 2..9, while 2..5 and 7..9
    // stay apart.
    if (v[i].y == last.y && v[i].x0 <= last.x1 + 1) {
      // The maximum is needed because a later span may lie wholly inside the last one, as 3..4
      // does in 0..10.
      last.x1 = std::max(last.x1, v[i].x1);
    } else {
      v[++o] = v[i];
    }
  }
  v.resize(o + 1);
}

Rect spanExtent(const std::vector<Span> &v) {
  Rect r;
  // Spans include x1 but rectangles exclude their far edges, hence the additions: row 4 from 2 to
  // 5 becomes 2, 4, 6, 5.
  for (const Span &s : v) r = r.unite(Rect{s.x0, s.y, s.x1 + 1, s.y + 1});
  return r;
}

namespace {
// Relaxed ordering is enough, as the flag guards no other data.
std::atomic<bool> g_generalOnly{false};
}  // namespace

bool generalPathsOnly() { return g_generalOnly.load(std::memory_order_relaxed); }

// Any nonzero fOn makes paintRect paint plain fills through paintSpan row by row, so that the two
// routes can be compared.
extern "C" VOID APIENTRY VgTestGeneralPaths(BOOL fOn) { g_generalOnly.store(fOn != FALSE, std::memory_order_relaxed); }

void fillPels(uint32_t *p, size_t n, uint32_t v) {
#if defined(__x86_64__)
  // The string store writes whole cache lines without reading them first: as fast as memset.
  if (n >= 64) {
    // The instruction advances the pointer and counts down the register, so both are declared as
    // read and written. The memory clobber tells the compiler that pels changed. n counts 32-bit
    // pels, not bytes.
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
    return;
  }
#endif
  std::fill(p, p + n, v);
}

void paintRect(Canvas &c, const Paint &p, const RECTL &r) {
  const int32_t yb = std::max<int32_t>(r.yBottom, c.bounds.yb), yt = std::min<int32_t>(r.yTop, c.bounds.yt);
  if (!p.pattern && (p.fgMix == FM_OVERPAINT || p.fgMix == FM_DEFAULT) && !generalPathsOnly()) {
    // Plain fills go a clip rectangle at a time; rows that span the whole storage row are
    // contiguous and filled as one run.
    const uint32_t rgbValue = c.table ? c.table[p.fg % static_cast<uint32_t>(c.tableSize)] : p.fg;
    for (const Rect &cr : c.clip) {
      const int32_t y0 = std::max(yb, cr.yb), y1 = std::min(yt, cr.yt);
      const int32_t a = std::max<int32_t>(r.xLeft, cr.xl), b = std::min<int32_t>(r.xRight, cr.xr);
      if (y0 >= y1 || a >= b) continue;
      const size_t width = static_cast<size_t>(b - a), stride = static_cast<size_t>(c.stride);
      // With stride 640 and ten full rows, count below becomes 6400 and a single fill covers them
      // all.
      const bool whole = a + c.ox == 0 && width == stride;
      size_t at = static_cast<size_t>(y0 + c.oy) * stride + static_cast<size_t>(a + c.ox);
      for (int32_t y = y0; y < y1; ++y, at += stride) {
        const size_t count = whole ? width * static_cast<size_t>(y1 - y0) : width;
        if (c.indexed)
          std::memset(c.ix + at, static_cast<int>(p.fg & 0xFF), count);
        else
          fillPels(c.rgb + at, count, rgbValue);
        // The first pass has already filled every row, so another would run past the end of the
        // rectangle.
        if (whole) break;
      }
    }
    return;
  }
  // xRight is exclusive and paintSpan's end is inclusive, hence the - 1; an empty width then gives
  // x1 < x0 and paints nothing.
  for (int32_t y = yb; y < yt; ++y) paintSpan(c, p, y, r.xLeft, r.xRight - 1);
}

void paintSpans(Canvas &c, const Paint &p, const std::vector<Span> &v) {
  // Spans are painted as given, so overlapping ones should go through normalizeSpans first when
  // the mix depends on the destination.
  for (const Span &s : v) paintSpan(c, p, s.y, s.x0, s.x1);
}

}  // namespace tvx::gfx
