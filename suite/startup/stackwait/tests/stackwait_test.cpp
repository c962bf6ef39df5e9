// TCP/IP stack detection and wait, driven by stack scenarios on the pinned clock: every
// state, the one seconds budget of the three waits, the 16-bit fall-back, the texts, quiet
// mode and what repeated calls keep.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "startup/stackwait.h"
#include "tarvex/tx.h"

using namespace startup;
using namespace starttest;

namespace {

// The expected texts are spelled out again here, so a changed wording in the routines makes the
// tests fail.
const char *const kNotRunning = "INET Ring 3 is not running.\nINET Ring 0 is not running.\n";
const char *const kNoSockets = "Unable to initialize socket interface or open a socket.\n";
const char *const kNoRoute = "Unable to resolve IP address with nameserver. Router not initialized?\n";
const char *const kNoLibrary = "Unable to load TCPIPDLL.DLL from LIBPATH\n";

// Builds the countdown lines for both the stack wait and the version wait, which share the word
// CNTRL. Each number is the budget before that second is taken off: {3, 2, 1} stands for three
// waits that end at zero.
std::string cntrl(std::initializer_list<int> seconds) {
  std::string s;
  for (int n : seconds) s += "Waiting for CNTRL - " + std::to_string(n) + " seconds\n";
  return s;
}

// The same for the route wait, so a test can show where one wait hands over to the next.
std::string route(std::initializer_list<int> seconds) {
  std::string s;
  for (int n : seconds) s += "Waiting for ROUTE - " + std::to_string(n) + " seconds\n";
  return s;
}

// Routes the routines' texts into a captured stream for one test.
class StackWait : public ::testing::Test {
 protected:
  // The stream is set in the constructor body, when out_ is already built.
  StackWait() { old_ = SetStackReportStream(out_.file()); }
  ~StackWait() override {
    // State 0 and quiet print nothing; the call is made for its release alone. The old stream is
    // put back before out_ is destroyed, so the routines never keep a closed one.
    ReportStackState(TRUE, 0);  // nothing stays loaded into the next test
    SetStackReportStream(old_);
  }
  Captured out_;
  FILE *old_ = nullptr;
};

// ---- QueryStackVersion: every state it gives ----

TEST_F(StackWait, QueryGivesEveryStateFromTheScenario) {
  struct Case {
    const char *what;
    std::string conf;
    USHORT seconds;
    StackState state;
    std::string out;
    // The count left in the caller's variable. It also fixes the time that must pass: for "stack
    // after 2 s", 5 given and 3 left means that the clock moved by 2.
    USHORT left;
    // The text expected in the caller's buffer, empty for states that keep none, state 3 among
    // them.
    const char *version;
  } cases[] = {
      {"no stack, no time", "tcpip.stack = none", 0, 2, kNotRunning, 0, ""},
      {"no stack within the wait", "tcpip.stack = none", 3, 2, cntrl({3, 2, 1}) + kNotRunning, 0, ""},
      {"stack after 2 s", "tcpip.stack.after = 2\ntcpip.version = 2.1", 5, 5, cntrl({5, 4}), 3, "2.1"},
      {"stack at the last second", "tcpip.stack.after = 2\ntcpip.version = 2.1", 2, 7, cntrl({2, 1}) + kNoSockets, 0,
       ""},
      {"ring 3 with no time", "tcpip.stack = ring3", 0, 4, "INET TCP/IP v1.1 Ring 3 is running.\n", 0, ""},
      {"ring 3", "tcpip.stack = ring3\ntcpip.version = 2.0", 9, 4, "INET TCP/IP v1.1 Ring 3 is running.\n", 9, ""},
      {"socket start-up fails", "tcpip.sock_init = 10106", 5, 7, kNoSockets, 5, ""},
      {"no time for the version", "tcpip.stack = ring0", 0, 7, kNoSockets, 0, ""},
      {"no socket", "tcpip.socket.after = never", 2, 7, cntrl({2, 1}) + kNoSockets, 0, ""},
      {"empty version", "tcpip.version = \"\"", 2, 7, cntrl({2, 1}) + kNoSockets, 0, ""},
      {"socket late", "tcpip.socket.after = 1\ntcpip.version = 2.0.5", 3, 5, cntrl({3}), 2, "2.0.5"},
      {"version late", "tcpip.version.after = 2\ntcpip.version = 2.0.5", 3, 5, cntrl({3, 2}), 1, "2.0.5"},
      {"1.2", "tcpip.version = 1.2.3", 5, 3, "", 5, ""},
      {"last blank then 2.2", "tcpip.version = TCP/IP 2.2", 5, 3, "", 5, ""},
      {"2.2 before the last blank", "tcpip.version = TCP/IP 2.2 beta", 5, 6,
       "An unknown INET version level TCP/IP  of TCP/IP is running on this system.\n", 5, "TCP/IP "},
      {"2.x keeps 7 characters", "tcpip.version = 2.05.12a", 5, 5, "", 5, "2.05.12"},
      {"2.", "tcpip.version = 2.", 5, 5, "", 5, "2."},
      {"unknown", "tcpip.version = 3.0", 5, 6,
       "An unknown INET version level 3.0 of TCP/IP is running on this system.\n", 5, "3.0"},
      {"unknown without a blank", "tcpip.version = X", 5, 6,
       "An unknown INET version level X of TCP/IP is running on this system.\n", 5, "X"},
      {"VRAX", "tcpip.version = VRAX-MPTN-lvl1.50.07-b", 5, 10, "", 5, "1.50.07"},
      {"VRAX, short answer", "tcpip.version = VRAX", 5, 10, "", 5, ""},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    long long t0 = clockSeconds();
    USHORT seconds = c.seconds;
    char version[kVersionTextSize];
    // Filled with a nonzero byte, so an empty version shows that the routine cleared the buffer
    // and did not merely leave it alone.
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(QueryStackVersion(&seconds, FALSE, version), c.state) << c.what;
    EXPECT_EQ(out_.take(), c.out) << c.what;
    EXPECT_EQ(seconds, c.left) << c.what;
    // Ties the countdown to the clock: a second counted but not slept, or slept but not counted,
    // would fail here.
    EXPECT_EQ(clockSeconds() - t0, c.seconds - c.left) << c.what << ": one second per second counted";
    EXPECT_EQ(std::string(version), c.version) << c.what;
    // The three states that are returned without a report, and hence without the release that a
    // report brings.
    bool kept = c.state == 3 || c.state == 5 || c.state == 10;
    EXPECT_EQ(loaded("TCP32DLL"), kept) << c.what;
    EXPECT_EQ(loaded("SO32DLL"), kept) << c.what;
    // The 32-bit pair loads in these cases, so the fall-back must not have been tried.
    EXPECT_FALSE(loaded("TCPIPDLL")) << c.what;
    // Lets the libraries of states 3, 5 and 10 go before the next case sets up its own machine.
    ReportStackState(TRUE, c.state);
  }
}

TEST_F(StackWait, NoLoadableSocketLibraryGives9) {
  tvxtest::EmulatedRoot root;
  // The root has to exist first, because the damaged files are written into it before the library
  // path is pointed at them.
  root.conf(brokenLibraries(root, {"TCP32DLL", "SO32DLL", "TCPIPDLL"}));
  USHORT seconds = 4;
  char version[kVersionTextSize];
  EXPECT_EQ(QueryStackVersion(&seconds, FALSE, version), 9);
  EXPECT_EQ(out_.take(), kNoLibrary);
  // The stack is found at once and a failed load is not retried, so the budget is untouched.
  EXPECT_EQ(seconds, 4);
  EXPECT_FALSE(loaded("TCP32DLL"));
  EXPECT_FALSE(loaded("SO32DLL"));
  EXPECT_FALSE(loaded("TCPIPDLL"));
  // Without a seconds count nothing waits.
  EXPECT_EQ(QueryStackVersion(nullptr, FALSE, nullptr), 9);
}

// ---- Reports ----

TEST_F(StackWait, ReportsUseTheKeptVersionTextAndReleaseTheLibraries) {
  struct Case {
    const char *version;
    StackState state;
    const char *text;
  } cases[] = {
      {"2.05.12a", 5, "INET TCP/IP v2.05.12 Ring 0 is running.\n"},
      {"1.2.3", 3, "INET TCP/IP v1.2.x Ring 0 is running.\n"},
      {"VRAX", 10, "INET VRAX Ring 0 is running.\n"},
      {"VRAX-MPTN-lvl1.50.07-b", 10, "INET VRAX v1.50.07 Ring 0 is running.\n"},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(std::string("tcpip.version = ") + c.version);
    // One second is enough: the version comes at the first question, and zero would end as state 7
    // without asking.
    USHORT seconds = 1;
    char version[kVersionTextSize];
    ASSERT_EQ(QueryStackVersion(&seconds, FALSE, version), c.state) << c.version;
    // Makes sure there is something to release, or the checks after the report would prove
    // nothing.
    ASSERT_TRUE(loaded("SO32DLL"));
    ReportStackState(FALSE, c.state);
    // The query itself printed nothing for these states, so the captured text is the report's
    // alone. "2.05.12a" shows up in it cut to seven characters.
    EXPECT_EQ(out_.take(), c.text) << c.version;
    EXPECT_FALSE(loaded("TCP32DLL"));
    EXPECT_FALSE(loaded("SO32DLL"));
  }
  // A state reported with no version text kept (a new call clears the last one).
  tvxtest::EmulatedRoot root("tcpip.stack = none");
  // This call clears the version text left by the last case, so the reports below take their
  // wording without a version. With no seconds given it does not wait either.
  ASSERT_EQ(QueryStackVersion(nullptr, TRUE, nullptr), 2);
  for (auto [state, text] : std::vector<std::pair<StackState, const char *>>{
           {5, "INET TCP/IP v2.0.x Ring 0 is running.\n"},
           {6, "An unknown INET version level of TCP/IP is running on this system.\n"},
           {10, "INET VRAX Ring 0 is running.\n"},
           {7, kNoSockets},
           {8, kNoRoute},
           {9, kNoLibrary},
           {2, kNotRunning},
           {0, ""},
           {1, ""},
           {11, ""},
           {100, ""}}) {
    // The state is passed directly, without a query that found it: the text depends on the number
    // and the kept version only. Numbers outside 2 to 10 must print nothing.
    ReportStackState(FALSE, state);
    EXPECT_EQ(out_.take(), text) << state;
  }
}

// ---- WaitForRoute and the shared seconds budget ----

TEST_F(StackWait, OneBudgetServesTheStackVersionAndRouteWaits) {
  // The stack comes at 3 s, its version at 5 s, the own address resolves at 8 s.
  const std::string conf = "tcpip.stack.after = 3\ntcpip.version.after = 5\ntcpip.resolve.after = 8";
  struct Case {
    USHORT seconds;
    StackState state;
    std::string out;
    // Seconds that pass on the clock. It can be one less than the number of waiting lines, because
    // a route wait that fails does not sleep after its last line.
    long long slept;
  } cases[] = {
      {10, 5, cntrl({10, 9, 8, 7, 6}) + route({5, 4, 3}) + "INET TCP/IP v2.0.0 Ring 0 is running.\n", 8},
      {9, 5, cntrl({9, 8, 7, 6, 5}) + route({4, 3, 2}) + "INET TCP/IP v2.0.0 Ring 0 is running.\n", 8},
      // Out of time in the route wait: no sleep after the last second.
      {8, 8, cntrl({8, 7, 6, 5, 4}) + route({3, 2, 1}) + kNoRoute, 7},
      {7, 8, cntrl({7, 6, 5, 4, 3}) + route({2, 1}) + kNoRoute, 6},
      {6, 8, cntrl({6, 5, 4, 3, 2}) + route({1}) + kNoRoute, 5},
      // Out of time in the version wait.
      {5, 7, cntrl({5, 4, 3, 2, 1}) + kNoSockets, 5},
      {4, 7, cntrl({4, 3, 2, 1}) + kNoSockets, 4},
      // The stack comes with the last second: no time is left for the version.
      {3, 7, cntrl({3, 2, 1}) + kNoSockets, 3},
      // Out of time in the stack wait.
      {2, 2, cntrl({2, 1}) + kNotRunning, 2},
      {0, 2, kNotRunning, 0},
  };
  // With 10 seconds, three go to the stack (10, 9, 8), two to the version (7, 6) and three to the
  // route (5, 4, 3): eight lines and eight sleeps. With 8 seconds, the route gets 3, 2 and 1, the
  // last without a sleep, so it gives up at 7 s, before the address would resolve.
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(conf);
    long long t0 = clockSeconds();
    EXPECT_EQ(WaitForRoute(c.seconds, FALSE), c.state) << c.seconds;
    EXPECT_EQ(out_.take(), c.out) << c.seconds;
    EXPECT_EQ(clockSeconds() - t0, c.slept) << c.seconds;
    // Holds for success and failure alike, since every outcome in this table ends in a report.
    EXPECT_FALSE(loaded("TCP32DLL")) << c.seconds;
    EXPECT_FALSE(loaded("SO32DLL")) << c.seconds;
  }
}

