// Log files: the registry, the line format and file type, generations and pruning.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures.hpp"
#include "tarvex/txtest.h"

namespace envtest {
namespace {

// Exercises the life of a log file through the KLULOGFILE calls. Registration stores a path and a
// text under a short name in the suite profile; lookup, enumeration, reset and prune all start
// from that entry, while writing a line takes the path directly and needs no registration. The
// fixtures build on each other: Logs prepares the profile and the log directory, Generations also
// registers APP, and Pruning adds numbered log contents. The failure tests check the log's bytes
// as well as the return code, since a failed reset or prune must not lose log data.
const char kLog[] = "C:\\LOGS\\APP.LOG";

class Logs : public EnvTest {
 protected:
  void SetUp() override {
    useSuiteIni();
    iniPut("Directories", "OldConfig", "C:\\OLD");
    TxCreateDir("C:\\LOGS");
  }
  // The registered path and text through guarded 256-byte buffers.
  USHORT info(const char *name, std::string *text, std::string *path) {
    // KLULOGFILEGETINFO takes no sizes, so a caller must supply 256 bytes for each buffer. The 16
    // extra bytes are guards that reveal a write past that limit.
    std::vector<char> t(256 + 16, 'Z'), p(256 + 16, 'Z');
    const USHORT rc = KLULOGFILEGETINFO(name, t.data(), p.data());
    for (size_t i = 256; i < t.size(); ++i) {
      EXPECT_EQ(t[i], 'Z') << "text written beyond 256 bytes";
      EXPECT_EQ(p[i], 'Z') << "path written beyond 256 bytes";
    }
    if (text) *text = t.data();
    if (path) *path = p.data();
    return rc;
  }
  USHORT write(const char *prefix, USHORT number, const std::string &text, const char *log = kLog) {
    // KLULOGFILEWRITE changes the text it is given, so it gets a writable, terminated copy.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return KLULOGFILEWRITE(log, prefix, number, copy.data());
  }
  void pinClock(const char *when) {
    ::setenv("TARVEX_CLOCK", when, 1);
    // The variable is set first, so that the reinitialized platform layer stamps the following
    // lines with this time.
    TxTestReinitialize();
  }
  std::string typeEa(const std::string &path) {
    char value[64];
    ULONG cb = sizeof value;
    if (TxQueryPathEA(path.c_str(), ".TYPE", value, &cb) != NO_ERROR) return "<error>";
    // The value holds a zero byte, so the string is built from the returned length. An empty
    // result means no type is set; a failed query gives "<error>" instead.
    return std::string(value, cb);
  }
};

// ---- Registry ----

TEST_F(Logs, NamesAreCutToEightCharactersAndUpperCased) {
  ASSERT_EQ(KLULOGFILEREGISTER("MyLongLogName", "Setup log", kLog), KLU_OK);
  EXPECT_EQ(iniGet("LOGFILES", "MYLONGLO"), std::string("C:\\LOGS\\APP.LOG,Setup log") + '\0');
  std::string text, path;
  // Lookup shortens and upper-cases in the same way, so "mylonglog" also ends up at MYLONGLO.
  ASSERT_EQ(info("mylonglog", &text, &path), KLU_OK);
  EXPECT_EQ(path, kLog);
  EXPECT_EQ(text, "Setup log");
}

TEST_F(Logs, AnEmptyOrNullPathRemovesTheEntry) {
  for (const char *none : {"", static_cast<const char *>(nullptr)}) {
    ASSERT_EQ(KLULOGFILEREGISTER("APP", "text", kLog), KLU_OK);
    EXPECT_EQ(KLULOGFILEREGISTER("app", "ignored", none), KLU_OK);
    EXPECT_EQ(iniGet("LOGFILES", "APP"), "<none>");
    // The "x" would survive if a failed lookup left the buffers alone; both must come back as
    // empty strings.
    std::string text = "x", path = "x";
    EXPECT_EQ(info("APP", &text, &path), KLU_NOT_SET);
    EXPECT_EQ(text, "");
    EXPECT_EQ(path, "");
  }
}

TEST_F(Logs, TheTextMayHoldCommasThePathMayNot) {
  ASSERT_EQ(KLULOGFILEREGISTER("APP", "one, two", kLog), KLU_OK);
  std::string text, path;
  ASSERT_EQ(info("APP", &text, &path), KLU_OK);
  EXPECT_EQ(path, kLog);
  EXPECT_EQ(text, "one, two");

  // The first comma in a stored entry separates path from text. A comma inside the path would move
  // that boundary, so registration refuses it before touching the old entry.
  EXPECT_EQ(KLULOGFILEREGISTER("APP", "text", "C:\\A,B\\APP.LOG"), KLU_WRITE_FAILED);
  ASSERT_EQ(info("APP", &text, &path), KLU_OK) << "the earlier entry stands";
  EXPECT_EQ(path, kLog);
}

TEST_F(Logs, PathAndTextAreCutTo255Characters) {
  const std::string longPath = "C:\\" + std::string(300, 'P');
  const std::string longText(300, 'T');
  // 255 characters and the terminator fill the 256-byte buffers of the lookup.
  ASSERT_EQ(KLULOGFILEREGISTER("APP", longText.c_str(), longPath.c_str()), KLU_OK);
  std::string text, path;
  ASSERT_EQ(info("APP", &text, &path), KLU_OK);
  EXPECT_EQ(path, longPath.substr(0, 255));
  EXPECT_EQ(text, longText.substr(0, 255));
}

TEST_F(Logs, LongStoredValuesAreCutWhenRead) {
  // Written by another program without the registration's limits.
  const std::string longPath = "C:\\" + std::string(400, 'P'), longText(500, 'T');
  HINI h = VpOpenProfile(0, kSuiteIni);
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "BIG", (longPath + "," + longText).c_str()));
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "NOCOMMA", "C:\\LOGS\\X.LOG"));
  VpCloseProfile(h);
  std::string text, path;
  ASSERT_EQ(info("BIG", &text, &path), KLU_OK);
  // The path is 403 characters, so the comma lies beyond the 255 that are returned. It has to be
  // looked for in the full stored value, before path and text are cut.
  EXPECT_EQ(path, longPath.substr(0, 255));
  EXPECT_EQ(text, longText.substr(0, 255));
  // An entry without a comma counts as not registered.
  EXPECT_EQ(info("NOCOMMA", &text, &path), KLU_NOT_SET);
  EXPECT_EQ(info("UNKNOWN", &text, &path), KLU_NOT_SET);
}

