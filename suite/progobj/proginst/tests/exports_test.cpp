// The export table of proginst: the 16-bit entries by ordinal and name.
#include "progobjtest.hpp"

namespace {

TEST(ProginstExports, AreTheThreeEntriesByOrdinalAndName) {
  const std::vector<std::pair<uint32_t, std::string>> exports{{1, "REMOVEPROG"}, {2, "ADDPROG"}, {3, "FILLLIST"}};
  tvxtest::expectExports(tvxtest::buildPath("lib/libproginst.so"), exports);
  tvxtest::EmulatedRoot root;
  tvxtest::LoadedModule m("PROGINST");
  for (const auto &[ordinal, name] : exports) {
    EXPECT_NE(m.byOrdinal(ordinal), nullptr) << name;
    EXPECT_EQ(m.byOrdinal(ordinal), m.byName(name.c_str())) << name;
  }
}

}  // namespace
