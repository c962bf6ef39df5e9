// The boundary of the platform layer, checked over a source tree: code of the system
// outside platform/ reaches the host only through the layer, so it neither includes a host
// header nor calls a host function. Tests and benchmarks may.
#pragma once

#include <string>
#include <vector>

namespace hostcalls {

struct Finding {
  std::string file;  // relative to the tree's top, with '/'
  int line = 0;
  std::string what;  // the header or the call, e.g. "<unistd.h>" or "fopen"
};

// Whether a file (path relative to the top) may call the host: the platform layer itself,
// the fuzz targets (fuzz/), and every tests/ or bench/ directory of any component.
bool allowed(const std::string &relPath);

// The host headers and calls in one file's text (comments and string literals skipped).
std::vector<Finding> scanText(const std::string &relPath, const std::string &text);

// Every C and C++ source below top that is not allowed, scanned; build trees (directories
// holding a CMakeCache.txt) and hidden directories are passed over.
std::vector<Finding> scanTree(const std::string &top);

}  // namespace hostcalls
