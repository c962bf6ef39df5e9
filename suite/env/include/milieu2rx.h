/* REXX external functions of the environment library milieu2 (libmilieu2.so). The library
 * exports them by name and registers nothing; a REXX program registers them itself:
 *     call RxFuncAdd 'RxKluInfo', 'MILIEU2', 'RXKLUINFO'
 *     call RxFuncAdd 'RxKluSearchPath', 'MILIEU2', 'RXKLUSEARCHPATH'
 *
 * RXKLUINFO(word [, keyword [, value]]): word VER gives the mode flag's low 16 bits in
 * decimal; GET the GETINFO value of keyword; SET stores value with SETINFO and gives "0".
 * RXKLUSEARCHPATH([variable or path list], file [, previous hit [, option words ...]]):
 * the KLUSEARCHPATH result in lower case. A failing library call gives "ERROR:<code>"; a
 * malformed call returns 40 (REXX error 40).
 *
 * The types are the interpreter's own (rexxsaa.h); do not mix this header with tvxdefs.h
 * (milieu2.h) in one translation unit, since the interpreter's ULONG is wider than the
 * platform's. */
#ifndef MILIEU2RX_H
#define MILIEU2RX_H

#ifndef INCL_RXFUNC
#define INCL_RXFUNC
#endif
#include <rexxsaa.h>

#ifdef __cplusplus
extern "C" {
#endif

APIRET APIENTRY RXKLUINFO(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
APIRET APIENTRY RXKLUSEARCHPATH(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);

#ifdef __cplusplus
}
#endif

#endif
