/* Tarvex kernel: threads, priorities, information blocks, semaphores and the critical
 * section. Thread ids are small numbers within the process: 1 is the main thread, a new
 * thread gets the lowest free id, and an id is free again once its thread has ended. */
#ifndef TARVEX_TXTHREAD_H
#define TARVEX_TXTHREAD_H

#include "tvxdefs.h"

TVX_BEGIN_C

typedef TID *PTID;
typedef PID *PPID;
typedef HEV *PHEV;
typedef HMTX *PHMTX;

#ifndef ERROR_ALREADY_POSTED
#define ERROR_ALREADY_POSTED 299
#endif
#ifndef ERROR_ALREADY_RESET
#define ERROR_ALREADY_RESET 300
#endif
#ifndef ERROR_SEM_BUSY
#define ERROR_SEM_BUSY 301
#endif
#ifndef ERROR_INVALID_THREADID
#define ERROR_INVALID_THREADID 309
#endif
#ifndef ERROR_CRITSEC_OVERFLOW
#define ERROR_CRITSEC_OVERFLOW 311
#endif
#ifndef ERROR_CRITSEC_UNDERFLOW
#define ERROR_CRITSEC_UNDERFLOW 312
#endif
#ifndef ERROR_INVALID_PRIORITY
#define ERROR_INVALID_PRIORITY 307
#endif
#ifndef ERROR_INVALID_PROCID
#define ERROR_INVALID_PROCID 303
#endif
#ifndef ERROR_MAX_THRDS_REACHED
#define ERROR_MAX_THRDS_REACHED 164
#endif
#ifndef ERROR_THREAD_NOT_TERMINATED
#define ERROR_THREAD_NOT_TERMINATED 405
#endif

/* ---- Threads ---- */

/* Thread routine: receives the argument given at the start. */
typedef void (*PFNTHREAD)(PVOID arg);

#define CREATE_READY 0x0000u
#define CREATE_SUSPENDED 0x0001u
#define STACK_SPARSE 0x0000u
#define STACK_COMMITTED 0x0002u

/* Stacks are never smaller than this, whatever size is asked for: callers start threads
 * with 4 KB that then run the REXX interpreter or a message box. */
#define TX_MIN_THREAD_STACK (1024u * 1024u)
/* At most this many threads live at once in a process (ids 1 .. TX_MAX_THREADS). */
#define TX_MAX_THREADS 4095u

/* Starts a thread running pfn(arg) with a stack of at least cbStack bytes (see
 * TX_MIN_THREAD_STACK). flags: CREATE_READY or CREATE_SUSPENDED (runs after
 * TxResumeThread). The new thread's id goes to *ptid. */
APIRET TxCreateThread(PTID ptid, PFNTHREAD pfn, PVOID arg, ULONG flags, ULONG cbStack);
/* The run-time library's thread start: the new thread's id, or -1 when it cannot start.
 * stackBottom is ignored (the layer allocates the stack). */
int TxBeginThread(void (*start)(void *), void *stackBottom, unsigned cbStack, void *arg);
/* Lets a thread started with CREATE_SUSPENDED run. */
APIRET TxResumeThread(TID tid);

#define DCWW_WAIT 0u
#define DCWW_NOWAIT 1u
/* Waits for a thread of the process to end. *ptid: the thread, or 0 for any thread started
 * through the layer; out: the thread that ended. A thread that has already ended counts as
 * ended until a new thread takes its id; a wait for any thread answers first with one that
 * ended before the call and that no wait has answered for yet (each end is answered once,
 * the oldest first). DCWW_NOWAIT answers
 * ERROR_THREAD_NOT_TERMINATED at once while it runs. The calling thread and the main thread
 * cannot be waited for (ERROR_INVALID_THREADID). */
APIRET TxWaitThread(PTID ptid, ULONG option);
/* Ends the calling thread (EXIT_THREAD) or the process (EXIT_PROCESS, result = exit code;
 * see txproc.h). Ending the main thread with EXIT_THREAD ends the process. */
#define EXIT_THREAD 0u
#define EXIT_PROCESS 1u
__attribute__((noreturn)) void TxExit(ULONG action, ULONG result);
/* The calling thread's id (1 = main). Threads not started through the layer get an id on
 * their first call. */
TID TxQueryThreadId(void);
/* Process id of the calling process (the host's process id). */
PID TxQueryProcessId(void);

/* ---- Priorities ----
 * A priority is kept per thread as class and level (0..31) and is queryable; the host
 * scheduler is not changed. A delta is added to the level and clamped to 0..31. */
#define PRTYS_PROCESS 0u
#define PRTYS_PROCESSTREE 1u
#define PRTYS_THREAD 2u
#define PRTYC_NOCHANGE 0u
#define PRTYC_IDLETIME 1u
#define PRTYC_REGULAR 2u
#define PRTYC_TIMECRITICAL 3u
#define PRTYC_FOREGROUNDSERVER 4u
#define PRTYD_MINIMUM (-31)
#define PRTYD_MAXIMUM 31
/* scope PRTYS_THREAD: id is a thread id of this process (0 = the calling thread);
 * PRTYS_PROCESS / PRTYS_PROCESSTREE: id 0 or the own process id, every thread of the
 * process changes. A new class sets the level to 0 before the delta is applied. */
