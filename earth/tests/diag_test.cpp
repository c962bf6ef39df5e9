// Diagnostic lines: how characters become queue elements.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tarvex/txmem.h"
#include "tarvex/txqueue.h"
#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/parse.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

// One call of the sink, copied so that the checks do not depend on the line buffer after the call.
struct Sent {
  std::string text;  // without the NUL
  int length;        // with the NUL
  bool bell;
};

// Feeds characters straight to DiagFeed and records what it sends, so the line rules are tested
// without a queue.
class Lines : public ::testing::Test {
 protected:
  int Feed(const std::string &chars) { return DiagFeed(line_, chars.data(), chars.size(), sink_); }
  LineBuffer line_;
  std::vector<Sent> sent_;
  // What the sink returns: 0 lets feeding go on, any other value used here stands for a failed
  // send.
  int fail_ = 0;
  // The line is recorded before the result is returned, so a send that fails still appears in
  // sent_.
  DiagSink sink_ = [this](const char *text, int length, bool bell) {
    sent_.push_back({std::string(text), length, bell});
    EXPECT_EQ(text[length - 1], '\0');
    return fail_;
  };
};

// The column and the line's extent are separate: CR moves the column back, yet "abc\rX" still
// sends three characters. In the BS case the column goes 2, 1, 1, 1, so c replaces b and a
// survives. In the case of TAB over written text the column goes from 0 to 5, where X replaces f.
TEST_F(Lines, ControlCharactersShapeTheLine) {
  const struct {
    const char *why;
    std::string chars;
    std::string sent;
  } cases[] = {
      {"CR returns to the start and overwrites", "abc\rX\n", "Xbc"},
      {"TAB advances to the next multiple of five", "a\tb\n", "a    b"},
      {"TAB at a stop goes to the next one", "abcde\tf\n", "abcde     f"},
      {"TAB writes no blanks over written text", "abcdefg\r\tX\n", "abcdeXg"},
      {"BS steps back but never below column 1", "ab\b\b\bc\n", "ac"},
      {"VT is ignored", "a\vb\n", "ab"},
      {"FF ends the line like LF", "page\f", "page"},
      {"LF alone sends only the NUL", "\n", ""},
      {"CR alone keeps the line", "abc\r\n", "abc"},
  };
  for (const auto &c : cases) {
    // A fresh buffer keeps a case that fails from spilling its text into the next one.
    line_ = LineBuffer{};
    sent_.clear();
    ASSERT_EQ(Feed(c.chars), 0) << c.why;
    ASSERT_EQ(sent_.size(), 1u) << c.why;
    EXPECT_EQ(sent_[0].text, c.sent) << c.why;
    EXPECT_EQ(sent_[0].length, static_cast<int>(c.sent.size()) + 1) << c.why;
    EXPECT_FALSE(sent_[0].bell) << c.why;
    EXPECT_EQ(line_.column, 0) << c.why;
    EXPECT_EQ(line_.lastColumn, -1) << c.why;
  }
}

// A full line is sent at once, without waiting for a line end: of 150 characters 101 go out and 49
// stay.
TEST_F(Lines, ALongLineIsSplitAt101Characters) {
  ASSERT_EQ(Feed(std::string(150, 'x')), 0);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text, std::string(101, 'x'));
  EXPECT_EQ(sent_[0].length, 102);
  // The rest waits for the next call.
  EXPECT_EQ(line_.column, 49);
  // The line end sends the waiting 49 characters as a line of their own.
  ASSERT_EQ(Feed("\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].text, std::string(49, 'x'));
}

TEST_F(Lines, TabNearTheEndStopsAt101AndSendsTheLine) {
  // From column 98 the next stop is 100, so this TAB writes two blanks. The second TAB adds the
  // third blank and fills the line.
  ASSERT_EQ(Feed(std::string(98, 'y') + "\t"), 0);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(line_.column, 100);
  ASSERT_EQ(Feed("\t"), 0);  // 100 -> 105, cut to 101: the line is full
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text, std::string(98, 'y') + std::string(3, ' '));
}

