// Level files: VER and CSD from the suite's SYSLEVEL.KLU in the SYSTEM directory, OSCSD
// from the platform's SYSLEVEL.TVX on the boot drive.
#include "fixtures.hpp"

namespace envtest {
namespace {

// Builds level files byte by byte with levelFile, puts them where the lookup should find them and
// checks what VER, CSD and OSCSD make of them. The suite's file is found through the
// Directories/System entry that SetUp writes, so a test for another location has to remove that
// entry first. The platform's file depends on the configured boot drive instead. Unlike the group
// lists, these answers are never shortened in the cases here: a buffer that is too small gives an
// error code and length 0.
class Levels : public EnvTest {
 protected:
  void SetUp() override {
    useSuiteIni();
    iniPut("Directories", "System", "C:\\SUITE\\SYSTEM");
  }
  void suiteLevel(const std::string &bytes) { root.write("C:\\SUITE\\SYSTEM\\SYSLEVEL.KLU", bytes); }
};

TEST_F(Levels, VersionTextOfTheSuiteLevelFile) {
  struct Case {
    unsigned char version, units, mod;
    const char *text;
  };
  // The high half of the version byte is the major number; the low half times ten plus units is
  // the minor one, with at least two digits. 0x12 with 5 gives 1 and 2 * 10 + 5 = 1.25, and 0x3F
  // with 9 gives 3 and 15 * 10 + 9 = 3.159. A mod of 0 is left out.
  const Case cases[] = {
      {0x12, 5, 0, "Halvard Skylane version 1.25"},   {0x12, 5, 3, "Halvard Skylane version 1.25.3"},
      {0x24, 0, 1, "Halvard Skylane version 2.40.1"}, {0x10, 0, 0, "Halvard Skylane version 1.00"},
      {0x10, 7, 0, "Halvard Skylane version 1.07"},   {0x3F, 9, 255, "Halvard Skylane version 3.159.255"},
  };
  for (const auto &c : cases) {
    suiteLevel(levelFile(c.version, c.units, "XR00001", c.mod));
    const Answer a = get("VER");
    EXPECT_EQ(a.code, KLU_OK) << c.text;
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.length, std::string(c.text).size());
  }
}

TEST_F(Levels, VerIsTheSameTextInInternalMode) {
  suiteLevel(levelFile(0x12, 5, "XR00001", 0));
  setMode(0);
  useSuiteIni(kSuiteIni, false);
  EXPECT_EQ(get("VER").text, "Halvard Skylane version 1.25");
}

TEST_F(Levels, TheLevelFileIsFoundInTheDefaultSystemDirectory) {
  HINI h = VpOpenProfile(0, kSuiteIni);
  // Null data with length 0 deletes the entry from SetUp, so the lookup falls back to SYSTEM below
  // USER.DIR.
  VpWriteProfileData(h, "Directories", "System", nullptr, 0);
  VpCloseProfile(h);
  setVar("USER.DIR", "C:\\LOC\\");
  root.write("C:\\LOC\\SYSTEM\\SYSLEVEL.KLU", levelFile(0x12, 5, "XR00002", 0));
  EXPECT_EQ(get("CSD").text, "XR00002");
}

TEST_F(Levels, CsdIsSevenCharacters) {
  suiteLevel(levelFile(0x12, 5, "XR01234", 0));
  struct Case {
    ULONG size;
    USHORT code;
    ULONG length;
    const char *text;
  };
  // Seven characters and the terminator need 8 bytes.
  const Case cases[] = {{8, KLU_OK, 7, "XR01234"}, {256, KLU_OK, 7, "XR01234"}, {7, KLU_NO_LEVEL, 0, ""}};
  for (const auto &c : cases) {
    const Answer a = get("CSD", c.size);
    EXPECT_EQ(a.code, c.code) << c.size;
    EXPECT_EQ(a.length, c.length) << c.size;
    EXPECT_EQ(a.text, c.text) << c.size;
  }
}

TEST_F(Levels, VerMustBeShorterThanTheBuffer) {
  suiteLevel(levelFile(0x12, 5, "XR00001", 0));
  const std::string text = "Halvard Skylane version 1.25";
  // The text has 28 characters: size 28 fails for want of the terminator, 29 is enough.
  Answer a = get("VER", static_cast<ULONG>(text.size()));
  EXPECT_EQ(a.code, KLU_NO_LEVEL);
  EXPECT_EQ(a.length, 0u);
  EXPECT_EQ(a.text, "");
  a = get("VER", static_cast<ULONG>(text.size() + 1));
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, text);
}