TEST_F(StackWait, RouteWaitForVersion12) {
  tvxtest::EmulatedRoot root("tcpip.version = 1.2.1\ntcpip.resolve.after = 2");
  // Version 1.2 takes the route wait as 2.x does. The lookups at 0 s and 1 s fail and print 30 and
  // 29, the one at 2 s succeeds, and only then is the state reported.
  EXPECT_EQ(WaitForRoute(30, FALSE), 3);
  EXPECT_EQ(out_.take(), route({30, 29}) + "INET TCP/IP v1.2.x Ring 0 is running.\n");
}

TEST_F(StackWait, RouteIsNotLookedForUnlessTheStackIs12Or2x) {
  struct Case {
    const char *what;
    std::string conf;
    USHORT seconds;
    StackState state;
    std::string out;
  } cases[] = {
      {"no stack", "tcpip.stack = none", 2, 2, cntrl({2, 1}) + kNotRunning},
      {"ring 3", "tcpip.stack = ring3", 2, 4, "INET TCP/IP v1.1 Ring 3 is running.\n"},
      {"unknown", "tcpip.version = 4.1", 2, 6,
       "An unknown INET version level 4.1 of TCP/IP is running on this system.\n"},
      {"no sockets", "tcpip.sock_init = 1", 2, 7, kNoSockets},
      {"VRAX", "tcpip.version = VRAX-MPTN-lvl1.50.07", 2, 10, ""},
  };
  for (const Case &c : cases) {
    // The address never resolves, so a route wait entered by mistake would show up as ROUTE lines
    // and state 8.
    tvxtest::EmulatedRoot root(c.conf + "\ntcpip.resolve.after = never");
    long long t0 = clockSeconds();
    EXPECT_EQ(WaitForRoute(c.seconds, FALSE), c.state) << c.what;
    EXPECT_EQ(out_.take(), c.out) << c.what;
    // The case without a stack is left out because it does sleep, for its whole budget of 2
    // seconds.
    if (c.state != 2) {
      EXPECT_EQ(clockSeconds(), t0) << c.what;
    }
    // State 10 comes back with the libraries still loaded; the others released them.
    EXPECT_EQ(loaded("SO32DLL"), c.state == 10) << c.what;
  }
  tvxtest::EmulatedRoot root("tcpip.resolve.after = never");
  // Damaging TCP32DLL alone is enough to lose the 32-bit pair, as both halves must load; TCPIPDLL
  // is damaged too so that the fall-back fails as well.
  root.conf(brokenLibraries(root, {"TCP32DLL", "TCPIPDLL"}));
  EXPECT_EQ(WaitForRoute(2, FALSE), 9);
  EXPECT_EQ(out_.take(), kNoLibrary);
}

