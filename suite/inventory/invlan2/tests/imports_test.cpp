// The launcher binds exactly the exports it numbers from the other libraries: GETINFO (22),
// KLUOPENPROFILE (13), KLUQUERYPROFILESTRING (17) and KLUCLOSEPROFILE (12) of the
// environment library, TopGetCtlInfo (2) and FreeCtlInfo (8) of the topology library; each
// name is the entry the module loader gives for that ordinal.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/txexport.h"
#include "tvxtest.hpp"

namespace {

class Module {
 public:
  explicit Module(const char *name) {
    char fail[64] = "";
    EXPECT_EQ(TxLoadModule(fail, sizeof fail, name, &handle_), static_cast<APIRET>(NO_ERROR)) << name << " " << fail;
  }
  ~Module() {
    if (handle_) TxFreeModule(handle_);
  }
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  PFN entry(ULONG ordinal, const char *name) const {
    PFN pfn = nullptr;
    return TxQueryProcAddr(handle_, ordinal, name, &pfn) == NO_ERROR ? pfn : nullptr;
  }
  // Name -> ordinal, from the library's export table.
  std::map<std::string, ULONG> table() const {
    std::map<std::string, ULONG> out;
    char path[4096] = "";
    EXPECT_EQ(TxQueryModuleName(handle_, sizeof path, path), static_cast<APIRET>(NO_ERROR));
    void *dl = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(dl, nullptr) << path;
    if (!dl) return out;
    auto t = static_cast<const TxExportEntry *>(dlsym(dl, TVX_EXPORT_TABLE_SYMBOL));
    for (; t && t->ordinal; ++t) out.emplace(t->name, t->ordinal);
    dlclose(dl);
    return out;
  }

 private:
  HMODULE handle_ = 0;
};

// Undefined dynamic symbols of a 64-bit ELF file: what it imports.
std::set<std::string> importsOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return out;
  auto eh = reinterpret_cast<const Elf64_Ehdr *>(bytes.data());
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  auto sh = reinterpret_cast<const Elf64_Shdr *>(bytes.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const char *strtab = bytes.data() + sh[sh[i].sh_link].sh_offset;
    auto sym = reinterpret_cast<const Elf64_Sym *>(bytes.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
      if (sym[k].st_shndx == SHN_UNDEF && sym[k].st_name) out.insert(strtab + sym[k].st_name);
  }
  return out;
}

TEST(LauncherImports, TheNumberedExportsOfTheEnvironmentAndTopologyLibraries) {
  tvxtest::EmulatedRoot root;
  Module env("MILIEU2"), topo("NETMAP2");
  auto envTable = env.table(), topoTable = topo.table();
  ASSERT_FALSE(envTable.empty());
  ASSERT_FALSE(topoTable.empty());

  auto imports = importsOf(tvxtest::buildPath("bin/invlan2"));
  ASSERT_FALSE(imports.empty());
  std::map<std::string, ULONG> fromEnv, fromTopo;
  for (const auto &name : imports) {
    if (auto e = envTable.find(name); e != envTable.end()) fromEnv.insert(*e);
    if (auto t = topoTable.find(name); t != topoTable.end()) fromTopo.insert(*t);
  }
  EXPECT_EQ(fromEnv, (std::map<std::string, ULONG>{
                         {"GETINFO", 22}, {"KLUOPENPROFILE", 13}, {"KLUQUERYPROFILESTRING", 17}, {"KLUCLOSEPROFILE", 12}}));
  EXPECT_EQ(fromTopo, (std::map<std::string, ULONG>{{"TopGetCtlInfo", 2}, {"FreeCtlInfo", 8}}));
  for (const auto &[name, ordinal] : fromEnv) EXPECT_EQ(env.entry(ordinal, nullptr), env.entry(0, name.c_str())) << name;
  for (const auto &[name, ordinal] : fromTopo)
    EXPECT_EQ(topo.entry(ordinal, nullptr), topo.entry(0, name.c_str())) << name;
}

}  // namespace
