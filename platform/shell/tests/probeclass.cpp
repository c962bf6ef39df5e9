// Test class library "SHPROBE" (libshprobe.so): class ShProbe, a program class whose
// overrides print what they see (the shell's log shows it), and ShBroken, whose
// construction raises an object-model error.
//
// ShProbe's setup keys: PROBEWAIT=YES runs the calling thread's message loop until a
// PROBERELEASE=YES setup of any ShProbe object arrives (as a class that waits while the
// shell goes on serving).
#include <iterator>

#include "tarvex/dkclass.h"
#include "tarvex/vw.h"

extern "C" {
struct {
  ZIMClass *classObject;
} ShProbeClassData;
ZIMCClassData ShProbeCClassData;
}

namespace {

bool g_released = false;

template <typename T>
T parent(zimMToken token) {
  return reinterpret_cast<T>(zimParentResolve(ShProbeCClassData.parentMtab, token));
}

void probeInitData(DKObject *self) {
  parent<void (*)(DKObject *)>(DKObjectClassData.dkInitData)(self);
  zimPrintf("probe init %s\n", _dkQueryTitle(self));
}

BOOL probeSetup(DKObject *self, PCSZ setup) {
  char value[256];
  ULONG cb = sizeof value;
  if (_dkScanSetupString(self, setup, "PROBERELEASE", value, &cb)) {
    g_released = true;
    VwPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
  }
  cb = sizeof value;
  if (_dkScanSetupString(self, setup, "PROBEWAIT", value, &cb)) {
    g_released = false;
    zimPrintf("probe waiting\n");
    HAB hab = VwQueryAnchorBlock(HWND_DESKTOP);
    QMSG q;
    while (!g_released && VwGetMsg(hab, &q, NULLHANDLE, 0, 0)) VwDispatchMsg(hab, &q);
    zimPrintf("probe released\n");
  }
  return parent<BOOL (*)(DKObject *, PCSZ)>(DKObjectClassData.dkSetup)(self, setup);
}

BOOL probeDelete(DKObject *self, PUSEITEM item) {
  BOOL ok = parent<BOOL (*)(DKObject *, PUSEITEM)>(DKObjectClassData.dkDeleteFromObjUseList)(self, item);
  zimPrintf("probe use item %u removed %d\n", item ? item->type : 0u, static_cast<int>(ok));
  return ok;
}

BOOL probeFree(DKObject *self) {
  zimPrintf("probe free %s\n", _dkQueryTitle(self));
  return parent<BOOL (*)(DKObject *)>(DKObjectClassData.dkFree)(self);
}

const ZIMOVERRIDESPEC kOverrides[] = {
    {&DKObjectClassData.dkInitData, reinterpret_cast<ZIMPROC>(&probeInitData)},
    {&DKObjectClassData.dkSetup, reinterpret_cast<ZIMPROC>(&probeSetup)},
    {&DKObjectClassData.dkDeleteFromObjUseList, reinterpret_cast<ZIMPROC>(&probeDelete)},
    {&DKObjectClassData.dkFree, reinterpret_cast<ZIMPROC>(&probeFree)},
};
// clang-format off
const ZIMCLASSSPEC kProbe = {
    .name = "ShProbe", .major = 1, .minor = 0,
    .parent = DKProgramNewClass, .parentName = "DKProgram", .parentMajor = 1, .parentMinor = 2,
    .cOverride = std::size(kOverrides), .overrides = kOverrides,
    .classData = &ShProbeClassData, .cclassData = &ShProbeCClassData, .source = __FILE__};
// clang-format on

}  // namespace

extern "C" ZIMClass *ShProbeNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kProbe, major, minor); }

extern "C" ZIMClass *ShBrokenNewClass(ULONG, ULONG) {
  ZIMError(ZIMERR_NOPARENT, __FILE__, __LINE__);
  return nullptr;
}
