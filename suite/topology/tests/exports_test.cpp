// The export table: every ordinal resolves to its export, and the exports are all there is.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Each export with the function as this program links it.
const std::vector<tvxtest::LinkedExport> kExports = {
    {1, "TopGetServSetInfo", reinterpret_cast<void *>(&TopGetServSetInfo)},
    {2, "TopGetCtlInfo", reinterpret_cast<void *>(&TopGetCtlInfo)},
    {3, "TopGetRelationship", reinterpret_cast<void *>(&TopGetRelationship)},
    {4, "TopGetServerInfo", reinterpret_cast<void *>(&TopGetServerInfo)},
    {5, "TopExpandPool", reinterpret_cast<void *>(&TopExpandPool)},
    {6, "TopGetMySet", reinterpret_cast<void *>(&TopGetMySet)},
    {7, "FreeServer", reinterpret_cast<void *>(&FreeServer)},
    {8, "FreeCtlInfo", reinterpret_cast<void *>(&FreeCtlInfo)},
    {9, "FreeServSet", reinterpret_cast<void *>(&FreeServSet)},
    {10, "Topology_Refresh", reinterpret_cast<void *>(&Topology_Refresh)},
    {11, "Topology_Construct", reinterpret_cast<void *>(&Topology_Construct)},
    {12, "Topology_Destruct", reinterpret_cast<void *>(&Topology_Destruct)},
    {13, "Topology_Load", reinterpret_cast<void *>(&Topology_Load)},
    {14, "Topology_Save", reinterpret_cast<void *>(&Topology_Save)},
    {15, "Topology_NewServer", reinterpret_cast<void *>(&Topology_NewServer)},
    {16, "Topology_FreeServer", reinterpret_cast<void *>(&Topology_FreeServer)},
    {17, "Topology_AddServer", reinterpret_cast<void *>(&Topology_AddServer)},
    {18, "Topology_CopyServer", reinterpret_cast<void *>(&Topology_CopyServer)},
    {19, "Topology_NewServSet", reinterpret_cast<void *>(&Topology_NewServSet)},
    {20, "Topology_FreeServSet", reinterpret_cast<void *>(&Topology_FreeServSet)},
    {21, "Topology_AddServerSet", reinterpret_cast<void *>(&Topology_AddServerSet)},
    {22, "Topology_CopyServerSet", reinterpret_cast<void *>(&Topology_CopyServerSet)},
    {23, "Topology_NewCtlInfo", reinterpret_cast<void *>(&Topology_NewCtlInfo)},
    {24, "Topology_FreeCtlInfo", reinterpret_cast<void *>(&Topology_FreeCtlInfo)},
    {25, "Topology_AddCtlInfo", reinterpret_cast<void *>(&Topology_AddCtlInfo)},
    {26, "Topology_FindFirstServer", reinterpret_cast<void *>(&Topology_FindFirstServer)},
    {27, "Topology_FindNextServer", reinterpret_cast<void *>(&Topology_FindNextServer)},
    {28, "Topology_FindServer", reinterpret_cast<void *>(&Topology_FindServer)},
    {29, "Topology_FindServSet", reinterpret_cast<void *>(&Topology_FindServSet)},
    {30, "Topology_ExpandPool", reinterpret_cast<void *>(&Topology_ExpandPool)},
    {31, "Topology_QuerySet", reinterpret_cast<void *>(&Topology_QuerySet)},
};

// Loads the library through the platform's loader for each test, so ordinals are looked up in a
// real module handle and not only in the symbols this program links. SetUp takes the handle, the
// tests and byOrdinal use it, and TearDown gives it back.
class Exports : public topotest::TopologyTest {
 protected:
  void SetUp() override {
    // Starts empty so the failure message below prints a proper string even if the loader writes
    // nothing into it.
    char fail[64] = "";
    ASSERT_EQ(TxLoadModule(fail, sizeof fail, "NETMAP2", &module), NO_ERROR) << fail;
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed; the handle is then still 0 and must
    // not be freed.
    if (module) TxFreeModule(module);
  }
  // The entry the module loader gives for an ordinal, or null.
  void *byOrdinal(ULONG ordinal) const {
    PFN pfn = nullptr;
    // Every error code becomes null, so a caller can look up several ordinals and check them all
    // in one assertion. The pointer carries no signature: the caller must cast it to the exact one
    // before calling.
    if (TxQueryProcAddr(module, ordinal, nullptr, &pfn) != NO_ERROR) return nullptr;
    return reinterpret_cast<void *>(pfn);
  }
  HMODULE module = 0;
};

