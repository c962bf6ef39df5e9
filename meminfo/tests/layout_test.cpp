// The layout check: the distance between task-data areas picks the virtual-page entry size
// and the process-id offset, the minor version picks where module records keep their
// names, and anything else is refused with 0xFFFF (with everything released).
#include "speektest.hpp"

namespace speektest {
namespace {

struct LayoutCase {
  ULONG stride;
  ULONG minor;
  const char *name;  // the module name the library must find
};

class KnownLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KnownLayouts, ProcessesAndPagesAreReadWithTheKernelsLayout) {
  const LayoutCase c = GetParam();
  Machine m("version_minor = " + std::to_string(c.minor) + "\n");
  KernelBuilder b(c.stride);
  USHORT mod = b.addModule("ALPHA", "BETANAME");  // +12 and +20 name two different names
  int p = b.addProcess(0x1234, mod, 0x5678);
  b.addProcess(0x0042, mod);
  USHORT obj = b.addObject(0x00010000, 0x0010, 0xFF75);
  b.addPrivate(p, 0x00010000, 3, obj);
  for (ULONG i = 0; i < 3; ++i) b.addPage(obj, 0x008, 10 + i);  // three entries in a row
  m.install(b);

  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  ASSERT_EQ(g.entries, 2u);
  EXPECT_EQ(g.procs[0].pid, 0x1234) << "process id read at the stride's offset";
  EXPECT_EQ(g.procs[0].next, 0x5678);
  EXPECT_EQ(g.procs[1].pid, 0x0042);
  EXPECT_EQ(g.procs[0].name, c.name);
  EXPECT_EQ(g.p[2], 3u) << "all three virtual-page entries found at the stride's entry size";
  EXPECT_EQ(g.procs[0].priv[0], 3u);

  Process pi = processInfo(0x1234);
  ASSERT_EQ(pi.rc, EP_OK);
  ASSERT_EQ(pi.nPrivate, 1);
  EXPECT_EQ(pi.objects[0].sums[0], 3u);
}

INSTANTIATE_TEST_SUITE_P(StridesAndVersions, KnownLayouts,
                         ::testing::Values(LayoutCase{1828, 40, "BETANAME"}, LayoutCase{1836, 40, "BETANAME"},
                                           LayoutCase{2084, 40, "BETANAME"}, LayoutCase{2092, 40, "BETANAME"},
                                           LayoutCase{1828, 0, "ALPHA"}, LayoutCase{1836, 0, "ALPHA"},
                                           LayoutCase{2084, 0, "ALPHA"}, LayoutCase{2092, 0, "ALPHA"},
                                           LayoutCase{2092, 1, "BETANAME"}),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) {
                           return "Stride" + std::to_string(i.param.stride) + "Minor" + std::to_string(i.param.minor);
                         });

TEST(LayoutCheck, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char *what;
    std::string conf;
    ULONG stride;
    int processes;
  } cases[] = {
      {"an unknown distance", "", 1840, 3},
      {"a distance of twice a known one", "", 2 * 1828, 3},
      {"a single task-data area has no distance", "", 1828, 1},
      {"no task-data area", "", 1828, 0},
      {"major version 21", "version_major = 21\n", 1828, 3},
      {"major version 2", "version_major = 2\n", 1828, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m(c.conf);
    KernelBuilder b(c.stride);
    for (int i = 0; i < c.processes; ++i) b.addProcess(static_cast<USHORT>(0x10 + i), 0);
    m.install(b);
    General g = generalInfo(4);
    EXPECT_EQ(g.rc, EP_ERR_LAYOUT);
    EXPECT_EQ(g.mapped, 0xCDCDCDCDu) << "the record is not touched";
    EXPECT_EQ(processInfo(0x10).rc, EP_ERR_LAYOUT);
  }
}

TEST(LayoutCheck, TheSmallestNonZeroDistanceCounts) {
  Machine m;
  KernelBuilder b(2084);
  int p0 = b.addProcess(0x10, 0);
  b.addProcess(0x11, 0);
  b.addProcess(0x12, 0);
  // A second record of the first area (distance 0) and one far away change nothing.
  b.addObject(b.taskArea(p0), 0x8000, memimg::kOwnerPtda);
  b.addObject(b.taskArea(p0) + 10 * 2084, 0x8000, memimg::kOwnerPtda);
  // Records that are not task-data areas do not count, however close.
  b.addObject(b.taskArea(p0) + 4, 0x8001, memimg::kOwnerPtda);
  b.addObject(b.taskArea(p0) + 8, 0x8000, memimg::kOwnerModule);
  m.install(b);
  General g = generalInfo(8);
  ASSERT_EQ(g.rc, EP_OK);
  ASSERT_GE(g.entries, 3u);
  EXPECT_EQ(g.procs[0].pid, 0x10) << "read at 1998 + 0x20";
}

TEST(LayoutCheck, OnlyTheFirstTwentyAreasAreKept) {
  // Twenty areas 2092 apart, then the 21st only 1828 after the 20th: a distance the check
  // never sees, since new areas are compared with the twenty kept only.
  Machine m;
  KernelBuilder b(2092);
  for (int i = 0; i < 20; ++i) b.addProcess(static_cast<USHORT>(0x100 + i), 0);
  b.addObject(b.taskArea(19) + 1828 + 2092 * 5, 0x8000, memimg::kOwnerPtda);
  b.addObject(b.taskArea(19) + 1828 + 2092 * 5 + 1828, 0x8000, memimg::kOwnerPtda);
  m.install(b);
  General g = generalInfo(30);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.procs[0].pid, 0x100) << "the layout of stride 2092";
}

}  // namespace
}  // namespace speektest
