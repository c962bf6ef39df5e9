// Drawing on presentation spaces: canvases, lines and polylines, boxes, pels, markers,
// arcs, splines and paths.
#include <algorithm>
#include <cmath>

#include "gfx.hpp"

namespace tvx::gfx {

// ---- Targets ----

SIZEL pageSize(Ps &ps) {
  // A page size set by the caller counts only if both sides are positive. Otherwise the size comes
  // from the target, in the order window, bitmap, print page, metafile, screen.
  if (ps.size.cx > 0 && ps.size.cy > 0) return ps.size;
  SIZEL s{0, 0};
  if (ps.kind == PsKind::Window) {
    windowSize(ps.hwnd, s);
    return s;
  }
  if (ps.bitmap) return SIZEL{ps.bitmap->pels.cx, ps.bitmap->pels.cy};
  if (ps.dc && ps.dc->job) return SIZEL{ps.dc->pageCx, ps.dc->pageCy};
  if (ps.dc && ps.dc->meta) return ps.dc->meta->size;
  ScreenDesc d = screenDesc();
  return SIZEL{d.cx, d.cy};
}

// Gives the area, in the space's own device coordinates, to which spans are cut before a canvas is
// opened. It is empty for a space with no pels behind it, such as one on a metafile, so shapes cut
// to it yield nothing to paint.
Rect drawBounds(Ps &ps) {
  if (ps.kind == PsKind::Window) {
    SIZEL s{0, 0};
    if (!windowSize(ps.hwnd, s)) return Rect{};
    return Rect{0, 0, s.cx, s.cy};
  }
  if (ps.kind == PsKind::Screen) {
    ScreenDesc d = screenDesc();
    return Rect{0, 0, d.cx, d.cy};
  }
  if (ps.bitmap) return Rect{0, 0, ps.bitmap->pels.cx, ps.bitmap->pels.cy};
  if (ps.dc && ps.dc->job) return Rect{0, 0, ps.dc->pageCx, ps.dc->pageCy};
  return Rect{};
}

// Finds the pels behind a space, locks them and describes them in c. The caller owns lk, keep and
// surface, so the lock and the memory last beyond this call. A false result means there is nothing
// to draw on, and lk may already be held then.
bool beginCanvas(Ps &ps, Canvas &c, std::unique_lock<std::mutex> &lk, std::shared_ptr<void> &keep,
                 std::shared_ptr<Surface> &surface) {
  if (ps.kind == PsKind::Window || ps.kind == PsKind::Screen) {
    Region limit;
    bool hasLimit;
    {
      // The clip is copied under its own mutex, so that mutex is free again before the window
      // manager is asked for a target.
      std::lock_guard<std::mutex> g(ps.clipMu);
      hasLimit = ps.hasPaintClip;
      if (hasLimit) limit = ps.paintClip;
    }
    DrawTarget dt;
    if (!windowTarget(ps.hwnd, ps.kind == PsKind::Screen, hasLimit ? &limit : nullptr, dt)) return false;
    surface = dt.surface;
    // The window manager's lock is gone by now: a resize may have replaced the pels since
    // the clip was worked out, so the clip is cut to the size the surface has under its lock.
    lk = std::unique_lock<std::mutex>(surface->mutex());
    if (surface->width() <= 0 || surface->height() <= 0) return false;
    Rect sb = surface->bounds();
    for (const Rect &r : dt.clip.rects()) {
      // Clip rectangles arrive in surface coordinates and are stored relative to the window. With
      // the window at dx = 100, a surface range of 100 to 200 becomes 0 to 100. The offset is kept
      // in ox and oy so pels can be found again.
      Rect rr = r.intersect(sb);
      if (!rr.empty()) c.clip.push_back(rr.offset(-dt.dx, -dt.dy));
    }
    if (c.clip.empty()) return false;
    c.rgb = surface->row(0);
    c.stride = surface->width();
    c.ox = dt.dx;
    c.oy = dt.dy;
    int bits = surface->bitCount();
    if (bits <= 8) {
      // Depths are rounded up to 1, 4 or 8 bits to choose the colour table. The mask relies on a
      // table size that is a power of two: 16 entries give 15.
      c.table = depthTable(bits <= 1 ? 1 : bits <= 4 ? 4 : 8, c.tableSize);
      c.mask = static_cast<uint32_t>(c.tableSize - 1);
    }
  } else {
    // A selected bitmap comes before the print page. endCanvas uses the same order when it decides
    // whether the page has changed.
    std::shared_ptr<Bitmap> bm = ps.bitmap;
    if (!bm && ps.dc && ps.dc->job) bm = ps.dc->job->page;
    if (!bm) return false;
    // The bitmap must be held before its mutex is locked, since the mutex lives inside it and
    // another thread may deselect the bitmap meanwhile.
    keep = bm;
    lk = std::unique_lock<std::mutex>(bm->mu);
    PelBuffer &pb = bm->pels;
    if (pb.cx <= 0 || pb.cy <= 0) return false;
    if (pb.indexed()) {
      c.indexed = true;
      c.ix = pb.ix.data();
      c.table = depthTable(pb.depth, c.tableSize);
      c.mask = static_cast<uint32_t>(c.tableSize - 1);
    } else {
      c.rgb = pb.rgb.data();
    }
    c.stride = pb.cx;
    c.clip.push_back(Rect{0, 0, pb.cx, pb.cy});
  }
  // Both branches leave at least one clip rectangle, so the first can seed the union.
  Rect b = c.clip[0];
  for (const Rect &r : c.clip) b = b.unite(r);
  c.bounds = b;
  return true;
}

void endCanvas(Ps &ps, Canvas &c, std::shared_ptr<Surface> &surface) {
  // Reports the changed area in surface coordinates. Without a call to drawsWithin the whole clip
  // bounds count as changed, so a drawing routine that knows its extent should state it.
  if (surface) surface->touch((c.changedKnown ? c.changed.intersect(c.bounds) : c.bounds).offset(c.ox, c.oy));
  if (!ps.bitmap && ps.dc && ps.dc->job) ps.dc->job->dirty = true;
}

// ---- Paints ----

Paint linePaint(Ps &ps, const Canvas &c) {
  uint32_t rgb = 0;
  // A colour that cannot be resolved is drawn black; areaPaint uses white for the background in
  // the same case.
  if (!resolveColor(ps.st, ps.st.color, false, rgb)) rgb = 0;
  Paint p;
  p.fg = c.domainOf(rgb);
  p.fgMix = ps.st.mix;
  // The gaps of a dashed line leave the target as it is.
  p.bgMix = BM_LEAVEALONE;
  return p;
}

Paint areaPaint(Ps &ps, const Canvas &c) {
  // The interior takes its foreground and mix from the line settings, then adds background and
  // pattern.
  Paint p = linePaint(ps, c);
  uint32_t rgb = 0xFFFFFF;
  if (!resolveColor(ps.st, ps.st.backColor, true, rgb)) rgb = 0xFFFFFF;
  p.bg = c.domainOf(rgb);
  p.bgMix = ps.st.backMix;
  p.pattern = patternBits(ps.st.pattern);
  return p;
}

void paintFigure(Ps &ps, std::vector<Span> &spans, bool area) {
  if (spans.empty()) return;
  // Parts of a figure may overlap. Normalizing first matters for mixes that depend on the target,
  // where a pel painted twice would come out different.
  normalizeSpans(spans);
  withCanvas(ps, [&](Canvas &c) {
    c.drawsWithin(spanExtent(spans));
    paintSpans(c, area ? areaPaint(ps, c) : linePaint(ps, c), spans);
  });
}

namespace {

LONG fail(ULONG code) {
  setError(code);
  return VG_ERROR;
}

double lineWidthPels(LONG w) {
  if (w >= 0x10000) return w / 65536.0;
  return w <= 1 ? 1.0 : static_cast<double>(w);
}

DPoint dev(const PsState &st, const POINTL &p) { return toDevice(st, p.x, p.y); }

// Lines through device points (one-pel or wide, with the line type). Connected one-pel
// lines do not draw their shared pel twice.
void strokeDevice(Ps &ps, const std::vector<DPoint> &pts, bool closed) {
  PsState &st = ps.st;
  // An invisible line draws nothing but still ends the chain, so the next visible line paints its
  // own first pel.
  if (pts.empty() || st.lineType == LINETYPE_INVISIBLE) {
    st.chain = false;
    return;
  }
  double w = lineWidthPels(st.lineWidth);
  Rect clip = drawBounds(ps);
  std::vector<Span> spans;
  bool normalize = closed;
  if (w < 1.5) {
    // The dash pattern goes on where the last line stopped; the advanced phase is stored again
    // below.
    LineStyle style = lineStyleFor(st.lineType, st.stylePhase);
    std::vector<POINTL> ip;
    ip.reserve(pts.size() + 1);
    for (const DPoint &p : pts) ip.push_back(POINTL{roundCoord(p.x), roundCoord(p.y)});
    if (closed && ip.size() > 1) ip.push_back(ip.front());
    // If the last open line ended on this very pel, it is already painted. After a line from (0,0)
    // to (10,0), one to (10,10) leaves out (10,0), which an inverting mix would otherwise turn
    // back. A single point is not skipped.
    bool skipStart = st.chain && ip.front().x == st.chainEnd.x && ip.front().y == st.chainEnd.y && ip.size() > 1;
    if (ip.size() == 1) {
      thinLine(ip[0].x, ip[0].y, ip[0].x, ip[0].y, false, style, spans, clip);
    } else {
      // Each segment after the first leaves out its start, which the one before it painted as its
      // end.
      for (size_t i = 0; i + 1 < ip.size(); ++i)
        thinLine(ip[i].x, ip[i].y, ip[i + 1].x, ip[i + 1].y, i > 0 || skipStart, style, spans, clip);
    }
    // Two points make one straight line without overlap. More points may cross or run back over
    // themselves, so their spans need normalizing.
    if (ip.size() > 2) normalize = true;
    st.stylePhase = style.phase;
    st.chain = !closed;
    // The chain state is set before the early return for empty spans, so a line that is clipped
    // away entirely still counts as the predecessor of the next.
    st.chainEnd = ip.back();
  } else {
    st.chain = false;
    normalize = true;
    if (st.lineType == LINETYPE_DEFAULT || st.lineType == LINETYPE_SOLID) {
      wideLine(pts, closed, w, st.lineJoin, st.lineEnd, spans, clip);
    } else {
      // The stored phase goes in and the phase at the end of the line comes back, which lets the
      // dashes run on across calls here too.
      st.stylePhase =
          dashedWideLine(pts, closed, w, st.lineJoin, lineStyleFor(st.lineType, 0), st.stylePhase, spans, clip);
    }
  }
  if (spans.empty()) return;
  if (normalize) normalizeSpans(spans);
  withCanvas(ps, [&](Canvas &c) {
    c.drawsWithin(spanExtent(spans));
    paintSpans(c, linePaint(ps, c), spans);
  });
}

// An area: interior, with its boundary unless an outline will be drawn over it.
void fillDevice(Ps &ps, const std::vector<std::vector<DPoint>> &polys, bool winding, bool withBoundary) {
  std::vector<Span> spans;
  Rect clip = drawBounds(ps);
  fillPolygons(polys, winding, spans, clip);
  // Without an outline to follow, the boundary pels are added to the interior, so the figure
  // reaches as far as an outlined one.
  if (withBoundary) outlinePolygons(polys, spans, clip);
  ps.st.chain = false;
  paintFigure(ps, spans, true);
}

// ---- Paths ----

void pathPoint(PsState &st, DPoint p) {
  // A new figure begins at the current position, so callers must move st.cp only after adding
  // their points. After a closed figure a new one is begun as well.
  if (st.newFigure || st.path.empty() || st.path.back().closed) {
    st.path.push_back(PathFigure{{dev(st, st.cp)}, false});
    st.newFigure = false;
  }
  st.path.back().pts.push_back(p);
}

// Adds a complete closed figure, such as a box or full arc. Setting newFigure keeps later lines
// from being joined to it.
void pathFigure(PsState &st, std::vector<DPoint> pts) {
  st.path.push_back(PathFigure{std::move(pts), true});
  st.newFigure = true;
}

// Points of the box between the corners (world), rounded corners of full width hr and
// height vr, counter-clockwise from the lower left.
std::vector<DPoint> boxPoints(const PsState &st, POINTL a, POINTL b, LONG hr, LONG vr) {
  double xl = std::min(a.x, b.x), xr = std::max(a.x, b.x), yb = std::min(a.y, b.y), yt = std::max(a.y, b.y);
  std::vector<DPoint> pts;
  // The radii are half the given widths and at most half the sides. A box of 100 by 20 with
  // rounding 30 and 30 gets rx = 15 and ry = 10. If either radius is zero, four plain corners are
  // returned.
  double rx = std::min(std::fabs(hr) / 2.0, (xr - xl) / 2), ry = std::min(std::fabs(vr) / 2.0, (yt - yb) / 2);
  if (rx <= 0 || ry <= 0) {
    for (DPoint p : {DPoint{xl, yb}, DPoint{xr, yb}, DPoint{xr, yt}, DPoint{xl, yt}})
      pts.push_back(toDevice(st, p.x, p.y));
    return pts;
  }
  int n = std::max(4, arcSegments(std::max(rx, ry)) / 4);
  const DPoint centres[4] = {{xr - rx, yb + ry}, {xr - rx, yt - ry}, {xl + rx, yt - ry}, {xl + rx, yb + ry}};
  // Corner q covers the quarter turn from -90 + 90q degrees, in the order lower right, upper
  // right, upper left, lower left. The straight sides appear by joining the last point of one
  // corner to the first of the next.
  for (int q = 0; q < 4; ++q) {
    double start = -M_PI / 2 + q * M_PI / 2;
    for (int i = 0; i <= n; ++i) {
      double t = start + (M_PI / 2) * i / n;
      pts.push_back(toDevice(st, centres[q].x + rx * std::cos(t), centres[q].y + ry * std::sin(t)));
    }
  }
  return pts;
}

// A sweep of three turns or more goes round the same curve again and again: pairs of turns
// are left out until between one and three remain, which keeps its ends, the pels of a
// solid line and the inside of a path by either rule, and bounds its points.
double keptSweep(double sweep) {
  double turns = std::fabs(sweep) / (2 * M_PI);
  // The negated test also returns a sweep that is not a number unchanged.
  if (!(turns >= 3)) return sweep;
  // For 7.5 turns, floor(6.5 / 2) = 3 pairs are dropped and 1.5 turns remain; exactly 3 turns
  // become 1. The sign of the sweep is kept.
  return sweep - std::copysign(2 * std::floor((turns - 1) / 2) * 2 * M_PI, sweep);
}

// Points of the ellipse of the arc parameters times m around the centre (world), from
// angle a0 through a sweep (radians); includes both ends.
std::vector<DPoint> arcPoints(const PsState &st, DPoint c, double m, double a0, double sweep, bool full) {
  const ARCPARAMS &ap = st.arc;
  double sx, sy;
  viewScale(st, sx, sy);
  // An upper estimate of the radius in device pels, used just to choose how finely the curve is
  // divided.
  double rad = std::fabs(m) * std::max(std::fabs(ap.lP) + std::fabs(ap.lR), std::fabs(ap.lS) + std::fabs(ap.lQ)) *
               std::max(sx, sy);
  int n = arcSegments(rad);
  double drawn = full ? sweep : keptSweep(sweep);
  // A partial arc gets its share of the segments of a full turn, so a quarter of 64 gives 16. Two
  // is the minimum.
  if (!full) n = std::max(2, static_cast<int>(std::ceil(n * std::fabs(drawn) / (2 * M_PI))));
  std::vector<DPoint> pts;
  // A full ellipse leaves out its last point because it would repeat the first; the closing line
  // joins them.
  int last = full ? n - 1 : n;
  for (int i = 0; i <= last; ++i) {
    // When turns were left out, the last point is still computed from the whole sweep. It then
    // agrees with the current position that VgPartialArc works out from the same angle.
    double t = i == last && drawn != sweep ? a0 + sweep : a0 + drawn * i / n;
    double ct = std::cos(t), s = std::sin(t);
    pts.push_back(toDevice(st, c.x + m * (ap.lP * ct + ap.lR * s), c.y + m * (ap.lS * ct + ap.lQ * s)));
  }
  return pts;
}

// Draws a figure of device points that is filled and/or outlined.
void closedFigure(Ps &ps, const std::vector<DPoint> &pts, LONG control) {
  bool fill = control & DRO_FILL, outline = control & DRO_OUTLINE;
  // The interior goes first and the outline over it. The fill includes the boundary itself if no
  // visible outline follows.
  if (fill) fillDevice(ps, {pts}, false, !outline || ps.st.lineType == LINETYPE_INVISIBLE);
  if (outline) strokeDevice(ps, pts, true);
  ps.st.chain = false;
}

// ---- Markers ----

void markerSpans(LONG sym, int32_t x, int32_t y, std::vector<Span> &out) {
  LineStyle solid;
  // Marker lines are not cut here, since the canvas clips them later. Halving the limits keeps the
  // width of this rectangle within 32 bits.
  const Rect all{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  auto line = [&](int x0, int y0, int x1, int y1) { thinLine(x + x0, y + y0, x + x1, y + y1, false, solid, out, all); };
  auto rows = [&](int half, bool diamond) {
    for (int dy = -half; dy <= half; ++dy) {
      // A diamond with half = 4 is 9 pels wide in the middle row and 1 pel at its tips; a square
      // has the full width in each row.
      int w = diamond ? half - std::abs(dy) : half;
      out.push_back(Span{y + dy, x - w, x + w});
    }
  };
  switch (sym) {
    case MARKSYM_DEFAULT:
    case MARKSYM_CROSS:
      line(-4, -4, 4, 4);
      line(-4, 4, 4, -4);
      break;
    case MARKSYM_PLUS:
      line(-4, 0, 4, 0);
      line(0, -4, 0, 4);
      break;
    case MARKSYM_DIAMOND:
      line(0, -4, 4, 0);
      line(4, 0, 0, 4);
      line(0, 4, -4, 0);
      line(-4, 0, 0, -4);
      break;
    case MARKSYM_SQUARE:
      line(-4, -4, 4, -4);
      line(4, -4, 4, 4);
      line(4, 4, -4, 4);
      line(-4, 4, -4, -4);
      break;
    case MARKSYM_SIXPOINTSTAR:
      line(0, -4, 0, 4);
      line(-3, -2, 3, 2);
      line(-3, 2, 3, -2);
      break;
    case MARKSYM_EIGHTPOINTSTAR:
      line(-4, 0, 4, 0);
      line(0, -4, 0, 4);
      line(-3, -3, 3, 3);
      line(-3, 3, 3, -3);
      break;
    case MARKSYM_SOLIDDIAMOND: rows(4, true); break;
    case MARKSYM_SOLIDSQUARE: rows(4, false); break;
    case MARKSYM_DOT: rows(1, false); break;
    case MARKSYM_SMALLCIRCLE: {
      // Midpoint circle of radius 3.
      int r = 3, cx = r, cy = 0, err = 1 - r;
      // One eighth of the circle is walked and mirrored eight ways. The steps are (3,0), (3,1) and
      // (2,2), after which cx = 1 falls below cy = 3. Some mirrored pels coincide, and paintFigure
      // merges them.
      while (cx >= cy) {
        for (auto [a, b] : {std::pair{cx, cy}, std::pair{cy, cx}, std::pair{-cy, cx}, std::pair{-cx, cy},
                            std::pair{-cx, -cy}, std::pair{-cy, -cx}, std::pair{cy, -cx}, std::pair{cx, -cy}})
          out.push_back(Span{y + b, x + a, x + a});
        ++cy;
        if (err < 0) {
          err += 2 * cy + 1;
        } else {
          --cx;
          err += 2 * (cy - cx) + 1;
        }
      }
      break;
    }
    default:  // blank
      break;
  }
}

}  // namespace

// ---- Lines ----

extern "C" LONG APIENTRY VgLine(HPS hps, PPOINTL pptl) {
  if (!pptl) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  // The call is recorded with its world coordinates before anything is drawn.
  record(*ps, MO_LINE, RecordWriter().l(pptl->x).l(pptl->y));
  if (st.pathOpen) {
    pathPoint(st, dev(st, *pptl));
  } else {
    strokeDevice(*ps, {dev(st, st.cp), dev(st, *pptl)}, false);
  }
  // The current position moves last, because both branches above read the old one as the start of
  // the line.
  st.cp = *pptl;
  return VG_OK;
}

extern "C" LONG APIENTRY VgPolyLine(HPS hps, LONG lCount, PPOINTL aptl) {
  if (lCount < 0) return fail(VGERR_INVALID_PARAMETER);
  // An empty list succeeds before the pointer or the handle is looked at.
  if (lCount == 0) return VG_OK;
  if (!aptl) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  RecordWriter w;
  w.l(lCount).bytes(aptl, static_cast<size_t>(lCount) * sizeof(POINTL));
  record(*ps, MO_POLYLINE, w);
  if (st.pathOpen) {
    for (LONG i = 0; i < lCount; ++i) pathPoint(st, dev(st, aptl[i]));
  } else {
    std::vector<DPoint> pts;
    pts.reserve(static_cast<size_t>(lCount) + 1);
    // The line runs from the current position, so n points give n segments.
    pts.push_back(dev(st, st.cp));
    for (LONG i = 0; i < lCount; ++i) pts.push_back(dev(st, aptl[i]));
    strokeDevice(*ps, pts, false);
  }
  st.cp = aptl[lCount - 1];
  return VG_OK;
}

// ---- Boxes ----

extern "C" LONG APIENTRY VgBox(HPS hps, LONG lControl, PPOINTL pptl, LONG lHRound, LONG lVRound) {
  if (!pptl) return fail(VGERR_NULL_POINTER);
  if (lControl < DRO_FILL || lControl > DRO_OUTLINEFILL) return fail(VGERR_INVALID_PARAMETER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  record(*ps, MO_BOX, RecordWriter().l(lControl).l(pptl->x).l(pptl->y).l(lHRound).l(lVRound));
  st.chain = false;
  // In an open path the box becomes a closed figure and lControl has no effect, since filling or
  // stroking is chosen when the path is used. The current position stays at the first corner in
  // each case.
  if (st.pathOpen) {
    pathFigure(st, boxPoints(st, st.cp, *pptl, lHRound, lVRound));
    return VG_OK;
  }
  const MATRIXLF &m = st.view;
  bool fill = lControl & DRO_FILL, outline = lControl & DRO_OUTLINE;
  bool thin = lineWidthPels(st.lineWidth) < 1.5;
  // Without rotation, shear or rounding the box stays a rectangle of whole pels and is painted
  // directly. Other boxes go through the polygon code.
  if (m.fxM12 == 0 && m.fxM21 == 0 && lHRound == 0 && lVRound == 0) {
    POINTL a = toDeviceL(st, st.cp), b = toDeviceL(st, *pptl);
    int32_t xl = std::min(a.x, b.x), xr = std::max(a.x, b.x), yb = std::min(a.y, b.y), yt = std::max(a.y, b.y);
    if (fill) {
      // A thin outline paints the border pels itself, so the fill stays one pel inside them: with
      // corners at 10 and 20 it covers 11 to 19. Otherwise the border would be painted twice,
      // which shows with mixes that depend on the target.
      int32_t inset = (outline && thin && st.lineType != LINETYPE_INVISIBLE) ? 1 : 0;
      Rect clip = drawBounds(*ps);
      // 64-bit sums keep the inset from overflowing at the ends of the coordinate range. The upper
      // clip edges are exclusive, hence the minus one.
      int64_t x0 = std::max<int64_t>(int64_t{xl} + inset, clip.xl),
              x1 = std::min<int64_t>(int64_t{xr} - inset, clip.xr - 1);
      int64_t y0 = std::max<int64_t>(int64_t{yb} + inset, clip.yb),
              y1 = std::min<int64_t>(int64_t{yt} - inset, clip.yt - 1);
      // A box too thin to have an interior, for example from 10 to 11 with an inset, ends with x0
      // = 11 above x1 = 10 and is not filled.
      if (x0 <= x1 && y0 <= y1) {
        const RECTL box{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1 + 1),
                        static_cast<LONG>(y1 + 1)};
        withCanvas(*ps, [&](Canvas &c) {
          c.drawsWithin(Rect{box.xLeft, box.yBottom, box.xRight, box.yTop});
          paintRect(c, areaPaint(*ps, c), box);
        });
      }
    }
    if (outline) {
      std::vector<DPoint> pts{
          {double(xl), double(yb)}, {double(xr), double(yb)}, {double(xr), double(yt)}, {double(xl), double(yt)}};
      strokeDevice(*ps, pts, true);
    }
  } else {
    closedFigure(*ps, boxPoints(st, st.cp, *pptl, lHRound, lVRound), lControl);
  }
  st.chain = false;
  return VG_OK;
}

extern "C" BOOL APIENTRY VgErase(HPS hps) {
  GET_PS(FALSE);
  record(*ps, MO_ERASE, RecordWriter());
  uint32_t rgb = 0xFFFFFF;
  // The loaded colour table decides the background in index mode. In RGB mode, with a palette, or
  // if the lookup fails, the standard background colour is used.
  if (ps->st.colors.rgbMode || ps->st.colors.palette || !resolveColor(ps->st, CLR_BACKGROUND, true, rgb))
    standardRgb(CLR_BACKGROUND, rgb);
  SIZEL s = pageSize(*ps);
  withCanvas(*ps, [&](Canvas &c) {
    Paint p;
    p.fg = c.domainOf(rgb);
    Rect r = c.bounds;
    // A plain space erases its page and no more, even if the bitmap is larger. Window and screen
    // spaces erase all of their clip bounds. The default mix and pattern of Paint apply, not those
    // of the space.
    if (ps->kind == PsKind::Plain) r = Rect{0, 0, s.cx, s.cy}.intersect(c.bounds);
    paintRect(c, p, RECTL{r.xl, r.yb, r.xr, r.yt});
  });
  ps->st.chain = false;
  return TRUE;
}

// ---- Pels ----

extern "C" LONG APIENTRY VgSetPel(HPS hps, PPOINTL pptl) {
  if (!pptl) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  record(*ps, MO_SETPEL, RecordWriter().l(pptl->x).l(pptl->y));
  POINTL d = toDeviceL(ps->st, *pptl);
  withCanvas(*ps, [&](Canvas &c) {
    c.drawsWithin(Rect{d.x, d.y, d.x + 1, d.y + 1});
    paintSpan(c, linePaint(*ps, c), d.y, d.x, d.x);
  });
  // The current position is not moved, and VG_OK is returned even if the pel lies outside the
  // target.
  ps->st.chain = false;
  return VG_OK;
}

extern "C" LONG APIENTRY VgQueryPel(HPS hps, PPOINTL pptl) {
  if (!pptl) {
    setError(VGERR_NULL_POINTER);
    return VG_ALTERROR;
  }
  GET_PS(VG_ALTERROR);
  POINTL d = toDeviceL(ps->st, *pptl);
  bool got = false;
  uint32_t rgb = 0;
  withCanvas(*ps, [&](Canvas &c) {
    c.drawsWithin(Rect{});  // a read changes nothing
    // A pel outside the clip cannot be read and is reported as an error below, as is a space
    // without a target.
    if (c.inside(d.x, d.y)) {
      rgb = c.rgbOf(c.read(d.x, d.y));
      got = true;
    }
  });
  if (!got) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ALTERROR;
  }
  const ColorState &cs = ps->st.colors;
  // The result has the form in which colours are currently set: an RGB value, or else the index of
  // the nearest entry in the palette or the colour table.
  if (cs.rgbMode) return static_cast<LONG>(rgb);
  if (cs.palette) {
    // The palette has its own mutex, which is held while its entries are searched.
    std::lock_guard<std::mutex> g(cs.palette->mu);
    return nearestIndex(cs.palette->entries.data(), static_cast<int>(cs.palette->entries.size()), rgb);
  }
  return nearestIndex(cs.table.data(), static_cast<int>(cs.maxIndex + 1), rgb);
}

// ---- Markers ----

namespace {

// Needs n of at least 1, because the last point becomes the current position. VgPolyMarker returns
// early for an empty list.
LONG markers(HPS hps, LONG n, const POINTL *pts, MetaOp op) {
  GET_PS(VG_ERROR);
  RecordWriter w;
  // A single marker's record has no count.
  if (op == MO_POLYMARKER) w.l(n);
  w.bytes(pts, static_cast<size_t>(n) * sizeof(POINTL));
  record(*ps, op, w);
  // The spans of all markers are collected and painted in one go, so overlapping markers do not
  // paint a pel twice.
  std::vector<Span> spans;
  for (LONG i = 0; i < n; ++i) {
    POINTL d = toDeviceL(ps->st, pts[i]);
    const LONG lim = 1 << 30;  // farther out no marker pel can show
    if (d.x > -lim && d.x < lim && d.y > -lim && d.y < lim) markerSpans(ps->st.marker, d.x, d.y, spans);
  }
  ps->st.chain = false;
  paintFigure(*ps, spans, false);
  ps->st.cp = pts[n - 1];
  return VG_OK;
}

}  // namespace

extern "C" LONG APIENTRY VgMarker(HPS hps, PPOINTL pptl) {
  if (!pptl) return fail(VGERR_NULL_POINTER);
  return markers(hps, 1, pptl, MO_MARKER);
}

extern "C" LONG APIENTRY VgPolyMarker(HPS hps, LONG lCount, PPOINTL aptl) {
  if (lCount < 0) return fail(VGERR_INVALID_PARAMETER);
  if (lCount == 0) return VG_OK;
  if (!aptl) return fail(VGERR_NULL_POINTER);
  return markers(hps, lCount, aptl, MO_POLYMARKER);
}

// ---- Arcs and splines ----

extern "C" LONG APIENTRY VgFullArc(HPS hps, LONG lControl, FIXED fxMultiplier) {
  if (lControl < DRO_FILL || lControl > DRO_OUTLINEFILL) return fail(VGERR_INVALID_PARAMETER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  record(*ps, MO_FULLARC, RecordWriter().l(lControl).l(fxMultiplier));
  // The multiplier is 16.16 fixed point: 0x18000 scales the arc parameters by 1.5.
  double m = fxMultiplier / 65536.0;
  auto pts = arcPoints(st, DPoint{double(st.cp.x), double(st.cp.y)}, m, 0, 2 * M_PI, true);
  // The centre is the current position, and it stays there afterwards.
  if (st.pathOpen)
    pathFigure(st, pts);
  else
    closedFigure(*ps, pts, lControl);
  return VG_OK;
}

namespace {

// Draws (or adds to the path) the polyline from the current position through device points.
void curveFromCurrent(Ps &ps, const std::vector<DPoint> &devPts) {
  PsState &st = ps.st;
  // In a path the points are appended one by one, and pathPoint supplies the start if a new figure
  // is due. Otherwise the current position is put in front here. Callers move st.cp afterwards.
  if (st.pathOpen) {
    for (const DPoint &p : devPts) pathPoint(st, p);
    return;
  }
  std::vector<DPoint> pts;
  pts.reserve(devPts.size() + 1);
  pts.push_back(dev(st, st.cp));
  pts.insert(pts.end(), devPts.begin(), devPts.end());
  strokeDevice(ps, pts, false);
}

}  // namespace

extern "C" LONG APIENTRY VgPointArc(HPS hps, PPOINTL aptl) {
  if (!aptl) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  record(*ps, MO_POINTARC, RecordWriter().bytes(aptl, 2 * sizeof(POINTL)));
  const ARCPARAMS &ap = st.arc;
  // Work where the arc is a circle: through the inverse of the arc parameters.
  double det = static_cast<double>(ap.lP) * ap.lQ - static_cast<double>(ap.lR) * ap.lS;
  DPoint w[3] = {{double(st.cp.x), double(st.cp.y)},
                 {double(aptl[0].x), double(aptl[0].y)},
                 {double(aptl[1].x), double(aptl[1].y)}};
  std::vector<DPoint> out;
  // A zero determinant means the arc parameters flatten the plane to a line or a point. They
  // cannot be inverted then, and straight lines are drawn instead.
  bool straight = det == 0;
  if (!straight) {
    DPoint u[3];
    for (int i = 0; i < 3; ++i)
      u[i] = {(ap.lQ * w[i].x - ap.lR * w[i].y) / det, (-ap.lS * w[i].x + ap.lP * w[i].y) / det};
    double ax = u[0].x, ay = u[0].y, bx = u[1].x, by = u[1].y, cx = u[2].x, cy = u[2].y;
    // This is zero when the three mapped points lie in a row, which leaves no finite circle. For
    // (1,0), (0,1) and (-1,0) it is 4, and the centre below comes out as (0,0) with radius 1.
    double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (std::fabs(d) < 1e-9) {
      straight = true;
    } else {
      double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
      DPoint o{(a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d,
               (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d};
      double r = std::hypot(ax - o.x, ay - o.y);
      double ta = std::atan2(ay - o.y, ax - o.x), tb = std::atan2(by - o.y, bx - o.x),
             tc = std::atan2(cy - o.y, cx - o.x);
      auto norm = [](double v) {
        while (v < 0) v += 2 * M_PI;
        while (v >= 2 * M_PI) v -= 2 * M_PI;
        return v;
      };
      double sweepC = norm(tc - ta), sweepB = norm(tb - ta);
      // The direction is the one that passes the middle point on the way to the end. With the
      // start at 0 and the end at 180 degrees, a middle point at 90 gives a sweep of 180. At 270
      // it gives 180 - 360 = -180.
      double sweep = sweepB <= sweepC ? sweepC : sweepC - 2 * M_PI;
      // Points on the circle mapped back through the arc parameters.
      double sx, sy;
      viewScale(st, sx, sy);
      double rad =
          r * std::max(std::fabs(ap.lP) + std::fabs(ap.lR), std::fabs(ap.lS) + std::fabs(ap.lQ)) * std::max(sx, sy);
      // Points nearly in a row make a circle larger than the device coordinates reach: the
      // arc is then the line through the points.
      constexpr double kLargestRadius = 1 << 30;
      // Written as a negated comparison so that a radius that is not a number also takes the
      // straight path. With n = 0 the loop adds no points.
      if (!(rad <= kLargestRadius)) straight = true;
      int n = straight ? 0 : std::max(2, static_cast<int>(std::ceil(arcSegments(rad) * std::fabs(sweep) / (2 * M_PI))));
      // Starts at 1 because curveFromCurrent adds the starting point.
      for (int i = 1; i <= n; ++i) {
        double t = ta + sweep * i / n;
        double ux = o.x + r * std::cos(t), uy = o.y + r * std::sin(t);
        double x = ap.lP * ux + ap.lR * uy, y = ap.lS * ux + ap.lQ * uy;
        // The last point is taken from the input, so rounding in the circle calculation cannot
        // leave a gap before the next line.
        if (i == n) {
          x = w[2].x;
          y = w[2].y;
        }
        out.push_back(toDevice(st, x, y));
      }
    }
  }
  if (straight) {
    out.push_back(dev(st, aptl[0]));
    out.push_back(dev(st, aptl[1]));
  }
  curveFromCurrent(*ps, out);
  st.cp = aptl[1];
  return VG_OK;
}

extern "C" LONG APIENTRY VgPartialArc(HPS hps, PPOINTL pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle,
                                      FIXED fxSweepAngle) {
  if (!pptlCenter) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  record(*ps, MO_PARTIALARC,
         RecordWriter().l(pptlCenter->x).l(pptlCenter->y).l(fxMultiplier).l(fxStartAngle).l(fxSweepAngle));
  double m = fxMultiplier / 65536.0;
  // Angles are degrees in 16.16 fixed point, so 90 * 65536 becomes pi / 2.
  double a0 = fxStartAngle / 65536.0 * M_PI / 180, sw = fxSweepAngle / 65536.0 * M_PI / 180;
  auto pts = arcPoints(st, DPoint{double(pptlCenter->x), double(pptlCenter->y)}, m, a0, sw, false);
  // A line joins the current position to the start of the arc.
  curveFromCurrent(*ps, pts);
  const ARCPARAMS &ap = st.arc;
  double t = a0 + sw;
  // The end is computed again in world coordinates, because the points in pts are already in
  // device coordinates. The rounding puts the current position on whole units.
  st.cp = POINTL{roundCoord(pptlCenter->x + m * (ap.lP * std::cos(t) + ap.lR * std::sin(t))),
                 roundCoord(pptlCenter->y + m * (ap.lS * std::cos(t) + ap.lQ * std::sin(t)))};
  return VG_OK;
}

extern "C" LONG APIENTRY VgPolySpline(HPS hps, LONG lCount, PPOINTL aptl) {
  // Each curve takes two control points and an end point, so 6 points give two curves and 7 are
  // refused.
  if (lCount < 0 || lCount % 3 != 0) return fail(VGERR_INVALID_PARAMETER);
  if (lCount == 0) return VG_OK;
  if (!aptl) return fail(VGERR_NULL_POINTER);
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  RecordWriter w;
  w.l(lCount).bytes(aptl, static_cast<size_t>(lCount) * sizeof(POINTL));
  record(*ps, MO_POLYSPLINE, w);
  std::vector<DPoint> out;
  DPoint p0 = dev(st, st.cp);
  for (LONG i = 0; i + 2 < lCount; i += 3) {
    DPoint p1 = dev(st, aptl[i]), p2 = dev(st, aptl[i + 1]), p3 = dev(st, aptl[i + 2]);
    flattenBezier(p0, p1, p2, p3, out);
    // The end of one curve is the start of the next.
    p0 = p3;
  }
  curveFromCurrent(*ps, out);
  st.cp = aptl[lCount - 1];
  return VG_OK;
}

// ---- Paths ----

extern "C" BOOL APIENTRY VgBeginPath(HPS hps, LONG idPath) {
  // One path exists per space, and 1 is its identifier.
  if (idPath != 1) {
    setError(VGERR_INVALID_PARAMETER);
    return FALSE;
  }
  GET_PS(FALSE);
  if (ps->st.pathOpen) {
    setError(VGERR_PATH_ALREADY_OPEN);
    return FALSE;
  }
  record(*ps, MO_BEGINPATH, RecordWriter().l(idPath));
  // A finished path that was not used is dropped here.
  ps->st.path.clear();
  ps->st.pathOpen = true;
  ps->st.pathReady = false;
  ps->st.newFigure = true;
  return TRUE;
}

extern "C" BOOL APIENTRY VgEndPath(HPS hps) {
  GET_PS(FALSE);
  if (!ps->st.pathOpen) {
    setError(VGERR_PATH_NOT_OPEN);
    return FALSE;
  }
  record(*ps, MO_ENDPATH, RecordWriter());
  ps->st.pathOpen = false;
  // From here the path waits until a fill, stroke or outline call takes it.
  ps->st.pathReady = true;
  return TRUE;
}

extern "C" BOOL APIENTRY VgCloseFigure(HPS hps) {
  GET_PS(FALSE);
  if (!ps->st.pathOpen) {
    setError(VGERR_PATH_NOT_OPEN);
    return FALSE;
  }
  record(*ps, MO_CLOSEFIGURE, RecordWriter());
  // The closing line is not added as a point; the flag makes VgStrokePath draw it. In an empty
  // path the call succeeds without effect on any figure.
  if (!ps->st.path.empty()) ps->st.path.back().closed = true;
  ps->st.newFigure = true;
  return TRUE;
}

namespace {

// Moves the finished path out of the space, so it can be used once and a second call finds none.
// It fails while the path is still open.
bool takePath(Ps &ps, LONG idPath, std::vector<PathFigure> &out) {
  if (idPath != 1) {
    setError(VGERR_INVALID_PARAMETER);
    return false;
  }
  if (!ps.st.pathReady) {
    setError(ps.st.pathOpen ? VGERR_PATH_ALREADY_OPEN : VGERR_NO_PATH);
    return false;
  }
  out = std::move(ps.st.path);
  // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
  ps.st.path.clear();
  ps.st.pathReady = false;
  return true;
}

}  // namespace

extern "C" LONG APIENTRY VgFillPath(HPS hps, LONG idPath, LONG lOptions) {
  if (lOptions != FPATH_ALTERNATE && lOptions != FPATH_WINDING) return fail(VGERR_INVALID_PARAMETER);
  GET_PS(VG_ERROR);
  std::vector<PathFigure> figs;
  // The path is taken before recording, so a call that fails here leaves no record.
  if (!takePath(*ps, idPath, figs)) return VG_ERROR;
  record(*ps, MO_FILLPATH, RecordWriter().l(idPath).l(lOptions));
  std::vector<std::vector<DPoint>> polys;
  for (auto &f : figs)
    if (!f.pts.empty()) polys.push_back(std::move(f.pts));
  // The closed flag is not consulted, so open figures are filled as areas too. The boundary is
  // included because no outline follows.
  fillDevice(*ps, polys, lOptions == FPATH_WINDING, true);
  return VG_OK;
}

extern "C" LONG APIENTRY VgStrokePath(HPS hps, LONG idPath, ULONG flOptions) {
  GET_PS(VG_ERROR);
  std::vector<PathFigure> figs;
  if (!takePath(*ps, idPath, figs)) return VG_ERROR;
  record(*ps, MO_STROKEPATH, RecordWriter().l(idPath).u(flOptions));
  for (const auto &f : figs) {
    // Separate figures are not chained, so each paints its first pel even where the one before it
    // ended there.
    ps->st.chain = false;
    strokeDevice(*ps, f.pts, f.closed);
  }
  ps->st.chain = false;
  return VG_OK;
}

extern "C" LONG APIENTRY VgOutlinePath(HPS hps, LONG idPath, LONG lOptions) {
  GET_PS(VG_ERROR);
  std::vector<PathFigure> figs;
  if (!takePath(*ps, idPath, figs)) return VG_ERROR;
  record(*ps, MO_OUTLINEPATH, RecordWriter().l(idPath).l(lOptions));
  LONG width = ps->st.lineWidth;
  // A width of zero draws one-pel lines whatever width is set. The old width is put back after the
  // last figure, because strokeDevice reads it from the state.
  ps->st.lineWidth = 0;
  for (const auto &f : figs) {
    ps->st.chain = false;
    // Figures left open in the path are closed here, unlike in VgStrokePath.
    strokeDevice(*ps, f.pts, true);
  }
  ps->st.lineWidth = width;
  ps->st.chain = false;
  return VG_OK;
}

}  // namespace tvx::gfx
