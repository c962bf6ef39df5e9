// Rasterisers: one-pel lines with line types, polygon fill (alternate and winding rules),
// polygon outlines, wide lines with joins and ends, curve flattening.
//
// Device coordinates name pel centres. Areas are filled where a pel's centre lies inside,
// half-open on the right and top; callers add the boundary where an area includes it.
#include <algorithm>
#include <cmath>

#include "gfx.hpp"
#include "tarvex/vgtest.h"

namespace tvx::gfx {

namespace {

// What VgTestRasterPoints reports: points handed to the rasterisers by this thread.
thread_local uint64_t t_rasterPoints = 0;

}  // namespace

extern "C" ULONG APIENTRY VgTestRasterPoints(VOID) {
  uint64_t n = t_rasterPoints;
  t_rasterPoints = 0;
  return static_cast<ULONG>(std::min<uint64_t>(n, UINT32_MAX));
}

LineStyle lineStyleFor(LONG lineType, int phase) {
  LineStyle s;
  s.phase = phase;
  auto set = [&](const char *pattern) {
    s.bits = 0;
    s.len = 0;
    for (const char *p = pattern; *p; ++p, ++s.len)
      if (*p == '1') s.bits |= 1u << s.len;
  };
  switch (lineType) {
    case LINETYPE_DOT: set("100"); break;
    case LINETYPE_SHORTDASH: set("111100"); break;
    case LINETYPE_DASHDOT: set("11111100100"); break;
    case LINETYPE_DOUBLEDOT: set("1010000"); break;
    case LINETYPE_LONGDASH: set("1111111111000"); break;
    case LINETYPE_DASHDOUBLEDOT: set("11111100100100"); break;
    case LINETYPE_ALTERNATE: set("10"); break;
    case LINETYPE_INVISIBLE: s.invisible = true; break;
    default: break;  // solid
  }
  return s;
}

namespace {

// Collects pels into spans, joining neighbours on a row.
struct RunSink {
  std::vector<Span> &out;
  bool open = false;
  Span cur{0, 0, 0};
  explicit RunSink(std::vector<Span> &o) : out(o) {}
  void pel(int32_t x, int32_t y) {
    if (open && y == cur.y) {
      if (x == cur.x1 + 1) {
        cur.x1 = x;
        return;
      }
      if (x == cur.x0 - 1) {
        cur.x0 = x;
        return;
      }
    }
    flush();
    cur = Span{y, x, x};
    open = true;
  }
  void flush() {
    if (open) out.push_back(cur);
    open = false;
  }
};

}  // namespace

void thinLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, bool skipFirst, LineStyle &st, std::vector<Span> &out,
              const Rect &clip) {
  // Pel i of n + 1 (i = 0 at a): the major coordinate steps by one, the minor one is the
  // exact position rounded half up, so pels do not depend on where the line is clipped.
  int64_t dx = static_cast<int64_t>(bx) - ax, dy = static_cast<int64_t>(by) - ay;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int64_t n = std::max(adx, ady);
  int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool xMajor = adx >= ady;
  int64_t first = skipFirst ? 1 : 0, last = n;
  ++t_rasterPoints;
  int startPhase = st.phase;
  st.phase += static_cast<int>((n + 1 - first) % (st.len * 4096));
  if (st.phase >= 1 << 24) st.phase %= st.len;
  if (first > last || st.invisible || clip.empty()) return;
  // Steps whose major coordinate lies within the clip.
  int64_t a0 = xMajor ? ax : ay, lo = xMajor ? clip.xl : clip.yb, hi = (xMajor ? clip.xr : clip.yt) - 1;
  int32_t s = xMajor ? sx : sy;
  int64_t iLo, iHi;
  if (s > 0) {
    iLo = lo - a0;
    iHi = hi - a0;
  } else {
    iLo = a0 - hi;
    iHi = a0 - lo;
  }
  first = std::max(first, iLo);
  last = std::min(last, iHi);
  if (first > last) return;
  RunSink sink(out);
  bool solid = st.len == 1 && (st.bits & 1u);
  // Coordinates span up to 2^33 pels: the products need 128 bits.
  const __int128 den = 2 * static_cast<__int128>(std::max<int64_t>(n, 1));
  const __int128 step = 2 * static_cast<__int128>(xMajor ? ady : adx);
  for (int64_t i = first; i <= last; ++i) {
    int64_t minor = static_cast<int64_t>((step * i + n) / den);
    int32_t x = xMajor ? static_cast<int32_t>(ax + sx * i) : static_cast<int32_t>(ax + sx * minor);
    int32_t y = xMajor ? static_cast<int32_t>(ay + sy * minor) : static_cast<int32_t>(ay + sy * i);
    if (x < clip.xl || x >= clip.xr || y < clip.yb || y >= clip.yt) continue;
    if (!solid) {
      int64_t k = startPhase + (i - (skipFirst ? 1 : 0));
      if (!((st.bits >> (k % st.len)) & 1u)) continue;
    }
    sink.pel(x, y);
  }
  sink.flush();
}

