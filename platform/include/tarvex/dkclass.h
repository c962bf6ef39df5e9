/* The desktop shell's classes, for class libraries that the shell loads (tvxshell) and
 * that extend them. Built on the object model (tarvex/zim.h); every method takes its
 * object first. The methods do their work only inside the shell process.
 *
 *   ZIMObject
 *     DKObject            (metaclass M_DKObject)
 *       DKAbstract        objects that are no file: programs, shadows, class objects of
 *         DKProgram       libraries (metaclass M_DKProgram)
 *         DKShadow        stands for another object (SHADOWID)
 *       DKFileSystem      a file of the emulated drives
 *         DKFolder        a directory; <DK_DESKTOP> and the hidden <DK_NOWHERE> are folders
 *           DKNetwork     a folder whose contents are never listed
 *
 * Every class of the shell has version 1.2. A class library builds its class from a parent
 * with <Parent>NewClass(1, 2), then looks the parent up with zimFindClass(name, 1, 2).
 *
 * Locks. Objects that the shell hands out "locked" (dkclsQueryObject, dkclsQueryFolder and
 * dkQueryShadowedObject with lock TRUE, dkQueryContent) stay in memory until the caller
 * gives them back with dkUnlockObject; an unlock without a lock does nothing.
 *
 * Wrappers. _dkSetup(obj, ...) and the like resolve the method on obj's class and call it,
 * so overrides are honoured. */
#ifndef TARVEX_DKCLASS_H
#define TARVEX_DKCLASS_H

#include "tarvex/zim.h"
#include "tvxdefs.h"

TVX_BEGIN_C

typedef ZIMObject DKObject;

/* Object ids of the shell's own folders. */
#define DK_DESKTOP_ID "<DK_DESKTOP>"
#define DK_NOWHERE_ID "<DK_NOWHERE>"

/* dkOpen views. */
#define OPEN_DEFAULT 0
#define OPEN_CONTENTS 1
#define OPEN_SETTINGS 2
#define OPEN_RUNNING 4

/* Use items: an object's use list holds one per use; an open view is a USEITEM of type
 * USAGE_OPENVIEW directly followed by a VIEWITEM. The memory of an item belongs to whoever
 * added it (a program object allocates its open views with dkAllocMem; the shell frees
 * them after dkDeleteFromObjUseList took them out). */
#define USAGE_MEMORY 1
#define USAGE_OPENVIEW 5
typedef struct _USEITEM {
  ULONG type;
  struct _USEITEM *pNext;
} USEITEM, *PUSEITEM;
typedef struct _VIEWITEM {
  ULONG view;     /* OPEN_* */
  LHANDLE handle; /* application handle (HAPP) of a running program, or a window */
  ULONG ulViewState;
  HWND hwndCnr;
} VIEWITEM, *PVIEWITEM;

/* Class style bits (dkclsQueryStyle). */
#define DKCLS_NEVERTEMPLATE 0x00000010u /* the class offers no template */

/* dkQueryContent options. */
#define QC_FIRST 0
#define QC_NEXT 1

