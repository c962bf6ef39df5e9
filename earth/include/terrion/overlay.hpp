// Rules of the overlay that are plain arithmetic: the spacing of grid dots and the clock
// texts shown at marks.
#pragma once

#include <string>

#include "tvxdefs.h"

namespace terrion {

// Degrees between dots along a grid line: 5 below a diameter of 180 pels, 2 below 360,
// else 1.
LONG DotSpacing(LONG diameter);

// The clock text of a mark, with its trailing blank: K = clock + time of day - time offset
// (the time of day at UTC plus the mark's offset). K below 0 wraps once to the day before
// ("-"), above 86400 to the day after ("+"); with daySign off no sign is shown. 24-hour form
// "%02li:%02li%s " (19:00- ), or civil "%li:%02li<am|pm><sign> " (7:00pm- ). An offset far
// outside one day may leave K outside 0 ... 86400 after the single wrap; the text then
// shows the hours and minutes that K gives.
std::string ClockText(LONG clock, LONG timeOfDay, LONG timeOffset, bool civil, bool daySign);

}  // namespace terrion
