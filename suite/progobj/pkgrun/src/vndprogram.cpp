// VNDProgram: a program object that tells a window when its program ends, and
// M_VNDProgram, its metaclass (title "Vendor Program", no template).
#include <cstdlib>
#include <iterator>

#include "pkgrun.h"
#include "tarvex/dkclass.h"
#include "tarvex/vw.h"
#include "tarvex/vwobj.h"

// The fields take 4 + 2 + 4 + 4 bytes. Without packing, happ would move from offset 6 to 8 and the
// size would become 16.
static_assert(sizeof(VNDProgramData) == 14, "VNDProgram's instance data is packed");

// These four are handed to zimDefineClass through the class specifications below; data() and
// parentOf() read them, so neither may be used before the class is built.
VNDProgramClassDataStructure VNDProgramClassData;
ZIMCClassData VNDProgramCClassData;
M_VNDProgramClassDataStructure M_VNDProgramClassData;
ZIMCClassData M_VNDProgramCClassData;

namespace {

const char kSource[] = "vndprogram.cpp";

void trace(int line, const char *label) {
  if (ZIM_TraceLevel > 0) zimPrintf("\"%s\": %d:\tIn %s:%s \n", kSource, line, "VNDProgram", label);
}

VNDProgramData *data(DKObject *self) {
  return static_cast<VNDProgramData *>(zimDataOf(self, VNDProgramClassData.classObject));
}

// Finds the parent class's version of the method that token stands for. T must be the exact
// function type of that method, because the cast hides any mismatch from the compiler.
template <typename T>
T parentOf(const ZIMCClassData &cc, zimMToken token) {
  return reinterpret_cast<T>(zimParentResolve(cc.parentMtab, token));
}

// Decimal text as atol reads it: leading blanks, a sign, digits up to the first other
// character.
LONG decimal(const char *s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  // Unsigned arithmetic wraps where a signed value would overflow, so a window handle above
  // 0x7FFFFFFF keeps all its bits.
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + static_cast<uint32_t>(*s++ - '0');
  // For " -2x" v is 2 and the result is -2, which the caller stores as 0xFFFFFFFE.
  return static_cast<LONG>(neg ? 0u - v : v);
}

void vndInitData(DKObject *self) {
  parentOf<void (*)(DKObject *)>(VNDProgramCClassData, DKObjectClassData.dkInitData)(self);
  VNDProgramData *d = data(self);
  d->hwndVendor = 0;
  d->usProgId = 0;
  d->happ = 0;
  d->fEnded = 0;
}

// Window and id change together or not at all: with one key missing, both keep their values. They
// are stored before the parent's setup runs, so they are in place if that setup opens the object.
BOOL vndSetup(DKObject *self, PCSZ setup) {
  char hwnd[256], progId[256];
  ULONG cb = sizeof hwnd;
  if (_dkScanSetupString(self, setup, "VENDORHWND", hwnd, &cb)) {
    // The scan gets cb by address and may have changed it, so the size is set afresh for the
    // second buffer.
    cb = sizeof progId;
    if (_dkScanSetupString(self, setup, "VENDORPROGID", progId, &cb)) {
      VNDProgramData *d = data(self);
      d->hwndVendor = static_cast<ULONG>(decimal(hwnd));
      // Only the low 16 bits are kept: 65537 becomes 1.
      d->usProgId = static_cast<USHORT>(decimal(progId));
    }
  }
  return parentOf<BOOL (*)(DKObject *, PCSZ)>(VNDProgramCClassData, DKObjectClassData.dkSetup)(self, setup);
}

// Keeps what the parent's open returns, because vndFree needs that handle to end the program.
ULONG vndOpen(DKObject *self, HWND hwndCnr, ULONG view, ULONG param) {
  trace(__LINE__, "VndProgram_dkOpen");
  ULONG happ = parentOf<ULONG (*)(DKObject *, HWND, ULONG, ULONG)>(VNDProgramCClassData, DKObjectClassData.dkOpen)(
      self, hwndCnr, view, param);
  data(self)->happ = happ;
  return happ;
}

// The removal of an open view from the use list is taken as the end of the program. Null items and
// other kinds go straight to the parent.
BOOL vndDeleteFromObjUseList(DKObject *self, PUSEITEM item) {
  auto parent =
      parentOf<BOOL (*)(DKObject *, PUSEITEM)>(VNDProgramCClassData, DKObjectClassData.dkDeleteFromObjUseList);
  if (!item || item->type != USAGE_OPENVIEW) return parent(self, item);
  VNDProgramData *d = data(self);
  // Set before the parent is called and left set even if the parent fails: from here on vndFree no
  // longer ends the program.
  d->fEnded = 1;
  if (!parent(self, item)) return FALSE;
  // Posted, not sent, so the shell does not wait for the window's process. It happens only after
  // the parent has removed the item.
  VwPostMsg(d->hwndVendor, WM_OBJECTDIED, MPFROMSHORT(d->usProgId), nullptr);
  return TRUE;
}

// The program is ended first, while the instance data can still be read; the parent's dkFree comes
// last. The label in the trace says dkDelete although the method is dkFree, and the tests look for
// that text.
BOOL vndFree(DKObject *self) {
  trace(__LINE__, "VndProgram_dkDelete");
  VNDProgramData *d = data(self);
  if (!d->fEnded) VwTerminateApp(d->happ);
  return parentOf<BOOL (*)(DKObject *)>(VNDProgramCClassData, DKObjectClassData.dkFree)(self);
}

ULONG mvndQueryStyle(ZIMClass *cls) {
  ULONG style = parentOf<ULONG (*)(ZIMClass *)>(M_VNDProgramCClassData, M_DKObjectClassData.dkclsQueryStyle)(cls);
  // The parent's bits are kept and one is added.
  return style | DKCLS_NEVERTEMPLATE;
}

PCSZ mvndQueryTitle(ZIMClass *) { return "Vendor Program"; }

BOOL mvndCreateDefaultTemplates(ZIMClass *, DKObject *) { return FALSE; }

// Brings functions of different types to the one type the override tables hold. Nothing checks
// that a function's signature fits the token beside it.
template <typename F>
ZIMPROC proc(F f) {
  return reinterpret_cast<ZIMPROC>(f);
}

// The tables hold the addresses of the tokens, so the values are read when the class is defined
// and not when this table is initialised.
const ZIMOVERRIDESPEC kMetaOverrides[] = {
    {&M_DKObjectClassData.dkclsQueryStyle, proc(&mvndQueryStyle)},
    {&M_DKObjectClassData.dkclsQueryTitle, proc(&mvndQueryTitle)},
    {&M_DKObjectClassData.dkclsCreateDefaultTemplates, proc(&mvndCreateDefaultTemplates)},
};
// clang-format off
const ZIMCLASSSPEC kMetaClass = {
    .name = "M_VNDProgram", .major = 1, .minor = 1,
    .parent = M_DKProgramNewClass, .parentName = "M_DKProgram", .parentMajor = 1, .parentMinor = 2,
    .cOverride = std::size(kMetaOverrides), .overrides = kMetaOverrides,
    .classData = &M_VNDProgramClassData, .cclassData = &M_VNDProgramCClassData, .source = kSource};
// clang-format on

const ZIMOVERRIDESPEC kOverrides[] = {
    {&DKObjectClassData.dkSetup, proc(&vndSetup)},
    {&DKObjectClassData.dkOpen, proc(&vndOpen)},
    {&DKObjectClassData.dkInitData, proc(&vndInitData)},
    {&DKObjectClassData.dkDeleteFromObjUseList, proc(&vndDeleteFromObjUseList)},
    {&DKObjectClassData.dkFree, proc(&vndFree)},
};
// clang-format off
const ZIMCLASSSPEC kClass = {
    .name = "VNDProgram", .major = 1, .minor = 1,
    .parent = DKProgramNewClass, .parentName = "DKProgram", .parentMajor = 1, .parentMinor = 2,
    .metaclass = M_VNDProgramNewClass, .metaclassName = "M_VNDProgram",
    .cbInstance = sizeof(VNDProgramData),
    .cOverride = std::size(kOverrides), .overrides = kOverrides,
    .classData = &VNDProgramClassData, .cclassData = &VNDProgramCClassData, .source = kSource};
// clang-format on

}  // namespace

extern "C" {

ZIMClass *M_VNDProgramNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kMetaClass, major, minor); }
// Asking again gives the class already built, and version 0.0 is accepted as well as 1.1. The
// specification names M_VNDProgramNewClass, through which the metaclass is reached.
ZIMClass *VNDProgramNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kClass, major, minor); }

}  // extern "C"