TEST_F(Logs, EnumerationListsTheRegisteredNames) {
  char buffer[64];
  ULONG length = sizeof buffer;
  EXPECT_EQ(KLULOGFILEENUMERATE(buffer, &length), KLU_NOT_SET) << "nothing registered";

  ASSERT_EQ(KLULOGFILEREGISTER("Setup", "a", kLog), KLU_OK);
  ASSERT_EQ(KLULOGFILEREGISTER("App", "b", kLog), KLU_OK);
  length = sizeof buffer;
  ASSERT_EQ(KLULOGFILEENUMERATE(buffer, &length), KLU_OK);
  const std::string names(buffer, length);
  // SETUP and its terminator take 6 bytes, APP takes 4 and the closing zero 1, together 11. The
  // order of the names is not fixed. On return, length is the size of the whole list.
  EXPECT_TRUE(names == std::string("SETUP\0APP\0\0", 11) || names == std::string("APP\0SETUP\0\0", 11)) << names.size();

  length = 5;
  // The code is the same as for an empty registry, so a caller cannot tell the two apart by it.
  EXPECT_EQ(KLULOGFILEENUMERATE(buffer, &length), KLU_NOT_SET) << "buffer too small";
}

TEST_F(Logs, RegistryCallsNeedTheSuiteProfilePointer) {
  // Deletes the user profile entry that leads to the suite profile. Each call below needs it
  // before it can look at a name, hence KLU_NO_POINTER and not KLU_NOT_SET.
  VpWriteProfileData(HINI_USERPROFILE, "KLU", "IniFile", nullptr, 0);
  std::string text, path;
  char buffer[64];
  ULONG length = sizeof buffer;
  EXPECT_EQ(KLULOGFILEREGISTER("APP", "a", kLog), KLU_NO_POINTER);
  EXPECT_EQ(info("APP", &text, &path), KLU_NO_POINTER);
  EXPECT_EQ(KLULOGFILEENUMERATE(buffer, &length), KLU_NO_POINTER);
  EXPECT_EQ(KLULOGFILERESET("APP", 2), KLU_NO_POINTER);
  EXPECT_EQ(KLULOGFILEPRUNE("APP", 2), KLU_NO_POINTER);
}

