// The REXX start and halt (tarvex/txrexx.h) over Regina's SAA interface.
#define INCL_REXXSAA
#include <pthread.h>
#include <rexxsaa.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "tarvex/txrexx.h"

namespace {

// Threads inside TxRexxStart: their host thread and nesting depth, by platform thread id.
struct MacroThread {
  pthread_t thread{};
  int depth = 0;
};
std::mutex g_lock;
std::map<unsigned long, MacroThread> g_threads;

void ignoreInterrupt(int) {}

// Before the interpreter's first start in the process installs its own handler, a SIGINT
// would end the process: one that gets through meanwhile is ignored.
void guardInterrupt() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction act {};
      act.sa_handler = ignoreInterrupt;
      sigemptyset(&act.sa_mask);
      sigaction(SIGINT, &act, nullptr);
    }
  });
}

// The interpreter's SIGINT handler reads the thread's interpreter state, which the first
// start on a thread makes: until then a halt signal would crash it. A thread's first
// TxRexxStart therefore runs an empty program first, with SIGINT blocked.
void prepareThread() {
  static thread_local bool prepared = false;
  if (prepared) return;
  prepared = true;
  char source[] = "return";
  RXSTRING instore[2] = {{sizeof source - 1, source}, {0, nullptr}};
  RXSTRING result{0, nullptr};
  short code = 0;
  RexxStart(0, nullptr, "TXPREPARE", instore, "TXREXX", RXCOMMAND, nullptr, &code, &result);
  if (result.strptr) RexxFreeMemory(result.strptr);
  if (instore[1].strptr) RexxFreeMemory(instore[1].strptr);
}

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

extern "C" {

int TxRexxHalt(unsigned long tid) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_threads.find(tid);
  if (it == g_threads.end() || it->second.depth == 0) return 0;
  return pthread_kill(it->second.thread, SIGINT) == 0 ? 1 : 0;
}

int TxRexxDepth(unsigned long tid) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_threads.find(tid);
  return it == g_threads.end() ? 0 : it->second.depth;
}

long TxRexxStart(long argc, PRXSTRING argv, const char *file, PRXSTRING instore, const char *env, long callType,
                 PRXSYSEXIT exits, short *returnCode, PRXSTRING result) {
  std::string host;
  if (file && !instore) {
    // A name that does not resolve is handed on as it is: the interpreter reports it missing.
    if (!tvx::rexx::hostPath(file, host)) host = file;
    // A directory is no macro file (the interpreter would run it as an empty program): it
    // is reported as a macro that cannot be found.
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -3;
  }
  std::vector<RXSYSEXIT> list;
  if (exits) {
    for (PRXSYSEXIT e = exits; e->sysexit_code != RXENDLST; ++e)
      if (e->sysexit_code != RXHLT) list.push_back(*e);
    list.push_back(RXSYSEXIT{nullptr, RXENDLST});
  }
  guardInterrupt();
  const unsigned long tid = tvx::rexx::threadId();
  const sigset_t set = interruptSet();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    MacroThread &t = g_threads[tid];
    if (t.depth == 0) {
      // A halt that came too late for the last macro is still pending: drop it.
      pthread_sigmask(SIG_BLOCK, &set, nullptr);
      const struct timespec none = {0, 0};
      while (sigtimedwait(&set, nullptr, &none) == SIGINT) {}
      prepareThread();
      t.thread = pthread_self();
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    ++t.depth;
  }
  const APIRET rc = RexxStart(argc, argv, file && !instore ? host.c_str() : file, instore, env, callType,
                              exits ? list.data() : nullptr, returnCode, result);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    MacroThread &t = g_threads[tid];
    if (--t.depth == 0) pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  return static_cast<long>(static_cast<int>(rc));
}

}  // extern "C"
