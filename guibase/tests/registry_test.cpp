// The exported frame: version records, the version check (ending clients in processes of
// their own), the application registry, module data and the last status.
#include <string>
#include <vector>

#include "tarvex/txproc.h"
#include "zfclient.hpp"

using namespace zftest;

namespace {

// The process is already registered, under the name "client", when a test on this fixture starts.
// Tests that register by hand therefore call ZFTERMINATE(-1) first, because a second registration
// is turned down with 0.
class Registry : public Client {
 protected:
  Registry() : Client(false) {}
};

TEST(Version, TheHeaderIsCheckedBeforeAnythingIsFilled) {
  // The row with both a wrong type and a wrong length expects ZFERR_BADTYPE, which pins the order:
  // type first, then length.
  struct Case {
    uint16_t type, length, result;
  } cases[] = {
      {ZFRT_VERSION, sizeof(ZFR_VERSION), 1},
      {ZFRT_VERSION, 12, ZFERR_BADLENGTH},
      {ZFRT_APPLICATION, 12, ZFERR_BADTYPE},
      {ZFRT_APPLICATION, sizeof(ZFR_VERSION), ZFERR_BADTYPE},
  };
  for (const Case &c : cases) {
    // -7 differs from what a filled record holds (1, 1 and 2), so a field touched on a refused
    // call shows up.
    ZFR_VERSION v{{c.type, c.length}, -7, -7, -7};
    EXPECT_EQ(ZFVERSION(&v), c.result) << c.type << "/" << c.length;
    const bool filled = c.result == 1;
    // Unary plus hands the macro a promoted copy of the field instead of a reference into the
    // record.
    EXPECT_EQ(+v.major, filled ? 1 : -7);
    EXPECT_EQ(+v.minor, filled ? 1 : -7);
    EXPECT_EQ(+v.level, filled ? 2 : -7);
  }
  EXPECT_EQ(ZFVERSION(nullptr), ZFERR_BADTYPE);
}

// A client of this version in a process of its own: its exit status and what it wrote.
tvxtest::ChildOutput runProbe(int major, int minor, int level) {
  return tvxtest::runWithBuildLibs(tvxtest::buildPath("tests/zenfa_versionprobe"),
                                   {std::to_string(major), std::to_string(minor), std::to_string(level)}, {}, nullptr,
                                   true);
}

TEST(Version, IncompatibleClientsEndWithThreeLines) {
  tvxtest::EmulatedRoot root;
  const std::string system =
      "ZF: Initialization Failure - Version Incompatibility.\n"
      "    System ZF Version:      1.1-2\n";
  // The system is 1.1-2, and going past it in one number is enough to be refused: major 2, minor 2
  // or level 3. {0, 0, 3} shows that the level counts even under a lower major and minor. Major -1
  // is refused too and printed as "1.0 Beta".
  struct Case {
    int major, minor, level;
    const char *application;  // nullptr: accepted
  } cases[] = {
      {1, 1, 2, nullptr}, {0, 0, 0, nullptr}, {1, -3, -9, nullptr},  // a negative minor or level passes
      {0, 1, 2, nullptr}, {2, 0, 0, "2.0-0"}, {1, 2, 0, "1.2-0"},
      {1, 1, 3, "1.1-3"}, {0, 0, 3, "0.0-3"}, {-1, 0, 0, "1.0 Beta-0"},
  };
  for (const Case &c : cases) {
    const tvxtest::ChildOutput r = runProbe(c.major, c.minor, c.level);
    if (!c.application) {
      EXPECT_EQ(r.status, 0) << c.major << "." << c.minor << "-" << c.level << ": " << r.out;
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.status, 255) << c.application;  // -1, as the host sees it
      EXPECT_EQ(r.out, system + "    Application ZF Version: " + c.application + "\n");
    }
  }
}

