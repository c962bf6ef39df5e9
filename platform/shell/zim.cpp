// The ZIM object model: classes with method tables, tokens, parent tables, instance data
// and the class manager.
//
// A class's instances share one method table: slot 0.. hold the procedures of every method
// the class has (inherited slots first, in the order their classes introduced them). A
// token names one slot of the class that introduced it, so it is valid in every class
// descended from that one. A parent table is simply the parent class's instance table.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/zim.h"

// Builds classes at run time and dispatches calls through them. zimDefineClass builds the
// ancestors a static description names and hands the result to zimConstructClass, which checks it,
// copies the parent's table, replaces overridden procedures, appends new methods and registers the
// class. zimNew gives an object that table, and zimResolve picks a procedure from it by token.
// Class objects are objects too, with their ClassPriv behind zimPriv. The manager's mutex guards
// the registry and g_outMu the output and error hooks; a bad object or token passed to a resolver
// ends in ZIMError.
struct ZIMMethodDesc_s {
  ULONG magic;
  ULONG slot;
  std::string name;
  ZIMClass *introducedBy;
};

// procs and descs run in parallel: descs[i] describes the method whose procedure is procs[i]. A
// descendant's table holds the same descriptor pointers, so comparing pointers is enough to
// recognise a token.
struct ZIMMethodTable_s {
  ULONG magic;
  ZIMClass *classObject;
  std::vector<ZIMPROC> procs;
  std::vector<const ZIMMethodDesc_s *> descs;
};

// mu is not recursive: zimFindClass and zimConstructClass take it themselves, so neither may be
// called while it is held.
struct ZIMClassMgr_s {
  std::mutex mu;
  std::map<std::string, ZIMClass *> classes;
};

ZIMClassMgr *ZIMClassMgrObject = nullptr;
LONG ZIM_TraceLevel = 0;

