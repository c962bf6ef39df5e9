// Test class library standing in for the OBLAUNCH class (liboblaunch.so in a directory of
// its own, found first along TARVEX_LIBPATH): its setup prints the setup string it was given
// and the value the shell's setup scan reads for each key, and is refused when OPENOBJECT
// is "refuse".
#include <cstring>
#include <iterator>

#include "tarvex/dkclass.h"

extern "C" {
struct {
  ZIMClass *classObject;
} OBLAUNCHClassData;
ZIMCClassData OBLAUNCHCClassData;
}

namespace {

BOOL spySetup(DKObject *self, PCSZ setup) {
  zimPrintf("spy setup: %s\n", setup ? setup : "(null)");
  bool refuse = false;
  for (const char *key : {"OPENOBJECT", "OPENCONTENTS", "WAITFORTCPIP", "OPENSETTINGS", "TIMEOUT", "QDESKTOP"}) {
    char value[1024];
    ULONG cb = sizeof value;
    if (_dkScanSetupString(self, setup, key, value, &cb)) {
      zimPrintf("spy %s=[%s]\n", key, value);
      refuse = refuse || (std::strcmp(key, "OPENOBJECT") == 0 && std::strcmp(value, "refuse") == 0);
    } else {
      zimPrintf("spy %s absent\n", key);
    }
  }
  BOOL ok = reinterpret_cast<BOOL (*)(DKObject *, PCSZ)>(
      zimParentResolve(OBLAUNCHCClassData.parentMtab, DKObjectClassData.dkSetup))(self, setup);
  return refuse ? FALSE : ok;
}

const ZIMOVERRIDESPEC kOverrides[] = {{&DKObjectClassData.dkSetup, reinterpret_cast<ZIMPROC>(&spySetup)}};
// clang-format off
const ZIMCLASSSPEC kSpy = {
    .name = "OBLAUNCH", .major = 1, .minor = 1,
    .parent = DKAbstractNewClass, .parentName = "DKAbstract", .parentMajor = 1, .parentMinor = 2,
    .cOverride = std::size(kOverrides), .overrides = kOverrides,
    .classData = &OBLAUNCHClassData, .cclassData = &OBLAUNCHCClassData, .source = __FILE__};
// clang-format on

}  // namespace

extern "C" ZIMClass *OBLAUNCHNewClass(ULONG major, ULONG minor) { return zimDefineClass(&kSpy, major, minor); }
