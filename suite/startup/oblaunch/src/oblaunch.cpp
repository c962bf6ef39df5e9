// OBLAUNCH: the desktop shell class that opens the objects a setup string names, holding
// program objects that need TCP/IP back until the stack is up, and answers the question for
// the desktop folder's path (see startup/oblaunch.h).
//
// Everything runs inside the shell process on the thread that applies the setup string.
// Objects in a list are locked (the shell handed them out so); whoever takes an object out
// of a list without opening it gives its lock back.
#include "startup/oblaunch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "startup/launchsetup.h"
#include "startup/stackwait.h"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

OBLAUNCHClassDataStructure OBLAUNCHClassData;
ZIMCClassData OBLAUNCHCClassData;

namespace {

namespace launch = startup::launch;

const char kSource[] = "oblaunch.cpp";
// Shadows followed from one list entry at most; a longer chain, or a cycle, ends there.
constexpr int kShadowSteps = 32;
// Stack asked for the TCP/IP wait's worker.
constexpr ULONG kWorkerStack = 16 * 1024;
constexpr size_t kAnswerPathChars = sizeof(OBLAUNCHANSWER::szPath) - 1;

using Value = char[launch::kValueSize];

void trace(int line, const char *label) {
  if (ZIM_TraceLevel > 0) zimPrintf("\"%s\": %d:\tIn %s:%s \n", kSource, line, "OBLAUNCH", label);
}

bool named(const void *obj, const char *className) {
  PCSZ name = obj ? zimGetClassName(obj) : nullptr;
  return name && std::strcmp(name, className) == 0;
}

// Reads one key of a setup string; absent, or too long for the buffer, it is empty.
void readValue(DKObject *self, PCSZ setup, PCSZ key, Value &value) {
  ULONG cb = sizeof value;
  value[0] = '\0';
  if (!_dkScanSetupString(self, setup, key, value, &cb)) value[0] = '\0';
}

bool yes(const Value &value) { return std::strcmp(value, launch::kYes) == 0; }

void freeList(DKObject *self, OBJECTLIST *list) {
  if (list) _dkFreeMem(self, list);
}

// Gives back the locks of objects that leave a list unopened, and the list.
void dropList(DKObject *self, OBJECTLIST *list) {
  if (!list) return;
  for (ULONG i = 0; i < list->cObjects; ++i) _dkUnlockObject(list->apObjects[i]);
  freeList(self, list);
}

// The qualified path of a file-system object ("" when it has none).
std::string qualifiedPath(DKObject *obj) {
  ULONG cb = 0;
  _dkQueryFilename(obj, nullptr, &cb, TRUE);
  if (cb == 0) return "";
  std::string path(cb, '\0');
  if (!_dkQueryFilename(obj, path.data(), &cb, TRUE)) return "";
  path.resize(std::strlen(path.c_str()));
  return path;
}

// ---- The TCP/IP wait ----

// Shared by the waiting method and its worker, and kept until both are done with it: a
// method whose message loop ended early (WM_QUIT) leaves the worker a record to write to.
struct Wait {
  USHORT seconds = 0;
  HWND wake = NULLHANDLE;  // the waiting thread's window, posted to when the worker is done
  std::atomic<LONG> result{0};
  std::atomic<bool> done{false};
};

const char kWakeClass[] = "OBLAUNCH.Wait";

bool stackUp(startup::StackState state) {
  return state != startup::kStackNotLoaded && state != startup::kStackNoSockets && state != startup::kStackNoRoute &&
         state != startup::kStackNoLibrary;
}

void waitWorker(PVOID arg) {
  std::unique_ptr<std::shared_ptr<Wait>> own(static_cast<std::shared_ptr<Wait> *>(arg));
  Wait &w = **own;
  w.result = startup::WaitForRoute(w.seconds, TRUE);
  w.done.store(true, std::memory_order_release);
  // Wakes the loop, which otherwise would notice only with the next message.
  VwPostMsg(w.wake, WM_NULL, nullptr, nullptr);
}

// An object window of the calling thread for the worker to post to; none without a queue.
HWND wakeWindow(HAB hab) {
  if (!hab || !VwRegisterClass(hab, kWakeClass, VwDefWindowProc, 0, 0)) return NULLHANDLE;
  return VwCreateWindow(HWND_OBJECT, kWakeClass, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 0, nullptr, nullptr);
}

// ---- Methods ----

void oblAddObjectToList(DKObject *self, DKObject *object, OBJECTLIST **list) {
  trace(__LINE__, "oblaunch_AddObjectToList");
  if (!object || !list) return;
  ULONG rc = 0;
  OBJECTLIST *l = *list;
  if (!l) {
    l = static_cast<OBJECTLIST *>(_dkAllocMem(self, OBJECTLIST_SIZE(OBJECTLIST_STEP), &rc));
    if (!l) return;
    l->cObjects = 0;
    l->cMax = OBJECTLIST_STEP;
    *list = l;
  } else if (l->cObjects >= l->cMax) {
    ULONG room = l->cMax + OBJECTLIST_STEP;
    auto *grown = static_cast<OBJECTLIST *>(_dkAllocMem(self, OBJECTLIST_SIZE(room), &rc));
    if (!grown) return;
    std::memcpy(grown, l, OBJECTLIST_SIZE(l->cObjects));
    grown->cMax = room;
    _dkFreeMem(self, l);
    *list = l = grown;
  }
  l->apObjects[l->cObjects++] = object;
}

void oblAddObjectsToList(DKObject *self, OBJECTLIST *source, OBJECTLIST **destination) {
  trace(__LINE__, "oblaunch_AddObjectsToList");
  if (!source) return;
  for (ULONG i = 0; i < source->cObjects; ++i) OBLAUNCH_AddObjectToList(self, source->apObjects[i], destination);
}

void oblOpenObjects(DKObject *, OBJECTLIST *list, BOOL settings) {
  trace(__LINE__, "oblaunch_OpenObjects");
  if (!list) return;
  for (ULONG i = 0; i < list->cObjects; ++i) {
    DKObject *o = list->apObjects[i];
    _dkOpen(o, NULLHANDLE, settings ? OPEN_SETTINGS : OPEN_DEFAULT, 0);
    _dkUnlockObject(o);
  }
}

// Whether an entry stands for a program object that needs TCP/IP: shadows are followed (at
// most kShadowSteps) to the object they stand for, whose lock is given back after the look.
bool needsTcpip(DKObject *entry) {
  DKObject *o = entry;
  bool locked = false;
  for (int step = 0; o && named(o, "DKShadow") && step < kShadowSteps; ++step) {
    DKObject *target = _dkQueryShadowedObject(o, TRUE);
    if (locked) _dkUnlockObject(o);
    o = target;
    locked = target != nullptr;
  }
  bool tcp = false;
  if (o && named(o, "DKProgram")) {
    auto filterOf = reinterpret_cast<PCSZ (*)(DKObject *)>(zimResolveByName(o, "dkQueryAssociationFilter"));
    PCSZ filter = filterOf ? filterOf(o) : nullptr;
    tcp = filter && std::strstr(filter, "TCPIP") != nullptr;
  }
  if (locked) _dkUnlockObject(o);
  return tcp;
}

void oblSeperateTCPIP(DKObject *self, OBJECTLIST *list, OBJECTLIST **tcpList) {
  trace(__LINE__, "oblaunch_SeperateTCPIP");
  if (!list) return;
  ULONG i = 0;
  while (i < list->cObjects) {
    DKObject *entry = list->apObjects[i];
    if (!needsTcpip(entry)) {
      ++i;
      continue;
    }
    OBLAUNCH_AddObjectToList(self, entry, tcpList);
    // The last entry takes the freed place and is looked at next.
    list->apObjects[i] = list->apObjects[--list->cObjects];
  }
}

BOOL oblWaitForTCPIP(DKObject *, ULONG seconds) {
  auto w = std::make_shared<Wait>();
  w->seconds = static_cast<USHORT>(seconds);
  HAB hab = VwQueryAnchorBlock(HWND_DESKTOP);
  w->wake = wakeWindow(hab);
  TID tid = 0;
  auto *arg = new std::shared_ptr<Wait>(w);
  if (!w->wake || TxCreateThread(&tid, waitWorker, arg, CREATE_READY, kWorkerStack) != NO_ERROR) {
    // No thread, or no message queue to keep serving: the wait runs here.
    delete arg;
    if (w->wake) VwDestroyWindow(w->wake);
    return stackUp(startup::WaitForRoute(w->seconds, TRUE)) ? TRUE : FALSE;
  }
  QMSG qmsg{};
  bool quit = false;
  while (!w->done.load(std::memory_order_acquire)) {
    if (!VwGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
      quit = true;
      break;
    }
    VwDispatchMsg(hab, &qmsg);
  }
  VwDestroyWindow(w->wake);
  if (quit) {
    // The thread is asked to end: the stack is not known to be up, and the loops this one
    // runs inside get the quit too. The worker finishes on its own record.
    VwPostQueueMsg(HMQ_CURRENT, WM_QUIT, qmsg.mp1, qmsg.mp2);
    return FALSE;
  }
  return stackUp(w->result.load()) ? TRUE : FALSE;
}

OBJECTLIST *oblGetFolderContents(DKObject *self, DKObject *folder) {
  trace(__LINE__, "oblaunch_GetFolderContents");
  if (!folder || named(folder, "DKNetwork")) return nullptr;
  bool isFolder = false;
  for (ZIMClass *c = zimGetClass(folder); c && !isFolder; c = zimClassParent(c))
    isFolder = std::strcmp(zimClassName(c), "DKFolder") == 0;
  if (!isFolder) return nullptr;
  char path[256];
  ULONG cb = sizeof path;
  if (!_dkQueryFilename(folder, path, &cb, TRUE)) return nullptr;
  if (!_dkPopulate(folder, 0, path, FALSE)) return nullptr;
  OBJECTLIST *list = nullptr;
  for (DKObject *o = _dkQueryContent(folder, nullptr, QC_FIRST); o; o = _dkQueryContent(folder, o, QC_NEXT))
    OBLAUNCH_AddObjectToList(self, o, &list);
  return list;
}

OBJECTLIST *oblFindObjectRec(DKObject *self, PSZ title, DKObject *folder) {
  trace(__LINE__, "oblaunch_FindObjectRec");
  OBJECTLIST *found = nullptr;
  OBJECTLIST *contents = OBLAUNCH_GetFolderContents(self, folder);
  if (!contents) return nullptr;
  for (ULONG i = 0; i < contents->cObjects; ++i) {
    DKObject *o = contents->apObjects[i];
    PCSZ t = _dkQueryTitle(o);
    bool match = t && std::strcmp(t, title) == 0;
    if (match) OBLAUNCH_AddObjectToList(self, o, &found);
    OBJECTLIST *below = OBLAUNCH_FindObjectRec(self, title, o);
    OBLAUNCH_AddObjectsToList(self, below, &found);
    freeList(self, below);
    if (!match) _dkUnlockObject(o);
  }
  freeList(self, contents);
  return found;
}

OBJECTLIST *oblFindObject(DKObject *self, PSZ name) {
  trace(__LINE__, "oblaunch_FindObject");
  if (!name || !*name) return nullptr;
  ZIMClass *cls = zimGetClass(self);
  OBJECTLIST *list = nullptr;
  if (HOBJECT h = VwQueryObject(name)) {
    if (DKObject *o = _dkclsQueryObject(cls, h)) {
      OBLAUNCH_AddObjectToList(self, o, &list);
      return list;
    }
  }
  // The desktop is held while its tree is walked; in the list it holds a lock of its own.
  DKObject *desktop = _dkclsQueryFolder(cls, DK_DESKTOP_ID, TRUE);
  if (!desktop) return nullptr;
  list = OBLAUNCH_FindObjectRec(self, name, desktop);
  PCSZ title = _dkQueryTitle(desktop);
  if (title && std::strcmp(title, name) == 0) {
    _dkLockObject(desktop);
    OBLAUNCH_AddObjectToList(self, desktop, &list);
  }
  _dkUnlockObject(desktop);
  return list;
}

// The desktop folder's path into the asker's answer block. Only a gettable block of the full
// size at exactly that address is taken; anything else is left alone.
void answerDesktop(DKObject *self, const Value &address) {
  PVOID block = nullptr;
  ULONG value = static_cast<ULONG>(launch::decimalValue(address));
  if (value == 0 || TxGetSharedMemAt(value, sizeof(OBLAUNCHANSWER), PAG_READ | PAG_WRITE, &block) != NO_ERROR) return;
  auto *answer = static_cast<OBLAUNCHANSWER *>(block);
  if (DKObject *desktop = _dkclsQueryFolder(zimGetClass(self), DK_DESKTOP_ID, FALSE)) {
    std::string path = qualifiedPath(desktop);
    if (!path.empty()) {
      size_t n = std::min(path.size(), kAnswerPathChars);
      std::memcpy(answer->szPath, path.data(), n);
      answer->szPath[n] = '\0';
    }
  }
  __atomic_store_n(&answer->fDone, 1u, __ATOMIC_RELEASE);
  TxFreeMem(block);
}

BOOL oblSetup(DKObject *self, PCSZ setup) {
  trace(__LINE__, "oblaunch_dkSetup");
  Value object, contents, tcpip, settings, timeout, qdesktop;
  readValue(self, setup, launch::kOpenObject, object);
  readValue(self, setup, launch::kOpenContents, contents);
  readValue(self, setup, launch::kWaitForTcpip, tcpip);
  readValue(self, setup, launch::kOpenSettings, settings);
  readValue(self, setup, launch::kTimeout, timeout);
  readValue(self, setup, launch::kQueryDesktop, qdesktop);
  BOOL asSettings = yes(settings) ? TRUE : FALSE;

  if (object[0]) {
    OBJECTLIST *list = OBLAUNCH_FindObject(self, object);
    if (yes(contents) && list) {
      OBJECTLIST *all = nullptr;
      for (ULONG i = 0; i < list->cObjects; ++i) {
        OBJECTLIST *inside = OBLAUNCH_GetFolderContents(self, list->apObjects[i]);
        OBLAUNCH_AddObjectsToList(self, inside, &all);
        freeList(self, inside);
        _dkUnlockObject(list->apObjects[i]);
      }
      freeList(self, list);
      list = all;
    }
    if (yes(tcpip)) {
      OBJECTLIST *tcp = nullptr;
      OBLAUNCH_SeperateTCPIP(self, list, &tcp);
      OBLAUNCH_OpenObjects(self, list, asSettings);
      if (tcp) {
        ULONG seconds = timeout[0] ? static_cast<ULONG>(launch::decimalValue(timeout)) : launch::kDefaultTimeout;
        if (OBLAUNCH_WaitForTCPIP(self, seconds)) {
          OBLAUNCH_OpenObjects(self, tcp, asSettings);
          freeList(self, tcp);
        } else {
          dropList(self, tcp);  // the TCP/IP programs stay closed
        }
      }
    } else {
      OBLAUNCH_OpenObjects(self, list, asSettings);
    }
    freeList(self, list);
  } else if (qdesktop[0]) {
    answerDesktop(self, qdesktop);
  }
  return reinterpret_cast<BOOL (*)(DKObject *, PCSZ)>(
      zimParentResolve(OBLAUNCHCClassData.parentMtab, DKObjectClassData.dkSetup))(self, setup);
}

template <typename F>
ZIMPROC proc(F f) {
  return reinterpret_cast<ZIMPROC>(f);
}

const ZIMNEWMETHOD kMethods[] = {
    {"OpenObjects", proc(&oblOpenObjects)},           {"SeperateTCPIP", proc(&oblSeperateTCPIP)},
    {"WaitForTCPIP", proc(&oblWaitForTCPIP)},         {"FindObject", proc(&oblFindObject)},
    {"FindObjectRec", proc(&oblFindObjectRec)},       {"GetFolderContents", proc(&oblGetFolderContents)},
    {"AddObjectsToList", proc(&oblAddObjectsToList)}, {"AddObjectToList", proc(&oblAddObjectToList)},
};
const ZIMOVERRIDESPEC kOverrides[] = {{&DKObjectClassData.dkSetup, proc(&oblSetup)}};
// clang-format off
const ZIMCLASSSPEC kClass = {
    .name = "OBLAUNCH", .major = 1, .minor = 1,
    .parent = DKAbstractNewClass, .parentName = "DKAbstract", .parentMajor = 1, .parentMinor = 2,
    .cNew = std::size(kMethods), .newMethods = kMethods,
    .cOverride = std::size(kOverrides), .overrides = kOverrides,
    .classData = &OBLAUNCHClassData, .cclassData = &OBLAUNCHCClassData, .source = kSource};
// clang-format on

}  // namespace

extern "C" ZIMClass *OBLAUNCHNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kClass, major, minor); }
