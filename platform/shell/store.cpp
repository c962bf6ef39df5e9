// The shell's object store: the records and their file, the lookups, class loading and
// the objects' instances.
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

#include "engine_impl.hpp"

namespace tvx::shell {

namespace {

// Works on records in memory, keyed by handle, and keeps beside them a snapshot of what the store
// file holds. load reads the file and save writes it, and both end a success by taking a new
// snapshot; rollback returns to that snapshot when a change must not stand. Looking up a file
// object by handle, id or path also checks that its file still exists. Class modules are loaded at
// the first need, and awake makes the instances. A destroyed record moves from records_ to
// graveyard_ and stays there until its locks and pins are gone, so running class code does not
// lose it.
std::string dbPath() { return tvx::rootDir() + "/shell/desktop.db"; }

}  // namespace

void Engine::load() {
  std::ifstream in(dbPath(), std::ios::binary);
  if (!in) return;
  std::string line;
  // The test covers just the start of the line, so the number that save writes after it is not
  // compared. An empty file fails here too and is set aside like a damaged one.
  if (!std::getline(in, line) || line.rfind("; tvxshell objects", 0) != 0) {
    log("the object store is damaged; starting empty (kept as desktop.db.bad)");
    in.close();
    std::rename(dbPath().c_str(), (dbPath() + ".bad").c_str());
    return;
  }
  while (std::getline(in, line)) {
    auto f = splitTabs(line);
    if (f[0] == "next" && f.size() >= 2) {
      // max keeps the counter from going down: with "next 5" and an object 9 it ends at 10, so a
      // new object cannot take a handle in use.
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
      // strtoul gives 0 for text that is no number, and 0 stands for no object, so such a line is
      // dropped.
      if (r->handle) {
        nextHandle_ = std::max(nextHandle_, r->handle + 1);
        records_[r->handle] = std::move(r);
      }
    }
  }
  // What was just read is what the file holds, so a rollback before the first save returns to it.
  commit();
}

bool Engine::save() {
  std::string dir = tvx::rootDir() + "/shell";
  ::mkdir(dir.c_str(), 0777);
  std::ostringstream o;
  o << "; tvxshell objects 1\n";
  // Storing the counter keeps the handles of destroyed objects from being given out again after a
  // restart.
  o << "next\t" << nextHandle_ << "\n";
  for (const auto &kv : registered_) o << "class\t" << escField(kv.first) << "\t" << escField(kv.second) << "\n";
  for (const auto &kv : records_) {
    const Record &r = *kv.second;
    std::vector<setup::Pair> pairs;
    for (const auto &p : r.props) pairs.push_back({p.key, p.value});
    o << "object\t" << r.handle << "\t" << escField(r.cls) << "\t" << escField(r.id) << "\t" << r.location << "\t"
      << escField(r.path) << "\t" << escField(r.title) << "\t" << escField(setup::join(pairs)) << "\n";
  }
  // The store is the shell's only copy of its objects: written as a whole and synced before
  // a request that changed it is answered.
  if (!tvx::replaceHostFile(dbPath(), o.str())) {
    log("cannot write the object store");
    return false;
  }
  dirty_ = false;
  commit();
  return true;
}

void Engine::commit() {
  committed_.clear();
  for (const auto &kv : records_) committed_[kv.first] = *kv.second;
  committedClasses_ = registered_;
  madeDirs_.clear();
}

void Engine::rollback() {
  bool kept = false;
  // Objects made since the store was written go again, with the directories of the
  // folders made for them; files and directories found meanwhile stay objects.
  std::vector<Record *> added;
  // Collected first, because unlinkRecord erases from records_ and would break a loop over it.
  for (auto &kv : records_)
    if (!committed_.count(kv.first)) added.push_back(kv.second.get());
  for (Record *r : added) {
    bool made = madeDirs_.count(r->handle) > 0;
    if (r->fileObject() && !made && pathExists(r->path)) {
      kept = true;
      continue;
    }
    // The directory goes first: releaseIfDone may free the record, and its path with it.
    if (made) removeTree(r->path);
    unlinkRecord(r);
    releaseIfDone(r);
  }
  // Objects destroyed since come back (a file object only while its file is there), and
  // the others get what the store holds of them.
  for (const auto &kv : committed_) {
    auto it = records_.find(kv.first);
    if (it == records_.end()) {
      // A fresh record under the old handle. The destroyed one may still be in graveyard_ under
      // the same handle, and awake makes a new instance when one is needed.
      auto r = std::make_unique<Record>();
      static_cast<StoredObject &>(*r) = kv.second;
      records_[kv.first] = std::move(r);
      continue;
    }
    Record &r = *it->second;
    // Must come before the assignment below, which overwrites the changed title that this test
    // compares.
    if (r.fileObject() && r.title != kv.second.title && pathExists(r.path)) setLongName(r.path, kv.second.title);
    static_cast<StoredObject &>(r) = kv.second;
  }
  registered_ = committedClasses_;
  for (auto &kv : records_) kv.second->populated = false;  // contents are read again
  madeDirs_.clear();
  dirty_ = kept;
}

Record *Engine::byHandle(HOBJECT h) {
  auto it = records_.find(h);
  if (it == records_.end()) return nullptr;
  Record *r = it->second.get();
  if (r->fileObject() && !pathExists(r->path)) {
    // The file or directory went away behind the shell's back: so did its object.
    if (r->inst || r->pins || r->locks) {
      // A record that has an instance, or is held by a pin or lock, may still be in use, so it
      // goes through the graveyard; otherwise it can be erased at once.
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
    // "C:\DESKTOP\A" gives "A"; "C:\" has nothing after its backslash and gives "C:".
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
    // For ShProbe the module must export ShProbeNewClass.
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
    // The result of newClass is not used; the class counts as loaded when it can be found under
    // its name.
    c = zimFindClass(name.c_str(), 0, 0);
    if (c) {
      bool templates = false;
      guarded(*this, "dkclsCreateDefaultTemplates",
              [&] { templates = _dkclsCreateDefaultTemplates(c, nullptr) != FALSE; });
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
  // Set before dkInitData runs, so a nested awake from class code gets this instance and does not
  // make a second one. The pin keeps the record from being released while dkInitData runs, should
  // that code destroy the object.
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
  // After a rollback two records can have had the same handle, so the match is by pointer.
  auto [from, to] = graveyard_.equal_range(r->handle);
  auto it = std::find_if(from, to, [r](const auto &kv) { return kv.second.get() == r; });
  if (it == to) return;
  // keep owns the record from here to the end of the method, so r stays valid after the erase;
  // after the return it is gone.
  std::unique_ptr<Record> keep = std::move(it->second);
  graveyard_.erase(it);
  if (r->inst) {
    ZIMObject *obj = r->inst;
    r->pins = 1;  // no second release from inside dkUnInitData
    guarded(*this, "dkUnInitData", [&] { DK_CALL(void (*)(DKObject *), obj, DKObjectClassData.dkUnInitData)(obj); });
    zimRelease(obj);
    r->inst = nullptr;
  }
  // Freed after dkUnInitData, which may still use this memory.
  for (void *p : r->mem) std::free(p);
  r->mem.clear();
}

void Engine::unlinkRecord(Record *r) {
  auto it = records_.find(r->handle);
  // Another record may have taken the handle after a rollback, so the identity is checked and not
  // just the number.
  if (r->destroyed || it == records_.end() || it->second.get() != r) return;
  HOBJECT h = r->handle;
  r->destroyed = true;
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
  // Moving the owner to graveyard_ keeps r valid for the caller. Nothing is released here, so
  // releaseIfDone has to be called afterwards.
  graveyard_.emplace(h, std::move(it->second));
  records_.erase(it);
}

void Engine::forget(Record *r) {
  if (!r || r->destroyed) return;
  auto it = records_.find(r->handle);
  if (it == records_.end() || it->second.get() != r) return;
  HOBJECT h = r->handle;
  unlinkRecord(r);  // destroyed before the shadows go, so they cannot reach it
  markDirty();
  log("destroy " + hex(h) + " \"" + r->title + "\"");
  destroyShadowsOf(r);
}

}  // namespace tvx::shell