// ---- Lines ----

TEST_F(Logs, LinesAreWrittenByteForByte) {
  pinClock("1995-03-17T09:05:07");
  struct Case {
    const char *prefix;
    USHORT number;
    const char *text;
    const char *line;
  };
  const Case cases[] = {
      {"KLU", 12, "hello", "03/17/95 09:05:07 KLU0012 hello\r\n"},
      {"AB", 12, "short prefix", "03/17/95 09:05:07 ???0000 short prefix\r\n"},
      {nullptr, 7, "no prefix", "03/17/95 09:05:07 ???0000 no prefix\r\n"},
      {"KLUX", 7, "long prefix", "03/17/95 09:05:07 ???0000 long prefix\r\n"},
      {"INV", 65535, "big", "03/17/95 09:05:07 INV65535 big\r\n"},
      {"KLU", 1, "", "03/17/95 09:05:07 KLU0001 \r\n"},
      {"KLU", 2, "two feeds\n\n", "03/17/95 09:05:07 KLU0002 two feeds\r\n"},
      {"KLU", 3, "inner\nfeed", "03/17/95 09:05:07 KLU0003 inner\r\nfeed\r\n"},
  };
  // Grows with each case, because a write appends to the log and leaves earlier lines in place.
  std::string expected;
  for (const auto &c : cases) {
    ASSERT_EQ(write(c.prefix, c.number, c.text), KLU_OK) << c.line;
    expected += c.line;
  }
  EXPECT_EQ(root.read(kLog), expected);
}

TEST_F(Logs, TheYearIsWrittenModulo100) {
  pinClock("2007-12-31T23:59:58");
  ASSERT_EQ(write("KLU", 9, "x"), KLU_OK);
  EXPECT_EQ(root.read(kLog), "12/31/07 23:59:58 KLU0009 x\r\n");
}

TEST_F(Logs, TrailingLineFeedsAreRemovedFromTheCallersText) {
  // An array and a direct call, since the copy made by write() would hide the change. Callers must
  // not pass a string literal for the same reason.
  char text[] = "done\n\n";
  ASSERT_EQ(KLULOGFILEWRITE(kLog, "KLU", 1, text), KLU_OK);
  EXPECT_STREQ(text, "done");
}

TEST_F(Logs, EveryWrittenLogIsMarkedAsASuiteLogFile) {
  ASSERT_EQ(write("KLU", 1, "x"), KLU_OK);
  // Four leading bytes and 15 characters make 19. The explicit length keeps the zero byte from
  // ending the string early.
  EXPECT_EQ(typeEa(kLog), std::string("\xFD\xFF\x0F\x00Skylane Logfile", 19));
}

TEST_F(Logs, AFileThatCannotBeOpenedOrWrittenGives8) {
  EXPECT_EQ(write("KLU", 1, "x", "C:\\NODIR\\APP.LOG"), KLU_LOG_FAILED);
  EXPECT_EQ(write("KLU", 1, "x", nullptr), KLU_LOG_FAILED);
  root.write(kLog, "old\r\n");
  setReadOnly(kLog, true);
  EXPECT_EQ(write("KLU", 1, "x"), KLU_LOG_FAILED);
  setReadOnly(kLog, false);
  // The refused write must not have emptied or changed the existing log.
  EXPECT_EQ(root.read(kLog), "old\r\n");
  // A device that takes no data: the open works, the line does not.
  EXPECT_EQ(write("KLU", 1, "x", "Z:\\dev\\full"), KLU_LOG_FAILED);
}