namespace {

constexpr ULONG kTableMagic = 0x5A494D54;  // "ZIMT"
constexpr ULONG kDescMagic = 0x5A494D44;   // "ZIMD"
// The header size rounded up to a multiple of 16: 8 bytes would give 16, 24 would give 32.
constexpr size_t kHeader = (sizeof(ZIMObject) + 15) & ~size_t(15);

struct ClassPriv {
  std::string name;
  ZIMClass *parent = nullptr;
  ZIMClass *meta = nullptr;
  ULONG major = 0, minor = 0;
  size_t dataOffset = 0;           // where this class's own instance data starts
  size_t cbTotal = 0;              // header and the data of the whole chain
  ZIMMethodTable *mtab = nullptr;  // the table of the class's instances
};

// Guards the two hooks below. It is held only while a pointer is copied or swapped, so a hook may
// itself print or set hooks without a deadlock.
std::mutex g_outMu;
ZIMOUTPUT g_output = nullptr;
ZIMERRORHANDLER g_handler = nullptr;

ClassPriv *priv(const ZIMClass *cls) { return static_cast<ClassPriv *>(cls->zimPriv); }

// Gives null instead of an error, so that zimIsA and isClass can answer no. A non-null pointer is
// read, so it must point to readable memory.
const ZIMMethodTable *tableOf(const void *obj) {
  if (!obj) return nullptr;
  const ZIMMethodTable *t = static_cast<const ZIMObject *>(obj)->mtab;
  return (t && t->magic == kTableMagic) ? t : nullptr;
}

// A class object's own mtab belongs to its metaclass; the table in its ClassPriv serves its
// instances and points back to it. A plain instance from zimNew fails here because its zimPriv
// starts as null.
bool isClass(const ZIMClass *cls) {
  if (!tableOf(cls)) return false;
  const ClassPriv *p = priv(cls);
  return p && p->mtab && p->mtab->magic == kTableMagic && p->mtab->classObject == cls;
}

const ZIMClass *checkClass(const ZIMClass *cls) {
  if (!isClass(cls)) ZIMError(ZIMERR_BADOBJECT, __FILE__, __LINE__);
  return cls;
}

const ZIMMethodTable *checkObject(const void *obj) {
  const ZIMMethodTable *t = tableOf(obj);
  if (!t) ZIMError(ZIMERR_BADOBJECT, __FILE__, __LINE__);
  return t;
}

// The slot number alone proves nothing: two sibling classes can each introduce a different method
// in slot 4. Only the identical descriptor in that slot shows that the object's class has the
// token's method.
ZIMPROC lookup(const ZIMMethodTable *t, zimMToken token) {
  if (!token || token->magic != kDescMagic || token->slot >= t->descs.size() || t->descs[token->slot] != token)
    ZIMError(ZIMERR_BADTOKEN, __FILE__, __LINE__);
  return t->procs[token->slot];
}

// Builds a class object without the class manager's lock (callers hold it).
ZIMClass *build(const std::string &name, ZIMClass *parent, ZIMClass *meta, ULONG cbInstance, ULONG major, ULONG minor) {
  auto *p = new ClassPriv;
  p->name = name;
  p->parent = parent;
  p->meta = meta;
  p->major = major;
  p->minor = minor;
  size_t base = parent ? priv(parent)->cbTotal : kHeader;
  // Own data starts at the next multiple of 8 after the parent's: with a parent total of 20 and
  // cbInstance 12, the offset is 24 and the new total 36.
  p->dataOffset = (base + 7) & ~size_t(7);
  p->cbTotal = p->dataOffset + cbInstance;
  auto *t = new ZIMMethodTable_s;
  t->magic = kTableMagic;
  if (parent) {
    // Copies, not references: overrides in the new class leave the parent alone, and a later
    // change to the parent's table would not reach this one.
    t->procs = priv(parent)->mtab->procs;
    t->descs = priv(parent)->mtab->descs;
  }
  p->mtab = t;
  // The class object: an instance of its metaclass (or of itself for the root metaclass,
  // filled in by the caller).
  size_t cb = meta ? priv(meta)->cbTotal : kHeader;
  auto *obj = static_cast<ZIMObject *>(std::calloc(1, std::max(cb, kHeader)));
  obj->mtab = meta ? priv(meta)->mtab : nullptr;
  obj->zimPriv = p;
  t->classObject = obj;
  return obj;
}

// The slot is the table's size before the append, so after four inherited methods the first new
// one gets slot 4. Both vectors must grow together.
void addMethod(ZIMClass *cls, const char *name, ZIMPROC proc) {
  auto *d = new ZIMMethodDesc_s;
  d->magic = kDescMagic;
  d->name = name ? name : "";
  d->introducedBy = cls;
  ZIMMethodTable *t = priv(cls)->mtab;
  d->slot = static_cast<ULONG>(t->procs.size());
  t->procs.push_back(proc);
  t->descs.push_back(d);
}

void defaultOutput(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

extern "C" {

// Can be called repeatedly: later calls return the existing manager. The pointer is published only
// after both root classes are complete and registered.
ZIMClassMgr *zimEnvironmentNew(void) {
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  if (ZIMClassMgrObject) return ZIMClassMgrObject;
  auto *mgr = new ZIMClassMgr_s;
  // The roots: ZIMObject (no methods) and its metaclass ZIMClass, whose metaclass is itself.
  ZIMClass *object = build("ZIMObject", nullptr, nullptr, 0, 1, 0);
  // ZIMObject must exist first, being the parent of ZIMClass. Neither could be given a metaclass
  // at build time, so the next lines close the circle by hand: both class objects become instances
  // of ZIMClass.
  ZIMClass *klass = build("ZIMClass", object, nullptr, 0, 1, 0);
  klass->mtab = priv(klass)->mtab;
  object->mtab = priv(klass)->mtab;
  priv(object)->meta = klass;
  priv(klass)->meta = klass;
  mgr->classes["ZIMObject"] = object;
  mgr->classes["ZIMClass"] = klass;
  ZIMClassMgrObject = mgr;
  return mgr;
}

ZIMClass *zimDefineClass(const ZIMCLASSSPEC *spec, ULONG major, ULONG minor) {
  if (!spec || !spec->name || !spec->classData) ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  const char *source = spec->source ? spec->source : __FILE__;
  // The caller may ask for an older version than the description has: 1.2 satisfies requests for
  // 1.0 and 1.2 but not 1.3. This runs before the shortcut for a built class, so repeated calls
  // are checked too.
  if (major > spec->major || minor > spec->minor) {
    zimPrintf("%sNewClass: Error, bad version numbers.\n", spec->name);
    ZIMError(ZIMERR_BADVERSION, source, __LINE__);
  }
  // The first pointer in classData is the class itself, set by zimConstructClass, so a second call
  // ends here.
  if (ZIMClass *built = *static_cast<ZIMClass **>(spec->classData)) return built;
  if (!ZIMClassMgrObject) zimEnvironmentNew();
  if (!ZIMClassMgrObject) ZIMError(ZIMERR_NOCLASSMGR, source, __LINE__);
  // A class built by its function must also be the one registered under its name.
  auto ancestor = [&](ZIMNEWCLASSPROC build, const char *name, ULONG ma, ULONG mi, LONG code) -> ZIMClass * {
    // Calling the ancestor's function first gets it registered before the lookup by name. With
    // neither function nor name the result is null, and zimConstructClass picks the default.
    ZIMClass *made = build ? build(ma, mi) : nullptr;
    if (!name) return made;
    ZIMClass *found = zimFindClass(name, ma, mi);
    if (!found || (build && found != made)) ZIMError(code, source, __LINE__);
    return found;
  };
  ZIMCLASSDEF def{};
  def.name = spec->name;
  def.parent = ancestor(spec->parent, spec->parentName, spec->parentMajor, spec->parentMinor, ZIMERR_NOPARENT);
  def.metaclass = ancestor(spec->metaclass, spec->metaclassName, spec->metaMajor, spec->metaMinor, ZIMERR_NOMETACLASS);
  def.cbInstance = spec->cbInstance;
  def.major = spec->major;
  def.minor = spec->minor;
  def.cNew = spec->cNew;
  def.newMethods = spec->newMethods;
  // The tokens of the inherited methods exist only now that the ancestors are built.
  std::vector<ZIMOVERRIDE> overrides;
  for (ULONG i = 0; i < spec->cOverride; ++i) {
    if (!spec->overrides || !spec->overrides[i].token) ZIMError(ZIMERR_BADDEF, source, __LINE__);
    overrides.push_back({*spec->overrides[i].token, spec->overrides[i].proc});
  }
  def.cOverride = static_cast<ULONG>(overrides.size());
  // Points into the local vector, which outlives the call below; the class keeps the procedures,
  // not this array.
  def.overrides = overrides.data();
  def.classData = spec->classData;
  def.cclassData = spec->cclassData;
  return zimConstructClass(&def);
}

// Everything that can be rejected is checked before build(), because nothing here undoes a
// half-made class.
ZIMClass *zimConstructClass(const ZIMCLASSDEF *def) {
  ZIMClassMgr *mgr = zimEnvironmentNew();
  if (!def || !def->name || !*def->name) ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  ZIMClass *parent = def->parent;
  {
    std::lock_guard<std::mutex> g(mgr->mu);
    if (!parent) parent = mgr->classes["ZIMObject"];
  }
  if (!isClass(parent)) ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  ZIMClass *meta = def->metaclass ? def->metaclass : priv(parent)->meta;
  // The metaclass must give its instances everything the parent's class object has.
  if (!isClass(meta) || !zimDescendsFrom(meta, priv(parent)->meta)) ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  if ((def->cNew && !def->newMethods) || (def->cOverride && !def->overrides))
    ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  // Only a method the parent already has can be overridden, so each token must be found in the
  // parent's table.
  for (ULONG i = 0; i < def->cOverride; ++i) {
    zimMToken tok = def->overrides[i].token;
    const ZIMMethodTable *pt = priv(parent)->mtab;
    if (!tok || tok->magic != kDescMagic || tok->slot >= pt->descs.size() || pt->descs[tok->slot] != tok)
      ZIMError(ZIMERR_BADDEF, __FILE__, __LINE__);
  }
  // Held from the duplicate test until the class is registered, so two threads cannot both
  // register the same name.
  std::unique_lock<std::mutex> g(mgr->mu);
  if (mgr->classes.count(def->name)) {
    // Released first because an error handler may call zimFindClass, which takes this mutex.
    g.unlock();
    ZIMError(ZIMERR_DUPLICATECLASS, __FILE__, __LINE__);
    return nullptr;
  }
  ZIMClass *cls = build(def->name, parent, meta, def->cbInstance, def->major, def->minor);
  for (ULONG i = 0; i < def->cOverride; ++i)
    priv(cls)->mtab->procs[def->overrides[i].token->slot] = def->overrides[i].proc;
  // With five inherited methods and two new ones, first is 5, and slots[1] and slots[2] below
  // receive descs[5] and descs[6]. The caller's classData therefore needs room for 1 + cNew
  // pointers, tokens in the order of newMethods.
  size_t first = priv(cls)->mtab->procs.size();
  for (ULONG i = 0; i < def->cNew; ++i) addMethod(cls, def->newMethods[i].name, def->newMethods[i].proc);
  mgr->classes[def->name] = cls;
  g.unlock();
  if (def->classData) {
    auto **slots = static_cast<const void **>(def->classData);
    slots[0] = cls;
    for (ULONG i = 0; i < def->cNew; ++i) slots[1 + i] = priv(cls)->mtab->descs[first + i];
  }
  if (def->cclassData) def->cclassData->parentMtab = priv(parent)->mtab;
  return cls;
}

// Major 0 accepts whatever version is registered. Otherwise the major must be equal and the minor
// at least as high: a registered 2.3 answers 2.1, but not 2.4 or 1.0.
ZIMClass *zimFindClass(PCSZ name, ULONG major, ULONG minor) {
  if (!name || !ZIMClassMgrObject) return nullptr;
  std::lock_guard<std::mutex> g(ZIMClassMgrObject->mu);
  auto it = ZIMClassMgrObject->classes.find(name);
  if (it == ZIMClassMgrObject->classes.end()) return nullptr;
  const ClassPriv *p = priv(it->second);
  if (major != 0 && (p->major != major || p->minor < minor)) return nullptr;
  return it->second;
}

ZIMPROC zimResolve(const void *obj, zimMToken token) { return lookup(checkObject(obj), token); }

// Looks in the given table instead of the object's, so an override can reach its parent's
// procedure without finding itself again.
ZIMPROC zimParentResolve(const ZIMMethodTable *mtab, zimMToken token) {
  if (!mtab || mtab->magic != kTableMagic) ZIMError(ZIMERR_BADOBJECT, __FILE__, __LINE__);
  return lookup(mtab, token);
}

// Searches from the last slot, so when a descendant introduced a name its ancestor also has, the
// descendant's method wins. An unknown name gives null, not an error.
ZIMPROC zimResolveByName(const void *obj, PCSZ name) {
  const ZIMMethodTable *t = checkObject(obj);
  if (!name) return nullptr;
  for (size_t i = t->descs.size(); i-- > 0;)
    if (t->descs[i]->name == name) return t->procs[i];
  return nullptr;
}

PCSZ zimTokenName(zimMToken token) { return (token && token->magic == kDescMagic) ? token->name.c_str() : nullptr; }

// One zeroed block holds the header and the data of the whole chain. Returns null when memory runs
// out.
ZIMObject *zimNew(ZIMClass *cls) {
  checkClass(cls);
  auto *obj = static_cast<ZIMObject *>(std::calloc(1, priv(cls)->cbTotal));
  if (!obj) return nullptr;
  obj->mtab = priv(cls)->mtab;
  return obj;
}

// Null is accepted. No method of the object is called, so whatever its data owns must be released
// beforehand.
void zimRelease(ZIMObject *obj) {
  if (!obj) return;
  checkObject(obj);
  obj->mtab = nullptr;
  std::free(obj);
}

// The offset holds for descendants too, since each class places its data after its parent's total.
void *zimDataOf(const void *obj, const ZIMClass *cls) {
  checkClass(cls);
  if (!zimIsA(obj, cls)) ZIMError(ZIMERR_BADOBJECT, __FILE__, __LINE__);
  return const_cast<char *>(static_cast<const char *>(obj)) + priv(cls)->dataOffset;
}

ZIMClass *zimGetClass(const void *obj) { return checkObject(obj)->classObject; }

PCSZ zimGetClassName(const void *obj) { return priv(zimGetClass(obj))->name.c_str(); }

PCSZ zimClassName(const ZIMClass *cls) { return priv(checkClass(cls))->name.c_str(); }

ZIMClass *zimClassParent(const ZIMClass *cls) { return priv(checkClass(cls))->parent; }

ZIMClass *zimClassMetaclass(const ZIMClass *cls) { return priv(checkClass(cls))->meta; }

BOOL zimClassVersion(const ZIMClass *cls, PULONG pmajor, PULONG pminor) {
  if (!isClass(cls)) return FALSE;
  if (pmajor) *pmajor = priv(cls)->major;
  if (pminor) *pminor = priv(cls)->minor;
  return TRUE;
}

// A class counts as its own descendant. The walk ends at ZIMObject, whose parent is null.
BOOL zimDescendsFrom(const ZIMClass *cls, const ZIMClass *ancestor) {
  if (!isClass(cls) || !isClass(ancestor)) return FALSE;
  for (const ZIMClass *c = cls; c; c = priv(c)->parent)
    if (c == ancestor) return TRUE;
  return FALSE;
}

BOOL zimIsA(const void *obj, const ZIMClass *cls) {
  const ZIMMethodTable *t = tableOf(obj);
  return t && zimDescendsFrom(t->classObject, cls);
}

// Callers go on as if their check had passed, so this must not return: if the handler does, the
// process exits with status 3. _Exit skips the usual cleanup, hence the explicit flush.
void ZIMError(LONG code, PCSZ file, LONG line) {
  zimPrintf("ZIMError %d in \"%s\": %d\n", static_cast<int>(code), file ? file : "?", static_cast<int>(line));
  ZIMERRORHANDLER h;
  {
    std::lock_guard<std::mutex> g(g_outMu);
    h = g_handler;
  }
  if (h) h(code, file, line);
  std::fflush(nullptr);
  std::_Exit(3);
}

int zimPrintf(PCSZ format, ...) {
  if (!format) return 0;
  va_list ap;
  va_start(ap, format);
  // The measuring pass uses up ap, so the pass that writes the text needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, ap2);
  va_end(ap2);
  text.resize(static_cast<size_t>(n));
  ZIMOUTPUT out;
  {
    std::lock_guard<std::mutex> g(g_outMu);
    out = g_output;
  }
  (out ? out : defaultOutput)(text.c_str());
  return n;
}

ZIMERRORHANDLER zimSetErrorHandler(ZIMERRORHANDLER handler) {
  std::lock_guard<std::mutex> g(g_outMu);
  ZIMERRORHANDLER old = g_handler;
  g_handler = handler;
  return old;
}

// Returns the previous hook so that the caller can restore it; null brings back output to stdout.
ZIMOUTPUT zimSetOutput(ZIMOUTPUT output) {
  std::lock_guard<std::mutex> g(g_outMu);
  ZIMOUTPUT old = g_output;
  g_output = output;
  return old;
}

}  // extern "C"
