// The library's export table: every export by ordinal and name, and nothing else visible.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tgbtest.hpp"
#include "tvxtest.hpp"

namespace {

// Compares the export table of the built library with a fixed list of ordinals and names. The list
// is turned into pairs of ordinal and name, which expectExports checks against the library at the
// given path. A last check names one internal C++ function by its mangled symbol and expects it
// not to be exposed.
TEST(Exports, TableMatchesTheLibrary) {
  tvxtest::EmulatedRoot root;
  std::string path = tvxtest::buildPath("lib/libtagbk32.so");
  // Order matters here: a name's position sets its ordinal, so one inserted in the middle would
  // shift the expected ordinal of every name behind it.
  const char *expected[] = {"TgbLoadNames",         "TgbSaveNames",        "TgbCreateNames",    "TgbDestroyNames",
                            "TgbCreateNick",        "TgbDestroyNick",      "TgbCreateTag",      "TgbChangeTag",
                            "TgbDestroyTag",        "TgbQueryErrorString", "TgbQueryNamesInfo", "TgbQueryNickInfo",
                            "TgbQueryTagInfo",      "TgbQueryNickNamesID", "TgbSetNickNamesID", "TgbQueryNickUserLong",
                            "TgbSetNickUserLong",   "TgbIsDouble",         "TgbSearchNick",     "TgbSearchNickWithTags",
                            "TgbSearchTag",         "TgbGetFirstNick",     "TgbGetLastNick",    "TgbGetNextNick",
                            "TgbGetPreviousNick",   "TgbGetFirstTag",      "TgbGetLastTag",     "TgbGetNextTag",
                            "TgbGetPreviousTag",    "TgbGetNickFromTag",   "TgbGetFirstDouble", "TgbGetNextDouble",
                            "TgbGetPreviousDouble", "TgbGetLastDouble"};
  std::vector<std::pair<uint32_t, std::string>> want;
  // Ordinals start at 1: TgbLoadNames at index 0 is 1, TgbQueryErrorString at index 9 is 10.
  for (size_t i = 0; i < std::size(expected); ++i) want.emplace_back(static_cast<uint32_t>(i + 1), expected[i]);
  tvxtest::expectExports(path, want);
  // Helpers of the library stay inside it.
  EXPECT_FALSE(tvxtest::exposesSymbol(path, "_ZN3tgb10insertNickEP9_TGBNAMESP8_TGBNICK"));
}

}  // namespace
