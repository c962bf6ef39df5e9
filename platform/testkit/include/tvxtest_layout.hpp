// Test helper: the look of a dialog (or any frame with controls) as its user sees it.
//
// A dialog looks right when every control lies inside the frame's client area (below the
// title bar and a menu bar, inside the border), no two shown controls overlap unless one is
// a group box that holds the other below its caption, and every text fits its control in
// the font the controls draw with, measured with the platform's own font metrics: a static
// text on the lines it wraps to, a group box's caption, a button's label beside its check
// box or inside its border, the line of an entry field or a spin button's field.
#pragma once

#include <string>
#include <vector>

#include "tarvex/vistrel.h"
#include "tvxtest_windows.hpp"

namespace tvxtest {

// The faults of the frame `frame` among the windows listed (listWindows), one line each:
//   id 312 "Number of triangles:": text needs 131 x 17 pels, its box is 124 x 16
// Empty when it looks right. A frame with a client window (FID_CLIENT) is checked with the
// controls inside its client.
std::vector<std::string> layoutFaults(const std::vector<ListedWindow> &windows, HWND frame);
// The same for a frame of process pid as it is now.
std::vector<std::string> layoutFaults(PID pid, HWND frame);

}  // namespace tvxtest