/* ---- DKObject ---- */
typedef struct DKObjectClassData_s {
  ZIMClass *classObject;
  zimMToken dkInitData;             /* (self) -> void: after the object is made */
  zimMToken dkUnInitData;           /* (self) -> void: before its memory goes */
  zimMToken dkSetup;                /* (self, PCSZ setup) -> BOOL */
  zimMToken dkOpen;                 /* (self, HWND hwndCnr, ULONG view, ULONG param) -> ULONG */
  zimMToken dkFree;                 /* (self) -> BOOL: destroys the object */
  zimMToken dkAddToObjUseList;      /* (self, PUSEITEM) -> BOOL */
  zimMToken dkDeleteFromObjUseList; /* (self, PUSEITEM) -> BOOL: FALSE when not in the list */
  zimMToken dkFindUseItem;          /* (self, ULONG type, PUSEITEM prev) -> PUSEITEM */
  zimMToken dkScanSetupString;      /* (self, PCSZ setup, PCSZ key, PSZ value, PULONG pcb) -> BOOL */
  zimMToken dkQueryTitle;           /* (self) -> PCSZ */
  zimMToken dkSetTitle;             /* (self, PCSZ) -> BOOL */
  zimMToken dkLockObject;           /* (self) -> void */
  zimMToken dkUnlockObject;         /* (self) -> BOOL */
  zimMToken dkAllocMem;             /* (self, ULONG cb, PULONG prc) -> PVOID */
  zimMToken dkFreeMem;              /* (self, PVOID) -> BOOL */
  zimMToken dkQueryHandle;          /* (self) -> HOBJECT */
  zimMToken dkQueryFolder;          /* (self) -> DKObject*: the folder it lies in (not locked) */
  zimMToken dkQueryObjectID;        /* (self) -> PCSZ: "<...>" or NULL */
} DKObjectClassDataStructure;
extern DKObjectClassDataStructure DKObjectClassData;
extern ZIMCClassData DKObjectCClassData;
ZIMClass *DKObjectNewClass(ULONG major, ULONG minor);

typedef struct M_DKObjectClassData_s {
  ZIMClass *classObject;
  zimMToken dkclsQueryStyle;             /* (cls) -> ULONG */
  zimMToken dkclsQueryTitle;             /* (cls) -> PCSZ */
  zimMToken dkclsCreateDefaultTemplates; /* (cls, DKObject *folder) -> BOOL */
  zimMToken dkclsQueryFolder;            /* (cls, PCSZ location, BOOL lock) -> DKObject* */
  zimMToken dkclsQueryObject;            /* (cls, HOBJECT) -> DKObject* (locked) */
} M_DKObjectClassDataStructure;
extern M_DKObjectClassDataStructure M_DKObjectClassData;
extern ZIMCClassData M_DKObjectCClassData;
ZIMClass *M_DKObjectNewClass(ULONG major, ULONG minor);

/* ---- DKAbstract ---- */
typedef struct DKAbstractClassData_s {
  ZIMClass *classObject;
} DKAbstractClassDataStructure;
extern DKAbstractClassDataStructure DKAbstractClassData;
extern ZIMCClassData DKAbstractCClassData;
ZIMClass *DKAbstractNewClass(ULONG major, ULONG minor);

/* ---- DKFileSystem ---- */
typedef struct DKFileSystemClassData_s {
  ZIMClass *classObject;
  /* (self, PSZ buffer, PULONG pcb in: size, out: length with NUL, BOOL fQualified) -> BOOL:
   * the platform path ("X:\..." when qualified, else the last component). */
  zimMToken dkQueryFilename;
} DKFileSystemClassDataStructure;
extern DKFileSystemClassDataStructure DKFileSystemClassData;
extern ZIMCClassData DKFileSystemCClassData;
ZIMClass *DKFileSystemNewClass(ULONG major, ULONG minor);

/* ---- DKFolder ---- */
typedef struct DKFolderClassData_s {
  ZIMClass *classObject;
  /* (self, ULONG reserved, PCSZ path, BOOL fFoldersOnly) -> BOOL: reads the folder's
   * contents (its directory and the objects placed in it). */
  zimMToken dkPopulate;
  /* (self, DKObject *prev, ULONG QC_FIRST | QC_NEXT) -> DKObject* (locked) or NULL. */
  zimMToken dkQueryContent;
} DKFolderClassDataStructure;
extern DKFolderClassDataStructure DKFolderClassData;
extern ZIMCClassData DKFolderCClassData;
ZIMClass *DKFolderNewClass(ULONG major, ULONG minor);

typedef struct DKNetworkClassData_s {
  ZIMClass *classObject;
} DKNetworkClassDataStructure;
extern DKNetworkClassDataStructure DKNetworkClassData;
extern ZIMCClassData DKNetworkCClassData;
ZIMClass *DKNetworkNewClass(ULONG major, ULONG minor);

