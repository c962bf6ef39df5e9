// The message compiler: the file it makes, the source errors it reports, and the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msgcompile.hpp"
#include "tarvex/tx.h"
#include "tarvex/txmsg.h"
#include "tvxtest.hpp"

namespace {

using tvx::msgfile::compile;
using tvx::msgfile::CompileError;

// Reads one message back through TxGetMessage without inserts. A nonzero return code becomes the
// text "rc N", so a failed lookup shows its code in the comparison.
std::string retrieve(const std::string &file, ULONG number) {
  char buffer[256];
  ULONG length = 0;
  const APIRET rc = TxGetMessage(nullptr, 0, buffer, sizeof buffer, number, file.c_str(), &length);
  return rc ? "rc " + std::to_string(rc) : std::string(buffer, length);
}

TEST(Compiler, HeaderAndIndexLayout) {
  std::string binary;
  CompileError error;
  ASSERT_TRUE(compile("KLU\nKLU0020I: b\nKLU0010E: a\n", binary, error)) << error.text;
  // 20 bytes of header, two index entries of 12 bytes and two texts of 3 bytes ("a" or "b" with CR
  // LF). The assertion ends the test early, because substr throws when its start lies past the
  // end.
  ASSERT_GE(binary.size(), 20u + 24u + 6u);
  // The length is given because the expected bytes contain a zero, where a plain C string would
  // end.
  EXPECT_EQ(binary.substr(1, 10), std::string("TXBANK\0KLU", 10));
  EXPECT_EQ(binary[11], 1) << "layout version";
  EXPECT_EQ(binary.substr(12, 8), std::string("\x02\0\0\0\x14\0\0\0", 8)) << "2 messages, index at 20";
  // Sorted by number: 10 first.
  EXPECT_EQ(binary.substr(20, 4), std::string("\x0A\0E\0", 4));
  // The second entry follows 12 bytes after the first, at 20 + 12 = 32; 0x14 is message 20, low
  // byte first, then its type letter.
  EXPECT_EQ(binary.substr(32, 4), std::string("\x14\0I\0", 4));
  // The texts start right after the index, at 20 + 2 * 12 = 44, and follow the index order, not
  // the source order.
  EXPECT_EQ(binary.substr(44), "a\r\nb\r\n");
}

TEST(Compiler, TextRules) {
  tvxtest::EmulatedRoot root;
  std::string binary;
  CompileError error;
  ASSERT_TRUE(
      compile("; comment\r\n\r\nABC\r\n"
              "ABC0001I:no blank after the colon\r\n"
              "ABC0002I:  two blanks\r\n"
              "; a comment inside\r\n"
              "second line\r\n"
              "\r\n"
              "  \r\n"
              "ABC0003I: inner\r\n"
              "\r\n"
              "blank line\r\n"
              "ABC0004P: ends here%0\r\n"
              "ABC0005I: %0 only at the end%0 counts%0\r\n"
              "ABC0006I: last line without line end",
              binary, error))
      << error.line << ": " << error.text;
  root.write("C:\\ABC.MSG", binary);
  EXPECT_EQ(retrieve("ABC.MSG", 1), "no blank after the colon\r\n");
  // Only one blank after the colon is dropped, the comment line leaves no gap, and both the empty
  // line and the one holding two spaces vanish from the end.
  EXPECT_EQ(retrieve("ABC.MSG", 2), " two blanks\r\nsecond line\r\n");
  EXPECT_EQ(retrieve("ABC.MSG", 3), "inner\r\n\r\nblank line\r\n");
  EXPECT_EQ(retrieve("ABC.MSG", 4), "ends here");
  // Only the %0 that ends the text is removed; the one inside stays.
  EXPECT_EQ(retrieve("ABC.MSG", 5), "%0 only at the end%0 counts");
  EXPECT_EQ(retrieve("ABC.MSG", 6), "last line without line end\r\n");
}

TEST(Compiler, SourceErrors) {
  struct Case {
    const char *source;
    int line;
    const char *text;
  };
  const Case cases[] = {
      {"", 0, "no prefix line"},
      {"; only a comment\n\n", 0, "no prefix line"},
      {"KLUX\nKLU0001E: x\n", 1, "the first line must be the three-character prefix"},
      {"K-U\n", 1, "the first line must be the three-character prefix"},
      {"KLU\ntext first\nKLU0001E: x\n", 2, "text before the first message"},
      {"KLU\nKLU0001E: x\nXYZ0002E: y\n", 3, "message prefix XYZ differs from the file's KLU"},
      {"KLU\nKLU0001X: x\n", 2, "unknown message type X"},
      {"KLU\nKLU0001E: x\n\nKLU0001I: y\n", 4, "message 1 appears twice"},
  };
  for (const auto &c : cases) {
    // Fresh objects for each case, so that a value left by one case cannot satisfy the next.
    std::string binary;
    CompileError error;
    EXPECT_FALSE(compile(c.source, binary, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_EQ(error.text, c.text) << c.source;
  }
  std::string big = "KLU\nKLU0001E: " + std::string(70000, 'x') + "\n";
  std::string binary;
  CompileError error;
  EXPECT_FALSE(compile(big, binary, error));
  EXPECT_EQ(error.line, 2);
}

TEST(Compiler, AFileWithoutMessagesIsValid) {
  tvxtest::EmulatedRoot root;
  std::string binary;
  CompileError error;
  ASSERT_TRUE(compile("KLU\n", binary, error));
  root.write("C:\\EMPTY.MSG", binary);
  EXPECT_EQ(retrieve("EMPTY.MSG", 0), "rc " + std::to_string(ERROR_MSG_NOT_FOUND));
}

// The tool's exit code, or -1 when the pipe failed or the tool did not exit normally, and what it
// wrote to standard error.
struct ToolRun {
  int status;
  std::string err;
};

ToolRun runTool(const std::vector<std::string> &args) {
  const std::string tool = tvxtest::buildPath("bin/tvxmkmsg");
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char *> argv{const_cast<char *>(tool.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves without running the test process's exit handlers
    // or flushing its copied buffers.
    _exit(127);
  }
  // The parent must give up its write end, or read would never see the end of the pipe. Reading
  // comes before waitpid so that a child with much to say cannot block on a full pipe.
  close(fds[1]);
  std::string err;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(Tool, WritesTheFileNamedAfterTheSource) {
  tvxtest::EmulatedRoot root;
  const std::string src = root.drive('C') + "/klu.txt";
  // The temporary stream is destroyed at the end of this statement, so the file is complete before
  // the tool opens it.
  std::ofstream(src) << "KLU\nKLU0012E: Hello %1.\n";
  const ToolRun r = runTool({src});
  ASSERT_EQ(r.status, 0) << r.err;
  char buffer[64];
  ULONG length = 0;
  PCHAR inserts[] = {const_cast<PCHAR>("world")};
  ASSERT_EQ(TxGetMessage(inserts, 1, buffer, sizeof buffer, 12, "klu.MSG", &length), NO_ERROR);
  EXPECT_EQ(std::string(buffer, length), "KLU0012: Hello world.\r\n");

  const ToolRun named = runTool({src, root.drive('C') + "/other.msg"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(root.exists("C:\\other.msg"));
}

TEST(Tool, ReportsErrorsWithTheLine) {
  tvxtest::EmulatedRoot root;
  const std::string src = root.drive('C') + "/bad.txt";
  std::ofstream(src) << "KLU\nKLU0001E: a\nKLU0001E: b\n";
  const ToolRun r = runTool({src});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tvxmkmsg: " + src + ":3: message 1 appears twice\n");
  // A failed compilation must leave no message file behind.
  EXPECT_FALSE(root.exists("C:\\bad.MSG"));
  EXPECT_EQ(runTool({root.drive('C') + "/missing.txt"}).status, 1);
  EXPECT_EQ(runTool({}).status, 2);
}

}  // namespace
