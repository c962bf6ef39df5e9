// SETINFO: every settable keyword as another process sees it, the stored bytes, the
// trailing backslash, upper-casing, CLASS, LOGO and the refusals.
#include "fixtures.hpp"

namespace envtest {
namespace {

// Each TEST_P body runs twice, once per parameter: true is the product mode, false the internal
// one. Only the internal run calls setMode; a product run keeps the mode the base fixture starts
// with.
class SetInfo : public EnvTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool product() const { return GetParam(); }
  void SetUp() override {
    if (!product()) setMode(0);
    useSuiteIni(kSuiteIni, product());
  }
};

// One row drives both directions: seen is compared with the bytes stored under app and key, and
// later with the answer a child process gets. The two key fields differ just for REMOTE and LOCAL
// (Remote against KelpRemote, Local against KelpLocal).
struct SetCase {
  const char *keyword;
  const char *value;
  const char *seen;  // what GETINFO answers afterwards
  const char *app;
  const char *productKey;
  const char *internalKey;
  const char *madeDir;  // made by SETINFO itself, or null when nothing is made
};
// The paths must stay distinct, and a row with a null madeDir must not name a parent of another
// row's directory; otherwise the check that nothing was made would find a directory made for
// another keyword.
const SetCase kSetCases[] = {
    {"REMOTE", "C:\\NET\\KELP\\", "C:\\NET\\KELP", "Directories", "Remote", "KelpRemote", nullptr},
    {"LOCAL", "C:\\LOC", "C:\\LOC", "Directories", "Local", "KelpLocal", "C:\\LOC"},
    {"DATA", "C:\\S\\DATA\\", "C:\\S\\DATA", "Directories", "UserData", "UserData", "C:\\S\\DATA"},
    {"TEMP", "C:\\S\\TMP", "C:\\S\\TMP", "Directories", "Temp", "Temp", "C:\\S\\TMP"},
    {"DLL", "C:\\S\\LIB", "C:\\S\\LIB", "Directories", "DLL", "DLL", "C:\\S\\LIB"},
    {"SYSTEM", "C:\\S\\SYS", "C:\\S\\SYS", "Directories", "System", "System", "C:\\S\\SYS"},
    {"IMAGE", "C:\\IMG", "C:\\IMG", "Directories", "Image", "Image", nullptr},
    {"EXE", "C:\\S\\BIN", "C:\\S\\BIN", "Directories", "Exe", "Exe", "C:\\S\\BIN"},
    {"OLDCONFIG", "C:\\S\\OLD", "C:\\S\\OLD", "Directories", "OldConfig", "OldConfig", "C:\\S\\OLD"},
    {"QVFSDRIVE", "V:", "V:", "Directories", "QVFSDRIVE", "QVFSDRIVE", nullptr},
    {"HELP", "C:\\S\\HLP", "C:\\S\\HLP", "Directories", "Help", "Help", "C:\\S\\HLP"},
    {"CLASS", "server", "SERVER", "SystemData", "SystemType", "SystemType", nullptr},
    {"BOOK", "C:\\S\\BK", "C:\\S\\BK", "Directories", "Book", "Book", "C:\\S\\BK"},
    {"BOOKS", "C:\\S\\BKS", "C:\\S\\BKS", "Directories", "Books", "Books", "C:\\S\\BKS"},
    {"USER", "Ann Smith", "Ann Smith", "USERDATA", "NAME", "NAME", nullptr},
    {"MAILID", "ann", "ANN", "USERDATA", "MAIL-ID", "MAIL-ID", nullptr},
    {"MAILNODE", "node7", "NODE7", "USERDATA", "MAIL-NODE", "MAIL-NODE", nullptr},
    {"SITE", "lab", "LAB", "USERDATA", "SITE", "SITE", nullptr},
    {"LOCIMAGE", "C:\\S\\LIMG", "C:\\S\\LIMG", "Directories", "LocImage", "LocImage", "C:\\S\\LIMG"},
    {"CDIMAGE", "C:\\S\\CDIMG", "C:\\S\\CDIMG", "Directories", "CdImage", "CdImage", nullptr},
    {"MACHTYPE", "Tower", "Tower", "SystemData", "MachineType", "MachineType", nullptr},
};

TEST_P(SetInfo, EverySettableKeywordIsSeenByAFreshProcess) {
  for (const auto &c : kSetCases) {
    // ASSERT ends the test at the first refusal, as the second loop reads back what this one
    // stored.
    ASSERT_EQ(set(c.keyword, c.value), KLU_OK) << c.keyword;
    const char *key = product() ? c.productKey : c.internalKey;
    EXPECT_EQ(iniGet(c.app, key), c.seen) << c.keyword << ": binary bytes without NUL";
    if (c.madeDir) {
      EXPECT_TRUE(isDir(c.madeDir)) << c.keyword;
    } else if (c.seen[1] == ':' && c.seen[2] == '\\') {
      // Reached only for values shaped like "C:\\IMG". "V:" has its terminator at index 2, and
      // texts such as "SERVER" have no colon at index 1, so neither is looked up as a path.
      EXPECT_FALSE(root.exists(c.seen)) << c.keyword << " makes no directory";
    }
  }
  // Reading starts once all rows are written, so a keyword that overwrote the entry of an earlier
  // one would show up here.
  for (const auto &c : kSetCases) {
    const Answer a = getInChild(c.keyword);
    EXPECT_EQ(a.code, KLU_OK) << c.keyword;
    EXPECT_EQ(a.text, c.seen) << c.keyword;
    EXPECT_EQ(a.length, std::string(c.seen).size()) << c.keyword;
  }
}

TEST_P(SetInfo, PointerAndLogoAreSeenByAFreshProcess) {
  EXPECT_EQ(set("INIFILE", "C:\\OTHER\\PLACE\\SUITE.INI"), KLU_OK);
  // INIFILE names a file, so the directory made is the part before the last backslash, not the
  // whole value.
  EXPECT_TRUE(isDir("C:\\OTHER\\PLACE"));
  Answer a = getInChild("INIFILE");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, "C:\\OTHER\\PLACE\\SUITE.INI");
  EXPECT_EQ(set("LOGO", "5000"), KLU_OK);
  a = getInChild("LOGO");
  EXPECT_EQ(a.text, "5000");
  EXPECT_EQ(a.length, 4u);
}