void fillPolygons(const std::vector<std::vector<DPoint>> &polys, bool winding, std::vector<Span> &out,
                  const Rect &clip) {
  if (clip.empty()) return;
  struct Edge {
    double y0, y1, x0, dxdy;
    int dir;
  };
  std::vector<Edge> edges;
  double minY = 1e300, maxY = -1e300;
  for (const auto &poly : polys) {
    size_t n = poly.size();
    if (n < 3) continue;
    t_rasterPoints += n;
    for (size_t i = 0; i < n; ++i) {
      DPoint p = poly[i], q = poly[(i + 1) % n];
      if (p.y == q.y) continue;
      int dir = q.y > p.y ? 1 : -1;
      if (p.y > q.y) std::swap(p, q);
      edges.push_back({p.y, q.y, p.x, (q.x - p.x) / (q.y - p.y), dir});
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, q.y);
    }
  }
  if (edges.empty()) return;
  // Rows whose centre lies in [minY, maxY).
  double lo = std::max(std::ceil(minY), static_cast<double>(clip.yb));
  double hi = std::min(std::ceil(maxY) - 1, static_cast<double>(clip.yt - 1));
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
  std::vector<std::pair<double, int>> xs;
  std::vector<const Edge *> active;
  size_t nextEdge = 0;
  for (double yy = lo; yy <= hi; yy += 1) {
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= yy) active.push_back(&edges[nextEdge++]);
    xs.clear();
    size_t keep = 0;
    for (const Edge *e : active) {
      if (e->y1 <= yy) continue;  // finished
      active[keep++] = e;
      if (e->y0 <= yy) xs.emplace_back(e->x0 + (yy - e->y0) * e->dxdy, e->dir);
    }
    active.resize(keep);
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end());
    int32_t y = static_cast<int32_t>(yy);
    auto emit = [&](double xa, double xb) {
      double a = std::max(std::ceil(xa), static_cast<double>(clip.xl));
      double b = std::min(std::ceil(xb) - 1, static_cast<double>(clip.xr - 1));
      if (a <= b) out.push_back(Span{y, static_cast<int32_t>(a), static_cast<int32_t>(b)});
    };
    if (!winding) {
      for (size_t i = 0; i + 1 < xs.size(); i += 2) emit(xs[i].first, xs[i + 1].first);
    } else {
      int w = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        w += xs[i].second;
        if (w != 0) emit(xs[i].first, xs[i + 1].first);
      }
    }
  }
}

void outlinePolygons(const std::vector<std::vector<DPoint>> &polys, std::vector<Span> &out, const Rect &clip) {
  LineStyle solid;
  for (const auto &poly : polys) {
    size_t n = poly.size();
    if (n == 0) continue;
    if (n == 1) {
      int32_t x = roundCoord(poly[0].x), y = roundCoord(poly[0].y);
      if (clip.contains(x, y)) out.push_back(Span{y, x, x});
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      const DPoint &p = poly[i], &q = poly[(i + 1) % n];
      thinLine(roundCoord(p.x), roundCoord(p.y), roundCoord(q.x), roundCoord(q.y), false, solid, out, clip);
    }
  }
}

int arcSegments(double radius) { return clampedCount(std::ceil(2 * M_PI * std::fabs(radius) / 3.0), 16, 2048); }

