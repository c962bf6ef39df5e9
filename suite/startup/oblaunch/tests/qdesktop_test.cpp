// The QDESKTOP question: the shell writes the desktop folder's path into the asker's
// gettable shared block, and touches nothing that is not such a block of the full size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fixtures.hpp"
#include "startup/oblaunch.h"
#include "tarvex/vwobjtest.h"

namespace {

using namespace launchtest;

// Asks the shell for the desktop path by passing the number of a shared block in a setup string,
// then inspects the block from the asking side. Each block starts out filled with one byte value,
// so a write by the shell shows, and so does where it ended. Requests with unusable numbers must
// still succeed, leave the other blocks alone and keep the same shell process running.
constexpr unsigned char kUntouched = 0xA5;

// A shared block of the asker's, filled with kUntouched.
struct Block {
  // A constructor cannot use ASSERT, which returns a value-less result from the function, so a
  // failed allocation is only recorded and p stays null for the checks below.
  explicit Block(ULONG cb, ULONG flags = OBJ_GETTABLE) : cb(cb) {
    EXPECT_EQ(TxAllocSharedMem(&p, nullptr, cb, PAG_READ | PAG_WRITE | PAG_COMMIT | flags),
              static_cast<APIRET>(NO_ERROR));
    if (p) std::memset(p, kUntouched, cb);
  }
  ~Block() {
    if (p) TxFreeMem(p);
  }
  ULONG value() const { return TxSharedMemValue(p); }
  bool untouched() const {
    auto *b = static_cast<const unsigned char *>(p);
    for (ULONG i = 0; i < cb; ++i)
      if (b[i] != kUntouched) return false;
    return true;
  }
  const OBLAUNCHANSWER *answer() const { return static_cast<const OBLAUNCHANSWER *>(p); }
  PVOID p = nullptr;
  ULONG cb;
};

std::string question(ULONG value) { return "QDESKTOP=" + std::to_string(value) + ";"; }

// Compared before and after a request, it shows a shell that died and was started again.
PID shellPid() {
  PID pid = 0;
  EXPECT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  return pid;
}

TEST(OblaunchQDesktop, AGettableBlockGetsThePathAndTheDoneFlag) {
  tvxtest::EmulatedRoot root;
  Desktop desk;
  Block block(sizeof(OBLAUNCHANSWER));
  ASSERT_TRUE(desk.request(question(block.value())));
  EXPECT_EQ(block.answer()->fDone, 1u);
  EXPECT_STREQ(block.answer()->szPath, "C:\\Desktop");
  auto *bytes = static_cast<const unsigned char *>(block.p);
  // Four flag bytes, ten characters and the NUL fill bytes 0 to 14, so byte 15 is the first that
  // must be untouched.
  EXPECT_EQ(bytes[4 + std::strlen("C:\\Desktop") + 1], kUntouched) << "the path and its NUL only";

  // An object to open comes first: the question is then not answered.
  Block other(4096);
  ASSERT_TRUE(desk.request("OPENOBJECT=Nobody;" + question(other.value())));
  EXPECT_TRUE(other.untouched());
}

TEST(OblaunchQDesktop, OnlyAGettableBlockOfTheFullSizeAtThatAddressIsWritten) {
  tvxtest::EmulatedRoot root;
  Desktop desk;
  PID pid = shellPid();
  Block good(sizeof(OBLAUNCHANSWER));
  Block small(100);
  Block giveable(sizeof(OBLAUNCHANSWER), OBJ_GIVEABLE);
  ULONG freed = 0;
  {
    // The inner scope frees the block but keeps its number, which then names memory no longer
    // allocated.
    Block gone(sizeof(OBLAUNCHANSWER));
    freed = gone.value();
  }
  struct Case {
    const char *what;
    std::string setup;
  } cases[] = {
      {"a block of 100 bytes", question(small.value())},
      {"a block that is not gettable", question(giveable.value())},
      {"a freed block", question(freed)},
      {"inside a block", question(good.value() + 4)},
      {"a made-up number", question(0x12345678)},
      {"the top of the address range", question(0xFFFFFFFC)},
      {"zero", question(0)},
      {"no number", "QDESKTOP=x;"},
      {"a negative number", "QDESKTOP=-" + std::to_string(good.value()) + ";"},
  };
  // Besides wrong sizes and flags, the cases test the arithmetic: 260 bytes from 0xFFFFFFFC would
  // wrap past 32 bits to 0x100.
  for (const auto &c : cases) {
    EXPECT_TRUE(desk.request(c.setup)) << c.what;
    EXPECT_EQ(shellPid(), pid) << c.what << ": the shell goes on";
    EXPECT_TRUE(small.untouched()) << c.what;
    EXPECT_TRUE(giveable.untouched()) << c.what;
    EXPECT_TRUE(good.untouched()) << c.what;
  }
  // Leading blanks and a sign are read as a number is.
  ASSERT_TRUE(desk.request("QDESKTOP= +" + std::to_string(good.value()) + "x;"));
  EXPECT_EQ(good.answer()->fDone, 1u);
}

TEST(OblaunchQDesktop, ADesktopThatCannotBeFoundSetsOnlyTheFlag) {
  tvxtest::EmulatedRoot root("shell.desktop = Q:\\Nowhere\\Desk\n");
  Desktop desk;
  Block block(sizeof(OBLAUNCHANSWER));
  ASSERT_TRUE(desk.request(question(block.value())));
  // The flag means the question was handled, not that a path is there.
  EXPECT_EQ(block.answer()->fDone, 1u);
  auto *bytes = static_cast<const unsigned char *>(block.p);
  for (size_t i = 4; i < sizeof(OBLAUNCHANSWER); ++i) ASSERT_EQ(bytes[i], kUntouched) << "byte " << i;
}

TEST(OblaunchQDesktop, ALongDesktopPathIsCutTo255Characters) {
  // 3 + 120 + 1 + 134 = 258 characters, three more than szPath holds beside its NUL. The parent is
  // made before the desktop, whose shell then creates the last folder.
  std::string parent = "C:\\" + std::string(120, 'd');
  tvxtest::EmulatedRoot root("shell.desktop = " + parent + "\\" + std::string(134, 'e') + "\n");
  ASSERT_EQ(TxCreateDir(parent.c_str()), static_cast<APIRET>(NO_ERROR));
  Desktop desk;
  char path[512];
  ASSERT_TRUE(VwQueryObjectPath(VwQueryObject("<DK_DESKTOP>"), path, sizeof path)) << "the shell made it";
  ASSERT_GT(std::strlen(path), 255u);
  Block block(sizeof(OBLAUNCHANSWER));
  ASSERT_TRUE(desk.request(question(block.value())));
  EXPECT_EQ(block.answer()->fDone, 1u);
  EXPECT_EQ(std::string(block.answer()->szPath), std::string(path, 255));
}

}  // namespace