// ---- Fall-back to the 16-bit library ----

TEST_F(StackWait, A32BitPairMissingAnEntryFallsBackToTheSixteenBitLibrary) {
  tvxtest::EmulatedRoot root("tcpip.version = VRAX-MPTN-lvl1.50.07");
  // The version entry is the last one to be bound, so by the time it is found missing both
  // libraries are loaded and both must be let go.
  root.conf(noVersionSo32());
  EXPECT_FALSE(LoadSockets32());
  EXPECT_FALSE(loaded("TCP32DLL")) << "a half-bound pair is let go";
  EXPECT_FALSE(loaded("SO32DLL"));

  char version[kVersionTextSize];
  USHORT seconds = 5;
  EXPECT_EQ(QueryStackVersion(&seconds, FALSE, version), 10);
  EXPECT_STREQ(version, "1.50.07");
  // The query tried the pair again, failed in the same way and went on to TCPIPDLL, which state 10
  // leaves loaded.
  EXPECT_TRUE(loaded("TCPIPDLL"));
  EXPECT_FALSE(loaded("TCP32DLL"));
  EXPECT_FALSE(loaded("SO32DLL"));
  ReportStackState(FALSE, 10);
  EXPECT_EQ(out_.take(), "INET VRAX v1.50.07 Ring 0 is running.\n");
  EXPECT_FALSE(loaded("TCPIPDLL"));
}

