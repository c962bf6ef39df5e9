// The shell's own classes: DKObject and its metaclass M_DKObject, DKAbstract,
// DKFileSystem, DKFolder, DKNetwork, DKProgram with M_DKProgram, and DKShadow.
//
// Their methods keep the object's state in the engine's record (DKObject's instance data
// points at it). Outside the shell process an instance has no record, and the methods
// answer as for an empty object.
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tvxcore.hpp"
#include "tvxsetup.hpp"

#include "engine_impl.hpp"

// Each class has a pair of structures that its specification below points at. The first holds the
// class object and the method tokens, the second the parent's method table that parentOf searches.
DKObjectClassDataStructure DKObjectClassData;
ZIMCClassData DKObjectCClassData;
M_DKObjectClassDataStructure M_DKObjectClassData;
ZIMCClassData M_DKObjectCClassData;
DKAbstractClassDataStructure DKAbstractClassData;
ZIMCClassData DKAbstractCClassData;
DKFileSystemClassDataStructure DKFileSystemClassData;
ZIMCClassData DKFileSystemCClassData;
DKFolderClassDataStructure DKFolderClassData;
ZIMCClassData DKFolderCClassData;
DKNetworkClassDataStructure DKNetworkClassData;
ZIMCClassData DKNetworkCClassData;
DKProgramClassDataStructure DKProgramClassData;
ZIMCClassData DKProgramCClassData;
M_DKProgramClassDataStructure M_DKProgramClassData;
ZIMCClassData M_DKProgramCClassData;
DKShadowClassDataStructure DKShadowClassData;
ZIMCClassData DKShadowCClassData;

