// Start and end of the window system: counted initialisation, the client-run thread, calls
// run on the window-system thread, a synchronous call that times out, the calling thread's
// own window-system connection, and exports refused outside initialisation.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "zfclient.hpp"

using namespace zftest;

namespace {

class Thread : public Client {
 protected:
  Thread() : Client(false) {}
};

TEST_F(Thread, InitializationIsCounted) {
  EXPECT_EQ(objectWindow(), 0u);
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  const HWND first = objectWindow();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  EXPECT_NE(ZFQUERYMODULEDATA(-1, 1), nullptr);  // the event-loop state
  EXPECT_EQ(ZFTERMINATE(-1), 0);                 // it is still there
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
  EXPECT_EQ(objectWindow(), first);  // one reference left: the thread runs on
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
  EXPECT_EQ(objectWindow(), 0u);
  EXPECT_EQ(ZFQUERYMODULEDATA(-1, 1), nullptr);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);      // nothing left to end
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);  // everything starts again
  EXPECT_NE(objectWindow(), 0u);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, HandlesOfAnEarlierStartAreRefused) {
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  const ZFHWND w = window(0, 0, 0, 100, 100);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(ZFUSERTERMINATE(-1), 1);
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  EXPECT_EQ(ZFUSERQUERYWINDOW(w, &a, nullptr, nullptr), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, ExportsAreRefusedOutsideInitialization) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
  ZFR_GEOMETRY g = pixels(0, 0, 10, 10), to = pixels(0, 0, 0, 0);
  ZFR_EVENTMASK m = masks();
  ZFXY pt{1, 2};
  const std::function<long()> calls[] = {
      [&] { return static_cast<long>(ZFUSERCREATEWINDOW(&a, &g, &m)); },
      [&] { return static_cast<long>(ZFUSERCREATEDIALOG(&d, &g, &m)); },
      [&] { return static_cast<long>(ZFUSERQUERYWINDOW(1, &a, &g, &m)); },
      [&] { return static_cast<long>(ZFUSERMODIFYWINDOW(1, &a, &g, &m)); },
      [&] { return static_cast<long>(ZFUSERQUERYDIALOG(1, &d, nullptr, nullptr)); },
      [&] { return static_cast<long>(ZFUSERDESTROYWINDOW(1)); },
      [&] { return static_cast<long>(ZFUSERDESTROYDIALOG(1)); },
      [&] { return static_cast<long>(ZFUSERCLEARWINDOW(1, 3)); },
      [&] { return static_cast<long>(ZFUSERSHOWWINDOW(1, 1)); },
      [&] { return static_cast<long>(ZFUSERENABLEWINDOW(1, 1)); },
      [&] { return static_cast<long>(ZFUSERPAINTWINDOW(1)); },
      [&] { return ZFUSERQUERYWINDOWPTR(1) ? 1L : 0L; },
      [&] { return static_cast<long>(ZFUSERMAPATTACHMENT(0, &g, &to)); },
      [&] { return static_cast<long>(ZFUSERMAPPOINTS(0, 1, 1, 1, &pt)); },
      [&] { return static_cast<long>(OSUSERGXCALLFUNCTION([](ZFPTRVAL) -> uint32_t { return 1; }, 0)); },
  };
  for (int round = 0; round < 2; ++round) {  // before the first start and after the last end
    int i = 0;
    for (const auto &call : calls) {
      ZFSETLASTERROR(-1, 0, 0);
      EXPECT_EQ(call(), 0) << "call " << i << " round " << round;
      EXPECT_EQ(lastStatus(), ZFERR_NOTINITIALIZED) << "call " << i << " round " << round;
      ++i;
    }
    ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
    ASSERT_EQ(ZFUSERTERMINATE(-1), 1);
  }
  EXPECT_EQ(+pt.x, 1);
  EXPECT_EQ(+pt.y, 2);
}

