// Profile calls: handles, the special profiles, queries and writes.
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "inifile.hpp"
#include "tarvex/vp.h"
#include "tvxcore.hpp"

namespace tvx::profile {
namespace {

std::mutex g_lock;
using Path = std::shared_ptr<const std::string>;
std::unordered_map<HINI, Path> g_open;  // handle -> absolute platform path
HINI g_next = 1;

std::string userPath() { return std::string(1, bootDrive()) + ":\\TVX\\TVX.INI"; }
std::string systemPath() { return std::string(1, bootDrive()) + ":\\TVX\\TVXSYS.INI"; }

// The paths of the user and system profiles under one configuration (the boot drive).
struct SpecialPaths {
  uint64_t confGen = 0;
  Path user, system;
};
SpecialPaths g_special;  // guarded by g_lock

// The files a handle reads, in lookup order, and the configuration they were taken
// under. Empty for a bad handle.
// Shared, so a query takes them without copying.
struct Sources {
  Path files[2];
  int count = 0;
  const Path *begin() const { return files; }
  const Path *end() const { return files + count; }
  bool empty() const { return count == 0; }
};

Sources sources(HINI h, uint64_t &confGen) {
  confGen = tvx::confGeneration();
  std::lock_guard<std::mutex> g(g_lock);
  if (h == HINI_USERPROFILE || h == HINI_SYSTEMPROFILE || h == HINI_PROFILE) {
    if (g_special.confGen != confGen || !g_special.user)
      g_special = SpecialPaths{confGen, std::make_shared<const std::string>(userPath()),
                               std::make_shared<const std::string>(systemPath())};
    if (h == HINI_USERPROFILE) return {{g_special.user}, 1};
    if (h == HINI_SYSTEMPROFILE) return {{g_special.system}, 1};
    return {{g_special.user, g_special.system}, 2};
  }
  auto it = g_open.find(h);
  if (it == g_open.end()) return {};
  return {{it->second}, 1};
}

// The profiles a handle reads, in lookup order; false when one of them cannot be read
// (a bad handle, a damaged file).
bool loadAll(HINI h, std::vector<std::shared_ptr<const Profile>> &out) {
  uint64_t confGen = 0;
  auto files = sources(h, confGen);
  if (files.empty()) return false;
  out.clear();
  for (auto &f : files) {
    std::shared_ptr<const Profile> p;
    if (loadCached(*f, confGen, p) == Load::Bad) return false;
    out.push_back(std::move(p));
  }
  return true;
}

// A value found, held by the profile it is in.
struct Found {
  std::shared_ptr<const Profile> profile;
  const std::string *value = nullptr;
};

// The value of app/key in the first profile that has it. A later profile is read only
// when the earlier ones lack the entry; one that cannot be read ends the lookup.
bool findValue(HINI h, const char *app, const char *key, Found &found) {
  uint64_t confGen = 0;
  for (auto &f : sources(h, confGen)) {
    std::shared_ptr<const Profile> p;
    if (loadCached(*f, confGen, p) == Load::Bad) return false;
    if (const Entry *e = p->find(app, key)) {
      found.value = &e->value;
      found.profile = std::move(p);
      return true;
    }
  }
  return false;
}

// Application names (app == nullptr) or key names of app, merged over the profiles in
// lookup order. False when the profiles cannot be read.
bool names(HINI h, const char *app, std::vector<std::string> &out) {
  std::vector<std::shared_ptr<const Profile>> ps;
  if (!loadAll(h, ps)) return false;
  out.clear();
  auto add = [&](const std::string &n) {
    for (auto &o : out)
      if (o == n) return;
    out.push_back(n);
  };
  for (auto &p : ps) {
    if (!app) {
      for (auto &a : p->apps) add(a.name);
    } else if (const App *a = p->findApp(app)) {
      for (auto &e : a->keys) add(e.key);
    }
  }
  return true;
}

// The name list as callers receive it: each name NUL-ended, then an empty name.
std::string nameList(const std::vector<std::string> &ns) {
  std::string out;
  for (auto &n : ns) {
    out += n;
    out += '\0';
  }
  out += '\0';
  return out;
}

// The value a query returns: the value itself, or the name list for a null app or key.
// False when there is nothing to return.
bool queryBytes(HINI h, const char *app, const char *key, std::string &out) {
  if (!app || !key) {
    std::vector<std::string> ns;
    if (!names(h, app, ns) || ns.empty()) return false;
    out = nameList(ns);
    return true;
  }
  Found found;
  if (!findValue(h, app, key, found)) return false;
  out = *found.value;
  return true;
}

// The file writes go to ("" for a bad handle): the user profile for the combined handle.
std::string writeTarget(HINI h) {
  if (h == HINI_USERPROFILE || h == HINI_PROFILE) return userPath();
  if (h == HINI_SYSTEMPROFILE) return systemPath();
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_open.find(h);
  return it == g_open.end() ? std::string() : *it->second;
}

// One key's change of a write: a value, or none to delete the key.
struct KeyChange {
  const char *key;
  const std::string *value;
};

// Sets or deletes one key; true when the profile changed.
bool applyChange(Profile &p, const std::string &app, const KeyChange &c) {
  if (!c.value) return p.removeKey(app, c.key);
  const Entry *e = p.find(app, c.key);
  if (e && e->value == *c.value) return false;
  p.set(app, c.key, *c.value);
  return true;
}

// Writes the changes of app's keys (or, without any key, deletes the application) as one
// replacement of the file.
BOOL writeKeys(HINI h, const char *app, const KeyChange *changes, size_t count, bool wholeApp) {
  if (!app || !*app) return FALSE;
  for (size_t i = 0; i < count; ++i)
    if (!changes[i].key || !*changes[i].key) return FALSE;
  const bool special = h == HINI_USERPROFILE || h == HINI_SYSTEMPROFILE || h == HINI_PROFILE;
  const std::string path = writeTarget(h);
  if (path.empty()) return FALSE;
  std::string a = app;
  bool ok = update(path, special, [&](Profile &p) {
    if (wholeApp) return p.removeApp(a);
    bool changed = false;
    for (size_t i = 0; i < count; ++i) changed = applyChange(p, a, changes[i]) || changed;
    return changed;
  });
  return ok ? TRUE : FALSE;
}

BOOL write(HINI h, const char *app, const char *key, const std::string *value) {
  if (key && !*key) return FALSE;
  const KeyChange change{key, value};
  return writeKeys(h, app, &change, key ? 1 : 0, !key);
}

// Writes several keys of app as one replacement of the file: key i gets the bytes value(i, v)
// leaves in v, or is deleted when it returns false.
template <class Value>
BOOL writeValues(HINI h, const char *app, ULONG count, const PCSZ *keys, Value value) {
  std::vector<std::string> values(count);
  std::vector<KeyChange> changes(count);
  for (ULONG i = 0; i < count; ++i) changes[i] = KeyChange{keys[i], value(i, values[i]) ? &values[i] : nullptr};
  return writeKeys(h, app, changes.data(), changes.size(), false);
}

}  // namespace
}  // namespace tvx::profile

