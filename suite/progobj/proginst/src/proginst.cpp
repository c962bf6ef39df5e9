// The program-object installer (ADDPROG, REMOVEPROG) and the folder lister as FILLLIST.
#include "proginst.h"

#include <cstring>
#include <string>

#include "progobj/folderlister.hpp"
#include "progobj/setupvalue.hpp"
#include "progobj/shareddata.hpp"
#include "tarvex/tx.h"
#include "tarvex/vwobj.h"

namespace {

using progobj::setupValue;

// The library's data shared by every process that loads it.
struct ProginstShared {
  ULONG ulReady;
  progobj::ListerCache cache;
};

void initialise(ProginstShared &d) { progobj::initialise(d.cache); }

const char kModule[] = "PROGINST";
const char kLock[] = "\\SEM32\\PROGINST";
const progobj::KeepModuleData g_keep(kModule, sizeof(ProginstShared));
const char kSuiteFolderId[] = "<KELP_KELPFOLDER>";
const char kStartupFolderId[] = "<KELP_STARTUP_FOLDER>";
constexpr ULONG kShellDelayMs = 3000;  // lets the shell finish one change before the next

// A text field of the record, read at most to the field's end.
template <size_t N>
std::string field(const CHAR (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

std::string programId(const std::string &key) { return "<KELP_APP_" + key + ">"; }

// The program object's setup string (step by step as the keys are documented in proginst.h).
std::string programSetup(const PROGRECORD &r) {
  std::string key = field(r.szKey);
  std::string setup = "EXENAME=" + setupValue(field(r.szProgram));
  if (!key.empty()) setup += ";OBJECTID=" + setupValue(programId(key));
  const struct {
    const char *keyword;
    std::string value;
  } optional[] = {
      {"PARAMETERS", field(r.szParameters)}, {"STARTUPDIR", field(r.szWorkDir)}, {"ICONFILE", field(r.szIconFile)}};
  for (const auto &o : optional)
    if (!o.value.empty()) setup += ";" + std::string(o.keyword) + "=" + setupValue(o.value);
  switch (r.usProgType) {
    case PRT_FULLSCREEN: setup += ";PROGTYPE=FULLSCREEN"; break;
    case PRT_WINDOWABLEVIO: setup += ";PROGTYPE=WINDOWABLEVIO"; break;
    case PRT_GX: setup += ";PROGTYPE=GX"; break;
    default: setup += ";PROGTYPE=DEFAULT"; break;
  }
  if (r.usStartFlags & PRS_NOAUTOCLOSE) setup += ";NOAUTOCLOSE=YES";
  setup += (r.usVisibility & 1) ? ";NOTVISIBLE=YES" : ";NOTVISIBLE=NO";
  if ((r.usStartFlags & PRS_MINIMIZED) && !(r.usStartFlags & PRS_NOMINIMIZE)) setup += ";MINIMIZED=YES";
  if (r.usWindowFlags & PRW_MINWIN_DESKTOP)
    setup += ";MINWIN=DESKTOP";
  else if (r.usWindowFlags & PRW_MINWIN_VIEWER)
    setup += ";MINWIN=VIEWER";
  if (r.usWindowFlags & PRW_CCVIEW_NO)
    setup += ";CCVIEW=NO";
  else if (r.usWindowFlags & PRW_CCVIEW_YES)
    setup += ";CCVIEW=YES";
  setup += ";";
  // The extra text is setup text by design: appended as it stands.
  std::string extra = field(r.szExtraSetup);
  if (extra != ".") {
    setup += extra;
    if (extra.empty() || extra.back() != ';') setup += ";";
  }
  return setup;
}

// The suite folder on the desktop, with the suite's icon when KELP.DIR or KELP.DRIVE names
// the suite's directory (its value ends in a backslash).
bool makeSuiteFolder() {
  std::string setup = "OBJECTID=" + std::string(kSuiteFolderId) + ";";
  PCSZ dir = nullptr;
  if (TxScanEnv("KELP.DIR", &dir) != NO_ERROR) dir = nullptr;
  if (!dir && TxScanEnv("KELP.DRIVE", &dir) != NO_ERROR) dir = nullptr;
  if (dir) setup += "ICONFILE=" + setupValue(std::string(dir) + "PROGINST\\KELPFLD.ICO") + ";";
  return VwCreateObject("DKFolder", "KELP", setup.c_str(), "<DK_DESKTOP>", CO_FAILIFEXISTS) != 0;
}

USHORT addProg(const PROGRECORD &r) {
  std::string setup = programSetup(r);
  if (setup.size() >= ADDPROG_SETUP_ROOM) return ADDPROG_FAILED;  // refused before anything changes
  std::string key = field(r.szKey);
  std::string id = programId(key);
  if (!VwQueryObject(kSuiteFolderId)) {
    if (!makeSuiteFolder()) return ADDPROG_FAILED;
    TxSleep(kShellDelayMs);
  }
  if (!key.empty()) {
    if (HOBJECT old = VwQueryObject(id.c_str())) {
      if (!VwDestroyObject(old)) return ADDPROG_FAILED;
      TxSleep(kShellDelayMs);
    }
  }
  std::string title = field(r.szTitle);
  if (!VwCreateObject("DKProgram", title.c_str(), setup.c_str(), field(r.szLocation).c_str(), CO_FAILIFEXISTS))
    return ADDPROG_FAILED;
  TxSleep(kShellDelayMs);
  if (r.usStartupShadow) {
    if (!VwQueryObject(kStartupFolderId)) return ADDPROG_NO_STARTUP;
    std::string shadow = "SHADOWID=" + setupValue(id) + ";";
    if (!VwCreateObject("DKShadow", title.c_str(), shadow.c_str(), kStartupFolderId, CO_FAILIFEXISTS))
      return ADDPROG_NO_SHADOW;
  }
  return ADDPROG_OK;
}

USHORT removeProg(const PROGRECORD &r) {
  HOBJECT h = VwQueryObject(programId(field(r.szKey)).c_str());
  return !h || VwDestroyObject(h) ? 0 : 1;
}

// The lister, then the suite folder's entry: found among the entries, or appended (in
// place of the last entry of a full list).
USHORT fillList(FOLDERLIST *list) {
  progobj::SharedData<ProginstShared> shared(kModule, kLock);
  if (!shared.get()) {
    list->sCount = 0;
    return 1;
  }
  USHORT status = progobj::fillFolderList(list, shared->cache, progobj::kProginstLister);
  if (status != 0) return status;
  HOBJECT suite = VwQueryObject(kSuiteFolderId);
  int index = -1;
  for (int i = 0; suite && i < list->sCount && index < 0; ++i)
    if (VwQueryObject(list->aEntries[i].szPath) == suite) index = i;
  if (index < 0) {
    if (list->sCount >= FOLDERLIST_MAX) list->sCount = FOLDERLIST_MAX - 1;
    FOLDERENTRY &e = list->aEntries[list->sCount];
    std::strcpy(e.szText, "KELP");
    std::strcpy(e.szPath, kSuiteFolderId);
    index = list->sCount++;
  }
  list->sSuiteIndex = static_cast<SHORT>(index);
  return 0;
}

}  // namespace

extern "C" {

USHORT APIENTRY16 REMOVEPROG(PTR16 pRecord, ULONG, ULONG) {
  auto *r = static_cast<const PROGRECORD *>(TxFar16ToFlat(pRecord));
  return r ? removeProg(*r) : 1;
}

USHORT APIENTRY16 ADDPROG(PTR16 pRecord) {
  auto *r = static_cast<const PROGRECORD *>(TxFar16ToFlat(pRecord));
  return r ? addProg(*r) : ADDPROG_FAILED;
}

USHORT APIENTRY16 FILLLIST(PTR16 pList) {
  auto *list = static_cast<FOLDERLIST *>(TxFar16ToFlat(pList));
  return list ? fillList(list) : 1;
}

}  // extern "C"
