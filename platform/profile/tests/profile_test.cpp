// Profile calls: values and sizes, integers, enumeration, deletion, handles, the special
// profiles and read-only files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

// Checks the Vp calls by what they return, how they fill size and length arguments, and what the
// file holds after refused calls. Tests on the Profiles fixture get a fresh emulated root with
// C:\SUITE.INI opened as h; the special handles such as HINI_USERPROFILE are used without opening.
// data() asks for the size and then for the raw bytes, while str() asks for text, so together they
// show the stored and the textual view of one entry. Refusals are often checked by comparing the
// file before and after.
std::string data(HINI h, const char *app, const char *key) {
  ULONG size = 0;
  if (!VpQueryProfileSize(h, app, key, &size)) return "<missing>";
  std::string out(size, '?');
  ULONG cb = size;
  if (!VpQueryProfileData(h, app, key, out.data(), &cb)) return "<unreadable>";
  out.resize(cb);
  return out;
}

// The buffer is one byte larger than the size passed on, so it has an element even when cb is 0.
// The count n includes the NUL, so n - 1 characters are text: a result of 5 gives "REST". Through
// len a caller can tell an empty text, counted as 1, from no result at all, counted as 0.
std::string str(HINI h, const char *app, const char *key, const char *dflt = nullptr, ULONG cb = 256,
                ULONG *len = nullptr) {
  std::vector<char> buf(cb + 1, '#');
  ULONG n = VpQueryProfileString(h, app, key, dflt, buf.data(), cb);
  if (len) *len = n;
  return std::string(buf.data(), n ? n - 1 : 0);
}

