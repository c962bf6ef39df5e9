/* Test interface of the help manager stand-in: not for the system's own code. */
#ifndef TARVEX_VWHELPTEST_H
#define TARVEX_VWHELPTEST_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Requests so far in this process, one line each, the newest 1000 of them (after older ones
 * went, a first line "(N earlier lines not kept)"):
 *   create title="..." library="..." rc=0x0 help=0x01000012
 *   associate help=0x... window=0x...
 *   display help=0x... panel=256 library="FOTOLUX.HLP"
 *   contents help=0x...
 *   error help=0x... code=0x2007 to=0x...
 *   destroy help=0x...
 * *pcbNeeded receives the length with the NUL. tarvex.conf: help.create = fail makes
 * creation fail; help.returncode = N gives instances that report N; help.error = N makes
 * every display request fail with N (HM_ERROR to the associated window). */
APIRET APIENTRY VwTestQueryHelpLog(PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);

TVX_END_C

#endif
