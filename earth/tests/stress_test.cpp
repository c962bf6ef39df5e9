// The marks and fonts lists changed from other threads while passes run and the window
// paints: the drawing thread only ever sees its own copies (run under the sanitizers).
#include <atomic>
#include <thread>

#include "render_fixture.hpp"

using namespace rendertest;

namespace {

using Stress = RenderTest;

void Nap() {
  struct timespec ts = {0, 500 * 1000};
  nanosleep(&ts, nullptr);
}

TEST_F(Stress, MarksAndFontsChangeWhilePassesRunAndTheWindowPaints) {
  SetZone();
  FontRec base;
  base.name = "Default";
  base.height = 14;
  AddFont(base);
  Start(201, 201);
  ASSERT_TRUE(Draw());

  std::atomic<bool> stop{false};
  std::atomic<int> edits{0};
  std::thread editor([&] {
    for (int i = 0; i < 300; ++i) {
      MarkRec m;
      m.lat = (i % 120 - 60) * 1000;
      m.lon = (i * 37 % 360 - 180) * 1000;
      m.label = "mark " + std::to_string(i);
      m.font = 1 + i % FontCount();
      if (i % 3 == 0) m.clock = (i % 5) * 3600;
      m.marker = "+.Xx!"[i % 5];
      AddMark(m);
      if (i % 2 == 1) {
        const LONG back = i - 1;  // delete the one before: every mark lives a little
        DeleteMark((back % 120 - 60) * 1000, (back * 37 % 360 - 180) * 1000);
      }
      if (i % 4 == 0 && FontCount() < 60) {
        FontRec f;
        f.name = "f" + std::to_string(i);
        f.height = 10 + i % 20;
        f.colour = i % 2 ? kYellow : kCyan;
        f.face = i % 8 ? "" : "Helvetica";
        AddFont(f);
      }
      RequestRedraw();
      edits = i + 1;
      Nap();
    }
  });
  std::thread requester([&] {
    while (!stop) {
      RequestRedraw();
      Nap();
    }
  });
  std::thread invalidator([&] {
    while (!stop) {
      VwInvalidateRect(client_, nullptr, FALSE);
      Nap();
    }
  });
  // This thread is the window's: it paints whenever the window is invalid.
  while (edits < 300) {
    Settle();
    Nap();
  }
  editor.join();
  stop = true;
  requester.join();
  invalidator.join();
  ASSERT_TRUE(Draw());
  EXPECT_EQ(MarkCount(), 150);
  EXPECT_EQ(FontCount(), 60);
  EXPECT_GT(Log().drawDone, 1);
  EXPECT_EQ(Log().drawErrors, 0);
}

}  // namespace
