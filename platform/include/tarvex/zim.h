/* ZIM object model: classes built at run time from a parent, a metaclass, an instance
 * size, new methods and overrides, with method tables, tokens, parent calls, instance
 * data and a class manager. The desktop shell's classes (tarvex/dkclass.h) and the class
 * libraries the shell loads are built with it.
 *
 * Objects. Every object starts with a ZIMObject header: its class's method table. A
 * class is an object too, the instance of its metaclass; class methods are resolved on the
 * class object like any method. The root class is "ZIMObject" with the metaclass
 * "ZIMClass" (its own metaclass).
 *
 * Class data. A class library keeps for each class two exported records, filled by
 * zimConstructClass:
 *
 *     struct { ZIMClass *classObject; zimMToken method1; zimMToken method2; ... }
 *         <Class>ClassData;      (the class object, then one token per new method in
 *                                 slot order)
 *     ZIMCClassData <Class>CClassData;   (the parent's method table, for parent calls)
 *
 * Calls. zimResolve(obj, token) gives the procedure of the method in obj's class (the
 * most derived override); zimParentResolve(<Class>CClassData.parentMtab, token) gives
 * the one the parent class has, which an override calls to pass a call on. Procedures
 * come back as ZIMPROC; cast them to the method's type (self first):
 *
 *     typedef BOOL (*dkSetup_t)(DKObject *, PCSZ);
 *     BOOL ok = ((dkSetup_t)zimResolve(obj, DKObjectClassData.dkSetup))(obj, setup);
 *
 * Errors. A misuse (a bad token, an object that is no object, a class that cannot be
 * built) raises ZIMError, which is fatal: it prints the code, file and line through
 * zimPrintf and ends the process, unless an error handler is installed that does not
 * return (the desktop shell installs one, so a faulty class library fails the one request
 * instead of the shell; tests install one to observe the code). */
#ifndef TARVEX_ZIM_H
#define TARVEX_ZIM_H

#include "tvxdefs.h"

TVX_BEGIN_C

typedef struct ZIMObject_s ZIMObject;
typedef ZIMObject ZIMClass; /* a class object */
typedef struct ZIMMethodTable_s ZIMMethodTable;
typedef const struct ZIMMethodDesc_s *zimMToken;
typedef struct ZIMClassMgr_s ZIMClassMgr;
/* A method procedure as resolved; cast it to the method's own type. */
typedef void (*ZIMPROC)(void);

struct ZIMObject_s {
  ZIMMethodTable *mtab; /* the class's method table */
  void *zimPriv;        /* the object model's own use */
};

/* The parent-method-table export of a class. */
typedef struct ZIMCClassData_s {
  ZIMMethodTable *parentMtab;
} ZIMCClassData;

/* A method a class introduces, in slot order. */
typedef struct ZIMNEWMETHOD_s {
  PCSZ name;
  ZIMPROC proc;
} ZIMNEWMETHOD;

/* An inherited method a class overrides. */
typedef struct ZIMOVERRIDE_s {
  zimMToken token;
  ZIMPROC proc;
} ZIMOVERRIDE;

typedef struct ZIMCLASSDEF_s {
  PCSZ name;           /* unique in the class manager */
  ZIMClass *parent;    /* NULL: ZIMObject */
  ZIMClass *metaclass; /* NULL: the parent's metaclass; else one descended from it */
  ULONG cbInstance;    /* bytes of instance data the class adds (zero-filled at zimNew) */
  ULONG major, minor;  /* class version */
  ULONG cNew;
  const ZIMNEWMETHOD *newMethods;
  ULONG cOverride;
  const ZIMOVERRIDE *overrides;
  void *classData;           /* receives the class object, then cNew tokens */
  ZIMCClassData *cclassData; /* receives the parent's method table (may be NULL) */
} ZIMCLASSDEF;

