// Several writers at once: processes (forked and tvxini) and threads never lose each
// other's keys, and readers never see a half-written file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proc.hpp"
#include "tarvex/tx.h"
#include "tarvex/txtest.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

std::vector<std::string> keyNames(HINI h, const char *app) {
  ULONG size = 0;
  if (!VpQueryProfileSize(h, app, nullptr, &size)) return {};
  std::string list(size, '\0');
  if (!VpQueryProfileData(h, app, nullptr, list.data(), &size)) return {};
  std::vector<std::string> out;
  for (size_t p = 0; p < list.size() && list[p];) {
    size_t e = list.find('\0', p);
    out.push_back(list.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

std::string keyOf(const char *prefix, int p, const char *sep, int k) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d%s%d", prefix, p, sep, k);
  return buf;
}

std::string str(HINI h, const char *app, const char *key) {
  char buf[64];
  ULONG n = VpQueryProfileString(h, app, key, nullptr, buf, sizeof buf);
  return n ? std::string(buf) : "<missing>";
}

TEST(ProfileConcurrency, ForkedWritersOfDifferentKeysLoseNothing) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MIN"));
  constexpr int kProcs = 4, kKeys = 40;
  ASSERT_TRUE(proftest::runTogether(kProcs, [](int p) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = keyOf("p", p, "k", k);
      if (!VpWriteProfileString(HINI_USERPROFILE, "Race", key.c_str(), key.c_str())) return false;
      if (!VpWriteProfileString(HINI_USERPROFILE, "Race", "last", key.c_str())) return false;
    }
    return true;
  }));
  auto keys = keyNames(HINI_USERPROFILE, "Race");
  EXPECT_EQ(keys.size(), size_t(kProcs * kKeys + 1));
  for (int p = 0; p < kProcs; ++p)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = keyOf("p", p, "k", k);
      EXPECT_EQ(str(HINI_USERPROFILE, "Race", key.c_str()), key);
    }
  EXPECT_EQ(str(HINI_USERPROFILE, "Race", "last").substr(2), "k" + std::to_string(kKeys - 1));
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "MIN");
}

TEST(ProfileConcurrency, TwoTvxiniProcessesWritingAtOnceLoseNothing) {
  tvxtest::EmulatedRoot root;
  constexpr int kKeys = 25;
  ASSERT_TRUE(proftest::runTogether(2, [](int p) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = keyOf("tool", p, "_", k);
      if (proftest::tvxini({"-f", "C:\\SHARED.INI", "set", "LOGFILES", key, "C:\\LOG,text"}).rc != 0) return false;
    }
    return true;
  }));
  auto listed = proftest::tvxini({"-f", "c:\\shared.ini", "list", "LOGFILES"});
  ASSERT_EQ(listed.rc, 0);
  HINI h = VpOpenProfile(0, "C:\\SHARED.INI");
  ASSERT_NE(h, 0u);
  auto keys = keyNames(h, "LOGFILES");
  EXPECT_EQ(keys.size(), size_t(2 * kKeys));
  std::string expect;
  for (auto &k : keys) expect += k + "\n";
  EXPECT_EQ(listed.out, expect);
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = keyOf("tool", p, "_", k);
      EXPECT_EQ(str(h, "LOGFILES", key.c_str()), "C:\\LOG,text");
    }
  VpCloseProfile(h);
}

TEST(ProfileConcurrency, ThreadsWithTheirOwnHandlesLoseNothing) {
  tvxtest::EmulatedRoot root;
  constexpr int kThreads = 4, kKeys = 30;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      HINI h = VpOpenProfile(0, "C:\\THREADS.INI");
      if (!h) ++failures;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = keyOf("", t, "/", k);
        if (!VpWriteProfileData(h, "T", key.c_str(), &k, sizeof k)) ++failures;
      }
      VpCloseProfile(h);
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  HINI h = VpOpenProfile(0, "C:\\THREADS.INI");
  EXPECT_EQ(keyNames(h, "T").size(), size_t(kThreads * kKeys));
  VpCloseProfile(h);
}