namespace tvx::shell {
namespace {

// The instance data is a single pointer to the engine's record, so the object itself holds no
// title, id or settings.
struct DKObjectData {
  Record *rec;
};

// The cast gives the functions one common type for the method tables. It also removes type
// checking, so a function's signature must match what callers of the method pass.
template <typename F>
ZIMPROC proc(F f) {
  return reinterpret_cast<ZIMPROC>(f);
}

// May be null, so the methods test the result before they use it.
Engine *E() { return Engine::active(); }

// Yields null for a null object, for an object that is not a DKObject, and while the DKObject
// class has not been built. The class test must come before zimDataOf, which is asked for
// DKObject's part of the instance.
Record *rec(const DKObject *self) {
  if (!self || !DKObjectClassData.classObject || !zimIsA(self, DKObjectClassData.classObject)) return nullptr;
  return static_cast<DKObjectData *>(zimDataOf(self, DKObjectClassData.classObject))->rec;
}

bool yesNo(const std::string &v) { return equalsNoCase(v, "YES") || equalsNoCase(v, "NO"); }

bool oneOf(const std::string &v, std::initializer_list<const char *> values) {
  for (const char *x : values)
    if (equalsNoCase(v, x)) return true;
  return false;
}

// At least one character must stand between the brackets: "<A>" passes, "<>" does not.
bool isObjectId(const std::string &v) { return v.size() > 2 && v.front() == '<' && v.back() == '>'; }

// Calls the parent class's version of a method.
template <typename T>
T parentOf(const ZIMCClassData &cc, zimMToken token) {
  // The search starts in the parent's table, so an override can call on to the version it replaces
  // without reaching itself again. T must be the method's exact function type.
  return reinterpret_cast<T>(zimParentResolve(cc.parentMtab, token));
}

std::string objectLabel(Record *r) {
  char buf[32];
  // A handle of 42 prints as 0x0000002A; a missing record prints as zero with an empty title.
  std::snprintf(buf, sizeof buf, "0x%08X", r ? r->handle : 0u);
  return std::string(buf) + " \"" + (r ? r->title : "") + "\"";
}

// ---- DKObject ----

void dkInitData(DKObject *) {}
void dkUnInitData(DKObject *) {}

// Checks the keys every object knows; -2 for a bad value, else the view OPEN asks for
// (-1 none). The shell's classes check these before they apply their own keys, so a setup
// that fails changes nothing.
int checkBaseKeys(Record *r, const std::vector<setup::Pair> &pairs) {
  Engine *e = E();
  // When OPEN appears more than once, the last value decides the view.
  int openView = -1;
  for (const auto &p : pairs) {
    std::string k = upperAscii(p.key);
    if (k == "OBJECTID") {
      if (!isObjectId(p.value)) return -2;
      // An id may belong to one object only, but an object may be given its own id again.
      Record *other = e ? e->byId(p.value) : nullptr;
      if (other && other != r) return -2;
    } else if (k == "NOTVISIBLE") {
      if (!yesNo(p.value)) return -2;
    } else if (k == "OPEN") {
      if (equalsNoCase(p.value, "DEFAULT"))
        openView = OPEN_DEFAULT;
      else if (equalsNoCase(p.value, "SETTINGS"))
        openView = OPEN_SETTINGS;
      else
        return -2;
    }
  }
  return openView;
}

// Values are checked in full before the first one is applied. Keys this method does not know are
// passed over without an error, which lets a subclass hand its whole setup string on to it.
BOOL dkSetup(DKObject *self, PCSZ setup) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return FALSE;
  auto pairs = setup::parse(setup ? setup : "");
  int openView = checkBaseKeys(r, pairs);
  if (openView == -2) return FALSE;
  for (const auto &p : pairs) {
    std::string k = upperAscii(p.key);
    if (k == "OBJECTID") {
      r->id = p.value;
    } else if (k == "TITLE") {
      // Goes through the method call rather than setting the field, so that a file object's
      // override also writes the title to the file. Its result is not looked at.
      _dkSetTitle(self, p.value.c_str());
    } else if (k == "NOTVISIBLE") {
      r->setProp(k, upperAscii(p.value));
    } else if (k == "ICONFILE") {
      r->setProp(k, p.value);
    }
  }
  e->markDirty();
  // Opening comes last, when the new title and properties are already in place.
  if (openView >= 0) _dkOpen(self, NULLHANDLE, static_cast<ULONG>(openView), 0);
  return TRUE;
}

// The base class has no window to show: it logs the request and returns the object's handle as the
// sign of success.
ULONG dkOpen(DKObject *self, HWND, ULONG view, ULONG) {
  Record *r = rec(self);
  if (!r || !E()) return 0;
  E()->log("open " + objectLabel(r) + " view " + std::to_string(view));
  return r->handle;
}

BOOL dkFree(DKObject *self) {
  Record *r = rec(self);
  if (!r || !E()) return FALSE;
  E()->forget(r);
  return TRUE;
}

BOOL dkAddToObjUseList(DKObject *self, PUSEITEM item) {
  Record *r = rec(self);
  if (!r || !item) return FALSE;
  item->pNext = nullptr;
  // pp points at the link to be changed rather than at an item, so the head of the list and its
  // tail need no separate cases.
  PUSEITEM *pp = &r->useList;
  while (*pp) {
    if (*pp == item) return FALSE;
    pp = &(*pp)->pNext;
  }
  *pp = item;
  return TRUE;
}

// Only unlinks the item; its memory is not released here, and the caller still has to deal with
// it.
BOOL dkDeleteFromObjUseList(DKObject *self, PUSEITEM item) {
  Record *r = rec(self);
  if (!r || !item) return FALSE;
  for (PUSEITEM *pp = &r->useList; *pp; pp = &(*pp)->pNext)
    if (*pp == item) {
      *pp = item->pNext;
      item->pNext = nullptr;
      return TRUE;
    }
  return FALSE;
}

// A null prev starts at the head, otherwise the search goes on behind prev. Passing each result
// back in visits the items of one type in list order; a prev that is no longer in the list ends
// the walk with null.
PUSEITEM dkFindUseItem(DKObject *self, ULONG type, PUSEITEM prev) {
  Record *r = rec(self);
  if (!r) return nullptr;
  PUSEITEM p = r->useList;
  if (prev) {
    while (p && p != prev) p = p->pNext;
    if (!p) return nullptr;
    p = p->pNext;
  }
  while (p && p->type != type) p = p->pNext;
  return p;
}

// On entry pcb holds the buffer's size, on return the size needed with the closing zero. For the
// value "YES" and a buffer of 3, nothing is copied, pcb becomes 4 and the answer is FALSE, so a
// caller can ask with a null buffer first. A key that is absent gives 0.
BOOL dkScanSetupString(DKObject *, PCSZ setup, PCSZ key, PSZ value, PULONG pcb) {
  if (!setup || !key || !pcb) return FALSE;
  auto v = setup::find(setup, key);
  if (!v) {
    *pcb = 0;
    return FALSE;
  }
  ULONG need = static_cast<ULONG>(v->size() + 1);
  bool fits = value && *pcb >= need;
  if (fits) std::memcpy(value, v->c_str(), need);
  *pcb = need;
  return fits ? TRUE : FALSE;
}

// The pointer leads into the record's own string, so it must not be kept across a change of title.
PCSZ dkQueryTitle(DKObject *self) {
  Record *r = rec(self);
  return r ? r->title.c_str() : "";
}

BOOL dkSetTitle(DKObject *self, PCSZ title) {
  Record *r = rec(self);
  if (!r || !title) return FALSE;
  r->title = title;
  if (E()) E()->markDirty();
  return TRUE;
}

void dkLockObject(DKObject *self) {
  if (Record *r = rec(self); r && E()) E()->lock(r);
}

BOOL dkUnlockObject(DKObject *self) {
  Record *r = rec(self);
  return (r && E()) ? (E()->unlock(r) ? TRUE : FALSE) : FALSE;
}

// The block is zeroed and noted in the record, which is how dkFreeMem knows it later. A request
// for 0 bytes still gets one byte, so null means failure only. An object without a record gets the
// same error code as a lack of memory.
PVOID dkAllocMem(DKObject *self, ULONG cb, PULONG prc) {
  Record *r = rec(self);
  void *p = r ? std::calloc(1, cb ? cb : 1) : nullptr;
  if (p) r->mem.insert(p);
  if (prc) *prc = p ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
  return p;
}

BOOL dkFreeMem(DKObject *self, PVOID p) {
  Record *r = rec(self);
  // Erasing from the set tells whether the block belongs to this object: a foreign pointer, or one
  // already freed, is refused before std::free sees it.
  if (!r || !p || !r->mem.erase(p)) return FALSE;
  std::free(p);
  return TRUE;
}

HOBJECT dkQueryHandle(DKObject *self) {
  Record *r = rec(self);
  return r ? r->handle : 0;
}

// Wakes the folder's object if need be, but takes no lock on it, unlike the class methods that
// look objects up.
DKObject *dkQueryFolder(DKObject *self) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return nullptr;
  Record *f = e->folderOf(r);
  return f ? e->awake(f) : nullptr;
}

