// The shell's engine: the object store and its file, object operations, class loading,
// programs and the log.
//
// The store keeps one record per object: file and folder objects by their platform path,
// the others (programs, shadows, objects of class libraries) by the folder they lie in.
// Records live in $TARVEX_ROOT/shell/desktop.db (our format, one line per record, fields
// separated by tabs with \\ \t \n \r escaped), rewritten through a temporary file after
// every change. An object's instance (its class's object) is made when first needed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tarvex/txmodule.h"
#include "tarvex/txproc.h"
#include "tvxcore.hpp"
#include "tvxsetup.hpp"

namespace tvx::shell {

void attachRecord(DKObject *obj, Record *r);  // classes.cpp

namespace {

Engine *g_engine = nullptr;

// ZIMError inside the shell ends the request that raised it, not the shell.
struct ZimFault {
  LONG code;
};

void throwFault(LONG code, PCSZ, LONG) { throw ZimFault{code}; }

template <typename F>
bool guarded(Engine &e, const char *what, F f) {
  try {
    f();
    return true;
  } catch (const ZimFault &z) {
    e.log(std::string("object model error ") + std::to_string(z.code) + " in " + what);
    return false;
  }
}

std::string hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string escField(const std::string &s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\t': o += "\\t"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o;
}

std::string unescField(const std::string &s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      o += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      o += s[i];
    }
  }
  return o;
}

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  size_t a = 0;
  for (;;) {
    size_t b = line.find('\t', a);
    out.push_back(unescField(line.substr(a, b == std::string::npos ? std::string::npos : b - a)));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return out;
}

// Words of a parameter text: blanks separate, double quotes group (and are dropped).
std::vector<std::string> splitWords(const std::string &text) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(cur);
  return words;
}

std::string longName(const std::string &path) {
  char buf[1024];
  ULONG cb = sizeof buf;
  if (TxQueryPathEA(path.c_str(), ".LONGNAME", buf, &cb) != NO_ERROR || cb < 4) return "";
  USHORT len;
  std::memcpy(&len, buf + 2, 2);
  return std::string(buf + 4, std::min<size_t>(len, cb - 4));
}

bool setLongName(const std::string &path, const std::string &title) {
  size_t n = std::min<size_t>(title.size(), 0xFFFF - 4);
  std::string v(4 + n, '\0');
  USHORT type = EAT_ASCII, len = static_cast<USHORT>(n);
  std::memcpy(v.data(), &type, 2);
  std::memcpy(v.data() + 2, &len, 2);
  std::memcpy(v.data() + 4, title.data(), n);
  return TxSetPathEA(path.c_str(), ".LONGNAME", v.data(), static_cast<ULONG>(v.size())) == NO_ERROR;
}

bool isDirectory(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

bool pathExists(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR;
}

std::string joinPath(const std::string &dir, const std::string &name) {
  return (!dir.empty() && dir.back() == '\\') ? dir + name : dir + "\\" + name;
}

std::string parentPath(const std::string &path) {
  size_t b = path.find_last_of('\\');
  if (b == std::string::npos || b + 1 >= path.size()) return "";  // a drive root has no parent
  if (b == 2) return path.substr(0, 3);                           // "X:\"
  return path.substr(0, b);
}

std::string dbPath() { return tvx::rootDir() + "/shell/desktop.db"; }

}  // namespace

// ---- Helpers shared with the classes ----

