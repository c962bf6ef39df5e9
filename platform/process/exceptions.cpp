// Exception handlers: a chain of registration records per thread, walked when a processor
// exception (SIGSEGV, SIGBUS, SIGILL, SIGFPE) arrives on that thread. The host signal
// handlers are installed with the first registration; an exception that no handler takes
// goes on to whatever handled the signal before (or its default action).
#include <signal.h>
#include <ucontext.h>

#include <cstring>
#include <mutex>

#include "tarvex/txxcpt.h"
#include "tvxprocess.hpp"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction g_old[4];
std::once_flag g_installed;

// Read inside the signal handler: initial-exec TLS never allocates.
__attribute__((tls_model("initial-exec"))) thread_local PEXCEPTIONREGISTRATIONRECORD t_chain = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local int t_depth = 0;

bool live(PEXCEPTIONREGISTRATIONRECORD r) { return r && r != END_OF_CHAIN; }

void mirrorToTib() {
  if (PVOID *slot = tvx::exceptionChainSlot()) *slot = live(t_chain) ? t_chain : END_OF_CHAIN;
}

int signalIndex(int sig) {
  for (int i = 0; i < 4; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// Hands a signal that no handler took to the previous handler, or to the default action
// (the instruction faults again on return and the process ends as it would have).
void passOn(int sig, siginfo_t *info, void *uctx) {
  int i = signalIndex(sig);
  const struct sigaction &old = g_old[i];
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
    old.sa_sigaction(sig, info, uctx);
    return;
  }
  if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler) {
    old.sa_handler(sig);
    return;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (info->si_code <= 0) raise(sig);  // sent, not a fault: deliver it again
}

void fillReport(int sig, siginfo_t *info, void *uctx, EXCEPTIONREPORTRECORD &rep) {
  std::memset(&rep, 0, sizeof rep);
  switch (sig) {
    case SIGSEGV: rep.ExceptionNum = XCPT_ACCESS_VIOLATION; break;
    case SIGBUS: rep.ExceptionNum = XCPT_IN_PAGE_ERROR; break;
    case SIGILL: rep.ExceptionNum = XCPT_ILLEGAL_INSTRUCTION; break;
    default:
      rep.ExceptionNum = (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF) ? XCPT_INTEGER_DIVIDE_BY_ZERO
                                                                                      : XCPT_FLOAT_INVALID_OPERATION;
  }
  rep.cParameters = 2;
  rep.ExceptionInfo[0] = XCPT_UNKNOWN_ACCESS;
  rep.ExceptionInfo[1] = reinterpret_cast<uintptr_t>(info->si_addr);
#if defined(__x86_64__)
  auto *uc = static_cast<ucontext_t *>(uctx);
  rep.ExceptionAddress = reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]);
  if (sig == SIGSEGV)
    rep.ExceptionInfo[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
#else
  (void)uctx;
  rep.ExceptionAddress = info->si_addr;
#endif
}

void onSignal(int sig, siginfo_t *info, void *uctx) {
  if (!live(t_chain)) {
    passOn(sig, info, uctx);
    return;
  }
  EXCEPTIONREPORTRECORD rep;
  fillReport(sig, info, uctx, rep);
  if (t_depth > 0) rep.fHandlerFlags |= EH_NESTED_CALL;
  CONTEXTRECORD ctx{uctx};
  ++t_depth;
  for (PEXCEPTIONREGISTRATIONRECORD r = t_chain; live(r); r = r->prev_structure) {
    if (!r->ExceptionHandler) continue;
    if (r->ExceptionHandler(&rep, r, &ctx, nullptr) == XCPT_CONTINUE_EXECUTION) {
      --t_depth;
      return;
    }
  }
  --t_depth;
  passOn(sig, info, uctx);
}

void install() {
  for (int i = 0; i < 4; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = &onSignal;
    sigemptyset(&sa.sa_mask);
    // No deferral: a handler may leave by siglongjmp without restoring the mask.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigaction(kSignals[i], &sa, &g_old[i]);
  }
}

bool inChain(PEXCEPTIONREGISTRATIONRECORD rec) {
  for (PEXCEPTIONREGISTRATIONRECORD r = t_chain; live(r); r = r->prev_structure)
    if (r == rec) return true;
  return false;
}

}  // namespace

extern "C" {

APIRET TxSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record) {
  if (!record || record == END_OF_CHAIN) return ERROR_INVALID_PARAMETER;
  std::call_once(g_installed, install);
  if (inChain(record)) return ERROR_INVALID_PARAMETER;
  record->prev_structure = live(t_chain) ? t_chain : END_OF_CHAIN;
  t_chain = record;
  mirrorToTib();
  return NO_ERROR;
}

APIRET TxUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record) {
  if (!record || !inChain(record)) return ERROR_INVALID_PARAMETER;
  t_chain = record->prev_structure;
  t_depth = 0;
  mirrorToTib();
  return NO_ERROR;
}

APIRET TxUnwindException(PEXCEPTIONREGISTRATIONRECORD target, PVOID targetIP, PEXCEPTIONREPORTRECORD report) {
  if (targetIP) return ERROR_INVALID_PARAMETER;
  if (target && target != END_OF_CHAIN && !inChain(target)) return ERROR_INVALID_PARAMETER;
  EXCEPTIONREPORTRECORD unwind{};
  unwind.ExceptionNum = XCPT_UNWIND;
  EXCEPTIONREPORTRECORD rep = report ? *report : unwind;
  rep.fHandlerFlags |= EH_UNWINDING;
  if (!target || target == END_OF_CHAIN) rep.fHandlerFlags |= EH_EXIT_UNWIND;
  while (live(t_chain) && t_chain != target) {
    PEXCEPTIONREGISTRATIONRECORD r = t_chain;
    t_chain = r->prev_structure;  // unlinked before its handler runs: it is not called twice
    if (r->ExceptionHandler) r->ExceptionHandler(&rep, r, nullptr, nullptr);
  }
  t_depth = 0;
  mirrorToTib();
  return NO_ERROR;
}

APIRET TxRaiseException(PEXCEPTIONREPORTRECORD report) {
  if (!report) return ERROR_INVALID_PARAMETER;
  EXCEPTIONREPORTRECORD rep = *report;
  if (t_depth > 0) rep.fHandlerFlags |= EH_NESTED_CALL;
  ++t_depth;
  for (PEXCEPTIONREGISTRATIONRECORD r = t_chain; live(r); r = r->prev_structure) {
    if (r->ExceptionHandler && r->ExceptionHandler(&rep, r, nullptr, nullptr) == XCPT_CONTINUE_EXECUTION) {
      --t_depth;
      return NO_ERROR;
    }
  }
  --t_depth;
  return ERROR_INVALID_FUNCTION;
}

}  // extern "C"
