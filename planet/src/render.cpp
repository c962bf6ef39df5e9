// The globe renderer: layout of the globe and its insets, the colour ramp, triangles filled
// row by row, and the hand-over of a finished picture to the frame and the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "globe/render.hpp"

namespace {

constexpr ULONG kBlack = 0x000000, kWhite = 0xFFFFFF;

// The colour ramp: normalised height levels and their colours.
struct RampRow {
  double level;
  int red, green, blue;
};
constexpr RampRow kColourRamp[] = {
    {0.0, 0, 0, 63},       {0.5, 0, 0, 255},      {0.5, 0, 255, 0},       {0.8, 0, 63, 0},
    {0.85, 64, 64, 0},     {0.95, 96, 96, 16},    {0.97, 255, 255, 255},  {1.0, 255, 255, 255},
};
constexpr int kRampRows = static_cast<int>(sizeof kColourRamp / sizeof kColourRamp[0]);

LONG Trunc(double v) { return static_cast<LONG>(v); }

// A vertex as one view sees it: the value its culling test looks at, its screen point and
// its height.
struct Projected {
  double key;
  LONG x, y;
  double height;
};

// The three views. Each says where a vertex lands and whether a triangle, by the mean of
// its vertices' keys, is seen.
struct GlobeView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = s * v.x + c * v.z;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(r * v.y + cy);
    p.height = v.height;
  }
  static bool Seen(double meanKey) { return meanKey <= 0; }
};
struct NorthView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = v.y;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(r * (s * v.x + c * v.z) + cy);
    p.height = v.height;
  }
  static bool Seen(double meanKey) { return meanKey >= 0; }
};
struct SouthView {
  double s, c, r, cx, cy;
  void operator()(const TerrainVertex &v, Projected &p) const {
    p.key = v.y;
    p.x = Trunc(r * (c * v.x - s * v.z) + cx);
    p.y = Trunc(cy - r * (s * v.x + c * v.z));
    p.height = v.height;
  }
  static bool Seen(double meanKey) { return meanKey <= 0; }
};

struct HeightRange {
  double min, max;
  double Normalise(double h) const { return max > min ? (h - min) / (max - min) : 0.0; }
};

// Walks every triangle of every face: the upward triangle of each cell and, when that one
// was seen, its downward neighbour. Each row is projected once.
template <typename View>
bool Walk(const GlobeFlag &interrupt, TerrainVertex **const tables[kFaces], int n, const View &view,
          const HeightRange &range, Picture &picture) {
  std::vector<Projected> upper(static_cast<size_t>(n) + 1), lower(static_cast<size_t>(n) + 1);
  for (int f = 0; f < kFaces; ++f) {
    TerrainVertex **t = tables[f];
    view(t[0][0], upper[0]);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j <= i + 1; ++j) view(t[i + 1][j], lower[static_cast<size_t>(j)]);
      for (int j = 0; j <= i; ++j) {
        if (interrupt.load(std::memory_order_relaxed)) return false;
        const Projected &p = upper[static_cast<size_t>(j)], &q = lower[static_cast<size_t>(j)],
                        &r = lower[static_cast<size_t>(j) + 1];
        if (!View::Seen((p.key + q.key + r.key) / 3)) continue;
        FillTriangle(picture, p.x, p.y, q.x, q.y, r.x, r.y, range.Normalise((p.height + q.height + r.height) / 3));
        if (j < i) {
          const Projected &s = upper[static_cast<size_t>(j) + 1];
          if (View::Seen((p.key + s.key + r.key) / 3))
            FillTriangle(picture, p.x, p.y, s.x, s.y, r.x, r.y, range.Normalise((p.height + s.height + r.height) / 3));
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

// Hands the picture to each target: one bitmap of its pels, copied into each.
void Show(const Picture &picture, HPS hpsFrame, HPS hpsWindow) {
  if (picture.cx <= 0 || picture.cy <= 0 || (!hpsFrame && !hpsWindow)) return;
  BITMAPINFOHEADER2 header{};
  header.cbFix = 16;
  header.cx = static_cast<ULONG>(picture.cx);
  header.cy = static_cast<ULONG>(picture.cy);
  header.cPlanes = 1;
  header.cBitCount = 32;
  BITMAPINFO2 info{};
  info.cbFix = 16;
  info.cx = header.cx;
  info.cy = header.cy;
  info.cPlanes = 1;
  info.cBitCount = 32;
  // 32-bit rows are blue, green, red and a spare byte: the pels as they lie in memory.
  HBITMAP hbm = VgCreateBitmap(0, &header, CBM_INIT,
                               reinterpret_cast<PBYTE>(const_cast<ULONG *>(picture.pels.data())), &info);
  if (!hbm || hbm == HBM_ERROR) return;
  POINTL points[3] = {{0, 0}, {picture.cx, picture.cy}, {0, 0}};
  for (HPS target : {hpsFrame, hpsWindow})
    if (target) VgWCBitBlt(target, hbm, 3, points, ROP_SRCCOPY, BBO_IGNORE);
  VgDeleteBitmap(hbm);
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
  int k = 0;
  while (k < kRampRows - 2 && t > kColourRamp[k + 1].level) ++k;
  const RampRow &a = kColourRamp[k], &b = kColourRamp[k + 1];
  auto channel = [&](int ca, int cb) {
    LONG v = Trunc((t - a.level) * (cb - ca) / (b.level - a.level) + ca);
    return static_cast<ULONG>(((v % 256) + 256) % 256);
  };
  return channel(a.red, b.red) << 16 | channel(a.green, b.green) << 8 | channel(a.blue, b.blue);
}

void FillTriangle(Picture &picture, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3, double t) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y2 > y3) {
    std::swap(x2, x3);
    std::swap(y2, y3);
  }
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y1 == y3) return;
  ULONG colour = RampColour(t);
  // Edge positions in integers, the division truncating toward zero.
  auto along = [](LONG xa, LONG ya, LONG xb, LONG yb, LONG y) {
    return static_cast<LONG>(xa + static_cast<int64_t>(y - ya) * (xa - xb) / (ya - yb));
  };
  if (y1 != y2)
    for (LONG y = y1; y < y2; ++y) picture.Box(along(x1, y1, x3, y3, y), y, along(x1, y1, x2, y2, y), y, colour);
  if (y2 != y3)
    for (LONG y = y2; y <= y3; ++y) picture.Box(along(x1, y1, x3, y3, y), y, along(x2, y2, x3, y3, y), y, colour);
}

bool DrawGlobe(const GlobeFlag &interrupt, const GlobeSettings &settings, TerrainVertex **const tables[kFaces],
               int n, double angle, Picture &picture, bool *cleared) {
  *cleared = false;
  HeightRange range{2.0, 0.0};
  for (int f = 0; f < kFaces; ++f)
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= i; ++j) {
        if (interrupt.load(std::memory_order_relaxed)) return false;
        double h = tables[f][i][j].height;
        range.max = std::max(range.max, h);
        range.min = std::min(range.min, h);
      }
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
  if (cleared) Show(picture, hpsFrame, hpsWindow);
  return complete;
}
