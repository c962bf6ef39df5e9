// Modules by name: lib<name>.so along TARVEX_LIBPATH, then the build's lib directory, with
// load counts; entries by ordinal or name from the library's export table.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/txexport.h"
#include "tarvex/txmodule.h"
#include "tarvex/txsys.h"
#include "tvxcore.hpp"

namespace tvx {
namespace {

// Loads shared libraries by module name and keeps them in one table from handle to library,
// guarded by a single lock. A load reduces the name to its base, searches the directories for the
// file and either raises the count of an entry with the same real path or opens the library and
// adds an entry. Address queries go through the library's export table if it has one, otherwise
// through the dynamic linker. A library is closed when its frees have matched its loads, after
// which its handle is invalid.
struct Module {
  std::string name;  // upper case module name
  std::string path;  // real host path
  void *dl = nullptr;
  ULONG loads = 0;
  const TxExportEntry *exports = nullptr;
};

// Recursive because dlopen runs the library's static initialisers while the lock is held, and
// those may call these functions on the same thread.
std::recursive_mutex g_lock;
std::map<HMODULE, Module> g_modules;
HMODULE g_next = 0x1000;

// "X:\DIR\FOTOLUX.DLL" -> "FOTOLUX"
std::string moduleBase(const char *name) {
  std::string n = name;
  auto cut = n.find_last_of("\\/:");
  if (cut != std::string::npos) n = n.substr(cut + 1);
  // The name must be longer than the extension, so a bare ".DLL" is kept and does not become
  // empty.
  if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".DLL") == 0) n.resize(n.size() - 4);
  for (auto &c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return n;
}

// TARVEX_LIBPATH (read as TxSearchPath reads a path list), then the build's libraries.
std::vector<std::string> searchDirs() {
  std::vector<std::string> dirs;
  PCSZ lp = nullptr;
  if (TxScanEnv("TARVEX_LIBPATH", &lp) == NO_ERROR && lp)
    for (auto &d : pathListDirs(lp)) dirs.push_back(d.host);
  // Added last, so a library found along TARVEX_LIBPATH takes precedence over the build's own.
  dirs.push_back(buildDir() + "/lib");
  return dirs;
}

// "FOTOLUX" becomes "libfotolux.so", and the first directory holding a regular file of that name
// wins. An empty result means not found.
std::string findLibrary(const std::string &base) {
  std::string file = "lib";
  for (char c : base) file.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
  file += ".so";
  for (auto &d : searchDirs()) {
    std::string p = d + "/" + file;
    struct stat sb {};
    if (::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
      char real[PATH_MAX];
      // Links are resolved so that one library reached by two routes has one path, which
      // TxLoadModule compares. If that fails, the path is used as built.
      return ::realpath(p.c_str(), real) ? std::string(real) : p;
    }
  }
  return {};
}

// A symbol of the library itself, not of a library it depends on.
void *ownSymbol(void *dl, const char *name) {
  // dlsym also searches the library's dependencies, so the file that defines the symbol is
  // compared below with the library's own file.
  void *sym = dlsym(dl, name);
  if (!sym) return nullptr;
  struct link_map *lm = nullptr;
  Dl_info info{};
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !dladdr(sym, &info) || !info.dli_fname) return nullptr;
  return std::strcmp(info.dli_fname, lm->l_name) == 0 ? sym : nullptr;
}