TEST_F(StackWait, TheSixteenBitLibraryWaitsForTheRouteToo) {
  struct Case {
    const char *what;
    // A function instead of a ready string, because the damaged files can be written only once the
    // case's own root exists.
    std::string (*libraries)(const tvxtest::EmulatedRoot &);
  } cases[] = {
      {"SO32DLL lacks an entry", [](const tvxtest::EmulatedRoot &) { return noVersionSo32(); }},
      {"TCP32DLL cannot load", [](const tvxtest::EmulatedRoot &r) { return brokenLibraries(r, {"TCP32DLL"}); }},
      {"SO32DLL cannot load", [](const tvxtest::EmulatedRoot &r) { return brokenLibraries(r, {"SO32DLL"}); }},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(
        "tcpip.version.after = 1\ntcpip.version = 2.0.7\ntcpip.resolve.after = 3\ntcpip.hostid = 10.9.8.7");
    root.conf(c.libraries(root));
    // Of the 6 seconds, one goes to the version and two to the route, which resolves at 3 s: the
    // lines are 6, then 5 and 4. The pace is the same as with the 32-bit pair.
    EXPECT_EQ(WaitForRoute(6, FALSE), 5) << c.what;
    EXPECT_EQ(out_.take(), cntrl({6}) + route({5, 4}) + "INET TCP/IP v2.0.7 Ring 0 is running.\n") << c.what;
    EXPECT_FALSE(loaded("TCPIPDLL")) << c.what;
    EXPECT_FALSE(loaded("TCP32DLL")) << c.what;
  }
  // The 16-bit failures give the same states as the 32-bit ones.
  tvxtest::EmulatedRoot root("tcpip.sock_init = 10050");
  root.conf(noVersionSo32());
  // Start-up fails with a nonzero 16-bit result, which must survive the conversion in sockInit and
  // end as state 7 without any wait.
  EXPECT_EQ(WaitForRoute(6, FALSE), 7);
  EXPECT_EQ(out_.take(), kNoSockets);
}

