// Owner names of memory objects: fixed names of the kernel's owner codes, module names
// from the loader's module records, and processes named by their program's module.
#include <cstring>

#include "speekint.hpp"

namespace syspeek {

namespace {

constexpr USHORT kFirstFixed = 0xFF2E;
constexpr USHORT kLastFixed = 0xFFF8;
constexpr USHORT kOwnerModule = 0xFFA6;  // ldrmte
constexpr USHORT kOwnerPtda = 0xFFCB;    // tkptda
// A process is named by its module in one step; a longer chain is a damaged table.
constexpr int kMaxLookups = 8;

// Names of the codes 0xFF2E to 0xFFF8, in code order.
const char *const kFixedNames[kLastFixed - kFirstFixed + 1] = {
    "demver",     "vmbmd",      "fsnpipenpn",   "fsnpipenp",  "reqpkttcb",  "reqpkt2",   "spldevrmp",  "chardevrmp",
    "syssemrmp",  "tvxromdata", "ldrlibpath",   "fsjfnflags", "fsjfntable", "ptouvirt",  "tkr3stack",  "tkr2stack",
    "tkenv",      "tktib",      "reqpkt1",      "allocphys",  "vmkrhbdon",  "vmkrhrw1m", "vmkrhro1m",  "mmph",
    "pageio",     "fsrlr",      "fsd1",         "fsd2",       "fsd3",       "fsd4",      "fsd5",       "fsd6",
    "fsd7",       "fsd8",       "dd1",          "dd2",        "dd3",        "dd4",       "dd5",        "dd6",
    "dd7",        "dd8",        "dd9",          "dd10",       "dd11",       "dd12",      "dd13",       "dd14",
    "dd15",       "dd16",       "fscm",         "cdsrmp",     "tom",        "abios",     "cache",      "dbgdcb",
    "dbgkdbtmp",  "dbgwpcb",    "demfcbsft",    "demfontoff", "demfont",    "devhlp",    "discard",    "doshlp",
    "dyndtgptmp", "dyndto",     "dyndtotmp",    "dynmtedtl",  "em86malloc", "em86tss",   "idd",        "infoseg",
    "initmsg",    "init",       "intdirq",      "intstack",   "iopllist",   "kdbalias",  "kdbsym",     "kmhook",
    "ksem",       "lbdd",       "lid",          "monitor",    "mshare",     "msharermp", "nmi",        "npx",
    "orphan",     "prof",       "ptogdt",       "ptovirt",    "pusage",     "pusagetmp", "pvw",        "qscachetmp",
    "ras",        "rsrcbmp",    "sysserv",      "timer",      "traphe",     "fsbuf",     "fscdevtmp",  "fsc",
    "fsdpb",      "fseatmp",    "fsfatsrch",    "fsfnotifyg", "fsfnotifyp", "fsh",       "fsifs",      "fsmfsd",
    "fsmft",      "fsnpipebuf", "fspipe",       "fssft",      "fsvpb",      "ldrcache",  "ldrdld",     "ldrmkcache",
    "ldrmte",     "ldrmtepath", "ldrnonres",    "ldrprot16",  "tvxkrnl",    "tvxldr",    "tvxripl",    "pgalias",
    "pgbuf",      "pgcrpte",    "pgdbgalias",   "pgdir",      "pgkrnlstak", "pgvp",      "pgpf",       "pgprt",
    "pgsyspte",   "selgdt",     "selkhb",       "selldt",     "sellock",    "selnop",    "seluvirt",   "semmisc",
    "semmuxq",    "semopenq",   "semsemrec",    "semstr",     "semstruc",   "semtable",  "smdfh",      "smsfn",
    "smsf",       "tkexitlist", "tkkmreg",      "tklibifree", "tklibi",     "tkptda",    "tktcb",      "tktsd",
    "vddblockh",  "vddblock",   "vddcfgstr",    "vddcreatmp", "vddep",      "vddheaph",  "vddheap",    "vddhook",
    "vddla",      "vddlr",      "vddmod",       "vddopen",    "vddpddep",   "vddproc",   "vddstr",     "vdhfhook",
    "vdh",        "vdhswap",    "vdmalias",     "vmah",       "vmal",       "vmar",      "vmbm",       "vmco",
    "vmdead",     "vmhsh",      "vmkrhb",       "vmkrhf",     "vmkrhl",     "vmkrhro",   "vmkrhrw",    "vmkshd",
    "vmkshro",    "vmkshrw",    "vmllock",      "vmob",       "vmsgs",      "vmtmpbuf",  "shrindrsvd", "giveseg",
    "getseg",     "shrd",       "ldrprlobject",
};

// strncpy writes no NUL when the source fills the count, so the last byte is set by hand.
void setName(const char *s) {
  std::strncpy(g.name, s, sizeof g.name - 1);
  g.name[sizeof g.name - 1] = '\0';
}

}  // namespace

// Resolves the code in a loop: fixed names and module objects end it at once, while a task object
// replaces the code with the word from its task data and goes round again. mapTables must have
// succeeded first, since the object table, the module heap, the task areas and both field offsets
// come from it. The result stays in g.name until the next call overwrites it.
void ownerName(USHORT code) {
  for (int lookups = 0; lookups < kMaxLookups; ++lookups) {
    // Tested before the object lookup because objectOffset rejects 0. A task whose module word is
    // 0 also ends here, on the next lookup.
    if (code == 0) return setName("VDM");
    // The table is indexed by distance from the first code: 0xFFCB - 0xFF2E = 157, which is
    // "tkptda". Inserting or dropping a name would shift all that follow it.
    if (code >= kFirstFixed && code <= kLastFixed) return setName(kFixedNames[code - kFirstFixed]);
    // Otherwise the code is an object number.
    const ULONG o = objectOffset(code);
    // Without bit 15 the owner word is not trusted to mean a module or a task, and the object ends
    // as "Unknown".
    const bool named = (g.objects.u16(o + 4) & 0x8000) != 0;
    const USHORT owner = g.objects.u16(o + 6);
    const ULONG address = g.objects.u32(o);
    if (named && owner == kOwnerModule) {
      // A record outside the mapped heap, or no heap mapped at all, is given this name instead of
      // counting as damage.
      if (!g.modHeap.holds(address)) return setName("doscalls");
      const ULONG nameKa = g.modHeap.u32(address - g.modHeap.ka + g.nameOffset);
      // Must come before the subtraction below, which would wrap for an address under ka.
      if (!g.modHeap.holds(nameKa)) damaged();
      const ULONG at = nameKa - g.modHeap.ka;
      ULONG len = g.modHeap.u8(at);
      // The name is stored as a length byte followed by its characters. A length of 20 is cut to
      // 13, which leaves g.name[13] for the NUL; a length of 0 gives an empty name.
      if (len > sizeof g.name - 1) len = sizeof g.name - 1;
      std::memcpy(g.name, g.modHeap.at(at + 1, len), len);
      g.name[len] = '\0';
      return;
    }
    if (named && owner == kOwnerPtda && g.tasks.holds(address)) {
      code = g.tasks.u16(address - g.tasks.ka + g.pidOffset);  // the task's module word
      continue;
    }
    return setName("Unknown");
  }
  // Reached when eight lookups in a row each led from one task to another object.
  damaged();
}

}  // namespace syspeek