TEST_F(Thread, AFailingStepUndoesTheEarlierOnes) {
  ASSERT_EQ(ZFTERMINATE(-1), 1);
  // Unregistered, the event-loop state (the last step) cannot be made.
  EXPECT_EQ(ZFUSERINITIALIZE(-1, 0), 0);
  EXPECT_EQ(objectWindow(), 0u);
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ZFR_GEOMETRY g = pixels(0, 0, 10, 10);
  ZFR_EVENTMASK m = masks();
  EXPECT_EQ(ZFUSERCREATEWINDOW(&a, &g, &m), 0u);
  ASSERT_NE(registerSelf(), 0);
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  EXPECT_NE(objectWindow(), 0u);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, AClientThreadCanRunTheWindowSystem) {
  const ZFTHREADROUTINE routine = OSUSERGXTHREADADDR();
  ASSERT_NE(routine, nullptr);
  std::atomic<TID> clientTid{0};
  std::atomic<bool> returned{false};
  std::thread t([&] {
    clientTid = TxQueryThreadId();
    routine(nullptr);
    returned = true;
  });
  while (!clientTid.load()) std::this_thread::yield();
  EXPECT_EQ(objectWindow(), 0u);  // it waits for ZFUSERINITIALIZE
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  const HWND obj = objectWindow();
  ASSERT_NE(obj, 0u);
  PID pid = 0;
  TID tid = 0;
  ASSERT_TRUE(VwQueryWindowProcess(obj, &pid, &tid));
  EXPECT_EQ(tid, clientTid.load());  // the library started no thread of its own
  EXPECT_EQ(OSUSERGXCALLFUNCTION([](ZFPTRVAL) -> uint32_t { return TxQueryThreadId(); }, 0), clientTid.load());
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);  // returns once the thread has left its loop
  t.join();
  EXPECT_TRUE(returned.load());
  // The mode ended with it: the next start makes a thread of its own (it would wait for
  // a client's thread otherwise).
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  EXPECT_NE(objectWindow(), 0u);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, CallFunctionRunsOnTheWindowSystemThread) {
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  PID pid = 0;
  TID wsTid = 0;
  ASSERT_TRUE(VwQueryWindowProcess(objectWindow(), &pid, &wsTid));
  EXPECT_NE(wsTid, TxQueryThreadId());
  EXPECT_EQ(OSUSERGXCALLFUNCTION([](ZFPTRVAL) -> uint32_t { return TxQueryThreadId(); }, 0), wsTid);
  // The low 16 bits of the result; the argument may be a pointer.
  uint32_t value = 0x12345678;
  EXPECT_EQ(OSUSERGXCALLFUNCTION([](ZFPTRVAL arg) -> uint32_t { return *reinterpret_cast<uint32_t *>(arg); },
                                 reinterpret_cast<ZFPTRVAL>(&value)),
            0x5678);
  // A call from the window-system thread itself runs at once.
  EXPECT_EQ(OSUSERGXCALLFUNCTION(
                [](ZFPTRVAL) -> uint32_t {
                  return OSUSERGXCALLFUNCTION([](ZFPTRVAL) -> uint32_t { return 0x10042; }, 0) + 1;
                },
                0),
            0x43);
  EXPECT_EQ(OSUSERGXCALLFUNCTION(nullptr, 0), 0);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, ATimedOutCallNeverAnswersForTheNextOne) {
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  const ZFHWND w = window(0, 0, 0, 100, 100, 100, 100);  // 1 pixel per unit
  ASSERT_NE(w, 0u);
  // A client function blocks the window-system thread until the test lets it go.
  static std::promise<void> *gate, *entered;
  std::promise<void> release, blocking;
  gate = &release;
  entered = &blocking;
  std::future<uint16_t> blocker = std::async(std::launch::async, [] {
    return OSUSERGXCALLFUNCTION(
        [](ZFPTRVAL) -> uint32_t {
          entered->set_value();
          gate->get_future().wait();
          return 7;
        },
        0);
  });
  blocking.get_future().wait();  // the window-system thread is held from here on
  // The coordinate rectangle doubles: its scales are worked out on the blocked thread.
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ASSERT_EQ(ZFUSERQUERYWINDOW(w, &a, nullptr, nullptr), 1);
  a.x2 = a.y2 = 50;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZFUSERMODIFYWINDOW(w, &a, nullptr, nullptr), 0);
  EXPECT_EQ(lastStatus(), ZFERR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9900));
  // The next call is under way when the late one completes; it waits for its own routine.
  a.x2 = a.y2 = 25;
  std::future<uint16_t> next =
      std::async(std::launch::async, [&] { return ZFUSERMODIFYWINDOW(w, &a, nullptr, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  EXPECT_EQ(blocker.get(), 7);
  EXPECT_EQ(next.get(), 1);
  ZFXY pt{100, 100};
  ASSERT_EQ(ZFUSERMAPPOINTS(w, ZFUNIT_PIXEL, ZFUNIT_PORTABLE, 1, &pt), 1);
  EXPECT_EQ(+pt.x, 25);  // its scale: 4 pixels per unit
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
}

TEST_F(Thread, TheClientsOwnConnectionOutlivesTheLibrary) {
  const HAB hab = VwInitialize(0);
  const HMQ hmq = VwCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  ASSERT_TRUE(VwRegisterClass(hab, "ClientOwn", nullptr, 0, 0));
  const HWND own = VwCreateWindow(HWND_OBJECT, "ClientOwn", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  ASSERT_NE(own, 0u);
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  ASSERT_EQ(ZFUSERTERMINATE(-1), 1);
  EXPECT_TRUE(VwIsWindow(hab, own));
  EXPECT_TRUE(VwPostQueueMsg(hmq, WM_USER, nullptr, nullptr));
  QMSG q;
  EXPECT_TRUE(VwPeekMsg(hab, &q, 0, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_TRUE(VwDestroyMsgQueue(hmq));
  EXPECT_TRUE(VwTerminate(hab));
  EXPECT_FALSE(VwTerminate(hab));  // the library's nesting is gone too
}

TEST_F(Thread, ALibrarySetUpOfTheThreadIsUndoneAtTheEnd) {
  ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  const HAB hab = VwInitialize(0);  // the library's anchor block, nested
  EXPECT_NE(hab, 0u);
  EXPECT_EQ(VwCreateMsgQueue(hab, 0), 0u);  // and its queue
  EXPECT_TRUE(VwTerminate(hab));
  ASSERT_EQ(ZFUSERTERMINATE(-1), 1);
  EXPECT_FALSE(VwTerminate(hab));
}

}  // namespace