TEST_F(StackWait, LoadingTheSixteenBitLibraryLetsThe32BitPairGo) {
  tvxtest::EmulatedRoot root;
  EXPECT_TRUE(LoadSockets32());
  EXPECT_TRUE(loaded("TCP32DLL"));
  // Each loader first releases what is held, whichever kind it is, so switching back and forth
  // leaves only the latest choice loaded.
  EXPECT_TRUE(LoadSockets16());
  EXPECT_TRUE(loaded("TCPIPDLL"));
  EXPECT_FALSE(loaded("TCP32DLL"));
  EXPECT_FALSE(loaded("SO32DLL"));
  EXPECT_TRUE(LoadSockets32());
  EXPECT_FALSE(loaded("TCPIPDLL"));
  ReportStackState(TRUE, 5);
  EXPECT_FALSE(loaded("TCP32DLL"));
  EXPECT_EQ(out_.take(), "");
  // Done after the release, so that the next load has to read the damaged file and cannot succeed
  // on a copy still in the process.
  root.conf(brokenLibraries(root, {"TCPIPDLL"}));
  EXPECT_FALSE(LoadSockets16());
  EXPECT_FALSE(loaded("TCPIPDLL"));
}

// ---- Quiet mode ----

TEST_F(StackWait, QuietPrintsNothingButStillReleases) {
  const char *confs[] = {
      "tcpip.stack = none",
      "tcpip.stack = ring3",
      "tcpip.sock_init = 5",
      "tcpip.socket.after = never",
      "tcpip.version = 3.1",
      "tcpip.version = 2.0\ntcpip.stack.after = 2\ntcpip.resolve.after = never",
      "tcpip.version = 1.2\ntcpip.resolve.after = 1",
      "tcpip.version = VRAX-MPTN-lvl1.50.07",
  };
  for (const char *conf : confs) {
    tvxtest::EmulatedRoot root(conf);
    // The scenarios end in different states, from no stack to an unresolved route, and none may
    // print. Only state 10 comes back with libraries held.
    StackState s = WaitForRoute(4, TRUE);
    EXPECT_EQ(out_.take(), "") << conf;
    EXPECT_EQ(loaded("SO32DLL"), s == 10) << conf;
    USHORT seconds = 4;
    char version[kVersionTextSize];
    // Called directly this time, so states 3 and 5 also come back with the libraries loaded;
    // WaitForRoute would have reported them and let go. That is why the check below allows three
    // states where the one above allows one.
    s = QueryStackVersion(&seconds, TRUE, version);
    EXPECT_EQ(out_.take(), "") << conf;
    EXPECT_EQ(loaded("SO32DLL"), s == 3 || s == 5 || s == 10) << conf;
    ReportStackState(TRUE, s);
    EXPECT_EQ(out_.take(), "") << conf;
    EXPECT_FALSE(loaded("SO32DLL")) << conf;
  }
}

