// Setup-string values of the program-object libraries.
#include "progobj/setupvalue.hpp"

#include "tarvex/vwobj.h"

namespace progobj {

std::string setupValue(const std::string &text) {
  std::string out(VwEscapeSetupValue(text.c_str(), nullptr, 0), '\0');
  VwEscapeSetupValue(text.c_str(), out.data(), static_cast<ULONG>(out.size()));
  out.pop_back();  // the NUL
  return out;
}

}  // namespace progobj
