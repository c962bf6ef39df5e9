// The command processor's work, apart from its entry so that it can be tested in-process.
#pragma once

#include <string>
#include <vector>

namespace tvxcmd {

// Splits a command line into words: blanks and tabs separate, double quotes group (and are
// dropped). Nothing else is special.
std::vector<std::string> splitLine(const std::string &line);

// Runs one command given as words; the result is its 16-bit exit code.
int run(const std::vector<std::string> &words);

// The processor's main: "/C line...", "/V command args...", or commands from standard input.
int main(int argc, char **argv);

}  // namespace tvxcmd
