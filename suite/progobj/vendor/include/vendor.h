/* The vendor library: lets a 16-bit launcher of the suite start a program and learn when
 * it has ended. RUNOBJECT creates a hidden VNDProgram object (class library "PKGRUN") in
 * <DK_NOWHERE> that the shell opens at once, which starts the program; when the program
 * ends the object posts WM_OBJECTDIED (mp1 = the program id, mp2 = 0) to the caller's
 * window, and the caller then calls OBJECTDIED. KILLOBJECT destroys an object whose
 * program still runs, which ends the program. ADDPROGTODESKTOP makes an ordinary program
 * object for a package. FILLFOLDERLISTBOX lists the desktop's folder tree.
 *
 * The table of started programs (at most VENDOR_MAX_PROGRAMS, program ids 1, 2, 3 ...
 * across every process, never reused) and the lister's cache are one copy for every
 * process that loads the library, used under the named mutex "\SEM32\VENDOR".
 *
 * Every entry is a 16-bit entry (tarvex/tx16.h): far pointers as PTR16, 16-bit results. A
 * null far pointer, or one the layer never handed out, is refused: status 1, program id 0,
 * or nothing done. */
#ifndef VENDOR_H
#define VENDOR_H

#include "folderlist.h"
#include "tarvex/tx16.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* Started programs the table keeps at one time. */
#define VENDOR_MAX_PROGRAMS 50
/* A start's setup string holds at most this many bytes with its NUL; each text a caller
 * passes is read up to this length. A start that needs more is refused (id 0). */
#define VENDOR_SETUP_ROOM 1024u

/* Program types of RUNOBJECT: PROGTYPE=FULLSCREEN, PROGTYPE=WINDOWABLEVIO; other types
 * add no PROGTYPE key. */
#define VENDOR_FULLSCREEN 1
#define VENDOR_WINDOWABLEVIO 2

/* The 16-bit entries. Texts are PSZ far pointers; pList is a FOLDERLIST far*. */
void APIENTRY16 KILLOBJECT(SHORT sProgId);        /* ordinal 1 */
USHORT APIENTRY16 FILLFOLDERLISTBOX(PTR16 pList); /* ordinal 2 */
void APIENTRY16 KILLALLOBJECTS(void);             /* ordinal 3 */
USHORT APIENTRY16 RUNOBJECT(ULONG hwnd, PTR16 pszTitle, PTR16 pszProgram, PTR16 pszParameters, PTR16 pszWorkDir,
                            PTR16 pszExtraSetup, SHORT sProgType); /* ordinal 4 */
void APIENTRY16 OBJECTDIED(SHORT sProgId);                         /* ordinal 5 */
USHORT APIENTRY16 ADDPROGTODESKTOP(PTR16 pszProgram, PTR16 pszPackage, PTR16 pszTitle,
                                   PTR16 pszLocation); /* ordinal 6 */

TVX_END_C

#endif
