// Export list of libnumfuncs.so: names and ordinals. (Kept apart from the interpreter's
// header, whose ULONG differs from the platform's.)
#include <dlfcn.h>

#include <iterator>

#include <gtest/gtest.h>

#include "tarvex/txexport.h"
#include "tvxtest.hpp"

namespace {

// The library exports exactly its six entries, upper case, with their ordinals.
TEST(Exports, NamesAndOrdinals) {
  tvxtest::EmulatedRoot root;
  void *lib = dlopen(tvxtest::buildPath("lib/libnumfuncs.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto *table = static_cast<const TxExportEntry *>(dlsym(lib, TVX_EXPORT_TABLE_SYMBOL));
  ASSERT_NE(table, nullptr);
  const struct {
    ULONG ordinal;
    const char *name;
  } want[] = {{1, "MATHDIE"},       {2, "MATHDROPFUNCS"}, {3, "MATHFUNCTION0"},
              {4, "MATHFUNCTION1"}, {5, "MATHFUNCTION2"}, {6, "MATHLOADFUNCS"}};
  std::size_t n = 0;
  while (table[n].ordinal != 0) ++n;
  ASSERT_EQ(n, std::size(want));
  for (const auto &w : want) {
    const TxExportEntry *e = nullptr;
    for (std::size_t i = 0; i < n; ++i)
      if (table[i].ordinal == w.ordinal) e = &table[i];
    ASSERT_NE(e, nullptr) << w.ordinal;
    EXPECT_STREQ(e->name, w.name);
    EXPECT_EQ(e->address, dlsym(lib, w.name)) << w.name;
    EXPECT_NE(e->address, nullptr);
  }
  EXPECT_EQ(dlsym(lib, "MathLoadFuncs"), nullptr) << "only upper-case names are exported";
  dlclose(lib);
}

}  // namespace
