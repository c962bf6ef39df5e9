// Export list of libnumfuncs.so: names and ordinals. (Kept apart from the interpreter's
// header, whose ULONG differs from the platform's.)
#include <gtest/gtest.h>

#include "tvxtest.hpp"

namespace {

// The library exports exactly its six entries, upper case, with their ordinals.
TEST(Exports, NamesAndOrdinals) {
  tvxtest::EmulatedRoot root;
  const std::string path = tvxtest::buildPath("lib/libnumfuncs.so");
  tvxtest::expectExports(path, {{1, "MATHDIE"},
                                {2, "MATHDROPFUNCS"},
                                {3, "MATHFUNCTION0"},
                                {4, "MATHFUNCTION1"},
                                {5, "MATHFUNCTION2"},
                                {6, "MATHLOADFUNCS"}});
  EXPECT_FALSE(tvxtest::exposesSymbol(path, "MathLoadFuncs")) << "only upper-case names are exported";
}

}  // namespace
