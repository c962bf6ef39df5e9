// Exception handlers: a guarded read of an unmapped page comes back through the handler's
// path; the chain is per thread, walked most recent first, and unwound on request.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <sys/mman.h>

#include <vector>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Exercises exception handlers with real faults on inaccessible pages and with raised software
// exceptions. Registration records are linked to the calling thread's chain, and handlers run from
// the newest record until one resumes execution or jumps away. Guard ties a record to a jump
// buffer: guardHandler casts the record pointer back to its Guard, so reg must stay the first
// member. Whoever links a record has to unlink it before its stack frame ends, unless an unwind
// has already done so.
struct Guard {
  EXCEPTIONREGISTRATIONRECORD reg;
  sigjmp_buf jmp;
  ULONG seenNum;
  uintptr_t seenAddr;
  uintptr_t seenKind;
};

std::vector<std::string> g_log;

ULONG guardHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD reg, PCONTEXTRECORD, PVOID) {
  // Unwinding and nested calls are declined, so the jump below is taken only while a handler is
  // being searched for.
  if (rep->fHandlerFlags & (EH_UNWINDING | EH_NESTED_CALL)) return XCPT_CONTINUE_SEARCH;
  if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION) return XCPT_CONTINUE_SEARCH;
  auto *g = reinterpret_cast<Guard *>(reg);
  g->seenNum = rep->ExceptionNum;
  g->seenAddr = rep->ExceptionInfo[1];
  g->seenKind = rep->ExceptionInfo[0];
  // Unwinding must come before the jump: handlers linked after reg get their unwind call while
  // their frames still exist, and their records leave the chain. The record reg itself stays
  // linked, so the code at the jump's target unsets it.
  TxUnwindException(reg, nullptr, rep);
  siglongjmp(g->jmp, 1);
}

// Reads through p inside a guarded frame: the value, or 0xFFFE after an access violation.
ULONG guardedRead(const volatile ULONG *p, Guard &g) {
  // Clears what an earlier read left behind, so a Guard can be used again and its seen fields
  // belong to this read alone.
  g = Guard{};
  g.reg.ExceptionHandler = guardHandler;
  // Returns 0 when first called and 1 after the handler's jump. The second argument saves the
  // signal mask, so a jump out of a signal handler restores it; a fault signal left blocked would
  // spoil the next guarded read.
  if (sigsetjmp(g.jmp, 1)) {
    TxUnsetExceptionHandler(&g.reg);
    return 0xFFFE;
  }
  TxSetExceptionHandler(&g.reg);
  // The volatile access keeps the compiler from dropping the read or moving it out from between
  // the two calls.
  ULONG v = *p;
  TxUnsetExceptionHandler(&g.reg);
  return v;
}

// PROT_NONE keeps the address range reserved while making every access fault, so nothing else can
// be mapped there during the test.
struct Page {
  Page() { p = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
  ~Page() { ::munmap(p, 4096); }
  void *p;
};

TEST(Exceptions, GuardedReadOfAnUnmappedPageTakesTheHandlersPath) {
  tvxtest::EmulatedRoot root;
  Page page;
  Guard g;
  auto *bad = reinterpret_cast<const volatile ULONG *>(static_cast<char *>(page.p) + 8);
  EXPECT_EQ(guardedRead(bad, g), 0xFFFEu);
  EXPECT_EQ(g.seenNum, XCPT_ACCESS_VIOLATION);
  EXPECT_EQ(g.seenAddr, reinterpret_cast<uintptr_t>(bad));
  EXPECT_EQ(g.seenKind, XCPT_READ_ACCESS);
  PTIB tib = nullptr;
  TxGetInfoBlocks(&tib, nullptr);
  EXPECT_EQ(tib->tib_pexchain, END_OF_CHAIN) << "the record was unlinked";
  // The guard can be used again, and a good read passes through.
  ULONG good = 1234;
  EXPECT_EQ(guardedRead(&good, g), 1234u);
  EXPECT_EQ(guardedRead(bad, g), 0xFFFEu);
}

// Never takes the exception; it logs which of the two passes called it, so the test can check
// their order.
ULONG declineHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID) {
  g_log.push_back((rep->fHandlerFlags & EH_UNWINDING) ? "inner unwind" : "inner declines");
  return XCPT_CONTINUE_SEARCH;
}

