// Values of the SET/QUERY items as QUERY and EXTRACT report them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tvxdefs.h"

namespace terrion {

// What the answers need beyond the settings: counts of the marks and fonts lists, whether
// the client window is active, and the current font's name.
struct ItemContext {
  LONG marks = 0;
  LONG clockMarks = 0;
  LONG fonts = 0;
  bool active = false;
  std::string fontName;
};

// The value of an item (any case) by the process's settings, the globe geometry and the
// context; nothing for an unknown item.
std::optional<std::string> QueryItem(std::string_view item, const ItemContext &context);

}  // namespace terrion
