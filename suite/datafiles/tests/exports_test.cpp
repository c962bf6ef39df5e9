// The export table, and the imports from the environment and topology libraries: the
// library binds exactly the exports other libraries number for it (IUOORPROD, ordinal 21
// of the environment library; the Topology members, ordinals 11 to 25 of the topology
// library), and each name resolves to the entry the module loader gives for its ordinal.
#include <dlfcn.h>

#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

#define EXPORT(n, f) \
  { n, #f, reinterpret_cast<void *>(&f) }
const std::vector<tvxtest::LinkedExport> kExports = {
    EXPORT(1, SUBSTR),        EXPORT(2, STRCMPBLANK),      EXPORT(3, STRIP),           EXPORT(4, STRCMPU),
    EXPORT(5, STRCONTBLANK),  EXPORT(6, SUBSTITUTESTR),    EXPORT(7, DELETEWORD),      EXPORT(8, ISWORD),
    EXPORT(9, ADDWORD),       EXPORT(10, MGETLINE),        EXPORT(11, STRING_INIT),    EXPORT(12, STRING_FREE),
    EXPORT(13, FINDFILES),    EXPORT(14, FINDFIXSETNAMES), EXPORT(15, LOADFIXLIST),    EXPORT(16, SAVEFIXLIST),
    EXPORT(17, FREEFIXLIST),  EXPORT(18, FIX_ENTRY_INIT),  EXPORT(19, FIX_ENTRY_FREE), EXPORT(20, LOADPROGINST),
    EXPORT(21, SAVEPROGINST), EXPORT(22, FREEPROGINST),    EXPORT(23, GROUP_INIT),     EXPORT(24, GROUP_FREE),
    EXPORT(25, PRG_INIT),     EXPORT(26, PRG_FREE),        EXPORT(27, LOADTOPOLOGY),   EXPORT(28, SAVETOPOLOGY),
    EXPORT(29, FREETOPOLOGY), EXPORT(30, SERV_INIT),       EXPORT(31, DOM_INIT),       EXPORT(32, SERV_FREE),
    EXPORT(33, DOM_FREE),     EXPORT(34, CTL_FREE),        EXPORT(35, NETCMP),
};
#undef EXPORT

using tvxtest::LoadedModule;

class Exports : public dktest::DataTest {};

TEST_F(Exports, EachOrdinalResolvesToItsExport) {
  LoadedModule m("DATAKIT");
  tvxtest::expectLoaderFinds(m.handle(), kExports);
  EXPECT_EQ(m.byOrdinal(36), nullptr);
  EXPECT_EQ(tvxtest::exportOrdinals(m.path()).size(), std::size(kExports));  // and nothing else
}

TEST_F(Exports, ImportsAreTheNumberedExportsOfTheOtherLibraries) {
  LoadedModule datakit("DATAKIT"), env("MILIEU2"), topo("NETMAP2");
  auto imports = tvxtest::importsOf(datakit.path());
  ASSERT_FALSE(imports.empty());
  auto envTable = tvxtest::exportOrdinals(env.path()), topoTable = tvxtest::exportOrdinals(topo.path());

  std::set<ULONG> fromEnv, fromTopo;
  void *dl = dlopen(datakit.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(dl, nullptr);
  for (const auto &name : imports) {
    const LoadedModule *lib = nullptr;
    ULONG ordinal = 0;
    if (auto e = envTable.find(name); e != envTable.end()) {
      lib = &env;
      ordinal = e->second;
      fromEnv.insert(ordinal);
    } else if (auto t = topoTable.find(name); t != topoTable.end()) {
      lib = &topo;
      ordinal = t->second;
      fromTopo.insert(ordinal);
    } else {
      continue;  // the platform layer and the runtime
    }
    // What the library binds under that name is the entry of that ordinal.
    EXPECT_EQ(dlsym(dl, name.c_str()), lib->byOrdinal(ordinal)) << name;
  }
  dlclose(dl);
  EXPECT_EQ(fromEnv, std::set<ULONG>({21}));
  std::set<ULONG> members;
  for (ULONG o = 11; o <= 25; ++o) members.insert(o);
  EXPECT_EQ(fromTopo, members);
}

}  // namespace
