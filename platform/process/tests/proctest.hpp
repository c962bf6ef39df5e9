// Shared helpers of the process family's tests.
#pragma once

#include <string>
#include <vector>

#include "tarvex/tx.h"

namespace proctest {

// Host path of the child program of the tests.
std::string helper();
// Starts the child program with these arguments (after its own name) and waits.
RESULTCODES runHelper(const std::vector<std::string> &args, APIRET *rcOut = nullptr);
// The same, with the child's standard output captured.
RESULTCODES runHelperCapture(const std::vector<std::string> &args, std::string &out);

}  // namespace proctest