// Reads the whole status and writes it back with one bit changed, so the other attributes are
// passed on as they were. The ASSERT macros need a function returning void, and a failure leaves
// only this helper, not the calling test.
void setReadOnly(const char *path, bool on) {
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo(path, FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.attrFile = on ? (fs.attrFile | FILE_READONLY) : (fs.attrFile & ~FILE_READONLY);
  ASSERT_EQ(TxSetPathInfo(path, FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
}

// Opens one profile for each test and closes it afterwards. TearDown runs before the members are
// destroyed, so the handle is closed while the emulated root still stands.
class Profiles : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HINI h = 0;
  void SetUp() override {
    // The file does not exist yet; opening succeeds all the same, and the first write creates it.
    // If the ASSERT below fails, the test body is not run.
    h = VpOpenProfile(0, "C:\\SUITE.INI");
    ASSERT_NE(h, 0u);
  }
  void TearDown() override { VpCloseProfile(h); }
};

// ---- Values and their sizes ----

struct SizeCase {
  const char *what;
  // Chooses the call that stores the value: true for VpWriteProfileString, which adds a NUL, false
  // for VpWriteProfileData, which stores the bytes as given.
  bool asString;
  std::string bytes;   // text for a string write, data for a data write
  std::string stored;  // what a data query returns
  // Ends at the first NUL of the stored bytes, so "ab\0cd" reads as "ab".
  std::string asText;  // what a string query returns
};

TEST_F(Profiles, StringsCountTheirNulAndDataCountsExactly) {
  const SizeCase cases[] = {
      {"string", true, "abc", std::string("abc\0", 4), "abc"},
      {"empty string", true, "", std::string("\0", 1), ""},
      {"data without NUL", false, "C:\\SUITE", "C:\\SUITE", "C:\\SUITE"},
      {"4-byte integer", false, std::string("\x10\0\0\0", 4), std::string("\x10\0\0\0", 4), "\x10"},
      {"empty data", false, "", "", ""},
      {"data with inner NUL", false, std::string("ab\0cd", 5), std::string("ab\0cd", 5), "ab"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Every round writes the same key, so each case also replaces a value of another kind or
    // length.
    BOOL ok = c.asString ? VpWriteProfileString(h, "App", "Key", c.bytes.c_str())
                         : VpWriteProfileData(h, "App", "Key", c.bytes.data(), static_cast<ULONG>(c.bytes.size()));
    ASSERT_TRUE(ok);
    // Starts at a value that none of the cases has as its size, so a call that left it alone would
    // be noticed.
    ULONG size = 99;
    ASSERT_TRUE(VpQueryProfileSize(h, "App", "Key", &size));
    EXPECT_EQ(size, c.stored.size());
    EXPECT_EQ(data(h, "App", "Key"), c.stored);
    ULONG len = 0;
    EXPECT_EQ(str(h, "App", "Key", "dflt", 256, &len), c.asText);
    EXPECT_EQ(len, c.asText.size() + 1);  // the NUL placed is counted
  }
}

TEST_F(Profiles, StringQueryTruncatesToTheBufferAndFallsBackToTheDefault) {
  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", "WinState", "RESTORE"));
  ULONG len = 0;
  // Five bytes hold four letters and the NUL; the count returned is what was placed, not the full
  // length of the value.
  EXPECT_EQ(str(h, "Terrion", "WinState", nullptr, 5, &len), "REST");
  EXPECT_EQ(len, 5u);
  // "RESTORE" and its NUL need exactly 8 bytes, so nothing is cut.
  EXPECT_EQ(str(h, "Terrion", "WinState", nullptr, 8, &len), "RESTORE");
  EXPECT_EQ(len, 8u);
  // A buffer of one byte has room for the NUL only.
  EXPECT_EQ(str(h, "Terrion", "WinState", nullptr, 1, &len), "");
  EXPECT_EQ(len, 1u);

  // Missing entry: the default, cut the same way; no default gives nothing at all.
  EXPECT_EQ(str(h, "Terrion", "Fixed", "-5:00", 4, &len), "-5:");
  EXPECT_EQ(len, 4u);
  // An empty default still places a NUL and counts 1, whereas a null default, as in the query on
  // buf below, returns 0 and leaves the buffer alone.
  EXPECT_EQ(str(h, "Terrion", "Fixed", "", 256, &len), "");
  EXPECT_EQ(len, 1u);
  char buf[8] = "untouch";
  EXPECT_EQ(VpQueryProfileString(h, "Terrion", "Fixed", nullptr, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "untouch");
  EXPECT_EQ(VpQueryProfileString(h, "Terrion", "WinState", nullptr, buf, 0), 0u);
  EXPECT_EQ(VpQueryProfileString(h, "Terrion", "WinState", nullptr, nullptr, 8), 0u);
}

TEST_F(Profiles, IntegersAreParsedFromTheStoredText) {
  struct {
    const char *text;
    LONG expect;
  } cases[] = {
      // clang-format off
      {"2000", 2000},   {"-1", -1},         {"  +7", 7},        {"42|3|1", 42},
      {"65536", 65536}, {"abc", -99},       {"", -99},          {"- 5", -99},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"\t-300x", -300},
      // clang-format on
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(VpWriteProfileString(h, "GX_ControlPanel", "LogoDisplayTime", c.text));
    // Leading blanks and one sign are taken, then digits up to the first other character: "42|3|1"
    // gives 42 and "\t-300x" gives -300. Without a digit right after the sign, as in "- 5", the
    // default -99 comes back. Numbers too large for 32 bits stop at the nearest limit.
    EXPECT_EQ(VpQueryProfileInt(h, "GX_ControlPanel", "LogoDisplayTime", -99), c.expect);
  }
  EXPECT_EQ(VpQueryProfileInt(h, "GX_ControlPanel", "Missing", 2000), 2000);
  // A null key names no single value, so the default is returned.
  EXPECT_EQ(VpQueryProfileInt(h, "GX_ControlPanel", nullptr, 5), 5);
  // Binary data holding text counts too; a binary integer has no digits.
  ASSERT_TRUE(VpWriteProfileData(h, "KLU", "Environment", "0", 1));
  EXPECT_EQ(VpQueryProfileInt(h, "KLU", "Environment", 1), 0);
  LONG four = 4;
  ASSERT_TRUE(VpWriteProfileData(h, "Dovur", "Chrh", &four, sizeof four));
  // The stored bytes are 04 00 00 00. The byte 4 is not the character '4', so no digit is found
  // and the default 12 is returned.
  EXPECT_EQ(VpQueryProfileInt(h, "Dovur", "Chrh", 12), 12);
}

TEST_F(Profiles, DataQueryFailsWhenTheBufferIsTooSmall) {
  const char path[] = "C:\\SUITE\\SUITE.INI";
  // sizeof path is 19 with the literal's NUL; leaving that out stores 18 bytes.
  ASSERT_TRUE(VpWriteProfileData(h, "KLU", "IniFile", path, sizeof path - 1));
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  // 17 bytes for a value of 18. Unlike a string query, a data query does not cut the value: it
  // fails and sets the count to 0.
  ULONG cb = sizeof path - 2;  // one short
  EXPECT_FALSE(VpQueryProfileData(h, "KLU", "IniFile", buf, &cb));
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(buf[0], '#');  // nothing copied

  cb = sizeof path - 1;  // exactly the size
  ASSERT_TRUE(VpQueryProfileData(h, "KLU", "IniFile", buf, &cb));
  EXPECT_EQ(std::string(buf, cb), "C:\\SUITE\\SUITE.INI");
  EXPECT_EQ(buf[cb], '#');  // no NUL added

  cb = sizeof buf;
  ASSERT_TRUE(VpQueryProfileData(h, "KLU", "IniFile", buf, &cb));
  // On success the count shrinks from the room offered to the bytes really copied.
  EXPECT_EQ(cb, sizeof path - 1);

  cb = sizeof buf;
  EXPECT_FALSE(VpQueryProfileData(h, "KLU", "Missing", buf, &cb));
  EXPECT_EQ(cb, 0u);
  EXPECT_FALSE(VpQueryProfileData(h, "KLU", "IniFile", buf, nullptr));
  ULONG size = 7;
  EXPECT_FALSE(VpQueryProfileSize(h, "KLU", "Missing", &size));
  // A failed size query overwrites the 7 with 0, so the caller is not left with an old size.
  EXPECT_EQ(size, 0u);
}

// ---- Enumeration ----

TEST_F(Profiles, NullKeyListsKeysInInsertionOrderEndedByAnEmptyName) {
  for (const char *k : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", k, "p,t"));
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "Alpha", "changed"));  // keeps its place
  ASSERT_TRUE(VpWriteProfileString(h, "Other", "x", "1"));

  // 5 + 6 + 4 bytes for the three names with their NULs, and 1 for the closing empty name, make
  // 16.
  const std::string list("zeta\0Alpha\0mid\0\0", 16);
  EXPECT_EQ(data(h, "LOGFILES", nullptr), list);

  // Exactly the size works; one byte less fails.
  char buf[32];
  ULONG cb = 16;
  ASSERT_TRUE(VpQueryProfileData(h, "LOGFILES", nullptr, buf, &cb));
  EXPECT_EQ(std::string(buf, cb), list);
  // The list is not shortened to fit here, whereas VpQueryProfileString with a null key would
  // place the names that do fit.
  cb = 15;
  EXPECT_FALSE(VpQueryProfileData(h, "LOGFILES", nullptr, buf, &cb));
  // No keys at all fails too.
  cb = sizeof buf;
  EXPECT_FALSE(VpQueryProfileData(h, "NoSuchApp", nullptr, buf, &cb));

  // Applications with a null app.
  EXPECT_EQ(data(h, nullptr, nullptr), std::string("LOGFILES\0Other\0\0", 16));
  // With a null application the key is not looked at, and the result is still the list of
  // applications.
  EXPECT_EQ(data(h, nullptr, "ignored"), std::string("LOGFILES\0Other\0\0", 16));

  // A deleted key written again goes to the end.
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "zeta", nullptr));
  // Overwriting keeps a key's place, but deleting gives it up, so zeta moves from first to last.
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "zeta", "again"));
  EXPECT_EQ(data(h, "LOGFILES", nullptr), std::string("Alpha\0mid\0zeta\0\0", 16));
}