TEST(Version, TheEndingExitCodeIsMinusOne) {
  tvxtest::EmulatedRoot root;
  const std::string probe = tvxtest::buildPath("tests/zenfa_versionprobe");
  // The list ends with a null pointer, since no count is passed.
  const char *argv[] = {probe.c_str(), "2", "0", "0", nullptr};
  RESULTCODES rc{0, 0};
  ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_SYNC, argv, nullptr, &rc, probe.c_str()), NO_ERROR);
  EXPECT_EQ(rc.codeTerminate, TC_EXIT);
  // -1 in 16 bits is 0xFFFF; the host status in the test before keeps 8 bits of it, 255.
  EXPECT_EQ(rc.codeResult, 0xFFFFu);
}

TEST_F(Registry, OneRegistrationPerProcess) {
  EXPECT_EQ(ZFINITIALIZED(), 1);
  // -1 stands for the calling process, whose application id is its process id.
  const ZFAPPID self = ZFRESOLVEAPPID(-1);
  EXPECT_EQ(self, static_cast<ZFAPPID>(TxQueryProcessId()));
  EXPECT_EQ(ZFRESOLVEAPPID(self), self);
  EXPECT_EQ(ZFRESOLVEAPPID(self + 1), 0);
  EXPECT_EQ(registerSelf("second"), 0);  // the first registration stays
  ZFR_APPLICATION a = record<ZFR_APPLICATION>(ZFRT_APPLICATION);
  ASSERT_EQ(ZFQUERYAPPLICATION(-1, &a), 1);
  EXPECT_STREQ(a.name, "client");
  EXPECT_STREQ(a.description, "ZF Application");
  // Neither another process's id nor 0 ends this registration, as ZFINITIALIZED() confirms below.
  EXPECT_EQ(ZFTERMINATE(self + 1), 0);
  EXPECT_EQ(ZFTERMINATE(0), 0);
  EXPECT_EQ(ZFINITIALIZED(), 1);
}

TEST_F(Registry, NamesAreCopiedAndArgumentsKept) {
  ASSERT_EQ(ZFTERMINATE(-1), 1);
  char name[] = "mine";
  char arg0[] = "prog", arg1[] = "-x";
  // The argument vector is handed back by address later, so it has to stay alive as long as it may
  // be queried.
  char *argv[] = {arg0, arg1, nullptr};
  ZFR_VERSION v = record<ZFR_VERSION>(ZFRT_VERSION);
  ZFR_APPLICATION a = record<ZFR_APPLICATION>(ZFRT_APPLICATION);
  a.name = name;
  ZFR_APPARGS g = record<ZFR_APPARGS>(ZFRT_APPARGS);
  g.argc = 2;
  g.argv = argv;
  ASSERT_NE(ZFINITIALIZE(&v, &a, &g), 0);
  // Had the registry kept the caller's pointer, the query below would give "Xine".
  name[0] = 'X';
  ZFR_APPLICATION q = record<ZFR_APPLICATION>(ZFRT_APPLICATION);
  ASSERT_EQ(ZFQUERYAPPLICATION(-1, &q), 1);
  EXPECT_STREQ(q.name, "mine");
  // The test set no description, so this text is the default.
  EXPECT_STREQ(q.description, "ZF Application");
  // The struct is right but its header carries the version type; the error is both returned and
  // kept as the last status.
  ZFR_APPLICATION bad = record<ZFR_APPLICATION>(ZFRT_VERSION);
  EXPECT_EQ(ZFQUERYAPPLICATION(-1, &bad), ZFERR_BADTYPE);
  EXPECT_EQ(lastStatus(), ZFERR_BADTYPE);
  uint16_t argc = 0;
  char **got = nullptr;
  ASSERT_EQ(ZFQUERYAPPARGS(-1, &argc, &got), 1);
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(got, argv);  // the vector itself, not a copy
  EXPECT_EQ(ZFQUERYAPPCOMMAND(), 0);
}

TEST_F(Registry, ABadRecordEndsInitializationBeforeAnything) {
  ASSERT_EQ(ZFTERMINATE(-1), 1);
  ZFR_VERSION v = record<ZFR_VERSION>(ZFRT_VERSION);
  ZFR_APPLICATION a = record<ZFR_APPLICATION>(ZFRT_APPLICATION);
  ZFR_APPARGS g = record<ZFR_APPARGS>(ZFRT_APPARGS);
  // One wrong header among three is enough to refuse the call and leave the process unregistered.
  g.hdr.length = 16 + 1;
  EXPECT_EQ(ZFINITIALIZE(&v, &a, &g), 0);
  EXPECT_EQ(ZFINITIALIZED(), 0);
  // If the version were checked first, this major would end the test process itself, as major 2
  // ends the probe.
  v.major = 9;  // not looked at: the record check comes first
  a.hdr.type = 1;
  EXPECT_EQ(ZFINITIALIZE(&v, &a, &g), 0);
  // The two refusals left nothing behind that blocks a proper registration.
  ASSERT_NE(registerSelf(), 0);
}