// The bell takes no column, so the text reads "ring!", and its mark is cleared once the line is
// sent.
TEST_F(Lines, BellMarksTheLine) {
  ASSERT_EQ(Feed("ring\a!\nquiet\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].text, "ring!");
  EXPECT_TRUE(sent_[0].bell);
  EXPECT_FALSE(sent_[1].bell);
}

// Unfinished text lives in the LineBuffer rather than in the call, so "tw" and "o" join into one
// line.
TEST_F(Lines, TextAfterTheLastLineEndStaysBuffered) {
  ASSERT_EQ(Feed("one\ntw"), 0);
  ASSERT_EQ(Feed("o\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].text, "two");
}

TEST_F(Lines, AFailedSendEndsTheCallWithItsCode) {
  fail_ = -4;
  EXPECT_EQ(Feed("a\nb\n"), -4);
  EXPECT_EQ(sent_.size(), 1u);  // nothing after the failure
}

// --- through the queue ---------------------------------------------------------------

struct Element {
  // The sender puts the clock time here.
  ULONG request;
  // Negative when the line holds a bell; the size of the block is the absolute value.
  LONG length;
  std::string bytes;  // the whole block, NUL included
};

// The test process owns the monitor's queue itself and reads what arrives.
class DiagQueueTest : public ::testing::Test {
 protected:
  // Creating the queue under this name is what makes DiagPrint find a monitor. The settings are
  // reset first, so that diag mode set by one test does not carry into the next.
  void SetUp() override {
    CurrentSettings() = Settings{};
    ASSERT_EQ(TxCreateQueue(&hq_, QUE_FIFO, kDiagQueueName), NO_ERROR);
  }
  // The queue must stay open until the line end has gone out and been read, so closing comes last.
  void TearDown() override {
    // Lines a test left unfinished must not leak into the next one.
    DiagPrint("\n");
    Drain();
    TxCloseQueue(hq_);
  }
  // Reads without waiting until the queue reports an error, which is how an empty queue ends the
  // loop. Each block is copied and then freed, as the reader owns it.
  std::vector<Element> Drain() {
    std::vector<Element> out;
    for (;;) {
      REQUESTDATA req{};
      ULONG length = 0;
      PVOID data = nullptr;
      BYTE prio = 0;
      if (TxReadQueue(hq_, &req, &length, &data, 0, DCWW_NOWAIT, &prio, 0) != NO_ERROR) break;
      // The queue passes the length as unsigned; the cast brings back the sign that marks a bell.
      const LONG n = static_cast<LONG>(length);
      EXPECT_EQ(prio, 0);
      EXPECT_EQ(req.pid, TxQueryProcessId());
      out.push_back({req.ulData, n, std::string(static_cast<const char *>(data), n < 0 ? -n : n)});
      TxFreeMem(data);
    }
    return out;
  }
  tvxtest::EmulatedRoot root_;
  HQUEUE hq_ = 0;
};

const ULONG kPinned = 981173106;  // 2001-02-03 04:05:06 UTC

// This test stays out of the fixture, whose queue would count as a monitor. Without one, even a
// complete line returns 0.
TEST(DiagNoMonitor, EveryCallReturnsZeroAndNothingIsKept) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(DiagPrint("abc"), 0);
  EXPECT_EQ(DiagPrint("line %d\n", 1), 0);
  // Once a monitor listens, nothing of the earlier text shows.
  HQUEUE hq = 0;
  ASSERT_EQ(TxCreateQueue(&hq, QUE_FIFO, kDiagQueueName), NO_ERROR);
  EXPECT_EQ(DiagPrint("new\n"), 4);
  REQUESTDATA req{};
  ULONG length = 0;
  PVOID data = nullptr;
  ASSERT_EQ(TxReadQueue(hq, &req, &length, &data, 0, DCWW_NOWAIT, nullptr, 0), NO_ERROR);
  EXPECT_EQ(std::string(static_cast<const char *>(data)), "new");
  TxFreeMem(data);
  TxCloseQueue(hq);
}

// The return value counts the characters after formatting, not the bytes sent: "abc\rX\n" is 6
// characters but becomes a 4-byte element.
TEST_F(DiagQueueTest, EachLineIsOneElementWithTheClockAndItsLength) {
  EXPECT_EQ(DiagPrint("abc\rX\n"), 6);
  EXPECT_EQ(DiagPrint("%s=%d\n", "size", 42), 8);
  EXPECT_EQ(DiagPrint("\n"), 1);
  const auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  // The explicit size keeps the NUL in the expected string; built from the literal alone, it would
  // stop before it.
  EXPECT_EQ(got[0].bytes, std::string("Xbc\0", 4));
  EXPECT_EQ(got[0].length, 4);
  EXPECT_EQ(got[0].request, kPinned);
  EXPECT_EQ(got[1].bytes, std::string("size=42\0", 8));
  EXPECT_EQ(got[2].bytes, std::string(1, '\0'));
  EXPECT_EQ(got[2].length, 1);
}

TEST_F(DiagQueueTest, ABellMakesTheLengthNegative) {
  // Four letters and the NUL make 5, sent as -5. The bell character itself is not in the bytes.
  DiagPrint("ring\a\n");
  const auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].length, -5);
  EXPECT_EQ(got[0].bytes, std::string("ring\0", 5));
}

TEST_F(DiagQueueTest, LongLinesAreSplitAndTheRestWaitsForTheNextCall) {
  // The result is 150 although only 101 characters have been sent, because waiting characters
  // count as written.
  EXPECT_EQ(DiagPrint("%s", std::string(150, 'q').c_str()), 150);
  auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].length, 102);
  EXPECT_EQ(got[0].bytes, std::string(101, 'q') + '\0');
  DiagPrint("!\n");
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::string(49, 'q') + "!" + '\0');
}