/* ---- DKProgram ---- */
typedef struct DKProgramClassData_s {
  ZIMClass *classObject;
  zimMToken dkQueryAssociationFilter; /* (self) -> PCSZ or NULL (setup key ASSOCFILTER) */
} DKProgramClassDataStructure;
extern DKProgramClassDataStructure DKProgramClassData;
extern ZIMCClassData DKProgramCClassData;
ZIMClass *DKProgramNewClass(ULONG major, ULONG minor);

typedef struct M_DKProgramClassData_s {
  ZIMClass *classObject;
} M_DKProgramClassDataStructure;
extern M_DKProgramClassDataStructure M_DKProgramClassData;
extern ZIMCClassData M_DKProgramCClassData;
ZIMClass *M_DKProgramNewClass(ULONG major, ULONG minor);

/* ---- DKShadow ---- */
typedef struct DKShadowClassData_s {
  ZIMClass *classObject;
  zimMToken dkQueryShadowedObject; /* (self, BOOL lock) -> DKObject* or NULL */
} DKShadowClassDataStructure;
extern DKShadowClassDataStructure DKShadowClassData;
extern ZIMCClassData DKShadowCClassData;
ZIMClass *DKShadowNewClass(ULONG major, ULONG minor);

/* ---- Wrappers ---- */
#define DK_CALL(type, obj, token) ((type)zimResolve((obj), (token)))

