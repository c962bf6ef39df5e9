// The setup-string parser and the escape helper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex/vwobj.h"
#include "tvxsetup.hpp"

namespace {

std::string render(const std::string &text) {
  std::string out;
  for (const auto &p : tvx::setup::parse(text)) out += "[" + p.key + "|" + p.value + "]";
  return out;
}

TEST(SetupParse, PairsAndEscapes) {
  struct Case {
    const char *text, *expect;
  } cases[] = {
      {"EXENAME=a.exe;PARAMETERS=x y;", "[EXENAME|a.exe][PARAMETERS|x y]"},
      {"A=1;B=2", "[A|1][B|2]"},                // the last ";" may be missing
      {"A=;B=2;", "[A|][B|2]"},                 // an empty value is a value
      {";;JUNK;A=1;=x;", "[A|1]"},              // no "=" or no key: not a pair
      {"  \r\nA = 1;\tB=2 ;", "[A| 1][B|2 ]"},  // blanks before and after keys only
      {"P=a^;b^^c;Q=1;", "[P|a;b^c][Q|1]"},     // caret escapes
      {"P=a^b^=c^", "[P|a^b^=c^]"},             // other carets stand as they are
      {"P=x=y;", "[P|x=y]"},                    // "=" within a value
      {"P=^;^;;", "[P|;;]"},
  };
  for (const auto &c : cases) EXPECT_EQ(render(c.text), c.expect) << c.text;
}

TEST(SetupParse, FindTakesTheLastValueAndIgnoresCase) {
  EXPECT_EQ(tvx::setup::find("a=1;OPEN=DEFAULT;A=2;", "A"), "2");
  EXPECT_EQ(tvx::setup::find("objectid=<X>;", "OBJECTID"), "<X>");
  EXPECT_FALSE(tvx::setup::find("OBJECTIDX=1;", "OBJECTID").has_value());
  EXPECT_FALSE(tvx::setup::find("", "A").has_value());
  EXPECT_EQ(tvx::setup::find("A=;", "A"), "");
}

TEST(SetupEscape, AnyValueSurvivesARoundTrip) {
  const char *values[] = {"plain", "a;b", "^", "^;", ";^;^^", "C:\\PROG FILES\\x.exe", "", "end^"};
  for (const char *v : values) {
    char buf[64];
    ULONG need = VwEscapeSetupValue(v, buf, sizeof buf);
    ASSERT_LE(need, sizeof buf);
    EXPECT_EQ(need, std::strlen(buf) + 1);
    std::string text = std::string("K=") + buf + ";L=1;";
    EXPECT_EQ(tvx::setup::find(text, "K"), v) << text;
    EXPECT_EQ(tvx::setup::find(text, "L"), "1") << text;
  }
}

TEST(SetupEscape, TooSmallABufferIsLeftAlone) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(VwEscapeSetupValue("a;b", buf, sizeof buf), 5u);  // "a^;b" and its NUL
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(VwEscapeSetupValue("a;b", nullptr, 0), 5u);
  EXPECT_EQ(VwEscapeSetupValue(nullptr, buf, sizeof buf), 1u);
  EXPECT_EQ(buf[0], '\0');
}

}  // namespace