TEST_F(DiagQueueTest, AtMost250CharactersOfACallAreKept) {
  EXPECT_EQ(DiagPrint("%s\n", std::string(300, 'z').c_str()), 250);
  auto got = Drain();
  ASSERT_EQ(got.size(), 2u);  // 101 + 101 sent, 48 waiting, the line end dropped
  DiagPrint("\n");
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::string(48, 'z') + '\0');
}

TEST_F(DiagQueueTest, EachThreadAssemblesItsOwnLine) {
  // The latches fix the order: A starts a line, B writes a whole one, then A finishes. With a
  // shared buffer B's line would begin with "A1 ". B's element comes first because its line ends
  // first.
  std::latch aWrote(1), bWrote(1);
  std::thread a([&] {
    DiagPrint("A1 ");
    aWrote.count_down();
    bWrote.wait();
    DiagPrint("A2\n");
  });
  std::thread b([&] {
    aWrote.wait();
    DiagPrint("B1\n");
    bWrote.count_down();
  });
  a.join();
  b.join();
  const auto got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, std::string("B1\0", 3));
  EXPECT_EQ(got[1].bytes, std::string("A1 A2\0", 6));
}

TEST_F(DiagQueueTest, ThreadsPastId54WriteNothing) {
  // Threads not started through the layer take ids on their first call; while all of them
  // live, the ids differ.
  constexpr int kThreads = 60;
  std::latch done(kThreads);
  std::vector<TID> tids(kThreads);
  std::vector<int> rcs(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    // Each thread writes only its own slot of the two vectors, so they need no lock; the main
    // thread reads them after the joins.
    threads.emplace_back([&, k] {
      tids[k] = TxQueryThreadId();
      rcs[k] = DiagPrint("thread %lu\n", static_cast<unsigned long>(tids[k]));
      // Holds every thread until all have written. If one ended early, its id could be given out
      // again and fewer ids would pass the limit.
      done.arrive_and_wait();
    });
  }
  for (auto &t : threads) t.join();
  int past = 0;
  for (int k = 0; k < kThreads; ++k) {
    if (tids[k] > kDiagMaxThread) {
      EXPECT_EQ(rcs[k], 0) << tids[k];
      ++past;
    } else {
      EXPECT_GT(rcs[k], 0) << tids[k];
    }
  }
  // Makes sure the branch for ids past the limit was really taken.
  EXPECT_GT(past, 0);
  for (const Element &e : Drain()) {
    unsigned long id = 0;
    ASSERT_EQ(std::sscanf(e.bytes.c_str(), "thread %lu", &id), 1);
    EXPECT_LE(id, kDiagMaxThread);
  }
}

// Mappings of the process: each open queue handle holds one.
int CountMappings() {
  FILE *f = std::fopen("/proc/self/maps", "r");
  if (!f) return -1;
  int lines = 0;
  // Each line of the maps file is one mapping, so counting line ends counts mappings. The int
  // keeps EOF apart from every character.
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

TEST_F(DiagQueueTest, OpeningPerCallLeavesNoHandlesBehind) {
  // The first call comes before the count, so whatever it maps once and keeps is not taken for a
  // leak.
  DiagPrint(".");
  const int before = CountMappings();
  for (int k = 1; k < 1000; ++k) ASSERT_EQ(DiagPrint("."), 1);
  // The margin of 20 allows for unrelated mappings, while one handle left behind per call would
  // add 999.
  EXPECT_LT(CountMappings() - before, 20);
  DiagPrint("\n");
  const auto got = Drain();
  ASSERT_EQ(got.size(), 10u);  // 1000 dots in lines of 101: 9 full, then 91 and the line end
  EXPECT_EQ(got.back().bytes, std::string(91, '.') + '\0');
}

// Diag checks the diag setting on each call, whereas DiagPrint in the other tests writes with the
// setting off.
TEST_F(DiagQueueTest, DiagWritesOnlyInDiagMode) {
  Diag("quiet\n");
  EXPECT_TRUE(Drain().empty());
  CurrentSettings().diag = true;
  Diag("loud %d\n", 1);
  const auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::string("loud 1\0", 7));
}