TEST_F(Exports, EachOrdinalResolvesToItsExport) {
  tvxtest::expectLoaderFinds(module, kExports);
  PFN pfn = nullptr;
  // kExports ends at ordinal 31, so 32 is the first one past the table. Adding an export means
  // adding its row and moving this number up.
  EXPECT_EQ(TxQueryProcAddr(module, 32, nullptr, &pfn), static_cast<APIRET>(ERROR_INVALID_ORDINAL));
}

TEST_F(Exports, TheExportsAreAllThereIs) {
  char path[CCHMAXPATH * 4];
  ASSERT_EQ(TxQueryModuleName(module, sizeof path, path), NO_ERROR);
  // The table lists each ordinal once, and nothing else.
  EXPECT_EQ(tvxtest::exportOrdinals(path).size(), std::size(kExports));
  // The library's C++ internals are no dynamic symbols.
  EXPECT_FALSE(tvxtest::exposesSymbol(path, "_ZN7netmap24loadER13_TOPOLOGYDATAPKc"));
  // The check matches exact mangled names. A renamed function, another namespace or a changed
  // parameter type gives a different symbol, so these strings must follow such a change or the
  // test no longer checks anything.
  EXPECT_FALSE(tvxtest::exposesSymbol(path, "_ZN7netmap29newServerEv"));
}

TEST_F(Exports, AnotherLibraryDrivesTheClassByOrdinal) {
  // What the data-file library does: reserve the object itself, construct, load, read the
  // members, copy a server out and destroy, all through ordinals.
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  // The class members are exported as plain functions that take the object as their first
  // argument. The casts have to repeat each signature exactly, since the compiler cannot check
  // them against the library.
  auto construct = reinterpret_cast<Topology *(*)(Topology *)>(byOrdinal(11));
  auto destruct = reinterpret_cast<void (*)(Topology *, ULONG)>(byOrdinal(12));
  auto load = reinterpret_cast<int (*)(Topology *, const char *)>(byOrdinal(13));
  auto newServer = reinterpret_cast<SERVENTRY *(*)(Topology *)>(byOrdinal(15));
  auto freeServer = reinterpret_cast<void (*)(Topology *, SERVENTRY *)>(byOrdinal(16));
  auto copyServer = reinterpret_cast<int (*)(Topology *, SERVENTRY *, SERVENTRY *)>(byOrdinal(18));
  ASSERT_TRUE(construct && destruct && load && newServer && freeServer && copyServer);

  // Raw bytes with the size and alignment of the data struct, not of the class. This works only
  // while Topology adds no data of its own to TOPOLOGYDATA; a new member in the class would make
  // the constructor write past the array.
  alignas(TOPOLOGYDATA) unsigned char storage[sizeof(TOPOLOGYDATA)];
  Topology *t = construct(reinterpret_cast<Topology *>(storage));
  ASSERT_EQ(load(t, "C:\\S.KLP"), 0);
  // The implicit conversion reads the members through the plain struct, as a caller that knows
  // only the data layout would.
  const TOPOLOGYDATA *members = t;
  ASSERT_EQ(members->serverCount, 3);
  SERVENTRY *s = newServer(t);
  // The source comes first and the destination second. Index 1 is the second server of kSmallFile,
  // hence the nick SRV2 below.
  EXPECT_EQ(copyServer(t, members->servers[1], s), 1);
  EXPECT_STREQ(s->nick, "SRV2");
  // The record came from the library's own ordinal 15, so it goes back through ordinal 16 while
  // the object still exists.
  freeServer(t, s);
  // The object lives in a local array, so this call is its whole teardown and no delete may
  // follow.
  destruct(t, 0);
}

}  // namespace