// The generator's text ends the test name, as in
// Modes/SetInfo.PointerAndLogoAreSeenByAFreshProcess/Internal; it must be unique for each
// parameter.
INSTANTIATE_TEST_SUITE_P(Modes, SetInfo, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Product" : "Internal"; });

class SetInfoRules : public EnvTest {
 protected:
  void SetUp() override { useSuiteIni(); }
};

TEST_F(SetInfoRules, ATrailingBackslashIsCutUnlessItEndsARoot) {
  struct Case {
    const char *value;
    const char *stored;
  };
  const Case cases[] = {
      {"C:\\SUITE\\DATA\\", "C:\\SUITE\\DATA"},
      {"C:\\", "C:\\"},
      {"\\", "\\"},  // nothing before it: kept, and nothing is read in front of the value
      {"AB\\", "AB"},
      {"C:\\X\\\\", "C:\\X\\"},  // one backslash only
      {"", ""},
  };
  for (const auto &c : cases) {
    std::string after;
    EXPECT_EQ(set("DATA", c.value, &after), KLU_OK) << c.value;
    EXPECT_EQ(iniGet("Directories", "UserData"), c.stored) << c.value;
    // The cut is made in the caller's own buffer, which set copies back through its third
    // argument.
    EXPECT_EQ(after, c.stored) << "the caller sees the cut value";
  }
  EXPECT_TRUE(isDir("C:\\SUITE\\DATA"));
  EXPECT_EQ(iniGet("Directories", "UserData").size(), 0u);
}

// The length ends the value, not the terminator: 9 characters of "C:\\PARTLY\\USED" are
// "C:\\PARTLY". The text is a writable array because SETINFO may change it in place.
TEST_F(SetInfoRules, ExactlyTheGivenLengthIsStored) {
  char value[] = "C:\\PARTLY\\USED";
  EXPECT_EQ(SETINFO("IMAGE", value, 9), KLU_OK);
  EXPECT_EQ(iniGet("Directories", "Image"), "C:\\PARTLY");
}

TEST_F(SetInfoRules, UpperCasedKeywordsChangeTheCallersText) {
  for (const char *kw : {"MAILID", "MAILNODE", "SITE", "CLASS"}) {
    std::string after;
    // CLASS needs a value of its own, since it would refuse the mixed text the other three accept.
    const std::string value = std::string(kw) == "CLASS" ? "Client" : "mixed.Case-1";
    EXPECT_EQ(set(kw, value, &after), KLU_OK) << kw;
    const std::string want = std::string(kw) == "CLASS" ? "CLIENT" : "MIXED.CASE-1";
    EXPECT_EQ(after, want) << kw;
    EXPECT_EQ(get(kw).text, want) << kw;
  }
  std::string after;
  EXPECT_EQ(set("USER", "Ann Smith", &after), KLU_OK);
  EXPECT_EQ(after, "Ann Smith") << "USER keeps its case";
}

TEST_F(SetInfoRules, ClassTakesOnlyClientOrServer) {
  struct Case {
    const char *value;
    USHORT code;
    const char *stored;
  };
  // Row order matters: a refused row expects the value of the last accepted one, so "WORKSTATION"
  // leaves SERVER in place. "CLIENTS" shows that the whole word must match, not just its
  // beginning.
  const Case cases[] = {
      {"server", KLU_OK, "SERVER"},     {"WORKSTATION", KLU_WRITE_FAILED, "SERVER"},
      {"CLIENT", KLU_OK, "CLIENT"},     {"CLIENTS", KLU_WRITE_FAILED, "CLIENT"},
      {"", KLU_WRITE_FAILED, "CLIENT"}, {"Server", KLU_OK, "SERVER"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(set("CLASS", c.value), c.code) << c.value;
    EXPECT_EQ(iniGet("SystemData", "SystemType"), c.stored) << c.value;
  }
}

TEST_F(SetInfoRules, LogoWritesTheDecimalValueOfTheText) {
  struct Case {
    const char *value;
    const char *stored;
  };
  // Leading blanks and a sign are taken, reading stops at the first other character, and no digits
  // give 0. The result keeps 16 signed bits: 70000 - 65536 = 4464. The last row fits a number held
  // at the largest long, whose low 16 bits are all ones, hence -1.
  const Case cases[] = {
      {"5000", "5000"},  {"abc", "0"}, {"  -12x", "-12"}, {"+7", "7"},
      {"70000", "4464"}, {"-1", "-1"}, {"", "0"},         {"99999999999", "-1"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(set("LOGO", c.value), KLU_OK) << c.value;
    char text[32] = "";
    VpQueryProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", nullptr, text, sizeof text);
    EXPECT_STREQ(text, c.stored) << c.value;
    EXPECT_EQ(get("LOGO").text, c.stored) << c.value;
  }
}

TEST_F(SetInfoRules, AFailedLogoWriteIsReported) {
  // A known value goes in first, so that the final check can tell an untouched entry from a
  // half-done write.
  ASSERT_EQ(set("LOGO", "3000"), KLU_OK);
  setReadOnly("C:\\TVX\\TVX.INI", true);
  EXPECT_EQ(set("LOGO", "4000"), KLU_WRITE_FAILED);
  EXPECT_EQ(get("LOGO").text, "3000");
}

TEST_F(SetInfoRules, KeywordsWithoutASetterAreRefusedAndStoreNothing) {
  iniPut("Directories", "Temp", "C:\\T");
  // Whole files are compared, so a write under any application or key would be noticed, not just
  // one to Temp.
  const std::string before = root.read(kSuiteIni);
  const std::string userBefore = root.read("C:\\TVX\\TVX.INI");
  for (const char *kw :
       {"DATARES", "NAME", "SNAME", "OSVER", "OSCSD", "VER", "CSD", "MYGROUPS", "ALLGROUPS", "OS", "", "TEMPX"}) {
    EXPECT_EQ(set(kw, "C:\\X"), KLU_BAD_KEYWORD) << kw;
  }
  EXPECT_EQ(SETINFO(nullptr, nullptr, 0), KLU_BAD_KEYWORD);
  EXPECT_EQ(root.read(kSuiteIni), before);
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), userBefore);
  // The refusal has to come before any directory is made for the value.
  EXPECT_FALSE(root.exists("C:\\X"));
}

// KLU_NO_DIRECTORY does not mean that nothing was stored, unlike KLU_WRITE_FAILED in the CLASS and
// LOGO tests: the entry is written all the same.
TEST_F(SetInfoRules, ADirectoryThatCannotBeMadeStillStoresTheValue) {
  EXPECT_EQ(set("TEMP", "\\\\SRV\\SHARE\\TEMP"), KLU_NO_DIRECTORY);
  EXPECT_EQ(iniGet("Directories", "Temp"), "\\\\SRV\\SHARE\\TEMP");
}

TEST_F(SetInfoRules, ANullValueStoresNothing) {
  // The non-zero length must not lead to a read through the null pointer; the call fails and the
  // key stays absent.
  EXPECT_EQ(SETINFO("USER", nullptr, 5), KLU_WRITE_FAILED);
  EXPECT_EQ(iniGet("USERDATA", "NAME"), "<none>");
}

}  // namespace
}  // namespace envtest