TEST_F(DiagQueueTest, BadArcCosineIsReportedOnceInTheProgramsLife) {
  CurrentSettings().diag = true;
  // The report is remembered across tests in the same process, so it is cleared here; otherwise an
  // earlier bad value could have used it up.
  ResetOneTimeMessages();
  EXPECT_EQ(LACOS(1001), 0);
  // This value is also out of range and gives 0, but adds no second line.
  EXPECT_EQ(LACOS(-2000), 0);
  const auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::string("Bad value to LACOS: 1001") + '\0');
}

// Diag mode is off here, so these two messages are sent whatever the setting.
TEST_F(DiagQueueTest, MapAndNameProblemsAreReported) {
  const BYTE twoPlanes[] = {8, 7, 0, 0, 0x84, 3, 0, 0, 2, 0, 0, 0, 0xFF};
  EXPECT_EQ(UnpackWorldMap(twoPlanes, sizeof twoPlanes), nullptr);
  // AddExtension adds the dot itself, so the name would need room for 4 more characters, 251 in
  // all.
  std::string name(247, 'n');
  EXPECT_FALSE(AddExtension(name, "trn"));
  const auto got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, std::string("GLOBE can only handle one LANDMAP plane") + '\0');
  EXPECT_EQ(got[1].bytes, std::string("No room to add default extension .trn") + '\0');
}

TEST_F(DiagQueueTest, UnpackingReportsItsWorkInDiagMode) {
  CurrentSettings().diag = true;
  BYTE *map = UnpackWorldMap();
  ASSERT_NE(map, nullptr);
  // The caller owns the unpacked map and must release it with delete[].
  delete[] map;
  const auto got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, std::string("205200 bytes allocated for map") + '\0');
  // The time taken varies from run to run, so only the start of the line is compared.
  EXPECT_EQ(got[1].bytes.rfind("Unpack took ", 0), 0u);
}

// The monitor program in its own process receives the same elements byte for byte.
TEST(DiagMonitor, TvxqmonReceivesTheElementsByteForByte) {
  tvxtest::EmulatedRoot root;
  // The count of 4 matches the four lines sent below. The monitor must end by itself, because the
  // read loop runs until its output closes.
  const std::string cmd = tvxtest::buildPath("bin/tvxqmon") + " -x -n 4";
  FILE *pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  bool ready = false;
  // The monitor needs time to create its queue, so this tries to open it up to 500 times, 20 ms
  // apart, about 10 seconds in all.
  for (int i = 0; i < 500 && !ready; ++i) {
    PID owner = 0;
    HQUEUE hq = 0;
    if (TxOpenQueue(&owner, &hq, kDiagQueueName) == NO_ERROR) {
      ready = true;
      // A different owner proves that the queue belongs to the monitor's process and not to this
      // one.
      EXPECT_NE(owner, TxQueryProcessId());
      TxCloseQueue(hq);
    } else {
      struct timespec ts = {0, 20 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
  ASSERT_TRUE(ready);
  EXPECT_EQ(DiagPrint("hello\n"), 6);
  EXPECT_EQ(DiagPrint("ring\a\n"), 6);
  // Four characters go in, but the TAB becomes four blanks, so the element is 7 bytes with its
  // NUL.
  EXPECT_EQ(DiagPrint("a\tb\n"), 4);
  EXPECT_EQ(DiagPrint("\n"), 1);
  std::string out;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the monitor to finish and returns its exit status.
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Each output line holds the clock, the signed length and the bytes in hex, so the bell shows as
  // -5.
  EXPECT_EQ(out,
            "981173106 6 68656c6c6f00\n"
            "981173106 -5 72696e6700\n"
            "981173106 7 612020202062"
            "00\n"
            "981173106 1 00\n");
}

}  // namespace
