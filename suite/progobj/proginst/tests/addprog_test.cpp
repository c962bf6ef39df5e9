// ADDPROG and REMOVEPROG called by ordinal with a PROGRECORD far pointer, each result
// checked through the objects the shell (a process of its own) then holds.
#include <cstring>
#include <memory>

#include "proginst.h"
#include "progobjtest.hpp"
#include "tarvex/vwobjtest.h"

namespace {

using namespace progobjtest;

class Installer : public DesktopTest {
 protected:
  // A record with the texts given, every other byte zero.
  static std::unique_ptr<PROGRECORD> record(const std::string &key, const std::string &program = "C:\\APP\\A.EXE",
                                            const std::string &location = "<DK_DESKTOP>",
                                            const std::string &title = "App") {
    auto r = std::make_unique<PROGRECORD>();
    std::memset(r.get(), 0, sizeof(PROGRECORD));
    set(r->szKey, key);
    set(r->szProgram, program);
    set(r->szLocation, location);
    set(r->szTitle, title);
    return r;
  }
  template <size_t N>
  static void set(CHAR (&field)[N], const std::string &text) {
    ASSERT_LT(text.size(), N);
    std::memcpy(field, text.c_str(), text.size() + 1);
  }

  USHORT add(const PROGRECORD &r) { return entry<AddProgFn>(proginst_, 2)(far16(&r)); }
  USHORT remove(const PROGRECORD &r) { return entry<RemoveProgFn>(proginst_, 1)(far16(&r), 0xDEAD, 0xBEEF); }
  // ADDPROG and the seconds it spent on the layer's (pinned) clock.
  USHORT addTimed(const PROGRECORD &r, time_t *seconds) {
    time_t before = TxTime(nullptr);
    USHORT rc = add(r);
    *seconds = TxTime(nullptr) - before;
    return rc;
  }

