/* Test interface of the desktop shell: not for the system's own code.
 *
 * A process that changes roots (TxTestReinitialize, as tvxtest::EmulatedRoot does) stops
 * the shell of the root it leaves, so no shell outlives its test. */
#ifndef TARVEX_VWOBJTEST_H
#define TARVEX_VWOBJTEST_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Process id of the shell of the current root, starting it when needed. */
APIRET APIENTRY VwTestShellPid(PID *ppid);
/* Stops the shell of the current root (it ends the programs it started) and waits until
 * its process has gone. NO_ERROR also when none ran. */
APIRET APIENTRY VwTestStopShell(void);

/* One object, as lines "key=value\n": handle, class, title, id, location (handle of its
 * folder, 0 for the desktop's parent), path (file objects), then "setup=" and the
 * properties as an escaped setup string, "locks=" and "uses=" (open views). *pcbNeeded
 * receives the size with the NUL; ERROR_BUFFER_OVERFLOW when it does not fit,
 * ERROR_INVALID_HANDLE for a bad handle. */
APIRET APIENTRY VwTestQueryObjectInfo(HOBJECT hobj, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);
/* Handles of a folder's contents in the order of its content walk. *pcFound: the number
 * there is (only cMax are written). */
APIRET APIENTRY VwTestListFolder(HOBJECT hFolder, HOBJECT *ahobj, ULONG cMax, PULONG pcFound);
/* A class as lines: name, module, loaded (0/1), title, style (hex), templates (0/1),
 * parent. ERROR_INVALID_NAME for a class the shell does not know. */
APIRET APIENTRY VwTestQueryClassInfo(PCSZ pszClass, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);
/* The shell's log since it started: one line per event (create, destroy, open, program
 * start and end, terminate, class load) and the object model's output (zimPrintf, trace
 * lines). */
APIRET APIENTRY VwTestQueryShellLog(PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);

TVX_END_C

#endif
