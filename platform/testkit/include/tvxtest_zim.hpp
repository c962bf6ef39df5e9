// Test helper: the object model's error code that a piece of code raises.
#pragma once

#include "tarvex/zim.h"

namespace tvxtest {

struct ZimFault {
  LONG code;
};

inline void throwZimFault(LONG code, PCSZ, LONG) { throw ZimFault{code}; }

// Runs f and gives the ZIMError code it raised (0 for none).
template <typename F>
LONG zimErrorOf(F f) {
  ZIMERRORHANDLER old = zimSetErrorHandler(&throwZimFault);
  LONG code = 0;
  try {
    f();
  } catch (const ZimFault &z) {
    code = z.code;
  }
  zimSetErrorHandler(old);
  return code;
}

}  // namespace tvxtest