TEST_F(Profiles, StringQueryWithNullKeyPlacesWholeNamesOnly) {
  for (const char *k : {"one", "two", "three"}) ASSERT_TRUE(VpWriteProfileString(h, "A", k, "v"));
  char buf[32];
  std::memset(buf, '#', sizeof buf);
  // 4 + 4 + 6 bytes for the names and 1 for the closing empty name make 15.
  EXPECT_EQ(VpQueryProfileString(h, "A", nullptr, "dflt", buf, sizeof buf), 15u);
  EXPECT_EQ(std::string(buf, 15), std::string("one\0two\0three\0\0", 15));
  std::memset(buf, '#', sizeof buf);
  // "one" and "two" take 8 of the 10 bytes and the closing NUL makes 9, which is the count
  // returned.
  EXPECT_EQ(VpQueryProfileString(h, "A", nullptr, nullptr, buf, 10), 9u);  // "three" does not fit
  EXPECT_EQ(std::string(buf, 9), std::string("one\0two\0\0", 9));
  // 15 bytes hold the whole list; in 14, "three" and its NUL would fit but the closing
  // empty name would not, so "three" is left out and nothing is written past the buffer.
  const struct {
    ULONG cb, len;
    std::string bytes;
  } edges[] = {{15, 15, std::string("one\0two\0three\0\0", 15)}, {14, 9, std::string("one\0two\0\0", 9)}};
  for (const auto &e : edges) {
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(VpQueryProfileString(h, "A", nullptr, nullptr, buf, e.cb), e.len) << e.cb;
    EXPECT_EQ(std::string(buf, e.len), e.bytes) << e.cb;
    // The bytes from e.cb onwards must still hold the filler, which shows that nothing was written
    // past the size given.
    EXPECT_EQ(std::string(buf + e.cb, sizeof buf - e.cb), std::string(sizeof buf - e.cb, '#')) << e.cb;
  }
  // The default does not apply to lists of names: the result is an empty text and a count of 0,
  // although "dflt" was passed.
  EXPECT_EQ(VpQueryProfileString(h, "None", nullptr, "dflt", buf, sizeof buf), 0u);
  EXPECT_EQ(buf[0], '\0');
}

