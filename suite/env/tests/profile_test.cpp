// The profile calls under the library's names: they give the platform's results unchanged,
// KLUWRITEPROFILEINT writes a 16-bit value as text, KLUGETVERSION.
#include <cstring>

#include "fixtures.hpp"

namespace envtest {
namespace {

// Writes values through the library's profile calls and reads them back, checking results, sizes
// and failures, then checks the version text. The fixture opens C:\P.INI for each test and shares
// the handle in hini. TearDown closes it unless it is zero, which matters because googletest runs
// TearDown even after a failed SetUp, and because a test that closes the handle itself must clear
// hini.
class ProfileCalls : public EnvTest {
 protected:
  void SetUp() override {
    hini = KLUOPENPROFILE(0, "C:\\P.INI");
    ASSERT_NE(hini, 0u);
  }
  void TearDown() override {
    if (hini) KLUCLOSEPROFILE(hini);
  }
  HINI hini = 0;
};

TEST_F(ProfileCalls, WriteIntTakesTheValueAs16Bits) {
  struct Case {
    LONG wide;  // what a caller holds; the export takes it as SHORT
    const char *text;
  };
  // Values outside the SHORT range wrap: 70000 - 65536 is 4464, and 65535 becomes -1. The string
  // query confirms the stored text and counts its NUL, so "4464" returns 5.
  const Case cases[] = {{0, "0"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}, {70000, "4464"}, {65535, "-1"}};
  for (const auto &c : cases) {
    ASSERT_TRUE(KLUWRITEPROFILEINT(hini, "App", "Key", static_cast<SHORT>(c.wide))) << c.wide;
    char text[32] = "";
    EXPECT_EQ(KLUQUERYPROFILESTRING(hini, "App", "Key", nullptr, text, sizeof text), std::strlen(c.text) + 1);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(KLUQUERYPROFILEINT(hini, "App", "Key", 99), static_cast<SHORT>(c.wide));
  }
}

TEST_F(ProfileCalls, StringsDataSizesAndKeyLists) {
  EXPECT_TRUE(KLUWRITEPROFILESTRING(hini, "LOGFILES", "SETUP", "C:\\LOG\\SETUP.LOG,Setup log"));
  EXPECT_TRUE(KLUWRITEPROFILESTRING(hini, "LOGFILES", "INV", "C:\\LOG\\INV.LOG,Inventory"));
  // Four bytes are stored without a NUL, so the size query gives 4 and the text below is built
  // from the returned size.
  EXPECT_TRUE(KLUWRITEPROFILEDATA(hini, "Directories", "Temp", "C:\\T", 4));

  char buf[64];
  // The platform's count: the bytes placed, NUL included; the default when absent.
  EXPECT_EQ(KLUQUERYPROFILESTRING(hini, "LOGFILES", "INV", "", buf, sizeof buf), 25u);
  EXPECT_STREQ(buf, "C:\\LOG\\INV.LOG,Inventory");
  EXPECT_EQ(KLUQUERYPROFILESTRING(hini, "LOGFILES", "NONE", "dflt", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(KLUQUERYPROFILEINT(hini, "LOGFILES", "NONE", -5), -5);

  ULONG size = 0;
  EXPECT_TRUE(KLUQUERYPROFILESIZE(hini, "Directories", "Temp", &size));
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(KLUQUERYPROFILESIZE(hini, "Directories", "None", &size));

  size = sizeof buf;
  ASSERT_TRUE(KLUQUERYPROFILEDATA(hini, "Directories", "Temp", buf, &size));
  EXPECT_EQ(std::string(buf, size), "C:\\T");
  size = 3;
  EXPECT_FALSE(KLUQUERYPROFILEDATA(hini, "Directories", "Temp", buf, &size)) << "too small: no cut value";

  // A null key lists the keys of the application, an empty name last.
  size = sizeof buf;
  ASSERT_TRUE(KLUQUERYPROFILEDATA(hini, "LOGFILES", nullptr, buf, &size));
  // SETUP and INV take 6 and 4 bytes with their NULs, and the empty name that ends the list adds
  // one: 11.
  EXPECT_EQ(std::string(buf, size), std::string("SETUP\0INV\0\0", 11));

  // Null text or data deletes.
  EXPECT_TRUE(KLUWRITEPROFILESTRING(hini, "LOGFILES", "SETUP", nullptr));
  EXPECT_TRUE(KLUWRITEPROFILEDATA(hini, "Directories", "Temp", nullptr, 0));
  EXPECT_FALSE(KLUQUERYPROFILESIZE(hini, "LOGFILES", "SETUP", &size));
  EXPECT_FALSE(KLUQUERYPROFILESIZE(hini, "Directories", "Temp", &size));
}

TEST_F(ProfileCalls, SpecialHandlesPassThrough) {
  EXPECT_TRUE(KLUWRITEPROFILESTRING(HINI_USERPROFILE, "KLU", "Environment", "0"));
  EXPECT_EQ(VpQueryProfileInt(HINI_USERPROFILE, "KLU", "Environment", 7), 0);
  // The string just written to the user profile is the mode flag, so the mode changes with it.
  EXPECT_EQ(IUOORPROD(), 0);
  EXPECT_TRUE(KLUWRITEPROFILESTRING(HINI_SYSTEMPROFILE, "Sys", "K", "v"));
  char buf[8];
  // A value written to the system profile is also seen through HINI_PROFILE; "v" and its NUL make
  // 2.
  EXPECT_EQ(KLUQUERYPROFILESTRING(HINI_PROFILE, "Sys", "K", nullptr, buf, sizeof buf), 2u);
  EXPECT_FALSE(KLUCLOSEPROFILE(HINI_USERPROFILE));
}

TEST_F(ProfileCalls, FailuresAreThePlatformsOwn) {
  EXPECT_EQ(KLUOPENPROFILE(0, "C:\\NO\\SUCH\\DIR\\P.INI"), 0u);
  EXPECT_EQ(KLUOPENPROFILE(1234, "C:\\Q.INI") != 0, true) << "an anchor block is accepted";
  EXPECT_FALSE(KLUCLOSEPROFILE(0));
  EXPECT_FALSE(KLUWRITEPROFILESTRING(0, "A", "B", "C"));
  EXPECT_EQ(KLUQUERYPROFILEINT(0, "A", "B", 42), 42);
  EXPECT_TRUE(KLUCLOSEPROFILE(hini));
  EXPECT_FALSE(KLUCLOSEPROFILE(hini)) << "closed already";
  // Cleared so that TearDown does not close the handle a third time.
  hini = 0;
}

TEST_F(ProfileCalls, TheLaunchersWayIntoTheSuiteIni) {
  // Ask for the suite INI, open it, read the access protocol, close it.
  useSuiteIni();
  HINI suite = VpOpenProfile(0, kSuiteIni);
  ASSERT_TRUE(VpWriteProfileString(suite, "KELPUP", "Access", "NETBIOS"));
  VpCloseProfile(suite);

  char path[256];
  ULONG len = sizeof path;
  ASSERT_EQ(GETINFO("INIFILE", path, &len), KLU_OK);
  // The path goes on exactly as GETINFO left it, so this also relies on its being NUL-terminated.
  HINI h = KLUOPENPROFILE(0, path);
  ASSERT_NE(h, 0u);
  char access[20];
  EXPECT_EQ(KLUQUERYPROFILESTRING(h, "KELPUP", "Access", "", access, sizeof access), 8u);
  EXPECT_STREQ(access, "NETBIOS");
  EXPECT_TRUE(KLUCLOSEPROFILE(h));
}

TEST(Version, IsAlways200) {
  char buf[80];
  std::memset(buf, 'x', sizeof buf);
  // The result is the length without the NUL, unlike the counts of the profile string queries. The
  // NUL lands in buf[4], so buf[5] must keep its fill.
  EXPECT_EQ(KLUGETVERSION(buf), 4);
  EXPECT_STREQ(buf, "2.00");
  EXPECT_EQ(buf[5], 'x') << "nothing beyond the NUL";
  EXPECT_EQ(KLUGETVERSION(buf), 4);
}

}  // namespace
}  // namespace envtest
