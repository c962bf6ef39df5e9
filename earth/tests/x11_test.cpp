// terrion under an X server of the test's own (Xvfb) through the X11 driver: the window
// shows on the X root as ImageMagick's import reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace {

TEST(TerrionX11, TheGlobeShowsOnTheXRootAsImportReadsIt) {
  std::string error;
  const std::string display = tvxtest::startXvfb(&error);
  ASSERT_FALSE(display.empty()) << error;
  tvxtest::EmulatedRoot root;
  const int pid = tvxtest::startProgram("bin/terrion", {});
  ASSERT_GT(pid, 0);
  const PID p = static_cast<PID>(pid);
  ASSERT_EQ(VwTestWaitIdle(p, 60000), NO_ERROR);
  ASSERT_EQ(VwTestWaitIdle(p, 60000), NO_ERROR);
  const std::string png = root.host("C:\\root.png");
  ASSERT_EQ(std::system(("import -display " + display + " -window root '" + png + "'").c_str()), 0);
  std::vector<uint32_t> pels;
  int32_t cx = 0, cy = 0;
  ASSERT_TRUE(tvxtest::readPng(png, pels, cx, cy, true));
  EXPECT_EQ(cx, 1024);
  EXPECT_EQ(cy, 768);
  // Water and land of the default colours, blue and green, make up much of the globe.
  long blue = 0, green = 0;
  for (uint32_t c : pels) {
    const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    blue += b > 200 && r < 60 && g < 60;
    green += g > 200 && r < 60 && b < 60;
  }
  EXPECT_GT(blue, 20000) << "blue pels";
  EXPECT_GT(green, 5000) << "green pels";
  ASSERT_EQ(VwTestPressKey(p, VK_F3, 0, KC_CTRL | KC_ALT), NO_ERROR);
  EXPECT_EQ(tvxtest::waitProgram(pid, 30), 0);
}

}  // namespace
