// Attributes of presentation spaces: colours and mixes, logical colour tables, palettes,
// line, pattern and marker attributes, arc parameters, the current position, the default
// view matrix, and resetting.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx.hpp"

namespace tvx::gfx {

// ---- Colour state ----

void ColorState::reset() {
  // Returns to index mode with all 256 entries valid. Entries 0 to 15 start from the device
  // palette and are then offered to standardRgb, the rest are the device's own. The selected
  // palette is dropped too, so a caller that wants to keep it must save it first.
  rgbMode = false;
  tableLoaded = false;
  const uint32_t *pal = devicePalette();
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = pal[i];
    if (i < 16) standardRgb(i, rgb);
    table[static_cast<size_t>(i)] = rgb;
    valid[static_cast<size_t>(i)] = true;
  }
  maxIndex = 255;
  palette.reset();
}

// Turns a colour value into RGB, or returns false if it means nothing in the current mode. The
// order decides: default, named colours, RGB mode, selected palette, then the table. So 0x123456
// is itself in RGB mode but is refused as an index by the table, and RGB mode wins even while a
// palette is selected.
bool resolveColor(const PsState &st, LONG value, bool background, uint32_t &rgb) {
  const ColorState &cs = st.colors;
  if (value == CLR_DEFAULT) {
    // The default background follows entry 0 of the logical table, so reloading that entry changes
    // it. In RGB mode or with a palette the standard background is used instead.
    if (background) {
      if (cs.rgbMode || cs.palette) return standardRgb(CLR_BACKGROUND, rgb);
      rgb = cs.table[0];
      return true;
    }
    return standardRgb(CLR_DEFAULT, rgb);
  }
  // Named colours are matched before negatives are refused and before any lookup, so they mean the
  // same in every mode.
  if (value == CLR_WHITE || value == CLR_BLACK || (value >= SYSCLR_SHADOWHILITEBGND && value <= SYSCLR_HELPHILITE))
    return standardRgb(value, rgb);
  if (value < 0) return false;
  if (cs.rgbMode) {
    if (value > 0xFFFFFF) return false;
    rgb = static_cast<uint32_t>(value);
    return true;
  }
  if (cs.palette) {
    // VgSetPaletteEntries changes the entries under this same mutex without going through a
    // presentation space, so both the size check and the read need it.
    std::lock_guard<std::mutex> g(cs.palette->mu);
    if (static_cast<size_t>(value) >= cs.palette->entries.size()) return false;
    rgb = cs.palette->entries[static_cast<size_t>(value)];
    return true;
  }
  if (value > cs.maxIndex || value > 255 || !cs.valid[static_cast<size_t>(value)]) return false;
  rgb = cs.table[static_cast<size_t>(value)];
  return true;
}

// ---- Transforms ----

namespace {

struct Mat {
  double a, b, c, d, e, f;  // x' = a x + c y + e, y' = b x + d y + f
};

// Scale and rotation terms are 16.16 fixed point, so 0x8000 becomes 0.5; the translation terms are
// whole units and are taken as they are.
Mat matOf(const MATRIXLF &m) {
  return {m.fxM11 / 65536.0, m.fxM12 / 65536.0,           m.fxM21 / 65536.0,
          m.fxM22 / 65536.0, static_cast<double>(m.lM31), static_cast<double>(m.lM32)};
}

// The inverse of matOf, rounding to the nearest step: 0.1 is 6553.6 steps and is stored as 6554.
// The third column is written as the constants 0, 0, 1.
MATRIXLF lfOf(const Mat &m) {
  auto fx = [](double v) { return static_cast<FIXED>(std::llround(v * 65536.0)); };
  auto lg = [](double v) { return static_cast<LONG>(std::llround(v)); };
  return MATRIXLF{fx(m.a), fx(m.b), 0, fx(m.c), fx(m.d), 0, lg(m.e), lg(m.f), 1};
}

// First p, then q.
Mat mul(const Mat &p, const Mat &q) {
  // Order matters: moving by 10 and then doubling gives a translation of 20, doubling and then
  // moving gives 10.
  return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d,       p.c * q.a + p.d * q.c,
          p.c * q.b + p.d * q.d, p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f};
}

}  // namespace