// An object without an id answers null, not an empty string.
PCSZ dkQueryObjectID(DKObject *self) {
  Record *r = rec(self);
  return (r && !r->id.empty()) ? r->id.c_str() : nullptr;
}

// ---- M_DKObject ----

ULONG dkclsQueryStyle(ZIMClass *) { return 0; }

// A class missing from the table is shown under its class name. DKProgram is not listed because
// its metaclass overrides this method.
PCSZ dkclsQueryTitle(ZIMClass *cls) {
  static const std::map<std::string, const char *> titles = {{"DKObject", "Object"},   {"DKAbstract", "Abstract"},
                                                             {"DKFileSystem", "File"}, {"DKFolder", "Folder"},
                                                             {"DKNetwork", "Network"}, {"DKShadow", "Shadow"}};
  auto it = titles.find(zimClassName(cls));
  return it != titles.end() ? it->second : zimClassName(cls);
}

BOOL dkclsCreateDefaultTemplates(ZIMClass *cls, DKObject *) {
  // The style is asked through the method call, so a metaclass that overrides dkclsQueryStyle can
  // turn templates off for its class.
  return (_dkclsQueryStyle(cls) & DKCLS_NEVERTEMPLATE) ? FALSE : TRUE;
}

DKObject *dkclsQueryFolder(ZIMClass *, PCSZ location, BOOL lock) {
  Engine *e = E();
  if (!e || !location) return nullptr;
  Record *r = e->byLocation(location);
  // A location that names something other than a folder counts as not found.
  if (!r || !e->isFolder(r)) return nullptr;
  DKObject *o = e->awake(r);
  if (o && lock) e->lock(r);
  return o;
}

DKObject *dkclsQueryObject(ZIMClass *, HOBJECT h) {
  Engine *e = E();
  if (!e) return nullptr;
  Record *r = e->byHandle(h);
  DKObject *o = r ? e->awake(r) : nullptr;
  // The lock is taken without being asked for, so the caller has to release it with
  // dkUnlockObject. A non-null object implies that the record was found.
  if (o) e->lock(r);
  return o;
}

// ---- DKFileSystem ----

