/*
 * Does the shared work of the data-file tests: filling record fields, setting up files and modes,
 * calling the load and save entry points, and putting a save through kills and full disks. The
 * wrappers turn C++ strings into the buffers the C calls take; loads leave their result code in
 * the caller's holder, while saves return it. The crash trials take the save as a function and
 * judge it by the bytes found under the emulated root.
 */
#include "dkfixtures.hpp"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <random>

#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace dktest {

std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The strict comparison keeps one byte for the terminator, which comes from the memset: a width of
// 8 takes at most 7 characters. A longer text fails the test and leaves the field untouched.
void put(char *field, size_t width, const std::string &text) {
  ASSERT_LT(text.size(), width);
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size());
}

void DataTest::setMode(LONG flag) {
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "KLU", "Environment", std::to_string(flag).c_str()));
}

bool DataTest::isDir(const std::string &path) const {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && (st.attrFile & FILE_DIRECTORY);
}

void DataTest::setAttributes(const std::string &path, ULONG attrs) {
  FILESTATUS3 st{};
  st.attrFile = attrs;
  ASSERT_EQ(TxSetPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st), NO_ERROR) << path;
}

// The name travels in out.fileName because the call also returns the full path there, so the
// length check must come before the copy. If it fails, out.rc keeps its old value.
void DataTest::loadFixes(FixList &out, const std::string &level, const std::string &name, const char *base, USHORT flag,
                         std::string *levelAfter) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  ASSERT_LT(name.size(), sizeof out.fileName);
  std::strcpy(out.fileName, name.c_str());
  out.rc = LOADFIXLIST(out.entries.data(), &out.count, &out.number, lvl.data(), out.fileName, out.setName, base, flag);
  if (levelAfter) *levelAfter = lvl.data();
}

SHORT DataTest::saveFixes(std::vector<FIX_ENTRY *> entries, LONG number, const std::string &level,
                          const std::string &set, const std::string &name, const char *base, USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  return SAVEFIXLIST(entries.data(), static_cast<ULONG>(entries.size()), number, lvl.data(), set.c_str(), name.c_str(),
                     base, flag);
}

void DataTest::loadCatalog(Catalog &out, const std::string &level, const std::string &name, const char *base,
                           USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  out.rc = LOADPROGINST(out.groups.data(), &out.count, lvl.data(), name.c_str(), out.fullPath, base, flag);
}

SHORT DataTest::saveCatalog(std::vector<GROUP_ENTRY *> groups, const std::string &level, const std::string &name,
                            const char *base, USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  return SAVEPROGINST(groups.data(), static_cast<ULONG>(groups.size()), lvl.data(), name.c_str(), base, flag);
}

void DataTest::expectSafeSaves(const std::function<SHORT(int)> &save, const std::string &path, const std::string &temp,
                               SHORT failCode) {
  ASSERT_EQ(save(1), DK_OK);
  const std::string newer = root.read(path);
  ASSERT_EQ(save(0), DK_OK);
  const std::string older = root.read(path);
  // The versions must differ in length, so that a limit below newer.size() cuts a save of version
  // 1.
  ASSERT_LT(older.size(), newer.size());
  std::mt19937 rng(38);
  auto limited = [&](rlim_t limit, bool killed) {
    return tvxtest::runWithFileLimit([&] { return static_cast<int>(save(1)); }, limit, killed);
  };

  // Kills at random moments (SIGKILL) and at random bytes of the write (the size limit).
  int leftovers = 0;
  for (int trial = 0; trial < 8; ++trial) {
    if (trial % 2) {
      // For a newer version of 100 bytes the draw gives 0 to 98, so the limit lies between 1 and
      // 99.
      int status = limited(1 + rng() % (newer.size() - 1), true);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "trial " << trial;
    } else {
      int turn = 0;
      auto step = [&](int) { save(turn++ % 2); };
      ASSERT_TRUE(tvxtest::killWhileRunning(1, step, static_cast<unsigned>(rng() % 10000))) << "trial " << trial;
    }
    const std::string now = root.read(path);
    EXPECT_TRUE(now == older || now == newer) << "trial " << trial << ": " << now.size() << " bytes";
    leftovers += root.exists(temp);
  }
  EXPECT_GT(leftovers, 0) << "no kill hit a save while it wrote";
  // A normal save clears what the last kill left and puts the older version back, which the
  // full-disk loop compares against.
  ASSERT_EQ(save(0), DK_OK);
  EXPECT_EQ(root.read(path), older);
  EXPECT_FALSE(root.exists(temp));

  // The disk full after 0 bytes, in the middle, one byte short of the newer version.
  for (rlim_t limit : {rlim_t{0}, rlim_t{1 + rng() % (newer.size() - 1)}, rlim_t{newer.size() - 1}}) {
    int status = limited(limit, false);
    ASSERT_TRUE(WIFEXITED(status)) << "limit " << limit;
    // An exit status carries eight bits, so failCode must lie between 0 and 255 to compare equal.
    EXPECT_EQ(WEXITSTATUS(status), failCode) << "limit " << limit;
    EXPECT_EQ(root.read(path), older) << "limit " << limit;
    EXPECT_FALSE(root.exists(temp)) << "limit " << limit;
  }
}

}  // namespace dktest
