/* The desktop shell's object calls. The shell is a process of its own (tvxshell), one per
 * emulation root, started by the first of these calls that needs it and reached through a
 * socket in $TARVEX_ROOT/run/; inside the shell process (class libraries) the calls go to
 * it directly.
 *
 * Objects have handles that stay the same for the object's life, across shell restarts;
 * handles of one object compare equal. An object has a class, a title, a location (the
 * folder it lies in), an optional object id "<...>" and the properties of its setup
 * strings. Folders are directories of the emulated drives (their title is the directory's
 * .LONGNAME); the desktop is "<DK_DESKTOP>", the hidden folder "<DK_NOWHERE>".
 *
 * Setup strings are "KEY=value;" pairs; keys match without case. A caret before ";" or
 * "^" makes it part of the value ("^;" is ";", "^^" is "^"; any other caret stands as it
 * is), so a value may hold any character: paste a title, path or parameter text into a
 * setup string with VwEscapeSetupValue. Keys the shell knows:
 *   every object: OBJECTID=<id>, TITLE=text, ICONFILE=path, NOTVISIBLE=YES|NO,
 *                 OPEN=DEFAULT|SETTINGS (opens the object once the setup is applied)
 *   DKProgram:    EXENAME=program, PARAMETERS=text (words split at blanks, double quotes
 *                 group), STARTUPDIR=path, PROGTYPE=DEFAULT|FULLSCREEN|WINDOWABLEVIO|GX,
 *                 NOAUTOCLOSE=YES|NO, MINIMIZED=YES|NO, MINWIN=DESKTOP|VIEWER|HIDE,
 *                 CCVIEW=YES|NO|DEFAULT, ASSOCFILTER=text (the association filter)
 *   DKShadow:     SHADOWID=<id> or path of the object it stands for
 * Other keys are left to the classes that read them. A known key with a bad value makes
 * the setup fail. */
#ifndef TARVEX_VWOBJ_H
#define TARVEX_VWOBJ_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* VwCreateObject flags. */
#define CO_FAILIFEXISTS 0u    /* fail when an object with the setup's OBJECTID exists */
#define CO_REPLACEIFEXISTS 1u /* destroy that object first */
#define CO_UPDATEIFEXISTS 2u  /* apply the setup to that object instead */

/* Creates an object of a registered class in a folder (object id or path). 0 on
 * failure: unknown class or class library that cannot be loaded, no such folder, an
 * existing object id with CO_FAILIFEXISTS, a setup that fails. With OPEN=DEFAULT in the
 * setup the new object is opened at once (a program object starts its program). */
HOBJECT APIENTRY VwCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation, ULONG ulFlags);
/* The object with this object id ("<...>", without case) or platform path; 0 when none. */
HOBJECT APIENTRY VwQueryObject(PCSZ pszObjectID);
/* Destroys the object (its class's dkFree). Destroying a folder destroys what lies in it
 * and removes its directory; a file object removes its file. FALSE for a bad handle. */
BOOL APIENTRY VwDestroyObject(HOBJECT hObject);
/* Applies a setup string (the class's dkSetup) and returns its result. */
BOOL APIENTRY VwSetObjectData(HOBJECT hObject, PCSZ pszSetupString);
/* Opens an object (view OPEN_DEFAULT 0 or OPEN_SETTINGS 2, as OPEN= does). */
BOOL APIENTRY VwOpenObject(HOBJECT hObject, ULONG ulView, BOOL fFlags);
/* Registers a class that a class library (module name, loaded along the layer's library
 * path when the class is first needed) provides through its "<class>NewClass" export.
 * Registrations persist. FALSE for an empty name. */
BOOL APIENTRY VwRegisterObjectClass(PCSZ pszClassName, PCSZ pszModName);
BOOL APIENTRY VwDeregisterObjectClass(PCSZ pszClassName);
/* The platform path of a file or folder object. FALSE for other objects, a bad handle or a
 * buffer too small. */
BOOL APIENTRY VwQueryObjectPath(HOBJECT hObject, PSZ pszPathName, ULONG ulSize);
/* Ends a program that a program object started (its application handle, as dkOpen gave
 * it). FALSE, and nothing happens, for 0, an unknown handle or a program that has ended. */
BOOL APIENTRY VwTerminateApp(HAPP happ);

/* Escapes a value for a setup string (";" and "^" get a caret before them). Returns the
 * size of the escaped text with its NUL; the text is written only when that fits in cb
 * bytes (buffer may be NULL with cb 0 to ask for the size). */
ULONG APIENTRY VwEscapeSetupValue(PCSZ pszValue, PSZ pszBuffer, ULONG cb);

TVX_END_C

#endif