BOOL dkQueryFilename(DKObject *self, PSZ buffer, PULONG pcb, BOOL qualified) {
  Record *r = rec(self);
  if (!r || !r->fileObject() || !pcb) return FALSE;
  std::string s = r->path;
  if (!qualified) {
    size_t b = s.find_last_of('\\');
    if (b != std::string::npos && b + 1 < s.size()) s = s.substr(b + 1);
  }
  // Same size protocol as dkScanSetupString: the size needed is reported even when the buffer is
  // too small.
  ULONG need = static_cast<ULONG>(s.size() + 1);
  bool fits = buffer && *pcb >= need;
  if (fits) std::memcpy(buffer, s.c_str(), need);
  *pcb = need;
  return fits ? TRUE : FALSE;
}

BOOL fsSetTitle(DKObject *self, PCSZ title) {
  Record *r = rec(self);
  if (!r || !title) return FALSE;
  if (r->fileObject()) {
    // The attribute value is a two-byte type, a two-byte length and then the text without a
    // closing zero. For "Notes" that is 2 + 2 + 5 = 9 bytes. The length field has 16 bits, so the
    // stored text stops at 65535 bytes.
    std::string value(4 + std::strlen(title), '\0');
    USHORT type = EAT_ASCII, len = static_cast<USHORT>(std::min<size_t>(std::strlen(title), 0xFFFF));
    std::memcpy(value.data(), &type, 2);
    std::memcpy(value.data() + 2, &len, 2);
    std::memcpy(value.data() + 4, title, len);
    value.resize(4u + len);
    // The file is written before the record, so a failed write leaves the old title in the record.
    if (TxSetPathEA(r->path.c_str(), ".LONGNAME", value.data(), static_cast<ULONG>(value.size())) != NO_ERROR)
      return FALSE;
  }
  return parentOf<BOOL (*)(DKObject *, PCSZ)>(DKFileSystemCClassData, DKObjectClassData.dkSetTitle)(self, title);
}

// What is on disk goes first and the record after it: if the removal fails, the object stays known
// to the engine.
BOOL fsFree(DKObject *self) {
  Record *r = rec(self);
  if (!r || !r->fileObject()) return FALSE;
  if (!removeTree(r->path)) return FALSE;
  return parentOf<BOOL (*)(DKObject *)>(DKFileSystemCClassData, DKObjectClassData.dkFree)(self);
}

// ---- DKFolder ----

BOOL dkPopulate(DKObject *self, ULONG, PCSZ, BOOL foldersOnly) {
  Record *r = rec(self);
  Engine *e = E();
  return (r && e && e->populate(r, foldersOnly)) ? TRUE : FALSE;
}

// Walks the folder one object per call, filling it first if that has not been done. Each object is
// returned locked, so the caller unlocks it when done.
DKObject *dkQueryContent(DKObject *self, DKObject *prev, ULONG option) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return nullptr;
  if (!r->populated && !e->populate(r, FALSE)) return nullptr;
  size_t i = 0;
  if (option == QC_NEXT) {
    // The place is found again from the handle of prev on each call, not from a stored position.
    // With handles 5, 7, 9 and prev at 7, the index goes to 1, then on to 2, and 9 is next. If
    // prev has left the folder, the walk ends.
    Record *p = rec(prev);
    if (!p) return nullptr;
    while (i < r->contents.size() && r->contents[i] != p->handle) ++i;
    if (i == r->contents.size()) return nullptr;
    ++i;
  } else if (option != QC_FIRST) {
    return nullptr;
  }
  for (; i < r->contents.size(); ++i) {
    Record *c = e->byHandle(r->contents[i]);
    // An entry that cannot be woken is skipped, so null means that no further object is available.
    DKObject *o = c ? e->awake(c) : nullptr;
    if (o) {
      e->lock(c);
      return o;
    }
  }
  return nullptr;
}

BOOL folderFree(DKObject *self) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return FALSE;
  // The desktop and the nowhere folder are recognised by their ids and cannot be destroyed.
  if (equalsNoCase(r->id, DK_DESKTOP_ID) || equalsNoCase(r->id, DK_NOWHERE_ID)) return FALSE;
  // What lies in the folder goes first, each through its own class.
  e->populate(r, FALSE);
  // The loop runs over a copy, so it does not depend on r->contents staying the same while the
  // objects in it are destroyed.
  std::vector<HOBJECT> contents = r->contents;
  // The first object that refuses stops the work: the folder itself stays, but those destroyed
  // before it are not brought back.
  for (HOBJECT h : contents)
    if (!e->destroy(h)) return FALSE;
  // The parent's version is fsFree, which removes the directory and then goes on to DKObject's
  // dkFree.
  return parentOf<BOOL (*)(DKObject *)>(DKFolderCClassData, DKObjectClassData.dkFree)(self);
}

