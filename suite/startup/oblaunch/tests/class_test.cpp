// The OBLAUNCH class itself: its construction and versions in this process, its export
// table, its loading by the shell, and the trace lines its methods print there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "startup/oblaunch.h"
#include "tarvex/vwobjtest.h"
#include "tvxtest_zim.hpp"

namespace {

using namespace launchtest;
using tvxtest::zimErrorOf;

// capture is passed to zimSetOutput as a plain function, so the text it receives has to be kept
// outside the test body. It only appends; a test clears the string before the call whose output it
// wants to look at.
std::string g_printed;
void capture(PCSZ text) { g_printed += text; }

// The library as the shell has it: loaded by module name, its exports looked up by name.
struct Library {
  // Must stay the first member: the initialisers below run in declaration order and look their
  // names up in this loaded module.
  tvxtest::LoadedModule module{"OBLAUNCH"};
  ZIMNEWCLASSPROC newClass = reinterpret_cast<ZIMNEWCLASSPROC>(module.byName("OBLAUNCHNewClass"));
  // Bound to the structure inside the loaded library, so tests read the tokens that its own
  // constructor filled in.
  OBLAUNCHClassDataStructure &data = *static_cast<OBLAUNCHClassDataStructure *>(module.byName("OBLAUNCHClassData"));
  ZIMCClassData &cdata = *static_cast<ZIMCClassData *>(module.byName("OBLAUNCHCClassData"));
};

TEST(OblaunchClass, ExportsItsClassDataAndConstructor) {
  tvxtest::expectExports(tvxtest::buildPath("lib/liboblaunch.so"),
                         {{1, "OBLAUNCHClassData"}, {2, "OBLAUNCHCClassData"}, {3, "OBLAUNCHNewClass"}});
}

TEST(OblaunchClass, RefusesVersionsItCannotGiveWithMessageAndError) {
  Library lib;
  ASSERT_NE(lib.newClass, nullptr);
  struct Bad {
    // Each pair breaks a limit of 1.1: {2, 0} by the major alone, {1, 2} by the minor alone. {0,
    // 2} shows that a low major does not excuse the minor, and 0xFFFFFFFF would pass as -1 if the
    // comparison were signed.
    ULONG major, minor;
  } bad[] = {{2, 0}, {1, 2}, {0, 2}, {7, 1}, {0xFFFFFFFF, 0}};
  // The previous output function is put back after the loop. The checks in between are EXPECTs, so
  // a mismatch does not leave the test before that happens.
  ZIMOUTPUT old = zimSetOutput(&capture);
  for (const auto &b : bad) {
    g_printed.clear();
    EXPECT_EQ(zimErrorOf([&] { lib.newClass(b.major, b.minor); }), ZIMERR_BADVERSION) << b.major << "." << b.minor;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and lets further text follow.
    EXPECT_EQ(g_printed.rfind("OBLAUNCHNewClass: Error, bad version numbers.\n", 0), 0u) << g_printed;
  }
  zimSetOutput(old);
}

TEST(OblaunchClass, IsAnAbstractClassWithEightMethodsInSlotOrderAndItsOwnSetup) {
  Library lib;
  ASSERT_NE(lib.newClass, nullptr);
  ZIMClass *cls = lib.newClass(1, 1);
  ASSERT_NE(cls, nullptr);
  // Versions below 1.1 are accepted too, and the same pointer comes back whatever pair is asked
  // for.
  EXPECT_EQ(lib.newClass(0, 0), cls) << "built once";
  EXPECT_EQ(lib.newClass(1, 0), cls);
  EXPECT_EQ(lib.data.classObject, cls);
  EXPECT_EQ(zimFindClass("OBLAUNCH", 1, 1), cls);
  EXPECT_EQ(zimFindClass("OBLAUNCH", 1, 2), nullptr) << "version 1.1";
  ZIMClass *parent = zimClassParent(cls);
  EXPECT_STREQ(zimClassName(parent), "DKAbstract");
  EXPECT_EQ(zimClassMetaclass(cls), zimClassMetaclass(parent)) << "the parent's metaclass";

  const OBLAUNCHClassDataStructure &d = lib.data;
  // Written in the order of the structure's fields, which has to equal the order of the method
  // table. If two rows were swapped there, a field would hold another method's token and its
  // wrapper would call that method with the wrong arguments.
  const zimMToken tokens[] = {d.OpenObjects,   d.SeperateTCPIP,     d.WaitForTCPIP,     d.FindObject,
                              d.FindObjectRec, d.GetFolderContents, d.AddObjectsToList, d.AddObjectToList};
  const char *names[] = {"OpenObjects",   "SeperateTCPIP",     "WaitForTCPIP",     "FindObject",
                         "FindObjectRec", "GetFolderContents", "AddObjectsToList", "AddObjectToList"};
  for (size_t i = 0; i < std::size(tokens); ++i) EXPECT_STREQ(zimTokenName(tokens[i]), names[i]) << "slot " << i;

  // dkSetup is the class's own, and the parent's is at hand for it; the rest is inherited.
  ZIMObject *o = zimNew(cls);
  // A plain parent object is the yardstick: a method that resolves differently on the two is
  // overridden, one that resolves equally is inherited.
  ZIMObject *p = zimNew(parent);
  EXPECT_NE(zimResolve(o, DKObjectClassData.dkSetup), zimResolve(p, DKObjectClassData.dkSetup));
  // oblSetup passes the setup string on through this table. Resolving on the object itself would
  // find oblSetup again and never end.
  EXPECT_EQ(zimParentResolve(lib.cdata.parentMtab, DKObjectClassData.dkSetup),
            zimResolve(p, DKObjectClassData.dkSetup));
  EXPECT_EQ(zimResolve(o, DKObjectClassData.dkOpen), zimResolve(p, DKObjectClassData.dkOpen));
  EXPECT_EQ(zimResolve(o, DKObjectClassData.dkFree), zimResolve(p, DKObjectClassData.dkFree));
  zimRelease(p);
  zimRelease(o);
}

// ---- In the shell ----

TEST(OblaunchInShell, IsLoadedByModuleNameForTheServerObject) {
  // Declared before the desktop so that it is destroyed after it: Desktop's destructor stops the
  // shell while the root still exists.
  tvxtest::EmulatedRoot root;
  Desktop desk;
  EXPECT_EQ(VwCreateObject("OBLAUNCH", "x", "", "<DK_NOWHERE>", CO_REPLACEIFEXISTS), 0u) << "not registered yet";
  HOBJECT server = desk.server();
  ASSERT_NE(server, 0u);
  // Asked for in lower case on purpose: object ids are found whatever their case.
  EXPECT_EQ(VwQueryObject("<kelp_oblaunch_serv>"), server);
  EXPECT_EQ(field(server, "class"), "OBLAUNCH");
  EXPECT_EQ(field(server, "title"), "OBLAUNCH Server");
  EXPECT_EQ(field(server, "location"), field(VwQueryObject("<DK_NOWHERE>"), "handle"));
  char buf[1024];
  ULONG need = 0;
  ASSERT_EQ(VwTestQueryClassInfo("OBLAUNCH", buf, sizeof buf, &need), static_cast<APIRET>(NO_ERROR));
  std::string ci = buf;
  // The newline in the searched text ends the value, so a longer name that merely begins with
  // OBLAUNCH would not match.
  EXPECT_NE(ci.find("module=OBLAUNCH\n"), std::string::npos) << ci;
  EXPECT_NE(ci.find("loaded=1\n"), std::string::npos) << ci;
  EXPECT_NE(ci.find("parent=DKAbstract\n"), std::string::npos) << ci;
  // A setup that names nothing is the parent's to answer.
  EXPECT_TRUE(VwSetObjectData(server, ""));
  // The empty OPENOBJECT leads to the QDESKTOP branch, where address 0 is turned away before any
  // block is asked for. The parent's result still comes back.
  EXPECT_TRUE(VwSetObjectData(server, "OPENOBJECT=;QDESKTOP=0;"));
  // The parent refuses this value, and its FALSE has to come through oblSetup unchanged.
  EXPECT_FALSE(VwSetObjectData(server, "NOTVISIBLE=MAYBE;"));
}

// Every method but WaitForTCPIP prints its trace line when the trace level is above 0.
TEST(OblaunchInShell, MethodsPrintTraceLinesAtTraceLevelOne) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    tvxtest::EmulatedRoot root("tcpip.stack = ring0\nshell.trace = " + std::to_string(level) + "\n");
    Desktop desk;
    desk.folder("F", "Box");
    desk.tcpProgram("T", "Inside", "<F>");
    desk.program("P", "Inside", "<F>");
    // Built to reach all the traced methods: a title instead of an id forces the recursive search,
    // OPENCONTENTS reads the folder and joins lists, and WAITFORTCPIP splits the list and opens it
    // in two rounds.
    ASSERT_TRUE(desk.request("OPENOBJECT=Box;OPENCONTENTS=YES;WAITFORTCPIP=YES;TIMEOUT=5;"));
    std::string log = shellLog();
    // T was created first but opens last: it is taken out of the list, P is opened, and T follows
    // once the wait has found the stack up.
    EXPECT_EQ(desk.opens(), (std::vector<std::string>{"P", "T"})) << log;
    const char *labels[] = {"oblaunch_dkSetup",          "oblaunch_OpenObjects",    "oblaunch_SeperateTCPIP",
                            "oblaunch_FindObject",       "oblaunch_FindObjectRec",  "oblaunch_GetFolderContents",
                            "oblaunch_AddObjectsToList", "oblaunch_AddObjectToList"};
    for (const char *label : labels) {
      std::string line = std::string(":\tIn OBLAUNCH:") + label + " \n";
      if (level == 0) {
        EXPECT_EQ(log.find(line), std::string::npos) << label;
        continue;
      }
      size_t at = log.find(line);
      ASSERT_NE(at, std::string::npos) << label << "\n" << log;
      // For the log's first line rfind finds nothing, and npos + 1 wraps to 0, the start of the
      // log.
      size_t begin = log.rfind('\n', at) + 1;
      std::string head = log.substr(begin, at - begin);
      EXPECT_EQ(head.rfind("\"oblaunch.cpp\": ", 0), 0u) << head;
      // 16 is the length of the quoted file name with its colon and blank, so atoi starts at the
      // source line number, which is checked only for being positive.
      EXPECT_GT(std::atoi(head.c_str() + 16), 0) << head;
    }
    EXPECT_EQ(log.find("oblaunch_WaitForTCPIP"), std::string::npos);
    if (level == 1) {
      EXPECT_EQ(count(log, "In OBLAUNCH:oblaunch_dkSetup \n"), 2u) << "the server's creation, the request";
      EXPECT_EQ(count(log, "In OBLAUNCH:oblaunch_OpenObjects \n"), 2u) << "the others, then the held-back one";
    }
  }
}

}  // namespace
