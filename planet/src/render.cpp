// The globe renderer: layout of the globe and its insets, the colour ramp, triangles filled
// row by row, and the hand-over of a finished picture to the frame and the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "globe/render.hpp"

namespace {

constexpr ULONG kBlack = 0x000000, kWhite = 0xFFFFFF;

// The colour ramp: normalised height levels and their colours. Between two rows each channel
// goes linearly from the lower row's value to the upper row's.
struct RampRow {
  double level;
  int red, green, blue;
};
constexpr RampRow kColourRamp[] = {
    {0.0, 0, 0, 63},   {0.5, 0, 0, 255},   {0.5, 0, 255, 0},      {0.8, 0, 63, 0},
    {0.85, 64, 64, 0}, {0.95, 96, 96, 16}, {0.97, 255, 255, 255}, {1.0, 255, 255, 255},
};
constexpr int kRampRows = static_cast<int>(sizeof kColourRamp / sizeof kColourRamp[0]);

// Per step of the ramp, the channels' change per unit of level (rows 1 and 2 share a level,
// and no height is ever coloured between them).
struct RampStep {
  double level, red, green, blue, dRed, dGreen, dBlue;
};
struct RampSteps {
  RampStep step[kRampRows - 1];
  constexpr RampSteps() : step() {
    for (int k = 0; k + 1 < kRampRows; ++k) {
      const RampRow &a = kColourRamp[k], &b = kColourRamp[k + 1];
      double dl = b.level - a.level;
      step[k] = {a.level,
                 double(a.red),
                 double(a.green),
                 double(a.blue),
                 dl > 0 ? (b.red - a.red) / dl : 0,
                 dl > 0 ? (b.green - a.green) / dl : 0,
                 dl > 0 ? (b.blue - a.blue) / dl : 0};
    }
  }
};
constexpr RampSteps kRampSteps;

LONG Trunc(double v) { return static_cast<LONG>(v); }

// A vertex as one view sees it: the value its culling test looks at, its screen point and
// its height.
struct Projected {
  double key;
  LONG x, y;
  double height;
};

// The three views. Each says where a vertex lands and whether a triangle, by the mean of
// its vertices' keys (its sign is that of their sum), is seen. A key is linear in the
// position, so every vertex of a face lies on the side of its three corners: a face whose
// corners are all surely on the hidden side holds no triangle that is seen.
constexpr double kSureSide = 1e-9;
struct GlobeView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = s * v.x + c * v.z;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(r * v.y + cy);
    p.height = v.height;
  }
  double Key(const TerrainVertex &v) const { return s * v.x + c * v.z; }
  static bool Seen(double keySum) { return keySum <= 0; }
  static bool Hidden(double key) { return key > kSureSide; }
};
struct NorthView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = v.y;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(r * (s * v.x + c * v.z) + cy);
    p.height = v.height;
  }
  double Key(const TerrainVertex &v) const { return v.y; }
  static bool Seen(double keySum) { return keySum >= 0; }
  static bool Hidden(double key) { return key < -kSureSide; }
};
struct SouthView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = v.y;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(cy - r * (s * v.x + c * v.z));
    p.height = v.height;
  }
  double Key(const TerrainVertex &v) const { return v.y; }
  static bool Seen(double keySum) { return keySum <= 0; }
  static bool Hidden(double key) { return key > kSureSide; }
};

// Edge position at row y of the edge from (xa, ya) to (xb, yb), in integers with the division
// truncating toward zero (products of screen coordinates fit 32 bits; others take 64).
template <typename Int>
LONG Along(LONG xa, LONG ya, LONG xb, LONG yb, LONG y) {
  if (y == ya) return xa;  // the first row of a part, and most triangles have one row
  return static_cast<LONG>(xa + static_cast<Int>(y - ya) * static_cast<Int>(xa - xb) / static_cast<Int>(ya - yb));
}

// One row from xa to xb (either order, both included), clipped to the picture.
inline void Span(Picture &picture, LONG xa, LONG xb, LONG y, ULONG colour) {
  if (y < 0 || y >= picture.cy) return;
  if (xa > xb) std::swap(xa, xb);
  xa = std::max<LONG>(xa, 0);
  xb = std::min<LONG>(xb, picture.cx - 1);
  ULONG *row = picture.pels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.cx);
  for (LONG x = xa; x <= xb; ++x) row[x] = colour;
}

template <typename Int, typename Colour>
void FillSpans(Picture &picture, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3, const Colour &colourOf) {
  ULONG colour = colourOf();
  if (y1 != y2)
    for (LONG y = y1; y < y2; ++y)
      Span(picture, Along<Int>(x1, y1, x3, y3, y), Along<Int>(x1, y1, x2, y2, y), y, colour);
  if (y2 != y3)
    for (LONG y = y2; y <= y3; ++y)
      Span(picture, Along<Int>(x1, y1, x3, y3, y), Along<Int>(x2, y2, x3, y3, y), y, colour);
}

