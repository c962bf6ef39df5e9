// The overlay: dotted grid lines, marker symbols, labels and clocks, drawn on the 4-bit
// overlay bitmap whose pale-gray background the merge treats as transparent.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "drawing.hpp"
#include "tarvex/vg.h"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/overlay.hpp"

namespace terrion {

// Degrees between dots. A smaller globe gets a wider spacing, so that its dots do not run
// together: 200 pels gives 2.
LONG DotSpacing(LONG diameter) { return diameter < 180 ? 5 : diameter < 360 ? 2 : 1; }

// Adds the mark's offset to UTC, which is timeOfDay less timeOffset. With timeOfDay 54000,
// timeOffset 3600 and clock 39600, k is 90000; a day is taken off and the text is 01:00+. At most
// one day is corrected. The trailing blank separates the label that DrawMarks appends.
std::string ClockText(LONG clock, LONG timeOfDay, LONG timeOffset, bool civil, bool daySign) {
  std::int64_t k = static_cast<std::int64_t>(clock) + timeOfDay - timeOffset;
  const char *sign = "";
  if (k < 0) {
    k += 86400;
    sign = "-";
  } else if (k > 86400) {
    k -= 86400;
    sign = "+";
  }
  if (!daySign) sign = "";
  long long hours = k / 3600, minutes = (k / 60) % 60;
  char text[64];
  if (!civil) {
    std::snprintf(text, sizeof text, "%02lld:%02lld%s ", hours, minutes, sign);
  } else {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "am%s", sign);
    // Overwrites only the first letter, so am+ becomes pm+. It has to precede the reduction below,
    // which shows hour 0 as 12 am and 13 as 1 pm.
    if (hours > 11) suffix[0] = 'p';
    if (hours == 0)
      hours = 12;
    else if (hours > 12)
      hours -= 12;
    std::snprintf(text, sizeof text, "%lld:%02lld%s ", hours, minutes, suffix);
  }
  return text;
}

namespace {

// A point on the near side becomes one overlay pel: a line from the point to itself.
void Dot(const OverlayTarget &t, LONG lon, LONG lat) {
  LONG x, y, z;
  if (LL2PEL(lon, lat, false, &x, &y, &z) != 0) return;
  // LL2PEL measures from the globe's centre; adding r moves the origin to the corner of the
  // bitmap.
  POINTL p{x + t.r, y + t.r};
  VgMove(t.ps, &p);
  VgLine(t.ps, &p);
}

void Line(HPS ps, LONG x1, LONG y1, LONG x2, LONG y2) {
  POINTL a{x1, y1}, b{x2, y2};
  VgMove(ps, &a);
  VgLine(ps, &b);
}

// Dots along a circle of latitude, step millidegrees of longitude apart.
void Circle(const OverlayTarget &t, LONG lat, LONG step) {
  for (LONG lon = -180000; lon < 180000; lon += step) Dot(t, lon, lat);
}

// Longitude step for dots `spacing` millidegrees apart along the parallel at lat (a
// cosine of 0 counts as 1).
LONG ParallelStep(LONG lat, LONG spacing) {
  // LCOS is scaled by 1000 and the callers scale spacing to match: 1000000 gives a step of 1000 at
  // the equator and 2000 at 60 degrees. At a pole, c = 1 makes the step longer than the full
  // circle, so Circle draws one dot. The minimum of 1 keeps the loop in Circle moving.
  LONG c = LCOS(lat);
  if (c == 0) c = 1;
  LONG step = spacing / c;
  return step > 0 ? step : 1;
}

void DrawMarker(HPS ps, char marker, LONG mx, LONG my) {
  switch (marker) {
    case '!':
    case '\'': Line(ps, mx, my, mx, my); break;
    case '+':
    case '.': {
      const LONG a = marker == '+' ? 2 : 1;
      Line(ps, mx - a, my, mx + a, my);
      Line(ps, mx, my - a, mx, my + a);
      break;
    }
    case 'X':
    case 'x': {
      const LONG a = marker == 'X' ? 4 : 2;
      Line(ps, mx - a, my - a, mx + a, my + a);
      Line(ps, mx - a, my + a, mx + a, my - a);
      break;
    }
    default: break;
  }
}

}  // namespace

bool DrawMeridians(const OverlayTarget &t, const Snap &s) {
  const LONG spacing = s.lon10 ? 10 : s.lon15 ? 15 : s.lon30 ? 30 : 0;
  if (spacing == 0) return true;
  const LONG g = DotSpacing(t.diameter);
  VgSetColor(t.ps, s.gridColour);
  // Goes by rows of latitude with one dot per meridian, so the abort flag is tested once a row.
  for (LONG lat = 90000; lat >= -90000; lat -= g * 1000) {
    if (t.abort) return false;
    for (LONG lon = -180000; lon < 180000; lon += spacing * 1000) Dot(t, lon, lat);
  }
  Diag("Meridians drawn\n");
  return true;
}

