// The REXX functions under the real interpreter: REXX programs that register them from
// libmilieu2.so with RxFuncAdd and check their answers.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fixtures.hpp"

extern char **environ;

namespace envtest {
namespace {

struct ReginaRun {
  int status = -1;
  std::string out;
};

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
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("LD_LIBRARY_PATH=", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("DPATH=", 0) != 0)
        env.push_back(v);
    }
    env.push_back("LD_LIBRARY_PATH=" + tvxtest::buildPath("lib"));
#ifdef MILIEU2_ASAN_RUNTIME
    // The interpreter is not instrumented; the sanitized library needs the runtime first.
    env.push_back(std::string("LD_PRELOAD=") + MILIEU2_ASAN_RUNTIME);
#endif
    for (const auto &v : extraEnv) env.push_back(v);
    std::vector<char *> envp;
    for (auto &v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string regina = MILIEU2_REGINA;
    std::vector<char *> argv = {regina.data(), const_cast<char *>(script.c_str()), nullptr};
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    ReginaRun r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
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
  const ReginaRun set = runText("call RxFuncAdd 'RxKluInfo', 'MILIEU2', 'RXKLUINFO'\n"
                                "say RxKluInfo('SET', 'USER', copies('u', 300))\n"
                                "v = RxKluInfo('GET', 'USER')\n"
                                "say length(v) (v == copies('u', 255))\n");
  EXPECT_EQ(set.status, 0) << set.out;
  EXPECT_EQ(set.out, "0\n255 1\n");
}

}  // namespace
}  // namespace envtest
