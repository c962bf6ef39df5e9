// runitems: its syntax text, options, the setup string it hands the server object (seen by
// a stand-in class that prints it), the server object and class made on first use, names
// too long for the setup string, and the class's failure to load. runitems runs through the
// layer against the shell, a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "startup/launchsetup.h"
#include "startup/runitems.h"
#include "tarvex/vwobjtest.h"

namespace {

using namespace launchtest;
using Args = std::vector<std::string>;

std::string syntaxText(const std::string &name) {
  return "Syntax:  " + name + " <folderpath | objectid | objecttitle> [options]\n" + name +
         " will open the given folder or object (or all objects that match the\n"
         "   title).\n"
         "Options:\n"
         "   /contents:  Open all objects in the folder(s).\n"
         "   /tcpip:     Open objects with tcpip association only after tcpip is active.\n"
         "   /timeout=x: Timeout in seconds when /tcpip is specified.\n"
         "   /settings:  Open the objects settings notebooks.\n";
}

const char kCannotCreate[] = "Couldn't create a Deskora object.\nMake sure the OBLAUNCH.dll is in the libpath.\n";

// The setup string as runitems writes it, the name escaped.
std::string setupOf(const std::string &escapedName, const char *contents = "NO", const char *tcpip = "NO",
                    const char *settings = "NO", const std::string &timeout = "300") {
  return "OPENOBJECT=" + escapedName + ";OPENCONTENTS=" + contents + ";WAITFORTCPIP=" + tcpip +
         ";OPENSETTINGS=" + settings + ";TIMEOUT=" + timeout + ";";
}

// Runs RunItems in this process (only where it does not reach the shell).
int runHere(const Args &args, std::string *out) {
  std::vector<std::string> words = args;
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  int rc = startup::RunItems(static_cast<int>(words.size()), argv.data(), f);
  std::fclose(f);
  *out = std::string(buf, len);
  std::free(buf);
  return rc;
}

TEST(RunitemsSyntax, ShowsTheSyntaxAndEndsWithItsLength) {
  struct Case {
    Args args;
    std::string name;
  } cases[] = {
      {{"runitems"}, "runitems"},
      {{"runitems", "?"}, "runitems"},
      {{"runitems", "/?"}, "runitems"},
      {{"runitems", "a", "b", "c", "d", "e", "f"}, "runitems"},  // six words
      {{"C:\\TOOLS\\RUNITEMS.EXE"}, "RUNITEMS.EXE"},             // the name without its directory
      {{"/opt/kelp/bin/runitems", "?"}, "runitems"},
      {{""}, "runitems"},
  };
  for (const auto &c : cases) {
    std::string out;
    int rc = runHere(c.args, &out);
    EXPECT_EQ(out, syntaxText(c.name)) << c.args.size();
    EXPECT_EQ(rc, static_cast<int>(out.size()));
  }
  // Through the layer: the count is the exit code, the text on standard output.
  std::string out;
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {}, &out), static_cast<int>(syntaxText("runitems").size()));
  EXPECT_EQ(out, syntaxText("runitems"));
}

// runitems against the stand-in class, which prints what it gets into the shell's log.
class RunitemsSetup : public ::testing::Test {
 protected:
  RunitemsSetup() : root("env.TARVEX_LIBPATH = " + tvxtest::buildPath("tests/oblaunch-spy") + "\n") {}

  // The last setup string the class got ("" for none) and the values it read.
  std::string lastSetup() const {
    std::string log = shellLog();
    size_t p = log.rfind("spy setup: ");
    if (p == std::string::npos) return "";
    p += 11;
    return log.substr(p, log.find('\n', p) - p);
  }
  std::string lastValue(const std::string &key) const {
    std::string log = shellLog();
    size_t p = log.rfind("spy " + key);
    if (p == std::string::npos) return "<none>";
    p += 4 + key.size();
    std::string rest = log.substr(p, log.find('\n', p) - p);
    return rest == " absent" ? "<absent>" : rest.substr(2, rest.size() - 3);
  }

  tvxtest::EmulatedRoot root;
};