// ---- Deletion ----

TEST_F(Profiles, WritingNoValueDeletesAndNoKeyDeletesTheApplication) {
  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", "Fixed", "1.5 2"));
  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", "WinState", "MAX"));
  ASSERT_TRUE(VpWriteProfileData(h, "Dovur", "Chrw", "\x08\0\0\0", 4));
  ASSERT_TRUE(VpWriteProfileString(h, "KELPUP", "Access", "NFS"));

  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", "Fixed", nullptr));
  EXPECT_EQ(data(h, "Terrion", "Fixed"), "<missing>");
  EXPECT_EQ(str(h, "Terrion", "WinState"), "MAX");

  // The null pointer means deletion, whatever the length says. An empty value is written instead
  // with a non-null pointer and length 0.
  ASSERT_TRUE(VpWriteProfileData(h, "Dovur", "Chrw", nullptr, 4));
  EXPECT_EQ(data(h, "Dovur", "Chrw"), "<missing>");
  // Its application had no other key, so it is gone from the list.
  EXPECT_EQ(data(h, nullptr, nullptr), std::string("Terrion\0KELPUP\0\0", 16));

  // With a null key the whole application goes, including the WinState that is still in it.
  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", nullptr, nullptr));
  EXPECT_EQ(data(h, "Terrion", "WinState"), "<missing>");
  EXPECT_EQ(data(h, nullptr, nullptr), std::string("KELPUP\0\0", 8));

  // Deleting what is not there succeeds and changes nothing.
  EXPECT_TRUE(VpWriteProfileString(h, "Terrion", "Fixed", nullptr));
  EXPECT_TRUE(VpWriteProfileData(h, "Nothing", nullptr, nullptr, 0));
  EXPECT_EQ(str(h, "KELPUP", "Access"), "NFS");
}

TEST_F(Profiles, WritesWithoutAnApplicationOrWithEmptyNamesFail) {
  EXPECT_FALSE(VpWriteProfileString(h, nullptr, "k", "v"));
  EXPECT_FALSE(VpWriteProfileString(h, "", "k", "v"));
  EXPECT_FALSE(VpWriteProfileString(h, "a", "", "v"));
  // All names null would mean deleting without saying what; it is refused like the other writes
  // that lack an application.
  EXPECT_FALSE(VpWriteProfileData(h, nullptr, nullptr, nullptr, 0));
  // A profile without applications has no list to give, so the query fails instead of returning a
  // lone NUL. It also shows that none of the refused writes stored anything.
  EXPECT_EQ(data(h, nullptr, nullptr), "<missing>");
}

// ---- Several keys at once ----

