// A program that cannot show its windows says so: one line on standard error when its first
// window would show (no DISPLAY, a display that does not open, a visual the X11 driver cannot
// draw on, such as an 8-bit PseudoColor screen), and runs on without windows; asked for the
// in-memory screen with TARVEX_DISPLAY=null it says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvxtest.hpp"

namespace {

TEST(Headless, AProgramWithoutADisplayItCanUseSaysSoOnceAndRunsOn) {
  tvxtest::EmulatedRoot root;
  std::string error;
  const std::string depth8 = tvxtest::startXvfb(&error, 8, false);
  ASSERT_FALSE(depth8.empty()) << error;
  const std::string tail = "; the program runs without windows\n";
  struct Case {
    const char *what;
    std::vector<std::string> env;  // DISPLAY and TARVEX_DISPLAY as the program gets them
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {"an 8-bit PseudoColor display",
       {"DISPLAY=" + depth8},
       {"linger"},
       "vwpeer: cannot show windows on the X display \"" + depth8 + "\" (default visual PseudoColor, depth 8)" + tail},
      {"no DISPLAY", {}, {"linger"}, "vwpeer: no X display (DISPLAY is not set)" + tail},
      {"a display that does not open",
       {"DISPLAY=:4711"},
       {"linger"},
       "vwpeer: cannot open the X display \":4711\"" + tail},
      {"a window moved and repainted again and again",
       {},
       {"stress", "5", "1"},
       "vwpeer: no X display (DISPLAY is not set)" + tail},
      {"the in-memory screen asked for, beside an 8-bit display",
       {"DISPLAY=" + depth8, "TARVEX_DISPLAY=null"},
       {"linger"},
       ""},
      {"the in-memory screen asked for, no DISPLAY", {"TARVEX_DISPLAY=null"}, {"linger"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = c.env;
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // a program that ends with its window shown
    tvxtest::ChildOutput out = tvxtest::runWithBuildLibs(tvxtest::buildPath("tests/vwpeer"), c.args, env, nullptr, true,
                                                         {"DISPLAY", "TARVEX_DISPLAY", "ASAN_OPTIONS"});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, c.said);
  }
}

}  // namespace
