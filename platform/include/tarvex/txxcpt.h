/* Tarvex kernel: exception handlers. Each thread has a chain of registration records, most
 * recent first. A processor exception (host SIGSEGV, SIGBUS, SIGILL, SIGFPE) on a thread
 * becomes an exception report walked through that thread's chain: each handler may answer
 * XCPT_CONTINUE_SEARCH (next handler), XCPT_CONTINUE_EXECUTION (retry the faulting
 * instruction) or leave for good by jumping to a saved context (siglongjmp). When no
 * handler takes it, the signal takes its ordinary course.
 *
 * The usual guarded frame:
 *
 *     typedef struct { EXCEPTIONREGISTRATIONRECORD reg; sigjmp_buf jmp; } GUARD;
 *     static ULONG handler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD reg,
 *                          PCONTEXTRECORD ctx, PVOID) {
 *       if (rep->fHandlerFlags & (EH_UNWINDING | EH_NESTED_CALL)) return XCPT_CONTINUE_SEARCH;
 *       if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION) return XCPT_CONTINUE_SEARCH;
 *       TxUnwindException(reg, NULL, rep);      // handlers above this record
 *       siglongjmp(((GUARD *)reg)->jmp, 1);
 *     }
 *     GUARD g = {{NULL, handler}};
 *     if (sigsetjmp(g.jmp, 1)) { TxUnsetExceptionHandler(&g.reg); return 0xFFFE; }
 *     TxSetExceptionHandler(&g.reg);
 *     ... work ...
 *     TxUnsetExceptionHandler(&g.reg);
 *
 * TxUnsetExceptionHandler of a record that a jump has already left unlinks it and the
 * records above it. */
#ifndef TARVEX_TXXCPT_H
#define TARVEX_TXXCPT_H

#include <setjmp.h>
#include "tvxdefs.h"

TVX_BEGIN_C

/* Handler answers. */
#define XCPT_CONTINUE_SEARCH 0x00000000u
#define XCPT_CONTINUE_EXECUTION 0xFFFFFFFFu
#define XCPT_CONTINUE_STOP 0x00716668u

/* Handler flags. */
#define EH_NONCONTINUABLE 0x01u
#define EH_UNWINDING 0x02u
#define EH_EXIT_UNWIND 0x04u
#define EH_STACK_INVALID 0x08u
#define EH_NESTED_CALL 0x10u

/* Exception numbers. */
#define XCPT_ACCESS_VIOLATION 0xC0000005u        /* SIGSEGV; info[0] = kind, info[1] = address */
#define XCPT_IN_PAGE_ERROR 0xC0000006u           /* SIGBUS; info[1] = address */
#define XCPT_ILLEGAL_INSTRUCTION 0xC000001Cu     /* SIGILL */
#define XCPT_INTEGER_DIVIDE_BY_ZERO 0xC000009Bu  /* SIGFPE, integer */
#define XCPT_FLOAT_INVALID_OPERATION 0xC0000093u /* SIGFPE, floating point */
#define XCPT_UNWIND 0xC0000026u
#define XCPT_USER 0xE0000000u /* first number for TxRaiseException */

/* Kinds of access in info[0] of an access violation. */
#define XCPT_UNKNOWN_ACCESS 0x00000000u
#define XCPT_READ_ACCESS 0x00000001u
#define XCPT_WRITE_ACCESS 0x00000002u

#define EXCEPTION_MAXIMUM_PARAMETERS 4

typedef struct _EXCEPTIONREPORTRECORD {
  ULONG ExceptionNum;
  ULONG fHandlerFlags;
  struct _EXCEPTIONREPORTRECORD *NestedExceptionReportRecord;
  PVOID ExceptionAddress; /* instruction that faulted */
  ULONG cParameters;
  uintptr_t ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTIONREPORTRECORD, *PEXCEPTIONREPORTRECORD;

/* The processor context of the exception: the host's ucontext_t. */
typedef struct _CONTEXTRECORD {
  PVOID hostContext;
} CONTEXTRECORD, *PCONTEXTRECORD;

struct _EXCEPTIONREGISTRATIONRECORD;
typedef ULONG (*ERR)(PEXCEPTIONREPORTRECORD report, struct _EXCEPTIONREGISTRATIONRECORD *registration,
                     PCONTEXTRECORD context, PVOID dispatcherContext);

typedef struct _EXCEPTIONREGISTRATIONRECORD {
  struct _EXCEPTIONREGISTRATIONRECORD *prev_structure; /* set by the layer */
  ERR ExceptionHandler;
} EXCEPTIONREGISTRATIONRECORD, *PEXCEPTIONREGISTRATIONRECORD;

#define END_OF_CHAIN ((PEXCEPTIONREGISTRATIONRECORD)(intptr_t)-1)

/* Links a record at the head of the calling thread's chain. */
APIRET TxSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record);
/* Unlinks the record (and every record above it). ERROR_INVALID_PARAMETER when the record
 * is not in the calling thread's chain. */
APIRET TxUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record);
/* Calls the handlers above target (all of them for NULL) with EH_UNWINDING and the report
 * (or an XCPT_UNWIND report for NULL) and unlinks them. targetIP must be NULL: the caller
 * resumes itself, normally by siglongjmp to its saved context. */
APIRET TxUnwindException(PEXCEPTIONREGISTRATIONRECORD target, PVOID targetIP, PEXCEPTIONREPORTRECORD report);
/* Walks the calling thread's chain with a software exception (ExceptionNum from XCPT_USER
 * up). NO_ERROR when a handler answered XCPT_CONTINUE_EXECUTION, ERROR_INVALID_FUNCTION
 * when none took it; a handler may also leave by a jump. */
APIRET TxRaiseException(PEXCEPTIONREPORTRECORD report);

TVX_END_C

#endif
