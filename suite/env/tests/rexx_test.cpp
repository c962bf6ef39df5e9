// The REXX functions under the real interpreter: REXX programs that register them from
// libmilieu2.so with RxFuncAdd and check their answers.
#include <fstream>

#include "fixtures.hpp"

namespace envtest {
namespace {

using ReginaRun = tvxtest::ChildOutput;

class Rexx : public EnvTest {
 protected:
  void SetUp() override {
    useSuiteIni();
    root.drive('N');
    root.conf("env.KELP.DIR = N:\\KELP");
    root.write("C:\\B\\X.CMD", "x");
    root.write("C:\\D\\Y.CMD", "y");
    root.write("N:\\KELP\\LOCAL\\SERVER\\Y.CMD", "y");
  }

  // Runs a REXX program file with the interpreter as a child process, the way a user's
  // interpreter finds the library: LD_LIBRARY_PATH names the build's lib directory.
  ReginaRun run(const std::string &script, const std::vector<std::string> &extraEnv = {}) {
    return tvxtest::runRegina(script, extraEnv, true, {"DPATH"});
  }
  ReginaRun runText(const std::string &program) {
    const std::string script = root.dir() + "/inline.rexx";
    std::ofstream(script) << program;
    return run(script);
  }
};

TEST_F(Rexx, TheFunctionsAnswerAsTheScriptExpects) {
  const ReginaRun r = run(MILIEU2_TEST_SOURCE "/rexx/functions.rexx", {"DPATH=C:\\D"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "done 0\n");
  // SET went through to the suite INI.
  EXPECT_EQ(iniGet("SystemData", "SystemType"), "SERVER");
}

TEST_F(Rexx, VerGivesTheLowSixteenBitsOfTheModeFlag) {
  const char program[] =
      "call RxFuncAdd 'RxKluInfo', 'MILIEU2', 'RXKLUINFO'\n"
      "say RxKluInfo('Ver')\n";
  struct Case {
    LONG flag;
    const char *text;
  };
  for (const Case &c : {Case{1, "1\n"}, Case{0, "0\n"}, Case{65536, "0\n"}, Case{65538, "2\n"}, Case{-1, "65535\n"}}) {
    setMode(c.flag);
    const ReginaRun r = runText(program);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.text) << c.flag;
  }
}

TEST_F(Rexx, ResultsLongerThanTheDefaultBufferAreNeverNeeded) {
  // A value of 255 characters (the longest GETINFO answers through RXKLUINFO) comes back whole.
  const std::string user(255, 'u');
  const ReginaRun set = runText(
      "call RxFuncAdd 'RxKluInfo', 'MILIEU2', 'RXKLUINFO'\n"
      "say RxKluInfo('SET', 'USER', copies('u', 300))\n"
      "v = RxKluInfo('GET', 'USER')\n"
      "say length(v) (v == copies('u', 255))\n");
  EXPECT_EQ(set.status, 0) << set.out;
  EXPECT_EQ(set.out, "0\n255 1\n");
}

}  // namespace
}  // namespace envtest
