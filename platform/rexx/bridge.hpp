// What the REXX start (rexx.cpp, in the interpreter's types) asks of the rest of the layer,
// in plain types: the two cannot share a translation unit.
#pragma once

#include <string>

namespace tvx::rexx {

// The host path of a platform path; false when it cannot be resolved.
bool hostPath(const char *path, std::string &host);
// The calling thread's platform id.
unsigned long threadId();

}  // namespace tvx::rexx
