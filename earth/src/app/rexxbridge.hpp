// What the REXX host (rexxhost.cpp, in the interpreter's types) asks of the program, in
// plain types: the interpreter's header and the platform's cannot share a source.
#pragma once

#include <string>

namespace terrion::app::rx {

long doCommand(const char *text);
// A line to the diagnostic queue as "%s\n"; diag() only in DIAG mode.
void diagLine(const char *text);
bool diagOn();
// ReportResult with a finished text.
void report(const char *text);
// UM_MACROSTART / UM_MACROEND to the client.
void postMacroStart();
void postMacroEnd();
// The halt flag of a macro depth (1 ... 10).
bool macroHalted(int depth);
// The value of a QUERY item; false for an unknown one (reported there).
bool queryItem(const std::string &item, std::string &value);
// Stops the enclosing macro of the calling thread (the platform's halt of itself).
void haltSelf();

}  // namespace terrion::app::rx
