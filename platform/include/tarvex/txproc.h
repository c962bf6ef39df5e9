/* Tarvex kernel: processes, exit codes, the command processor and the program entry.
 *
 * Exit codes are 16-bit. A program started through the layer (TxExecPgm, TxRunCommand,
 * TxSystem or the command processor tvxcmd) reports its whole code to its parent through
 * the layer, also above 255 (in a Linux shell only the low 8 bits show). A code of -1
 * reads as 0xFFFF.
 *
 * Every program of the system has its main function written with TX_MAIN:
 *
 *     #include "tarvex/tx.h"
 *     TX_MAIN(argc, argv) {
 *       ...
 *       return 5033;    // or exit(5033), or TxExit(EXIT_PROCESS, 5033)
 *     }
 *
 * TX_MAIN defines main(): it starts the layer (the main thread becomes thread 1), runs the
 * body and ends the process with the body's result as its 16-bit exit code. exit() with a
 * code from anywhere in the program reports that code the same way. */
#ifndef TARVEX_TXPROC_H
#define TARVEX_TXPROC_H

#include "tarvex/txthread.h"
#include "tvxdefs.h"

TVX_BEGIN_C

#ifndef ERROR_INVALID_PROCID
#define ERROR_INVALID_PROCID 303
#endif
#ifndef ERROR_CHILD_NOT_COMPLETE
#define ERROR_CHILD_NOT_COMPLETE 129
#endif
#ifndef ERROR_NO_CHILD_PROCESS
#define ERROR_NO_CHILD_PROCESS 128
#endif

/* Starts the layer for a program and runs body(argc, argv); the result (16 bits) is the
 * exit code. Used by TX_MAIN. */
int TxMainEntry(int argc, char **argv, int (*body)(int, char **));

#define TX_MAIN(argcName, argvName)                                                                     \
  static int tvx_program_main(int argcName, char **argvName);                                           \
  int main(int tvx_argc, char **tvx_argv) { return TxMainEntry(tvx_argc, tvx_argv, tvx_program_main); } \
  static int tvx_program_main(int argcName, char **argvName)

/* How a child ended. */
#define TC_EXIT 0u /* normal end; codeResult = its 16-bit exit code */
#define TC_HARDERROR 1u
#define TC_TRAP 2u        /* ended by a processor exception (codeResult = host signal) */
#define TC_KILLPROCESS 3u /* killed (codeResult = host signal) */
#define TC_EXCEPTION 4u

typedef struct _RESULTCODES {
  ULONG codeTerminate; /* TC_*; for EXEC_ASYNC / EXEC_ASYNCRESULT: the child's process id */
  ULONG codeResult;
} RESULTCODES, *PRESULTCODES;

#define EXEC_SYNC 0u        /* wait for the child; its end in *pres */
#define EXEC_ASYNC 1u       /* do not wait; the child's end is not kept */
#define EXEC_ASYNCRESULT 2u /* do not wait; TxWaitChild collects the end */

/* Starts a program with an argument vector; nothing is parsed by a shell.
 * program: a platform path ("C:\BIN\TOOL", "TOOL.EXE" relative to the current directory),
 * or a bare name searched in the current directory, along the platform PATH (TxScanEnv),
 * then in the build's bin directory; names match without case and a trailing ".EXE" or
 * ".COM" is ignored. NULL takes argv[0]. argv: the program's arguments, argv[0] first, ended
 * by NULL (NULL: the program name alone). envp: "NAME=value" strings ended by NULL, or NULL
 * for the caller's environment. The child starts in the caller's current directory.
 * failName receives the program name when it cannot be started (ERROR_FILE_NOT_FOUND,
 * ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT). */
APIRET TxExecPgm(PCHAR failName, LONG cbFailName, ULONG flags, const char *const *argv, const char *const *envp,
                 PRESULTCODES pres, PCSZ program);

#define DCWA_PROCESS 0u
#define DCWA_PROCESSTREE 1u
/* Waits for a child started with EXEC_ASYNCRESULT (pid 0 = any such child). option:
 * DCWW_WAIT or DCWW_NOWAIT (ERROR_CHILD_NOT_COMPLETE while it runs).
 * ERROR_WAIT_NO_CHILDREN when there is no such child. */
APIRET TxWaitChild(ULONG action, ULONG option, PRESULTCODES pres, PPID ppidEnded, PID pid);
/* Ends a child process (SIGTERM, then SIGKILL). ERROR_INVALID_PROCID for an unknown pid. */
APIRET TxKillProcess(ULONG action, PID pid);

/* Host path of the program a name would start (see TxExecPgm), for callers that must
 * know. ERROR_FILE_NOT_FOUND when none. */
APIRET TxSearchProgram(PCSZ program, PCHAR buffer, ULONG cb);

/* ---- The command processor ----
 * COMSPEC names it (default: the build's tvxcmd). It runs the built-ins COPY and DEL on
 * platform paths, the mount/umount stand-ins, and other programs as TxExecPgm finds them. */

/* Runs one command, given as an argument vector (argv[0] is the command), through the
 * command processor and waits. Result: the command's 16-bit exit code, or -1 when the
 * processor could not be started. */
LONG TxRunCommand(const char *const *argv);
/* Runs one command line through the command processor and waits. The processor splits the
 * line into blank-separated words (double quotes group a word); no host shell ever sees
 * it. Result as TxRunCommand. */
LONG TxSystem(PCSZ commandLine);

TVX_END_C

#endif
