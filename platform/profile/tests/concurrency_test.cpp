// Several writers at once: processes (forked and tvxini) and threads never lose each
// other's keys, and readers never see a half-written file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proc.hpp"
#include "tarvex/tx.h"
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
      if (!VpWriteProfileString(HINI_SYSTEMPROFILE, "Filler", std::to_string(i % 7).c_str(), big.c_str()))
        ::_exit(1);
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
      ASSERT_TRUE(tvxtest::killWhileRunning(writers, step, static_cast<unsigned>(rng() % 15000)))
          << "trial " << trial;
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