void copyName(PSZ out, ULONG cb, const std::string &s) {
  if (!out || cb == 0) return;
  // Cuts the name to leave room for the terminator: with cb 4, "FOTOLUX" is stored as "FOT".
  size_t n = std::min<size_t>(s.size(), cb - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace
}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxLoadModule(PSZ failName, ULONG cbFailName, PCSZ moduleName, HMODULE *phmod) {
  if (!phmod) return ERROR_INVALID_PARAMETER;
  *phmod = 0;
  if (!moduleName || !*moduleName) return ERROR_INVALID_NAME;
  std::string base = moduleBase(moduleName);
  if (base.empty()) return ERROR_INVALID_NAME;
  std::string path = findLibrary(base);
  if (path.empty()) {
    copyName(failName, cbFailName, base);
    return ERROR_MOD_NOT_FOUND;
  }
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // Matched by path, not name: the same name can lead to another file once the search path has
  // changed, and that file gets its own entry.
  for (auto &kv : g_modules)
    if (kv.second.path == path) {
      ++kv.second.loads;
      *phmod = kv.first;
      return NO_ERROR;
    }
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the library's symbols from resolving those of libraries loaded later.
  void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    copyName(failName, cbFailName, base);
    return ERROR_BAD_FORMAT;
  }
  Module m;
  m.name = base;
  m.path = path;
  m.dl = dl;
  m.loads = 1;
  // Null if the library itself defines no table; ordinals then find nothing, and names are looked
  // up as symbols.
  m.exports = static_cast<const TxExportEntry *>(ownSymbol(dl, TVX_EXPORT_TABLE_SYMBOL));
  HMODULE h;
  do {
    // Passes over 0, which *phmod holds on failure, and handles still in use after a wrap.
    h = g_next++;
  } while (g_modules.count(h) || h == 0);
  g_modules[h] = m;
  *phmod = h;
  return NO_ERROR;
}

APIRET TxQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ name, PFN *ppfn) {
  if (!ppfn) return ERROR_INVALID_PARAMETER;
  *ppfn = nullptr;
  std::lock_guard<std::recursive_mutex> g(g_lock);
  auto it = g_modules.find(hmod);
  if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
  const Module &m = it->second;
  void *addr = nullptr;
  // A nonzero ordinal decides alone and the name is ignored. An entry with ordinal 0 ends the
  // table.
  if (ordinal != 0) {
    for (const TxExportEntry *e = m.exports; e && e->ordinal; ++e)
      if (e->ordinal == ordinal) addr = e->address;
    if (!addr) return ERROR_INVALID_ORDINAL;
  } else {
    if (!name || !*name) return ERROR_INVALID_PARAMETER;
    // A library with a table offers by name only what the table lists; its other symbols are not
    // tried.
    if (m.exports) {
      for (const TxExportEntry *e = m.exports; e->ordinal; ++e)
        if (e->name && std::strcmp(e->name, name) == 0) addr = e->address;
    } else {
      addr = ownSymbol(m.dl, name);
    }
    if (!addr) return ERROR_PROC_NOT_FOUND;
  }
  *ppfn = reinterpret_cast<PFN>(addr);
  return NO_ERROR;
}

APIRET TxFreeModule(HMODULE hmod) {
  void *dl = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_modules.find(hmod);
    if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
    if (--it->second.loads > 0) return NO_ERROR;
    dl = it->second.dl;
    g_modules.erase(it);
  }
  // Closed after the lock is released, so the library's destructors do not run while other threads
  // wait for the table.
  dlclose(dl);
  return NO_ERROR;
}

APIRET TxQueryModuleHandle(PCSZ moduleName, HMODULE *phmod) {
  if (!phmod || !moduleName) return ERROR_INVALID_PARAMETER;
  *phmod = 0;
  std::string base = moduleBase(moduleName);
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // Finds only modules already loaded and leaves the load count alone, so the handle needs no
  // matching free.
  for (auto &kv : g_modules)
    if (kv.second.name == base) {
      *phmod = kv.first;
      return NO_ERROR;
    }
  return ERROR_MOD_NOT_FOUND;
}

APIRET TxQueryModuleName(HMODULE hmod, ULONG cb, PCHAR buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> g(g_lock);
  auto it = g_modules.find(hmod);
  if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
  // The terminator counts too: a path of 20 characters needs cb of at least 21. A shorter buffer
  // is left untouched.
  if (it->second.path.size() + 1 > cb) return ERROR_BAD_LENGTH;
  std::memcpy(buffer, it->second.path.c_str(), it->second.path.size() + 1);
  return NO_ERROR;
}

}  // extern "C"