TEST_F(RunitemsSetup, HandsTheClassOneSetupStringWithTheKeysInOrder) {
  struct Case {
    Args args;
    std::string setup;
    std::string printed;
  } cases[] = {
      {{"Games"}, setupOf("Games"), ""},
      {{"Games", "/timeout=20", "/tcpip"}, setupOf("Games", "NO", "YES", "NO", "20"), ""},
      {{"Games", "/TcPiP", "/TIMEOUT=20"}, setupOf("Games", "NO", "YES", "NO", "20"), ""},
      {{"Games", "/settings", "/contents", "/Contents"}, setupOf("Games", "YES", "NO", "YES"), ""},
      {{"Games", "/foo", "/tcpip"}, setupOf("Games", "NO", "YES"), "Invalid parameter '/FOO'\n"},
      {{"Games", "/a", "/b", "-c", "/settings"},
       setupOf("Games", "NO", "NO", "YES"),
       "Invalid parameter '-C'\nInvalid parameter '/B'\nInvalid parameter '/A'\n"},
      {{"/tcpip"}, setupOf("/tcpip"), ""},  // the first argument is the object, as given
      {{"Games", "/timeout=  -5x"}, setupOf("Games", "NO", "NO", "NO", "-5"), ""},
      {{"Games", "/timeout=abc"}, setupOf("Games", "NO", "NO", "NO", "0"), ""},
      {{"Games", "/timeout=99999999999"}, setupOf("Games", "NO", "NO", "NO", "2147483647"), ""},
      {{"Games", "/timeout"}, setupOf("Games"), "Invalid parameter '/TIMEOUT'\n"},
      {{"Tools and Games"}, setupOf("Tools and Games"), ""},
  };
  for (const auto &c : cases) {
    std::string out;
    EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", c.args, &out), 1) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(lastSetup(), c.setup);
    EXPECT_EQ(lastValue("OPENOBJECT"), c.args[0]);
    EXPECT_EQ(lastValue("QDESKTOP"), "<absent>");
  }
}

TEST_F(RunitemsSetup, ANameHoldingSetupSyntaxReachesTheClassAsOneLiteralValue) {
  const std::string names[] = {"A;WAITFORTCPIP=YES;", "x;QDESKTOP=4096", "a^b^;c", "^", ";"};
  for (const auto &name : names) {
    EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {name}), 1) << name;
    EXPECT_EQ(lastSetup(), setupOf(escaped(name))) << name;
    EXPECT_EQ(lastValue("OPENOBJECT"), name);
    EXPECT_EQ(lastValue("WAITFORTCPIP"), "NO");
    EXPECT_EQ(lastValue("QDESKTOP"), "<absent>");
  }
}

TEST_F(RunitemsSetup, ANameTooLongForTheSetupStringIsRefusedBeforeTheShellIsAsked) {
  const size_t rest = setupOf("").size();
  const size_t most = startup::launch::kSetupSize - 1 - rest;  // with every option NO, TIMEOUT=300
  // In the user's terms: the name's characters, and the room the options given leave.
  auto refusal = [](size_t chars, size_t fit, bool twice = false) {
    return "Object name too long: " + std::to_string(chars) + " characters" +
           (twice ? " (each ; or ^ counts as two)" : "") + ", at most " + std::to_string(fit) +
           " fit with the options given.\n";
  };
  struct Case {
    Args args;
    std::string printed;  // empty: sent
  } cases[] = {
      {{std::string(most + 1, 'n')}, refusal(most + 1, most)},
      {{std::string(most, 'n'), "/tcpip"}, refusal(most, most - 1)},          // YES is one more than NO
      {{std::string(most / 2 + 1, ';')}, refusal(most / 2 + 1, most, true)},  // escaped, each counts twice
      {{std::string(2000, 'n'), "/timeout=1234567"}, refusal(2000, most - 4)},
  };
  for (const auto &c : cases) {
    std::string out;
    int rc = tvxtest::runThroughLayer("bin/runitems", c.args, &out);
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(rc, static_cast<int>(c.printed.size()));
  }
  EXPECT_EQ(lastSetup(), "") << "nothing was sent";
  EXPECT_EQ(VwQueryObject(startup::launch::kServerId), 0u) << "nor the server object made";

  // What just fits is sent whole, and read back whole by the class.
  const std::string fits(most, 'n');
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {fits}), 1);
  EXPECT_EQ(lastSetup().size(), startup::launch::kSetupSize - 1);
  EXPECT_EQ(lastValue("OPENOBJECT"), fits);
  const std::string half(most / 2, '^');
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {half}), 1);
  EXPECT_EQ(lastValue("OPENOBJECT"), half);
}

