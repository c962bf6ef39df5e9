// The globe renderer: the planet seen from the side, turned about its polar axis, with
// optional insets seen from above the north pole and from below the south pole, drawn from
// flat-coloured triangles with back-face culling.
//
// A picture is drawn into the worker's own pel buffer and then handed whole to each target
// (an off-screen frame, the window, or both), so every target shows the same pels.
#pragma once

#include <vector>

#include "globe/terrain.hpp"

// Centres and radii of one picture (pels, origin lower left).
struct GlobeLayout {
  double rG = 0, Gx = 0, Gy = 0;          // globe radius and centre
  double rN = 0, bN = 0, Nx = 0, Ny = 0;  // north inset radius, box half-size and centre
  double rS = 0, bS = 0, Sx = 0, Sy = 0;  // south inset
};
GlobeLayout LayoutGlobe(LONG cx, LONG cy, const GlobeSettings &settings);

// An off-screen presentation space: a memory device context, a presentation space in pels
// with RGB colours and a bitmap of its size selected into it.
struct OffscreenPs {
  HDC hdc = 0;
  HPS hps = 0;
  HBITMAP hbm = 0;
  LONG cx = 0, cy = 0;
  // False (with nothing left made) when any step fails.
  bool Make(HAB hab, LONG width, LONG height, USHORT bitCount);
  void Destroy();
};

// Pels 0x00RRGGBB of a cx x cy picture, bottom row first, and the bitmap through which a
// finished picture goes to a target that cannot take its pels directly.
struct Picture {
  LONG cx = 0, cy = 0;
  std::vector<ULONG> pels;

  Picture() = default;
  Picture(const Picture &) = delete;
  Picture &operator=(const Picture &) = delete;
  ~Picture() { ReleaseStage(); }

  void Reset(LONG width, LONG height);
  ULONG At(LONG x, LONG y) const {
    return pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
  }
  // The box between two corners, both included, clipped to the picture.
  void Box(LONG x0, LONG y0, LONG x1, LONG y1, ULONG colour);
  // Its one-pel outline.
  void Outline(LONG x0, LONG y0, LONG x1, LONG y1, ULONG colour);

  // Copies the pels into each target (a presentation space or 0) at its origin.
  void Show(HPS hpsFrame, HPS hpsWindow);
  // Frees the staging bitmap, its presentation space and device context.
  void ReleaseStage();

 private:
  OffscreenPs stage_;
};

// The colour of a normalised height t (0..1) on the ramp from deep sea to ice.
ULONG RampColour(double t);

// Fills the triangle row by row in the colour of t: the rows from the lowest point up to
// (not including) the middle one, then from the middle one to the highest. A triangle
// whose points share one row draws nothing; one whose two upper points share a row leaves
// that row out.
void FillTriangle(Picture &picture, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3, double t);

// Draws the planet into the picture (already of the window's size): height range, clear,
// globe, insets. Looks at interruptRequest at every vertex of the height range and every
// triangle, and returns false at once when it is set; *cleared tells whether the picture
// was cleared before that (so that it holds a picture to show).
bool DrawGlobe(const GlobeFlag &interrupt, const GlobeSettings &settings, TerrainVertex **const tables[kFaces], int n,
               double angle, Picture &picture, bool *cleared);

// Draws one picture for the client window's current size and copies it into the frame's
// and the window's presentation space (either may be 0). False when interrupted (what
// was drawn is still shown).
bool RenderGlobe(GlobeOptions &options, const GlobeSettings &settings, HPS hpsFrame, HPS hpsWindow,
                 TerrainVertex **const tables[kFaces], int n, double angle, Picture &picture);
