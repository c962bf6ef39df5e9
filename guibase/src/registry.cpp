// Version, application registry, module data, last status and the record header check.
// No lock (zfint.hpp): a client calls these from one thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zfint.hpp"

namespace zf {

namespace {

// Keeps the process's application record in a doubly linked list and hangs that application's
// keyed data blocks on it as a second list. ZFINITIALIZE has to succeed first, since the calls
// that take an application id look the record up by process id and return 0 or null when there is
// none. Record checks leave their result in the last status through g_self, which ZFGETLASTERROR
// then reads from the same record. Data blocks must be destroyed before ZFTERMINATE will remove
// the record.
constexpr int16_t kMajor = 1, kMinor = 1, kLevel = 2;

struct ModuleData {
  uint16_t key = 0;
  uint16_t size = 0;
  void *data = nullptr;
  ModuleData *next = nullptr;
  ModuleData *prev = nullptr;
};

// Owns name and description, which are copies from copyText; argv is the client's own pointer, so
// the client must keep that array alive as long as it may be queried.
struct App {
  PID pid = 0;
  char *name = nullptr;
  char *description = nullptr;
  uint16_t argc = 0;
  char **argv = nullptr;
  std::atomic<uint16_t> lastStatus{0};
  ModuleData *first = nullptr;
  ModuleData *last = nullptr;
  App *next = nullptr;
  App *prev = nullptr;
};

// Registered applications in registration order (within one process there is at most one).
App *g_first = nullptr;
App *g_last = nullptr;
// The calling process's record, for the last status that any thread stores.
std::atomic<App *> g_self{nullptr};
std::atomic<PID> g_pid{0};

App *findSelf() {
  const PID pid = selfPid();
  for (App *a = g_first; a; a = a->next)
    if (a->pid == pid) return a;
  return nullptr;
}

// The caller's application when app names it.
App *findApp(ZFAPPID app) { return isSelf(app) ? findSelf() : nullptr; }

ModuleData *findData(App *a, uint16_t key) {
  for (ModuleData *d = a->first; d; d = d->next)
    if (d->key == key) return d;
  return nullptr;
}

// A client built for a later library: three lines, then the process ends with -1.
[[noreturn]] void incompatible(const ZFR_VERSION &v) {
  char line[160];
  writeError("ZF: Initialization Failure - Version Incompatibility.\n");
  std::snprintf(line, sizeof line, "    System ZF Version:      %d.%d%s-%d\n", kMajor, kMinor, "", kLevel);
  writeError(line);
  // A negative major marks a beta client: major -1, minor 1, level 2 prints as "1.1 Beta-2".
  const int major = v.major < 0 ? -v.major : v.major;
  std::snprintf(line, sizeof line, "    Application ZF Version: %d.%d%s-%d\n", major, v.minor,
                v.major < 0 ? " Beta" : "", v.level);
  writeError(line);
  TxExit(EXIT_PROCESS, static_cast<ULONG>(-1));
}

}  // namespace

void writeError(const char *text) {
  ULONG written = 0;
  TxWrite(HF_STDERR, text, static_cast<ULONG>(std::strlen(text)), &written);
}

// The result belongs to the record and dies with it in ZFTERMINATE, except for the constant used
// when nothing is registered.
const char *applicationName() {
  const App *a = findSelf();
  return a && a->name ? a->name : "zf";
}

// The caller releases the copy with std::free; null means memory ran out.
char *copyText(const char *text) {
  const size_t n = std::strlen(text) + 1;
  char *p = static_cast<char *>(std::malloc(n));
  if (p) std::memcpy(p, text, n);
  return p;
}

// Zero in g_pid means not known yet, so a failed query is tried again on the next call. Threads
// racing here store the same id, which is why relaxed order is enough.
PID selfPid() {
  PID pid = g_pid.load(std::memory_order_relaxed);
  if (!pid) {
    PPIB pib = nullptr;
    if (TxGetInfoBlocks(nullptr, &pib) == NO_ERROR && pib) pid = pib->pib_ulpid;
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// -1 stands for the calling process, whatever its id.
bool isSelf(ZFAPPID app) { return app == -1 || static_cast<PID>(app) == selfPid(); }

// Does nothing before ZFINITIALIZE or after ZFTERMINATE, when there is no record to hold the
// status.
void setStatus(uint16_t status) {
  if (App *a = g_self.load(std::memory_order_acquire)) a->lastStatus.store(status, std::memory_order_relaxed);
}

// A null record counts as a wrong type, and type is tested before length. Success stores ZFERR_OK
// too, so a good check wipes out an earlier error.
uint16_t checkRecord(const void *record, uint16_t type, size_t length) {
  uint16_t r = ZFERR_OK;
  if (!record) {
    r = ZFERR_BADTYPE;
  } else {
    ZFRECORDHEADER h;
    std::memcpy(&h, record, sizeof h);
    if (h.type != type) {
      r = ZFERR_BADTYPE;
    } else if (h.length != length) {
      r = ZFERR_BADLENGTH;
    }
  }
  setStatus(r);
  return r;
}

}  // namespace zf

using namespace zf;

extern "C" {

uint16_t ZFVERSION(ZFR_VERSION *version) {
  const uint16_t r = check(version, ZFRT_VERSION);
  if (r != ZFERR_OK) return r;
  version->major = kMajor;
  version->minor = kMinor;
  version->level = kLevel;
  return 1;
}

uint16_t ZFINITIALIZED(void) { return findSelf() ? 1 : 0; }

ZFAPPID ZFINITIALIZE(ZFR_VERSION *version, ZFR_APPLICATION *application, ZFR_APPARGS *args) {
  // Checks stop at the first failure, so the status left behind is that record's.
  if (check(version, ZFRT_VERSION) != ZFERR_OK || check(application, ZFRT_APPLICATION) != ZFERR_OK ||
      check(args, ZFRT_APPARGS) != ZFERR_OK)
    return 0;
  // Each field is compared by itself: against 1.1 level 2, a client of 1.1 level 1 passes, while
  // 2.0 level 0 ends the process.
  if (version->major < 0 || version->major > kMajor || version->minor > kMinor || version->level > kLevel)
    incompatible(*version);
  if (findSelf()) return 0;
  App *a = new (std::nothrow) App{};
  if (!a) return 0;
  a->pid = selfPid();
  a->name = copyText(application->name ? application->name : "zf");
  a->description = copyText(application->description ? application->description : "ZF Application");
  // free accepts null, so one path serves whichever copy failed.
  if (!a->name || !a->description) {
    std::free(a->name);
    std::free(a->description);
    delete a;
    return 0;
  }
  a->argc = args->argc;
  a->argv = args->argv;
  a->prev = g_last;
  if (g_last) {
    g_last->next = a;
  } else {
    g_first = a;
  }
  g_last = a;
  // Published only once the record is filled in; the release pairs with the acquire in setStatus.
  g_self.store(a, std::memory_order_release);
  return static_cast<ZFAPPID>(a->pid);
}

uint16_t ZFTERMINATE(ZFAPPID app) {
  App *a = findApp(app);
  // Refused while any module data is left, because the blocks are not freed here.
  if (!a || a->first) return 0;
  if (a->prev) {
    a->prev->next = a->next;
  } else {
    g_first = a->next;
  }
  if (a->next) {
    a->next->prev = a->prev;
  } else {
    g_last = a->prev;
  }
  // Cleared before the delete, so that later setStatus calls find null instead of a freed record.
  if (g_self.load() == a) g_self.store(nullptr);
  std::free(a->name);
  std::free(a->description);
  delete a;
  return 1;
}

// Needs no registered application, only a matching process id or -1.
ZFAPPID ZFRESOLVEAPPID(ZFAPPID app) { return isSelf(app) ? static_cast<ZFAPPID>(selfPid()) : 0; }

uint16_t ZFQUERYAPPLICATION(ZFAPPID app, ZFR_APPLICATION *application) {
  App *a = findApp(app);
  if (!a) return 0;
  const uint16_t r = check(application, ZFRT_APPLICATION);
  if (r != ZFERR_OK) return r;
  // These are the record's own strings, not copies; they are valid until ZFTERMINATE.
  application->name = a->name;
  application->description = a->description;
  return 1;
}

uint16_t ZFQUERYAPPARGS(ZFAPPID app, uint16_t *argc, char ***argv) {
  App *a = findApp(app);
  if (!a) return 0;
  if (argc) *argc = a->argc;
  if (argv) *argv = a->argv;
  return 1;
}

uint16_t ZFQUERYAPPCOMMAND(void) { return 0; }

uint16_t ZFSETLASTERROR(ZFAPPID app, uint16_t status, uint32_t) {
  App *a = findApp(app);
  if (!a) return 0;
  a->lastStatus.store(status, std::memory_order_relaxed);
  return 1;
}

uint16_t ZFGETLASTERROR(ZFAPPID app) {
  App *a = findApp(app);
  return a ? a->lastStatus.load(std::memory_order_relaxed) : 0;
}

void *ZFCREATEMODULEDATA(ZFAPPID app, uint16_t key, uint16_t size, const void *initial) {
  App *a = findApp(app);
  if (!a) return nullptr;
  // Creating an existing key again with the same size returns the block as it stands and ignores
  // initial; another size gives null.
  if (ModuleData *d = findData(a, key)) return d->size == size ? d->data : nullptr;
  ModuleData *d = new (std::nothrow) ModuleData{};
  if (!d) return nullptr;
  // malloc(0) may return null, which would look like exhausted memory, so an empty block still
  // gets one byte.
  d->data = std::malloc(size ? size : 1);
  if (!d->data) {
    delete d;
    return nullptr;
  }
  if (initial) std::memcpy(d->data, initial, size);
  d->key = key;
  d->size = size;
  d->prev = a->last;
  if (a->last) {
    a->last->next = d;
  } else {
    a->first = d;
  }
  a->last = d;
  return d->data;
}

void *ZFQUERYMODULEDATA(ZFAPPID app, uint16_t key) {
  App *a = findApp(app);
  ModuleData *d = a ? findData(a, key) : nullptr;
  return d ? d->data : nullptr;
}

uint16_t ZFDESTROYMODULEDATA(ZFAPPID app, uint16_t key) {
  App *a = findApp(app);
  ModuleData *d = a ? findData(a, key) : nullptr;
  if (!d) return 0;
  if (d->prev) {
    d->prev->next = d->next;
  } else {
    a->first = d->next;
  }
  if (d->next) {
    d->next->prev = d->prev;
  } else {
    a->last = d->prev;
  }
  // Pointers handed out earlier for this key are invalid from here on.
  std::free(d->data);
  delete d;
  return 1;
}

}  // extern "C"
