// Geometry: unit kinds of the sides of a window, a dialog or a control, and the conversions
// between them relative to a parent's client area. Every conversion that multiplies or
// divides adds 0.5 and truncates toward zero.
#include <cmath>
#include <limits>

#include "tarvex/vwdlg.h"
#include "zfint.hpp"

namespace zf {

namespace {

// True for a side given as a distance from the side facing it. The base value itself does not
// count: the test is strict, so only base plus a unit kind qualifies.
bool fromOpposite(uint16_t kind) { return kind > ZFUNIT_FROMOPPOSITE; }

// value + 0.5 truncated, held to the 32-bit range (far values stay far, never wrap).
int32_t rounded(double v) {
  // The limits are tested before the cast because converting NaN or an out-of-range double to
  // int32_t is undefined. Examples: 2.5 becomes 3, -2.5 becomes -2, and -2.3 becomes -1.
  v += 0.5;
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Dialog units and pixels through the window system's mapping (values held where the
// mapping cannot overflow).
int32_t mapDialog(HWND window, int32_t value, Axis axis, bool toPixels) {
  constexpr int32_t kFar = 1 << 28;
  if (value > kFar) value = kFar;
  if (value < -kFar) value = -kFar;
  // Only the coordinate of the wanted axis is filled and read back; the other stays 0 going in and
  // its result is ignored.
  POINTL pt{0, 0};
  (axis == Axis::X ? pt.x : pt.y) = value;
  VwMapDlgPoints(window, &pt, 1, toPixels ? TRUE : FALSE);
  return axis == Axis::X ? pt.x : pt.y;
}

double scaleOn(const Area &a, Axis axis) { return axis == Axis::X ? a.xscale : a.yscale; }
int32_t sizeOn(const Area &a, Axis axis) { return axis == Axis::X ? a.cx : a.cy; }

// A value of a known kind in pixels; false for a kind without a meaning here.
bool toPixels(const Area &a, Axis axis, bool nearFlag, uint16_t kind, int32_t value, int32_t &px) {
  // An opposite kind scales exactly like its plain kind, so px is then a distance and not a
  // position; callers combine it with the facing side. On a 640 pixel wide area, 25 percent gives
  // 160.
  switch (kind) {
    case ZFUNIT_PIXEL:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL: px = value; return true;
    case ZFUNIT_PORTABLE:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PORTABLE: px = rounded(value * scaleOn(a, axis)); return true;
    case ZFUNIT_DIALOG:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_DIALOG: px = mapDialog(a.dialogWindow, value, axis, true); return true;
    case ZFUNIT_PERCENT:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PERCENT: px = rounded(value / 100.0 * sizeOn(a, axis)); return true;
    // An attached side ignores its value and lies on the parent's edge: 0 for left or bottom, the
    // full size for right or top.
    case ZFUNIT_ATTACH: px = nearFlag ? 0 : sizeOn(a, axis); return true;
    default: return false;
  }
}

// Inverse of toPixels. A zero scale or an empty area gives 0 instead of a division by zero; 160
// pixels of 640 give 25 percent.
bool fromPixels(const Area &a, Axis axis, bool nearFlag, uint16_t kind, int32_t px, int32_t &value) {
  switch (kind) {
    case ZFUNIT_PIXEL:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL: value = px; return true;
    case ZFUNIT_PORTABLE:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PORTABLE: {
      const double scale = scaleOn(a, axis);
      value = scale == 0.0 ? 0 : rounded(px / scale);
      return true;
    }
    case ZFUNIT_DIALOG:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_DIALOG: value = mapDialog(a.dialogWindow, px, axis, false); return true;
    case ZFUNIT_PERCENT:
    case ZFUNIT_FROMOPPOSITE + ZFUNIT_PERCENT: {
      const int32_t size = sizeOn(a, axis);
      value = size <= 0 ? 0 : rounded(static_cast<double>(px) / size * 100.0);
      return true;
    }
    case ZFUNIT_ATTACH: value = nearFlag ? 0 : sizeOn(a, axis); return true;
    default: return false;
  }
}

// The four sides of a geometry record as (kind, value) in the order left, bottom, right, top.
struct GeoSide {
  Axis axis;
  bool nearSide;
};
// Indexed in parallel with the arrays from unpack. Both near sides come first, so the side facing
// i is i + 2.
constexpr GeoSide kGeoSides[4] = {{Axis::X, true}, {Axis::Y, true}, {Axis::X, false}, {Axis::Y, false}};

// The sides of a packed geometry record as arrays in that order.
struct GeoSides {
  uint16_t kind[4];
  int32_t value[4];
};
GeoSides unpack(const ZFR_GEOMETRY &g) {
  return {{g.unitLeft, g.unitBottom, g.unitRight, g.unitTop}, {g.left, g.bottom, g.right, g.top}};
}

}  // namespace

Area areaOf(const Node *window) {
  Area a;
  // Without a window the area is the screen, and the scales and dialog window keep Area's
  // defaults. A window without system data returns an Area of defaults only.
  if (!window) {
    a.cx = ws().screenCx;
    a.cy = ws().screenCy;
    return a;
  }
  if (const auto *sys = static_cast<const WindowSys *>(window->slot[kSlotSystem])) {
    a.xscale = sys->xscale;
    a.yscale = sys->yscale;
    a.cx = sys->cx;
    a.cy = sys->cy;
    a.dialogWindow = sys->client;
  }
  return a;
}

int32_t sideToPixels(const Area &parent, uint16_t kind, int32_t value, Axis axis, bool farSide) {
  int32_t px = 0;
  // A kind that toPixels does not know counts as 0, so the caller cannot tell it from a real 0.
  return toPixels(parent, axis, !farSide, kind, value, px) ? px : 0;
}

bool convertValue(const Area &area, Axis axis, bool nearFlag, uint16_t from, uint16_t to, int32_t value, int32_t &out) {
  // Equal kinds are copied without going through pixels, which avoids rounding loss and also
  // accepts kinds toPixels would refuse. On failure out is left untouched.
  if (from == to) {
    out = value;
    return true;
  }
  int32_t px = 0, v = 0;
  if (!toPixels(area, axis, nearFlag, from, value, px) || !fromPixels(area, axis, nearFlag, to, px, v)) return false;
  out = v;
  return true;
}

bool convertGeometry(const Area &area, const ZFR_GEOMETRY &in, ZFR_GEOMETRY &out) {
  // The unit kinds already in out select the target units, so the caller sets them first. Results
  // are gathered in a local array, and out keeps its old values if any side fails.
  const GeoSides from = unpack(in), to = unpack(out);
  int32_t result[4];
  bool direct = true;
  for (int i = 0; i < 4; ++i) direct = direct && from.kind[i] < ZFUNIT_FROMOPPOSITE && to.kind[i] < ZFUNIT_FROMOPPOSITE;
  if (direct) {
    for (int i = 0; i < 4; ++i) {
      if (!convertValue(area, kGeoSides[i].axis, kGeoSides[i].nearSide, from.kind[i], to.kind[i], from.value[i],
                        result[i]))
        return false;
    }
  } else {
    int32_t px[4];
    for (int i = 0; i < 4; ++i) {
      if (!toPixels(area, kGeoSides[i].axis, kGeoSides[i].nearSide, from.kind[i], from.value[i], px[i])) return false;
    }
    // Left and bottom (0, 1) pair with right and top (2, 3).
    for (int nearI = 0; nearI < 2; ++nearI) {
      const int farI = nearI + 2;
      // Turns distances into positions. Left 10 with a right distance of 50 gives right 60; right
      // 200 with a left distance of 30 gives left 170. If both sides are opposite kinds, only the
      // far one is resolved, against the near value as it stands.
      if (fromOpposite(from.kind[farI])) {
        px[farI] = px[nearI] + px[farI];
      } else if (fromOpposite(from.kind[nearI])) {
        px[nearI] = px[farI] - px[nearI];
      }
    }
    for (int i = 0; i < 4; ++i) {
      if (!fromPixels(area, kGeoSides[i].axis, kGeoSides[i].nearSide, to.kind[i], px[i], result[i])) return false;
    }
  }
  out.left = result[0];
  out.bottom = result[1];
  out.right = result[2];
  out.top = result[3];
  return true;
}

Sides placeSides(const Area &parent, const SideSet &sides) {
  // SideSet's index order, which differs from the left, bottom, right, top order of GeoSides.
  enum { L, R, T, B };
  const uint16_t *k = sides.kind;
  const int32_t *v = sides.value;
  Sides s;
  s.left = sideToPixels(parent, k[L], v[L], Axis::X, false);
  s.right = sideToPixels(parent, k[R], v[R], Axis::X, true);
  s.bottom = sideToPixels(parent, k[B], v[B], Axis::Y, false);
  s.top = sideToPixels(parent, k[T], v[T], Axis::Y, true);
  // Both sides must already be in pixels here. The right side is tested first, so at most one side
  // of a pair is derived from the other.
  if (fromOpposite(k[R])) {
    s.right = s.left + s.right;
  } else if (fromOpposite(k[L])) {
    s.left = s.right - s.left;
  }
  if (fromOpposite(k[T])) {
    s.top = s.bottom + s.top;
  } else if (fromOpposite(k[B])) {
    s.bottom = s.top - s.bottom;
  }
  return s;
}

void scalesOf(const ZfWindowRecord &rec, int32_t cx, int32_t cy, double &xscale, double &yscale) {
  // The cast makes the subtraction run in double, so extreme coordinates cannot overflow. A
  // rectangle 1000 units wide on 500 pixels gives 0.5, reversed corners give a negative scale, and
  // an empty span gives 1.0.
  const double w = static_cast<double>(rec.x2) - rec.x1;
  const double h = static_cast<double>(rec.y2) - rec.y1;
  xscale = w != 0.0 ? cx / w : 1.0;
  yscale = h != 0.0 ? cy / h : 1.0;
}

bool storeSides(const Area &parent, SideSet &sides, Sides s) {
  enum { L, R, T, B };
  const uint16_t *k = sides.kind;
  // Undoes placeSides with the same precedence: left 10 and right 60 store a right distance of 50.
  // Only one side of each pair changes, so the subtraction still sees the other's absolute
  // position.
  if (fromOpposite(k[R])) {
    s.right = s.right - s.left;
  } else if (fromOpposite(k[L])) {
    s.left = s.right - s.left;
  }
  if (fromOpposite(k[T])) {
    s.top = s.top - s.bottom;
  } else if (fromOpposite(k[B])) {
    s.bottom = s.top - s.bottom;
  }
  // Each side into its own kind; one that cannot be converted keeps its value.
  bool ok = true;
  // A failure does not stop the remaining sides, so a false result can come with some values
  // already updated. The kinds are never changed.
  auto put = [&](int i, int32_t px, Axis axis, bool nearSide) {
    int32_t v = 0;
    if (convertValue(parent, axis, nearSide, ZFUNIT_PIXEL, k[i], px, v)) {
      sides.value[i] = v;
    } else {
      ok = false;
    }
  };
  put(L, s.left, Axis::X, true);
  put(R, s.right, Axis::X, false);
  put(T, s.top, Axis::Y, false);
  put(B, s.bottom, Axis::Y, true);
  return ok;
}

void sidesToGeometry(const SideSet &sides, ZFR_GEOMETRY &g) {
  g.unitLeft = sides.kind[0];
  g.unitRight = sides.kind[1];
  g.unitTop = sides.kind[2];
  g.unitBottom = sides.kind[3];
  g.left = sides.value[0];
  g.right = sides.value[1];
  g.top = sides.value[2];
  g.bottom = sides.value[3];
}

void geometryToSides(const ZFR_GEOMETRY &g, SideSet &sides, bool keepUnchanged) {
  const uint16_t kinds[4] = {g.unitLeft, g.unitRight, g.unitTop, g.unitBottom};
  const int32_t values[4] = {g.left, g.right, g.top, g.bottom};
  for (int i = 0; i < 4; ++i) {
    // A skipped side keeps both its kind and its value, which lets a partial geometry be laid over
    // a complete one. Without keepUnchanged the unchanged marker is copied like any other kind.
    if (keepUnchanged && kinds[i] == ZFUNIT_UNCHANGED) continue;
    sides.kind[i] = kinds[i];
    sides.value[i] = values[i];
  }
}

// Matches the exact kind, so a side holding the opposite form of a unit does not match the plain
// unit.
bool anySide(const SideSet &sides, uint16_t kind) {
  for (uint16_t k : sides.kind)
    if (k == kind) return true;
  return false;
}

}  // namespace zf
