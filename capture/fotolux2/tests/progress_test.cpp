// The progress bar's repaints: a move within a screen's frame time waits for a later step,
// the last step of a stage is always painted, and without a clock every move is.
#include <gtest/gtest.h>

#include <vector>

#include "fotolux/writers.hpp"

namespace fotolux {
namespace {

struct Case {
  const char *what;
  ULONG n;          // steps of the stage
  ULONG lastK;      // the writer's last step: n - 1 for rows, n for the clipboard's stages
  ULONG msPerStep;  // the clock's move between steps (0: no clock)
  LONG units;
  std::vector<LONG> painted;  // boundaries, barRight 1000, done 100
};

TEST(ProgressBar, RepaintsNoMoreOftenThanAScreenShows) {
  const Case cases[] = {
      // Steps 5 ms apart: a repaint at 0, 20, 40 ms and at the last step.
      {"rows 5 ms apart", 10, 9, 5, 400, {900, 740, 580, 540}},
      // Slower than the screen: every move.
      {"rows 20 ms apart", 4, 3, 20, 400, {900, 800, 700, 600}},
      // All within one frame: the first move and the stage's end.
      {"rows 1 ms apart", 8, 7, 1, 400, {900, 550}},
      // The clipboard's stages 0 to 5 of 5: stages 4 and 5 are both the end.
      {"clipboard stages", 5, 5, 2, 100, {900, 820, 800}},
      // Without a clock every move, but a boundary that stays is not painted again.
      {"no clock", 6, 5, 0, 3, {900, 899, 898}},
  };
  for (const Case &c : cases) {
    ULONG clock = 5000;
    std::vector<LONG> painted;
    Progress p;
    p.barRight = 1000;
    p.done = 100;
    p.units = c.units;
    p.paint = [&](LONG b) { painted.push_back(b); };
    if (c.msPerStep) p.now = [&] { return clock; };
    for (ULONG k = 0; k <= c.lastK; ++k) {
      p.step(k, c.n);
      clock += c.msPerStep;
    }
    EXPECT_EQ(painted, c.painted) << c.what;
  }
}

TEST(ProgressBar, EachStageEndsWhereTheNextBegins) {
  // Two stages of one bar within one frame: each stage's last row is painted, so the bar
  // shows the end of the first before the second moves on.
  ULONG clock = 0;
  std::vector<LONG> painted;
  Progress p;
  p.barRight = 800;
  p.paint = [&](LONG b) { painted.push_back(b); };
  p.now = [&] { return clock; };
  for (LONG stage = 0; stage < 2; ++stage) {
    p.done = stage * 400;
    p.units = 400;
    for (ULONG k = 0; k < 100; ++k) p.step(k, 100);
  }
  EXPECT_EQ(painted, (std::vector<LONG>{800, 404, 4}));
}

}  // namespace
}  // namespace fotolux