TEST_F(Profiles, SeveralStringsOfAnApplicationAreWrittenTogether) {
  ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "Gone", "x"));
  ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "Kept", "old"));
  // Sound appears twice and the pair for Gone has a null text, so one call covers overwriting,
  // deletion and new keys.
  const PCSZ keys[] = {"Sound", "Gone", "Path", "Sound"};
  const PCSZ texts[] = {"1", nullptr, "C:\\SHOTS", "0"};
  ASSERT_TRUE(VpWriteProfileStrings(h, "FOTOLUX", 4, keys, texts));
  EXPECT_EQ(data(h, "FOTOLUX", "Sound"), std::string("0\0", 2));  // the last text of a key named twice
  EXPECT_EQ(data(h, "FOTOLUX", "Gone"), "<missing>");
  EXPECT_EQ(str(h, "FOTOLUX", "Path"), "C:\\SHOTS");
  EXPECT_EQ(str(h, "FOTOLUX", "Kept"), "old");
  // Kept holds its old place. Sound and Path follow in the order they are first named, so the
  // second Sound changes the value but not the position.
  EXPECT_EQ(data(h, "FOTOLUX", nullptr), std::string("Kept\0Sound\0Path\0\0", 17));
  EXPECT_TRUE(VpWriteProfileStrings(h, "FOTOLUX", 0, nullptr, nullptr));  // nothing to write

  // Refused calls change nothing.
  const std::string before = root.read("C:\\SUITE.INI");
  // The first pair is valid and only the second is bad. A call that stored pairs as it went would
  // have changed Sound before failing.
  const PCSZ emptyName[] = {"Sound", ""};
  const PCSZ noName[] = {"Sound", nullptr};
  const PCSZ two[] = {"1", "2"};
  EXPECT_FALSE(VpWriteProfileStrings(h, "FOTOLUX", 2, emptyName, two));
  EXPECT_FALSE(VpWriteProfileStrings(h, "FOTOLUX", 2, noName, two));
  EXPECT_FALSE(VpWriteProfileStrings(h, "FOTOLUX", 2, nullptr, two));
  EXPECT_FALSE(VpWriteProfileStrings(h, "FOTOLUX", 2, keys, nullptr));
  EXPECT_FALSE(VpWriteProfileStrings(h, nullptr, 1, keys, two));
  EXPECT_FALSE(VpWriteProfileStrings(h, "", 1, keys, two));
  EXPECT_FALSE(VpWriteProfileStrings(0, "FOTOLUX", 1, keys, two));
  setReadOnly("C:\\SUITE.INI", true);
  EXPECT_FALSE(VpWriteProfileStrings(h, "FOTOLUX", 1, keys, two));
  // Clears the bit again, so the comparison below sees the file in its former state.
  setReadOnly("C:\\SUITE.INI", false);
  EXPECT_EQ(root.read("C:\\SUITE.INI"), before);
}

// Binary values as given, each of its own length (NULs inside, none added, empty ones).
TEST_F(Profiles, SeveralDataValuesOfAnApplicationAreWrittenTogether) {
  ASSERT_TRUE(VpWriteProfileString(h, "Dovur", "Gone", "x"));
  const LONG height = 10, width = 6;
  const PCSZ keys[] = {"Font", "Chrh", "Chrw", "Gone", "Empty"};
  // A null pointer deletes Gone, while the non-null "" with size 0 stores Empty as a value without
  // bytes.
  const void *const values[] = {"Dovur", &height, &width, nullptr, ""};
  // Sizes are counted by the caller: 6 is the five letters of "Dovur" and the NUL, which is stored
  // only because it is counted.
  const ULONG sizes[] = {6, sizeof height, sizeof width, 0, 0};
  ASSERT_TRUE(VpWriteProfileDataKeys(h, "Dovur", 5, keys, values, sizes));
  EXPECT_EQ(data(h, "Dovur", "Font"), std::string("Dovur\0", 6));
  // The LONG 10 is stored as its own bytes, 0A first and then three zeros.
  EXPECT_EQ(data(h, "Dovur", "Chrh"), std::string("\x0A\0\0\0", 4));
  EXPECT_EQ(data(h, "Dovur", "Chrw"), std::string("\x06\0\0\0", 4));
  EXPECT_EQ(data(h, "Dovur", "Gone"), "<missing>");
  EXPECT_EQ(data(h, "Dovur", "Empty"), "");
  EXPECT_TRUE(VpWriteProfileDataKeys(h, "Dovur", 0, nullptr, nullptr, nullptr));  // nothing to write

  // Refused calls change nothing.
  const std::string before = root.read("C:\\SUITE.INI");
  EXPECT_FALSE(VpWriteProfileDataKeys(h, "Dovur", 2, nullptr, values, sizes));
  EXPECT_FALSE(VpWriteProfileDataKeys(h, "Dovur", 2, keys, nullptr, sizes));
  EXPECT_FALSE(VpWriteProfileDataKeys(h, "Dovur", 2, keys, values, nullptr));
  // The bad name comes second, so a refusal has to happen before Font is stored.
  const PCSZ noName[] = {"Font", ""};
  EXPECT_FALSE(VpWriteProfileDataKeys(h, "Dovur", 2, noName, values, sizes));
  EXPECT_FALSE(VpWriteProfileDataKeys(h, "", 2, keys, values, sizes));
  EXPECT_EQ(root.read("C:\\SUITE.INI"), before);
}