TEST(ProfileConcurrency, ReadersNeverSeeAHalfWrittenFile) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "TimeZone", "Active", "-5:00 +1:00 EDT"));
  pid_t writer = ::fork();
  if (writer == 0) {
    std::string big(2000, 'x');
    for (int i = 0; i < 150; ++i) {
      big[static_cast<size_t>(i)] = 'y';
      if (!VpWriteProfileString(HINI_SYSTEMPROFILE, "Filler", std::to_string(i % 7).c_str(), big.c_str())) ::_exit(1);
    }
    ::_exit(0);
  }
  int reads = 0, misses = 0, status = 0;
  while (::waitpid(writer, &status, WNOHANG) == 0) {
    ++reads;
    if (str(HINI_SYSTEMPROFILE, "TimeZone", "Active") != "-5:00 +1:00 EDT") ++misses;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(misses, 0);
}

// ---- The cache of parsed profiles ----

namespace cache {

struct stat hostStat(const tvxtest::EmulatedRoot &root, const char *path) {
  struct stat st {};
  EXPECT_EQ(::stat(root.host(path).c_str(), &st), 0);
  return st;
}

// Gives the file the modification time it had before.
void restoreTimes(const tvxtest::EmulatedRoot &root, const char *path, const struct stat &before) {
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, root.host(path).c_str(), times, 0), 0);
}

bool sameSizeAndTimes(const struct stat &a, const struct stat &b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace cache

// Files read as settled at once: the cache trusts their identity and times, and a change by
// another process that keeps size and modification time still shows at the next query.
TEST(ProfileCache, ChangesKeepingSizeAndTimesAreSeen) {
  tvxtest::EmulatedRoot root("profile.settle_ms = 0\n");
  const char *ini = "C:\\SHARED.INI";
  HINI h = VpOpenProfile(0, ini);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(VpWriteProfileString(h, "LOGFILES", "Mode", "one"));
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "one");
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "one");  // now from the cache

  // Another process writes a value of the same length; the time is set back as it was.
  struct stat before = cache::hostStat(root, ini);
  ASSERT_EQ(proftest::tvxini({"-f", ini, "set", "LOGFILES", "Mode", "two"}).rc, 0);
  cache::restoreTimes(root, ini, before);
  ASSERT_TRUE(cache::sameSizeAndTimes(before, cache::hostStat(root, ini)));
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "two");

  // A file of the same size and time renamed over it by hand.
  before = cache::hostStat(root, ini);
  std::string bytes = root.read(ini);
  bytes.replace(bytes.find("two"), 3, "six");
  root.write("C:\\NEXT.TMP", bytes);
  cache::restoreTimes(root, "C:\\NEXT.TMP", before);
  ASSERT_EQ(::rename(root.host("C:\\NEXT.TMP").c_str(), root.host(ini).c_str()), 0);
  ASSERT_TRUE(cache::sameSizeAndTimes(before, cache::hostStat(root, ini)));
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "six");

  // Changed in place: the change time moves.
  before = cache::hostStat(root, ini);
  bytes.replace(bytes.find("six"), 3, "ten");
  {
    int fd = ::open(root.host(ini).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  cache::restoreTimes(root, ini, before);
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "ten");

  // Removed: the profile reads as empty.
  ASSERT_EQ(::unlink(root.host(ini).c_str()), 0);
  EXPECT_EQ(str(h, "LOGFILES", "Mode"), "<missing>");
  VpCloseProfile(h);
}

// A file changed shortly before it was read may change again within the same tick of the
// file system's clock, leaving every time as it was: the bytes are compared.
TEST(ProfileCache, FileChangedInPlaceRightAfterAQueryIsSeen) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MIN"));
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "MIN");
  const char *ini = "C:\\TVX\\TVX.INI";
  for (const char *value : {"MAX", "AAA", "MIN"}) {
    SCOPED_TRACE(value);
    struct stat before = cache::hostStat(root, ini);
    std::string bytes = root.read(ini);
    bytes.replace(bytes.find("WinState = \"") + 12, 3, value);
    int fd = ::open(root.host(ini).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    cache::restoreTimes(root, ini, before);
    EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), value);
  }
  // A write of this process is seen at once, whatever the times say.
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "RES"));
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "RES");

  // Without change notices each query looks at the file itself. Stores through a shared
  // mapping change the bytes in place; once the page is mapped for writing (the first
  // store), a second store moves neither size nor any time: only the bytes tell.
  TxTestUseChangeNotices(FALSE);
  const std::string host = root.host(ini);
  const size_t at = root.read(ini).find("WinState = \"") + 12;
  bool timesKept = false;
  for (int attempt = 0; attempt < 5 && !timesKept; ++attempt) {
    SCOPED_TRACE(attempt);
    int fd = ::open(host.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const size_t size = static_cast<size_t>(cache::hostStat(root, ini).st_size);
    void *map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    char *value = static_cast<char *>(map) + at;
    std::memcpy(value, "AAA", 3);
    EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "AAA");
    struct stat before = cache::hostStat(root, ini);
    std::memcpy(value, "BBB", 3);
    struct stat after = cache::hostStat(root, ini);
    timesKept = before.st_ino == after.st_ino && cache::sameSizeAndTimes(before, after) &&
                before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
    EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "BBB");
    ::munmap(map, size);
  }
  EXPECT_TRUE(timesKept);  // else every try moved a time, and the case went untried
  TxTestUseChangeNotices(TRUE);
}

