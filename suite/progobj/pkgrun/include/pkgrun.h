/* The pkgrun library: the desktop shell class VNDProgram and its metaclass M_VNDProgram.
 * The shell loads the library by the module name "PKGRUN" when the class is registered
 * (VwRegisterObjectClass("VNDProgram", "PKGRUN")). A VNDProgram object is a program object
 * that remembers a window (setup key VENDORHWND, decimal) and a program id (VENDORPROGID,
 * decimal), posts WM_OBJECTDIED (mp1 = program id, mp2 = 0) to that window when its
 * program ends, and ends its program when it is destroyed while the program runs. */
#ifndef PKGRUN_H
#define PKGRUN_H

#include "tarvex/zim.h"
#include "tvxdefs.h"

TVX_BEGIN_C

#pragma pack(push, 1)
/* Instance data of VNDProgram, packed. */
typedef struct _VNDProgramData {
  ULONG hwndVendor; /* VENDORHWND */
  USHORT usProgId;  /* VENDORPROGID */
  ULONG happ;       /* application handle from the open */
  ULONG fEnded;     /* the open view has left the use list */
} VNDProgramData;
#pragma pack(pop)

typedef struct VNDProgramClassData_s {
  ZIMClass *classObject; /* no new methods */
} VNDProgramClassDataStructure;
extern VNDProgramClassDataStructure VNDProgramClassData;
extern ZIMCClassData VNDProgramCClassData;
ZIMClass *VNDProgramNewClass(ULONG major, ULONG minor);

typedef struct M_VNDProgramClassData_s {
  ZIMClass *classObject;
} M_VNDProgramClassDataStructure;
extern M_VNDProgramClassDataStructure M_VNDProgramClassData;
extern ZIMCClassData M_VNDProgramCClassData;
ZIMClass *M_VNDProgramNewClass(ULONG major, ULONG minor);

TVX_END_C

#endif
