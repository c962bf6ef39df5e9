// The command-line opener: runitems <folderpath | objectid | objecttitle> [options] makes
// sure the desktop shell has the OBLAUNCH server object and hands it one setup string naming
// what to open; the class does the opening inside the shell. runitems ends once the shell
// has applied the setup (after the TCP/IP wait when /tcpip asks for one) and never waits for
// the opened programs.
//
// Exit code: 1 when the shell applied the setup string, 0 when not; after the syntax text,
// the creation failure or a name too long for the setup string, the number of characters
// that message printed.
#pragma once

#include <cstdio>

namespace startup {

// Runs the tool on an argument vector (argv[0] is the program; the options are upper-cased
// in place). Texts go to out, standard output when null. Returns the exit code.
int RunItems(int argc, char **argv, FILE *out = nullptr);

}  // namespace startup