TEST_F(Levels, BrokenLevelFilesGive9) {
  const std::string good = levelFile(0x12, 5, "XR00001", 0);
  std::string farOffset = good;
  // The offset is stored low byte first, so 0x00 followed by 0x10 reads as 0x1000.
  farOffset[33] = '\0';
  farOffset[34] = '\x10';  // record at 4096, beyond the end
  struct Case {
    const char *what;
    std::string bytes;
  };
  // Either keyword needs the whole file to be sound. A record short of its last byte fails for
  // both, even though they take different fields from it.
  const Case cases[] = {
      {"signature at offset 0", levelFile(0x12, 5, "XR00001", 0, 0)},
      {"header cut short", good.substr(0, 30)},
      {"record cut short", good.substr(0, good.size() - 1)},
      {"record offset beyond the end", farOffset},
      {"empty file", ""},
  };
  for (const auto &c : cases) {
    suiteLevel(c.bytes);
    for (const char *kw : {"VER", "CSD"}) {
      const Answer a = get(kw);
      EXPECT_EQ(a.code, KLU_NO_LEVEL) << kw << ": " << c.what;
      EXPECT_EQ(a.text, "") << kw << ": " << c.what;
      EXPECT_EQ(a.length, 0u) << kw << ": " << c.what;
    }
  }
  TxDelete("C:\\SUITE\\SYSTEM\\SYSLEVEL.KLU");
  EXPECT_EQ(get("VER").code, KLU_NO_LEVEL) << "missing file";
}

TEST_F(Levels, WithoutASystemDirectoryVerGives9) {
  HINI h = VpOpenProfile(0, kSuiteIni);
  VpWriteProfileData(h, "Directories", "System", nullptr, 0);
  VpCloseProfile(h);
  EXPECT_EQ(get("VER").code, KLU_NO_LEVEL);
  EXPECT_EQ(get("CSD").code, KLU_NO_LEVEL);
}

TEST_F(Levels, OsCsdReadsThePlatformLevelFileOfTheBootDrive) {
  root.write("C:\\TVX\\INSTALL\\SYSLEVEL.TVX", levelFile(0x24, 0, "XR_C040", 0));
  Answer a = get("OSCSD");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, "XR_C040");
  EXPECT_EQ(a.length, 7u);
  a = get("OSCSD", 8);
  EXPECT_EQ(a.code, KLU_OK);
  a = get("OSCSD", 7);
  // OSCSD reports a short buffer with its own code, where CSD gives KLU_NO_LEVEL.
  EXPECT_EQ(a.code, KLU_BUFFER_SMALL);
  EXPECT_EQ(a.length, 0u);

  // Another boot drive has its own file.
  root.drive('D');
  root.conf("boot_drive = D");
  // The file on C: still exists, so KLU_NO_LEVEL shows that there is no fallback to it.
  a = get("OSCSD");
  EXPECT_EQ(a.code, KLU_NO_LEVEL);
  EXPECT_EQ(a.length, 0u);
  root.write("D:\\TVX\\INSTALL\\SYSLEVEL.TVX", levelFile(0x24, 5, "XR_D045", 0));
  EXPECT_EQ(get("OSCSD").text, "XR_D045");
  // The last argument, 0, places the signature at offset 0, as in the broken suite files above.
  root.write("D:\\TVX\\INSTALL\\SYSLEVEL.TVX", levelFile(0x24, 5, "XR_D045", 0, 0));
  EXPECT_EQ(get("OSCSD").code, KLU_NO_LEVEL) << "bad signature";
}

}  // namespace
}  // namespace envtest
