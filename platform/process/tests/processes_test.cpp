// Processes: argument vectors, whole 16-bit exit codes, waits, program search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

using proctest::helper;
using proctest::runHelper;

// The child's int reaches the parent as its low 16 bits: -1 arrives as 0xFFFF and 70000 as 70000 -
// 65536 = 4464. A plain host wait status holds just 8 bits, where 5033 would shrink to 169 and 256
// to 0, so those cases show that the upper byte survives.
TEST(Processes, ExitCodesArriveWhole) {
  tvxtest::EmulatedRoot root;
  struct Case {
    std::vector<std::string> args;
    ULONG expect;
  } cases[] = {
      {{"exit", "0"}, 0},           {{"exit", "5033"}, 5033},  // returned from main
      {{"exitcall", "5029"}, 5029},                            // exit() from deep inside
      {{"exit", "256"}, 256},                                  // low byte 0
      {{"exit", "-1"}, 0xFFFF},     {{"exit", "70000"}, 70000 & 0xFFFF},
      {{"exit", "99"}, 99},
  };
  for (auto &c : cases) {
    // Starts as a failure value, so the assertion below holds only if runHelper has stored the
    // start's own result.
    APIRET rc = 1;
    RESULTCODES r = runHelper(c.args, &rc);
    ASSERT_EQ(rc, NO_ERROR);
    EXPECT_EQ(r.codeTerminate, TC_EXIT);
    EXPECT_EQ(r.codeResult, c.expect) << c.args[0] << " " << c.args[1];
  }
}

TEST(Processes, AChildKilledByAFaultIsATrap) {
  tvxtest::EmulatedRoot root;
  RESULTCODES r = runHelper({"crash"});
  EXPECT_EQ(r.codeTerminate, TC_TRAP);
}

TEST(Processes, ArgumentsArriveAsGivenWithoutAShell) {
  tvxtest::EmulatedRoot root;
  // The first argument after "args" is the file the helper writes; the rest come back one per line
  // in brackets, which makes the empty argument visible as "[]". A shell would have expanded $HOME
  // and *, split at ; and |, and dropped the quotes.
  RESULTCODES r = runHelper({"args", "C:\\ARGS.TXT", "two words", "$HOME", "a;b|c", "\"q\"", "", "*"});
  ASSERT_EQ(r.codeResult, 0u);
  EXPECT_EQ(root.read("C:\\ARGS.TXT"), "[two words]\n[$HOME]\n[a;b|c]\n[\"q\"]\n[]\n[*]\n");
}

TEST(Processes, TheChildStartsInTheCallersCurrentDirectory) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(TxCreateDir("C:\\WORK"), NO_ERROR);
  ASSERT_EQ(TxSetCurrentDir("C:\\WORK"), NO_ERROR);
  // The helper opens this relative name itself, so the file lands in C:\WORK only if the child has
  // taken over the directory set above.
  RESULTCODES r = runHelper({"args", "HERE.TXT", "x"});
  ASSERT_EQ(r.codeResult, 0u);
  EXPECT_TRUE(root.exists("C:\\WORK\\HERE.TXT"));
}

TEST(Processes, AsyncChildIsWaitedForLater) {
  tvxtest::EmulatedRoot root;
  std::string h = helper();
  const char *argv[] = {h.c_str(), "exit", "1200", nullptr};
  RESULTCODES r{};
  ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_ASYNCRESULT, argv, nullptr, &r, nullptr), NO_ERROR);
  // For an asynchronous start codeTerminate carries the child's process id; the reason for its end
  // comes later from TxWaitChild.
  PID pid = r.codeTerminate;
  EXPECT_GT(pid, 0u);
  RESULTCODES done{};
  PID ended = 0;
  ASSERT_EQ(TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &done, &ended, 0), NO_ERROR);
  EXPECT_EQ(ended, pid);
  EXPECT_EQ(done.codeTerminate, TC_EXIT);
  EXPECT_EQ(done.codeResult, 1200u);
  // The wait above has already collected the one child, so a second wait finds none, even without
  // blocking.
  EXPECT_EQ(TxWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &done, &ended, 0), ERROR_WAIT_NO_CHILDREN);
}