// An exact test that lets the transforms below skip floating point. The third column is not
// compared, since VgSetDefaultViewMatrix admits only 0, 0, 1 there.
bool viewIsIdentity(const PsState &st) {
  const MATRIXLF &m = st.view;
  return m.fxM11 == 0x10000 && m.fxM22 == 0x10000 && m.fxM12 == 0 && m.fxM21 == 0 && m.lM31 == 0 && m.lM32 == 0;
}

DPoint toDevice(const PsState &st, double x, double y) {
  if (viewIsIdentity(st)) return {x, y};
  Mat m = matOf(st.view);
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// With the identity view the point is handed back untouched and does not pass through roundCoord.
POINTL toDeviceL(const PsState &st, const POINTL &p) {
  if (viewIsIdentity(st)) return p;
  DPoint d = toDevice(st, p.x, p.y);
  return POINTL{roundCoord(d.x), roundCoord(d.y)};
}

// The scales are the lengths to which unit steps in x and y are mapped, so rotation does not
// disturb them: a = 0, b = 2 gives sx 2. A collapsed axis reports 1 in place of 0, so the result
// can be used as a divisor.
void viewScale(const PsState &st, double &sx, double &sy) {
  Mat m = matOf(st.view);
  sx = std::hypot(m.a, m.b);
  sy = std::hypot(m.c, m.d);
  if (sx == 0) sx = 1;
  if (sy == 0) sy = 1;
}

// Applies the inverse of the 2 x 2 part only, since a vector has no position. With a = 2 and d = 4
// the determinant is 8 and (6, 8) becomes (3, 2). A matrix without an inverse returns the vector
// unchanged.
DPoint fromDeviceVector(const PsState &st, double dx, double dy) {
  if (viewIsIdentity(st)) return {dx, dy};
  Mat m = matOf(st.view);
  double det = m.a * m.d - m.b * m.c;
  if (det == 0) return {dx, dy};
  return {(m.d * dx - m.c * dy) / det, (-m.b * dx + m.a * dy) / det};
}

// The translation is applied last on the way to the device, so it is taken off first on the way
// back.
DPoint fromDevice(const PsState &st, double x, double y) {
  if (viewIsIdentity(st)) return {x, y};
  Mat m = matOf(st.view);
  return fromDeviceVector(st, x - m.e, y - m.f);
}

// ---- Helpers ----

namespace {

// Covers drawing attributes, the current position and the figure state. Colour tables, fonts, the
// path and the view are left alone, which is what lets VgResetPS reset the attributes by
// themselves.
void resetAttrs(PsState &st) {
  st.color = CLR_DEFAULT;
  st.backColor = CLR_DEFAULT;
  st.mix = FM_DEFAULT;
  st.backMix = BM_DEFAULT;
  st.lineType = LINETYPE_DEFAULT;
  st.lineWidth = LINEWIDTH_DEFAULT;
  st.lineJoin = LINEJOIN_DEFAULT;
  st.lineEnd = LINEEND_DEFAULT;
  st.pattern = PATSYM_DEFAULT;
  st.marker = MARKSYM_DEFAULT;
  st.arc = ARCPARAMS{1, 1, 0, 0};
  // 13.0 in each direction, as 16.16 fixed point.
  st.charBox = SIZEF{13 << 16, 13 << 16};
  st.charAngle = GRADIENTL{0, 0};
  st.charMode = CM_DEFAULT;
  st.charSet = LCID_DEFAULT;
  st.cp = POINTL{0, 0};
  st.stylePhase = 0;
  st.newFigure = true;
  st.chain = false;
}

bool validMix(LONG m) { return m >= 0 && m <= 17 && m != 3; }
bool validBackMix(LONG m) {
  return m == BM_DEFAULT || m == BM_OR || m == BM_OVERPAINT || m == BM_XOR || m == BM_LEAVEALONE;
}

}  // namespace

void initPsState(PsState &st) {
  resetAttrs(st);
  st.colors.reset();
}

// ---- Colours and mixes ----

extern "C" BOOL APIENTRY VgSetColor(HPS hps, LONG lColor) {
  // GET_PS brings ps into scope; the argument given to it is this function's own error result, and
  // the same holds for the other calls here.
  GET_PS(FALSE);
  uint32_t rgb;
  // Resolving is only a check here: the value is stored as given, not as RGB. Loading a table or
  // selecting a palette later therefore changes what the stored colour means, and can even make it
  // unresolvable.
  if (!resolveColor(ps->st, lColor, false, rgb)) return bad(VGERR_INVALID_COLOR_INDEX);
  ps->st.color = lColor;
  // Recording comes after validation and the state change, so a refused call leaves no order
  // behind.
  record(*ps, MO_SETCOLOR, RecordWriter().l(lColor));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryColor(HPS hps) {
  GET_PS(VG_ALTERROR);
  return ps->st.color;
}

extern "C" BOOL APIENTRY VgSetBackColor(HPS hps, LONG lColor) {
  GET_PS(FALSE);
  uint32_t rgb;
  // The background flag makes a difference only for CLR_DEFAULT; other values resolve as they do
  // for the foreground.
  if (!resolveColor(ps->st, lColor, true, rgb)) return bad(VGERR_INVALID_COLOR_INDEX);
  ps->st.backColor = lColor;
  record(*ps, MO_SETBACKCOLOR, RecordWriter().l(lColor));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryBackColor(HPS hps) {
  GET_PS(VG_ALTERROR);
  return ps->st.backColor;
}

extern "C" BOOL APIENTRY VgSetMix(HPS hps, LONG lMixMode) {
  GET_PS(FALSE);
  if (!validMix(lMixMode)) return bad(VGERR_INVALID_PARAMETER);
  ps->st.mix = lMixMode;
  record(*ps, MO_SETMIX, RecordWriter().l(lMixMode));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryMix(HPS hps) {
  GET_PS(FM_ERROR);
  return ps->st.mix;
}

extern "C" BOOL APIENTRY VgSetBackMix(HPS hps, LONG lMixMode) {
  GET_PS(FALSE);
  if (!validBackMix(lMixMode)) return bad(VGERR_INVALID_PARAMETER);
  ps->st.backMix = lMixMode;
  record(*ps, MO_SETBACKMIX, RecordWriter().l(lMixMode));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryBackMix(HPS hps) {
  GET_PS(BM_ERROR);
  return ps->st.backMix;
}

// ---- Logical colour tables ----

namespace {

// Real colours of the device the presentation space draws on.
const uint32_t *realColors(Ps &ps, int &n) {
  // Queued and direct device contexts, and those with a job, count as 24-bit whatever the screen
  // is. The depth is then reduced to a table of 8, 4 or 1 bits: 24 and 16 use the 8-bit table, 2
  // uses the 4-bit one.
  int bits = screenDesc().bitCount;
  if (ps.dc && (ps.dc->type == OD_QUEUED || ps.dc->type == OD_DIRECT || ps.dc->job)) bits = 24;
  return depthTable(bits >= 8 ? 8 : bits <= 1 ? 1 : 4, n);
}

}  // namespace

extern "C" BOOL APIENTRY VgCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                                               PLONG alTable) {
  GET_PS(FALSE);
  ColorState &cs = ps->st.colors;
  switch (lFormat) {
    case LCOLF_DEFAULT: {
      // reset drops the palette, but loading a table must not deselect it, so it is held across
      // the call and put back.
      auto pal = cs.palette;
      cs.reset();
      cs.palette = pal;
      break;
    }
    // Only the mode changes. The table and the palette stay stored, and resolveColor does not
    // consult them while the flag is set.
    case LCOLF_RGB: cs.rgbMode = true; break;
    case LCOLF_CONSECRGB:
    case LCOLF_INDRGB: {
      if (lCount < 0 || (lCount > 0 && !alTable)) return bad(lCount < 0 ? VGERR_INVALID_PARAMETER : VGERR_NULL_POINTER);
      if (lFormat == LCOLF_CONSECRGB && (lStart < 0 || lStart + lCount > 256)) return bad(VGERR_INVALID_COLOR_INDEX);
      if (lFormat == LCOLF_INDRGB && (lCount % 2) != 0) return bad(VGERR_INVALID_PARAMETER);
      // INDRGB data comes in pairs of index and colour: 5, 0xFF0000, 9, 0x00FF00 sets entries 5
      // and 9. All indices are checked before the first write, so a bad pair late in the array
      // does not leave the table half changed.
      if (lFormat == LCOLF_INDRGB)
        for (LONG i = 0; i < lCount; i += 2)
          if (alTable[i] < 0 || alTable[i] > 255) return bad(VGERR_INVALID_COLOR_INDEX);
      if (flOptions & LCOL_RESET) {
        auto pal = cs.palette;
        cs.reset();
        cs.palette = pal;
      }
      // Loading entries leaves RGB mode even when LCOL_RESET was not asked for.
      cs.rgbMode = false;
      if (lFormat == LCOLF_CONSECRGB) {
        for (LONG i = 0; i < lCount; ++i) {
          cs.table[static_cast<size_t>(lStart + i)] = static_cast<uint32_t>(alTable[i]) & 0xFFFFFF;
          cs.valid[static_cast<size_t>(lStart + i)] = true;
        }
      } else {
        for (LONG i = 0; i < lCount; i += 2) {
          cs.table[static_cast<size_t>(alTable[i])] = static_cast<uint32_t>(alTable[i + 1]) & 0xFFFFFF;
          cs.valid[static_cast<size_t>(alTable[i])] = true;
        }
      }
      // Once set, the flag lasts until the next reset, and a load of zero entries does not set it.
      // VgQueryColorData uses it to tell a loaded table from the default one.
      cs.tableLoaded = cs.tableLoaded || lCount > 0;
      break;
    }
    default: return bad(VGERR_INVALID_PARAMETER);
  }
  RecordWriter w;
  w.u(flOptions).l(lFormat).l(lStart).l(lCount);
  if (lCount > 0 && alTable) w.bytes(alTable, static_cast<size_t>(lCount) * 4);
  record(*ps, MO_CREATELOGCOLORTABLE, w);
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryLogColorTable(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alArray) {
  GET_PS(QLCT_ERROR);
  const ColorState &cs = ps->st.colors;
  if (cs.rgbMode) return QLCT_RGB;
  if (lStart < 0 || lCount < 0 || (lCount > 0 && !alArray)) {
    setError(VGERR_INVALID_PARAMETER);
    return QLCT_ERROR;
  }
  LONG n = 0;
  // n counts slots filled, not colours. With LCOLOPT_INDEX each colour takes two, so an lCount of
  // 5 yields two pairs and a result of 4; a pair is never split.
  for (LONG i = lStart; i <= cs.maxIndex && n < lCount; ++i) {
    if (flOptions & LCOLOPT_INDEX) {
      if (n + 2 > lCount) break;
      alArray[n++] = i;
    }
    alArray[n++] = static_cast<LONG>(cs.table[static_cast<size_t>(i)]);
  }
  return n;
}

extern "C" BOOL APIENTRY VgQueryColorData(HPS hps, LONG lCount, PLONG alArray) {
  GET_PS(FALSE);
  if (lCount < 0 || (lCount > 0 && !alArray)) return bad(VGERR_INVALID_PARAMETER);
  const ColorState &cs = ps->st.colors;
  // The three values are the format, the lowest index and the highest index or RGB value. The
  // branches follow the same precedence as resolveColor: RGB mode, palette, table.
  LONG v[3];
  if (cs.rgbMode) {
    v[0] = LCOLF_RGB;
    v[1] = 0;
    v[2] = 0xFFFFFF;
  } else if (cs.palette) {
    v[0] = LCOLF_PALETTE;
    v[1] = 0;
    std::lock_guard<std::mutex> g(cs.palette->mu);
    v[2] = static_cast<LONG>(cs.palette->entries.size()) - 1;
  } else {
    v[0] = cs.tableLoaded ? LCOLF_CONSECRGB : LCOLF_DEFAULT;
    v[1] = 0;
    v[2] = cs.maxIndex;
  }
  // A caller may ask for fewer than three values or for more; with lCount 5 the last two are set
  // to 0.
  for (LONG i = 0; i < lCount; ++i) alArray[i] = i < 3 ? v[i] : 0;
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryRealColors(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alColors) {
  GET_PS(VG_ALTERROR);
  if (lStart < 0 || lCount < 0 || (lCount > 0 && !alColors)) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ALTERROR;
  }
  int n;
  const uint32_t *t = realColors(*ps, n);
  LONG w = 0;
  // Counts slots as VgQueryLogColorTable does. A start at or past the end of the device table
  // writes nothing and returns 0.
  for (LONG i = lStart; i < n && w < lCount; ++i) {
    if (flOptions & LCOLOPT_INDEX) {
      if (w + 2 > lCount) break;
      alColors[w++] = i;
    }
    alColors[w++] = static_cast<LONG>(t[i]);
  }
  return w;
}

extern "C" LONG APIENTRY VgQueryRGBColor(HPS hps, ULONG, LONG lColor) {
  GET_PS(VG_ALTERROR);
  uint32_t rgb;
  // Resolved as a foreground colour, so CLR_DEFAULT gives the default foreground here.
  if (!resolveColor(ps->st, lColor, false, rgb)) {
    setError(VGERR_INVALID_COLOR_INDEX);
    return VG_ALTERROR;
  }
  return static_cast<LONG>(rgb);
}

extern "C" LONG APIENTRY VgQueryColorIndex(HPS hps, ULONG, LONG lRgbColor) {
  GET_PS(VG_ALTERROR);
  uint32_t rgb = static_cast<uint32_t>(lRgbColor) & 0xFFFFFF;
  const ColorState &cs = ps->st.colors;
  // In RGB mode a colour is its own index, so no search is needed.
  if (cs.rgbMode) return static_cast<LONG>(rgb);
  if (cs.palette) {
    std::lock_guard<std::mutex> g(cs.palette->mu);
    if (cs.palette->entries.empty()) return VG_ALTERROR;
    return nearestIndex(cs.palette->entries.data(), static_cast<int>(cs.palette->entries.size()), rgb);
  }
  // nearestIndex wants a dense array, so valid entries are packed into t, and idx remembers where
  // each came from. If only entries 0, 5 and 9 were valid, a match at position 2 would be returned
  // as 9.
  std::vector<uint32_t> t;
  std::vector<LONG> idx;
  for (LONG i = 0; i <= cs.maxIndex; ++i)
    if (cs.valid[static_cast<size_t>(i)]) {
      t.push_back(cs.table[static_cast<size_t>(i)]);
      idx.push_back(i);
    }
  if (t.empty()) return VG_ALTERROR;
  return idx[static_cast<size_t>(nearestIndex(t.data(), static_cast<int>(t.size()), rgb))];
}

extern "C" LONG APIENTRY VgQueryNearestColor(HPS hps, ULONG, LONG lRgbIn) {
  GET_PS(VG_ALTERROR);
  int bits = screenDesc().bitCount;
  // At 16 bits or more, or with a job, the colour itself counts as the nearest, less its top byte.
  // Only shallower screens search the device table.
  if (bits >= 16 || (ps->dc && ps->dc->job)) return lRgbIn & 0xFFFFFF;
  int n;
  const uint32_t *t = realColors(*ps, n);
  return static_cast<LONG>(t[nearestIndex(t, n, static_cast<uint32_t>(lRgbIn))]);
}

// ---- Palettes ----

extern "C" HPAL APIENTRY VgCreatePalette(HAB, ULONG, ULONG ulFormat, ULONG ulCount, PULONG aulTable) {
  // A palette has 1 to 4096 entries. Its size is fixed here, since VgSetPaletteEntries only
  // overwrites entries that exist.
  if (ulFormat != LCOLF_CONSECRGB || ulCount == 0 || ulCount > 4096) {
    setError(VGERR_INVALID_PARAMETER);
    return 0;
  }
  if (!aulTable) {
    setError(VGERR_NULL_POINTER);
    return 0;
  }
  auto pal = std::make_shared<Palette>();
  pal->entries.resize(ulCount);
  for (ULONG i = 0; i < ulCount; ++i) pal->entries[i] = aulTable[i] & 0xFFFFFF;
  // The handle is kept in the palette itself so that selecting and querying can report it from the
  // shared pointer alone.
  pal->h = paletteTable().add(pal);
  return pal->h;
}

extern "C" BOOL APIENTRY VgDeletePalette(HPAL hpal) {
  // Held across the removal and the walk over the presentation spaces, with each space's own mutex
  // taken inside it. Keep that order in code that needs both locks.
  std::lock_guard<std::mutex> s(structMutex());
  auto pal = paletteTable().remove(hpal);
  if (!pal) return bad(VGERR_INVALID_HPAL);
  // Spaces share ownership of the palette, so removing the handle alone would leave it in use.
  // Each space that has it selected falls back to its colour table or RGB mode.
  for (auto &ps : psTable().all()) {
    std::lock_guard<std::mutex> g(ps->mu);
    if (ps->st.colors.palette == pal) ps->st.colors.palette.reset();
  }
  return TRUE;
}

extern "C" HPAL APIENTRY VgSelectPalette(HPS hps, HPAL hpal) {
  std::shared_ptr<Palette> pal;
  // A zero handle is valid and means that no palette is selected. An unknown one is refused before
  // the presentation space is touched.
  if (hpal) {
    pal = paletteTable().get(hpal);
    if (!pal) {
      setError(VGERR_INVALID_HPAL);
      return PAL_ERROR;
    }
  }
  GET_PS(PAL_ERROR);
  HPAL prev = ps->st.colors.palette ? ps->st.colors.palette->h : 0;
  ps->st.colors.palette = pal;
  RecordWriter w;
  // The record holds the entries as they are at this moment, preceded by their count, and not the
  // handle. Deselecting is recorded as a count of 0.
  if (pal) {
    std::lock_guard<std::mutex> g(pal->mu);
    w.u(static_cast<ULONG>(pal->entries.size()));
    w.bytes(pal->entries.data(), pal->entries.size() * 4);
  } else {
    w.u(0);
  }
  record(*ps, MO_SELECTPALETTE, w);
  return prev;
}

extern "C" HPAL APIENTRY VgQueryPalette(HPS hps) {
  GET_PS(PAL_ERROR);
  return ps->st.colors.palette ? ps->st.colors.palette->h : 0;
}

extern "C" BOOL APIENTRY VgSetPaletteEntries(HPAL hpal, ULONG ulFormat, ULONG ulStart, ULONG ulCount, PULONG aulTable) {
  auto pal = paletteTable().get(hpal);
  if (!pal) return bad(VGERR_INVALID_HPAL);
  if (ulFormat != LCOLF_CONSECRGB) return bad(VGERR_INVALID_PARAMETER);
  if (ulCount > 0 && !aulTable) return bad(VGERR_NULL_POINTER);
  // The bounds check and the writes share one lock. Spaces that have the palette selected point at
  // this same object, so they resolve to the new colours from then on.
  std::lock_guard<std::mutex> g(pal->mu);
  // The start is tested first so that the unsigned subtraction cannot wrap. With 16 entries and a
  // start of 10, up to 6 may be set.
  if (ulStart > pal->entries.size() || ulCount > pal->entries.size() - ulStart) return bad(VGERR_INVALID_PARAMETER);
  for (ULONG i = 0; i < ulCount; ++i) pal->entries[ulStart + i] = aulTable[i] & 0xFFFFFF;
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryPaletteInfo(HPAL hpal, HPS, ULONG, ULONG ulStart, ULONG ulCount, PULONG aulArray) {
  auto pal = paletteTable().get(hpal);
  if (!pal) {
    setError(VGERR_INVALID_HPAL);
    return VG_ALTERROR;
  }
  if (ulCount > 0 && !aulArray) {
    setError(VGERR_NULL_POINTER);
    return VG_ALTERROR;
  }
  std::lock_guard<std::mutex> g(pal->mu);
  LONG n = 0;
  // Stops at the end of the palette, so the result may be less than ulCount, and is 0 for a start
  // past the end.
  for (ULONG i = ulStart; i < pal->entries.size() && static_cast<ULONG>(n) < ulCount; ++i)
    aulArray[n++] = pal->entries[i];
  return n;
}

// ---- Line, area and marker attributes ----

extern "C" BOOL APIENTRY VgSetLineType(HPS hps, LONG lLineType) {
  GET_PS(FALSE);
  if (lLineType < 0 || lLineType > LINETYPE_ALTERNATE) return bad(VGERR_INVALID_PARAMETER);
  ps->st.lineType = lLineType;
  // The dash position belongs to the previous line type, so the new one begins at its start.
  ps->st.stylePhase = 0;
  record(*ps, MO_SETLINETYPE, RecordWriter().l(lLineType));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryLineType(HPS hps) {
  GET_PS(LINETYPE_ERROR);
  return ps->st.lineType;
}

extern "C" BOOL APIENTRY VgSetLineWidth(HPS hps, LONG lLineWidth) {
  GET_PS(FALSE);
  // Two ranges are accepted: 0 to 1000, and 0x10000 to 1000 times that. So 5 and 0x20000 pass,
  // while 5000 falls in the gap and is refused. The value is stored in whichever form it came.
  if (lLineWidth < 0 || (lLineWidth > 1000 && lLineWidth < 0x10000) || lLineWidth > 1000 * 0x10000)
    return bad(VGERR_INVALID_PARAMETER);
  ps->st.lineWidth = lLineWidth;
  record(*ps, MO_SETLINEWIDTH, RecordWriter().l(lLineWidth));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryLineWidth(HPS hps) {
  GET_PS(LINEWIDTH_ERROR);
  return ps->st.lineWidth;
}

extern "C" BOOL APIENTRY VgSetLineJoin(HPS hps, LONG lLineJoin) {
  GET_PS(FALSE);
  if (lLineJoin < 0 || lLineJoin > LINEJOIN_MITRE) return bad(VGERR_INVALID_PARAMETER);
  ps->st.lineJoin = lLineJoin;
  record(*ps, MO_SETLINEJOIN, RecordWriter().l(lLineJoin));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryLineJoin(HPS hps) {
  GET_PS(LINEJOIN_ERROR);
  return ps->st.lineJoin;
}

extern "C" BOOL APIENTRY VgSetLineEnd(HPS hps, LONG lLineEnd) {
  GET_PS(FALSE);
  if (lLineEnd < 0 || lLineEnd > LINEEND_ROUND) return bad(VGERR_INVALID_PARAMETER);
  ps->st.lineEnd = lLineEnd;
  record(*ps, MO_SETLINEEND, RecordWriter().l(lLineEnd));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryLineEnd(HPS hps) {
  GET_PS(LINEEND_ERROR);
  return ps->st.lineEnd;
}

extern "C" BOOL APIENTRY VgSetPattern(HPS hps, LONG lPatternSymbol) {
  GET_PS(FALSE);
  if (!((lPatternSymbol >= 0 && lPatternSymbol <= PATSYM_DIAGHATCH) || lPatternSymbol == PATSYM_BLANK))
    return bad(VGERR_INVALID_PARAMETER);
  ps->st.pattern = lPatternSymbol;
  record(*ps, MO_SETPATTERN, RecordWriter().l(lPatternSymbol));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryPattern(HPS hps) {
  GET_PS(PATSYM_ERROR);
  return ps->st.pattern;
}

extern "C" BOOL APIENTRY VgSetMarker(HPS hps, LONG lSymbol) {
  GET_PS(FALSE);
  if (!((lSymbol >= 0 && lSymbol <= MARKSYM_SMALLCIRCLE) || lSymbol == MARKSYM_BLANK))
    return bad(VGERR_INVALID_PARAMETER);
  ps->st.marker = lSymbol;
  record(*ps, MO_SETMARKER, RecordWriter().l(lSymbol));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryMarker(HPS hps) {
  GET_PS(MARKSYM_ERROR);
  return ps->st.marker;
}

extern "C" BOOL APIENTRY VgSetArcParams(HPS hps, PARCPARAMS parcp) {
  // The null check comes before the presentation space is looked up, so a null pointer is reported
  // whatever the handle is.
  if (!parcp) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  ps->st.arc = *parcp;
  record(*ps, MO_SETARCPARAMS, RecordWriter().l(parcp->lP).l(parcp->lQ).l(parcp->lR).l(parcp->lS));
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryArcParams(HPS hps, PARCPARAMS parcp) {
  if (!parcp) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  *parcp = ps->st.arc;
  return TRUE;
}

// ---- Current position ----

extern "C" BOOL APIENTRY VgMove(HPS hps, PPOINTL pptl) {
  if (!pptl) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  // The point is stored as given, without going through the view matrix. A move also breaks any
  // line in progress: the next one starts a new figure, unchained, with its dash pattern at the
  // beginning.
  ps->st.cp = *pptl;
  ps->st.newFigure = true;
  ps->st.chain = false;
  ps->st.stylePhase = 0;
  record(*ps, MO_MOVE, RecordWriter().l(pptl->x).l(pptl->y));
  return TRUE;
}

// Has all the effects of a move, including the new figure, and is recorded as MO_MOVE.
extern "C" BOOL APIENTRY VgSetCurrentPosition(HPS hps, PPOINTL pptl) { return VgMove(hps, pptl); }

extern "C" BOOL APIENTRY VgQueryCurrentPosition(HPS hps, PPOINTL pptl) {
  if (!pptl) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  *pptl = ps->st.cp;
  return TRUE;
}

// ---- View matrix ----

extern "C" BOOL APIENTRY VgSetDefaultViewMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf, LONG lOptions) {
  if (lCount < 0 || lCount > 9) return bad(VGERR_INVALID_PARAMETER);
  if (lCount > 0 && !pmatlf) return bad(VGERR_NULL_POINTER);
  if (lOptions != TRANSFORM_REPLACE && lOptions != TRANSFORM_ADD && lOptions != TRANSFORM_PREEMPT)
    return bad(VGERR_INVALID_PARAMETER);
  GET_PS(FALSE);
  // Elements that the caller leaves out keep their identity values. A count of 5 supplies
  // everything up to fxM22 and leaves the translation 0.
  MATRIXLF given{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 1};
  std::memcpy(&given, pmatlf, static_cast<size_t>(lCount) * sizeof(LONG));
  // The view is two-dimensional, so the third column must stay 0, 0, 1; matOf and viewIsIdentity
  // rely on this by ignoring it.
  if (given.lM13 != 0 || given.lM23 != 0 || (lCount == 9 && given.lM33 != 1)) return bad(VGERR_INVALID_PARAMETER);
  Mat g = matOf(given), cur = matOf(ps->st.view);
  // ADD applies the given matrix after the current one, PREEMPT before it. With a current scale of
  // 2 and a given move of 10 in x, ADD makes 2x + 10 and PREEMPT makes 2x + 20.
  Mat r = lOptions == TRANSFORM_REPLACE ? g : lOptions == TRANSFORM_ADD ? mul(cur, g) : mul(g, cur);
  // A replacement is stored exactly as given; a combined matrix is rounded back to fixed point, so
  // repeated combining can gather small errors.
  ps->st.view = lOptions == TRANSFORM_REPLACE ? given : lfOf(r);
  // The resulting matrix is recorded, not the operand, so the order does not depend on lOptions or
  // on the view before it.
  record(*ps, MO_SETVIEWMATRIX, RecordWriter().bytes(&ps->st.view, sizeof(MATRIXLF)));
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryDefaultViewMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf) {
  if (lCount < 0 || lCount > 9) return bad(VGERR_INVALID_PARAMETER);
  if (lCount > 0 && !pmatlf) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  // Copies the leading elements in the same order as the setter takes them, so a count of 2
  // returns fxM11 and fxM12.
  std::memcpy(pmatlf, &ps->st.view, static_cast<size_t>(lCount) * sizeof(LONG));
  return TRUE;
}

// ---- Reset ----

extern "C" BOOL APIENTRY VgResetPS(HPS hps, ULONG flOptions) {
  // At least one of the two flags is required. The attributes are reset in either case, and
  // GRES_ALL goes further.
  if (!(flOptions & (GRES_ATTRS | GRES_ALL))) return bad(VGERR_INVALID_PARAMETER);
  GET_PS(FALSE);
  resetAttrs(ps->st);
  if (flOptions & GRES_ALL) {
    // Fonts, colours, the path and the view survive a reset of attributes only. The colour reset
    // here also deselects the palette, because it is not saved first as it is when a table is
    // loaded.
    ps->st.fonts.clear();
    ps->st.colors.reset();
    ps->st.pathOpen = ps->st.pathReady = false;
    ps->st.path.clear();
    ps->st.view = MATRIXLF{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 1};
  }
  record(*ps, MO_RESETPS, RecordWriter().u(flOptions));
  return TRUE;
}

}  // namespace tvx::gfx