/* ---- Classes as tables ----
 * Every <Class>NewClass function of a class library takes the same steps: check the
 * version asked for, return the class when it is built, make the class manager, build
 * and find the parent and the metaclass, fill a ZIMCLASSDEF with the tokens of the
 * methods it overrides and construct the class. zimDefineClass takes them from a table:
 *
 *     static const ZIMNEWMETHOD kMethods[] = {{"dkPopulate", (ZIMPROC)&dkPopulate}};
 *     static const ZIMOVERRIDESPEC kOverrides[] = {
 *         {&DKObjectClassData.dkFree, (ZIMPROC)&folderFree}};
 *     static const ZIMCLASSSPEC kFolder = {
 *         .name = "DKFolder", .major = 1, .minor = 2,
 *         .parent = DKFileSystemNewClass, .parentName = "DKFileSystem",
 *         .parentMajor = 1, .parentMinor = 2,
 *         .cNew = 1, .newMethods = kMethods, .cOverride = 1, .overrides = kOverrides,
 *         .classData = &DKFolderClassData, .cclassData = &DKFolderCClassData,
 *         .source = "folder.cpp"};
 *     ZIMClass *DKFolderNewClass(ULONG major, ULONG minor) {
 *       return zimDefineClass(&kFolder, major, minor);
 *     }
 */

/* An override named by where the inherited method's token is kept (a field of an
 * ancestor's class data), so the table can be written before the ancestor is built. */
typedef struct ZIMOVERRIDESPEC_s {
  const zimMToken *token;
  ZIMPROC proc;
} ZIMOVERRIDESPEC;

/* A class library's <Class>NewClass function. */
typedef ZIMClass *(*ZIMNEWCLASSPROC)(ULONG major, ULONG minor);

/* Fields left out of a C++ designated initializer are zero. */
#ifdef __cplusplus
#define ZIM_DEFAULT = {}
#else
#define ZIM_DEFAULT
#endif

typedef struct ZIMCLASSSPEC_s {
  PCSZ name ZIM_DEFAULT;
  ULONG major ZIM_DEFAULT, minor ZIM_DEFAULT;             /* the class's version: a caller asking more is refused */
  ZIMNEWCLASSPROC parent ZIM_DEFAULT;                     /* builds the parent first (NULL: none to build) */
  PCSZ parentName ZIM_DEFAULT;                            /* then found by name (NULL with parent NULL: ZIMObject) */
  ULONG parentMajor ZIM_DEFAULT, parentMinor ZIM_DEFAULT; /* the version asked of the parent */
  ZIMNEWCLASSPROC metaclass ZIM_DEFAULT;                  /* builds the metaclass first (NULL: none to build) */
  PCSZ metaclassName ZIM_DEFAULT;                         /* then found by name (NULL: the parent's metaclass) */
  ULONG metaMajor ZIM_DEFAULT, metaMinor ZIM_DEFAULT;
  ULONG cbInstance ZIM_DEFAULT; /* bytes of instance data the class adds */
  ULONG cNew ZIM_DEFAULT;
  const ZIMNEWMETHOD *newMethods ZIM_DEFAULT;
  ULONG cOverride ZIM_DEFAULT;
  const ZIMOVERRIDESPEC *overrides ZIM_DEFAULT;
  void *classData ZIM_DEFAULT;           /* starts with the class object (ZIMClass *) */
  ZIMCClassData *cclassData ZIM_DEFAULT; /* may be NULL */
  PCSZ source ZIM_DEFAULT;               /* the file error reports name (NULL: the object model's) */
} ZIMCLASSSPEC;

/* Builds the class a table describes, once: later calls return the class object. A
 * version above the table's prints "<name>NewClass: Error, bad version numbers." and
 * raises ZIMERR_BADVERSION; a class manager that cannot be made ZIMERR_NOCLASSMGR; a
 * parent or metaclass not found by its name, or not the one its function built,
 * ZIMERR_NOPARENT or ZIMERR_NOMETACLASS; then as zimConstructClass. */
ZIMClass *zimDefineClass(const ZIMCLASSSPEC *spec, ULONG major, ULONG minor);