// ---- Repeated calls ----

size_t entriesIn(const char *dir) {
  // The count includes "." and "..", and for the descriptor directory also the one opened to read
  // it. These extras are the same each time, so only a comparison of two counts means something. A
  // directory that cannot be opened counts as 0.
  size_t n = 0;
  if (DIR *d = ::opendir(dir)) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Mappings of the process whose path contains one of the words.
size_t mappingsOf(std::initializer_list<const char *> words) {
  std::ifstream in("/proc/self/maps");
  std::string line;
  size_t n = 0;
  while (std::getline(in, line))
    for (const char *w : words)
      if (line.find(w) != std::string::npos) {
        ++n;
        // A line is counted once even when several words match it.
        break;
      }
  return n;
}

// Host descriptors, shared blocks and socket libraries mapped into the process.
struct Footprint {
  // The member initializers do the measuring, so declaring a Footprint takes the snapshot at that
  // point.
  size_t fds = entriesIn("/proc/self/fd");
  size_t maps = mappingsOf({"/run/shm/", "libtcp32dll", "libso32dll", "libtcpipdll"});
};

// Drops one load of a module; true when that unloaded it.
bool lastLoad(const char *module) {
  // Works by dropping one load: a module loaded twice would still be there afterwards and give
  // false. It changes what it measures, so it belongs after the other checks.
  HMODULE h = 0;
  if (TxQueryModuleHandle(module, &h) != NO_ERROR) return false;
  TxFreeModule(h);
  return !loaded(module);
}

// The stack's named block is held by the routines at most once: after the test's own access
// and one more release it is gone from the process.
bool heldOnce(const char *name) {
  // The test's own access makes two when the routines hold one, and the two releases bring it to
  // none. Had the routines held two, one would remain and the block would still show as shared.
  // The routines' own hold is gone afterwards; their next query notices this through stillMapped.
  PVOID p = nullptr;
  if (TxGetNamedSharedMem(&p, name, PAG_READ) != NO_ERROR) return false;
  TxFreeMem(p);
  TxFreeMem(p);
  ULONG cb = 1, flags = 0;
  return TxQueryMem(p, &cb, &flags) == NO_ERROR && !(flags & PAG_SHARED);
}

TEST_F(StackWait, AHundredCallsHoldNoMoreThanOne) {
  struct Case {
    const char *what;
    std::string conf;
    bool use16;
    StackState state;
    // What must still be loaded after the last call, with null for an unused place. Only state 10
    // returns without releasing.
    const char *keptModules[2];
  } cases[] = {
      {"VRAX keeps the 32-bit pair", "tcpip.version = VRAX-MPTN-lvl1.50.07", false, 10, {"TCP32DLL", "SO32DLL"}},
      {"VRAX keeps TCPIPDLL", "tcpip.version = VRAX-MPTN-lvl1.50.07", true, 10, {"TCPIPDLL", nullptr}},
      {"2.x through the route", "tcpip.version = 2.0.1", false, 5, {nullptr, nullptr}},
      {"2.x through TCPIPDLL", "tcpip.version = 2.0.1", true, 5, {nullptr, nullptr}},
      {"ring 3", "tcpip.stack = ring3", false, 4, {nullptr, nullptr}},
      {"no sockets", "tcpip.socket.after = never", false, 7, {nullptr, nullptr}},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    if (c.use16) root.conf(noVersionSo32());
    // The first call takes what is kept for good, such as the shared block, so the snapshot after
    // it is the level the other 99 calls must not exceed.
    ASSERT_EQ(WaitForRoute(3, TRUE), c.state) << c.what;
    Footprint one;
    // Two fresh 16-bit aliases around the 99 calls: they follow each other when the calls
    // added none.
    static char region[(2 * std::size(cases) + 2) * 0x10000];
    // Each case gets two slots of 64 KB that no other case uses, so both aliases are new ones:
    // case 0 takes slots 1 and 2, case 5 takes 11 and 12 of the 14.
    size_t k = static_cast<size_t>(&c - cases);
    PTR16 before = TxFlatToFar16(region + (2 * k + 1) * 0x10000);
    for (int i = 1; i < 100; ++i) ASSERT_EQ(WaitForRoute(3, TRUE), c.state) << c.what << " call " << i + 1;
    Footprint hundred;
    EXPECT_EQ(hundred.fds, one.fds) << c.what;
    EXPECT_EQ(hundred.maps, one.maps) << c.what;
    PTR16 after = TxFlatToFar16(region + (2 * k + 2) * 0x10000);
    // Neighbouring selectors differ by 8. A single alias made by the calls in between would push
    // the second one further away.
    EXPECT_EQ(SELECTOROF(after), SELECTOROF(before) + 8) << c.what;
    for (const char *m : c.keptModules) {
      if (m) {
        // One release must unload the module, although a hundred calls have loaded it.
        EXPECT_TRUE(lastLoad(m)) << c.what << ": " << m << " loaded once";
      }
    }
    for (const char *m : {"TCP32DLL", "SO32DLL", "TCPIPDLL"}) EXPECT_FALSE(loaded(m)) << c.what << ": " << m;
    // Comes last because it takes away the routines' hold on the block, which would disturb the
    // mapping counts above.
    EXPECT_TRUE(heldOnce("\\SHAREMEM\\INETXXX")) << c.what;
    if (c.state == 4) {
      EXPECT_TRUE(heldOnce("\\SHAREMEM\\MAILBOX")) << c.what;
    }
  }
}

TEST_F(StackWait, HostSocketsAreClosedAgainEveryCall) {
  tvxtest::EmulatedRoot root;  // no scenario: real host sockets
  char version[kVersionTextSize];
  USHORT seconds = 1;
  ASSERT_EQ(QueryStackVersion(&seconds, TRUE, version), 5);
  // The libraries are released before the snapshot, so it holds only what stays after a complete
  // round of query and report.
  ReportStackState(TRUE, 5);
  Footprint one;
  for (int i = 0; i < 99; ++i) {
    // Set anew for each round, because the query counts down the caller's variable.
    seconds = 1;
    ASSERT_EQ(QueryStackVersion(&seconds, TRUE, version), 5);
    ReportStackState(TRUE, 5);
  }
  // A new snapshot is taken for each comparison, after all 99 rounds.
  EXPECT_EQ(Footprint().fds, one.fds);
  EXPECT_EQ(Footprint().maps, one.maps);
}

TEST_F(StackWait, CallersOnSeveralThreadsTakeTurns) {
  tvxtest::EmulatedRoot root("tcpip.version = 2.0.3\ntcpip.stack = ring0");
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read only after
  // the joins. Failures are counted here and checked on the main thread.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      // Had two callers mixed, one could have released the libraries or cleared the answer under
      // the other, and a state other than 5 would come back.
      for (int i = 0; i < 25; ++i)
        if (WaitForRoute(5, TRUE) != 5) ++wrong[t];
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
  // Each call ended in a report, so whichever thread came last has left nothing loaded.
  EXPECT_FALSE(loaded("SO32DLL"));
}

}  // namespace