// On a disk with room for some of the new values but not all, the keys are written all or
// none: the file keeps every old value.
TEST_F(Profiles, SeveralStringsOnAFullDiskLeaveEveryOldValue) {
  // These vectors own the text that the pointers in the lambda refer to, so they have to outlive
  // the call below.
  std::vector<std::string> names, olds, news;
  for (int i = 0; i < 20; ++i) {
    names.push_back("Key" + std::to_string(i));
    olds.push_back("old");
    news.push_back("a new and longer value " + std::to_string(i));
    ASSERT_TRUE(VpWriteProfileString(h, "App", names.back().c_str(), "old"));
  }
  const std::string before = root.read("C:\\SUITE.INI");
  // Each new text has 24 or 25 characters in place of 3, which adds 21 or 22 bytes per key and 430
  // in all. The limit allows only 100 bytes more than the present file, enough for some of the
  // keys but not for twenty.
  const int status = tvxtest::runWithFileLimit(
      [&] {
        std::vector<PCSZ> keys, texts;
        for (int i = 0; i < 20; ++i) {
          keys.push_back(names[i].c_str());
          texts.push_back(news[i].c_str());
        }
        // Turns the result into an exit code, with 1 for a refused write. The checks below want a
        // normal exit with 1, so the call has to return FALSE and not be ended by a signal.
        return VpWriteProfileStrings(h, "App", 20, keys.data(), texts.data()) ? 0 : 1;
      },
      before.size() + 100, false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(root.read("C:\\SUITE.INI"), before);
}

// ---- Handles ----

TEST_F(Profiles, OpeningFailsForBadPathsAndHandlesAreChecked) {
  // Also makes the directory C:\DIR, which the cases below use as a path that is no file and as a
  // home for NEW.INI.
  root.write("C:\\DIR\\X", "");
  EXPECT_EQ(VpOpenProfile(0, nullptr), 0u);
  EXPECT_EQ(VpOpenProfile(0, ""), 0u);
  EXPECT_EQ(VpOpenProfile(0, "C:\\NODIR\\A.INI"), 0u);  // directory missing
  EXPECT_EQ(VpOpenProfile(0, "C:\\DIR"), 0u);           // a directory
  EXPECT_EQ(VpOpenProfile(0, "Q:\\A.INI"), 0u);         // no such drive

  HINI other = VpOpenProfile(7, "C:\\DIR\\NEW.INI");  // anchor block accepted, file may be new
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, h);
  EXPECT_FALSE(root.exists("C:\\DIR\\NEW.INI"));  // created by the first write only
  ASSERT_TRUE(VpWriteProfileString(other, "a", "b", "c"));
  EXPECT_TRUE(root.exists("C:\\DIR\\NEW.INI"));
  EXPECT_TRUE(VpCloseProfile(other));
  // A handle is used up by its first close; closing it again fails.
  EXPECT_FALSE(VpCloseProfile(other));

  // A closed, unknown or zero handle is refused: defaults and failures, no file touched.
  for (HINI bad : {other, HINI(0), HINI(12345)}) {
    // other was closed above, so the loop covers a handle that was once valid as well as two that
    // were never opened.
    SCOPED_TRACE(bad);
    EXPECT_EQ(str(bad, "a", "b", "dflt"), "dflt");
    EXPECT_EQ(VpQueryProfileInt(bad, "a", "b", 3), 3);
    EXPECT_EQ(data(bad, "a", "b"), "<missing>");
    EXPECT_FALSE(VpWriteProfileString(bad, "a", "b", "x"));
    EXPECT_FALSE(VpWriteProfileData(bad, "a", nullptr, nullptr, 0));
  }
  EXPECT_FALSE(root.exists("C:\\TVX\\TVX.INI"));  // handle 0 is not the user profile
  // The special handles are not opened by the caller and cannot be closed.
  EXPECT_FALSE(VpCloseProfile(HINI_USERPROFILE));
  EXPECT_FALSE(VpCloseProfile(0));
}

