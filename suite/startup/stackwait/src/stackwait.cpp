// TCP/IP stack detection and wait (see startup/stackwait.h).
#include "startup/stackwait.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "tarvex/tx.h"

namespace startup {
namespace {

// The leading blocks are probed by name alone: the first tells that a stack runs at all, the
// second, tested only after it, that it is the ring 3 one.
const char *const kInetName = "\\SHAREMEM\\INETXXX";
const char *const kMailboxName = "\\SHAREMEM\\MAILBOX";
constexpr size_t kAnswerSize = 100;  // the stack writes at most this much, NUL included
// One less than the buffer, so the NUL fits: "2.05.12a" is kept as "2.05.12".
constexpr size_t kKeptChars = kVersionTextSize - 1;
constexpr LONG kAfInet = 2;
constexpr LONG kSockDgram = 2;
constexpr ULONG kOneSecond = 1000;

// Entries of the 32-bit pair TCP32DLL + SO32DLL.
struct Entries32 {
  ULONG (*lswap)(ULONG) = nullptr;
  void *(*gethostbyaddr)(const char *, LONG, LONG) = nullptr;
  LONG (*sock_init)(void) = nullptr;
  LONG (*soclose)(LONG) = nullptr;
  LONG (*socket)(LONG, LONG, LONG) = nullptr;
  ULONG (*gethostid)(void) = nullptr;
  LONG (*getinetversion)(char *) = nullptr;
};

// Entries of the 16-bit TCPIPDLL: 16-bit numbers, far pointers.
struct Entries16 {
  USHORT (*sock_init)(void) = nullptr;
  USHORT (*soclose)(USHORT) = nullptr;
  USHORT (*socket)(USHORT, USHORT, USHORT) = nullptr;
  ULONG (*gethostid)(void) = nullptr;
  ULONG (*lswap)(ULONG) = nullptr;
  PTR16 (*gethostbyaddr)(PTR16, USHORT, USHORT) = nullptr;
  USHORT (*getinetversion)(PTR16) = nullptr;
};

// All fields are used with lock held. The lock is recursive because the public routines nest:
// WaitForRoute calls QueryStackVersion, which calls LoadSockets32 and ReportStackState, and each
// of them locks again.
struct Routines {
  std::recursive_mutex lock;
  HMODULE first = 0, second = 0;  // TCP32DLL and SO32DLL, or TCPIPDLL alone
  // Chooses between e32 and e16. It means something only while libraries are loaded: a successful
  // load sets it and releasing them leaves it unchanged.
  bool mode32 = false;
  Entries32 e32;
  Entries16 e16;
  char versionText[kVersionTextSize] = {};
  // The stack's shared memory, opened to test that it exists and then held (once).
  PVOID inet = nullptr, mailbox = nullptr;
  // Kept here rather than on a caller's stack, so their 16-bit aliases are made once
  // however many threads call.
  char answer[kAnswerSize] = {};
  ULONG address = 0;
  FILE *out = nullptr;
};

// Allocated once and never deleted, so no destructor at process exit takes the lock or the tables
// from a thread still using them.
Routines &routines() {
  static Routines *r = new Routines;
  return *r;
}

__attribute__((format(printf, 2, 3))) void say(const Routines &r, const char *format, ...) {
  FILE *f = r.out ? r.out : stdout;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
  // Flushed per message, since a one-second sleep usually follows and the countdown would
  // otherwise sit in the buffer.
  std::fflush(f);
}

// Does nothing harmful when nothing is loaded. The entry tables are cleared along with the
// handles, so no pointer into an unloaded library is left behind.
void releaseLibraries(Routines &r) {
  if (r.first) TxFreeModule(r.first);
  if (r.second) TxFreeModule(r.second);
  r.first = r.second = 0;
  r.e32 = Entries32{};
  r.e16 = Entries16{};
}

template <typename F>
bool bind(HMODULE h, const char *name, F &fn) {
  // A missing entry leaves fn as it was; the caller must then drop the whole table.
  PFN p = nullptr;
  if (TxQueryProcAddr(h, 0, name, &p) != NO_ERROR || !p) return false;
  fn = TX_PFN_CAST(F, p);
  return true;
}

// Whether an access kept from an earlier call still maps a shared block (a restarted layer
// lets every block go).
bool stillMapped(PVOID p) {
  if (!p) return false;
  ULONG cb = 1, flags = 0;
  // The address must be the base of a shared block. Private memory, or the inside of some other
  // block, at the same address does not count.
  return TxQueryMem(p, &cb, &flags) == NO_ERROR && (flags & PAG_SHARED) && (flags & PAG_BASE);
}

// Tests that the stack's named block exists. The block is never released, but the process
// holds it once: a later test that finds it again gives the extra access back.
bool stackMemory(const char *name, PVOID &kept) {
  PVOID p = nullptr;
  if (TxGetNamedSharedMem(&p, name, PAG_READ) != NO_ERROR) return false;
  // The same address means that the process already had the block, so the access just gained is
  // given back and one remains. On a first find kept is null and the address is stored.
  if (p == kept)
    TxFreeMem(p);
  else
    kept = p;
  return true;
}

void waiting(const Routines &r, BOOL quiet, const char *what, USHORT seconds) {
  if (!quiet) say(r, "Waiting for %s - %u seconds\n", what, static_cast<unsigned>(seconds));
}

// Keeps up to 7 characters of text as the version text and gives them to the caller.
void keepVersion(Routines &r, char *version, const char *text) {
  size_t n = strnlen(text, kKeptChars);
  std::memcpy(r.versionText, text, n);
  r.versionText[n] = '\0';
  if (version) std::memcpy(version, r.versionText, n + 1);
}

// The 16-bit result goes through SHORT so that 0xFFFF arrives as -1, as a 32-bit failure would,
// and not as 65535.
LONG sockInit(Routines &r) { return r.mode32 ? r.e32.sock_init() : static_cast<SHORT>(r.e16.sock_init()); }

// Opens a datagram socket; when that works, closes it and asks for the version text.
void askVersion(Routines &r) {
  if (r.mode32) {
    LONG s = r.e32.socket(kAfInet, kSockDgram, 0);
    // Zero or a negative number counts as no socket; answer then stays empty, which the caller
    // takes as "ask again in a second". Closing before the version call keeps repeated asking from
    // piling up sockets.
    if (s > 0) {
      r.e32.soclose(s);
      r.e32.getinetversion(r.answer);
    }
  } else {
    SHORT s = static_cast<SHORT>(r.e16.socket(kAfInet, kSockDgram, 0));
    if (s > 0) {
      r.e16.soclose(static_cast<USHORT>(s));
      r.e16.getinetversion(TxFlatToFar16(r.answer));
    }
  }
  // The string functions in classify need a terminator even when the answer fills the buffer.
  r.answer[kAnswerSize - 1] = '\0';
}

// The order of tests matters, and the first match wins. "TCP/IP 2.2" gives state 3 because its
// last blank starts " 2.2"; in "TCP/IP 2.2 beta" the last blank starts " beta", so it ends as
// unknown. State 3 keeps no version text, and its report does not use any.
StackState classify(Routines &r, BOOL quiet, char *version) {
  const char *a = r.answer;
  const char *lastBlank = std::strrchr(a, ' ');  // an answer without a blank has no such part
  if (std::strncmp(a, "1.2", 3) == 0 || (lastBlank && std::strncmp(lastBlank, " 2.2", 4) == 0)) return kStackV12Ring0;
  if (std::strncmp(a, "2.", 2) == 0) {
    keepVersion(r, version, a);
    return kStackV2Ring0;
  }
  if (std::strncmp(a, "VRAX", 4) == 0) {
    // Skips a 13-character prefix: "VRAX-MPTN-lvl1.50.07-b" leaves "1.50.07-b", kept as "1.50.07".
    // An answer of 13 characters or fewer has nothing after the prefix and gives an empty text.
    keepVersion(r, version, std::strlen(a) > 13 ? a + 13 : "");
    return kStackVrax;
  }
  keepVersion(r, version, a);
  ReportStackState(quiet, kStackUnknown);
  return kStackUnknown;
}

bool ownAddressResolves(Routines &r) {
  if (r.mode32) return r.e32.gethostbyaddr(reinterpret_cast<const char *>(&r.address), 4, kAfInet) != nullptr;
  return r.e16.gethostbyaddr(TxFlatToFar16(&r.address), 4, kAfInet) != 0;
}

}  // namespace

BOOL LoadSockets32() {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  releaseLibraries(r);
  HMODULE tcp = 0, so = 0;
  Entries32 e;
  // The chain stops at the first failure, so a handle is nonzero only for a library that did load.
  // Entries are bound into the local table and reach the shared state only when all seven are
  // there.
  bool ok = TxLoadModule(nullptr, 0, "TCP32DLL", &tcp) == NO_ERROR &&
            TxLoadModule(nullptr, 0, "SO32DLL", &so) == NO_ERROR && bind(tcp, "LSWAP", e.lswap) &&
            bind(tcp, "GETHOSTBYADDR", e.gethostbyaddr) && bind(so, "SOCK_INIT", e.sock_init) &&
            bind(so, "SOCLOSE", e.soclose) && bind(so, "SOCKET", e.socket) && bind(so, "GETHOSTID", e.gethostid) &&
            bind(so, "GETINETVERSION", e.getinetversion);
  if (!ok) {  // nothing of a half-bound pair stays loaded
    if (tcp) TxFreeModule(tcp);
    if (so) TxFreeModule(so);
    return FALSE;
  }
  r.first = tcp;
  r.second = so;
  r.e32 = e;
  r.mode32 = true;
  return TRUE;
}

BOOL LoadSockets16() {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  // Releasing first also drops a 32-bit pair, so the two kinds are never held together.
  releaseLibraries(r);
  HMODULE h = 0;
  Entries16 e;
  bool ok = TxLoadModule(nullptr, 0, "TCPIPDLL", &h) == NO_ERROR && bind(h, "_sock_init", e.sock_init) &&
            bind(h, "_soclose", e.soclose) && bind(h, "_socket", e.socket) && bind(h, "_gethostid", e.gethostid) &&
            bind(h, "_lswap", e.lswap) && bind(h, "_gethostbyaddr", e.gethostbyaddr) &&
            bind(h, "_getinetversion", e.getinetversion);
  if (!ok) {
    if (h) TxFreeModule(h);
    return FALSE;
  }
  r.first = h;
  r.e16 = e;
  r.mode32 = false;
  return TRUE;
}

// Also serves as the plain release: with quiet set, the state has no effect and only the libraries
// go. The version text survives, so a later report can still name it.
void ReportStackState(BOOL quiet, StackState state) {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (!quiet) {
    const char *v = r.versionText;
    switch (state) {
      case kStackNotLoaded: say(r, "INET Ring 3 is not running.\nINET Ring 0 is not running.\n"); break;
      case kStackV12Ring0: say(r, "INET TCP/IP v1.2.x Ring 0 is running.\n"); break;
      case kStackV11Ring3: say(r, "INET TCP/IP v1.1 Ring 3 is running.\n"); break;
      case kStackV2Ring0:
        if (*v)
          say(r, "INET TCP/IP v%s Ring 0 is running.\n", v);
        else
          say(r, "INET TCP/IP v2.0.x Ring 0 is running.\n");
        break;
      case kStackUnknown:
        if (*v)
          say(r, "An unknown INET version level %s of TCP/IP is running on this system.\n", v);
        else
          say(r, "An unknown INET version level of TCP/IP is running on this system.\n");
        break;
      case kStackNoSockets: say(r, "Unable to initialize socket interface or open a socket.\n"); break;
      case kStackNoRoute: say(r, "Unable to resolve IP address with nameserver. Router not initialized?\n"); break;
      case kStackNoLibrary: say(r, "Unable to load TCPIPDLL.DLL from LIBPATH\n"); break;
      case kStackVrax:
        if (*v)
          say(r, "INET VRAX v%s Ring 0 is running.\n", v);
        else
          say(r, "INET VRAX Ring 0 is running.\n");
        break;
      default: break;
    }
  }
  releaseLibraries(r);
}

// One countdown pays for two waits, first for the shared block and then for a version answer. The
// steps between them, the ring 3 test, loading and socket start-up, are tried once and cost no
// seconds.
StackState QueryStackVersion(USHORT *seconds, BOOL quiet, char *version) {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  USHORT none = 0;
  // A null count acts as a budget of zero: each test is made without sleeping.
  if (!seconds) seconds = &none;
  std::memset(r.answer, 0, sizeof r.answer);
  if (version) std::memset(version, 0, kVersionTextSize);
  r.versionText[0] = '\0';
  // What an earlier call kept is let go (libraries) or checked (shared memory).
  releaseLibraries(r);
  // A stale address must be forgotten, not freed. If the block came back at that address,
  // stackMemory would take the new access for a surplus one and release the only hold.
  if (!stillMapped(r.inet)) r.inet = nullptr;
  if (!stillMapped(r.mailbox)) r.mailbox = nullptr;

  bool up = false;
  while (*seconds != 0) {
    if ((up = stackMemory(kInetName, r.inet))) break;
    waiting(r, quiet, "CNTRL", *seconds);
    --*seconds;
    TxSleep(kOneSecond);
  }
  // One last test after the budget is spent, which is also the only test when it began at zero. A
  // stack found here has no seconds left for the version loop, so unless it is ring 3 the result
  // is at best state 7.
  if (!up && !stackMemory(kInetName, r.inet)) {
    ReportStackState(quiet, kStackNotLoaded);
    return kStackNotLoaded;
  }
  if (stackMemory(kMailboxName, r.mailbox)) {
    ReportStackState(quiet, kStackV11Ring3);
    return kStackV11Ring3;
  }
  if (!LoadSockets32() && !LoadSockets16()) {
    ReportStackState(quiet, kStackNoLibrary);
    return kStackNoLibrary;
  }
  if (sockInit(r) != 0) {
    ReportStackState(quiet, kStackNoSockets);
    return kStackNoSockets;
  }
  // Unlike the stack wait, this loop makes no attempt at zero seconds, so a version can be read
  // only while at least one second is left.
  while (*seconds != 0) {
    askVersion(r);
    if (r.answer[0]) return classify(r, quiet, version);
    waiting(r, quiet, "CNTRL", *seconds);
    --*seconds;
    TxSleep(kOneSecond);
  }
  ReportStackState(quiet, kStackNoSockets);
  return kStackNoSockets;
}

// seconds is a local copy that QueryStackVersion counts down, so the route loop starts with what
// the earlier waits left. The lock is held through the sleeps as well.
StackState WaitForRoute(USHORT seconds, BOOL quiet) {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  char version[kVersionTextSize];
  StackState state = QueryStackVersion(&seconds, quiet, version);
  if (state != kStackV12Ring0 && state != kStackV2Ring0) return state;
  // Read once, before the loop; states 3 and 5 guarantee that the libraries are still loaded and
  // mode32 fits them.
  r.address = r.mode32 ? r.e32.lswap(r.e32.gethostid()) : r.e16.lswap(r.e16.gethostid());
  while (!ownAddressResolves(r)) {
    waiting(r, quiet, "ROUTE", seconds);
    bool last = seconds <= 1;
    if (seconds) --seconds;
    if (last) {
      ReportStackState(quiet, kStackNoRoute);
      return kStackNoRoute;
    }
    TxSleep(kOneSecond);
  }
  ReportStackState(quiet, state);
  return state;
}

FILE *SetStackReportStream(FILE *out) {
  Routines &r = routines();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  FILE *old = r.out;
  r.out = out;
  return old;
}

}  // namespace startup
