// Several writers at once: processes (forked and tvxini) and threads never lose each
// other's keys, and readers never see a half-written file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "proc.hpp"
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

}  // namespace