TEST_F(Profiles, RelativeNamesUseTheDirectoryCurrentAtOpening) {
  root.write("C:\\APP\\fotolux.ini", "; TVX profile\n[FOTOLUX]\nSound = \"1\"\n; end\n");
  ASSERT_EQ(TxSetCurrentDir("C:\\APP"), NO_ERROR);
  HINI f = VpOpenProfile(0, "FOTOLUX.INI");  // names match without case
  ASSERT_NE(f, 0u);
  ASSERT_EQ(TxSetCurrentDir("C:\\"), NO_ERROR);
  EXPECT_EQ(VpQueryProfileInt(f, "FOTOLUX", "Sound", 0), 1);
  ASSERT_TRUE(VpWriteProfileString(f, "FOTOLUX", "Partial", "0"));
  EXPECT_NE(root.read("C:\\APP\\fotolux.ini").find("Partial"), std::string::npos);
  // A write that resolved the name against the new current directory would have made a file here.
  EXPECT_FALSE(root.exists("C:\\FOTOLUX.INI"));
  VpCloseProfile(f);
}

TEST_F(Profiles, EveryQuerySeesTheFileAsItIsNow) {
  // The same file under another spelling gives a second handle, opened before the file exists. It
  // must still see what h writes later.
  HINI second = VpOpenProfile(0, "c:\\suite.ini");
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(VpWriteProfileString(h, "USERDATA", "NAME", "first"));
  EXPECT_EQ(str(second, "USERDATA", "NAME"), "first");
  // A change by someone else entirely (file replaced behind the layer's back).
  root.write("C:\\SUITE.INI", "; TVX profile\n[USERDATA]\nNAME = \"second\"\n; end\n");
  // Neither handle may answer from an earlier read, although h itself wrote "first".
  EXPECT_EQ(str(h, "USERDATA", "NAME"), "second");
  EXPECT_EQ(str(second, "USERDATA", "NAME"), "second");
  VpCloseProfile(second);
}

// ---- The user and system profiles ----

TEST_F(Profiles, SpecialHandlesUseTheBootDrivesTvxDirectory) {
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MIN"));
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "TimeZone", "Active", "-5:00 +1:00 EDT"));
  EXPECT_NE(root.read("C:\\TVX\\TVX.INI").find("MIN"), std::string::npos);
  EXPECT_NE(root.read("C:\\TVX\\TVXSYS.INI").find("EDT"), std::string::npos);
  // The entry written to the system profile must not show up in the user's file as well.
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI").find("EDT"), std::string::npos);

  // Opening the same file by name reaches the same entries.
  HINI byName = VpOpenProfile(0, "C:\\TVX\\TVX.INI");
  ASSERT_NE(byName, 0u);
  EXPECT_EQ(str(byName, "Terrion", "WinState"), "MIN");
  VpCloseProfile(byName);
}

