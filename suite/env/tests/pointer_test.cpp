// The mode flag and the suite profile pointer: which entry is read, the length rules of the
// lookup, the read-only attribute, and the writer with its directory.
#include <filesystem>

#include "fixtures.hpp"

namespace envtest {
namespace {

class Pointer : public EnvTest {};

TEST_F(Pointer, ModeFlagDefaultsToProductAndOnlyItsLow16BitsCount) {
  EXPECT_EQ(IUOORPROD(), 1);
  EXPECT_EQ(get("SNAME").text, "Skylane");

  struct Case {
    LONG flag;
    const char *sname;
  };
  const Case cases[] = {{0, "KELP"}, {5, "Skylane"}, {-1, "Skylane"}, {65536, "KELP"}, {65537, "Skylane"}};
  for (const auto &c : cases) {
    setMode(c.flag);
    EXPECT_EQ(IUOORPROD(), c.flag);
    EXPECT_EQ(get("SNAME").text, c.sname) << "flag " << c.flag;
  }
}

TEST_F(Pointer, EachModeReadsItsOwnApplication) {
  setPointer("C:\\PRODUCT.INI", true);
  setPointer("C:\\INTERNAL.INI", false);
  EXPECT_EQ(get("INIFILE").text, "C:\\PRODUCT.INI");
  setMode(0);
  EXPECT_EQ(get("INIFILE").text, "C:\\INTERNAL.INI");
}

TEST_F(Pointer, APointerOnlyUnderTheOtherModeIsNoPointer) {
  setPointer("C:\\PRODUCT.INI", true);
  setMode(0);
  const Answer a = get("INIFILE");
  EXPECT_EQ(a.code, KLU_NO_POINTER);
  EXPECT_EQ(a.text, "");
  // Everything that needs the suite INI says the same.
  EXPECT_EQ(get("USER").code, KLU_NO_POINTER);
  EXPECT_EQ(set("USER", "someone"), KLU_NO_POINTER);
}

TEST_F(Pointer, LengthRulesOfThePointer) {
  const std::string path = "C:\\" + std::string(31, 'P') + "\\X.INI";  // 40 characters
  ASSERT_EQ(path.size(), 40u);
  setPointer(path);
  struct Case {
    ULONG size;
    USHORT code;
    ULONG length;
    const char *text;
  };
  const Case cases[] = {
      {40, KLU_BUFFER_SMALL, 41, ""},
      {41, KLU_OK, 40, nullptr},
      {1, KLU_BUFFER_SMALL, 41, ""},
      {0, KLU_BUFFER_SMALL, 41, ""},
  };
  for (const auto &c : cases) {
    const Answer a = get("INIFILE", c.size);
    EXPECT_EQ(a.code, c.code) << "size " << c.size;
    EXPECT_EQ(a.length, c.length) << "size " << c.size;
    EXPECT_EQ(a.text, c.text ? c.text : path) << "size " << c.size;
  }
}

TEST_F(Pointer, TheSuiteIniLosesItsReadOnlyAttributeOnEveryLookup) {
  useSuiteIni();
  iniPut("USERDATA", "NAME", "Ann");
  setReadOnly(kSuiteIni, true);
  EXPECT_EQ(get("USER").text, "Ann");
  EXPECT_FALSE(attributes(kSuiteIni) & FILE_READONLY);
  // So a setter can write to it.
  setReadOnly(kSuiteIni, true);
  EXPECT_EQ(set("USER", "Bob"), KLU_OK);
  EXPECT_EQ(iniGet("USERDATA", "NAME"), "Bob");
}

TEST_F(Pointer, GettingThePointerCreatesItsDirectory) {
  setPointer("C:\\NEW\\DEEP\\SUITE.INI");
  const Answer a = get("INIFILE");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.length, 21u);
  EXPECT_TRUE(isDir("C:\\NEW\\DEEP"));
  EXPECT_FALSE(root.exists("C:\\NEW\\DEEP\\SUITE.INI"));
}

TEST_F(Pointer, SettingThePointerStoresItsBytesAndCreatesTheDirectoryChain) {
  std::string after;
  EXPECT_EQ(set("INIFILE", "C:\\A\\B\\C\\SUITE.INI", &after), KLU_OK);
  EXPECT_TRUE(isDir("C:\\A\\B\\C"));
  EXPECT_FALSE(root.exists("C:\\A\\B\\C\\SUITE.INI"));
  ULONG size = 0;
  ASSERT_TRUE(VpQueryProfileSize(HINI_USERPROFILE, "KLU", "IniFile", &size));
  EXPECT_EQ(size, 18u) << "binary data without NUL";
  // In internal mode it goes to "KELP".
  setMode(0);
  EXPECT_EQ(set("INIFILE", "C:\\K\\SUITE.INI"), KLU_OK);
  EXPECT_TRUE(VpQueryProfileSize(HINI_USERPROFILE, "KELP", "IniFile", &size));
  EXPECT_TRUE(isDir("C:\\K"));
}

TEST_F(Pointer, APointerWithoutDirectoryMakesNoDirectoryOfTheFileName) {
  // The name lies in the current directory; a directory by the INI's name would make the
  // suite INI unusable.
  EXPECT_EQ(set("INIFILE", "SUITE.INI"), KLU_OK);
  EXPECT_FALSE(root.exists("C:\\SUITE.INI"));
  EXPECT_EQ(get("INIFILE").code, KLU_OK);
  EXPECT_EQ(set("USER", "Ann"), KLU_OK);
  EXPECT_TRUE(isFile("C:\\SUITE.INI"));
  EXPECT_EQ(get("USER").text, "Ann");
}

TEST_F(Pointer, AnOverLongPointerIsStoredButNoCutDirectoryIsMade) {
  const std::string dir = "C:\\" + std::string(290, 'D');
  const std::string value = dir + "\\SUITE.INI";
  const auto before = std::distance(std::filesystem::directory_iterator(root.drive('C')), {});
  EXPECT_EQ(set("INIFILE", value), KLU_NO_DIRECTORY);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.drive('C')), {}), before);
  const Answer a = get("INIFILE");
  EXPECT_EQ(a.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(a.length, value.size() + 1);
  // Keywords that only need the suite INI cannot be helped by a larger buffer of theirs.
  const Answer user = get("USER", 1000);
  EXPECT_EQ(user.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(user.length, 0u);
}

TEST_F(Pointer, TheSettersLookThePointerUpWith255Bytes) {
  // A pointer of 255 characters fits GETINFO's 256 bytes but not the setters' 255.
  const std::string path = "C:\\" + std::string(252, 'Q');
  setPointer(path);
  EXPECT_EQ(get("INIFILE").code, KLU_OK);
  EXPECT_EQ(get("USER").code, KLU_NOT_SET);
  EXPECT_EQ(set("USER", "Ann"), KLU_BUFFER_SMALL);
}

TEST_F(Pointer, ASuiteIniThatCannotBeOpenedGives2) {
  setPointer("C:\\NOSUCH\\SUITE.INI");
  EXPECT_EQ(get("USER").code, KLU_INI_NOT_OPENED);
  EXPECT_EQ(get("TEMP").code, KLU_INI_NOT_OPENED);
  EXPECT_EQ(set("USER", "Ann"), KLU_INI_NOT_OPENED);
  EXPECT_FALSE(root.exists("C:\\NOSUCH"));
  // A damaged file is not a profile either.
  useSuiteIni();
  root.write(kSuiteIni, "not a profile\n");
  EXPECT_EQ(get("USER").code, KLU_INI_NOT_OPENED);
}

}  // namespace
}  // namespace envtest
