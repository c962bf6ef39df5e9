// The library's export table: every export by ordinal and name, and nothing else visible.
#include <dlfcn.h>

#include <set>
#include <string>

#include "tarvex/txexport.h"
#include "tgbtest.hpp"
#include "tvxtest.hpp"

namespace {

TEST(Exports, TableMatchesTheLibrary) {
  tvxtest::EmulatedRoot root;
  std::string path = tvxtest::buildPath("lib/libtagbk32.so");
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto *table = static_cast<const TxExportEntry *>(dlsym(lib, TVX_EXPORT_TABLE_SYMBOL));
  ASSERT_NE(table, nullptr);
  const char *expected[] = {
      "TgbLoadNames", "TgbSaveNames", "TgbCreateNames", "TgbDestroyNames", "TgbCreateNick",
      "TgbDestroyNick", "TgbCreateTag", "TgbChangeTag", "TgbDestroyTag", "TgbQueryErrorString",
      "TgbQueryNamesInfo", "TgbQueryNickInfo", "TgbQueryTagInfo", "TgbQueryNickNamesID",
      "TgbSetNickNamesID", "TgbQueryNickUserLong", "TgbSetNickUserLong", "TgbIsDouble",
      "TgbSearchNick", "TgbSearchNickWithTags", "TgbSearchTag", "TgbGetFirstNick", "TgbGetLastNick",
      "TgbGetNextNick", "TgbGetPreviousNick", "TgbGetFirstTag", "TgbGetLastTag", "TgbGetNextTag",
      "TgbGetPreviousTag", "TgbGetNickFromTag", "TgbGetFirstDouble", "TgbGetNextDouble",
      "TgbGetPreviousDouble", "TgbGetLastDouble"};
  size_t n = 0;
  for (; table[n].ordinal; ++n) {
    ASSERT_LT(n, std::size(expected));
    EXPECT_EQ(table[n].ordinal, n + 1);
    EXPECT_STREQ(table[n].name, expected[n]);
    EXPECT_EQ(table[n].address, dlsym(lib, expected[n])) << expected[n];
  }
  EXPECT_EQ(n, std::size(expected));
  // Helpers of the library stay inside it.
  EXPECT_EQ(dlsym(lib, "_ZN3tgb10insertNickEP9_TGBNAMESP8_TGBNICK"), nullptr);
  dlclose(lib);
}

}  // namespace