TEST_F(Profiles, CombinedHandleLooksInTheUserThenTheSystemProfile) {
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_ControlPanel", "LogoDisplayTime", "3000"));
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER", "LPT1;"));
  EXPECT_EQ(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "LogoDisplayTime", -1), 3000);
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", "0"));
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "Other", "1"));
  // The user's 0 wins over the system's 3000, so a value of zero counts as found and does not lead
  // on to the system profile.
  EXPECT_EQ(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "LogoDisplayTime", -1), 0);
  EXPECT_EQ(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "Missing", -1), -1);

  // Names merge: the user profile's first, then the system profile's others.
  EXPECT_EQ(data(HINI_PROFILE, nullptr, nullptr), std::string("GX_ControlPanel\0GX_SPOOLER\0\0", 28));
  EXPECT_EQ(data(HINI_PROFILE, "GX_ControlPanel", nullptr), std::string("LogoDisplayTime\0Other\0\0", 23));

  // Writes through the combined handle go to the user profile.
  ASSERT_TRUE(VpWriteProfileString(HINI_PROFILE, "GX_SPOOLER", "PRINTER", "LPT2;"));
  EXPECT_EQ(str(HINI_USERPROFILE, "GX_SPOOLER", "PRINTER"), "LPT2;");
  // The system's entry stays as it was; from now on the user's entry hides it in combined lookups.
  EXPECT_EQ(str(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER"), "LPT1;");
}

TEST(ProfileFiles, SpecialProfilesFollowTheBootDriveAndMakeTheirDirectory) {
  // The text passed in makes D the boot drive, and the drive itself is set up on the next line.
  tvxtest::EmulatedRoot root("boot_drive = D\n");
  root.drive('D');
  EXPECT_EQ(VpQueryProfileInt(HINI_USERPROFILE, "a", "b", 9), 9);  // nothing there yet
  // The first write has to make the TVX directory on D: as well as the file.
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "a", "b", "1"));
  EXPECT_TRUE(root.exists("D:\\TVX\\TVX.INI"));
  EXPECT_FALSE(root.exists("C:\\TVX\\TVX.INI"));
  EXPECT_EQ(VpQueryProfileInt(HINI_USERPROFILE, "a", "b", 9), 1);
}

// ---- Read-only files and attributes ----

TEST_F(Profiles, ReadOnlyProfileRefusesWritesUntilTheBitIsCleared) {
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "Settings", "0 0 +0"));
  const std::string before = root.read("C:\\TVX\\TVX.INI");
  setReadOnly("C:\\TVX\\TVX.INI", true);

  EXPECT_FALSE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "Settings", "1 1 +0"));
  EXPECT_FALSE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "New", "x"));
  // Deleting is a write too and is refused in the same way.
  EXPECT_FALSE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", nullptr, nullptr));
  // The combined handle writes to the user profile, so that file's read-only bit stops it as well.
  EXPECT_FALSE(VpWriteProfileString(HINI_PROFILE, "Terrion", "New", "x"));
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), before);
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "Settings"), "0 0 +0");  // still readable

  setReadOnly("C:\\TVX\\TVX.INI", false);
  EXPECT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "Settings", "1 1 +0"));
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "Settings"), "1 1 +0");
}

TEST_F(Profiles, WritesKeepTheFilesAttributesAndExtendedAttributes) {
  ASSERT_TRUE(VpWriteProfileString(h, "a", "b", "1"));
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\SUITE.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.attrFile = FILE_HIDDEN | FILE_ARCHIVED;
  ASSERT_EQ(TxSetPathInfo("C:\\SUITE.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  const char ea[] = "\xFD\xFF\x04\x00note";
  // The length 8 covers the four leading bytes and "note", and leaves out the NUL that ends the
  // literal.
  ASSERT_EQ(TxSetPathEA("C:\\SUITE.INI", ".TYPE", ea, 8), NO_ERROR);

  // If the write puts a new file in place of the old one, it has to carry over the attributes and
  // the extended attribute; otherwise the queries below would not find them.
  ASSERT_TRUE(VpWriteProfileString(h, "a", "b", "2"));
  ASSERT_EQ(TxQueryPathInfo("C:\\SUITE.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // Compares the whole attribute word, so an added bit fails the test just as a lost one does.
  EXPECT_EQ(fs.attrFile, ULONG(FILE_HIDDEN | FILE_ARCHIVED));
  char buf[16];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\SUITE.INI", ".TYPE", buf, &cb), NO_ERROR);
  EXPECT_EQ(std::string(buf, cb), std::string(ea, 8));
  EXPECT_EQ(str(h, "a", "b"), "2");
}

}  // namespace