// ---- DKProgram ----

PCSZ dkQueryAssociationFilter(DKObject *self) {
  // A filter that is missing and one that is empty both come back as null.
  Record *r = rec(self);
  const std::string *v = r ? r->prop("ASSOCFILTER") : nullptr;
  return (v && !v->empty()) ? v->c_str() : nullptr;
}

// Two passes over the pairs: the first only checks the values, the second stores them, so a bad
// value late in the string leaves the earlier ones unapplied.
BOOL programSetup(DKObject *self, PCSZ setup) {
  Record *r = rec(self);
  if (!r) return FALSE;
  auto pairs = setup::parse(setup ? setup : "");
  if (checkBaseKeys(r, pairs) == -2) return FALSE;
  for (const auto &p : pairs) {
    std::string k = upperAscii(p.key);
    if (k == "PROGTYPE" && !oneOf(p.value, {"DEFAULT", "FULLSCREEN", "WINDOWABLEVIO", "GX"})) return FALSE;
    if ((k == "NOAUTOCLOSE" || k == "MINIMIZED") && !yesNo(p.value)) return FALSE;
    if (k == "MINWIN" && !oneOf(p.value, {"DESKTOP", "VIEWER", "HIDE"})) return FALSE;
    if (k == "CCVIEW" && !oneOf(p.value, {"YES", "NO", "DEFAULT"})) return FALSE;
  }
  // Paths, parameters and the filter keep the spelling they were given; keyword values are stored
  // in upper case, so "gx" and "GX" end up the same.
  for (const auto &p : pairs) {
    std::string k = upperAscii(p.key);
    if (k == "EXENAME" || k == "PARAMETERS" || k == "STARTUPDIR" || k == "ASSOCFILTER")
      r->setProp(k, p.value);
    else if (k == "PROGTYPE" || k == "NOAUTOCLOSE" || k == "MINIMIZED" || k == "MINWIN" || k == "CCVIEW")
      r->setProp(k, upperAscii(p.value));
  }
  // The parent's setup runs last because it may act on OPEN, and the program must then start with
  // the settings just stored.
  return parentOf<BOOL (*)(DKObject *, PCSZ)>(DKProgramCClassData, DKObjectClassData.dkSetup)(self, setup);
}

// Only the default and the running view start the program; other views go to the parent. On
// success the result is the program's handle, on failure 0.
ULONG programOpen(DKObject *self, HWND hwndCnr, ULONG view, ULONG param) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return 0;
  if (view != OPEN_DEFAULT && view != OPEN_RUNNING)
    return parentOf<ULONG (*)(DKObject *, HWND, ULONG, ULONG)>(DKProgramCClassData, DKObjectClassData.dkOpen)(
        self, hwndCnr, view, param);
  ULONG rc = 0;
  // One block holds the USEITEM with its VIEWITEM directly behind it, the place where item + 1
  // points. It comes from the object's own allocator, so it must be released with _dkFreeMem.
  auto *item = static_cast<PUSEITEM>(_dkAllocMem(self, sizeof(USEITEM) + sizeof(VIEWITEM), &rc));
  if (!item) return 0;
  item->type = USAGE_OPENVIEW;
  auto *vi = reinterpret_cast<PVIEWITEM>(item + 1);
  vi->view = view;
  vi->hwndCnr = hwndCnr;
  HAPP happ = e->startProgram(r, item);
  // On failure the item has not yet joined the use list, so freeing it is all there is to undo.
  if (!happ) {
    _dkFreeMem(self, item);
    return 0;
  }
  vi->handle = happ;
  _dkAddToObjUseList(self, item);
  return happ;
}

PCSZ programClassTitle(ZIMClass *) { return "Program"; }

// ---- DKShadow ----

Record *shadowTarget(Record *r) {
  Engine *e = E();
  const std::string *v = r ? r->prop("SHADOWID") : nullptr;
  if (!e || !v) return nullptr;
  // The target is looked up afresh each time from the stored text, so a shadow whose target is
  // gone simply has none.
  Record *t = e->byLocation(*v);
  // A shadow cannot be its own target. Longer cycles pass this test and are stopped by the depth
  // count in shadowOpen.
  return (t && t != r) ? t : nullptr;
}

