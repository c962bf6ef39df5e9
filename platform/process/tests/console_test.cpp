// Beeps are recorded and timed on the layer's clock; a key wait reads one byte on a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

std::string consoleLog(const tvxtest::EmulatedRoot &root) {
  std::ifstream in(root.dir() + "/run/console.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Console, BeepsAreRecordedAndTakeTheirTimeOnThePinnedClock) {
  tvxtest::EmulatedRoot root;
  TxClearBeeps();
  ULONG before = TxMsCount();
  ASSERT_EQ(TxBeep(1000, 200), NO_ERROR);
  ASSERT_EQ(TxBeep(1000, 200), NO_ERROR);
  ASSERT_EQ(TxBeep(1000, 400), NO_ERROR);
  EXPECT_EQ(TxMsCount() - before, 800u);
  EXPECT_EQ(TxBeep(20, 10), static_cast<APIRET>(ERROR_INVALID_FREQUENCY));
  EXPECT_EQ(TxBeep(40000, 10), static_cast<APIRET>(ERROR_INVALID_FREQUENCY));
  TXBEEP beeps[8];
  ASSERT_EQ(TxQueryBeeps(beeps, 8), 3u);
  EXPECT_EQ(beeps[2].hz, 1000u);
  EXPECT_EQ(beeps[2].ms, 400u);
  EXPECT_EQ(consoleLog(root), "BEEP 1000 200\nBEEP 1000 200\nBEEP 1000 400\n");
  // Another process's beeps land in the same log.
  ASSERT_EQ(proctest::runHelper({"beep"}).codeResult, 0u);
  EXPECT_EQ(consoleLog(root), "BEEP 1000 200\nBEEP 1000 200\nBEEP 1000 400\nBEEP 800 500\n");
  TxClearBeeps();
  EXPECT_EQ(TxQueryBeeps(nullptr, 0), 0u);
}

TEST(Console, ClearScreenIsRecorded) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(TxClearScreen(), NO_ERROR);
  EXPECT_EQ(consoleLog(root), "CLS\n");
}

// Puts a pipe with the given bytes (then its end) on standard input for a scope.
class StdinPipe {
 public:
  explicit StdinPipe(const std::string &bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    saved_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
  }
  ~StdinPipe() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(Console, KeyWaitOnAPipeTakesOneByteAndTheEndCountsAsAKey) {
  tvxtest::EmulatedRoot root;
  StdinPipe in("xy");
  UCHAR c = 0;
  ASSERT_EQ(TxWaitKey(&c), NO_ERROR);
  EXPECT_EQ(c, 'x');
  ASSERT_EQ(TxWaitKey(&c), NO_ERROR);
  EXPECT_EQ(c, 'y');
  ASSERT_EQ(TxWaitKey(&c), NO_ERROR);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(TxWaitKey(nullptr), NO_ERROR);
}

// Runs the child program on a pseudo-terminal (standard output and error) in the locale
// given, and returns what the terminal received.
std::string onTerminal(const std::vector<std::string> &args, const char *locale) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pty";
  std::string slave = ::ptsname(master);
  std::string exe = proctest::helper();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0) ::_exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv("LC_ALL", locale, 1);
    std::vector<char *> argv{exe.data()};
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  std::string got;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the child has closed the terminal
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return got;
}

TEST(Console, TerminalOutputIsConvertedFromCodePage850) {
  tvxtest::EmulatedRoot root;
  struct {
    const char *locale;
    const char *out, *err;
  } cases[] = {
      {"C.UTF-8", "\u2500\u2524 caf\u00e9\r\n", "err \u00e9\r\n"},
      {"C", "?? caf?\r\n", "err ?\r\n"},  // characters ASCII lacks
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.locale);
    std::string got = onTerminal({"cp850"}, c.locale);
    EXPECT_NE(got.find(c.out), std::string::npos) << got;
    EXPECT_NE(got.find(c.err), std::string::npos) << got;
  }
  // Through a pipe the bytes stay as the program wrote them.
  std::string out;
  RESULTCODES res = proctest::runHelperCapture({"cp850"}, out);
  EXPECT_EQ(res.codeResult, 0u);
  EXPECT_EQ(out, "\xC4\xB4 caf\x82\n");
}

}  // namespace