static inline void _dkInitData(DKObject *o) { DK_CALL(void (*)(DKObject *), o, DKObjectClassData.dkInitData)(o); }
static inline BOOL _dkSetup(DKObject *o, PCSZ setup) {
  return DK_CALL(BOOL(*)(DKObject *, PCSZ), o, DKObjectClassData.dkSetup)(o, setup);
}
static inline ULONG _dkOpen(DKObject *o, HWND hwndCnr, ULONG view, ULONG param) {
  return DK_CALL(ULONG(*)(DKObject *, HWND, ULONG, ULONG), o, DKObjectClassData.dkOpen)(o, hwndCnr, view, param);
}
static inline BOOL _dkFree(DKObject *o) { return DK_CALL(BOOL(*)(DKObject *), o, DKObjectClassData.dkFree)(o); }
static inline BOOL _dkAddToObjUseList(DKObject *o, PUSEITEM p) {
  return DK_CALL(BOOL(*)(DKObject *, PUSEITEM), o, DKObjectClassData.dkAddToObjUseList)(o, p);
}
static inline BOOL _dkDeleteFromObjUseList(DKObject *o, PUSEITEM p) {
  return DK_CALL(BOOL(*)(DKObject *, PUSEITEM), o, DKObjectClassData.dkDeleteFromObjUseList)(o, p);
}
static inline PUSEITEM _dkFindUseItem(DKObject *o, ULONG type, PUSEITEM prev) {
  return DK_CALL(PUSEITEM(*)(DKObject *, ULONG, PUSEITEM), o, DKObjectClassData.dkFindUseItem)(o, type, prev);
}
static inline BOOL _dkScanSetupString(DKObject *o, PCSZ setup, PCSZ key, PSZ value, PULONG pcb) {
  return DK_CALL(BOOL(*)(DKObject *, PCSZ, PCSZ, PSZ, PULONG), o, DKObjectClassData.dkScanSetupString)(o, setup, key,
                                                                                                       value, pcb);
}
static inline PCSZ _dkQueryTitle(DKObject *o) {
  return DK_CALL(PCSZ(*)(DKObject *), o, DKObjectClassData.dkQueryTitle)(o);
}
static inline BOOL _dkSetTitle(DKObject *o, PCSZ title) {
  return DK_CALL(BOOL(*)(DKObject *, PCSZ), o, DKObjectClassData.dkSetTitle)(o, title);
}
static inline void _dkLockObject(DKObject *o) { DK_CALL(void (*)(DKObject *), o, DKObjectClassData.dkLockObject)(o); }
static inline BOOL _dkUnlockObject(DKObject *o) {
  return DK_CALL(BOOL(*)(DKObject *), o, DKObjectClassData.dkUnlockObject)(o);
}
static inline PVOID _dkAllocMem(DKObject *o, ULONG cb, PULONG prc) {
  return DK_CALL(PVOID(*)(DKObject *, ULONG, PULONG), o, DKObjectClassData.dkAllocMem)(o, cb, prc);
}
static inline BOOL _dkFreeMem(DKObject *o, PVOID p) {
  return DK_CALL(BOOL(*)(DKObject *, PVOID), o, DKObjectClassData.dkFreeMem)(o, p);
}
static inline HOBJECT _dkQueryHandle(DKObject *o) {
  return DK_CALL(HOBJECT(*)(DKObject *), o, DKObjectClassData.dkQueryHandle)(o);
}
static inline DKObject *_dkQueryFolder(DKObject *o) {
  return DK_CALL(DKObject * (*)(DKObject *), o, DKObjectClassData.dkQueryFolder)(o);
}
static inline PCSZ _dkQueryObjectID(DKObject *o) {
  return DK_CALL(PCSZ(*)(DKObject *), o, DKObjectClassData.dkQueryObjectID)(o);
}
static inline ULONG _dkclsQueryStyle(ZIMClass *c) {
  return DK_CALL(ULONG(*)(ZIMClass *), c, M_DKObjectClassData.dkclsQueryStyle)(c);
}
static inline PCSZ _dkclsQueryTitle(ZIMClass *c) {
  return DK_CALL(PCSZ(*)(ZIMClass *), c, M_DKObjectClassData.dkclsQueryTitle)(c);
}
static inline BOOL _dkclsCreateDefaultTemplates(ZIMClass *c, DKObject *folder) {
  return DK_CALL(BOOL(*)(ZIMClass *, DKObject *), c, M_DKObjectClassData.dkclsCreateDefaultTemplates)(c, folder);
}
static inline DKObject *_dkclsQueryFolder(ZIMClass *c, PCSZ location, BOOL lock) {
  return DK_CALL(DKObject * (*)(ZIMClass *, PCSZ, BOOL), c, M_DKObjectClassData.dkclsQueryFolder)(c, location, lock);
}
static inline DKObject *_dkclsQueryObject(ZIMClass *c, HOBJECT h) {
  return DK_CALL(DKObject * (*)(ZIMClass *, HOBJECT), c, M_DKObjectClassData.dkclsQueryObject)(c, h);
}
static inline BOOL _dkQueryFilename(DKObject *o, PSZ buffer, PULONG pcb, BOOL qualified) {
  return DK_CALL(BOOL(*)(DKObject *, PSZ, PULONG, BOOL), o, DKFileSystemClassData.dkQueryFilename)(o, buffer, pcb,
                                                                                                   qualified);
}
static inline BOOL _dkPopulate(DKObject *o, ULONG reserved, PCSZ path, BOOL foldersOnly) {
  return DK_CALL(BOOL(*)(DKObject *, ULONG, PCSZ, BOOL), o, DKFolderClassData.dkPopulate)(o, reserved, path,
                                                                                          foldersOnly);
}
static inline DKObject *_dkQueryContent(DKObject *o, DKObject *prev, ULONG option) {
  return DK_CALL(DKObject * (*)(DKObject *, DKObject *, ULONG), o, DKFolderClassData.dkQueryContent)(o, prev, option);
}
static inline DKObject *_dkQueryShadowedObject(DKObject *o, BOOL lock) {
  return DK_CALL(DKObject * (*)(DKObject *, BOOL), o, DKShadowClassData.dkQueryShadowedObject)(o, lock);
}

TVX_END_C

#endif
