// GETINFO: keyword matching, every keyword's answer in both modes, the fallbacks, the
// length rules and the directories it creates.
#include "fixtures.hpp"

namespace envtest {
namespace {

class GetInfo : public EnvTest {
 protected:
  // The suite INI of a mode, with its pointer under that mode's application.
  void useMode(bool product) {
    // Product mode needs no flag, since it applies when none is written; internal mode has to be
    // asked for with 0. Both modes use the same INI path, and only the profile application that
    // holds the pointer differs.
    if (!product) setMode(0);
    useSuiteIni(kSuiteIni, product);
  }
};

TEST_F(GetInfo, KeywordsAreFoundWithoutCaseAndOnlyWhole) {
  struct Case {
    const char *keyword;
    USHORT code;
    const char *text;
  };
  // The keyword is looked up with a bar on either side in a list that is itself divided by bars.
  // That is why AME fails, while NAME|SNAME matches: the two stand next to each other in the list
  // in that order, and SNAME|NAME does not occur.
  const Case cases[] = {
      {"NAME", KLU_OK, "Halvard Skylane"},
      {"name", KLU_OK, "Halvard Skylane"},
      {"Sname", KLU_OK, "Skylane"},
      {"dataRes", KLU_OK, "KLUDATA"},
      {"AME", KLU_BAD_KEYWORD, ""},  // inside NAME, but not a whole keyword
      {"OS", KLU_BAD_KEYWORD, ""},
      {"", KLU_BAD_KEYWORD, ""},
      {"|", KLU_BAD_KEYWORD, ""},
      {"NAME ", KLU_BAD_KEYWORD, ""},
      // A run of keywords selects its first one; a run not in the set selects nothing.
      {"NAME|SNAME", KLU_OK, "Halvard Skylane"},
      {"sname|qvfsdrive", KLU_OK, "Skylane"},
      {"SNAME|NAME", KLU_BAD_KEYWORD, ""},
  };
  for (const auto &c : cases) {
    const Answer a = get(c.keyword);
    EXPECT_EQ(a.code, c.code) << '"' << c.keyword << '"';
    EXPECT_EQ(a.text, c.text) << '"' << c.keyword << '"';
    // A refused keyword also sets the length to 0, so the size passed in does not come back as if
    // it were an answer.
    if (c.code == KLU_BAD_KEYWORD) {
      EXPECT_EQ(a.length, 0u) << c.keyword;
    }
  }
  // A null keyword is refused like an unknown one.
  EXPECT_EQ(get(nullptr).code, KLU_BAD_KEYWORD);
}

// 253 characters, two bars and the NUL make exactly 256 bytes; 254 would need 257. The code is the
// same on both sides of the limit, because the 253-character keyword fits but is unknown.
TEST_F(GetInfo, KeywordsTooLongForTheWorkBufferAreRefused) {
  // "|%s|" of the keyword must fit 256 bytes: up to 253 characters.
  for (size_t n : {253u, 254u, 1000u}) {
    const std::string keyword = "NAME" + std::string(n - 4, 'X');
    const Answer a = get(keyword.c_str());
    EXPECT_EQ(a.code, KLU_BAD_KEYWORD) << n;
    EXPECT_EQ(a.text, "") << n;
    EXPECT_EQ(a.length, 0u) << n;
  }
}

TEST_F(GetInfo, WithoutABufferTheAnswerIsTheSizeNeeded) {
  ULONG length = 100;
  // The length of 100 would be enough, but with no buffer the answer is still the size needed:
  // seven characters of Skylane and the NUL, 8 in all.
  EXPECT_EQ(GETINFO("SNAME", nullptr, &length), KLU_BUFFER_SMALL);
  EXPECT_EQ(length, 8u);
  char buffer[8];
  // A missing length pointer is answered as a buffer that is too small, even though these 8 bytes
  // would hold the text.
  EXPECT_EQ(GETINFO("SNAME", buffer, nullptr), KLU_BUFFER_SMALL);
}

// The suite INI's application and key of each row keyword, per mode.
struct RowCase {
  const char *keyword;
  const char *app;
  // The two keys differ for REMOTE and LOCAL alone; the other rows use one key in both modes.
  const char *productKey;
  const char *internalKey;
  const char *value;
  // Whether asking for the keyword also makes the directory. REMOTE and the three image
  // directories are reported but not made.
  bool createdOnGet;
};
// No two rows share a value, so an answer taken from the wrong row cannot pass unnoticed.
const RowCase kRowCases[] = {
    {"REMOTE", "Directories", "Remote", "KelpRemote", "C:\\NET\\KELP", false},
    {"LOCAL", "Directories", "Local", "KelpLocal", "C:\\WORK", true},
    {"DATA", "Directories", "UserData", "UserData", "C:\\W\\DATA", true},
    {"TEMP", "Directories", "Temp", "Temp", "C:\\W\\TMP", true},
    {"DLL", "Directories", "DLL", "DLL", "C:\\W\\LIBS", true},
    {"SYSTEM", "Directories", "System", "System", "C:\\W\\SYS", true},
    {"IMAGE", "Directories", "Image", "Image", "C:\\IMG", false},
    {"EXE", "Directories", "Exe", "Exe", "C:\\W\\BIN", true},
    {"OLDCONFIG", "Directories", "OldConfig", "OldConfig", "C:\\W\\OLD", true},
    {"QVFSDRIVE", "Directories", "QVFSDRIVE", "QVFSDRIVE", "Q:", false},
    {"HELP", "Directories", "Help", "Help", "C:\\W\\HLP", true},
    {"CLASS", "SystemData", "SystemType", "SystemType", "SERVER", false},
    {"BOOK", "Directories", "Book", "Book", "C:\\W\\BK", true},
    {"BOOKS", "Directories", "Books", "Books", "C:\\W\\BKS", true},
    {"USER", "USERDATA", "NAME", "NAME", "Ann Smith", false},
    {"MAILID", "USERDATA", "MAIL-ID", "MAIL-ID", "ANN", false},
    {"MAILNODE", "USERDATA", "MAIL-NODE", "MAIL-NODE", "NODE7", false},
    {"SITE", "USERDATA", "SITE", "SITE", "LAB", false},
    {"LOCIMAGE", "Directories", "LocImage", "LocImage", "C:\\W\\LOCIMG", false},
    {"CDIMAGE", "Directories", "CdImage", "CdImage", "C:\\W\\CDIMG", false},
    {"MACHTYPE", "SystemData", "MachineType", "MachineType", "LAPTOP", false},
};

// The parameter is true for product mode and false for internal mode.
class GetInfoByMode : public GetInfo, public ::testing::WithParamInterface<bool> {};

TEST_P(GetInfoByMode, IniValuesAnswerTheRowKeywords) {
  const bool product = GetParam();
  useMode(product);
  // All rows are written before the first one is asked for, so a mix-up between rows would show.
  for (const auto &c : kRowCases) {
    const char *key = product ? c.productKey : c.internalKey;
    const char *otherKey = product ? c.internalKey : c.productKey;
    iniPut(c.app, key, c.value);
    // Gives the other mode's key a value of its own, so that reading the wrong key shows up as
    // C:\OTHER\MODE.
    if (std::string(key) != otherKey) iniPut(c.app, otherKey, "C:\\OTHER\\MODE");
  }
  for (const auto &c : kRowCases) {
    const Answer a = get(c.keyword);
    EXPECT_EQ(a.code, KLU_OK) << c.keyword;
    EXPECT_EQ(a.text, c.value) << c.keyword;
    EXPECT_EQ(a.length, std::string(c.value).size()) << c.keyword;
    // Picks out the values that are full paths. Q: drops out because its third character is the
    // NUL, and index 2 is valid for all rows since none is shorter than two characters.
    if (c.value[1] == ':' && c.value[2] == '\\') {
      // Compares in both directions: a directory that should not have been made fails the test
      // just as a missing one does.
      EXPECT_EQ(isDir(c.value), c.createdOnGet) << c.keyword;
    }
  }
}

TEST_P(GetInfoByMode, DefaultsAndConstantsWhenTheIniHoldsNothing) {
  const bool product = GetParam();
  useMode(product);
  // With an empty INI, LOCAL falls back to this variable, and the other working directories are
  // built below it, such as C:\WORK\TEMP for TEMP.
  setVar("USER.DIR", "C:\\WORK");
  struct Case {
    const char *keyword;
    USHORT code;
    const char *productText;
    const char *internalText;  // null: as in product mode
    bool directory;
  };
  // The modes differ in some directory names, the resource name and the two product names.
  // Keywords with nothing to fall back on answer with an error code, an empty text and length 0.
  const Case cases[] = {
      {"INIFILE", KLU_OK, kSuiteIni, nullptr, false},
      {"REMOTE", KLU_NOT_SET, "", nullptr, false},
      {"LOCAL", KLU_OK, "C:\\WORK", nullptr, true},
      {"DATA", KLU_OK, "C:\\WORK\\DATA", "C:\\WORK\\USERDATA", true},
      {"TEMP", KLU_OK, "C:\\WORK\\TEMP", nullptr, true},
      {"DLL", KLU_OK, "C:\\WORK\\DLL", "C:\\WORK\\MYDLL", true},
      {"SYSTEM", KLU_OK, "C:\\WORK\\SYSTEM", "C:\\WORK\\KELPDATA", true},
      {"IMAGE", KLU_NOT_SET, "", nullptr, false},
      {"EXE", KLU_OK, "C:\\WORK\\UTIL", nullptr, true},
      {"OLDCONFIG", KLU_OK, "C:\\WORK\\OLDCONFG", nullptr, true},
      {"DATARES", KLU_OK, "KLUDATA", "KELPSTUF", false},
      {"NAME", KLU_OK, "Halvard Skylane", "Kelp Tarvex Research Environment", false},
      {"SNAME", KLU_OK, "Skylane", "KELP", false},
      {"QVFSDRIVE", KLU_OK, "Z:", nullptr, false},
      {"HELP", KLU_OK, "C:\\WORK\\HELP", nullptr, true},
      {"CLASS", KLU_OK, "CLIENT", nullptr, false},
      {"BOOK", KLU_OK, "C:\\WORK\\BOOK", nullptr, true},
      {"BOOKS", KLU_OK, "C:\\WORK\\BOOKS", nullptr, true},
      {"USER", KLU_NOT_SET, "", nullptr, false},
      {"MAILID", KLU_NOT_SET, "", nullptr, false},
      {"MAILNODE", KLU_NOT_SET, "", nullptr, false},
      {"SITE", KLU_NOT_SET, "", nullptr, false},
      {"OSVER", KLU_OK, "Tarvex version 2.40", nullptr, false},
      {"OSCSD", KLU_NO_LEVEL, "", nullptr, false},  // no level files on this machine
      {"VER", KLU_NO_LEVEL, "", nullptr, false},
      {"CSD", KLU_NO_LEVEL, "", nullptr, false},
      {"LOGO", KLU_OK, "2000", nullptr, false},
      {"LOCIMAGE", KLU_NOT_SET, "", nullptr, false},
      {"CDIMAGE", KLU_NOT_SET, "", nullptr, false},
      {"MACHTYPE", KLU_OK, "OFFICE", nullptr, false},
      {"MYGROUPS", KLU_NO_GROUPS, "", nullptr, false},
      {"ALLGROUPS", KLU_NO_GROUPS, "", nullptr, false},
  };
  for (const auto &c : cases) {
    const std::string want = product || !c.internalText ? c.productText : c.internalText;
    const Answer a = get(c.keyword);
    EXPECT_EQ(a.code, c.code) << c.keyword;
    EXPECT_EQ(a.text, want) << c.keyword;
    EXPECT_EQ(a.length, want.size()) << c.keyword;
    if (c.directory) {
      EXPECT_TRUE(isDir(want)) << c.keyword;
    }
  }
}

// Runs the tests once per mode and names them Product and Internal in the test output.
INSTANTIATE_TEST_SUITE_P(Modes, GetInfoByMode, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Product" : "Internal"; });

TEST_F(GetInfo, VariablesStandInForRemoteAndLocal) {
  root.drive('D');
  root.drive('E');
  root.conf("");
  useSuiteIni();
  struct Case {
    std::vector<std::pair<const char *, const char *>> vars;
    const char *keyword;
    const char *text;
  };
  const Case cases[] = {
      {{{"KELP.DIR", "N:\\KELP"}}, "REMOTE", "N:\\KELP"},
      {{{"KELP.DRIVE", "N:"}}, "REMOTE", "N:"},
      {{{"KELP.DIR", "N:\\KELP\\"}, {"KELP.DRIVE", "M:"}}, "REMOTE", "N:\\KELP"},
      {{{"USER.DRIVE", "E:\\"}}, "LOCAL", "E:\\"},
      {{{"USER.DIR", "D:\\WORK\\"}}, "LOCAL", "D:\\WORK"},
      {{{"USER.DIR", "D:\\WORK"}, {"USER.DRIVE", "E:"}}, "LOCAL", "D:\\WORK"},
      {{{"USER.DIR", "D:\\"}}, "LOCAL", "D:\\"},
      {{{"USER.DIR", "D:\\A\\B\\"}}, "LOCAL", "D:\\A\\B"},
  };
  for (const auto &c : cases) {
    // Variables of the case before would otherwise still be set, and a leftover DIR would hide the
    // DRIVE of the next case.
    for (const char *v : {"KELP.DIR", "KELP.DRIVE", "USER.DIR", "USER.DRIVE"}) ::unsetenv(v);
    for (const auto &[name, value] : c.vars) setVar(name, value);
    const Answer a = get(c.keyword);
    EXPECT_EQ(a.code, KLU_OK) << c.keyword << " " << c.text;
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.length, std::string(c.text).size());
  }
  EXPECT_TRUE(isDir("D:\\A\\B"));
  EXPECT_FALSE(root.exists("N:\\KELP")) << "REMOTE is never created";
}

TEST_F(GetInfo, TheIniValueComesBeforeTheVariables) {
  useSuiteIni();
  setVar("USER.DIR", "C:\\FROMVAR");
  setVar("KELP.DIR", "C:\\FROMVAR");
  iniPut("Directories", "Local", "C:\\FROMINI");
  iniPut("Directories", "Remote", "N:\\FROMINI");
  EXPECT_EQ(get("LOCAL").text, "C:\\FROMINI");
  EXPECT_EQ(get("REMOTE").text, "N:\\FROMINI");
  // TEMP has no INI value of its own here, so it is built on the effective LOCAL directory, which
  // comes from the INI and not from USER.DIR.
  EXPECT_EQ(get("TEMP").text, "C:\\FROMINI\\TEMP");
}

TEST_F(GetInfo, VariablesMayComeFromTheConfiguration) {
  useSuiteIni();
  // The fixture has already removed USER.DIR from the process environment, so the value can come
  // only from this configuration line.
  root.conf("env.USER.DIR = C:\\CONFDIR\\");
  EXPECT_EQ(get("LOCAL").text, "C:\\CONFDIR");
}

TEST_F(GetInfo, TempFollowsUserDir) {
  root.drive('D');
  root.conf("");
  useSuiteIni();
  // TEMP has no base to stand on while LOCAL is unset, so both report the same code.
  EXPECT_EQ(get("TEMP").code, KLU_NOT_SET) << "neither USER.DIR nor USER.DRIVE";
  EXPECT_EQ(get("LOCAL").code, KLU_NOT_SET);
  // The trailing backslash must not be doubled when TEMP is appended: D:\WORK\TEMP has 12
  // characters.
  setVar("USER.DIR", "D:\\WORK\\");
  const Answer a = get("TEMP");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, "D:\\WORK\\TEMP");
  EXPECT_EQ(a.length, 12u);
  EXPECT_TRUE(isDir("D:\\WORK\\TEMP"));
}

TEST_F(GetInfo, EveryCallStartsTheVariableListAfresh) {
  useSuiteIni();
  setVar("USER.DRIVE", "C:\\");
  // Asks in the same process several times, since state left over from one call would spoil the
  // next.
  for (int i = 0; i < 3; ++i) {
    const Answer a = get("LOCAL");
    EXPECT_EQ(a.code, KLU_OK) << "call " << i;
    EXPECT_EQ(a.text, "C:\\") << "call " << i;
  }
}

TEST_F(GetInfo, LengthRules) {
  useSuiteIni();
  // TEMP appends five characters to these 30, which gives 35, or 36 with the NUL.
  const std::string local = "C:\\" + std::string(27, 'L');  // 30 characters
  setVar("USER.DIR", local);
  const std::string image(40, 'I');
  iniPut("Directories", "Image", image);
  struct Case {
    const char *keyword;
    ULONG size;
    USHORT code;
    ULONG length;
  };
  // A successful call returns the length without the NUL; one that does not fit returns the size
  // needed with it. SNAME therefore gives 7 in 8 bytes but 8 in 7 bytes. OSVER and OSCSD are
  // exceptions and return 0 when the buffer is too small. OSCSD is refused for its size although
  // this machine has no level files, so the size is checked first.
  const Case cases[] = {
      {"SNAME", 8, KLU_OK, 7},
      {"SNAME", 7, KLU_BUFFER_SMALL, 8},
      {"NAME", 16, KLU_OK, 15},
      {"NAME", 15, KLU_BUFFER_SMALL, 16},
      {"DATARES", 7, KLU_BUFFER_SMALL, 8},
      {"QVFSDRIVE", 3, KLU_OK, 2},
      {"QVFSDRIVE", 2, KLU_BUFFER_SMALL, 3},
      {"CLASS", 7, KLU_OK, 6},
      {"CLASS", 6, KLU_BUFFER_SMALL, 7},
      {"MACHTYPE", 3, KLU_BUFFER_SMALL, 7},
      {"LOGO", 5, KLU_OK, 4},
      {"LOGO", 4, KLU_BUFFER_SMALL, 5},
      {"OSVER", 20, KLU_OK, 19},
      {"OSVER", 19, KLU_BUFFER_SMALL, 0},
      {"OSCSD", 7, KLU_BUFFER_SMALL, 0},
      {"IMAGE", 41, KLU_OK, 40},
      {"IMAGE", 40, KLU_BUFFER_SMALL, 41},
      {"LOCAL", 31, KLU_OK, 30},
      {"LOCAL", 30, KLU_BUFFER_SMALL, 31},
      {"TEMP", 36, KLU_OK, 35},
      {"TEMP", 35, KLU_BUFFER_SMALL, 36},
      {"TEMP", 20, KLU_BUFFER_SMALL, 36},
      {"SNAME", 0, KLU_BUFFER_SMALL, 8},
  };
  for (const auto &c : cases) {
    const Answer a = get(c.keyword, c.size);
    EXPECT_EQ(a.code, c.code) << c.keyword << " in " << c.size;
    EXPECT_EQ(a.length, c.length) << c.keyword << " in " << c.size;
    // No partial text may be left behind when the answer does not fit.
    if (c.code == KLU_BUFFER_SMALL) {
      EXPECT_EQ(a.text, "") << c.keyword << " in " << c.size;
    } else {
      EXPECT_EQ(a.text.size(), c.length) << c.keyword << " in " << c.size;
    }
  }
}

// The 20-byte buffer would hold 19 characters of the path, so the last check looks for a directory
// made from such a cut path.
TEST_F(GetInfo, ADirectoryThatDoesNotFitIsNeitherCutNorCreated) {
  useSuiteIni();
  const std::string local = "C:\\" + std::string(27, 'L');
  setVar("USER.DIR", local);
  const Answer a = get("TEMP", 20);
  EXPECT_EQ(a.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(a.length, 36u);
  EXPECT_EQ(a.text, "");
  EXPECT_FALSE(root.exists(local)) << "nothing of the path is made";
  EXPECT_FALSE(root.exists(local.substr(0, 19)));
}

// An INI value that does not fit must be reported with its own size, 29 characters and the NUL.
// The shorter default C:\W\TEMP would fit in 20 bytes, so falling back to it would hide the real
// setting.
TEST_F(GetInfo, AnIniValueTooLongForTheBufferIsNotReplacedByTheDefault) {
  useSuiteIni();
  setVar("USER.DIR", "C:\\W");
  iniPut("Directories", "Temp", "C:\\A\\VERY\\LONG\\TEMP\\DIRECTORY");  // 29 characters
  const Answer a = get("TEMP", 20);
  EXPECT_EQ(a.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(a.length, 30u);
  EXPECT_EQ(a.text, "");
  EXPECT_FALSE(root.exists("C:\\W\\TEMP"));
  EXPECT_EQ(get("TEMP", 30).text, "C:\\A\\VERY\\LONG\\TEMP\\DIRECTORY");
  // The same for a variable's fallback: LOCAL is not made of USER.DRIVE when the INI
  // value does not fit.
  iniPut("Directories", "Local", "C:\\LOCAL\\FROM\\INI");
  // USER.DIR is still C:\W and would fit in 10 bytes. The length 18 shows that the 17 characters
  // of the INI value were measured instead.
  const Answer l = get("LOCAL", 10);
  EXPECT_EQ(l.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(l.length, 18u);
}

TEST_F(GetInfo, DirectoriesAreCreatedWithTheirParents) {
  root.drive('D');
  root.conf("");
  useSuiteIni();
  root.write("C:\\AFILE", "x");
  // Gives the relative values below a known starting point other than the root.
  ASSERT_EQ(TxCreateDir("C:\\HOME"), NO_ERROR);
  ASSERT_EQ(TxSetCurrentDir("C:\\HOME"), NO_ERROR);
  struct Case {
    const char *value;
    USHORT code;
    // Null where nothing can be made: a network path, a drive that does not exist, and a path that
    // runs through a file.
    const char *made;  // a directory that exists afterwards
  };
  const Case cases[] = {
      {"C:\\A\\B\\C", KLU_OK, "C:\\A\\B\\C"},
      {"C:\\T\\U\\", KLU_OK, "C:\\T\\U"},
      {"D:\\TOP\\SUB", KLU_OK, "D:\\TOP\\SUB"},
      {"\\ROOTED\\DIR", KLU_OK, "C:\\ROOTED\\DIR"},
      {"REL\\X", KLU_OK, "C:\\HOME\\REL\\X"},  // every prefix relative to the same directory
      {"D:REL2\\Y", KLU_OK, "D:\\REL2\\Y"},
      {"C:\\", KLU_OK, "C:\\"},
      {"\\\\SRV\\KELP\\LOCAL", KLU_NO_DIRECTORY, nullptr},
      {"Q:\\NODRIVE", KLU_NO_DIRECTORY, nullptr},
      {"C:\\AFILE\\SUB", KLU_NO_DIRECTORY, nullptr},
  };
  for (const auto &c : cases) {
    iniPut("Directories", "Local", c.value);
    const Answer a = get("LOCAL");
    EXPECT_EQ(a.code, c.code) << c.value;
    // Even with KLU_NO_DIRECTORY the caller gets the configured text, unchanged and with any
    // trailing backslash.
    EXPECT_EQ(a.text, c.value) << "the value stands, made or not";
    if (c.made) {
      EXPECT_TRUE(isDir(c.made)) << c.value;
    }
    char cur[CCHMAXPATH];
    ULONG cb = sizeof cur;
    // Drive 3 is C:, and the directory comes back without drive or leading backslash, hence HOME.
    // Making directories must leave both the current directory and the current drive as they were.
    ASSERT_EQ(TxQueryCurrentDir(3, cur, &cb), NO_ERROR);
    EXPECT_STREQ(cur, "HOME") << "current directory of C: after " << c.value;
    ULONG drive = 0, map = 0;
    TxQueryCurrentDisk(&drive, &map);
    EXPECT_EQ(drive, 3u) << "current drive after " << c.value;
  }
  // This would exist if the code moved into REL after making it and then made the next prefix from
  // there.
  EXPECT_FALSE(isDir("C:\\HOME\\REL\\REL"));
  EXPECT_FALSE(isDir("C:\\SRV")) << "a network path makes nothing on the current drive";
  EXPECT_FALSE(isDir("C:\\HOME\\SRV"));
}

TEST_F(GetInfo, LogoIsTheLogoTimeAsASigned16BitNumber) {
  struct Case {
    const char *stored;
    const char *text;
  };
  // The number wraps at 16 bits: 70000 - 65536 is 4464, and 40000 - 65536 is -25536. Text that is
  // not a number gives the default 2000.
  const Case cases[] = {{"5000", "5000"}, {"-1", "-1"}, {"70000", "4464"}, {"40000", "-25536"}, {"x", "2000"}};
  for (const auto &c : cases) {
    ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", c.stored));
    EXPECT_EQ(get("LOGO").text, c.text) << c.stored;
  }
}

TEST_F(GetInfo, OsVerFollowsThePlatformVersion) {
  struct Case {
    const char *conf;
    const char *text;
  };
  // The major version is divided by ten, so 30 shows as 3, and the minor version has two digits,
  // so 5 shows as 05. The first two lines leave the major version at the machine's own value.
  const Case cases[] = {{"version_minor = 40", "Tarvex version 2.40"},
                        {"version_minor = 5", "Tarvex version 2.05"},
                        {"version_major = 30\nversion_minor = 0", "Tarvex version 3.00"}};
  for (const auto &c : cases) {
    root.conf(c.conf);
    EXPECT_EQ(get("OSVER").text, c.text) << c.conf;
  }
}

}  // namespace
}  // namespace envtest