namespace {

double signedArea(const std::vector<DPoint> &p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const DPoint &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

void addCcw(std::vector<std::vector<DPoint>> &polys, std::vector<DPoint> p) {
  if (p.size() < 3) return;
  if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
  polys.push_back(std::move(p));
}

// Whether an area within the box x0..x1, y0..y1 can hold the centre of a pel of clip. The
// pieces of a wide line that cannot are left out: no pel of clip lies within them, so the
// others fill the same pels, and a line far larger than the target costs only the pieces
// near it.
bool nearClip(const Rect &clip, double x0, double y0, double x1, double y1) {
  return x1 >= clip.xl - 1 && x0 <= clip.xr && y1 >= clip.yb - 1 && y0 <= clip.yt;
}

void addNear(std::vector<std::vector<DPoint>> &polys, std::vector<DPoint> p, const Rect &clip) {
  if (p.empty()) return;
  double x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
  for (const DPoint &q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  if (nearClip(clip, x0, y0, x1, y1)) addCcw(polys, std::move(p));
}

// A disc of radius r (made only when it is near the clip).
void addDisc(std::vector<std::vector<DPoint>> &polys, DPoint c, double r, const Rect &clip) {
  if (!nearClip(clip, c.x - r, c.y - r, c.x + r, c.y + r)) return;
  std::vector<DPoint> p;
  int n = arcSegments(r);
  p.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double t = 2 * M_PI * i / n;
    p.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  addCcw(polys, std::move(p));
}

}  // namespace

void wideLine(const std::vector<DPoint> &ptsIn, bool closed, double width, LONG join, LONG end, std::vector<Span> &out,
              const Rect &clip) {
  // Drop repeated points.
  std::vector<DPoint> pts;
  for (const DPoint &p : ptsIn)
    if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
  if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
  double h = width / 2;
  std::vector<std::vector<DPoint>> polys;
  if (pts.size() == 1) {
    // A dot: a square or a disc of the width.
    if (end == LINEEND_ROUND)
      addDisc(polys, pts[0], h, clip);
    else
      addNear(polys,
              {{pts[0].x - h, pts[0].y - h},
               {pts[0].x + h, pts[0].y - h},
               {pts[0].x + h, pts[0].y + h},
               {pts[0].x - h, pts[0].y + h}},
              clip);
    fillPolygons(polys, true, out, clip);
    return;
  }
  size_t nseg = closed ? pts.size() : pts.size() - 1;
  auto dirOf = [&](size_t i) {
    const DPoint &a = pts[i], &b = pts[(i + 1) % pts.size()];
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return DPoint{dx / len, dy / len};
  };
  for (size_t i = 0; i < nseg; ++i) {
    DPoint a = pts[i], b = pts[(i + 1) % pts.size()];
    DPoint d = dirOf(i);
    double extA = 0, extB = 0;
    if (!closed) {
      double capExt = end == LINEEND_SQUARE ? std::max(h, 0.5) : 0.5;
      if (i == 0) extA = capExt;
      if (i == nseg - 1) extB = capExt;
    }
    a = {a.x - d.x * extA, a.y - d.y * extA};
    b = {b.x + d.x * extB, b.y + d.y * extB};
    DPoint n{-d.y * h, d.x * h};
    addNear(polys, {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}},
            clip);
  }
  if (!closed && end == LINEEND_ROUND) {
    addDisc(polys, pts.front(), h, clip);
    addDisc(polys, pts.back(), h, clip);
  }
  // Joins at the inner points (every point of a closed line).
  size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? pts.size() : pts.size() - 1;
  for (size_t j = firstJoin; j < lastJoin; ++j) {
    size_t prev = (j + pts.size() - 1) % pts.size();
    DPoint v = pts[j];
    DPoint d1 = dirOf(prev), d2 = dirOf(j % pts.size());
    double cross = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(cross) < 1e-12 && d1.x * d2.x + d1.y * d2.y > 0) continue;  // straight on
    if (join == LINEJOIN_ROUND) {
      addDisc(polys, v, h, clip);
      continue;
    }
    // Outer side: right of the path when it turns left.
    double s = cross > 0 ? -1 : 1;
    DPoint n1{-d1.y * h * s, d1.x * h * s}, n2{-d2.y * h * s, d2.x * h * s};
    DPoint a{v.x + n1.x, v.y + n1.y}, b{v.x + n2.x, v.y + n2.y};
    if (join == LINEJOIN_MITRE) {
      // Intersection of the two offset lines.
      double denom = d1.x * d2.y - d1.y * d2.x;
      if (std::fabs(denom) > 1e-12) {
        double t = ((b.x - a.x) * d2.y - (b.y - a.y) * d2.x) / denom;
        DPoint m{a.x + d1.x * t, a.y + d1.y * t};
        if (std::hypot(m.x - v.x, m.y - v.y) <= 5 * width) {
          addNear(polys, {v, a, m, b}, clip);
          continue;
        }
      }
    }
    addNear(polys, {v, a, b}, clip);
  }
  fillPolygons(polys, true, out, clip);
}

