// The export table, and the imports from the environment and topology libraries: the
// library binds exactly the exports other libraries number for it (IUOORPROD, ordinal 21
// of the environment library; the Topology members, ordinals 11 to 25 of the topology
// library), and each name resolves to the entry the module loader gives for its ordinal.
#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"
#include "tarvex/txexport.h"

namespace {

struct Export {
  ULONG ordinal;
  const char *name;
  void *linked;
};

#define EXPORT(n, f) {n, #f, reinterpret_cast<void *>(&f)}
const Export kExports[] = {
    EXPORT(1, SUBSTR),        EXPORT(2, STRCMPBLANK),     EXPORT(3, STRIP),          EXPORT(4, STRCMPU),
    EXPORT(5, STRCONTBLANK),  EXPORT(6, SUBSTITUTESTR),   EXPORT(7, DELETEWORD),     EXPORT(8, ISWORD),
    EXPORT(9, ADDWORD),       EXPORT(10, MGETLINE),       EXPORT(11, STRING_INIT),   EXPORT(12, STRING_FREE),
    EXPORT(13, FINDFILES),    EXPORT(14, FINDFIXSETNAMES), EXPORT(15, LOADFIXLIST),  EXPORT(16, SAVEFIXLIST),
    EXPORT(17, FREEFIXLIST),  EXPORT(18, FIX_ENTRY_INIT), EXPORT(19, FIX_ENTRY_FREE), EXPORT(20, LOADPROGINST),
    EXPORT(21, SAVEPROGINST), EXPORT(22, FREEPROGINST),   EXPORT(23, GROUP_INIT),    EXPORT(24, GROUP_FREE),
    EXPORT(25, PRG_INIT),     EXPORT(26, PRG_FREE),       EXPORT(27, LOADTOPOLOGY),  EXPORT(28, SAVETOPOLOGY),
    EXPORT(29, FREETOPOLOGY), EXPORT(30, SERV_INIT),      EXPORT(31, DOM_INIT),      EXPORT(32, SERV_FREE),
    EXPORT(33, DOM_FREE),     EXPORT(34, CTL_FREE),       EXPORT(35, NETCMP),
};
#undef EXPORT

class Module {
 public:
  explicit Module(const char *name) {
    char fail[64] = "";
    EXPECT_EQ(TxLoadModule(fail, sizeof fail, name, &handle_), NO_ERROR) << name << " " << fail;
  }
  ~Module() {
    if (handle_) TxFreeModule(handle_);
  }
  void *byOrdinal(ULONG ordinal) const {
    PFN pfn = nullptr;
    return TxQueryProcAddr(handle_, ordinal, nullptr, &pfn) == NO_ERROR ? reinterpret_cast<void *>(pfn) : nullptr;
  }
  void *byName(const char *name) const {
    PFN pfn = nullptr;
    return TxQueryProcAddr(handle_, 0, name, &pfn) == NO_ERROR ? reinterpret_cast<void *>(pfn) : nullptr;
  }
  std::string path() const {
    char buf[4096] = "";
    EXPECT_EQ(TxQueryModuleName(handle_, sizeof buf, buf), NO_ERROR);
    return buf;
  }
  // Name -> ordinal, from the library's export table.
  std::map<std::string, ULONG> table() const {
    std::map<std::string, ULONG> out;
    void *dl = dlopen(path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(dl, nullptr);
    if (!dl) return out;
    auto t = static_cast<const TxExportEntry *>(dlsym(dl, TVX_EXPORT_TABLE_SYMBOL));
    for (; t && t->ordinal; ++t) EXPECT_TRUE(out.emplace(t->name, t->ordinal).second) << t->name;
    dlclose(dl);
    return out;
  }

 private:
  HMODULE handle_ = 0;
};

// Undefined dynamic symbols of a 64-bit shared library: what it imports.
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

class Exports : public dktest::DataTest {};

TEST_F(Exports, EachOrdinalResolvesToItsExport) {
  Module m("DATAKIT");
  for (const auto &x : kExports) {
    EXPECT_EQ(m.byOrdinal(x.ordinal), x.linked) << "ordinal " << x.ordinal << " " << x.name;
    EXPECT_EQ(m.byName(x.name), x.linked) << x.name;
  }
  EXPECT_EQ(m.byOrdinal(36), nullptr);
  EXPECT_EQ(m.table().size(), std::size(kExports));  // and nothing else
}

TEST_F(Exports, ImportsAreTheNumberedExportsOfTheOtherLibraries) {
  Module datakit("DATAKIT"), env("MILIEU2"), topo("NETMAP2");
  auto imports = importsOf(datakit.path());
  ASSERT_FALSE(imports.empty());
  auto envTable = env.table(), topoTable = topo.table();

  std::set<ULONG> fromEnv, fromTopo;
  void *dl = dlopen(datakit.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(dl, nullptr);
  for (const auto &name : imports) {
    const Module *lib = nullptr;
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
