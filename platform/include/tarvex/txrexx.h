/* The REXX interpreter (Regina) for programs that host macros: a start that takes the macro
 * file by its platform path, and a halt of the macro that another thread runs.
 *
 * The interpreter's types (rexxsaa.h) clash with the platform's (tvxdefs.h), so this header
 * uses neither: include it after <rexxsaa.h> for TxRexxStart; TxRexxHalt needs no
 * interpreter type and may be declared from a source that includes the platform's headers.
 *
 * Halting. The interpreter stops a macro when its thread gets SIGINT (RexxStart returns -4);
 * a halt asked of it from another thread does nothing, and it has no halt exit (a start
 * whose exit list names one refuses to run). TxRexxStart therefore leaves RXHLT entries out
 * of the exit list, and TxRexxHalt signals the thread, only while that thread is inside
 * TxRexxStart. A signal that arrives after the thread left is absorbed: the thread keeps
 * SIGINT blocked between macros and its next start drops one that is pending, so it can
 * neither halt the next macro at once nor end the process. */
#ifndef TARVEX_TXREXX_H
#define TARVEX_TXREXX_H

#ifdef __cplusplus
extern "C" {
#endif

/* Halts the macro running on the platform thread tid (of this process): 1 when the thread
 * was inside TxRexxStart and was signalled, 0 when it runs no macro (nothing happens). */
int TxRexxHalt(unsigned long tid);

/* How many TxRexxStart calls the platform thread tid is inside (nested macros). */
int TxRexxDepth(unsigned long tid);

#ifdef RXAUTOBUFLEN
/* RexxStart with the program file named by a platform path ("C:\MACROS\TOUR.TRN", or a
 * name relative to the current directory), mapped to the host's path before the
 * interpreter sees it, and the exit list without its RXHLT entries. Results as RexxStart:
 * 0, or a negative REXX error (-3: the file cannot be found, -4: halted). */
long TxRexxStart(long argc, PRXSTRING argv, const char *file, PRXSTRING instore, const char *env, long callType,
                 PRXSYSEXIT exits, short *returnCode, PRXSTRING result);
#endif

#ifdef __cplusplus
}
#endif

#endif