// Swaps points a and b when a lies above b (without branches: the order is unpredictable).
inline void CompareSwap(LONG &xa, LONG &ya, LONG &xb, LONG &yb) {
  bool swap = ya > yb;
  LONG x = swap ? xb : xa, y = swap ? yb : ya;
  xb = swap ? xa : xb;
  yb = swap ? ya : yb;
  xa = x;
  ya = y;
}

// Orders the points by y with three compare-and-swaps, then fills the rows from the lowest
// point up to (not including) the middle one and from the middle one to the highest. The
// colour is asked for only when there is a row to fill.
template <typename Colour>
void FillRows(Picture &picture, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3, const Colour &colourOf) {
  if (y1 == y2 && y2 == y3) return;  // the common case of a far-off or tiny triangle
  CompareSwap(x1, y1, x2, y2);
  CompareSwap(x2, y2, x3, y3);
  CompareSwap(x1, y1, x2, y2);
  if (y1 == y3) return;
  constexpr LONG kSmall = 0x3FFF;
  auto small = [](LONG v) { return v >= -kSmall && v <= kSmall; };
  if (small(x1) && small(x2) && small(x3) && small(y1) && small(y3))
    FillSpans<int32_t>(picture, x1, y1, x2, y2, x3, y3, colourOf);
  else
    FillSpans<int64_t>(picture, x1, y1, x2, y2, x3, y3, colourOf);
}

// Normalises the mean height of three vertices to 0..1 (0 when all heights are equal).
struct HeightRange {
  double min, scale;
  HeightRange(double lowest, double highest) : min(lowest), scale(highest > lowest ? 1 / (highest - lowest) : 0.0) {}
  double Normalise(double h1, double h2, double h3) const { return ((h1 + h2 + h3) * (1.0 / 3) - min) * scale; }
};

// Walks every triangle of every face: the upward triangle of each cell and, when that one
// was seen, its downward neighbour. Each row is projected once.
template <typename View>
bool Walk(const GlobeFlag &interrupt, TerrainVertex **const tables[kFaces], int n, const View &view,
          const HeightRange &range, Picture &picture) {
  std::vector<Projected> upper(static_cast<size_t>(n) + 1), lower(static_cast<size_t>(n) + 1);
  for (int f = 0; f < kFaces; ++f) {
    TerrainVertex **t = tables[f];
    if (View::Hidden(view.Key(t[0][0])) && View::Hidden(view.Key(t[n][0])) && View::Hidden(view.Key(t[n][n]))) continue;
    view(t[0][0], upper[0]);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j <= i + 1; ++j) view(t[i + 1][j], lower[static_cast<size_t>(j)]);
      for (int j = 0; j <= i; ++j) {
        if (interrupt.load(std::memory_order_relaxed)) return false;
        const Projected &p = upper[static_cast<size_t>(j)], &q = lower[static_cast<size_t>(j)],
                        &r = lower[static_cast<size_t>(j) + 1];
        if (!View::Seen(p.key + q.key + r.key)) continue;
        FillRows(picture, p.x, p.y, q.x, q.y, r.x, r.y,
                 [&] { return RampColour(range.Normalise(p.height, q.height, r.height)); });
        if (j < i) {
          const Projected &s = upper[static_cast<size_t>(j) + 1];
          if (View::Seen(p.key + s.key + r.key))
            FillRows(picture, p.x, p.y, s.x, s.y, r.x, r.y,
                     [&] { return RampColour(range.Normalise(p.height, s.height, r.height)); });
        }
      }
      std::swap(upper, lower);
    }
  }
  return true;
}

// The black box of an inset with its white outline.
void InsetBox(Picture &picture, double cx, double cy, double b) {
  LONG x0 = Trunc(cx - b), y0 = Trunc(cy - b);
  LONG x1 = Trunc(2 * b + x0), y1 = Trunc(2 * b + y0);
  picture.Box(x0, y0, x1, y1, kBlack);
  picture.Outline(x0, y0, x1, y1, kWhite);
}

// The picture's pels in the form of the bitmap bits calls: 32-bit rows of blue, green, red
// and a spare byte, which is how the pels lie in memory.
BITMAPINFO2 PelsInfo(const Picture &picture) {
  BITMAPINFO2 info{};
  info.cbFix = 16;
  info.cx = static_cast<ULONG>(picture.cx);
  info.cy = static_cast<ULONG>(picture.cy);
  info.cPlanes = 1;
  info.cBitCount = 32;
  return info;
}