/* Error codes. The first four are raised by classes' construction functions. */
#define ZIMERR_BADVERSION 20079     /* version numbers a class cannot give */
#define ZIMERR_NOCLASSMGR 20149     /* no class manager after zimEnvironmentNew */
#define ZIMERR_NOPARENT 20219       /* the parent class cannot be found */
#define ZIMERR_NOMETACLASS 20229    /* the metaclass cannot be found */
#define ZIMERR_BADOBJECT 20301      /* not an object (NULL or damaged) */
#define ZIMERR_BADTOKEN 20302       /* a token the object's class does not have */
#define ZIMERR_BADDEF 20303         /* a class description that cannot be built */
#define ZIMERR_DUPLICATECLASS 20304 /* a second class of the same name */

/* The class manager: NULL until zimEnvironmentNew made it. */
extern ZIMClassMgr *ZIMClassMgrObject;
/* Trace level: class code prints trace lines while it is above 0. */
extern LONG ZIM_TraceLevel;

/* Makes the class manager and the root classes when they do not exist; returns it. */
ZIMClassMgr *zimEnvironmentNew(void);
/* Builds a class, registers it in the class manager and fills its class data. Raises
 * ZIMError (ZIMERR_BADDEF, ZIMERR_DUPLICATECLASS) when it cannot. */
ZIMClass *zimConstructClass(const ZIMCLASSDEF *def);
/* A registered class by name (exact case) whose version is compatible: any version for
 * major 0, else the same major and a minor not below the one asked for. NULL otherwise. */
ZIMClass *zimFindClass(PCSZ name, ULONG major, ULONG minor);

/* Method resolution (raise ZIMError for a bad object or a token the class lacks). */
ZIMPROC zimResolve(const void *obj, zimMToken token);
ZIMPROC zimParentResolve(const ZIMMethodTable *mtab, zimMToken token);
/* By method name, the most derived class's procedure; NULL when the class has no such
 * method. */
ZIMPROC zimResolveByName(const void *obj, PCSZ name);
/* The method's name (NULL for a bad token). */
PCSZ zimTokenName(zimMToken token);

/* Objects. zimNew makes an instance with all instance data zero (no method is called);
 * zimRelease frees it. Neither is for objects of the desktop shell, which makes and frees
 * its objects itself. */
ZIMObject *zimNew(ZIMClass *cls);
void zimRelease(ZIMObject *obj);
/* The instance data that cls adds to obj (obj must be an instance of cls or of a class
 * descended from it; else ZIMError ZIMERR_BADOBJECT). */
void *zimDataOf(const void *obj, const ZIMClass *cls);

/* Classes and their relations. */
ZIMClass *zimGetClass(const void *obj);
PCSZ zimGetClassName(const void *obj);
PCSZ zimClassName(const ZIMClass *cls);
ZIMClass *zimClassParent(const ZIMClass *cls);
ZIMClass *zimClassMetaclass(const ZIMClass *cls);
BOOL zimClassVersion(const ZIMClass *cls, PULONG pmajor, PULONG pminor);
/* Whether cls is ancestor or descends from it. */
BOOL zimDescendsFrom(const ZIMClass *cls, const ZIMClass *ancestor);
/* Whether obj is an instance of cls or of a class descended from it. */
BOOL zimIsA(const void *obj, const ZIMClass *cls);

/* Fatal error; see above. */
void ZIMError(LONG code, PCSZ file, LONG line);
/* Prints through the object model's output (standard output unless set). */
int zimPrintf(PCSZ format, ...) __attribute__((format(printf, 1, 2)));

/* Hosts and tests: the handler runs after the message; when it returns, the process ends.
 * NULL restores the default. Returns the previous handler. */
typedef void (*ZIMERRORHANDLER)(LONG code, PCSZ file, LONG line);
ZIMERRORHANDLER zimSetErrorHandler(ZIMERRORHANDLER handler);
/* Where zimPrintf's text goes (NULL: standard output). Returns the previous one. */
typedef void (*ZIMOUTPUT)(PCSZ text);
ZIMOUTPUT zimSetOutput(ZIMOUTPUT output);

TVX_END_C

#endif
