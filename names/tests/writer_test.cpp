// Writing nicknames files: the exact bytes, which nicks are written, load-save-load round
// trips, and saving that never loses the old file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tarvex/tx.h"
#include "tgbtest.hpp"
#include "tvxtest.hpp"

using namespace tgbtest;

namespace {

class Writer : public ::testing::Test {
 protected:
  // Names of the entries in a platform directory, sorted, separated by blanks.
  std::string entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(root.host(dir)))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto &n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

  tvxtest::EmulatedRoot root;
};

TEST_F(Writer, ExactBytes) {
  Names s;
  nick(s, {{"NICK", "srv1"}, {"Host", "h1"}, {"desc", "first test server"}});
  nick(s, {{"nick", "Alpha"}, {"x", ""}, {"url", "a.b:c::d"}});
  HNICK n = nick(s, {{"nick", "zed"}, {"kind", "old"}});
  PTAG t = TgbGetLastTag(n);
  TAGINFO changed = tag("Kind", "New Value ");
  ASSERT_EQ(TgbChangeTag(&t, &changed), 0u);
  ASSERT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 0u);
  EXPECT_EQ(root.read("C:\\OUT.NAM"),
            ":nick.Alpha\r\n  :x.\r\n  :url.a.b:c::d\r\n"
            ":nick.srv1\r\n  :host.h1\r\n  :desc.first test server\r\n"
            ":nick.zed\r\n  :Kind.New Value \r\n");
}

TEST_F(Writer, NamesIDSelectsNicks) {
  Names s;
  struct Nick {
    const char *name;
    SHORT id;
  } nicks[] = {{"d", 3}, {"a", 3}, {"b", 1}, {"c", 0}, {"e", -2}};
  for (const auto &k : nicks) ASSERT_EQ(TgbSetNickNamesID(nick(s, k.name), k.id), 0u);
  struct Case {
    USHORT id;
    std::string bytes;
  } cases[] = {
      {3, ":nick.a\r\n:nick.d\r\n"},
      {1, ":nick.b\r\n"},
      {0, ":nick.a\r\n:nick.b\r\n:nick.c\r\n:nick.d\r\n:nick.e\r\n"},
      {65534, ":nick.e\r\n"},  // the 16-bit pattern of -2
      {9, ""},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", c.id), 0u) << c.id;
    EXPECT_EQ(root.read("C:\\OUT.NAM"), c.bytes) << c.id;
  }
}

TEST_F(Writer, EmptySetMakesAnEmptyFile) {
  Names s;
  ASSERT_EQ(TgbSaveNames(s, "C:\\EMPTY.NAM", 0), 0u);
  ASSERT_TRUE(root.exists("C:\\EMPTY.NAM"));
  EXPECT_EQ(root.read("C:\\EMPTY.NAM"), "");
}

TEST_F(Writer, RoundTrip) {
  const std::string file =
      "* servers of the test lab\r\n"
      ".head note\r\n"
      ":NICK.srv2 :Host.h2\r\n"
      "  :desc.second\r\n"
      "   server, two lines\r\n"
      ":nick.srv1\r\n"
      "  :host.h1\r\n"
      "* a comment between tags\r\n"
      "  :flag\r\n"
      "  :" +
      std::string(32, 'n') + "." + std::string(255, 'v') +
      "\r\n"
      "  :path.C:\\A\\B.TXT\r\n"
      ":nick.\xE9t\xE9\n"
      "  :note.value with  two blanks\n";
  root.write("C:\\IN.NAM", file);
  Names a;
  ASSERT_EQ(TgbLoadNames(a, "C:\\IN.NAM", 0), 0u);
  ASSERT_EQ(TgbSaveNames(a, "C:\\OUT.NAM", 0), 0u);
  Names b;
  ASSERT_EQ(TgbLoadNames(b, "C:\\OUT.NAM", 0), 0u);
  EXPECT_EQ(picture(b), picture(a));
  EXPECT_EQ(picture(a), "[nick.srv1 host.h1 flag. " + std::string(32, 'n') + "." + std::string(255, 'v') +
                            " path.C:\\A\\B.TXT][nick.srv2 host.h2 desc.second server, two lines]"
                            "[nick.\xE9t\xE9 note.value with  two blanks]");
  // Saving what was read back writes the same bytes again.
  ASSERT_EQ(TgbSaveNames(b, "C:\\OUT2.NAM", 0), 0u);
  EXPECT_EQ(root.read("C:\\OUT2.NAM"), root.read("C:\\OUT.NAM"));
}

