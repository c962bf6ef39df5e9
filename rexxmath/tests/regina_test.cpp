// The package under the real interpreter: what a REXX program sees on standard output.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvxtest.hpp"

namespace {

using ReginaRun = tvxtest::ChildOutput;

// Runs a REXX program with the interpreter as a child process and collects its standard
// output. The child finds the library the way a user's interpreter does: LD_LIBRARY_PATH
// names the build's lib directory.
ReginaRun runRexx(const tvxtest::EmulatedRoot &root, const std::string &program) {
  const std::string script = root.dir() + "/test.rexx";
  std::ofstream(script) << program;
  return tvxtest::runRegina(script);
}

const char kLoad[] = "call RxFuncAdd 'MathLoadFuncs', 'NUMFUNCS', 'MathLoadFuncs'\n";

// The output split into lines (without their line ends).
std::vector<std::string> splitLines(const std::string &out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t nl = out.find('\n', start);
    lines.push_back(out.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

TEST(Banner, PrintedInOrderWithTheProgramsOutput) {
  tvxtest::EmulatedRoot root;
  const ReginaRun run = runRexx(root, std::string(kLoad) + "say 'before'\ncall MathLoadFuncs\nsay 'after' sqrt(4)\n");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> lines = splitLines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], "");
  EXPECT_FALSE(lines[2].empty());
  EXPECT_EQ(lines[3], "NUMFUNCS V.1.0");
  EXPECT_FALSE(lines[4].empty());
  EXPECT_EQ(lines[5], "after 2");
}

TEST(Banner, DependsOnTheArgument) {
  tvxtest::EmulatedRoot root;
  const struct {
    const char *call;
    bool banner;
  } cases[] = {
      {"call MathLoadFuncs", true},          {"call MathLoadFuncs ''", true},
      {"x = MathLoadFuncs('')", true},       {"call MathLoadFuncs 'verbose'", true},
      {"call MathLoadFuncs ' quiet'", true}, {"call MathLoadFuncs 'quiet'", false},
      {"call MathLoadFuncs 'QUIET'", false}, {"x = MathLoadFuncs('q')", false},
  };
  for (const auto &c : cases) {
    const ReginaRun run = runRexx(root, std::string(kLoad) + c.call + "\nsay pi()\n");
    ASSERT_EQ(run.status, 0) << c.call << "\n" << run.out;
    const bool banner = run.out.find("V.1.0") != std::string::npos;
    EXPECT_EQ(banner, c.banner) << c.call << "\n" << run.out;
    EXPECT_NE(run.out.find("3.141592653589793\n"), std::string::npos) << c.call << "\n" << run.out;
  }
}

TEST(Banner, NotPrintedWhenTheLoadIsRefused) {
  tvxtest::EmulatedRoot root;
  const ReginaRun run = runRexx(root, std::string(kLoad) +
                                          "signal on syntax\n"
                                          "call MathLoadFuncs 'a', 'b'\n"
                                          "exit 0\n"
                                          "syntax: say 'error' rc RxFuncQuery('pi')\n");
  EXPECT_EQ(run.out, "error 40 1\n");
}

}  // namespace
