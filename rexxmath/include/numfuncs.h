/* REXX math functions (libnumfuncs.so): external functions for the REXX interpreter.
 *
 * A REXX program loads the package with
 *     call RxFuncAdd 'MathLoadFuncs', 'NUMFUNCS', 'MathLoadFuncs'
 *     call MathLoadFuncs            -- or MathLoadFuncs('quiet') for no banner
 * which registers pi, e, acos, asin, atan, ceil, cos, cosh, exp, floor, log, log10, sin,
 * sinh, sqrt, tan, tanh, pow and MathDropFuncs. MathDropFuncs deregisters them all.
 *
 * Every entry follows the interpreter's external-function convention and returns 0 for a
 * valid call or 40 for an incorrect one (REXX error 40). The types are the interpreter's
 * own (rexxsaa.h); do not mix this header with tvxdefs.h in one translation unit, since the
 * interpreter's ULONG is wider than the platform's. */
#ifndef NUMFUNCS_H
#define NUMFUNCS_H

#ifndef INCL_RXFUNC
#define INCL_RXFUNC
#endif
#include <rexxsaa.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the package's functions with library "NUMFUNCS"; at most one argument, whose
 * first character Q (any case) leaves out the banner. */
APIRET APIENTRY MATHLOADFUNCS(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
/* Deregisters MathLoadFuncs and every function the loader registered. */
APIRET APIENTRY MATHDROPFUNCS(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
/* pi() and e(). */
APIRET APIENTRY MATHFUNCTION0(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
/* acos, asin, atan, ceil, cos, cosh, exp, floor, log, log10, sin, sinh, sqrt, tan, tanh. */
APIRET APIENTRY MATHFUNCTION1(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
/* pow(x, y). */
APIRET APIENTRY MATHFUNCTION2(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
/* Not registered by the loader; returns an empty result and does nothing else. */
APIRET APIENTRY MATHDIE(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);

#ifdef __cplusplus
}
#endif

#endif