namespace {

// The place along the pattern is kept below this many pels: beyond it the billionth of a pel
// added to find the next dash would be lost in rounding, and the stepping could stand still
// at the end of a dash.
constexpr double kExactLength = 1 << 20;

// The part t0..t1 of the segment from a by d that lies within the box (Liang-Barsky); false
// when none does.
bool clipSegment(DPoint a, DPoint d, double bx0, double by0, double bx1, double by1, double &t0, double &t1) {
  t0 = 0;
  t1 = 1;
  for (auto [p, q] :
       {std::pair{-d.x, a.x - bx0}, std::pair{d.x, bx1 - a.x}, std::pair{-d.y, a.y - by0}, std::pair{d.y, by1 - a.y}}) {
    if (p == 0) {
      if (q < 0) return false;
    } else {
      double r = q / p;
      if (p < 0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
    }
  }
  return t0 <= t1;
}

}  // namespace

int dashedWideLine(const std::vector<DPoint> &pts, bool closed, double width, LONG join, const LineStyle &style,
                   int phase, std::vector<Span> &out, const Rect &clip) {
  std::vector<DPoint> path = pts;
  if (closed && !pts.empty()) path.push_back(pts.front());
  const int period = std::max(style.len, 1);
  const double unit = width;
  double pos = phase * unit;  // along the pattern
  // Only the place within a period matters: a position grown long is brought back into one.
  auto advance = [&](double d) {
    pos += d;
    if (pos >= kExactLength) pos = std::fmod(pos, unit * period);
  };
  auto onAt = [&](double at) {
    int64_t k = static_cast<int64_t>(std::floor(at / unit));
    return ((style.bits >> (k % period)) & 1u) != 0;
  };
  std::vector<DPoint> dash;
  auto flush = [&] {
    if (dash.size() > 1) wideLine(dash, false, width, join, LINEEND_FLAT, out, clip);
    dash.clear();
  };
  // Parts of the path farther outside the clip than the width are passed over.
  const double m = width + 2;
  const double bx0 = clip.xl - m, by0 = clip.yb - m, bx1 = clip.xr + m, by1 = clip.yt + m;
  for (size_t i = 0; i + 1 < path.size() && !clip.empty(); ++i) {
    DPoint a = path[i], b = path[i + 1];
    double ddx = b.x - a.x, ddy = b.y - a.y, len = std::hypot(ddx, ddy);
    if (!(len > 0)) continue;
    double t0, t1;
    if (!clipSegment(a, DPoint{ddx, ddy}, bx0, by0, bx1, by1, t0, t1)) {
      flush();
      advance(len);
      continue;
    }
    if (t0 > 0) {
      flush();
      advance(t0 * len);
    }
    bool on = onAt(pos + 1e-9);
    DPoint start{a.x + ddx * t0, a.y + ddy * t0};
    if (on && dash.empty()) dash.push_back(start);
    double t = t0 * len, tEnd = t1 * len;
    while (t < tEnd) {
      double next = (std::floor((pos + 1e-9) / unit) + 1) * unit;
      double step = std::min(next - pos, tEnd - t);
      t += step;
      advance(step);
      DPoint p{a.x + ddx * t / len, a.y + ddy * t / len};
      bool nowOn = onAt(pos + 1e-9);
      if (on) dash.push_back(p);
      if (nowOn != on) {
        flush();
        if (nowOn) dash.push_back(p);
        on = nowOn;
      }
    }
    if (t1 < 1) {
      flush();
      advance((1 - t1) * len);
    }
  }
  flush();
  return static_cast<int>(static_cast<int64_t>(pos / unit) % period);
}

void flattenBezier(DPoint p0, DPoint p1, DPoint p2, DPoint p3, std::vector<DPoint> &out) {
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  int n = clampedCount(std::ceil(len / 3.0), 1, 1000);
  for (int i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

}  // namespace tvx::gfx