APIRET TxSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id);
/* Priority of a thread (0 = the calling thread) as class << 8 | level. */
APIRET TxQueryPriority(TID tid, PULONG pulPriority);

/* ---- Information blocks ---- */
typedef struct _TIB2 {
  ULONG tib2_ultid; /* thread id */
  ULONG tib2_ulpri; /* priority: class << 8 | level */
  ULONG tib2_version;
  USHORT tib2_usMCCount; /* critical-section nesting of this thread */
  USHORT tib2_fMCForceFlag;
} TIB2;
typedef struct _TIB {
  PVOID tib_pexchain;    /* head of the thread's exception-handler chain (txxcpt.h) */
  PVOID tib_pstack;      /* stack base (lowest address) */
  PVOID tib_pstacklimit; /* stack end */
  TIB2 *tib_ptib2;
  ULONG tib_version;
  ULONG tib_ordinal; /* thread id */
} TIB, *PTIB;
typedef struct _PIB {
  ULONG pib_ulpid;  /* process id */
  ULONG pib_ulppid; /* parent's process id */
  ULONG pib_hmte;   /* module handle of the executable (0) */
  PCHAR pib_pchcmd; /* program path, NUL, then the arguments separated by blanks, NUL NUL */
  PCHAR pib_pchenv; /* environment: NAME=value strings, each NUL-ended, then NUL */
  ULONG pib_flstatus;
  ULONG pib_ultype; /* 2 = windowable text program */
} PIB, *PPIB;
/* The calling thread's and the process's information blocks (either pointer may be NULL).
 * The blocks stay valid while the thread (the process) lives. */
APIRET TxGetInfoBlocks(PTIB *pptib, PPIB *pppib);

/* ---- Semaphores ----
 * Event semaphores and unnamed mutexes belong to the process; a named mutex ("\SEM32\...")
 * is one for every process of the emulation root, opened by name in any of them (one
 * handle per process). A named event is seen by the threads of its process only. Without
 * a name a semaphore is opened by its handle. Names match without case and name either an
 * event or a mutex (ERROR_DUPLICATE_NAME). Flags: DC_SEM_SHARED is accepted. Each open
 * counts; the semaphore goes when the last open is closed (a named mutex: in every process
 * that opened it, or when those processes have ended). */
#define DC_SEM_SHARED 0x01u
#define SEM_INDEFINITE_WAIT 0xFFFFFFFFu
#define SEM_IMMEDIATE_RETURN 0u

/* Event semaphores: posted (set) or reset; a post wakes every waiter. The post count
 * counts the posts since the last reset. Post on a posted semaphore: ERROR_ALREADY_POSTED
 * (the count still rises). Reset on a reset one: ERROR_ALREADY_RESET. A wait that times out:
 * ERROR_TIMEOUT. Closing while threads wait: ERROR_SEM_BUSY. Time-outs are real time. */
APIRET TxCreateEventSem(PCSZ name, PHEV phev, ULONG flags, BOOL fPosted);
/* By name (name non-NULL) or by the handle in *phev (name NULL). */
APIRET TxOpenEventSem(PCSZ name, PHEV phev);
APIRET TxCloseEventSem(HEV hev);
APIRET TxPostEventSem(HEV hev);
APIRET TxResetEventSem(HEV hev, PULONG pulPostCt);
APIRET TxWaitEventSem(HEV hev, ULONG msTimeout);
APIRET TxQueryEventSem(HEV hev, PULONG pulPostCt);

/* Mutex semaphores: owned by one thread; the owner's requests are counted (recursive) and
 * each needs a release. A release by another thread: ERROR_NOT_OWNER. A request times out
 * with ERROR_TIMEOUT. When the owner (its thread, or for a named mutex its process) ends
 * without releasing, the next request gets the mutex with ERROR_SEM_OWNER_DIED. Closing
 * the process's last open of a mutex that one of its threads owns or awaits:
 * ERROR_SEM_BUSY. */
APIRET TxCreateMutexSem(PCSZ name, PHMTX phmtx, ULONG flags, BOOL fOwned);
APIRET TxOpenMutexSem(PCSZ name, PHMTX phmtx);
APIRET TxCloseMutexSem(HMTX hmtx);
APIRET TxRequestMutexSem(HMTX hmtx, ULONG msTimeout);
APIRET TxReleaseMutexSem(HMTX hmtx);
/* Owner (0, 0 when unowned) and request count. */
APIRET TxQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount);

/* ---- The process-wide critical section ----
 * Enter/exit nest per thread; while one thread is inside, other threads that enter wait.
 * Exit without enter: ERROR_CRITSEC_UNDERFLOW. */
APIRET TxEnterCritSec(void);
APIRET TxExitCritSec(void);

TVX_END_C

#endif
