// A caller's text pasted into a setup string as one value.
#pragma once

#include <string>

namespace progobj {

// The value with ";" and "^" escaped (VwEscapeSetupValue), so that the shell reads it back
// as it stands and it can add no keyword.
std::string setupValue(const std::string &text);

}  // namespace progobj
