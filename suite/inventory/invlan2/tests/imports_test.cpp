// The launcher binds exactly the exports it numbers from the other libraries: GETINFO (22),
// KLUOPENPROFILE (13), KLUQUERYPROFILESTRING (17) and KLUCLOSEPROFILE (12) of the
// environment library, TopGetCtlInfo (2) and FreeCtlInfo (8) of the topology library; each
// name is the entry the module loader gives for that ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

TEST(LauncherImports, TheNumberedExportsOfTheEnvironmentAndTopologyLibraries) {
  tvxtest::EmulatedRoot root;
  tvxtest::LoadedModule env("MILIEU2"), topo("NETMAP2");
  auto envTable = tvxtest::exportOrdinals(env.path()), topoTable = tvxtest::exportOrdinals(topo.path());
  ASSERT_FALSE(envTable.empty());
  ASSERT_FALSE(topoTable.empty());

  auto imports = tvxtest::importsOf(tvxtest::buildPath("bin/invlan2"));
  ASSERT_FALSE(imports.empty());
  std::map<std::string, uint32_t> fromEnv, fromTopo;
  for (const auto &name : imports) {
    if (auto e = envTable.find(name); e != envTable.end()) fromEnv.insert(*e);
    if (auto t = topoTable.find(name); t != topoTable.end()) fromTopo.insert(*t);
  }
  EXPECT_EQ(fromEnv,
            (std::map<std::string, uint32_t>{
                {"GETINFO", 22}, {"KLUOPENPROFILE", 13}, {"KLUQUERYPROFILESTRING", 17}, {"KLUCLOSEPROFILE", 12}}));
  EXPECT_EQ(fromTopo, (std::map<std::string, uint32_t>{{"TopGetCtlInfo", 2}, {"FreeCtlInfo", 8}}));
  for (const auto &[name, ordinal] : fromEnv) EXPECT_EQ(env.byOrdinal(ordinal), env.byName(name.c_str())) << name;
  for (const auto &[name, ordinal] : fromTopo) EXPECT_EQ(topo.byOrdinal(ordinal), topo.byName(name.c_str())) << name;
}

}  // namespace
