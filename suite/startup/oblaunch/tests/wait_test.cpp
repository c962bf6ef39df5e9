// The TCP/IP wait inside the shell: the shell serves other requests while a request waits,
// two waits run one after the other, a held-back shadow is opened as the shadow (what it
// stands for when the stack is up), a shadow cycle ends the walk, and a shell asked to end
// during a wait ends it without opening the held-back programs.
//
// Here the stack comes up when the test makes its shared memory (tcpip.stack = none: the
// stand-in never makes it), so a wait lasts as long as the test needs it to.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "tarvex/vwobjtest.h"

namespace {

using namespace launchtest;
using Opens = std::vector<std::string>;

// The stack's shared memory, made by the test: the stack is up while it lives.
class StackUp {
 public:
  StackUp() {
    EXPECT_EQ(TxAllocSharedMem(&p_, "\\SHAREMEM\\INETXXX", 4096, PAG_READ | PAG_WRITE | PAG_COMMIT),
              static_cast<APIRET>(NO_ERROR));
  }
  ~StackUp() {
    if (p_) TxFreeMem(p_);
  }

 private:
  PVOID p_ = nullptr;
};

size_t traced(const char *method) { return count(shellLog(), std::string("In OBLAUNCH:") + method + " \n"); }

TEST(OblaunchWait, TheShellServesOtherRequestsWhileAWaitRunsAndWaitsTakeTurns) {
  tvxtest::EmulatedRoot root("tcpip.stack = none\nshell.trace = 1\n");
  Desktop desk;
  desk.folder("F", "Store");
  desk.tcpProgram("T1", "First", "<F>");
  desk.tcpProgram("T2", "Second", "<F>");
  desk.shadow("S1", "Hop", "<T1>", "<F>");
  desk.shadow("S2", "Net", "<S1>");
  desk.program("X", "Net");
  desk.program("Y", "Plain");
  desk.tcpProgram("L", "Late");
  desk.server();

  // The first request opens X and waits (65,535 s on the pinned clock) for the stack.
  Started first("bin/runitems", {"Net", "/tcpip", "/timeout=65535"});
  ASSERT_TRUE(eventually([&] { return desk.started("X"); })) << shellLog();

  // Meanwhile the shell serves: the held-back shadow's shadow is pointed elsewhere, and a
  // second runitems opens its program and ends.
  EXPECT_TRUE(VwSetObjectData(desk.handle("S1"), "SHADOWID=<T2>;"));
  EXPECT_EQ(tvxtest::runThroughLayer("bin/runitems", {"Plain"}), 1);
  EXPECT_TRUE(eventually([&] { return desk.started("Y"); }));

  // A third request waits too, with a single second: beside the first wait it would find no
  // stack at once and give up; after it, it finds the stack up.
  Started third("bin/runitems", {"Late", "/TCPIP", "/timeout=1"});
  ASSERT_TRUE(eventually([] { return traced("oblaunch_OpenObjects") >= 3; })) << shellLog();
  // Time for a wait that ran beside the first one to end (real time: the other process's).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(desk.opens(), (Opens{"X", "Y"})) << "nothing held back is open yet";

  StackUp stack;
  EXPECT_EQ(first.wait(), 1) << "runitems ends once the setup with its wait has run";
  EXPECT_EQ(third.wait(), 1);
  // The later request's loop runs inside the first one's, so it is done first.
  EXPECT_EQ(desk.opens(), (Opens{"X", "Y", "L", "T2"})) << shellLog();
  EXPECT_FALSE(desk.started("T1")) << "the shadow itself was held back and opened";
  EXPECT_EQ(desk.locked(), Opens{});
}

TEST(OblaunchWait, AShadowCycleEndsTheWalkAndIsOpenedWithoutWaiting) {
  tvxtest::EmulatedRoot root("tcpip.stack = none\n");
  Desktop desk;
  desk.tcpProgram("T", "Target");
  desk.shadow("C1", "Loop", "<T>");
  desk.shadow("C2", "Other", "<C1>");
  ASSERT_TRUE(VwSetObjectData(desk.handle("C1"), "SHADOWID=<C2>;"));
  desk.program("X", "Loop");
  desk.server();
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  // No TCP/IP program is found behind the cycle, so nothing waits (the stack never comes).
  EXPECT_TRUE(desk.request("OPENOBJECT=Loop;WAITFORTCPIP=YES;TIMEOUT=65535;"));
  EXPECT_EQ(desk.opens(), (Opens{"X"})) << shellLog();
  PID after = 0;
  ASSERT_EQ(VwTestShellPid(&after), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(after, pid);
  EXPECT_EQ(desk.locked(), Opens{});
}

TEST(OblaunchWait, AShellEndingDuringAWaitOpensNothingHeldBack) {
  tvxtest::EmulatedRoot root("tcpip.stack = none\n");
  {
    Desktop desk;
    desk.tcpProgram("T", "Net");
    desk.program("X", "Net");
    desk.server();
    Started request("bin/runitems", {"Net", "/tcpip", "/timeout=65535"});
    ASSERT_TRUE(eventually([&] { return desk.started("X"); }));
    ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(request.wait(), 1) << "the setup ran, without the held-back program";
    EXPECT_FALSE(desk.started("T"));
  }
  std::ifstream in(root.dir() + "/run/tvxshell.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("start "), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("AddressSanitizer"), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("runtime error"), std::string::npos) << log.str();
}

}  // namespace