TEST_F(Writer, RoundTripKeepsDoublesAndLosesWhatTextCannotHold) {
  Names a(TGB_DOUBLES);
  nick(a, {{"nick", "dup"}, {"n", "1"}});
  nick(a, {{"nick", "DUP"}, {"n", "2"}});
  nick(a, {{"nick", "x"}, {"v", "trailing  "}, {"w", "two\nlines"}, {"c", "a :b.c"}});
  ASSERT_EQ(TgbSaveNames(a, "C:\\OUT.NAM", 0), 0u);
  Names b(TGB_DOUBLES);
  ASSERT_EQ(TgbLoadNames(b, "C:\\OUT.NAM", 0), 0u);
  // Doubles stay doubles in their order; trailing blanks go, a line end reads as one
  // blank, and a blank with a colon behind it starts a tag.
  EXPECT_EQ(picture(b), "[nick.dup n.1]*[nick.DUP n.2][nick.x v.trailing w.two lines c.a b.c]");
}

// The reader takes a nick of 33 tags only as the last entry of a file, and none of more.
// Since nicks are written sorted, such a nick may land before another one; the save then
// refuses with 8 and keeps the old file, so no saved file fails to load.
TEST_F(Writer, NeverWritesAFileTheReaderRefuses) {
  auto tagsFrom = [](const std::string &nickname, int count) {
    std::vector<TAGINFO> v{tag("nick", nickname)};
    for (int i = 1; i < count; ++i) v.push_back(tag("t" + std::to_string(i), "v"));
    return v;
  };
  auto loadsBack = [] {
    Names back;
    EXPECT_EQ(result(TgbLoadNames(back, "C:\\OUT.NAM", 0)), "0@0");
    return picture(back);
  };
  std::string colons, empties;
  for (int i = 0; i < 32; ++i) colons += " :", empties += " .";
  // Read as the last entry; ":" sorts before "c", so it would be written first.
  root.write("C:\\IN.NAM", ":nick.c\n:nick.:" + colons + "\n");
  root.write("C:\\OUT.NAM", "old\r\n");
  Names s;
  ASSERT_EQ(TgbLoadNames(s, "C:\\IN.NAM", 1), 0u);
  HNICK big = TgbSearchNick(s, ":");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 8u);
  EXPECT_EQ(root.read("C:\\OUT.NAM"), "old\r\n");
  // Alone in its file it is the last entry and reads back.
  ASSERT_EQ(TgbSetNickNamesID(big, 2), 0u);
  ASSERT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 2), 0u);
  EXPECT_EQ(loadsBack(), "[nick.:" + empties + "]");
  // One tag fewer, and the whole set saves and reads back.
  ASSERT_EQ(TgbDestroyTag(TgbGetLastTag(big)), 0u);
  ASSERT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 0u);
  EXPECT_EQ(loadsBack(), picture(s));

  // A nick of 33 tags that sorts last saves, until a nick sorts behind it.
  auto zz = tagsFrom("zz", 33);
  HNICK last = nullptr;
  ASSERT_EQ(TgbCreateNick(s, zz.data(), 33, &last), 0u);
  ASSERT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 0u);
  EXPECT_EQ(loadsBack(), picture(s));
  const std::string saved = root.read("C:\\OUT.NAM");
  nick(s, "zzz");
  EXPECT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 8u);
  EXPECT_EQ(root.read("C:\\OUT.NAM"), saved);
  // Tags appended to it (a nick of more than 32 still takes tags) make it unwritable.
  TgbDestroyNick(TgbSearchNick(s, "zzz"));
  PTAG t = nullptr;
  TAGINFO extra = tag("x", "1");
  ASSERT_EQ(TgbCreateTag(last, &t, &extra), 0u);
  EXPECT_EQ(TgbSaveNames(s, "C:\\OUT.NAM", 0), 8u);
  EXPECT_EQ(root.read("C:\\OUT.NAM"), saved);
  // A nick created with 40 tags never reads back, not even alone.
  auto many = tagsFrom("many", 40);
  HNICK m = nullptr;
  ASSERT_EQ(TgbCreateNick(s, many.data(), 40, &m), 0u);
  ASSERT_EQ(TgbSetNickNamesID(m, 5), 0u);
  EXPECT_EQ(TgbSaveNames(s, "C:\\MANY.NAM", 5), 8u);
  EXPECT_FALSE(root.exists("C:\\MANY.NAM"));
}