TEST(Processes, AMissingProgramIsNamedInTheFailureBuffer) {
  tvxtest::EmulatedRoot root;
  char fail[64] = "";
  const char *argv[] = {"NOSUCHPROGRAM", nullptr};
  RESULTCODES r{};
  // No separate program name is passed, so argv[0] is what is searched for and what the buffer
  // must name.
  EXPECT_EQ(TxExecPgm(fail, sizeof fail, EXEC_SYNC, argv, nullptr, &r, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(fail, "NOSUCHPROGRAM");
  EXPECT_EQ(TxExecPgm(nullptr, 0, EXEC_SYNC, nullptr, nullptr, &r, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(Processes, ProgramsAreFoundByPlatformPathAndAlongThePath) {
  tvxtest::EmulatedRoot root;
  std::string bin = root.drive('C') + "/Tools";
  // The copy gets a lower-case name in a mixed-case directory, so the upper-case paths below match
  // only if case is ignored.
  ASSERT_EQ(std::system(("mkdir -p " + bin + " && cp " + helper() + " " + bin + "/mytool").c_str()), 0);
  // A platform path, with the name in another case and ".EXE".
  const char *argv[] = {"x", "exit", "7", nullptr};
  RESULTCODES r{};
  // The last argument picks the program; argv[0] is just "x" here and names no file.
  ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_SYNC, argv, nullptr, &r, "c:\\TOOLS\\MYTOOL.EXE"), NO_ERROR);
  EXPECT_EQ(r.codeResult, 7u);
  // A bare name along the platform PATH.
  const char *old = std::getenv("PATH");
  // Kept for restoring later, and appended to the new PATH so that host programs stay reachable.
  std::string saved = old ? old : "";
  ::setenv("PATH", ("C:\\NONE;C:\\TOOLS;" + saved).c_str(), 1);
  char found[512];
  EXPECT_EQ(TxSearchProgram("MyTool", found, sizeof found), NO_ERROR);
  EXPECT_EQ(std::string(found), bin + "/mytool");
  ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_SYNC, argv, nullptr, &r, "MYTOOL"), NO_ERROR);
  EXPECT_EQ(r.codeResult, 7u);
  ::setenv("PATH", saved.c_str(), 1);
  // With the old PATH back the same name is no longer found, which proves that the hit above came
  // from the C:\TOOLS entry.
  EXPECT_EQ(TxSearchProgram("MyTool", found, sizeof found), ERROR_FILE_NOT_FOUND);
  // The build's bin directory comes last.
  EXPECT_EQ(TxSearchProgram("TVXCMD.EXE", found, sizeof found), NO_ERROR);
  EXPECT_EQ(std::string(found), tvxtest::buildPath("bin/tvxcmd"));
}

TEST(Processes, CommandProcessorCallsReportTheWholeCode) {
  tvxtest::EmulatedRoot root;
  std::string h = helper();
  const char *argv[] = {h.c_str(), "exit", "5033", nullptr};
  EXPECT_EQ(TxRunCommand(argv), 5033);
  EXPECT_EQ(TxSystem((h + " exit 5004").c_str()), 5004);
  EXPECT_EQ(TxSystem("EXIT 300"), 300);
  // A command that cannot be found gives 1, not a start error code.
  EXPECT_EQ(TxSystem("NOSUCHPROGRAM"), 1);
  ::setenv("COMSPEC", "C:\\NOWHERE\\CMD.EXE", 1);
  EXPECT_EQ(TxSystem("EXIT 3"), 3) << "a COMSPEC that names nothing falls back to tvxcmd";
  ::unsetenv("COMSPEC");
}

}  // namespace
