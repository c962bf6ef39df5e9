// The TCP/IP readiness tool: ipready [options] [maxwait] waits for the TCP/IP stack (and with
// /I for the own address) and ends with the stack's state as its exit code, or 100 after
// the help text.
#pragma once

#include <cstdio>

namespace startup {

// Exit code after the help text.
constexpr int kIpreadyHelp = 100;
// Seconds to wait when the command line gives none.
constexpr unsigned kIpreadyDefaultWait = 30;

// Runs the tool on an argument vector (argv[0] is the program). Texts go to out, standard
// output when null. Returns the exit code.
int RunIpready(int argc, char **argv, FILE *out = nullptr);

}  // namespace startup
