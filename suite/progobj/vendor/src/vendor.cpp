// The vendor program launcher (RUNOBJECT, OBJECTDIED, KILLOBJECT, KILLALLOBJECTS,
// ADDPROGTODESKTOP) and the folder lister as FILLFOLDERLISTBOX.
#include "vendor.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "progobj/folderlister.hpp"
#include "progobj/setupvalue.hpp"
#include "progobj/shareddata.hpp"
#include "tarvex/tx.h"
#include "tarvex/vwobj.h"

namespace {

using progobj::setupValue;

// The started programs: used entries packed at the front, ids and handles in step.
struct VENDORPROGTABLE {
  USHORT usNextId;  // 1 at first; counts up with every start that made an object
  USHORT usCount;
  USHORT ausIds[VENDOR_MAX_PROGRAMS];
  ULONG aulHandles[VENDOR_MAX_PROGRAMS];
};

// The library's data shared by every process that loads it.
struct VendorShared {
  ULONG ulReady;
  VENDORPROGTABLE table;
  progobj::ListerCache cache;
};

void initialise(VendorShared &d) {
  d.table.usNextId = 1;
  progobj::initialise(d.cache);
}

using Shared = progobj::SharedData<VendorShared>;
const char kModule[] = "VENDOR";
const char kLock[] = "\\SEM32\\VENDOR";
const progobj::KeepModuleData g_keep(kModule, sizeof(VendorShared));

// A caller's text; nothing for a far pointer that is null or unknown to the layer, or for a
// text that does not end within VENDOR_SETUP_ROOM bytes.
std::optional<std::string> farText(PTR16 p) {
  auto *text = static_cast<const char *>(TxFar16ToFlat(p));
  if (!text) return std::nullopt;
  size_t n = strnlen(text, VENDOR_SETUP_ROOM);
  if (n == VENDOR_SETUP_ROOM) return std::nullopt;
  return std::string(text, n);
}

// The table as its users may trust it (a count past the end is cut back).
VENDORPROGTABLE &table(Shared &shared) {
  VENDORPROGTABLE &t = shared->table;
  if (t.usCount > VENDOR_MAX_PROGRAMS) t.usCount = VENDOR_MAX_PROGRAMS;
  return t;
}

// The platform's user profile on the boot drive loses its read-only attribute before a
// start, so that the started program can write it; errors are ignored.
void makeUserProfileWritable() {
  ULONG boot = 0;
  if (TxQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot) != NO_ERROR || boot < 1 || boot > 26) return;
  char path[] = "C:\\TVX\\TVX.INI";
  path[0] = static_cast<char>('A' + boot - 1);
  FILESTATUS3 fs{};
  if (TxQueryPathInfo(path, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return;
  fs.attrFile &= ~static_cast<ULONG>(FILE_READONLY);
  TxSetPathInfo(path, FIL_STANDARD, &fs, sizeof fs);
}

struct Start {
  ULONG hwnd;
  std::string title, program, parameters, workDir, extra;
  SHORT type;
};

// The start's setup string. The extra text is the caller's setup text and stands as it
// is; a key it gives is not added again.
std::string startSetup(const Start &s, USHORT id) {
  char head[64];
  std::snprintf(head, sizeof head, ";VENDORHWND=%ld;VENDORPROGID=%u;OPEN=DEFAULT;",
                static_cast<long>(static_cast<LONG>(s.hwnd)), static_cast<unsigned>(id));
  std::string setup = "EXENAME=" + setupValue(s.program) + head + s.extra;
  if (setup.find("PROGTYPE=") == std::string::npos) {
    if (s.type == VENDOR_FULLSCREEN)
      setup += "PROGTYPE=FULLSCREEN;";
    else if (s.type == VENDOR_WINDOWABLEVIO)
      setup += "PROGTYPE=WINDOWABLEVIO;";
  }
  if (setup.find("PARAMETERS=") == std::string::npos) setup += "PARAMETERS=" + setupValue(s.parameters) + ";";
  if (setup.find("STARTUPDIR=") == std::string::npos) setup += "STARTUPDIR=" + setupValue(s.workDir) + ";";
  return setup;
}

USHORT runObject(const Start &s) {
  Shared shared(kModule, kLock);
  if (!shared.get()) return 0;
  VENDORPROGTABLE &t = table(shared);
  if (t.usCount >= VENDOR_MAX_PROGRAMS) return 0;
  USHORT id = t.usNextId ? t.usNextId : 1;
  std::string setup = startSetup(s, id);
  if (setup.size() >= VENDOR_SETUP_ROOM) return 0;
  makeUserProfileWritable();
  HOBJECT h = VwCreateObject("VNDProgram", s.title.c_str(), setup.c_str(), "<DK_NOWHERE>", CO_REPLACEIFEXISTS);
  if (!h) {  // the class is registered on the first start that needs it
    VwRegisterObjectClass("VNDProgram", "PKGRUN");
    h = VwCreateObject("VNDProgram", s.title.c_str(), setup.c_str(), "<DK_NOWHERE>", CO_REPLACEIFEXISTS);
  }
  if (!h) return 0;
  t.ausIds[t.usCount] = id;
  t.aulHandles[t.usCount] = h;
  ++t.usCount;
  t.usNextId = static_cast<USHORT>(id + 1) ? static_cast<USHORT>(id + 1) : 1;  // 0 means no start
  return id;
}

// Destroys the object of the first entry with this id and removes the entry.
void forget(SHORT sProgId) {
  Shared shared(kModule, kLock);
  if (!shared.get()) return;
  VENDORPROGTABLE &t = table(shared);
  USHORT id = static_cast<USHORT>(sProgId);
  for (USHORT i = 0; i < t.usCount; ++i) {
    if (t.ausIds[i] != id) continue;
    VwDestroyObject(t.aulHandles[i]);
    --t.usCount;
    t.ausIds[i] = t.ausIds[t.usCount];
    t.aulHandles[i] = t.aulHandles[t.usCount];
    return;
  }
}

}  // namespace

extern "C" {

void APIENTRY16 KILLOBJECT(SHORT sProgId) { forget(sProgId); }

void APIENTRY16 OBJECTDIED(SHORT sProgId) { forget(sProgId); }

void APIENTRY16 KILLALLOBJECTS(void) {
  Shared shared(kModule, kLock);
  if (!shared.get()) return;
  VENDORPROGTABLE &t = table(shared);
  for (USHORT i = 0; i < t.usCount; ++i) VwDestroyObject(t.aulHandles[i]);
  t.usCount = 0;
}

USHORT APIENTRY16 RUNOBJECT(ULONG hwnd, PTR16 pszTitle, PTR16 pszProgram, PTR16 pszParameters, PTR16 pszWorkDir,
                            PTR16 pszExtraSetup, SHORT sProgType) {
  auto title = farText(pszTitle), program = farText(pszProgram), parameters = farText(pszParameters),
       workDir = farText(pszWorkDir), extra = farText(pszExtraSetup);
  if (!title || !program || !parameters || !workDir || !extra) return 0;
  return runObject(Start{hwnd, *title, *program, *parameters, *workDir, *extra, sProgType});
}

USHORT APIENTRY16 ADDPROGTODESKTOP(PTR16 pszProgram, PTR16 pszPackage, PTR16 pszTitle, PTR16 pszLocation) {
  auto program = farText(pszProgram), package = farText(pszPackage), title = farText(pszTitle),
       location = farText(pszLocation);
  if (!program || !package || !title || !location) return 1;
  std::string setup = "OBJECTID=" + setupValue("<VENDOR_PKG_" + *package + ">") + ";EXENAME=" + setupValue(*program) +
                      ";PARAMETERS=" + setupValue(*package) + ";";
  return VwCreateObject("DKProgram", title->c_str(), setup.c_str(), location->c_str(), CO_REPLACEIFEXISTS) ? 0 : 1;
}

USHORT APIENTRY16 FILLFOLDERLISTBOX(PTR16 pList) {
  auto *list = static_cast<FOLDERLIST *>(TxFar16ToFlat(pList));
  if (!list) return 1;
  Shared shared(kModule, kLock);
  if (!shared.get()) {
    list->sCount = 0;
    return 1;
  }
  return progobj::fillFolderList(list, shared->cache, progobj::kVendorLister);
}

}  // extern "C"