using namespace tvx::profile;

extern "C" {

HINI APIENTRY VpOpenProfile(HAB, PCSZ file) {
  if (!file || !*file) return 0;
  tvx::Resolved r;
  if (tvx::resolvePath(file, r) != NO_ERROR) return 0;
  std::shared_ptr<const Profile> p;
  if (loadCached(r.tvxPath, tvx::confGeneration(), p) == Load::Bad) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  HINI h = g_next++;
  if (h >= HINI_PROFILE) return 0;  // ids exhausted; never hand out a special value
  g_open.emplace(h, std::make_shared<const std::string>(r.tvxPath));
  return h;
}

BOOL APIENTRY VpCloseProfile(HINI hini) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_open.erase(hini) ? TRUE : FALSE;
}

ULONG APIENTRY VpQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ dflt, PVOID buf, ULONG cb) {
  if (!buf || cb == 0) return 0;
  char *out = static_cast<char *>(buf);
  if (!app || !key) {
    // Name list: whole names that fit together with the closing empty name.
    std::vector<std::string> ns;
    ULONG used = 0;
    if (names(hini, app, ns)) {
      for (auto &n : ns) {
        if (used + n.size() + 2 > cb) break;
        std::memcpy(out + used, n.c_str(), n.size() + 1);
        used += static_cast<ULONG>(n.size() + 1);
      }
    }
    out[used] = '\0';
    return used ? used + 1 : 0;
  }
  Found found;
  const char *text;
  size_t len;
  if (findValue(hini, app, key, found)) {
    const std::string &value = *found.value;
    text = value.data();
    len = value.find('\0');
    if (len == std::string::npos) len = value.size();
  } else if (dflt) {
    text = dflt;
    len = std::strlen(dflt);
  } else {
    return 0;
  }
  if (len > cb - 1) len = cb - 1;
  std::memmove(out, text, len);
  out[len] = '\0';
  return static_cast<ULONG>(len + 1);
}