bool DrawParallels(const OverlayTarget &t, const Snap &s) {
  const LONG g = DotSpacing(t.diameter);
  VgSetColor(t.ps, s.gridColour);
  const LONG spacing = s.lat10 ? 10 : s.lat15 ? 15 : s.lat30 ? 30 : s.lat90 ? 90 : 0;
  if (spacing != 0) {
    for (LONG lat = 90000; lat >= -90000; lat -= spacing * 1000) {
      if (t.abort) return false;
      Circle(t, lat, ParallelStep(lat, g * 1000000));
    }
    Diag("Parallels drawn\n");
  }
  // Polar circles first, then the tropics, their dots two and a half times as far apart.
  LONG circles[4];
  int n = 0;
  if (s.polar) {
    circles[n++] = -66500;
    circles[n++] = 66500;
  }
  if (s.tropic) {
    circles[n++] = -23443;
    circles[n++] = 23443;
  }
  for (int i = 0; i < n; ++i) {
    if (t.abort) return false;
    Circle(t, circles[i], ParallelStep(circles[i], g * 2500000));
  }
  if (n > 0) Diag("Circles drawn\n");
  return true;
}

bool DrawMarks(const OverlayTarget &t, const Snap &s, MarksSnapshot &marks, std::vector<ULONG> &drawn) {
  const HPS ps = t.ps;
  const bool fonts = s.labels || s.clocks;
  LONG made = 0;
  if (fonts) {
    for (const FontRec &f : marks.fonts) {
      FATTRS fat{};
      fat.usRecordLength = sizeof(FATTRS);
      fat.usCodePage = 850;
      std::snprintf(fat.szFacename, sizeof fat.szFacename, "%s", f.face.c_str());
      fat.lMaxBaselineExt = f.height;
      VgCreateLogFont(ps, nullptr, f.id, &fat);
      made = f.id;
    }
  }
  const bool clocks = s.clocks && s.hasZone;
  LONG timeOfDay = 0;
  if (clocks) {
    // Offset 0 keeps the local wall clock, since ClockText subtracts the offset itself.
    std::int64_t wall = CurrentUtc(0) % 86400;
    timeOfDay = static_cast<LONG>(wall < 0 ? wall + 86400 : wall);
  }

  bool completed = true;
  for (MarkRec &m : marks.marks) {
    if (t.abort) {
      completed = false;
      break;
    }
    if (m.drawn) continue;
    // A mark counts as drawn only in a pass that shows both symbols and labels; otherwise a later
    // pass has to take it again. This comes before the far-side test, so marks out of sight are
    // flagged too. Serials are added in list order, as SetMarksDrawn requires.
    if (s.labels && s.markers) {
      m.drawn = true;
      drawn.push_back(m.serial);
    }
    LONG px, py, pz;
    if (LL2PEL(m.lon, m.lat, false, &px, &py, &pz) != 0) continue;  // far side
    const LONG mx = px + t.r, my = py + t.r;

    const bool clock = m.clock != kNotSet && clocks;
    const bool text = (!m.label.empty() && s.labels) || clock;
    const FontRec *font = nullptr;
    // An id that is not in the copy leaves font null, and the mark is written as if it had no
    // font.
    if (text && m.font != 0)
      for (const FontRec &f : marks.fonts)
        if (f.id == m.font) font = &f;

    if (s.markers) {
      VgSetColor(ps, m.colour);
      DrawMarker(ps, m.marker, mx, my);
    }
    if (!text) continue;

    std::string shown;
    if (clock) shown = ClockText(m.clock, timeOfDay, s.timeOffset, s.clockCivil, s.clockDay);
    if (s.labels) shown += m.label;

    // A mark without a font writes in its own colour (the draw colour it was made with).
    VgSetCharSet(ps, font ? font->id : LCID_DEFAULT);
    VgSetColor(ps, font ? font->colour : m.colour);
    VgSetCharMode(ps, CM_MODE1);
    if (font) {
      SIZEF box{MAKEFIXED(font->height, 0), MAKEFIXED(font->height, 0)};
      if (!VgSetCharBox(ps, &box)) Diag("GSCB failed\n");
    }
    // Queried after the character set and box are chosen, because the measurements depend on them.
    FONTMETRICS fm{};
    VgQueryFontMetrics(ps, sizeof fm, &fm);
    const LONG a = fm.lMaxAscender, d = fm.lMaxDescender;
    const LONG n = static_cast<LONG>(shown.size());
    POINTL box[TXTBOX_COUNT] = {};
    VgQueryTextBox(ps, n, shown.data(), TXTBOX_COUNT, box);
    const LONG w = box[TXTBOX_CONCAT].x;

    LONG x = m.x == kCentred ? mx - w / 2 : mx + m.x;
    // Centres the span from descender to ascender on the mark: a = 12 and d = 4 put the baseline
    // at my - 4, so the text covers my - 8 to my + 8.
    LONG y = m.y == kCentred ? my + d - (a + d) / 2 : my + m.y;
    // The left limit is applied last, so text wider than the globe starts at 1 and runs over on
    // the right.
    if (x + w > t.diameter) x = t.diameter - w - 1;
    if (x < 1) x = 1;
    if (a + y >= t.diameter) y = my - a - 1;  // no room above: below the mark
    if (y < d) y = d;
    POINTL at{x, y};
    if (VgCharStringAt(ps, &at, n, shown.data()) == VG_ERROR) Diag("Could not GCSA\n");
  }

  if (fonts) {
    // Runs after an abort too. The default set is selected first, so that no font is current when
    // its id is deleted, and the next pass can create the same ids again.
    VgSetCharSet(ps, LCID_DEFAULT);
    for (LONG id = 1; id <= made; ++id) VgDeleteSetId(ps, id);
  }
  if (completed) Diag("Marks drawn\n");
  return completed;
}

}  // namespace terrion