TEST_F(Registry, ModuleDataByKey) {
  const char init[4] = {1, 2, 3, 4};
  void *block = ZFCREATEMODULEDATA(-1, 7, 4, init);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, init, 4), 0);
  // Changing the first byte from 1 to 9 makes a second fill from init visible.
  static_cast<char *>(block)[0] = 9;
  EXPECT_EQ(ZFCREATEMODULEDATA(-1, 7, 4, init), block);  // same key and size: the same block
  EXPECT_EQ(static_cast<char *>(block)[0], 9);           // not filled again
  // Key 7 exists with size 4, so asking for 8 gives null instead of a resized block.
  EXPECT_EQ(ZFCREATEMODULEDATA(-1, 7, 8, nullptr), nullptr);
  EXPECT_EQ(ZFQUERYMODULEDATA(-1, 7), block);
  EXPECT_EQ(ZFQUERYMODULEDATA(-1, 8), nullptr);
  EXPECT_EQ(ZFCREATEMODULEDATA(ZFRESOLVEAPPID(-1) + 1, 9, 4, nullptr), nullptr);
  // Termination is refused while a block exists, so a client has to destroy its module data first.
  EXPECT_EQ(ZFTERMINATE(-1), 0);  // module data remains
  EXPECT_EQ(ZFDESTROYMODULEDATA(-1, 7), 1);
  EXPECT_EQ(ZFDESTROYMODULEDATA(-1, 7), 0);
}

TEST_F(Registry, LastStatusIsTheApplications) {
  EXPECT_EQ(ZFSETLASTERROR(-1, 0x1234, 0), 1);
  EXPECT_EQ(ZFGETLASTERROR(-1), 0x1234);
  EXPECT_EQ(ZFGETLASTERROR(ZFRESOLVEAPPID(-1)), 0x1234);
  EXPECT_EQ(ZFSETLASTERROR(ZFRESOLVEAPPID(-1) + 1, 1, 0), 0);
  EXPECT_EQ(ZFGETLASTERROR(ZFRESOLVEAPPID(-1) + 1), 0);
  // A failing call replaces the 0x1234 stored above, even though ZFVERSION takes no application
  // id.
  ZFR_VERSION v{{ZFRT_VERSION, 11}, 0, 0, 0};
  EXPECT_EQ(ZFVERSION(&v), ZFERR_BADLENGTH);
  EXPECT_EQ(ZFGETLASTERROR(-1), ZFERR_BADLENGTH);
}

// This needs a process in which no earlier test left a registration behind.
TEST(Unregistered, CallsAnswerZeroAndStoreNothing) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(ZFINITIALIZED(), 0);
  EXPECT_EQ(ZFTERMINATE(-1), 0);
  EXPECT_EQ(ZFGETLASTERROR(-1), 0);
  EXPECT_EQ(ZFSETLASTERROR(-1, 5, 0), 0);
  // 9 is a marker: the call must leave the caller's count alone.
  uint16_t argc = 9;
  EXPECT_EQ(ZFQUERYAPPARGS(-1, &argc, nullptr), 0);
  EXPECT_EQ(argc, 9);
  ZFR_APPLICATION a = record<ZFR_APPLICATION>(ZFRT_VERSION);  // not even looked at
  EXPECT_EQ(ZFQUERYAPPLICATION(-1, &a), 0);
  EXPECT_EQ(ZFCREATEMODULEDATA(-1, 1, 4, nullptr), nullptr);
  // Resolving the own id works without a registration, unlike the calls above.
  EXPECT_EQ(ZFRESOLVEAPPID(-1), static_cast<ZFAPPID>(TxQueryProcessId()));
}

}  // namespace
