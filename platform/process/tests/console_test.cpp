// Beeps are recorded and timed on the layer's clock; a key wait reads one byte on a pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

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

// A program that beeps for as long as it runs keeps only its newest beeps for the test.
TEST(Console, OnlyTheNewestBeepsAreKept) {
  tvxtest::EmulatedRoot root;
  TxClearBeeps();
  for (ULONG i = 0; i < 5000; ++i) ASSERT_EQ(TxBeep(100 + i, 0), NO_ERROR);
  const ULONG kept = TxQueryBeeps(nullptr, 0);
  EXPECT_LE(kept, 1000u);
  EXPECT_GE(kept, 100u);
  std::vector<TXBEEP> beeps(kept);
  ASSERT_EQ(TxQueryBeeps(beeps.data(), kept), kept);
  EXPECT_EQ(beeps.back().hz, 100u + 4999u);
  EXPECT_EQ(beeps.front().hz, 100u + 5000u - kept);
  TxClearBeeps();
}

// The log on disk stays bounded however long a program beeps: past its size it starts
// afresh, one older generation kept, and the line being written goes to the new log.
TEST(Console, TheLogOnDiskStaysBounded) {
  tvxtest::EmulatedRoot root;
  for (ULONG i = 0; i < 12000; ++i) ASSERT_EQ(TxBeep(1000 + i % 1000, 0), NO_ERROR);
  const std::string now = consoleLog(root);
  std::ifstream old(root.dir() + "/run/console.log.1");
  std::stringstream oldText;
  oldText << old.rdbuf();
  EXPECT_LE(now.size(), 64u * 1024u + 64u);
  EXPECT_LE(oldText.str().size(), 64u * 1024u + 64u);
  EXPECT_GT(oldText.str().size(), 50u * 1024u) << "the older lines are kept";
  EXPECT_TRUE(now.ends_with("\nBEEP 1999 0\n")) << "the newest line is in the log";
  EXPECT_EQ(now.substr(0, 5), "BEEP ") << "whole lines";
  // The older generation and the log hold one run of the newest lines: none lost where the
  // log started afresh.
  const std::string both = oldText.str() + now;
  std::string run;
  for (auto i = 12000 - std::count(both.begin(), both.end(), '\n'); i < 12000; ++i)
    run += "BEEP " + std::to_string(1000 + i % 1000) + " 0\n";
  const auto at = std::mismatch(both.begin(), both.end(), run.begin(), run.end()).first - both.begin();
  EXPECT_EQ(both.substr(at, 40), run.substr(at, 40)) << "differs at byte " << at;
  TxClearBeeps();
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
    std::string got = tvxtest::runOnTerminal(proctest::helper(), {"cp850"}, {std::string("LC_ALL=") + c.locale}).out;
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
