// The TCP/IP readiness tool: options, help text and the run (see startup/ipready.h).
#include "startup/ipready.h"

#include "startup/stackwait.h"
#include "tarvex/tx.h"

namespace startup {
namespace {

// Reads the command line in two passes, options before numbers, so their order among each other
// does not matter. The result is one wait in seconds plus the quiet and route flags, which go to
// the stack functions; the state these return becomes the exit code. Report texts follow a shared
// stream that is swapped in for the length of a run. This limit is also the largest value a USHORT
// holds.
constexpr unsigned kMaxWait = 65535;

// An empty argument is no option, since its first character is the terminator. A negative number
// such as -5 counts as an option and so never sets the wait.
bool isOption(const char *a) { return a[0] == '-' || a[0] == '/' || a[0] == '?'; }

// Digits only (at least one): the value, 65,535 when larger.
bool parseSeconds(const char *a, unsigned *value) {
  if (!*a) return false;
  unsigned v = 0;
  for (const char *p = a; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // v is at most 65,536 before the next digit, so the product and sum reach at most 655,369.
    if (v > kMaxWait) v = kMaxWait + 1;  // stays above the limit without overflowing
  }
  *value = v > kMaxWait ? kMaxWait : v;
  return true;
}

int help(FILE *out) {
  TxClearScreen();
  std::fputs(
      "  Skylane Software Distribution - TCP/IP readiness tool\n"
      "  Copyright the Skylane developers.\n"
      "  All rights reserved.\n"
      "\n",
      out);
  std::fputs("IPREADY version 1.37 :  Query INET TCP/IP Version ", out);
  std::fputs("(32-bit)\n", out);
  std::fputs(
      "  Usage:\n"
      "    IPREADY [/hH -hH ? -? /?] [/qQ -qQ] [/iI -iI] [maxwait]\n"
      "       where :\n"
      "       [maxwait]            : Maximum [0-65535] secs to wait for INET to start.\n"
      "       [/qQ -qQ]                                    : Quiet mode, no text\n"
      "       [/iI -iI]                                    : Wait for IFCONFIG and\n"
      "                                                    : ROUTE to initialize\n",
      out);
  // The codes are printed from the constants, so the help text follows a change of their values.
  std::fprintf(out, "       [/hH -hH ? -?]                               : Help message. RC=%d\n", kIpreadyHelp);
  std::fprintf(out, "       INET device driver not installed             : RC=%d\n", static_cast<int>(kStackNotLoaded));
  std::fprintf(out, "       TCP/IP v1.1   (INET R3) running              : RC=%d\n", static_cast<int>(kStackV11Ring3));
  std::fprintf(out, "       TCP/IP v1.2.x (INET R0) running              : RC=%d\n", static_cast<int>(kStackV12Ring0));
  std::fprintf(out, "       TCP/IP v2.x   (INET R0) running              : RC=%d\n", static_cast<int>(kStackV2Ring0));
  std::fprintf(out, "       VRAX   v1.x   (INET R0) running              : RC=%d\n", static_cast<int>(kStackVrax));
  std::fprintf(out, "       INET R0 Unknown Version running              : RC=%d\n", static_cast<int>(kStackUnknown));
  std::fprintf(out, "       Failed to initialize socket interface        : RC=%d\n", static_cast<int>(kStackNoSockets));
  std::fprintf(out, "       Failed to resolve IP address with nameserver : RC=%d\n", static_cast<int>(kStackNoRoute));
  std::fprintf(out, "       Failed to load TCPIPDLL.DLL                  : RC=%d\n", static_cast<int>(kStackNoLibrary));
  std::fflush(out);
  return kIpreadyHelp;
}

int run(int argc, char **argv, FILE *out) {
  unsigned maxwait = kIpreadyDefaultWait;
  BOOL quiet = FALSE, route = FALSE;
  // Options first, in order; help ends the run at once. Only the second character counts.
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!a || !isOption(a)) continue;
    // isOption has ruled out the empty string, so a[1] is at worst the terminator.
    char c = a[1];
    if (a[0] == '?' || c == '?' || c == 'h' || c == 'H') return help(out);
    if (c == 'q' || c == 'Q') quiet = TRUE;
    if (c == 'i' || c == 'I') route = TRUE;
  }
  // Then the numbers; other words are ignored, and no wait is shorter than a second.
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!a || isOption(a)) continue;
    // A word that does not parse leaves the earlier value alone, and the last number wins: 7 9
    // gives 9, 5 abc gives 5.
    parseSeconds(a, &maxwait);
    if (maxwait == 0) maxwait = 1;
  }
  // The value is the default or capped by parseSeconds, so the cast loses nothing.
  USHORT seconds = static_cast<USHORT>(maxwait);
  if (route) return WaitForRoute(seconds, quiet);
  char version[kVersionTextSize];
  StackState state = QueryStackVersion(&seconds, quiet, version);
  // Just these three states are reported here; for the others this function adds no line of its
  // own.
  if (state == kStackV12Ring0 || state == kStackV2Ring0 || state == kStackVrax) ReportStackState(quiet, state);
  return state;
}

}  // namespace

int RunIpready(int argc, char **argv, FILE *out) {
  FILE *stream = out ? out : stdout;
  // The previous stream is put back after the run, so a caller's temporary file is not used beyond
  // this call.
  FILE *old = SetStackReportStream(stream);
  int rc = run(argc, argv, stream);
  SetStackReportStream(old);
  return rc;
}

}  // namespace startup