  tvxtest::LoadedModule proginst_{"PROGINST"};
};

TEST_F(Installer, TheSetupStringFollowsTheRecordsFlagsAndTexts) {
  struct Case {
    USHORT type, window, start, visibility;
    const char *parameters, *workDir, *icon, *extra;
    const char *setup;  // the program object's properties as the shell shows them
  } cases[] = {
      {1, 0x2000 | 0x4000, 0x0006, 0, "", "", "", ".",
       "EXENAME=C:\\APP\\A.EXE;PROGTYPE=FULLSCREEN;NOTVISIBLE=NO;MINWIN=DESKTOP;"},
      {2, 0x4000 | 0x0800, 0x0004, 1, "-p x", "C:\\APP", "C:\\APP\\A.ICO", ".",
       "EXENAME=C:\\APP\\A.EXE;PARAMETERS=-p x;STARTUPDIR=C:\\APP;ICONFILE=C:\\APP\\A.ICO;PROGTYPE=WINDOWABLEVIO;"
       "NOTVISIBLE=YES;MINIMIZED=YES;MINWIN=VIEWER;CCVIEW=NO;"},
      {3, 0x1000, 0x0008, 0, "", "", "", "",
       "EXENAME=C:\\APP\\A.EXE;PROGTYPE=GX;NOAUTOCLOSE=YES;NOTVISIBLE=NO;CCVIEW=YES;"},
      {5, 0x0800 | 0x1000, 0x000C, 2, "", "", "", "ASSOCFILTER=*.TXT",
       "EXENAME=C:\\APP\\A.EXE;PROGTYPE=DEFAULT;NOAUTOCLOSE=YES;NOTVISIBLE=NO;MINIMIZED=YES;CCVIEW=NO;"
       "ASSOCFILTER=*.TXT;"},
      {0, 0, 0, 0, "", "", "", "ASSOCFILTER=*.DOC;NOAUTOCLOSE=YES;",
       "EXENAME=C:\\APP\\A.EXE;PROGTYPE=DEFAULT;NOTVISIBLE=NO;ASSOCFILTER=*.DOC;NOAUTOCLOSE=YES;"},
      // The extra text is setup text: its keys count, later ones over earlier ones.
      {2, 0, 0, 0, "", "", "", "NOTVISIBLE=YES;MINIMIZED=YES",
       "EXENAME=C:\\APP\\A.EXE;PROGTYPE=WINDOWABLEVIO;NOTVISIBLE=YES;MINIMIZED=YES;"},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string key = "K" + std::to_string(n++);
    auto r = record(key);
    r->usProgType = c.type;
    r->usWindowFlags = c.window;
    r->usStartFlags = c.start;
    r->usVisibility = c.visibility;
    set(r->szParameters, c.parameters);
    set(r->szWorkDir, c.workDir);
    set(r->szIconFile, c.icon);
    set(r->szExtraSetup, c.extra);
    ASSERT_EQ(add(*r), ADDPROG_OK) << key;
    HOBJECT h = VwQueryObject(("<KELP_APP_" + key + ">").c_str());
    ASSERT_NE(h, 0u) << key;
    EXPECT_EQ(objectField(h, "class"), "DKProgram");
    EXPECT_EQ(objectField(h, "title"), "App");
    EXPECT_EQ(objectField(h, "location"), objectField(VwQueryObject("<DK_DESKTOP>"), "handle"));
    EXPECT_EQ(properties(h), parseSetup(c.setup)) << key;
  }
}

TEST_F(Installer, TheSuiteFolderIsMadeOnceWithTheSuitesIcon) {
  struct Case {
    const char *conf;
    const char *setup;
  } cases[] = {
      {"", ""},
      {"env.KELP.DIR = C:\\KELP\\\n", "ICONFILE=C:\\KELP\\PROGINST\\KELPFLD.ICO;"},
      {"env.KELP.DRIVE = D:\\\n", "ICONFILE=D:\\PROGINST\\KELPFLD.ICO;"},
      {"env.KELP.DIR = E:\\S\\\nenv.KELP.DRIVE = D:\\\n", "ICONFILE=E:\\S\\PROGINST\\KELPFLD.ICO;"},
      // A value is one value, whatever it holds.
      {"env.KELP.DIR = C:\\A;B\\\n", "ICONFILE=C:\\A^;B\\PROGINST\\KELPFLD.ICO;"},
  };
  for (const auto &c : cases) {
    tvxtest::EmulatedRoot own(c.conf);
    auto r = record("ONE");
    time_t seconds = 0;
    ASSERT_EQ(addTimed(*r, &seconds), ADDPROG_OK) << c.conf;
    EXPECT_EQ(seconds, 6) << "3 s after the folder, 3 s after the program object";
    HOBJECT folder = VwQueryObject("<KELP_KELPFOLDER>");
    ASSERT_NE(folder, 0u);
    EXPECT_EQ(objectField(folder, "class"), "DKFolder");
    EXPECT_EQ(objectField(folder, "title"), "KELP");
    EXPECT_EQ(objectField(folder, "path"), "C:\\Desktop\\KELP");
    EXPECT_EQ(properties(folder), parseSetup(c.setup)) << c.conf;
    auto other = record("TWO");
    ASSERT_EQ(addTimed(*other, &seconds), ADDPROG_OK);
    EXPECT_EQ(seconds, 3) << "the folder is there already";
    EXPECT_EQ(VwQueryObject("<KELP_KELPFOLDER>"), folder);
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  }
}

TEST_F(Installer, TheSameKeyReplacesTheProgramObject) {
  auto r = record("EDIT", "C:\\OLD\\E.EXE");
  ASSERT_EQ(add(*r), ADDPROG_OK);
  HOBJECT first = VwQueryObject("<KELP_APP_EDIT>");
  ASSERT_NE(first, 0u);
  set(r->szProgram, "C:\\NEW\\E.EXE");
  time_t seconds = 0;
  ASSERT_EQ(addTimed(*r, &seconds), ADDPROG_OK);
  EXPECT_EQ(seconds, 6) << "3 s after the old object went, 3 s after the new one";
  HOBJECT second = VwQueryObject("<KELP_APP_EDIT>");
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(objectInfo(first), "") << "the old object is gone";
  EXPECT_EQ(properties(second)["EXENAME"], "C:\\NEW\\E.EXE");
}

TEST_F(Installer, AnEmptyKeyGivesNoObjectIdAndReplacesNothing) {
  HOBJECT other = VwCreateObject("DKProgram", "Other", "OBJECTID=<KELP_APP_>;EXENAME=X.EXE;", "<DK_DESKTOP>", 0);
  ASSERT_NE(other, 0u);
  auto r = record("", "C:\\APP\\NOKEY.EXE", "<DK_DESKTOP>", "No key");
  ASSERT_EQ(add(*r), ADDPROG_OK);
  EXPECT_EQ(VwQueryObject("<KELP_APP_>"), other) << "no old object was looked for";
  HOBJECT made = 0;
  for (HOBJECT h : folderContents(VwQueryObject("<DK_DESKTOP>")))
    if (objectField(h, "title") == "No key") made = h;
  ASSERT_NE(made, 0u);
  EXPECT_EQ(objectField(made, "id"), "");
}

TEST_F(Installer, ResultsTellWhatWasMadeAndWhatFailed) {
  // 1: the program object cannot be made (no such folder).
  auto r = record("LOST", "C:\\APP\\A.EXE", "<NO_SUCH_FOLDER>");
  EXPECT_EQ(add(*r), ADDPROG_FAILED);
  EXPECT_EQ(VwQueryObject("<KELP_APP_LOST>"), 0u);
  // 1: the setup fails in the shell (a known key with a bad value in the extra text).
  r = record("BAD");
  set(r->szExtraSetup, "NOTVISIBLE=MAYBE;");
  EXPECT_EQ(add(*r), ADDPROG_FAILED);
  // 2: a shadow asked for without the startup folder; the program object is made.
  r = record("SHADOWED");
  r->usStartupShadow = 1;
  EXPECT_EQ(add(*r), ADDPROG_NO_STARTUP);
  EXPECT_NE(VwQueryObject("<KELP_APP_SHADOWED>"), 0u);
  // 0: with the startup folder, the shadow lies in it.
  HOBJECT startup = VwCreateObject("DKFolder", "Startup", "OBJECTID=<KELP_STARTUP_FOLDER>;", "<DK_DESKTOP>", 0);
  ASSERT_NE(startup, 0u);
  EXPECT_EQ(add(*r), ADDPROG_OK);
  HOBJECT program = VwQueryObject("<KELP_APP_SHADOWED>");
  std::vector<HOBJECT> inStartup = folderContents(startup);
  ASSERT_EQ(inStartup.size(), 1u);
  EXPECT_EQ(objectField(inStartup[0], "class"), "DKShadow");
  EXPECT_EQ(objectField(inStartup[0], "title"), "App");
  EXPECT_NE(objectInfo(inStartup[0]).find("SHADOWID=<KELP_APP_SHADOWED>"), std::string::npos)
      << objectInfo(inStartup[0]) << " for " << program;
  // 3: the shadow cannot be made (an empty key names no object).
  r = record("");
  r->usStartupShadow = 1;
  EXPECT_EQ(add(*r), ADDPROG_NO_SHADOW);
}

TEST_F(Installer, RemoveProgDestroysTheObjectOfTheKeyOrFindsNone) {
  auto r = record("GONE");
  ASSERT_EQ(add(*r), ADDPROG_OK);
  HOBJECT h = VwQueryObject("<KELP_APP_GONE>");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(remove(*r), 0u);
  EXPECT_EQ(VwQueryObject("<KELP_APP_GONE>"), 0u);
  EXPECT_EQ(objectInfo(h), "");
  EXPECT_EQ(remove(*r), 0u) << "no object of that key";
  EXPECT_NE(VwQueryObject("<KELP_KELPFOLDER>"), 0u) << "the suite folder stays";
}

// ---- Hostile input ----

TEST_F(Installer, FarPointersTheLayerNeverGaveAreRefused) {
  for (PTR16 p : {PTR16{0}, MAKEP16(0x7FF7, 0), MAKEP16(0x1234, 0x10)}) {
    EXPECT_EQ(entry<AddProgFn>(proginst_, 2)(p), ADDPROG_FAILED) << std::hex << p;
    EXPECT_EQ(entry<RemoveProgFn>(proginst_, 1)(p, 0, 0), 1u) << std::hex << p;
  }
  EXPECT_EQ(VwQueryObject("<KELP_KELPFOLDER>"), 0u) << "nothing was made";
}

TEST_F(Installer, TextsWithoutANulAreReadToTheirFieldsEnd) {
  // A record that is nothing but letters, alone in its allocation: no text ends before
  // its field does. Its key and texts need more than the setup string's room: refused
  // before anything changes.
  auto r = std::make_unique<PROGRECORD>();
  std::memset(r.get(), 'A', sizeof(PROGRECORD));
  EXPECT_EQ(add(*r), ADDPROG_FAILED);
  EXPECT_EQ(VwQueryObject("<KELP_KELPFOLDER>"), 0u);
  EXPECT_EQ(remove(*r), 0u);
  // The same with an empty key and the desktop as location fits: each text is its whole field.
  r->szKey[0] = '\0';
  set(r->szLocation, "<DK_DESKTOP>");
  r->usStartupShadow = 0;
  ASSERT_EQ(add(*r), ADDPROG_OK);
  std::string a256(256, 'A');
  HOBJECT made = 0;
  for (HOBJECT h : folderContents(VwQueryObject("<DK_DESKTOP>")))
    if (objectField(h, "title") == a256) made = h;
  ASSERT_NE(made, 0u) << "the title is the whole field";
  // Flags 0x4141: MINWIN=VIEWER, no CCVIEW, DEFAULT type, visibility bit 0 set; the extra
  // text (256 letters, no "=") adds nothing.
  EXPECT_EQ(properties(made), parseSetup("EXENAME=" + a256 + ";PARAMETERS=" + a256 + ";STARTUPDIR=" + a256 +
                                         ";ICONFILE=" + a256 + ";PROGTYPE=DEFAULT;NOTVISIBLE=YES;MINWIN=VIEWER;"));
}

TEST_F(Installer, TextsFromTheRecordAreOneValueEach) {
  auto r = record("SAFE", "C:\\A;B\\P.EXE");
  set(r->szParameters, "x;NOTVISIBLE=YES;");
  set(r->szWorkDir, "C:\\W^;");
  ASSERT_EQ(add(*r), ADDPROG_OK);
  HOBJECT h = VwQueryObject("<KELP_APP_SAFE>");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(properties(h), (Properties{{"EXENAME", "C:\\A;B\\P.EXE"},
                                       {"PARAMETERS", "x;NOTVISIBLE=YES;"},
                                       {"STARTUPDIR", "C:\\W^;"},
                                       {"PROGTYPE", "DEFAULT"},
                                       {"NOTVISIBLE", "NO"}}));
  // A key holding ";" names its own object id.
  r = record("A;B");
  ASSERT_EQ(add(*r), ADDPROG_OK);
  EXPECT_NE(VwQueryObject("<KELP_APP_A;B>"), 0u);
  EXPECT_EQ(remove(*r), 0u);
  EXPECT_EQ(VwQueryObject("<KELP_APP_A;B>"), 0u);
}

}  // namespace