// The configuration decides which file a special handle reads: a change of it (here by
// another process, so the layer is not reinitialised) shows at the next query.
TEST(ProfileCache, ConfigurationChangesShowAtTheNextQuery) {
  tvxtest::EmulatedRoot root("profile.settle_ms = 0\n");
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "ON_C"));
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "ON_C");
  root.write("D:\\TVX\\TVX.INI", "; TVX profile\n[Terrion]\nWinState = \"ON_D\"\n; end\n");
  const std::string conf = std::string(std::getenv("TARVEX_ROOT")) + "/tarvex.conf";
  auto append = [&](const char *line) {
    FILE *f = std::fopen(conf.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs(line, f);
    std::fclose(f);
  };
  append("boot_drive = D\n");
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "ON_D");
  append("drive.D = notready\n");
  EXPECT_EQ(str(HINI_USERPROFILE, "Terrion", "WinState"), "<missing>");
  char buf[8];
  EXPECT_EQ(VpQueryProfileString(HINI_USERPROFILE, "Terrion", "WinState", "dflt", buf, sizeof buf), 5u);
}

// Replaces text of a file in place (same inode, same size), then gives it back the times it
// had, so that only its change time moves.
void rewriteInPlace(const tvxtest::EmulatedRoot &root, const char *path, const char *from, const char *to) {
  struct stat before = cache::hostStat(root, path);
  std::string bytes = root.read(path);
  ASSERT_NE(bytes.find(from), std::string::npos) << path;
  bytes.replace(bytes.find(from), std::strlen(from), to);
  int fd = ::open(root.host(path).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  cache::restoreTimes(root, path, before);
}

std::string profileText(const char *mode) {
  return std::string("; TVX profile\n[LOG]\nMode = \"") + mode + "\"\n; end\n";
}

// Two cached profiles of one directory changed by hand, every way a file can change: each
// change shows at the next query of the profile it touched and of no other, both with the
// layer's change notices and without them (every cached file then checked by its status).
TEST(ProfileCache, HandChangesInASharedDirectoryAreSeenWithAndWithoutNotices) {
  const char *a = "C:\\CFG\\SUB\\A.INI", *b = "C:\\CFG\\SUB\\B.INI";
  struct Step {
    const char *what;
    std::function<void(const tvxtest::EmulatedRoot &)> change;
    const char *a, *b;
  };
  const std::vector<Step> steps = {
      {"B rewritten in place", [&](auto &r) { rewriteInPlace(r, b, "uno", "dos"); }, "one", "dos"},
      {"A deleted", [&](auto &r) { ASSERT_EQ(::unlink(r.host(a).c_str()), 0); }, "<missing>", "dos"},
      {"A made again", [&](auto &r) { r.write(a, profileText("two")); }, "two", "dos"},
      {"B renamed over by a file of the same size and times",
       [&](auto &r) {
         struct stat before = cache::hostStat(r, b);
         r.write("C:\\CFG\\SUB\\B.NEW", profileText("tre"));
         cache::restoreTimes(r, "C:\\CFG\\SUB\\B.NEW", before);
         ASSERT_EQ(::rename(r.host("C:\\CFG\\SUB\\B.NEW").c_str(), r.host(b).c_str()), 0);
       },
       "two", "tre"},
      {"B written through a second name in another directory",
       [&](auto &r) {
         ASSERT_EQ(::link(r.host(b).c_str(), (r.host("C:\\") + "/LINK.INI").c_str()), 0);
         rewriteInPlace(r, "C:\\LINK.INI", "tre", "cua");
       },
       "two", "cua"},
      {"a directory above moved away and made again",
       [&](auto &r) {
         ASSERT_EQ(::rename(r.host("C:\\CFG").c_str(), (r.host("C:\\") + "/OLD").c_str()), 0);
         ASSERT_EQ(TxCreateDir("C:\\CFG"), NO_ERROR);
         ASSERT_EQ(TxCreateDir("C:\\CFG\\SUB"), NO_ERROR);
         r.write(a, profileText("new"));
       },
       "new", "<missing>"},
  };
  for (bool notices : {true, false}) {
    SCOPED_TRACE(notices ? "with notices" : "without notices");
    tvxtest::EmulatedRoot root("profile.settle_ms = 0\n");
    TxTestUseChangeNotices(notices ? TRUE : FALSE);
    ASSERT_EQ(TxCreateDir("C:\\CFG"), NO_ERROR);
    ASSERT_EQ(TxCreateDir("C:\\CFG\\SUB"), NO_ERROR);
    root.write(a, profileText("one"));
    root.write(b, profileText("uno"));
    HINI ha = VpOpenProfile(0, a), hb = VpOpenProfile(0, b);
    ASSERT_TRUE(ha && hb);
    EXPECT_EQ(str(ha, "LOG", "Mode"), "one");
    EXPECT_EQ(str(hb, "LOG", "Mode"), "uno");
    for (auto &step : steps) {
      SCOPED_TRACE(step.what);
      step.change(root);
      EXPECT_EQ(str(ha, "LOG", "Mode"), step.a);
      EXPECT_EQ(str(hb, "LOG", "Mode"), step.b);
      EXPECT_EQ(str(ha, "LOG", "Mode"), step.a);  // and again, from the cache
    }
    VpCloseProfile(ha);
    VpCloseProfile(hb);
  }
  TxTestUseChangeNotices(TRUE);
}

// Profiles reached through a symbolic link (to the file, or to a directory on the way):
// the notices would cover the link, so these are checked by the status of the file the
// link names, and a change of that file shows at the next query.
TEST(ProfileCache, ProfilesThroughSymbolicLinksSeeTheirTargetChange) {
  tvxtest::EmulatedRoot root("profile.settle_ms = 0\n");
  const char *real = "C:\\REAL\\R.INI";
  ASSERT_EQ(TxCreateDir("C:\\REAL"), NO_ERROR);
  root.write(real, profileText("one"));
  ASSERT_EQ(::symlink(root.host(real).c_str(), (root.host("C:\\") + "/LINK.INI").c_str()), 0);
  ASSERT_EQ(::symlink(root.host("C:\\REAL").c_str(), (root.host("C:\\") + "/LDIR").c_str()), 0);
  HINI viaFile = VpOpenProfile(0, "C:\\LINK.INI"), viaDir = VpOpenProfile(0, "C:\\LDIR\\R.INI");
  ASSERT_TRUE(viaFile && viaDir);
  EXPECT_EQ(str(viaFile, "LOG", "Mode"), "one");
  EXPECT_EQ(str(viaDir, "LOG", "Mode"), "one");
  rewriteInPlace(root, real, "one", "two");
  EXPECT_EQ(str(viaFile, "LOG", "Mode"), "two");
  EXPECT_EQ(str(viaDir, "LOG", "Mode"), "two");
  struct stat before = cache::hostStat(root, real);
  root.write("C:\\REAL\\R.NEW", profileText("six"));
  cache::restoreTimes(root, "C:\\REAL\\R.NEW", before);
  ASSERT_EQ(::rename(root.host("C:\\REAL\\R.NEW").c_str(), root.host(real).c_str()), 0);
  EXPECT_EQ(str(viaFile, "LOG", "Mode"), "six");
  EXPECT_EQ(str(viaDir, "LOG", "Mode"), "six");
  VpCloseProfile(viaFile);
  VpCloseProfile(viaDir);
}

// tarvex.conf rewritten in place with its size and modification time kept: the handles
// name the files of the new boot drive at the next query.
TEST(ProfileCache, ConfigurationRewrittenInPlaceIsSeen) {
  for (bool notices : {true, false}) {
    SCOPED_TRACE(notices ? "with notices" : "without notices");
    tvxtest::EmulatedRoot root("profile.settle_ms = 0\nboot_drive = C\n");
    TxTestUseChangeNotices(notices ? TRUE : FALSE);
    root.write("C:\\TVX\\TVX.INI", profileText("on_c"));
    root.write("D:\\TVX\\TVX.INI", profileText("on_d"));
    EXPECT_EQ(str(HINI_USERPROFILE, "LOG", "Mode"), "on_c");
    const std::string conf = std::string(std::getenv("TARVEX_ROOT")) + "/tarvex.conf";
    struct stat before {};
    ASSERT_EQ(::stat(conf.c_str(), &before), 0);
    FILE *f = std::fopen(conf.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>(std::strlen("profile.settle_ms = 0\nboot_drive = ")), SEEK_SET), 0);
    std::fputc('D', f);
    std::fclose(f);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, conf.c_str(), times, 0), 0);
    EXPECT_EQ(str(HINI_USERPROFILE, "LOG", "Mode"), "on_d");
  }
  TxTestUseChangeNotices(TRUE);
}