// Whether a presentation space is a memory one whose page has the picture's size.
bool TakesPelsDirectly(HPS hps, const Picture &picture) {
  SIZEL page{};
  HDC hdc = VgQueryDevice(hps);
  LONG family = -1;
  return hdc && hdc != static_cast<HDC>(VG_ALTERROR) && VdQueryCaps(hdc, CAPS_FAMILY, 1, &family) &&
         family == OD_MEMORY && VgQueryPS(hps, &page) && page.cx == picture.cx && page.cy == picture.cy;
}

void Blit(HPS target, HPS source, const Picture &picture) {
  POINTL points[3] = {{0, 0}, {picture.cx, picture.cy}, {0, 0}};
  VgBitBlt(target, source, 3, points, ROP_SRCCOPY, BBO_IGNORE);
}

}  // namespace

void Picture::Reset(LONG width, LONG height) {
  cx = std::max<LONG>(width, 0);
  cy = std::max<LONG>(height, 0);
  pels.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), kBlack);
}

void Picture::Box(LONG x0, LONG y0, LONG x1, LONG y1, ULONG colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max<LONG>(x0, 0);
  y0 = std::max<LONG>(y0, 0);
  x1 = std::min<LONG>(x1, cx - 1);
  y1 = std::min<LONG>(y1, cy - 1);
  if (x0 > x1) return;
  for (LONG y = y0; y <= y1; ++y) {
    ULONG *row = pels.data() + static_cast<size_t>(y) * static_cast<size_t>(cx);
    std::fill(row + x0, row + x1 + 1, colour);
  }
}

void Picture::Outline(LONG x0, LONG y0, LONG x1, LONG y1, ULONG colour) {
  Box(x0, y0, x1, y0, colour);
  Box(x0, y1, x1, y1, colour);
  Box(x0, y0, x0, y1, colour);
  Box(x1, y0, x1, y1, colour);
}

// A frame of the picture's size takes the pels itself and is the source for the window;
// otherwise the staging bitmap is.
void Picture::Show(HPS hpsFrame, HPS hpsWindow) {
  if (cx <= 0 || cy <= 0 || (!hpsFrame && !hpsWindow)) return;
  BITMAPINFO2 info = PelsInfo(*this);
  PBYTE bits = reinterpret_cast<PBYTE>(pels.data());
  if (hpsFrame && TakesPelsDirectly(hpsFrame, *this)) {
    VgSetBitmapBits(hpsFrame, 0, cy, bits, &info);
    if (hpsWindow) Blit(hpsWindow, hpsFrame, *this);
    return;
  }
  if (stage_.cx != cx || stage_.cy != cy) {
    stage_.Destroy();
    if (!stage_.Make(0, cx, cy, 32)) return;
  }
  VgSetBitmapBits(stage_.hps, 0, cy, bits, &info);
  for (HPS target : {hpsFrame, hpsWindow})
    if (target) Blit(target, stage_.hps, *this);
}

void Picture::ReleaseStage() { stage_.Destroy(); }

bool OffscreenPs::Make(HAB hab, LONG width, LONG height, USHORT bitCount) {
  hdc = VdOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL size{width, height};
  if (hdc) hps = VgCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
  if (hps && VgCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr)) {
    BITMAPINFOHEADER2 header{};
    header.cbFix = 16;
    header.cx = static_cast<ULONG>(width);
    header.cy = static_cast<ULONG>(height);
    header.cPlanes = 1;
    header.cBitCount = bitCount;
    hbm = VgCreateBitmap(hps, &header, 0, nullptr, nullptr);
    if (hbm == HBM_ERROR) hbm = 0;
    if (hbm && VgSetBitmap(hps, hbm) != HBM_ERROR) {
      cx = width;
      cy = height;
      return true;
    }
  }
  Destroy();
  return false;
}

void OffscreenPs::Destroy() {
  if (hps) {
    VgSetBitmap(hps, 0);
    VgDestroyPS(hps);
  }
  if (hbm) VgDeleteBitmap(hbm);
  if (hdc) VdCloseDC(hdc);
  *this = OffscreenPs{};
}