TEST_F(RunitemsSetup, EndsWithWhatTheShellAnswers) {
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"refuse"}), 0);
  EXPECT_EQ(lastValue("OPENOBJECT"), "refuse");
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"accept", "/bad"}), 1);
}

// ---- With the OBLAUNCH class ----

TEST(RunitemsOpens, RegistersTheClassAndMakesTheServerOnFirstUseAndNeverWaitsForPrograms) {
  tvxtest::EmulatedRoot root;
  Desktop desk;
  desk.program("P", "Games");
  desk.program("W", "Long", "<DK_DESKTOP>", "PARAMETERS=wait C:\\REC\\W.txt;");
  char buf[512];
  ULONG need = 0;
  EXPECT_NE(VwTestQueryClassInfo("OBLAUNCH", buf, sizeof buf, &need), static_cast<APIRET>(NO_ERROR))
      << "not registered yet";

  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"Games"}), 1);
  HOBJECT server = VwQueryObject("<KELP_OBLAUNCH_SERV>");
  ASSERT_NE(server, 0u);
  desk.name(server, "Server");
  EXPECT_EQ(field(server, "class"), "OBLAUNCH");
  EXPECT_EQ(field(server, "title"), "OBLAUNCH Server");
  EXPECT_EQ(field(server, "location"), field(VwQueryObject("<DK_NOWHERE>"), "handle"));
  ASSERT_EQ(VwTestQueryClassInfo("OBLAUNCH", buf, sizeof buf, &need), static_cast<APIRET>(NO_ERROR));
  EXPECT_NE(std::string(buf).find("module=OBLAUNCH\n"), std::string::npos) << buf;

  // The second time the server is there: nothing is registered or made again. A program
  // that runs on does not keep runitems.
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"Long"}), 1);
  EXPECT_EQ(VwQueryObject("<KELP_OBLAUNCH_SERV>"), server);
  EXPECT_EQ(count(shellLog(), "register OBLAUNCH OBLAUNCH"), 1u);
  EXPECT_EQ(desk.opens(), (std::vector<std::string>{"P", "W"}));
  EXPECT_TRUE(eventually([&] { return desk.started("W"); }));
  EXPECT_EQ(desk.locked(), std::vector<std::string>{});
}

TEST(RunitemsOpens, ATitleHoldingSemicolonsIsFoundAndOpenedWithoutWaiting) {
  tvxtest::EmulatedRoot root("tcpip.stack = none\n");
  Desktop desk;
  desk.tcpProgram("T", "A;WAITFORTCPIP=YES;");
  desk.program("P", "Tools", "<DK_DESKTOP>", "ASSOCFILTER=" + escaped("x;TCPIP") + ";");
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"A;WAITFORTCPIP=YES;"}), 1);
  // With /tcpip, a program whose (escaped) filter holds TCPIP waits, here in vain.
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"Tools", "/tcpip", "/timeout=2"}), 1);
  EXPECT_EQ(desk.opens(), (std::vector<std::string>{"T"}));
}

TEST(RunitemsOpens, AClassLibraryThatCannotBeLoadedGivesTheCreationMessage) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\BADLIB\\liboblaunch.so", "not a library\n");
  root.conf("env.TARVEX_LIBPATH = C:\\BADLIB\n");
  std::string out;
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"Games"}, &out), static_cast<int>(sizeof kCannotCreate - 1));
  EXPECT_EQ(out, kCannotCreate);
  EXPECT_EQ(VwQueryObject("<KELP_OBLAUNCH_SERV>"), 0u);
  EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
}

}  // namespace