LONG APIENTRY VpQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG dflt) {
  if (!app || !key) return dflt;
  Found found;
  if (!findValue(hini, app, key, found)) return dflt;
  const std::string &value = *found.value;
  size_t i = 0, n = value.find('\0');
  if (n == std::string::npos) n = value.size();
  while (i < n && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool neg = false;
  if (i < n && (value[i] == '+' || value[i] == '-')) neg = value[i++] == '-';
  if (i >= n || value[i] < '0' || value[i] > '9') return dflt;
  long long v = 0;
  for (; i < n && value[i] >= '0' && value[i] <= '9'; ++i) {
    v = v * 10 + (value[i] - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<LONG>(v);
}

BOOL APIENTRY VpQueryProfileSize(HINI hini, PCSZ app, PCSZ key, PULONG size) {
  if (!size) return FALSE;
  std::string bytes;
  if (!queryBytes(hini, app, key, bytes) || bytes.size() > UINT32_MAX) {
    *size = 0;
    return FALSE;
  }
  *size = static_cast<ULONG>(bytes.size());
  return TRUE;
}

BOOL APIENTRY VpQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, PULONG size) {
  if (!size) return FALSE;
  std::string bytes;
  if (!queryBytes(hini, app, key, bytes) || bytes.size() > *size || (!buf && !bytes.empty())) {
    *size = 0;
    return FALSE;
  }
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  *size = static_cast<ULONG>(bytes.size());
  return TRUE;
}

BOOL APIENTRY VpWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text) {
  if (!text) return write(hini, app, key, nullptr);
  std::string v(text, std::strlen(text) + 1);
  return write(hini, app, key, &v);
}

BOOL APIENTRY VpWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void *data, ULONG len) {
  if (!data) return write(hini, app, key, nullptr);
  std::string v(static_cast<const char *>(data), len);
  return write(hini, app, key, &v);
}

BOOL APIENTRY VpWriteProfileStrings(HINI hini, PCSZ app, ULONG cKeys, const PCSZ *apszKeys, const PCSZ *apszTexts) {
  if (cKeys && (!apszKeys || !apszTexts)) return FALSE;
  return writeValues(hini, app, cKeys, apszKeys, [&](ULONG i, std::string &v) {
    if (!apszTexts[i]) return false;
    v.assign(apszTexts[i], std::strlen(apszTexts[i]) + 1);
    return true;
  });
}

BOOL APIENTRY VpWriteProfileDataKeys(HINI hini, PCSZ app, ULONG cKeys, const PCSZ *apszKeys, const void *const *apData,
                                     const ULONG *acbData) {
  if (cKeys && (!apszKeys || !apData || !acbData)) return FALSE;
  return writeValues(hini, app, cKeys, apszKeys, [&](ULONG i, std::string &v) {
    if (!apData[i]) return false;
    v.assign(static_cast<const char *>(apData[i]), acbData[i]);
    return true;
  });
}

}  // extern "C"