// ---- Generations ----

class Generations : public Logs {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because registration needs the suite profile it prepares.
    Logs::SetUp();
    ASSERT_EQ(KLULOGFILEREGISTER("App", "application", kLog), KLU_OK);
  }
  static std::string gen(int n) {
    // Generations live in the OldConfig directory, with the number as a three-digit extension; 000
    // is the newest.
    char name[32];
    std::snprintf(name, sizeof name, "C:\\OLD\\APP.%03d", n);
    return name;
  }
  // Keeps a missing file apart from an empty one, which gives "".
  std::string content(const std::string &path) { return root.exists(path) ? root.read(path) : "<none>"; }
};

TEST_F(Generations, ResetShiftsTheGenerationsAndEmptiesTheLiveLog) {
  root.write(kLog, "live\r\n");
  root.write(gen(0), "zero\r\n");
  root.write(gen(1), "one\r\n");
  // With 3 generations, 001 becomes 002, 000 becomes 001 and the live log becomes 000. The oldest
  // has to move first, or a shift would overwrite a file not yet moved.
  ASSERT_EQ(KLULOGFILERESET("app", 3), KLU_OK);
  EXPECT_EQ(content(gen(0)), "live\r\n");
  EXPECT_EQ(content(gen(1)), "zero\r\n");
  EXPECT_EQ(content(gen(2)), "one\r\n");
  EXPECT_EQ(content(gen(3)), "<none>");
  EXPECT_EQ(content(kLog), "");
  EXPECT_EQ(attributes(gen(0)) & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM), 0u);
}

TEST_F(Generations, TheOldestGenerationIsDropped) {
  root.write(kLog, "live");
  root.write(gen(0), "zero");
  root.write(gen(1), "one");
  // A count of 2 allows 000 and 001, so the old 001 has no place left and its content is gone.
  ASSERT_EQ(KLULOGFILERESET("APP", 2), KLU_OK);
  EXPECT_EQ(content(gen(0)), "live");
  EXPECT_EQ(content(gen(1)), "zero");
  EXPECT_EQ(content(gen(2)), "<none>");
}

TEST_F(Generations, OneGenerationKeepsOnlyTheLatestCopyAndNoneOnlyEmpties) {
  root.write(kLog, "live");
  root.write(gen(0), "zero");
  ASSERT_EQ(KLULOGFILERESET("APP", 1), KLU_OK);
  EXPECT_EQ(content(gen(0)), "live");
  EXPECT_EQ(content(gen(1)), "<none>");

  root.write(kLog, "again");
  // A count of 0 makes no copy, so "again" is lost, while the generation from the earlier reset
  // stays.
  ASSERT_EQ(KLULOGFILERESET("APP", 0), KLU_OK);
  EXPECT_EQ(content(gen(0)), "live");
  EXPECT_EQ(content(kLog), "");
}

TEST_F(Generations, AReadOnlyGenerationIsReplacedAndTheCopyIsNormal) {
  root.write(kLog, "live");
  root.write(gen(0), "zero");
  setReadOnly(gen(0), true);
  // The read-only mark on the old generation must not stop the reset, nor pass to the new copy.
  ASSERT_EQ(KLULOGFILERESET("APP", 1), KLU_OK);
  EXPECT_EQ(content(gen(0)), "live");
  EXPECT_EQ(attributes(gen(0)) & FILE_READONLY, 0u);
}

TEST_F(Generations, AMissingLiveLogIsCreatedEmpty) {
  ASSERT_EQ(KLULOGFILERESET("APP", 3), KLU_OK);
  EXPECT_EQ(content(kLog), "");
  // With nothing to copy, no generation is made, not even an empty one.
  EXPECT_EQ(content(gen(0)), "<none>");
}