GlobeLayout LayoutGlobe(LONG cx, LONG cy, const GlobeSettings &settings) {
  double W = cx, H = cy;
  GlobeLayout l;
  double half = std::min(W / 2, H / 2);
  l.rG = 0.9 * half;
  double G = l.rG / 0.9, m = l.rG / 9;
  l.rN = settings.northSize * l.rG / 100;
  l.rS = settings.southSize * l.rG / 100;
  l.bN = l.rN / 0.9;
  l.bS = l.rS / 0.9;
  double eN = settings.northInset ? l.bN : 0, eS = settings.southInset ? l.bS : 0;
  bool north = settings.northInset, south = settings.southInset;
  if (!north && !south) {
    l.Gx = W / 2;
    l.Gy = H / 2;
  } else if (W > H && 2 * G + std::max(2 * eN, 2 * eS) <= W) {
    // Wide with room: the globe and a column as wide as the wider inset box, centred.
    l.Gx = W / 2 + std::max(eN, eS);
    l.Gy = H / 2;
    l.Nx = W / 2 - G + l.bN - std::max(l.bN, eS);
    l.Ny = H - l.bN - m;
    l.Sx = W / 2 - G + l.bS - std::max(eN, l.bS);
    l.Sy = l.bS + m;
  } else if (W > H) {
    l.Gx = W - H / 2;
    l.Gy = H / 2;
    l.Nx = l.bN + m;
    l.Ny = H - l.bN - m;
    l.Sx = l.bS + m;
    l.Sy = l.bS + m;
  } else if (2 * G + 2 * eN + 2 * eS <= H) {
    // Tall with room: south inset, globe and north inset stacked.
    l.Gx = W / 2;
    l.Gy = H / 2 - eN + eS;
    l.Nx = l.bN + m;
    l.Ny = H / 2 + G + eS;
    l.Sx = l.bS + m;
    l.Sy = H / 2 - G - eN;
  } else {
    // No room: the globe against the far side, the insets in the corners.
    l.Gx = W / 2;
    l.Gy = north && south ? std::max(W / 2, std::min(H / 2 + l.rS - l.rN, H - W / 2)) : north ? W / 2 : H - W / 2;
    l.Nx = l.bN + m;
    l.Ny = H - l.bN - m;
    l.Sx = l.bS + m;
    l.Sy = l.bS + m;
  }
  return l;
}

ULONG RampColour(double t) {
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  // The last row k whose successor's level t does not pass (the levels only rise).
  int k = 0;
  for (int m = 1; m < kRampRows - 1; ++m) k += t > kColourRamp[m].level;
  const RampStep &st = kRampSteps.step[k];
  double along = t - st.level;
  auto channel = [](double v) { return static_cast<ULONG>(Trunc(v)) & 0xFF; };
  return channel(along * st.dRed + st.red) << 16 | channel(along * st.dGreen + st.green) << 8 |
         channel(along * st.dBlue + st.blue);
}

void FillTriangle(Picture &picture, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3, double t) {
  FillRows(picture, x1, y1, x2, y2, x3, y3, [t] { return RampColour(t); });
}

bool DrawGlobe(const GlobeFlag &interrupt, const GlobeSettings &settings, TerrainVertex **const tables[kFaces], int n,
               double angle, Picture &picture, bool *cleared) {
  *cleared = false;
  double lowest = 2.0, highest = 0.0;
  for (int f = 0; f < kFaces; ++f)
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= i; ++j) {
        if (interrupt.load(std::memory_order_relaxed)) return false;
        double h = tables[f][i][j].height;
        highest = std::max(highest, h);
        lowest = std::min(lowest, h);
      }
  HeightRange range(lowest, highest);
  GlobeLayout l = LayoutGlobe(picture.cx, picture.cy, settings);
  picture.Box(0, 0, picture.cx, picture.cy, kBlack);
  *cleared = true;
  double s = std::sin(angle), c = std::cos(angle);
  if (!Walk(interrupt, tables, n, GlobeView{s, c, l.rG, l.Gx, l.Gy}, range, picture)) return false;
  if (settings.northInset) {
    InsetBox(picture, l.Nx, l.Ny, l.bN);
    if (!Walk(interrupt, tables, n, NorthView{s, c, l.rN, l.Nx, l.Ny}, range, picture)) return false;
  }
  if (settings.southInset) {
    InsetBox(picture, l.Sx, l.Sy, l.bS);
    if (!Walk(interrupt, tables, n, SouthView{s, c, l.rS, l.Sx, l.Sy}, range, picture)) return false;
  }
  return true;
}

bool RenderGlobe(GlobeOptions &options, const GlobeSettings &settings, HPS hpsFrame, HPS hpsWindow,
                 TerrainVertex **const tables[kFaces], int n, double angle, Picture &picture) {
  RECTL client{};
  VwQueryWindowRect(options.hwndClient, &client);
  if (picture.cx != client.xRight || picture.cy != client.yTop) picture.Reset(client.xRight, client.yTop);
  bool cleared = false;
  bool complete = DrawGlobe(options.interruptRequest, settings, tables, n, angle, picture, &cleared);
  if (cleared) picture.Show(hpsFrame, hpsWindow);
  return complete;
}