TEST_F(Writer, ReplacesTheOldFileAndLeavesNothingBehind) {
  root.write("C:\\DATA\\Names.Nam", "old contents\r\n");
  Names s;
  nick(s, "a");
  ASSERT_EQ(TgbSaveNames(s, "C:\\DATA\\NAMES.NAM", 0), 0u);
  EXPECT_EQ(entries("C:\\DATA"), "Names.Nam");  // the stored case stays
  EXPECT_EQ(root.read("C:\\DATA\\Names.Nam"), ":nick.a\r\n");
  // A relative name in the current directory.
  ASSERT_EQ(TxSetCurrentDir("C:\\DATA"), 0u);
  ASSERT_EQ(TgbSaveNames(s, "rel.nam", 0), 0u);
  EXPECT_EQ(entries("C:\\DATA"), "Names.Nam rel.nam");
}

TEST_F(Writer, KeepsHiddenAttribute) {
  root.write("C:\\H.NAM", "old\r\n");
  FILESTATUS3 st{};
  st.attrFile = FILE_HIDDEN | FILE_ARCHIVED;
  ASSERT_EQ(TxSetPathInfo("C:\\H.NAM", FIL_STANDARD, &st, sizeof st), 0u);
  Names s;
  nick(s, "a");
  ASSERT_EQ(TgbSaveNames(s, "C:\\H.NAM", 0), 0u);
  ASSERT_EQ(TxQueryPathInfo("C:\\H.NAM", FIL_STANDARD, &st, sizeof st), 0u);
  EXPECT_EQ(st.attrFile & (FILE_HIDDEN | FILE_READONLY), static_cast<ULONG>(FILE_HIDDEN));
}

TEST_F(Writer, RefusedSavesChangeNothing) {
  root.write("C:\\RO.NAM", "read-only\r\n");
  FILESTATUS3 st{};
  st.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\RO.NAM", FIL_STANDARD, &st, sizeof st), 0u);
  root.write("C:\\DIR\\KEEP", "");
  Names s;
  nick(s, "a");
  struct Case {
    const char *path;
    ULONG rc;
  } cases[] = {
      {"C:\\RO.NAM", 4},        // read-only file
      {"C:\\DIR", 4},           // a directory
      {"C:\\NODIR\\X.NAM", 4},  // missing directory
      {"Q:\\X.NAM", 4},         // no such drive
      {"", 4},
      {nullptr, 4},
  };
  for (const auto &c : cases) EXPECT_EQ(TgbSaveNames(s, c.path, 0), c.rc) << (c.path ? c.path : "(null)");
  EXPECT_EQ(TgbSaveNames(nullptr, "C:\\X.NAM", 0), 13u);
  EXPECT_EQ(root.read("C:\\RO.NAM"), "read-only\r\n");
  EXPECT_EQ(entries("C:\\"), "DIR RO.NAM TVX");
  EXPECT_EQ(entries("C:\\DIR"), "KEEP");
}

