// The export table of vendor: the 16-bit entries by ordinal and name.
#include "progobjtest.hpp"

namespace {

// Compares the library's exports with a fixed table, then loads the module and resolves each entry
// both ways.
TEST(VendorExports, AreTheSixEntriesByOrdinalAndName) {
  const std::vector<std::pair<uint32_t, std::string>> exports{{1, "KILLOBJECT"},     {2, "FILLFOLDERLISTBOX"},
                                                              {3, "KILLALLOBJECTS"}, {4, "RUNOBJECT"},
                                                              {5, "OBJECTDIED"},     {6, "ADDPROGTODESKTOP"}};
  tvxtest::expectExports(tvxtest::buildPath("lib/libvendor.so"), exports);
  tvxtest::EmulatedRoot root;
  tvxtest::LoadedModule m("VENDOR");
  for (const auto &[ordinal, name] : exports) {
    // The null check comes first, because two failed lookups would compare equal on the next line
    // and pass.
    EXPECT_NE(m.byOrdinal(ordinal), nullptr) << name;
    EXPECT_EQ(m.byOrdinal(ordinal), m.byName(name.c_str())) << name;
  }
}

}  // namespace