TEST(Exceptions, InnerHandlersRunFirstAndAreUnwoundByTheOneThatTakesIt) {
  tvxtest::EmulatedRoot root;
  Page page;
  g_log.clear();
  Guard outer{};
  outer.reg.ExceptionHandler = guardHandler;
  EXCEPTIONREGISTRATIONRECORD inner{nullptr, declineHandler};
  ULONG result = 0;
  if (sigsetjmp(outer.jmp, 1)) {
    result = 0xFFFE;
  } else {
    ASSERT_EQ(TxSetExceptionHandler(&outer.reg), NO_ERROR);
    ASSERT_EQ(TxSetExceptionHandler(&inner), NO_ERROR);
    PTIB tib = nullptr;
    TxGetInfoBlocks(&tib, nullptr);
    EXPECT_EQ(tib->tib_pexchain, &inner);
    // This read never completes. The inner handler declines, then guardHandler unwinds it and
    // jumps back to the sigsetjmp above, where result is set.
    result = *static_cast<volatile ULONG *>(page.p);
  }
  EXPECT_EQ(result, 0xFFFEu);
  EXPECT_EQ((std::vector<std::string>{"inner declines", "inner unwind"}), g_log);
  EXPECT_EQ(TxUnsetExceptionHandler(&inner), ERROR_INVALID_PARAMETER) << "already unwound";
  EXPECT_EQ(TxUnsetExceptionHandler(&outer.reg), NO_ERROR);
}

ULONG fixPage(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID) {
  if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION || (rep->fHandlerFlags & EH_UNWINDING)) return XCPT_CONTINUE_SEARCH;
  // mprotect needs a page-aligned address, so the low 12 bits are cleared: a fault at 0x1200C
  // gives 0x12000.
  void *page = reinterpret_cast<void *>(rep->ExceptionInfo[1] & ~static_cast<uintptr_t>(4095));
  ::mprotect(page, 4096, PROT_READ | PROT_WRITE);
  // The faulting instruction runs again, which only helps because the page has just been made
  // accessible; otherwise it would fault once more.
  return XCPT_CONTINUE_EXECUTION;
}

TEST(Exceptions, ContinueExecutionRetriesTheAccess) {
  tvxtest::EmulatedRoot root;
  Page page;
  EXCEPTIONREGISTRATIONRECORD rec{nullptr, fixPage};
  ASSERT_EQ(TxSetExceptionHandler(&rec), NO_ERROR);
  auto *p = static_cast<volatile ULONG *>(page.p);
  p[3] = 55;  // a write fault, fixed by the handler
  EXPECT_EQ(p[3], 55u);
  EXPECT_EQ(TxUnsetExceptionHandler(&rec), NO_ERROR);
}

struct ThreadChain {
  PVOID chainSeen = nullptr;
};

void lookAtChain(void *p) {
  PTIB tib = nullptr;
  TxGetInfoBlocks(&tib, nullptr);
  static_cast<ThreadChain *>(p)->chainSeen = tib->tib_pexchain;
}

TEST(Exceptions, EachThreadHasItsOwnChain) {
  tvxtest::EmulatedRoot root;
  EXCEPTIONREGISTRATIONRECORD rec{nullptr, declineHandler};
  ASSERT_EQ(TxSetExceptionHandler(&rec), NO_ERROR);
  ThreadChain other;
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, lookAtChain, &other, CREATE_READY, 0), NO_ERROR);
  // The thread writes into a local of this test, so it must have ended before chainSeen is read or
  // the local goes away.
  TxWaitThread(&t, DCWW_WAIT);
  EXPECT_NE(other.chainSeen, &rec);
  EXPECT_EQ(TxUnsetExceptionHandler(&rec), NO_ERROR);
}

ULONG takeUserException(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID) {
  return rep->ExceptionNum == XCPT_USER + 1 ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

TEST(Exceptions, SoftwareExceptionsWalkTheChain) {
  tvxtest::EmulatedRoot root;
  EXCEPTIONREPORTRECORD rep{};
  rep.ExceptionNum = XCPT_USER + 1;
  EXPECT_EQ(TxRaiseException(&rep), static_cast<APIRET>(ERROR_INVALID_FUNCTION)) << "no handler";
  EXCEPTIONREGISTRATIONRECORD rec{nullptr, takeUserException};
  ASSERT_EQ(TxSetExceptionHandler(&rec), NO_ERROR);
  EXPECT_EQ(TxRaiseException(&rep), NO_ERROR);
  // The handler takes only XCPT_USER + 1. This number falls off the end of the chain and gives the
  // same code as having no handler.
  rep.ExceptionNum = XCPT_USER + 2;
  EXPECT_EQ(TxRaiseException(&rep), static_cast<APIRET>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(TxSetExceptionHandler(&rec), ERROR_INVALID_PARAMETER) << "already linked";
  EXPECT_EQ(TxUnsetExceptionHandler(&rec), NO_ERROR);
}

}  // namespace
