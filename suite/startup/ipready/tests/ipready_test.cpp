// The ipready tool: its options, help text, result lines and exit codes, in process and as a
// child started through the platform.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "startup/ipready.h"
#include "startup/stackwait.h"
#include "tarvex/tx.h"

using namespace startup;
using namespace starttest;

namespace {

// Runs the tool against emulated roots whose settings say when the stack, its version and the name
// lookup become available, then compares exit code, exact output and elapsed seconds. Most cases
// call the tool in process through the fixture, and the last test starts the built program as a
// child. Expected codes are largely written as plain numbers, so a changed constant shows up as a
// failure. Each case makes its root before it reads the clock and runs the tool.
const char *const kNotRunning = "INET Ring 3 is not running.\nINET Ring 0 is not running.\n";

// The codes are literal here while the tool prints them from its constants, so renumbering a state
// breaks this comparison.
const std::string kHelp =
    "  Skylane Software Distribution - TCP/IP readiness tool\n"
    "  Copyright the Skylane developers.\n"
    "  All rights reserved.\n"
    "\n"
    "IPREADY version 1.37 :  Query INET TCP/IP Version (32-bit)\n"
    "  Usage:\n"
    "    IPREADY [/hH -hH ? -? /?] [/qQ -qQ] [/iI -iI] [maxwait]\n"
    "       where :\n"
    "       [maxwait]            : Maximum [0-65535] secs to wait for INET to start.\n"
    "       [/qQ -qQ]                                    : Quiet mode, no text\n"
    "       [/iI -iI]                                    : Wait for IFCONFIG and\n"
    "                                                    : ROUTE to initialize\n"
    "       [/hH -hH ? -?]                               : Help message. RC=100\n"
    "       INET device driver not installed             : RC=2\n"
    "       TCP/IP v1.1   (INET R3) running              : RC=4\n"
    "       TCP/IP v1.2.x (INET R0) running              : RC=3\n"
    "       TCP/IP v2.x   (INET R0) running              : RC=5\n"
    "       VRAX   v1.x   (INET R0) running              : RC=10\n"
    "       INET R0 Unknown Version running              : RC=6\n"
    "       Failed to initialize socket interface        : RC=7\n"
    "       Failed to resolve IP address with nameserver : RC=8\n"
    "       Failed to load TCPIPDLL.DLL                  : RC=9\n";

// Builds the countdown of count lines beginning at from: waiting("ROUTE", 10, 2) gives a line with
// 10 seconds and one with 9.
std::string waiting(const char *what, unsigned from, unsigned count) {
  std::string s;
  for (unsigned i = 0; i < count; ++i)
    s += std::string("Waiting for ") + what + " - " + std::to_string(from - i) + " seconds\n";
  return s;
}

// A file that cannot be opened reads as an empty string, so a missing log fails a comparison with
// expected text.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Turns a list of strings into an argument vector and captures the tool's texts. Tests call
// out_.take() after each run, so that one case's output is not compared with the next one's.
class Ipready : public ::testing::Test {
 protected:
  // Runs the tool in process; its texts go to out_.
  int run(std::vector<std::string> args) {
    // The name goes in before the pointers are collected, because inserting moves the strings and
    // would leave such pointers dangling.
    args.insert(args.begin(), "ipready");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    // The vector ends with a null pointer as for main, and the count passed below leaves it out.
    argv.push_back(nullptr);
    return RunIpready(static_cast<int>(args.size()), argv.data(), out_.file());
  }
  Captured out_;
};

TEST_F(Ipready, MaxwaitFromTheCommandLine) {
  // The stack comes after a second: the first waiting line shows the whole budget.
  struct Case {
    std::vector<std::string> args;
    // The budget expected in the first line. 12abc is dropped as a whole rather than read as 12,
    // so the default of 30 stays, and 0 is raised to 1.
    unsigned maxwait;
  } cases[] = {
      {{}, 30},
      {{"0"}, 1},
      {{"000"}, 1},
      {{"12"}, 12},
      {{"65535"}, 65535},
      {{"65536"}, 65535},
      {{"99999999999999999999999999"}, 65535},
      {{"abc"}, 30},
      {{"/x"}, 30},
      {{"12abc"}, 30},
      {{"-5"}, 30},
      {{"/"}, 30},
      {{""}, 30},
      {{"7", "9"}, 9},
      {{"5", "abc"}, 5},
      {{"0", "abc"}, 1},
      {{"abc", "0"}, 1},
      {{"0", "4"}, 4},
      {{"4", "/z"}, 4},
  };
  for (const Case &c : cases) {
    std::string what;
    for (auto &a : c.args) what += "[" + a + "]";
    tvxtest::EmulatedRoot root("tcpip.stack.after = 1");
    long long t0 = clockSeconds();
    std::string expected = waiting("CNTRL", c.maxwait, 1);
    if (c.maxwait == 1) {  // the one second went on the stack: none is left for the version
      EXPECT_EQ(run(c.args), kStackNoSockets) << what;
      expected += "Unable to initialize socket interface or open a socket.\n";
    } else {
      EXPECT_EQ(run(c.args), kStackV2Ring0) << what;
      expected += "INET TCP/IP v2.0.0 Ring 0 is running.\n";
    }
    EXPECT_EQ(out_.take(), expected) << what;
    // The stack's arrival ends the wait, so one second passes whether the budget is 1 or 65,535.
    EXPECT_EQ(clockSeconds() - t0, 1) << what;
  }
}

TEST_F(Ipready, QuietOptionsAndTheirWait) {
  // No stack: the tool waits its whole budget and prints nothing.
  struct Case {
    std::vector<std::string> args;
    // Seconds the run should take. /Quiet and -qx count as /q because of their second character,
    // /z changes nothing, and a wait of 0 still lasts one second.
    unsigned waited;
  } cases[] = {
      {{"/q", "4"}, 4}, {{"4", "-Q"}, 4}, {{"/Quiet", "3"}, 3}, {{"-qx", "/z", "2"}, 2}, {{"/q", "0"}, 1}, {{"/q"}, 30},
  };
  for (const Case &c : cases) {
    std::string what;
    for (auto &a : c.args) what += "[" + a + "]";
    tvxtest::EmulatedRoot root("tcpip.stack = none");
    long long t0 = clockSeconds();
    EXPECT_EQ(run(c.args), kStackNotLoaded) << what;
    EXPECT_EQ(out_.take(), "") << what;
    EXPECT_EQ(clockSeconds() - t0, static_cast<long long>(c.waited)) << what;
  }
  // The same missing stack without the quiet option: the countdown shows 3, 2 and 1, and the two
  // result lines follow.
  tvxtest::EmulatedRoot root("tcpip.stack = none");
  EXPECT_EQ(run({"3"}), kStackNotLoaded);
  EXPECT_EQ(out_.take(), waiting("CNTRL", 3, 3) + kNotRunning);
}

TEST_F(Ipready, HelpTextEndsTheRunWith100) {
  // ?q is help by its first character and /hello by its second. The longer lists show that help
  // wins over options and numbers standing before it.
  const std::vector<std::vector<std::string>> cases = {
      {"/h"}, {"-H"}, {"?"}, {"-?"}, {"/?"}, {"?q"}, {"/hello"}, {"/q", "/h"}, {"5", "/i", "-h", "/x"}, {"/i", "?"},
  };
  for (const auto &args : cases) {
    tvxtest::EmulatedRoot root("tcpip.stack = ring0");
    long long t0 = clockSeconds();
    EXPECT_EQ(run(args), kIpreadyHelp) << args[0];
    EXPECT_EQ(out_.take(), kHelp) << args[0];
    EXPECT_EQ(readFile(root.dir() + "/run/console.log"), "CLS\n") << "the screen is cleared first";
    // Help returns before a wait begins, so the clock must not have moved.
    EXPECT_EQ(clockSeconds(), t0);
    EXPECT_FALSE(loaded("SO32DLL")) << "the stack is not asked";
  }
}

TEST_F(Ipready, ResultLineAndExitCodeForEachStack) {
  struct Case {
    const char *what;
    // Settings of the emulated root, one per line; a row with two settings joins them with a
    // newline.
    std::string conf;
    std::vector<std::string> args;
    // The exit code does not depend on whether a line is printed: the VRAX row with /i expects 10
    // and no text.
    int code;
    std::string out;
  } cases[] = {
      {"2.x", "tcpip.version = 2.0.5", {}, 5, "INET TCP/IP v2.0.5 Ring 0 is running.\n"},
      {"1.2", "tcpip.version = 1.2.7", {}, 3, "INET TCP/IP v1.2.x Ring 0 is running.\n"},
      {"VRAX", "tcpip.version = VRAX-MPTN-lvl1.50.07", {}, 10, "INET VRAX v1.50.07 Ring 0 is running.\n"},
      {"ring 3", "tcpip.stack = ring3", {}, 4, "INET TCP/IP v1.1 Ring 3 is running.\n"},
      {"unknown",
       "tcpip.version = 9.9",
       {"/i"},
       6,
       "An unknown INET version level 9.9 of TCP/IP is running on this system.\n"},
      {"no sockets", "tcpip.sock_init = 1", {"/i"}, 7, "Unable to initialize socket interface or open a socket.\n"},
      {"VRAX and /I", "tcpip.version = VRAX-MPTN-lvl1.50.07", {"/i"}, 10, ""},
      {"route",
       "tcpip.version = 2.0\ntcpip.resolve.after = 2",
       {"-I", "10"},
       5,
       waiting("ROUTE", 10, 2) + "INET TCP/IP v2.0 Ring 0 is running.\n"},
      {"no route",
       "tcpip.version = 2.0\ntcpip.resolve.after = never",
       {"/i", "2"},
       8,
       waiting("ROUTE", 2, 2) + "Unable to resolve IP address with nameserver. Router not initialized?\n"},
      {"stack late",
       "tcpip.stack.after = 2",
       {"5"},
       5,
       waiting("CNTRL", 5, 2) + "INET TCP/IP v2.0.0 Ring 0 is running.\n"},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    // With /i the route is not waited for in the unknown and no-sockets rows, as their expected
    // output has no ROUTE lines. The route row counts 10 and 9, then reports the version.
    EXPECT_EQ(run(c.args), c.code) << c.what;
    EXPECT_EQ(out_.take(), c.out) << c.what;
  }
}

TEST_F(Ipready, QuietRouteWaitWithinSixtySharedSeconds) {
  // The stages draw on one budget. The stack comes at 20 and the version at 40, which leaves 20
  // seconds for the route: a lookup working at 59 is in time, one working at 60 is not and gives
  // 8. Were each stage given its own 60 seconds, that second row would succeed.
  struct Case {
    const char *conf;
    int code;
  } cases[] = {
      {"tcpip.stack.after = 20\ntcpip.version.after = 40\ntcpip.resolve.after = 59", 5},
      {"tcpip.stack.after = 20\ntcpip.version.after = 40\ntcpip.resolve.after = 60", 8},
      {"tcpip.stack.after = 20\ntcpip.version.after = 40\ntcpip.version = 1.2\ntcpip.resolve.after = 59", 3},
      {"tcpip.stack.after = 20\ntcpip.version.after = 60", 7},
      {"tcpip.stack.after = 61", 2},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    long long t0 = clockSeconds();
    EXPECT_EQ(run({"/q", "/i", "60"}), c.code) << c.conf;
    EXPECT_EQ(out_.take(), "") << c.conf;
    // An upper bound is enough here, since the rows that succeed end before the budget is used up.
    EXPECT_LE(clockSeconds() - t0, 60) << c.conf;
  }
}

TEST_F(Ipready, HostStackWithoutAScenario) {
  tvxtest::EmulatedRoot root;
  // With no tcpip settings at all, the run finds a 2.0.0 stack at once: the output has no waiting
  // line.
  EXPECT_EQ(run({}), 5);
  EXPECT_EQ(out_.take(), "INET TCP/IP v2.0.0 Ring 0 is running.\n");
}

// The built program as a child started through the layer, its standard output kept.
int runChild(const std::vector<std::string> &args, std::string *out) {
  // Returns the child's exit code and puts its output into out.
  return tvxtest::runThroughLayer("bin/ipready", args, out);
}

// The in-process tests bypass the program's own main, so a few cases are repeated here to show
// that the code and the text also come through a real process.
TEST_F(Ipready, ExitCodesOfTheProgram) {
  struct Case {
    std::string conf;
    std::vector<std::string> args;
    int code;
    std::string out;
  } cases[] = {
      {"tcpip.stack = none", {"2"}, 2, waiting("CNTRL", 2, 2) + kNotRunning},
      {"tcpip.version = 2.1.0\ntcpip.resolve.after = 1",
       {"/I"},
       5,
       waiting("ROUTE", 30, 1) + "INET TCP/IP v2.1.0 Ring 0 is running.\n"},
      {"tcpip.version = VRAX-MPTN-lvl1.50.07", {"/q", "/i"}, 10, ""},
      {"tcpip.stack = ring0", {"?"}, 100, kHelp},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    std::string out;
    EXPECT_EQ(runChild(c.args, &out), c.code) << c.conf;
    EXPECT_EQ(out, c.out) << c.conf;
  }
  tvxtest::EmulatedRoot root;
  // The root has to exist before its configuration is set, because brokenLibraries takes it as an
  // argument.
  root.conf(brokenLibraries(root, {"TCP32DLL", "SO32DLL", "TCPIPDLL"}));
  std::string out;
  // 9 is the code for a library that cannot be loaded. Three libraries are broken, yet the
  // expected message is a single line naming TCPIPDLL.
  EXPECT_EQ(runChild({}, &out), 9);
  EXPECT_EQ(out, "Unable to load TCPIPDLL.DLL from LIBPATH\n");
}

}  // namespace
