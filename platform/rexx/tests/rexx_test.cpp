// The REXX start and halt of the layer on the real interpreter: macros named by platform
// paths, exit lists with a halt entry, a halt from another thread, and halts that come
// when no macro runs.
#define INCL_REXXSAA
#include <rexxsaa.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tarvex/txrexx.h"
#include "tvxtest.hpp"

unsigned long PlatformThreadId();

namespace {

struct MacroRun {
  long rc = 0;
  short code = 0;
  std::string result;
};

std::atomic<int> g_sayLines{0};

// Answering "handled" for a SAY line keeps the interpreter from printing it; other calls are left
// to its default action.
LONG APIENTRY CountSay(LONG function, LONG subfunction, PEXIT) {
  if (function == RXSIO && subfunction == RXSIOSAY) {
    ++g_sayLines;
    return RXEXIT_HANDLED;
  }
  return RXEXIT_NOT_HANDLED;
}
// Registered only so that the name in the exit list exists: TxRexxStart drops RXHLT entries before
// the interpreter sees the list.
LONG APIENTRY NeverHalt(LONG, LONG, PEXIT) { return RXEXIT_HANDLED; }

MacroRun Start(const char *file, bool withExits = false) {
  MacroRun r;
  RXSTRING arg{0, const_cast<char *>("")};
  // A null result string makes the interpreter allocate one, which is copied below and then
  // released with RexxFreeMemory.
  RXSTRING result{0, nullptr};
  RXSYSEXIT exits[] = {{const_cast<char *>("TTSIO"), RXSIO}, {const_cast<char *>("TTHLT"), RXHLT}, {nullptr, RXENDLST}};
  r.rc = TxRexxStart(1, &arg, file, nullptr, "TEST", RXCOMMAND, withExits ? exits : nullptr, &r.code, &result);
  if (result.strptr) {
    r.result.assign(result.strptr, result.strlength);
    RexxFreeMemory(result.strptr);
  }
  return r;
}

class Rexx : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_F(Rexx, MacrosAreNamedByPlatformPathsAndAMissingOneIsMinusThree) {
  root.write("C:\\MACROS\\Tour.trn", "/* */\nreturn 7\n");
  ASSERT_EQ(::mkdir(root.host("C:\\MACROS\\DIR.TRN").c_str(), 0777), 0);
  // Paths match without regard to case, and one without a drive resolves as well.
  const struct {
    const char *file;
    long rc;
  } cases[] = {
      {"C:\\MACROS\\TOUR.TRN", 0}, {"c:\\macros\\tour.trn", 0}, {"MACROS\\Tour.trn", 0}, {"C:\\MACROS\\NONE.TRN", -3},
      {"Q:\\NONE.TRN", -3},        {"C:\\MACROS\\DIR.TRN", -3}, {"C:\\MACROS", -3}};  // directories are no macro files
  for (const auto &c : cases) {
    MacroRun r = Start(c.file);
    EXPECT_EQ(r.rc, c.rc) << c.file;
    if (c.rc == 0) {
      EXPECT_EQ(r.result, "7") << c.file;
      // A numeric return value also arrives as the short return code.
      EXPECT_EQ(r.code, 7) << c.file;
    }
  }
}

TEST_F(Rexx, AHaltEntryInTheExitListIsLeftOutAndTheOthersWork) {
  ASSERT_EQ(RexxRegisterExitExe("TTSIO", CountSay, nullptr), 0u);
  RexxRegisterExitExe("TTHLT", NeverHalt, nullptr);
  root.write("C:\\SAY.TRN", "/* */\nsay 'one'\nsay 'two'\nreturn 0\n");
  g_sayLines = 0;
  MacroRun r = Start("C:\\SAY.TRN", true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(g_sayLines.load(), 2);
}

// The macro's thread, its id and whether it has entered the macro.
struct Looper {
  std::atomic<unsigned long> tid{0};
  std::atomic<bool> done{false};
  MacroRun run;
  std::thread thread;
  // The id is stored before the macro starts, so that WaitInside can ask for this thread's depth.
  // The run member is plain data, to be read only after the join.
  explicit Looper(const char *file) {
    thread = std::thread([this, file] {
      tid = PlatformThreadId();
      run = Start(file);
      done = true;
    });
  }
  ~Looper() {
    if (thread.joinable()) thread.join();
  }
  // Polls for about five seconds at most. TxRexxStart raises the depth only after the thread is
  // prepared and SIGINT is unblocked, so a halt sent from then on reaches the interpreter.
  bool WaitInside() {
    for (int i = 0; i < 5000; ++i) {
      if (tid && TxRexxDepth(tid) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(Rexx, AHaltFromAnotherThreadStopsALoopThatNeverCallsBack) {
  root.write("C:\\LOOP.TRN", "/* */\ndo forever\n  nop\nend\n");
  Looper looper("C:\\LOOP.TRN");
  ASSERT_TRUE(looper.WaitInside());
  EXPECT_EQ(TxRexxHalt(looper.tid), 1);
  looper.thread.join();
  // The interpreter reports a halted program as -4.
  EXPECT_EQ(looper.run.rc, -4);
  EXPECT_EQ(TxRexxDepth(looper.tid), 0);
}

TEST_F(Rexx, AHaltWhileNoMacroRunsDoesNothingBeforeOrAfterOne) {
  root.write("C:\\COUNT.TRN", "/* */\nn = 0\ndo i = 1 to 20000\n  n = n + 1\nend\nreturn n\n");
  // The step counter passes control back and forth: the thread sets 1 (id known) and 3 (first
  // macro done), the test answers with 2 and 4. Each halt therefore falls where no macro runs.
  std::atomic<int> step{0};
  std::atomic<unsigned long> tid{0};
  MacroRun first, second;
  std::thread t([&] {
    tid = PlatformThreadId();
    step = 1;
    while (step != 2) std::this_thread::yield();
    first = Start("C:\\COUNT.TRN");
    step = 3;
    while (step != 4) std::this_thread::yield();
    second = Start("C:\\COUNT.TRN");
  });
  while (step != 1) std::this_thread::yield();
  EXPECT_EQ(TxRexxHalt(tid), 0);  // before any macro on the thread
  step = 2;
  while (step != 3) std::this_thread::yield();
  EXPECT_EQ(TxRexxHalt(tid), 0);  // after one
  step = 4;
  t.join();
  EXPECT_EQ(first.rc, 0);
  EXPECT_EQ(first.result, "20000");
  EXPECT_EQ(second.rc, 0);
  // A full count in the second run shows that no earlier halt was left over to stop it.
  EXPECT_EQ(second.result, "20000");
}

}  // namespace