// A write that fails half-way (the file-size limit of the process) reports 4 and keeps the
// old file whole.
TEST_F(Writer, FailedWriteKeepsTheOldFile) {
  root.write("C:\\BIG.NAM", ":nick.old\r\n");
  Names s;
  for (int i = 0; i < 2000; ++i) nick(s, {{"nick", "n" + std::to_string(i)}, {"v", std::string(100, 'x')}});
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      65536, 65536
    };
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(static_cast<int>(TgbSaveNames(s, "C:\\BIG.NAM", 0)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_EQ(root.read("C:\\BIG.NAM"), ":nick.old\r\n");
  EXPECT_EQ(entries("C:\\"), "BIG.NAM TVX");
  // Without the limit the same save goes through.
  ASSERT_EQ(TgbSaveNames(s, "C:\\BIG.NAM", 0), 0u);
  EXPECT_GT(root.read("C:\\BIG.NAM").size(), 200000u);
}

TEST_F(Writer, LeftoverTemporariesGoAtTheNextSaveAndLiveOnesStay) {
  // Leftovers of writers that died: files of the writer's own naming that nobody holds.
  for (int i = 0; i < 64; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\W\\TGB%05X.TMP", i);
    root.write(name, "stray");
  }
  // A save going on in another process holds its temporary; other names are not the
  // writer's.
  root.write("C:\\W\\TGB000FF.TMP", "live");
  HFILE live = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("C:\\W\\TGB000FF.TMP", &live, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE),
            0u);
  for (const char *other : {"C:\\W\\TGB0000G.TMP", "C:\\W\\TGB0001.TMP", "C:\\W\\XTGB00001.TMP",
                            "C:\\W\\TGB00001.TMP.OLD", "C:\\W\\tgb00002.tmp"})
    root.write(other, "other");
  root.write("C:\\W\\N.NAM", "old");
  Names s;
  nick(s, "a");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TgbSaveNames(s, "C:\\W\\N.NAM", 0), 0u);
  EXPECT_EQ(root.read("C:\\W\\N.NAM"), ":nick.a\r\n");
  EXPECT_EQ(entries("C:\\W"),
            "N.NAM TGB00001.TMP.OLD TGB0000G.TMP TGB0001.TMP TGB000FF.TMP XTGB00001.TMP tgb00002.tmp");
  EXPECT_EQ(root.read("C:\\W\\TGB000FF.TMP"), "live");
  TxClose(live);
}

// The trial: saves killed at random moments (seeded), by the file-size limit in the middle
// of writing and by SIGKILL anywhere. The file always holds one whole version, and the
// saves after the kills succeed and leave no temporary behind.
TEST_F(Writer, KilledSavesLoseNothingAndLeaveNothingBehind) {
  ASSERT_EQ(TxCreateDir("C:\\K"), 0u);
  Names s;
  for (int i = 0; i < 3000; ++i) nick(s, {{"nick", "n" + std::to_string(i)}, {"v", std::string(100, 'x')}});
  ASSERT_EQ(TgbSaveNames(s, "C:\\K\\NAMES.NAM", 0), 0u);
  const std::string whole = root.read("C:\\K\\NAMES.NAM");
  std::mt19937 rng(38);
  int leftovers = 0;
  for (int trial = 0; trial < 6; ++trial) {
    bool bySize = trial % 2 == 0;
    rlim_t limit = 1 + rng() % whole.size();
    auto delay = std::chrono::microseconds(rng() % 20000);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct rlimit noCore {
        0, 0
      };
      setrlimit(RLIMIT_CORE, &noCore);
      if (bySize) {
        // The write that passes the limit ends the process (SIGXFSZ).
        struct rlimit lim {
          limit, limit
        };
        setrlimit(RLIMIT_FSIZE, &lim);
        TgbSaveNames(s, "C:\\K\\NAMES.NAM", 0);
        _exit(0);
      }
      for (;;) TgbSaveNames(s, "C:\\K\\NAMES.NAM", 0);
    }
    if (!bySize) {
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "trial " << trial;
    EXPECT_EQ(root.read("C:\\K\\NAMES.NAM"), whole) << "trial " << trial;
    leftovers += entries("C:\\K") != "NAMES.NAM";
  }
  EXPECT_GT(leftovers, 0) << "no kill hit a save while it wrote";
  ASSERT_EQ(TgbSaveNames(s, "C:\\K\\NAMES.NAM", 0), 0u);
  EXPECT_EQ(root.read("C:\\K\\NAMES.NAM"), whole);
  EXPECT_EQ(entries("C:\\K"), "NAMES.NAM");
}

}  // namespace