DKObject *dkQueryShadowedObject(DKObject *self, BOOL lock) {
  Engine *e = E();
  Record *t = shadowTarget(rec(self));
  DKObject *o = t ? e->awake(t) : nullptr;
  if (o && lock) e->lock(t);
  return o;
}

// A target that cannot be found fails the setup before anything is stored. Without a SHADOWID key
// the setup succeeds only if an earlier one has set the target.
BOOL shadowSetup(DKObject *self, PCSZ setup) {
  Record *r = rec(self);
  Engine *e = E();
  if (!r || !e) return FALSE;
  if (checkBaseKeys(r, setup::parse(setup ? setup : "")) == -2) return FALSE;
  auto v = setup::find(setup ? setup : "", "SHADOWID");
  if (v) {
    Record *t = e->byLocation(*v);
    if (!t || t == r) return FALSE;
    // The id is preferred, then the path of a file object, and only then the text as given. A
    // target with the id <NOTES> that was named by its path is therefore stored as <NOTES>.
    r->setProp("SHADOWID", t->id.empty() ? (t->fileObject() ? t->path : *v) : t->id);
    // The target's title is only a default: a TITLE key in the same string replaces it in the
    // parent's setup below.
    if (r->title.empty()) r->title = t->title;
  }
  if (!r->prop("SHADOWID")) return FALSE;  // a shadow stands for something
  return parentOf<BOOL (*)(DKObject *, PCSZ)>(DKShadowCClassData, DKObjectClassData.dkSetup)(self, setup);
}

// Shadows opened through shadows on this thread at most: a longer chain, or a cycle of
// shadows, opens nothing.
constexpr int kShadowOpenDepth = 64;
// Counted per thread, so opens running on other threads do not use up this chain's allowance.
thread_local int t_shadowOpenDepth = 0;

// Opens the target with the same view and returns its result. If the target is a shadow too, this
// runs again one level deeper: with A standing for B and B for A, the 65th nested call logs and
// returns 0, which every outer call passes back.
ULONG shadowOpen(DKObject *self, HWND hwndCnr, ULONG view, ULONG param) {
  Engine *e = E();
  Record *t = shadowTarget(rec(self));
  DKObject *o = t ? e->awake(t) : nullptr;
  if (!o) return 0;
  if (t_shadowOpenDepth >= kShadowOpenDepth) {
    e->log("shadow " + objectLabel(rec(self)) + ": no object at the end of its shadows");
    return 0;
  }
  // The destructor lowers the count on each way out of the function, so a return added later
  // cannot leave it too high.
  struct Depth {
    Depth() { ++t_shadowOpenDepth; }
    ~Depth() { --t_shadowOpenDepth; }
  } depth;
  // The target stays pinned for the length of the open; pin and unpin must remain a pair.
  e->pin(t);
  ULONG rc = _dkOpen(o, hwndCnr, view, param);
  e->unpin(t);
  return rc;
}

}  // namespace

// The comparison is exact, including case, and metaclass names count as well.
bool builtinClass(const std::string &name) {
  static const char *names[] = {"DKObject",  "DKAbstract", "DKFileSystem", "DKFolder",   "DKNetwork",
                                "DKProgram", "DKShadow",   "M_DKObject",   "M_DKProgram"};
  for (const char *n : names)
    if (name == n) return true;
  return false;
}

// Names only some classes, since the specifications lead to the rest: DKAbstract names DKObject as
// its parent, DKFolder names DKFileSystem, and the two metaclasses are named by DKObject and
// DKProgram.
void buildClasses() {
  DKAbstractNewClass(1, 2);
  DKFolderNewClass(1, 2);
  DKNetworkNewClass(1, 2);
  DKProgramNewClass(1, 2);
  DKShadowNewClass(1, 2);
}

}  // namespace tvx::shell