// A forked child starts with its own notices: it sees a change its parent had not collected
// yet, and takes nothing from the parent, which still sees that change afterwards.
TEST(ProfileCache, ForkedChildLeavesItsParentsNoticesAlone) {
  tvxtest::EmulatedRoot root("profile.settle_ms = 0\n");
  const char *ini = "C:\\FORK.INI";
  root.write(ini, profileText("one"));
  HINI h = VpOpenProfile(0, ini);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(str(h, "LOG", "Mode"), "one");
  rewriteInPlace(root, ini, "one", "two");
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(str(h, "LOG", "Mode") == "two" && str(h, "LOG", "Mode") == "two" ? 0 : 1);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(str(h, "LOG", "Mode"), "two");
  VpCloseProfile(h);
}

// The trial: one writer, then four at once, killed at random moments (seeded). Every key
// a write confirmed before the kill is still there with its value, the file always parses,
// and what the killed writers left blocks no later write nor stays once it is done.
TEST(ProfileConcurrency, WritersKilledAtRandomMomentsLoseNoConfirmedKey) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(TxCreateDir("C:\\K"), NO_ERROR);
  std::mt19937 rng(38);
  const std::string filler(200, 'v');
  std::map<std::string, std::string> confirmed;
  int trial = 0;
  for (int writers : {1, 4}) {
    for (int kill = 0; kill < 4; ++kill, ++trial) {
      int confirm[2];
      ASSERT_EQ(::pipe(confirm), 0);
      int next = 0;  // each child counts its own keys
      auto step = [&](int w) {
        HINI h = VpOpenProfile(0, "C:\\K\\KILL.INI");
        std::string key = keyOf("t", trial, "w", w * 1000 + next++);
        std::string value = key + filler;
        bool ok = h && VpWriteProfileString(h, "Kill", key.c_str(), value.c_str());
        VpCloseProfile(h);
        // One record per confirmed write, small enough to reach the pipe whole.
        char rec[32] = {};
        std::snprintf(rec, sizeof rec, "%s", key.c_str());
        if (ok && ::write(confirm[1], rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) ::_exit(1);
      };
      ASSERT_TRUE(tvxtest::killWhileRunning(writers, step, static_cast<unsigned>(rng() % 15000))) << "trial " << trial;
      ::close(confirm[1]);
      char rec[32];
      int got = 0;
      while (::read(confirm[0], rec, sizeof rec) == static_cast<ssize_t>(sizeof rec)) {
        confirmed[rec] = std::string(rec) + filler;
        ++got;
      }
      ::close(confirm[0]);
      EXPECT_GE(got, writers) << "trial " << trial;

      HINI h = VpOpenProfile(0, "C:\\K\\KILL.INI");
      ASSERT_NE(h, 0u) << "trial " << trial;
      ULONG size = 0;
      ASSERT_TRUE(VpQueryProfileSize(h, nullptr, nullptr, &size)) << "the file does not parse, trial " << trial;
      int lost = 0;
      for (const auto &[key, value] : confirmed) {
        char buf[512];
        ULONG n = VpQueryProfileString(h, "Kill", key.c_str(), "<missing>", buf, sizeof buf);
        lost += n == 0 || value != buf;
      }
      EXPECT_EQ(lost, 0) << "confirmed keys lost after trial " << trial;
      VpCloseProfile(h);
    }
  }
  // A write after the kills goes through and sweeps what the killed writers left.
  HINI h = VpOpenProfile(0, "C:\\K\\KILL.INI");
  ASSERT_TRUE(VpWriteProfileString(h, "Kill", "after", "v"));
  EXPECT_GT(keyNames(h, "Kill").size(), confirmed.size());
  VpCloseProfile(h);
  EXPECT_FALSE(root.exists("C:\\K\\.tvxmeta")) << "temporary files of the killed writers";
}

}  // namespace
