// The shell's object operations: populating folders, making, destroying, setting up and
// opening objects.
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

// Carries out the shell's work on objects: filling a folder's contents, then making, destroying,
// setting up and opening objects. Each operation finds a Record, gets its class instance through
// awake and calls the class method inside guarded, so an object-model error is logged and turned
// into a failed result. The record is pinned around dkSetup, dkFree and dkOpen, because class code
// may destroy the very object it runs for. create calls destroy to replace an object, and shadows
// of a destroyed target go through destroy as well.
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
    // A SHADOWID that starts with '<' is compared with the target's object id, any other with its
    // path. Both are read from the graveyard, so the target's record must have been moved there
    // before this runs.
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
  // The handles are gathered first because destroying takes records out of records_, which the
  // loop above walks.
  for (HOBJECT s : shadows) destroy(s);
}

// Rebuilds the contents from the directory's entries plus the objects without a path whose
// location is this folder. Gives false, with the old contents kept, when the folder has no
// directory.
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
    // count is both input and output: it is set back to 1 to ask for one more entry.
    count = 1;
    rc = TxFindNext(hdir, &buf, sizeof buf, &count);
  }
  // hdir still holds HDIR_CREATE when the search never opened, and then there is no handle to
  // close.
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

// Makes a directory name from a title: "a/b. " becomes "a_b", and a title with nothing left
// becomes "Folder". If "Notes" is taken, "Notes 2" is tried, then "Notes 3", until a free name is
// found.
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

// Returns the new handle, or 0 when refused. Only classes that descend from the folder or the
// abstract class can have new objects.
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
  // Kept because destroying the old object below may take the target folder with it; where is then
  // looked up again from this handle.
  HOBJECT whereHandle = where->handle;
  // An OBJECTID already in use is settled by flags: update applies title and setup to the existing
  // object and returns its handle, replace destroys it first, and other values refuse. An empty
  // title leaves the old one.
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
    // The resolved path is preferred, as records keep the stored case; the path as built is the
    // fallback.
    rec->path = tvx::resolveExisting(dir.c_str(), res) == NO_ERROR ? res.tvxPath : dir;
  } else {
    rec->location = where->handle;
  }
  Record *r = rec.get();
  // The record is entered before dkSetup runs, so class code can find the object by its handle. r
  // stays valid, since moving the unique_ptr does not move the Record.
  records_[r->handle] = std::move(rec);
  if (where->populated) where->contents.push_back(r->handle);
  markDirty();
  ZIMObject *obj = awake(r);
  bool ok = false;
  if (obj) {
    pin(r);
    guarded(*this, "dkSetup", [&] { ok = _dkSetup(obj, setupText.c_str()) != FALSE; });
    // Refused setup undoes the creation: a folder's new directory is removed from disk, then the
    // record is forgotten. An object destroyed during its own setup is not forgotten a second
    // time.
    if (!ok && !r->destroyed) {
      if (r->fileObject()) {
        tvx::Resolved res;
        std::error_code ec;
        if (tvx::resolveExisting(r->path.c_str(), res) == NO_ERROR) std::filesystem::remove_all(res.host, ec);
      }
      forget(r);
    }
    // Copied before unpin, which may release the record.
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
  // Success needs both a true result from dkFree and a record really marked destroyed; a class
  // that refuses leaves the object in place.
  return ok && gone;
}

bool Engine::setData(HOBJECT h, const std::string &setupText) {
  Record *r = byHandle(h);
  ZIMObject *obj = awake(r);
  if (!obj) return false;
  pin(r);
  // Stays false when dkSetup raises an error, so the caller sees the same result as for a refusal.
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

}  // namespace tvx::shell
