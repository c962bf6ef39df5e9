// Colours: the device palette, nearest-colour lookup, pel storage, canvases, mixes,
// patterns and span painting.
#include <algorithm>
#include <cstring>

#include "gfx.hpp"

namespace tvx::gfx {

namespace {

// The 16 colours of 4-bit devices and bitmaps, arranged so that index 15 - i holds the
// colour opposite to index i (exclusive-or with white shows a contrasting colour).
std::array<uint32_t, 16> makeSixteen() {
  const LONG order[16] = {CLR_BLACK,    CLR_BLUE,      CLR_RED,      CLR_PINK,     CLR_DARKBLUE, CLR_DARKRED,
                          CLR_DARKPINK, CLR_DARKGRAY,  CLR_PALEGRAY, CLR_DARKGREEN, CLR_DARKCYAN, CLR_BROWN,
                          CLR_GREEN,    CLR_CYAN,      CLR_YELLOW,   CLR_WHITE};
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
  std::array<uint32_t, kPaletteSize> p{};
  const auto &s = sixteen();
  for (int i = 0; i < 8; ++i) {
    p[static_cast<size_t>(i)] = s[static_cast<size_t>(i)];
    p[static_cast<size_t>(248 + i)] = s[static_cast<size_t>(8 + i)];
  }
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
    if (hueMask == 0xFFFFFF) o = (255 - v) * 0x010101u;
    p[k] = c;
    p[255 - k] = o;
    ++k;
  };
  for (uint32_t hue : {0xFF0000u, 0x00FF00u, 0x0000FFu})
    for (int i = 1; i <= 34; ++i) put(hue, level(i, 34));  // red, green, blue; opposite cyan, magenta, yellow
  for (int i = 1; i <= 18; ++i) put(0xFFFFFF, level(i, 36));  // grays, the darker half; opposite the lighter
  return p;
}

}  // namespace

const uint32_t *devicePalette() {
  static const std::array<uint32_t, kPaletteSize> p = makePalette();
  return p.data();
}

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

int nearestIndex(const uint32_t *table, int n, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int best = 0;
  int64_t bestD = INT64_MAX;
  int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF), b = static_cast<int>(rgb & 0xFF);
  for (int i = 0; i < n; ++i) {
    uint32_t c = table[i];
    if (c == rgb) return i;
    int dr = r - static_cast<int>(c >> 16), dg = g - static_cast<int>((c >> 8) & 0xFF), db = b - static_cast<int>(c & 0xFF);
    int64_t d = static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg + static_cast<int64_t>(db) * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

uint32_t nearestCached(const uint32_t *table, int n, uint32_t rgb) {
  struct Entry {
    const uint32_t *t = nullptr;
    int n = 0;
    uint32_t rgb = 0, idx = 0;
  };
  static thread_local std::vector<Entry> cache(4096);
  rgb &= 0xFFFFFF;
  size_t hsh = ((rgb * 2654435761u) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table) >> 4) ^
                static_cast<uint32_t>(n)) >> 20;
  Entry &e = cache[hsh & 4095];
  if (e.t == table && e.n == n && e.rgb == rgb) return e.idx;
  uint32_t idx = static_cast<uint32_t>(nearestIndex(table, n, rgb));
  e = Entry{table, n, rgb, idx};
  return idx;
}

// ---- Pel storage ----

void PelBuffer::init(int32_t w, int32_t h, int d) {
  cx = w;
  cy = h;
  depth = d;
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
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
    return t[ix[i] % n];
  }
  return rgb[i];
}

// ---- Canvas ----

uint32_t Canvas::domainOf(uint32_t rgbColor) const {
  if (indexed || table) return nearestCached(table, tableSize, rgbColor);
  return rgbColor & 0xFFFFFF;
}

bool Canvas::inside(int32_t x, int32_t y) const {
  if (!bounds.contains(x, y)) return false;
  if (clip.size() == 1) return true;
  for (const Rect &r : clip)
    if (r.contains(x, y)) return true;
  return false;
}

uint32_t Canvas::read(int32_t x, int32_t y) const {
  size_t i = static_cast<size_t>(y + oy) * static_cast<size_t>(stride) + static_cast<size_t>(x + ox);
  if (indexed) return ix[i];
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
        if (((x - y) & 7) == 0) p[PATSYM_DIAG1][y] |= bit;
        if (((x - y) & 3) == 0) p[PATSYM_DIAG2][y] |= bit;
        if (((x + y) & 7) == 7) p[PATSYM_DIAG3][y] |= bit;
        if (((x + y) & 3) == 3) p[PATSYM_DIAG4][y] |= bit;
      }
      p[PATSYM_HATCH][y] = p[PATSYM_VERT][y] | p[PATSYM_HORIZ][y];
      p[PATSYM_DIAGHATCH][y] = p[PATSYM_DIAG2][y] | p[PATSYM_DIAG4][y];
    }
    // PATSYM_NOSHADE stays empty.
  }
};

const uint8_t kBlank[8] = {0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

const uint8_t *patternBits(LONG symbol) {
  static const Patterns pats;
  if (symbol == PATSYM_DEFAULT || symbol == PATSYM_SOLID) return nullptr;
  if (symbol == PATSYM_BLANK) return kBlank;
  if (symbol >= 1 && symbol <= PATSYM_DIAGHATCH) return pats.p[symbol];
  return nullptr;
}

// ---- Painting ----

void paintSpan(Canvas &c, const Paint &p, int32_t y, int32_t x0, int32_t x1) {
  if (x1 < x0 || y < c.bounds.yb || y >= c.bounds.yt) return;
  const bool fgLeave = p.fgMix == FM_LEAVEALONE;
  const bool bgLeave = p.bgMix == BM_LEAVEALONE || p.bgMix == BM_DEFAULT;
  if (p.pattern) {
    bool any = false;
    for (int i = 0; i < 8 && !any; ++i) any = p.pattern[i] != 0;
    if (!any && bgLeave) return;
  } else if (fgLeave) {
    return;
  }
  const bool plainFill = !p.pattern && (p.fgMix == FM_OVERPAINT || p.fgMix == FM_DEFAULT);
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
        std::fill(c.rgb + from, c.rgb + from + count, c.table ? c.table[p.fg % static_cast<uint32_t>(c.tableSize)] : p.fg);
      continue;
    }
    uint8_t row = p.pattern ? p.pattern[y & 7] : 0xFF;
    for (int32_t x = a; x <= b; ++x) {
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

void normalizeSpans(std::vector<Span> &v) {
  if (v.size() < 2) return;
  std::sort(v.begin(), v.end(), [](const Span &a, const Span &b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  size_t o = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    Span &last = v[o];
    if (v[i].y == last.y && v[i].x0 <= last.x1 + 1) {
      last.x1 = std::max(last.x1, v[i].x1);
    } else {
      v[++o] = v[i];
    }
  }
  v.resize(o + 1);
}

void paintRect(Canvas &c, const Paint &p, const RECTL &r) {
  const int32_t yb = std::max<int32_t>(r.yBottom, c.bounds.yb), yt = std::min<int32_t>(r.yTop, c.bounds.yt);
  for (int32_t y = yb; y < yt; ++y) paintSpan(c, p, y, r.xLeft, r.xRight - 1);
}

void paintSpans(Canvas &c, const Paint &p, const std::vector<Span> &v) {
  for (const Span &s : v) paintSpan(c, p, s.y, s.x0, s.x1);
}

}  // namespace tvx::gfx
