/* Tarvex kernel: modules (shared libraries) by name. A module name such as "FOTOLUX"
 * (without case; a trailing ".DLL" and any directory part are ignored) is the library
 * lib<name in lower case>.so, searched in the directories of TARVEX_LIBPATH (host
 * directories or platform paths separated by ';' or ':'), then in the build's lib
 * directory. Each library of the system carries an export table (txexport.h) that gives
 * its entries by ordinal and by name. */
#ifndef TARVEX_TXMODULE_H
#define TARVEX_TXMODULE_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* An entry point as TxQueryProcAddr returns it; cast it to the entry's real type with
 * TX_PFN_CAST(type, pfn), which goes through void (*)(void) so that -Wextra's
 * cast-function-type check stays quiet:
 *     ULONG (*add)(ULONG, ULONG) = TX_PFN_CAST(ULONG (*)(ULONG, ULONG), pfn); */
typedef int (*PFN)(void);
#define TX_PFN_CAST(type, pfn) ((type)(void (*)(void))(pfn))

/* Loads a module (or counts one more load of a loaded one) and gives its handle.
 * ERROR_MOD_NOT_FOUND when no library of that name is found, ERROR_BAD_FORMAT when the
 * library cannot be loaded; failName (cbFailName bytes, may be NULL/0) then receives the
 * module name. ERROR_INVALID_NAME for an empty name. */
APIRET TxLoadModule(PSZ failName, ULONG cbFailName, PCSZ moduleName, HMODULE *phmod);
/* An entry point by ordinal (ordinal != 0; name ignored) or by name (ordinal 0; names match
 * exactly). Only the module's own exports are found. ERROR_INVALID_ORDINAL for a missing
 * ordinal, ERROR_PROC_NOT_FOUND for a missing name, ERROR_INVALID_HANDLE for a bad
 * module handle. */
APIRET TxQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ name, PFN *ppfn);
/* Drops one load; the library is unloaded when the count reaches 0. */
APIRET TxFreeModule(HMODULE hmod);
/* Handle of a module that is already loaded (ERROR_MOD_NOT_FOUND otherwise). */
APIRET TxQueryModuleHandle(PCSZ moduleName, HMODULE *phmod);
/* Host path of a loaded module's library (ERROR_BAD_LENGTH when it does not fit). */
APIRET TxQueryModuleName(HMODULE hmod, ULONG cb, PCHAR buffer);

#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24
#endif

TVX_END_C

#endif