TEST_F(Generations, TheNewLogGetsItsFileTypeWithTheNextLine) {
  ASSERT_EQ(write("KLU", 1, "x"), KLU_OK);
  ASSERT_EQ(KLULOGFILERESET("APP", 1), KLU_OK);
  // The reset leaves the fresh log untyped; the type is set as part of writing a line.
  EXPECT_EQ(typeEa(kLog), "");
  ASSERT_EQ(write("KLU", 2, "y"), KLU_OK);
  // Skips the four bytes ahead of the readable text.
  EXPECT_EQ(typeEa(kLog).substr(4), "Skylane Logfile");
}

TEST_F(Generations, AFailedCopyKeepsTheLiveLog) {
  root.write(kLog, "precious\r\n");
  TxCreateDir("C:\\OLD");
  ASSERT_EQ(TxCreateDir(gen(0).c_str()), NO_ERROR);  // the copy cannot go there
  EXPECT_EQ(KLULOGFILERESET("APP", 1), KLU_LOG_FAILED);
  // The live log may be emptied only after its copy has succeeded, or its lines would exist
  // nowhere.
  EXPECT_EQ(content(kLog), "precious\r\n");
}

TEST_F(Generations, AGenerationThatCannotMoveKeepsEverything) {
  root.write(kLog, "precious");
  root.write(gen(0), "zero");
  ASSERT_EQ(TxCreateDir(gen(1).c_str()), NO_ERROR);  // generation 000 cannot become 001
  EXPECT_EQ(KLULOGFILERESET("APP", 3), KLU_LOG_FAILED);
  EXPECT_EQ(content(kLog), "precious");
  // The reset must stop at the failed shift. Copying the live log anyway would overwrite the 000
  // that could not move away.
  EXPECT_EQ(content(gen(0)), "zero");
}

TEST_F(Generations, ResetPassesOnLookupFailures) {
  // The caller gets the lookup's own code, not KLU_LOG_FAILED, which stands for trouble with the
  // files.
  EXPECT_EQ(KLULOGFILERESET("NOSUCH", 2), KLU_NOT_SET);
  EXPECT_EQ(KLULOGFILEPRUNE("NOSUCH", 2), KLU_NOT_SET);
}

// ---- Pruning ----

class Pruning : public Generations {
 protected:
  // Lines of 10 bytes ("nnnnnnnnn\n", binary) up to size bytes.
  static std::string lines(size_t size) {
    std::string s;
    // The running number makes every line different, so a cut at the wrong place shows in the
    // comparison. The last line is cut short when size is not a multiple of 10.
    for (int i = 0; s.size() < size; ++i) {
      char line[16];
      std::snprintf(line, sizeof line, "%09d\n", i);
      s += line;
    }
    return s.substr(0, size);
  }
};

TEST_F(Pruning, KeepsWhatFollowsTheFirstLineEndInsideTheLimit) {
  // 5,000 bytes cut to 4 KB: the cut starts at byte 904, the next line end is byte 909.
  const std::string log = lines(5000);
  root.write(kLog, log);
  ASSERT_EQ(KLULOGFILEPRUNE("APP", 4), KLU_OK);
  EXPECT_EQ(content(kLog), log.substr(910));
  EXPECT_FALSE(root.exists("C:\\LOGS\\APP.$BK"));
}

TEST_F(Pruning, ALineEndRightAtTheCutIsTheLastOneDropped) {
  std::string log(904, 'a');
  log += "\nkept line\n";
  // The line feed, the 10 bytes of "kept line" with its own feed, and 4085 of b make exactly 4096.
  // The cut thus falls on the feed at byte 904; a search starting one byte later would lose the
  // kept line.
  log += std::string(4096 - 10 - 1, 'b');
  ASSERT_EQ(log.size(), 904u + 4096u);
  root.write(kLog, log);
  ASSERT_EQ(KLULOGFILEPRUNE("APP", 4), KLU_OK);
  EXPECT_EQ(content(kLog), log.substr(905));
}

