// Inside the renderer: the settings a pass works from, and the overlay's drawing steps.
#pragma once

#include <atomic>
#include <vector>

#include "terrion/marks.hpp"
#include "tvxdefs.h"

namespace terrion {

// What the drawing thread copies from the settings at the start of a pass. The first group
// is compared with the previous pass to decide what to draw again.
struct Snap {
  bool lat10 = false, lat15 = false, lat30 = false, lat90 = false;  // parallels
  bool lon10 = false, lon15 = false, lon30 = false;                 // meridians
  bool polar = false, tropic = false;
  LONG gridColour = 0;
  bool markers = false, labels = false, clocks = false, clockCivil = false, clockDay = false;
  LONG marks = 0;
  LONG backColour = 0;
  LONG viewLat = 0, viewLon = 0;
  bool shading = false, sunlight = false, space = false, starlight = false;
  LONG twilight = 0, landColour = 0, waterColour = 0;
  LONG timeOffset = 0;  // GMT offset + daylight offset - USEROFFSET

  // Taken, not compared.
  bool hasZone = false;
  bool showDraw = false, idleDraw = false;
  LONG margin = 0;
  LONG clientWidth = 0, clientHeight = 0;
};

// The overlay presentation space and the globe it belongs to.
struct OverlayTarget {
  HPS ps;
  LONG r;
  LONG diameter;
  const std::atomic<bool> &abort;
};

// Each step draws in the grid colour (marks in their own colours) and returns false when
// the abort flag stopped it.
bool DrawMeridians(const OverlayTarget &t, const Snap &s);
bool DrawParallels(const OverlayTarget &t, const Snap &s);
// Draws every mark of the copy whose drawn flag is clear; the serials of the marks whose
// flag it sets are appended to drawn.
bool DrawMarks(const OverlayTarget &t, const Snap &s, MarksSnapshot &marks, std::vector<ULONG> &drawn);

}  // namespace terrion