// The shell's classes as tables (zimDefineClass), version 1.2 each.
namespace tvx::shell {
namespace {

// The classes' records (ZIMCLASSSPEC), laid out a few fields a line.
// clang-format off
const ZIMNEWMETHOD kMetaObjectMethods[] = {
    {"dkclsQueryStyle", proc(&dkclsQueryStyle)},
    {"dkclsQueryTitle", proc(&dkclsQueryTitle)},
    {"dkclsCreateDefaultTemplates", proc(&dkclsCreateDefaultTemplates)},
    {"dkclsQueryFolder", proc(&dkclsQueryFolder)},
    {"dkclsQueryObject", proc(&dkclsQueryObject)},
};
const ZIMCLASSSPEC kMetaObject = {
    .name = "M_DKObject", .major = 1, .minor = 2,
    .parentName = "ZIMClass",
    .cNew = std::size(kMetaObjectMethods), .newMethods = kMetaObjectMethods,
    .classData = &M_DKObjectClassData, .cclassData = &M_DKObjectCClassData, .source = __FILE__};

const ZIMNEWMETHOD kObjectMethods[] = {
    {"dkInitData", proc(&dkInitData)},
    {"dkUnInitData", proc(&dkUnInitData)},
    {"dkSetup", proc(&dkSetup)},
    {"dkOpen", proc(&dkOpen)},
    {"dkFree", proc(&dkFree)},
    {"dkAddToObjUseList", proc(&dkAddToObjUseList)},
    {"dkDeleteFromObjUseList", proc(&dkDeleteFromObjUseList)},
    {"dkFindUseItem", proc(&dkFindUseItem)},
    {"dkScanSetupString", proc(&dkScanSetupString)},
    {"dkQueryTitle", proc(&dkQueryTitle)},
    {"dkSetTitle", proc(&dkSetTitle)},
    {"dkLockObject", proc(&dkLockObject)},
    {"dkUnlockObject", proc(&dkUnlockObject)},
    {"dkAllocMem", proc(&dkAllocMem)},
    {"dkFreeMem", proc(&dkFreeMem)},
    {"dkQueryHandle", proc(&dkQueryHandle)},
    {"dkQueryFolder", proc(&dkQueryFolder)},
    {"dkQueryObjectID", proc(&dkQueryObjectID)},
};
// The only specification that asks for instance data: the classes derived from it add none and
// share its record pointer.
const ZIMCLASSSPEC kObject = {
    .name = "DKObject", .major = 1, .minor = 2,
    .metaclass = M_DKObjectNewClass, .metaclassName = "M_DKObject", .metaMajor = 1, .metaMinor = 2,
    .cbInstance = sizeof(DKObjectData),
    .cNew = std::size(kObjectMethods), .newMethods = kObjectMethods,
    .classData = &DKObjectClassData, .cclassData = &DKObjectCClassData, .source = __FILE__};

// Adds no methods of its own; it is the common parent of DKProgram and DKShadow, which therefore
// do not inherit the file methods.
const ZIMCLASSSPEC kAbstract = {
    .name = "DKAbstract", .major = 1, .minor = 2,
    .parent = DKObjectNewClass, .parentName = "DKObject", .parentMajor = 1, .parentMinor = 2,
    .classData = &DKAbstractClassData, .cclassData = &DKAbstractCClassData, .source = __FILE__};

const ZIMNEWMETHOD kFileSystemMethods[] = {{"dkQueryFilename", proc(&dkQueryFilename)}};
// Tokens are named by address because they have no value until the parent class is defined.
// Reading them while these tables are initialised would give zeros.
const ZIMOVERRIDESPEC kFileSystemOverrides[] = {
    {&DKObjectClassData.dkSetTitle, proc(&fsSetTitle)},
    {&DKObjectClassData.dkFree, proc(&fsFree)},
};
const ZIMCLASSSPEC kFileSystem = {
    .name = "DKFileSystem", .major = 1, .minor = 2,
    .parent = DKObjectNewClass, .parentName = "DKObject", .parentMajor = 1, .parentMinor = 2,
    .cNew = std::size(kFileSystemMethods), .newMethods = kFileSystemMethods,
    .cOverride = std::size(kFileSystemOverrides), .overrides = kFileSystemOverrides,
    .classData = &DKFileSystemClassData, .cclassData = &DKFileSystemCClassData, .source = __FILE__};

const ZIMNEWMETHOD kFolderMethods[] = {
    {"dkPopulate", proc(&dkPopulate)},
    {"dkQueryContent", proc(&dkQueryContent)},
};
// Only dkFree is replaced here; setting a folder's title still runs DKFileSystem's version.
const ZIMOVERRIDESPEC kFolderOverrides[] = {{&DKObjectClassData.dkFree, proc(&folderFree)}};
const ZIMCLASSSPEC kFolder = {
    .name = "DKFolder", .major = 1, .minor = 2,
    .parent = DKFileSystemNewClass, .parentName = "DKFileSystem", .parentMajor = 1, .parentMinor = 2,
    .cNew = std::size(kFolderMethods), .newMethods = kFolderMethods,
    .cOverride = std::size(kFolderOverrides), .overrides = kFolderOverrides,
    .classData = &DKFolderClassData, .cclassData = &DKFolderCClassData, .source = __FILE__};

const ZIMCLASSSPEC kNetwork = {
    .name = "DKNetwork", .major = 1, .minor = 2,
    .parent = DKFolderNewClass, .parentName = "DKFolder", .parentMajor = 1, .parentMinor = 2,
    .classData = &DKNetworkClassData, .cclassData = &DKNetworkCClassData, .source = __FILE__};

// Overrides a class method, so the token comes from M_DKObject's data rather than from DKObject's.
const ZIMOVERRIDESPEC kMetaProgramOverrides[] = {{&M_DKObjectClassData.dkclsQueryTitle, proc(&programClassTitle)}};
const ZIMCLASSSPEC kMetaProgram = {
    .name = "M_DKProgram", .major = 1, .minor = 2,
    .parent = M_DKObjectNewClass, .parentName = "M_DKObject", .parentMajor = 1, .parentMinor = 2,
    .cOverride = std::size(kMetaProgramOverrides), .overrides = kMetaProgramOverrides,
    .classData = &M_DKProgramClassData, .cclassData = &M_DKProgramCClassData, .source = __FILE__};

const ZIMNEWMETHOD kProgramMethods[] = {{"dkQueryAssociationFilter", proc(&dkQueryAssociationFilter)}};
const ZIMOVERRIDESPEC kProgramOverrides[] = {
    {&DKObjectClassData.dkSetup, proc(&programSetup)},
    {&DKObjectClassData.dkOpen, proc(&programOpen)},
};
// Naming its own metaclass is what makes the "Program" title apply to this class.
const ZIMCLASSSPEC kProgram = {
    .name = "DKProgram", .major = 1, .minor = 2,
    .parent = DKAbstractNewClass, .parentName = "DKAbstract", .parentMajor = 1, .parentMinor = 2,
    .metaclass = M_DKProgramNewClass, .metaclassName = "M_DKProgram", .metaMajor = 1, .metaMinor = 2,
    .cNew = std::size(kProgramMethods), .newMethods = kProgramMethods,
    .cOverride = std::size(kProgramOverrides), .overrides = kProgramOverrides,
    .classData = &DKProgramClassData, .cclassData = &DKProgramCClassData, .source = __FILE__};

const ZIMNEWMETHOD kShadowMethods[] = {{"dkQueryShadowedObject", proc(&dkQueryShadowedObject)}};
const ZIMOVERRIDESPEC kShadowOverrides[] = {
    {&DKObjectClassData.dkSetup, proc(&shadowSetup)},
    {&DKObjectClassData.dkOpen, proc(&shadowOpen)},
};
const ZIMCLASSSPEC kShadow = {
    .name = "DKShadow", .major = 1, .minor = 2,
    .parent = DKAbstractNewClass, .parentName = "DKAbstract", .parentMajor = 1, .parentMinor = 2,
    .cNew = std::size(kShadowMethods), .newMethods = kShadowMethods,
    .cOverride = std::size(kShadowOverrides), .overrides = kShadowOverrides,
    .classData = &DKShadowClassData, .cclassData = &DKShadowCClassData, .source = __FILE__};

// clang-format on
}  // namespace
}  // namespace tvx::shell

using namespace tvx::shell;

extern "C" {

// These functions also serve as the parent and metaclass links in the specifications above, so
// each must stay matched to its own table.
ZIMClass *M_DKObjectNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kMetaObject, major, minor); }
ZIMClass *DKObjectNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kObject, major, minor); }
ZIMClass *DKAbstractNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kAbstract, major, minor); }
ZIMClass *DKFileSystemNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kFileSystem, major, minor); }
ZIMClass *DKFolderNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kFolder, major, minor); }
ZIMClass *DKNetworkNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kNetwork, major, minor); }
ZIMClass *M_DKProgramNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kMetaProgram, major, minor); }
ZIMClass *DKProgramNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kProgram, major, minor); }
ZIMClass *DKShadowNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kShadow, major, minor); }

}  // extern "C"

namespace tvx::shell {
// Links an instance to its record (engine.cpp).
void attachRecord(DKObject *obj, Record *r) {
  // Unlike rec, this does not test the class object, so DKObject must have been built and obj must
  // be an instance of it.
  static_cast<DKObjectData *>(zimDataOf(obj, DKObjectClassData.classObject))->rec = r;
}
}  // namespace tvx::shell