TEST_F(Pruning, LimitsAndSizes) {
  struct Case {
    size_t size;
    ULONG kilobytes;
    size_t keptFrom;  // std::string::npos: unchanged
  };
  // Kilobytes times 1024 needs more than 32 bits: 0x00400000 * 1024 is 2 to the power of 32, which
  // would wrap to 0 and empty the log.
  const Case cases[] = {
      {5000, 0, 5000},                         // 0 KB empties the log
      {4096, 4, std::string::npos},            // exactly the limit
      {100, 1, std::string::npos},             // shorter
      {5000, 0xFFFFFFFFu, std::string::npos},  // a huge limit keeps it all
      {5000, 0x00400000u, std::string::npos},  // 4 GB: 32 bits would make 0
      {0, 0, std::string::npos},               // empty stays empty
  };
  for (const auto &c : cases) {
    const std::string log = lines(c.size);
    root.write(kLog, log);
    ASSERT_EQ(KLULOGFILEPRUNE("APP", c.kilobytes), KLU_OK) << c.size << " " << c.kilobytes;
    EXPECT_EQ(content(kLog), c.keptFrom == std::string::npos ? log : log.substr(c.keptFrom))
        << c.size << " " << c.kilobytes;
  }
}

TEST_F(Pruning, TheTemporaryFileIsNamedAfterTheLogFileOnly) {
  struct Case {
    const char *log;
    const char *temporary;
  };
  // Only the part after the last dot of the file name is replaced. A dot in the directory does not
  // count, so APPLOG gains an extension and LOG.DIR stays.
  const Case cases[] = {
      {"C:\\LOGS\\APP.LOG", "C:\\LOGS\\APP.$BK"},
      {"C:\\LOG.DIR\\APPLOG", "C:\\LOG.DIR\\APPLOG.$BK"},
      {"C:\\LOG.DIR\\APP.OLD.LOG", "C:\\LOG.DIR\\APP.OLD.$BK"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(KLULOGFILEREGISTER("APP", "x", c.log), KLU_OK);
    const std::string log = lines(3000);
    root.write(c.log, log);
    // A read-only file in the temporary's place shows which name the prune takes.
    root.write(c.temporary, "keep");
    setReadOnly(c.temporary, true);
    // The temporary file must be available before the log is changed, so this failure costs
    // nothing.
    EXPECT_EQ(KLULOGFILEPRUNE("APP", 1), KLU_LOG_NO_TEMPORARY) << c.log;
    EXPECT_EQ(content(c.log), log) << "the log is untouched";
    setReadOnly(c.temporary, false);
    EXPECT_EQ(content(c.temporary), "keep");
    TxDelete(c.temporary);
    ASSERT_EQ(KLULOGFILEPRUNE("APP", 1), KLU_OK) << c.log;
    // The cut starts at 3000 - 1024 = 1976. That line's feed is byte 1979, so the kept text starts
    // at 1980, four bytes further on.
    EXPECT_EQ(content(c.log), log.substr(3000 - 1024 + 4)) << c.log;
    EXPECT_FALSE(root.exists(c.temporary));
  }
}

// Unlike a reset, a prune does not create a missing log.
TEST_F(Pruning, AMissingLogGives8) { EXPECT_EQ(KLULOGFILEPRUNE("APP", 1), KLU_LOG_FAILED); }

TEST_F(Pruning, AReadOnlyLogIsLeftAsItIs) {
  const std::string log = lines(3000);
  root.write(kLog, log);
  setReadOnly(kLog, true);
  // At 3000 bytes the log is over the 1 KB limit, so the prune has work to do and cannot succeed
  // by leaving it alone.
  EXPECT_EQ(KLULOGFILEPRUNE("APP", 1), KLU_LOG_FAILED);
  setReadOnly(kLog, false);
  EXPECT_EQ(content(kLog), log);
  // A failed prune must not leave its temporary file behind either.
  EXPECT_FALSE(root.exists("C:\\LOGS\\APP.$BK"));
}

}  // namespace
}  // namespace envtest
