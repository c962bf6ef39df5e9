/* The oblaunch library: the desktop shell class OBLAUNCH. The shell loads the library by
 * the module name "OBLAUNCH" when the class is registered
 * (VwRegisterObjectClass("OBLAUNCH", "OBLAUNCH")) and builds the class through
 * OBLAUNCHNewClass. One hidden instance, <KELP_OBLAUNCH_SERV> in <DK_NOWHERE>, is driven by
 * runitems through setup strings (startup/launchsetup.h holds their keys):
 *
 *   OPENOBJECT=name     opens the object with that id or path, else every object below the
 *                       desktop (and the desktop itself) titled exactly so
 *   OPENCONTENTS=YES    opens what the found folders hold instead of the folders
 *   OPENSETTINGS=YES    opens settings views instead of default views
 *   WAITFORTCPIP=YES    holds program objects whose association filter holds "TCPIP" back
 *                       until the TCP/IP stack is up (at most TIMEOUT seconds, default 300)
 *   QDESKTOP=address    without OPENOBJECT: writes the desktop folder's path into the
 *                       asker's gettable shared block at that address (OBLAUNCHANSWER)
 *
 * YES is exact (case-sensitive); a value longer than 255 characters counts as empty. The
 * setup then goes on to the parent class, whose result is the result of the setup.
 *
 * While it waits for the stack, the method keeps dispatching the shell thread's messages, so
 * further requests run meanwhile; waits of one process run one after the other. */
#ifndef STARTUP_OBLAUNCH_H
#define STARTUP_OBLAUNCH_H

#include "tarvex/dkclass.h"
#include "tarvex/zim.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* A list of shell objects, made on the first add with room for OBJECTLIST_STEP objects and
 * grown by as many when full. Its memory is the OBLAUNCH object's (dkAllocMem/dkFreeMem).
 * A null list is an empty one. */
#define OBJECTLIST_STEP 20
typedef struct _OBJECTLIST {
  ULONG cObjects; /* objects in the list */
  ULONG cMax;     /* room for this many */
  DKObject *apObjects[1];
} OBJECTLIST, *POBJECTLIST;
#define OBJECTLIST_SIZE(n) (sizeof(ULONG) * 2 + sizeof(DKObject *) * (n))

/* The QDESKTOP answer block, laid out by the asker (a gettable shared block of at least
 * sizeof(OBLAUNCHANSWER) bytes): the path first, then the done flag set to 1 (also when no
 * desktop folder was found, the path then left as it was). */
typedef struct _OBLAUNCHANSWER {
  ULONG fDone;
  CHAR szPath[256]; /* at most 255 characters and a NUL */
} OBLAUNCHANSWER;

/* Class data: the class object, then the tokens of the new methods in slot order. */
typedef struct OBLAUNCHClassData_s {
  ZIMClass *classObject;
  zimMToken OpenObjects;       /* (self, OBJECTLIST *list, BOOL settings) -> void */
  zimMToken SeperateTCPIP;     /* (self, OBJECTLIST *list, OBJECTLIST **tcpList) -> void */
  zimMToken WaitForTCPIP;      /* (self, ULONG seconds) -> BOOL */
  zimMToken FindObject;        /* (self, PSZ name) -> OBJECTLIST * */
  zimMToken FindObjectRec;     /* (self, PSZ title, DKObject *folder) -> OBJECTLIST * */
  zimMToken GetFolderContents; /* (self, DKObject *folder) -> OBJECTLIST * */
  zimMToken AddObjectsToList;  /* (self, OBJECTLIST *source, OBJECTLIST **destination) -> void */
  zimMToken AddObjectToList;   /* (self, DKObject *object, OBJECTLIST **list) -> void */
} OBLAUNCHClassDataStructure;
extern OBLAUNCHClassDataStructure OBLAUNCHClassData;
extern ZIMCClassData OBLAUNCHCClassData;
/* Builds the class once (parent DKAbstract, version 1.1) and returns it; a major above 1 or
 * a minor above 1 raises ZIMERR_BADVERSION. */
ZIMClass *OBLAUNCHNewClass(ULONG major, ULONG minor);

/* The methods, resolved on the object's class (overrides honoured). */
static inline void OBLAUNCH_OpenObjects(DKObject *o, OBJECTLIST *list, BOOL settings) {
  DK_CALL(void (*)(DKObject *, OBJECTLIST *, BOOL), o, OBLAUNCHClassData.OpenObjects)(o, list, settings);
}
static inline void OBLAUNCH_SeperateTCPIP(DKObject *o, OBJECTLIST *list, OBJECTLIST **tcpList) {
  DK_CALL(void (*)(DKObject *, OBJECTLIST *, OBJECTLIST **), o, OBLAUNCHClassData.SeperateTCPIP)(o, list, tcpList);
}
static inline BOOL OBLAUNCH_WaitForTCPIP(DKObject *o, ULONG seconds) {
  return DK_CALL(BOOL(*)(DKObject *, ULONG), o, OBLAUNCHClassData.WaitForTCPIP)(o, seconds);
}
static inline OBJECTLIST *OBLAUNCH_FindObject(DKObject *o, PSZ name) {
  return DK_CALL(OBJECTLIST * (*)(DKObject *, PSZ), o, OBLAUNCHClassData.FindObject)(o, name);
}
static inline OBJECTLIST *OBLAUNCH_FindObjectRec(DKObject *o, PSZ title, DKObject *folder) {
  return DK_CALL(OBJECTLIST * (*)(DKObject *, PSZ, DKObject *), o, OBLAUNCHClassData.FindObjectRec)(o, title, folder);
}
static inline OBJECTLIST *OBLAUNCH_GetFolderContents(DKObject *o, DKObject *folder) {
  return DK_CALL(OBJECTLIST * (*)(DKObject *, DKObject *), o, OBLAUNCHClassData.GetFolderContents)(o, folder);
}
static inline void OBLAUNCH_AddObjectsToList(DKObject *o, OBJECTLIST *source, OBJECTLIST **destination) {
  DK_CALL(void (*)(DKObject *, OBJECTLIST *, OBJECTLIST **), o, OBLAUNCHClassData.AddObjectsToList)
  (o, source, destination);
}
static inline void OBLAUNCH_AddObjectToList(DKObject *o, DKObject *object, OBJECTLIST **list) {
  DK_CALL(void (*)(DKObject *, DKObject *, OBJECTLIST **), o, OBLAUNCHClassData.AddObjectToList)(o, object, list);
}

TVX_END_C

#endif