std::string upperAscii(std::string s) {
  for (auto &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool equalsNoCase(const std::string &a, const std::string &b) { return upperAscii(a) == upperAscii(b); }

const std::string *Record::prop(const std::string &key) const {
  for (const auto &p : props)
    if (p.key == key) return &p.value;
  return nullptr;
}

void Record::setProp(const std::string &key, const std::string &value) {
  for (auto &p : props)
    if (p.key == key) {
      p.value = value;
      return;
    }
  props.push_back({key, value});
}

void Record::dropProp(const std::string &key) {
  std::erase_if(props, [&](const Property &p) { return p.key == key; });
}

// ---- Engine ----

Engine *Engine::active() { return g_engine; }

Engine::Engine(HWND hwnd) : hwnd_(hwnd) {
  g_engine = this;
  nextApp_ = 0x00A00001u + ((static_cast<ULONG>(::getpid()) & 0xFFFFu) << 8);
}

void Engine::log(const std::string &line) {
  std::string l = line;
  if (l.empty() || l.back() != '\n') l += '\n';
  std::lock_guard<std::mutex> g(logMu_);
  if (log_.size() > (4u << 20)) log_.erase(0, log_.size() / 2);
  log_ += l;
  std::fputs(l.c_str(), stderr);
}

std::string Engine::logText() {
  std::lock_guard<std::mutex> g(logMu_);
  return log_;
}

void Engine::start() {
  zimSetErrorHandler(&throwFault);
  zimSetOutput([](PCSZ text) {
    if (g_engine) {
      std::lock_guard<std::mutex> g(g_engine->logMu_);
      g_engine->log_ += text;
      std::fputs(text, stderr);
    }
  });
  guarded(*this, "the shell's classes", [] { buildClasses(); });
  load();
  std::string boot(1, tvx::bootDrive());
  desktopPath = tvx::confString("shell.desktop", boot + ":\\Desktop");
  nowherePath = tvx::confString("shell.nowhere", boot + ":\\Nowhere");
  struct Special {
    std::string path;
    const char *id;
    const char *title;
    bool hidden;
  } specials[] = {{desktopPath, DK_DESKTOP_ID, "Desktop", false}, {nowherePath, DK_NOWHERE_ID, "Nowhere", true}};
  for (auto &s : specials) {
    if (!pathExists(s.path)) TxCreateDir(s.path.c_str());
    if (longName(s.path).empty()) setLongName(s.path, s.title);
    if (s.hidden) {
      FILESTATUS3 fs{};
      if (TxQueryPathInfo(s.path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && !(fs.attrFile & FILE_HIDDEN)) {
        fs.attrFile |= FILE_HIDDEN;
        TxSetPathInfo(s.path.c_str(), FIL_STANDARD, &fs, sizeof fs);
      }
    }
    Record *r = byPath(s.path);
    if (!r) {
      log(std::string("cannot make the folder ") + s.id + " at " + s.path);
      continue;
    }
    for (auto &kv : records_)
      if (kv.second.get() != r && equalsNoCase(kv.second->id, s.id)) kv.second->id.clear();
    if (r->id != s.id) {
      r->id = s.id;
      markDirty();
    }
  }
  save();
  log("shell started, pid " + std::to_string(::getpid()));
}

void Engine::load() {
  std::ifstream in(dbPath(), std::ios::binary);
  if (!in) return;
  std::string line;
  if (!std::getline(in, line) || line.rfind("; tvxshell objects", 0) != 0) {
    log("the object store is damaged; starting empty (kept as desktop.db.bad)");
    in.close();
    std::rename(dbPath().c_str(), (dbPath() + ".bad").c_str());
    return;
  }
  while (std::getline(in, line)) {
    auto f = splitTabs(line);
    if (f[0] == "next" && f.size() >= 2) {
      nextHandle_ = std::max<HOBJECT>(nextHandle_, static_cast<HOBJECT>(std::strtoul(f[1].c_str(), nullptr, 10)));
    } else if (f[0] == "class" && f.size() >= 3) {
      registered_[f[1]] = f[2];
    } else if (f[0] == "object" && f.size() >= 8) {
      auto r = std::make_unique<Record>();
      r->handle = static_cast<HOBJECT>(std::strtoul(f[1].c_str(), nullptr, 10));
      r->cls = f[2];
      r->id = f[3];
      r->location = static_cast<HOBJECT>(std::strtoul(f[4].c_str(), nullptr, 10));
      r->path = f[5];
      r->title = f[6];
      for (auto &p : setup::parse(f[7])) r->props.push_back({upperAscii(p.key), p.value});
      if (r->handle) {
        nextHandle_ = std::max(nextHandle_, r->handle + 1);
        records_[r->handle] = std::move(r);
      }
    }
  }
}

void Engine::save() {
  std::string dir = tvx::rootDir() + "/shell";
  ::mkdir(dir.c_str(), 0777);
  std::ostringstream o;
  o << "; tvxshell objects 1\n";
  o << "next\t" << nextHandle_ << "\n";
  for (const auto &kv : registered_) o << "class\t" << escField(kv.first) << "\t" << escField(kv.second) << "\n";
  for (const auto &kv : records_) {
    const Record &r = *kv.second;
    std::vector<setup::Pair> pairs;
    for (const auto &p : r.props) pairs.push_back({p.key, p.value});
    o << "object\t" << r.handle << "\t" << escField(r.cls) << "\t" << escField(r.id) << "\t" << r.location << "\t"
      << escField(r.path) << "\t" << escField(r.title) << "\t" << escField(setup::join(pairs)) << "\n";
  }
  std::string tmp = dbPath() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << o.str();
    out.flush();
    if (!out) {
      log("cannot write the object store");
      return;
    }
  }
  if (std::rename(tmp.c_str(), dbPath().c_str()) != 0) log("cannot replace the object store");
  dirty_ = false;
}

Record *Engine::byHandle(HOBJECT h) {
  auto it = records_.find(h);
  if (it == records_.end()) return nullptr;
  Record *r = it->second.get();
  if (r->fileObject() && !pathExists(r->path)) {
    // The file or directory went away behind the shell's back: so did its object.
    if (r->inst || r->pins || r->locks) {
      forget(r);
      releaseIfDone(r);
    } else {
      records_.erase(it);
      markDirty();
    }
    return nullptr;
  }
  return r;
}

Record *Engine::byId(const std::string &id) {
  if (id.empty()) return nullptr;
  for (auto &kv : records_)
    if (equalsNoCase(kv.second->id, id)) return byHandle(kv.first);
  return nullptr;
}

Record *Engine::byPath(const std::string &path, bool make) {
  tvx::Resolved res;
  if (path.empty() || tvx::resolveExisting(path.c_str(), res) != NO_ERROR) return nullptr;
  const std::string &canon = res.tvxPath;
  for (auto &kv : records_)
    if (kv.second->fileObject() && equalsNoCase(kv.second->path, canon)) return kv.second.get();
  if (!make) return nullptr;
  auto r = std::make_unique<Record>();
  r->handle = nextHandle_++;
  r->path = canon;
  r->cls = isDirectory(canon) ? "DKFolder" : "DKFileSystem";
  r->title = longName(canon);
  if (r->title.empty()) {
    size_t b = canon.find_last_of('\\');
    r->title = (b != std::string::npos && b + 1 < canon.size()) ? canon.substr(b + 1) : canon.substr(0, 2);
  }
  Record *p = r.get();
  records_[p->handle] = std::move(r);
  markDirty();
  return p;
}

Record *Engine::byLocation(const std::string &location) {
  if (location.empty()) return nullptr;
  if (location.front() == '<') return byId(location);
  return byPath(location);
}

Record *Engine::recordOf(const DKObject *obj) {
  for (auto &kv : records_)
    if (kv.second->inst == obj) return kv.second.get();
  return nullptr;
}

Record *Engine::folderOf(Record *r) {
  if (!r) return nullptr;
  if (!r->fileObject()) return byHandle(r->location);
  std::string parent = parentPath(r->path);
  return parent.empty() ? nullptr : byPath(parent);
}

ZIMClass *Engine::ensureClass(const std::string &name) {
  if (name.empty()) return nullptr;
  ZIMClass *c = zimFindClass(name.c_str(), 0, 0);
  if (!c && !builtinClass(name)) {
    auto reg = registered_.find(name);
    if (reg == registered_.end()) return nullptr;
    const std::string &module = reg->second;
    HMODULE hmod = 0;
    char fail[256] = "";
    APIRET rc = TxLoadModule(fail, sizeof fail, module.c_str(), &hmod);
    if (rc != NO_ERROR) {
      log("class " + name + ": module " + module + " cannot be loaded (" + std::to_string(rc) + ")");
      return nullptr;
    }
    PFN pfn = nullptr;
    std::string entry = name + "NewClass";
    if (TxQueryProcAddr(hmod, 0, entry.c_str(), &pfn) != NO_ERROR || !pfn) {
      log("class " + name + ": module " + module + " has no " + entry);
      TxFreeModule(hmod);
      return nullptr;
    }
    auto newClass = TX_PFN_CAST(ZIMClass * (*)(ULONG, ULONG), pfn);
    if (!guarded(*this, entry.c_str(), [&] { newClass(0, 0); })) {
      TxFreeModule(hmod);
      return nullptr;
    }
    modules_[module] = hmod;
    c = zimFindClass(name.c_str(), 0, 0);
    if (c) {
      bool templates = false;
      guarded(*this, "dkclsCreateDefaultTemplates", [&] {
        templates = _dkclsCreateDefaultTemplates(c, nullptr) != FALSE;
      });
      classResult_[name] = templates;
      log("class " + name + " loaded from " + module);
    }
  }
  if (!c || !DKObjectClassData.classObject || !zimDescendsFrom(c, DKObjectClassData.classObject)) return nullptr;
  return c;
}

bool Engine::isFolder(Record *r) {
  ZIMClass *c = r ? ensureClass(r->cls) : nullptr;
  return c && DKFolderClassData.classObject && zimDescendsFrom(c, DKFolderClassData.classObject);
}

ZIMObject *Engine::awake(Record *r) {
  if (!r) return nullptr;
  if (r->inst) return r->inst;
  ZIMClass *c = ensureClass(r->cls);
  if (!c) return nullptr;
  ZIMObject *obj = nullptr;
  if (!guarded(*this, "making an object", [&] { obj = zimNew(c); }) || !obj) return nullptr;
  attachRecord(obj, r);
  r->inst = obj;
  pin(r);
  guarded(*this, "dkInitData", [&] { _dkInitData(obj); });
  unpin(r);
  return r->destroyed ? nullptr : obj;
}

bool Engine::unlock(Record *r) {
  if (r->locks <= 0) return false;
  --r->locks;
  releaseIfDone(r);
  return true;
}

void Engine::unpin(Record *r) {
  if (r->pins > 0) --r->pins;
  releaseIfDone(r);
}

void Engine::releaseIfDone(Record *r) {
  if (!r->destroyed || r->locks > 0 || r->pins > 0) return;
  auto it = graveyard_.find(r->handle);
  if (it == graveyard_.end() || it->second.get() != r) return;
  std::unique_ptr<Record> keep = std::move(it->second);
  graveyard_.erase(it);
  if (r->inst) {
    ZIMObject *obj = r->inst;
    r->pins = 1;  // no second release from inside dkUnInitData
    guarded(*this, "dkUnInitData", [&] {
      DK_CALL(void (*)(DKObject *), obj, DKObjectClassData.dkUnInitData)(obj);
    });
    zimRelease(obj);
    r->inst = nullptr;
  }
  for (void *p : r->mem) std::free(p);
  r->mem.clear();
}

void Engine::forget(Record *r) {
  if (!r || r->destroyed) return;
  auto it = records_.find(r->handle);
  if (it == records_.end() || it->second.get() != r) return;
  HOBJECT h = r->handle;
  r->destroyed = true;  // before the shadows go, so they cannot reach it
  {
    std::lock_guard<std::mutex> g(appMu_);
    for (auto &kv : apps_)
      if (kv.second.object == h) {
        kv.second.object = 0;
        kv.second.item = nullptr;
      }
  }
  r->useList = nullptr;
  for (auto &kv : records_)
    if (kv.second->populated) std::erase(kv.second->contents, h);
  graveyard_[h] = std::move(it->second);
  records_.erase(it);
  markDirty();
  log("destroy " + hex(h) + " \"" + r->title + "\"");
  destroyShadowsOf(h);
}

void Engine::destroyShadowsOf(HOBJECT target) {
  std::vector<HOBJECT> shadows;
  ZIMClass *shadowClass = DKShadowClassData.classObject;
  for (auto &kv : records_) {
    Record *s = kv.second.get();
    const std::string *id = s->prop("SHADOWID");
    if (!id || s->fileObject()) continue;
    ZIMClass *c = zimFindClass(s->cls.c_str(), 0, 0);
    if (c && shadowClass && !zimDescendsFrom(c, shadowClass)) continue;
    bool match = false;
    if (id->front() == '<') {
      Record *t = nullptr;
      for (auto &kv2 : graveyard_)
        if (kv2.first == target && equalsNoCase(kv2.second->id, *id)) t = kv2.second.get();
      match = t != nullptr;
    } else {
      auto g = graveyard_.find(target);
      match = g != graveyard_.end() && equalsNoCase(g->second->path, *id);
    }
    if (match) shadows.push_back(s->handle);
  }
  for (HOBJECT s : shadows) destroy(s);
}

bool Engine::populate(Record *folder, bool foldersOnly) {
  if (!folder || !folder->fileObject() || !isDirectory(folder->path)) return false;
  std::vector<HOBJECT> out;
  std::string pattern = joinPath(folder->path, "*");
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 buf{};
  ULONG count = 1;
  std::vector<std::string> names;
  APIRET rc = TxFindFirst(pattern.c_str(), &hdir, FILE_DIRECTORY | FILE_READONLY | FILE_ARCHIVED, &buf, sizeof buf,
                          &count, FIL_STANDARD);
  while (rc == NO_ERROR && count == 1) {
    std::string name(buf.achName, buf.cchName);
    if (name != "." && name != "..") names.push_back(name);
    count = 1;
    rc = TxFindNext(hdir, &buf, sizeof buf, &count);
  }
  if (hdir != HDIR_CREATE) TxFindClose(hdir);
  for (const auto &n : names)
    if (Record *c = byPath(joinPath(folder->path, n))) out.push_back(c->handle);
  for (auto &kv : records_)
    if (!kv.second->fileObject() && kv.second->location == folder->handle) out.push_back(kv.first);
  if (foldersOnly) std::erase_if(out, [&](HOBJECT h) { return !isFolder(byHandle(h)); });
  folder->contents = std::move(out);
  folder->populated = true;
  return true;
}

std::string Engine::uniqueDirName(const std::string &parent, const std::string &title) {
  std::string base;
  for (char c : title) {
    unsigned char u = static_cast<unsigned char>(c);
    base += (u < 0x20 || std::strchr("\\/:*?\"<>|", c)) ? '_' : c;
  }
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  while (!base.empty() && base.front() == ' ') base.erase(0, 1);
  if (base.size() > 200) base.resize(200);
  if (base.empty()) base = "Folder";
  std::string name = base;
  for (int n = 2; pathExists(joinPath(parent, name)); ++n) name = base + " " + std::to_string(n);
  return name;
}

HOBJECT Engine::create(const std::string &cls, const std::string &title, const std::string &setupText,
                       const std::string &location, ULONG flags) {
  ZIMClass *c = ensureClass(cls);
  bool folderClass = c && zimDescendsFrom(c, DKFolderClassData.classObject);
  bool abstractClass = c && zimDescendsFrom(c, DKAbstractClassData.classObject);
  if (!folderClass && !abstractClass) {
    log("create \"" + title + "\": class " + cls + (c ? " cannot have new objects" : " is not known"));
    return 0;
  }
  Record *where = byLocation(location);
  if (!where || !isFolder(where)) {
    log("create \"" + title + "\": no folder " + location);
    return 0;
  }
  HOBJECT whereHandle = where->handle;
  if (auto id = setup::find(setupText, "OBJECTID"); id && !id->empty()) {
    if (Record *old = byId(*id)) {
      if (flags == CO_UPDATEIFEXISTS) {
        if (!title.empty()) {
          ZIMObject *o = awake(old);
          if (o) guarded(*this, "dkSetTitle", [&] { _dkSetTitle(o, title.c_str()); });
        }
        return setData(old->handle, setupText) ? old->handle : 0;
      }
      if (flags != CO_REPLACEIFEXISTS) {
        log("create \"" + title + "\": " + *id + " exists");
        return 0;
      }
      if (!destroy(old->handle)) return 0;
      where = byHandle(whereHandle);
      if (!where) return 0;
    }
  }
  auto rec = std::make_unique<Record>();
  rec->handle = nextHandle_++;
  rec->cls = cls;
  rec->title = title;
  if (folderClass) {
    std::string dir = joinPath(where->path, uniqueDirName(where->path, title));
    if (TxCreateDir(dir.c_str()) != NO_ERROR) {
      log("create \"" + title + "\": cannot make " + dir);
      return 0;
    }
    setLongName(dir, title);
    tvx::Resolved res;
    rec->path = tvx::resolveExisting(dir.c_str(), res) == NO_ERROR ? res.tvxPath : dir;
  } else {
    rec->location = where->handle;
  }
  Record *r = rec.get();
  records_[r->handle] = std::move(rec);
  if (where->populated) where->contents.push_back(r->handle);
  markDirty();
  ZIMObject *obj = awake(r);
  bool ok = false;
  if (obj) {
    pin(r);
    guarded(*this, "dkSetup", [&] { ok = _dkSetup(obj, setupText.c_str()) != FALSE; });
    if (!ok && !r->destroyed) {
      if (r->fileObject()) {
        tvx::Resolved res;
        std::error_code ec;
        if (tvx::resolveExisting(r->path.c_str(), res) == NO_ERROR) std::filesystem::remove_all(res.host, ec);
      }
      forget(r);
    }
    HOBJECT h = r->handle;
    bool gone = r->destroyed;
    unpin(r);
    if (ok && !gone) {
      log("create " + hex(h) + " \"" + title + "\" class " + cls);
      return h;
    }
  } else {
    forget(r);
    releaseIfDone(r);
  }
  log("create \"" + title + "\": setup refused");
  return 0;
}

bool Engine::destroy(HOBJECT h) {
  Record *r = byHandle(h);
  if (!r) return false;
  ZIMObject *obj = awake(r);
  if (!obj) {
    // Its class cannot be had any more: the record goes without it.
    forget(r);
    releaseIfDone(r);
    return true;
  }
  pin(r);
  bool ok = false;
  guarded(*this, "dkFree", [&] { ok = _dkFree(obj) != FALSE; });
  bool gone = r->destroyed;
  unpin(r);
  return ok && gone;
}

bool Engine::setData(HOBJECT h, const std::string &setupText) {
  Record *r = byHandle(h);
  ZIMObject *obj = awake(r);
  if (!obj) return false;
  pin(r);
  bool ok = false;
  guarded(*this, "dkSetup", [&] { ok = _dkSetup(obj, setupText.c_str()) != FALSE; });
  unpin(r);
  return ok;
}

ULONG Engine::open(HOBJECT h, ULONG view) {
  Record *r = byHandle(h);
  ZIMObject *obj = awake(r);
  if (!obj) return 0;
  pin(r);
  ULONG rc = 0;
  guarded(*this, "dkOpen", [&] { rc = _dkOpen(obj, NULLHANDLE, view, 0); });
  unpin(r);
  return rc;
}

// ---- Programs ----

HAPP Engine::startProgram(Record *r, PUSEITEM item) {
  const std::string *exe = r->prop("EXENAME");
  if (!exe || exe->empty()) {
    log("start " + hex(r->handle) + ": no EXENAME");
    return 0;
  }
  std::vector<std::string> args{*exe};
  if (const std::string *p = r->prop("PARAMETERS"))
    for (auto &w : splitWords(*p)) args.push_back(w);
  std::vector<const char *> argv;
  for (auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // The program starts in STARTUPDIR: the shell moves there for the start and back.
  ULONG oldDisk = 0, map = 0;
  char oldDir[CCHMAXPATH] = "";
  ULONG cb = sizeof oldDir;
  TxQueryCurrentDisk(&oldDisk, &map);
  TxQueryCurrentDir(0, oldDir, &cb);
  const std::string *dir = r->prop("STARTUPDIR");
  if (dir && !dir->empty()) {
    tvx::Resolved res;
    if (tvx::resolveExisting(dir->c_str(), res) != NO_ERROR || !isDirectory(res.tvxPath)) {
      log("start " + hex(r->handle) + ": no directory " + *dir);
      return 0;
    }
    TxSetDefaultDisk(static_cast<ULONG>(res.drive - 'A' + 1));
    TxSetCurrentDir(res.tvxPath.c_str());
  }
  RESULTCODES rc{};
  char fail[CCHMAXPATH] = "";
  APIRET err = TxExecPgm(fail, sizeof fail, EXEC_ASYNCRESULT, argv.data(), nullptr, &rc, exe->c_str());
  if (dir && !dir->empty()) {
    TxSetDefaultDisk(oldDisk);
    std::string back = std::string(1, static_cast<char>('A' + oldDisk - 1)) + ":\\" + oldDir;
    TxSetCurrentDir(back.c_str());
  }
  if (err != NO_ERROR) {
    log("start " + hex(r->handle) + ": " + *exe + " cannot be started (" + std::to_string(err) + ")");
    return 0;
  }
  pid_t pid = static_cast<pid_t>(rc.codeTerminate);
  HAPP happ;
  {
    std::lock_guard<std::mutex> g(appMu_);
    happ = nextApp_++;
    apps_[happ] = App{happ, pid, r->handle, item, false};
    ++waiters_;
  }
  HWND hwnd = hwnd_;
  std::thread([this, happ, pid, hwnd] {
    RESULTCODES res{};
    PID ended = 0;
    ULONG code = 0xFFFF;
    if (TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, static_cast<PID>(pid)) == NO_ERROR)
      code = (res.codeResult & 0xFFFF) | (res.codeTerminate << 16);
    {
      std::lock_guard<std::mutex> g(appMu_);
      auto it = apps_.find(happ);
      if (it != apps_.end()) it->second.pid = 0;  // reaped: never signal this pid again
    }
    VwPostMsg(hwnd, WM_SHELL_APPENDED, MPFROMLONG(happ), MPFROMLONG(code));
    std::lock_guard<std::mutex> g(appMu_);
    --waiters_;
    appCv_.notify_all();
  }).detach();
  log("start " + hex(r->handle) + " app " + hex(happ) + " pid " + std::to_string(pid) + " " + *exe);
  return happ;
}

bool Engine::terminateApp(HAPP happ) {
  pid_t pid = 0;
  {
    std::lock_guard<std::mutex> g(appMu_);
    auto it = apps_.find(happ);
    if (happ != 0 && it != apps_.end() && it->second.pid > 0) {
      pid = it->second.pid;
      it->second.ending = true;
    }
  }
  if (!pid) {
    log("terminate app " + hex(happ) + ": not running");
    return false;
  }
  log("terminate app " + hex(happ) + " pid " + std::to_string(pid));
  TxKillProcess(0, static_cast<PID>(pid));
  // A program that does not end on the request is killed a little later.
  std::thread([this, happ] {
    std::unique_lock<std::mutex> g(appMu_);
    bool ended = appCv_.wait_for(g, std::chrono::seconds(3), [&] {
      auto it = apps_.find(happ);
      return it == apps_.end() || it->second.pid == 0;
    });
    if (!ended) {
      auto it = apps_.find(happ);
      if (it != apps_.end() && it->second.pid > 0) ::kill(it->second.pid, SIGKILL);
    }
  }).detach();
  return true;
}

void Engine::programEnded(HAPP happ, ULONG code) {
  App app;
  {
    std::lock_guard<std::mutex> g(appMu_);
    auto it = apps_.find(happ);
    if (it == apps_.end()) return;
    app = it->second;
    apps_.erase(it);
    appCv_.notify_all();
  }
  log("end app " + hex(happ) + " code " + std::to_string(code & 0xFFFF) +
      ((code >> 16) ? " how " + std::to_string(code >> 16) : ""));
  Record *r = app.object ? byHandle(app.object) : nullptr;
  if (!r || !app.item) return;
  bool inList = false;
  for (PUSEITEM p = r->useList; p; p = p->pNext) inList |= p == app.item;
  if (!inList) return;
  ZIMObject *obj = awake(r);
  if (!obj) return;
  pin(r);
  guarded(*this, "dkDeleteFromObjUseList", [&] { _dkDeleteFromObjUseList(obj, app.item); });
  bool still = false;
  for (PUSEITEM p = r->useList; p; p = p->pNext) still |= p == app.item;
  if (!still && r->mem.erase(app.item)) std::free(app.item);
  unpin(r);
}

size_t Engine::runningApps() {
  std::lock_guard<std::mutex> g(appMu_);
  return apps_.size();
}

void Engine::stop() {
  std::vector<pid_t> pids;
  {
    std::lock_guard<std::mutex> g(appMu_);
    for (auto &kv : apps_)
      if (kv.second.pid > 0) pids.push_back(kv.second.pid);
  }
  for (pid_t p : pids) TxKillProcess(0, static_cast<PID>(p));
  std::unique_lock<std::mutex> g(appMu_);
  if (!appCv_.wait_for(g, std::chrono::seconds(3), [&] { return waiters_ == 0; })) {
    for (auto &kv : apps_)
      if (kv.second.pid > 0) ::kill(kv.second.pid, SIGKILL);
    appCv_.wait_for(g, std::chrono::seconds(5), [&] { return waiters_ == 0; });
  }
  g.unlock();
  save();
  log("shell stopped");
}

}  // namespace tvx::shell

namespace tvx::shell {

Fields Engine::handle(const Fields &req) {
  Fields out{"1"};
  if (req.empty()) return out;
  const std::string &op = req[0];
  auto arg = [&](size_t i) { return i < req.size() ? req[i] : std::string(); };
  auto num = [&](size_t i) { return static_cast<ULONG>(std::strtoul(arg(i).c_str(), nullptr, 10)); };
  auto yes = [&](bool ok) { out = {ok ? "0" : "1"}; };
  try {
    if (op == "create") {
      HOBJECT h = create(arg(1), arg(2), arg(3), arg(4), num(5));
      if (h) out = {"0", std::to_string(h)};
    } else if (op == "query") {
      Record *r = byLocation(arg(1));
      if (r) out = {"0", std::to_string(r->handle)};
    } else if (op == "destroy") {
      yes(destroy(num(1)));
    } else if (op == "setdata") {
      yes(setData(num(1), arg(2)));
    } else if (op == "open") {
      yes(open(num(1), num(2)) != 0);
    } else if (op == "register") {
      if (!arg(1).empty() && !arg(2).empty()) {
        registered_[arg(1)] = arg(2);
        markDirty();
        log("register " + arg(1) + " " + arg(2));
        yes(true);
      }
    } else if (op == "deregister") {
      yes(registered_.erase(arg(1)) > 0);
      markDirty();
    } else if (op == "path") {
      Record *r = byHandle(num(1));
      if (r && r->fileObject()) out = {"0", r->path};
    } else if (op == "terminate") {
      yes(terminateApp(num(1)));
    } else if (op == "pid" || op == "shutdown") {
      out = {"0", std::to_string(::getpid())};
      if (op == "shutdown") requestQuit();
    } else if (op == "info") {
      Record *r = byHandle(num(1));
      if (r) {
        Record *f = folderOf(r);
        std::vector<setup::Pair> pairs;
        for (const auto &p : r->props) pairs.push_back({p.key, p.value});
        int uses = 0;
        for (PUSEITEM p = r->useList; p; p = p->pNext) uses += p->type == USAGE_OPENVIEW;
        std::string t = "handle=" + hex(r->handle) + "\nclass=" + r->cls + "\ntitle=" + r->title + "\nid=" + r->id +
                        "\nlocation=" + hex(f ? f->handle : 0) + "\npath=" + r->path + "\nsetup=" +
                        setup::join(pairs) + "\nlocks=" + std::to_string(r->locks) +
                        "\nuses=" + std::to_string(uses) + "\n";
        out = {"0", t};
      }
    } else if (op == "list") {
      Record *r = byHandle(num(1));
      if (r && isFolder(r) && populate(r, false)) {
        out = {"0"};
        for (HOBJECT h : r->contents) out.push_back(std::to_string(h));
      }
    } else if (op == "classinfo") {
      std::string name = arg(1);
      auto reg = registered_.find(name);
      ZIMClass *c = zimFindClass(name.c_str(), 0, 0);
      if (c || reg != registered_.end() || builtinClass(name)) {
        if (!c && builtinClass(name)) c = ensureClass(name);
        std::string t = "name=" + name + "\nmodule=" + (reg != registered_.end() ? reg->second : "") +
                        "\nloaded=" + (c ? "1" : "0") + "\n";
        if (c) {
          PCSZ title = "";
          ULONG style = 0;
          bool templates = false;
          guarded(*this, "class info", [&] {
            title = _dkclsQueryTitle(c);
            style = _dkclsQueryStyle(c);
            auto it = classResult_.find(name);
            templates = it != classResult_.end() ? it->second : _dkclsCreateDefaultTemplates(c, nullptr) != FALSE;
          });
          ZIMClass *p = zimClassParent(c);
          t += std::string("title=") + (title ? title : "") + "\nstyle=" + hex(style) +
               "\ntemplates=" + (templates ? "1" : "0") + "\nparent=" + (p ? zimClassName(p) : "") + "\n";
        }
        out = {"0", t};
      }
    } else if (op == "log") {
      out = {"0", logText()};
    }
  } catch (const ZimFault &z) {
    log("object model error " + std::to_string(z.code) + " in request " + op);
    out = {"1"};
  }
  if (dirty_) save();
  return out;
}

}  // namespace tvx::shell
