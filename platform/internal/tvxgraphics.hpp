// Graphics as the other families of the layer see it (the window manager and its
// controls, the shell).
//
// Presentation spaces belong to graphics: one table, one kind of HPS. When the library
// loads, graphics installs its presentation-space provider into the window manager
// (tvx::wm::setPsProvider), so VwGetPS, VwBeginPaint, VwGetScreenPS, VwReleasePS,
// VwFillRect and VwDrawPointer work on graphics' presentation spaces, and every Vg* call
// works on the presentation spaces they hand out. The provider's calls must not be made
// with the window manager's lock held: drawing asks the window manager for the window's
// draw target.
#pragma once

#include <cstdint>
#include <vector>

#include "tvxdefs.h"
#include "tvxwindow.hpp"

namespace tvx::gfx {

// The provider graphics installs (for a window manager that wants to install it itself).
wm::PsProvider &psProvider();

// A 24-bit bitmap of cx x cy pels (0x00RRGGBB, bottom row first); 0 on failure.
HBITMAP bitmapFromPels(int32_t cx, int32_t cy, const uint32_t *pels);
// The pels of a bitmap as 0x00RRGGBB, bottom row first.
bool bitmapPels(HBITMAP hbm, int32_t &cx, int32_t &cy, std::vector<uint32_t> &pels);

}  // namespace tvx::gfx
