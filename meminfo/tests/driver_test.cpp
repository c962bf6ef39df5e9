// The driver protocol as the library speaks it, the results of failed requests, the
// guarded frame over tables that cannot be read, and the 16-bit entries.
#include "speektest.hpp"
#include "tvxmemdrv.h"

namespace speektest {
namespace {

// As the address of a scripted answer this matches whatever address is asked for, so one answer
// can refuse every map.
constexpr ULONG kAny = TVXMEMDRV_ANY_ADDRESS;

// A good kernel with one scripted answer.
KernelImage withAnswer(ULONG function, ULONG ka, ULONG rc, ULONG status, bool grant) {
  // The kernel itself is whole, so what a call returns can be put down to the one scripted answer.
  StandardKernel k;
  KernelImage img = k.b.build();
  img.answer(function, ka, rc, status, grant);
  return img;
}

// A status other than 0 is the result, whether the call failed (31 with 0x8103 gives 0x8103) or
// succeeded (0 with 0x0007 gives 0x0007). With status 0, a failed call and an address of 0 both
// give EP_ERR_MAP.
TEST(DriverRequests, FailedRequestsGiveTheirStatusOrOne) {
  struct Case {
    const char *what;
    ULONG function, ka, rc, status;
    // Tells whether the driver carries the request out. With rc 0 and no grant the call looks
    // successful but its address is 0, which has to count as a failure.
    bool grant;
    ULONG result;
  } cases[] = {
      {"query fails without a status", TVXMEMDRV_QUERY, 0, 31, 0, false, EP_ERR_MAP},
      {"query fails with a status", TVXMEMDRV_QUERY, 0, 31, 0x8103, false, 0x8103},
      {"query answers address 0", TVXMEMDRV_QUERY, 0, 0, 0, false, EP_ERR_MAP},
      {"status with a successful call", TVXMEMDRV_QUERY, 0, 0, 0x0007, true, 0x0007},
      {"anchor map refused", TVXMEMDRV_MAP, KernelBuilder::kAnchorPage, 31, 0x8113, false, 0x8113},
      {"range page map refused", TVXMEMDRV_MAP, KernelBuilder::kAnchorPage + 0x2000, 31, 0, false, EP_ERR_MAP},
      {"arena map answers address 0", TVXMEMDRV_MAP, KernelBuilder::kArena, 0, 0, false, EP_ERR_MAP},
      {"object table map refused", TVXMEMDRV_MAP, KernelBuilder::kObjects, 31, 0x810C, false, 0x810C},
      {"task areas map refused", TVXMEMDRV_MAP, KernelBuilder::kTasks, 31, 0x8102, false, 0x8102},
      {"virtual-page table map refused", TVXMEMDRV_MAP, KernelBuilder::kVp, 95, 0, false, EP_ERR_MAP},
      {"system page tables map refused", TVXMEMDRV_MAP, KernelBuilder::kSysPte, 31, 0x12345, false, 0x12345},
      {"every map refused", TVXMEMDRV_MAP, kAny, 31, 0x810D, false, 0x810D},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.install(withAnswer(c.function, c.ka, c.rc, c.status, c.grant));
    // Both calls are held to the same result because both depend on these requests. Room for four
    // is enough for the three processes.
    EXPECT_EQ(generalInfo(4).rc, c.result);
    EXPECT_EQ(processInfo(0x11).rc, c.result);
  }
}

// The codes just outside the range, 0xFF01 and 0xFF05, are tried as well, so a limit that is off
// by one shows up on either side.
TEST(DriverRequests, CodesFF02ToFF04CountAsSuccess) {
  struct Case {
    ULONG rc;
    bool done;  // whether the driver carried the request out
    ULONG result;
  } cases[] = {{0xFF01, false, EP_ERR_MAP},
               {0xFF02, true, EP_OK},
               {0xFF03, true, EP_OK},
               {0xFF04, true, EP_OK},
               {0xFF05, false, EP_ERR_MAP}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rc);
    Machine m;
    m.install(withAnswer(TVXMEMDRV_MAP, KernelBuilder::kObjects, c.rc, 0, c.done));
    EXPECT_EQ(generalInfo(4).rc, c.result);
  }
  Machine m;
  // Compare the case above where rc 0 comes with status 0x0007: there the status decides, here the
  // return code does. The code must therefore be looked at before the status.
  m.install(withAnswer(TVXMEMDRV_MAP, KernelBuilder::kObjects, 0xFF03, 0x8100, true));
  EXPECT_EQ(generalInfo(4).rc, EP_OK) << "with such a code even a status word does not matter";
}

TEST(DriverRequests, TheDriverIsOpenedOncePerProcess) {
  Machine m;
  StandardKernel k;
  m.install(k.b);
  ASSERT_EQ(generalInfo(4).rc, EP_OK);
  // The count is compared with itself and not with 1, since an earlier test in the same process
  // may already have opened the driver.
  const ULONG opens = driverOpens();
  EXPECT_EQ(processInfo(0x11).rc, EP_OK);
  EXPECT_EQ(generalInfo(4).rc, EP_OK);
  EXPECT_EQ(driverOpens(), opens) << "a second call does not open the driver again";
  TVXMEMDRVSTATS s{};
  TxMemDrvQueryStats(&s);
  EXPECT_EQ(s.ulLastOpenMode, ULONG{OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT});
}

TEST(DriverRequests, MoreThanFivePhysicalRangesGiveOne) {
  // Five is the last number that is accepted and six the first that is refused.
  for (size_t n : {5u, 6u}) {
    SCOPED_TRACE(n);
    Machine m;
    StandardKernel k;
    std::vector<std::pair<ULONG, ULONG>> ranges;
    // Range i runs from 0x100 * i to 0x100 * i + 0xFF and is stored end first: {0xFF, 0}, {0x1FF,
    // 0x100} and so on.
    for (size_t i = 0; i < n; ++i)
      ranges.push_back({static_cast<ULONG>(0x100 * (i + 1) - 1), static_cast<ULONG>(0x100 * i)});
    k.b.setRanges(ranges);
    m.install(k.b);
    General g = generalInfo(4);
    EXPECT_EQ(g.rc, n == 5 ? EP_OK : EP_ERR_MAP);
    if (n == 5) {
      // A range counts as end minus start, so each adds 0xFF and not 0x100: five of them make
      // 1275.
      EXPECT_EQ(g.memorySize, 5u * 0xFF);
    }
  }
}

TEST(GuardedFrame, TablesThatCannotBeReadGiveFFFE) {
  // The driver maps these ranges, but their pages are not there: reading them faults.
  struct Case {
    const char *what;
    ULONG ka, cb;
  } cases[] = {
      {"the anchor page", KernelBuilder::kAnchorPage, 0x1000},
      {"the page after the bitmap word's page", KernelBuilder::kAnchorPage + 0x4000, 0x1000},
      {"the page-frame table", KernelBuilder::kPf, 0x1000},
      {"the task-data areas", KernelBuilder::kTasks, 0x1000},
      {"the module heap", KernelBuilder::kModHeap, 0x1000},
      {"the system page tables", KernelBuilder::kSysPte + 0x1000, 0x1000},
      {"the bitmap", KernelBuilder::kBitmapObj, 0x1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    StandardKernel k;
    // The bitmap and the shell's page table are filled in here so that the cases which take away
    // their pages have something to read.
    k.b.setBitmap(64, std::vector<uint8_t>(8, 0x0F));
    k.b.setPageTable(k.shell, {0}, {});
    KernelImage img = k.b.build();
    img.decommit(c.ka, c.cb);
    m.install(img);
    EXPECT_EQ(generalInfo(4).rc, EP_ERR_ACCESS);
  }
}

// The second call runs in the same process as the fault, so anything the handler failed to undo
// would be met by it.
TEST(GuardedFrame, AFaultInProcessInfoIsCaughtToo) {
  Machine m;
  StandardKernel k;
  KernelImage img = k.b.build();
  img.decommit(KernelBuilder::kTasks, 0x1000);
  m.install(img);
  EXPECT_EQ(processInfo(0x11).rc, EP_ERR_ACCESS);
  // The next call works normally once the kernel is whole.
  m.install(k.b);
  EXPECT_EQ(processInfo(0x11).rc, EP_OK);
}

TEST(GuardedFrame, OuterHandlersStayAndInnerOnesAreNotLeftBehind) {
  Machine m;
  StandardKernel k;
  KernelImage img = k.b.build();
  img.decommit(KernelBuilder::kAnchorPage, 0x1000);
  m.install(img);
  int calls = 0;
  struct Outer {
    // The registration record must stay the first member: the handler gets a pointer to it and
    // casts that back to Outer to reach the counter.
    EXCEPTIONREGISTRATIONRECORD reg;
    int *calls;
  } outer{{nullptr,
           [](PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD r, PCONTEXTRECORD, PVOID) -> ULONG {
             ++*reinterpret_cast<Outer *>(r)->calls;
             // Passes the exception on. This handler counts and does not repair, so it cannot hide
             // a fault from the others.
             return XCPT_CONTINUE_SEARCH;
           }},
          &calls};
  ASSERT_EQ(TxSetExceptionHandler(&outer.reg), NO_ERROR);
  // The library is called directly because generalInfo expects an empty handler chain afterwards,
  // and here the test's own handler is still in it. The zeros give a room of 0 entries.
  std::vector<uint8_t> rec(EP_GENERAL_INFO_SIZE(1), 0);
  EXPECT_EQ(EP_get_general_info(reinterpret_cast<EP_GENERAL_INFO *>(rec.data())), EP_ERR_ACCESS);
  PTIB tib = nullptr;
  TxGetInfoBlocks(&tib, nullptr);
  EXPECT_EQ(tib->tib_pexchain, &outer.reg) << "the caller's own handler is still there";
  EXPECT_EQ(calls, 0) << "the library's handler took the fault first";
  EXPECT_EQ(TxUnsetExceptionHandler(&outer.reg), NO_ERROR);
  // Possible only now that the outer handler is gone and the chain should be empty again.
  expectReleased();
}

TEST(SixteenBitEntries, FarPointersReachTheSameCalls) {
  Machine m;
  StandardKernel k;
  m.install(k.b);
  General g32 = generalInfo(4);
  General g16 = generalInfo(4, true);
  ASSERT_EQ(g16.rc, EP_OK);
  EXPECT_EQ(g16.entries, g32.entries);
  // Checked before the entry at index 1 is read, which a shorter list would not have.
  ASSERT_EQ(g16.procs.size(), 3u);
  EXPECT_EQ(g16.procs[1].name, "LONGNAMEM");
  EXPECT_EQ(processInfo(0x22, true).rc, EP_OK);
  EXPECT_EQ(processInfo(0x99, true).rc, EP_ERR_NO_PROCESS);
}

TEST(SixteenBitEntries, ResultsKeepBothWordsAndNullStaysNull) {
  Machine m;
  // The status needs more than 16 bits, so a 16-bit entry that lost its high word would return
  // 0x2345.
  m.install(withAnswer(TVXMEMDRV_MAP, kAny, 31, 0x00012345, false));
  EXPECT_EQ(generalInfo(4, true).rc, 0x00012345u) << "high word 1, low word 0x2345";
  m.install(StandardKernel().b);
  // generalInfo and processInfo pass a real record, so the null calls are made by hand, each with
  // its own check for what was left behind.
  EXPECT_EQ(EP16_GET_GENERAL_INFO(0), EP_ERR_ACCESS);
  expectReleased();
  EXPECT_EQ(EP16_GET_PROCESS_INFO(0x11, 0), EP_ERR_ACCESS);
  expectReleased();
  EXPECT_EQ(EP_get_general_info(nullptr), EP_ERR_ACCESS);
  expectReleased();
}

}  // namespace
}  // namespace speektest
