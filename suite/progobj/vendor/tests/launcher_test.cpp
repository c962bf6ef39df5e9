// RUNOBJECT, OBJECTDIED, KILLOBJECT, KILLALLOBJECTS and ADDPROGTODESKTOP called by ordinal
// with far pointers; the shell runs as a process of its own and tells this process's
// window when a started program ends.
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "progobjtest.hpp"
#include "tarvex/vistrel.h"
#include "tarvex/vwobjtest.h"
#include "vendor.h"

namespace {

using namespace progobjtest;

// Calls the module's entries by ordinal the way a 16-bit program would, then checks the effects
// from outside: the objects in the hidden folder, the shell's log, the files in the emulated root
// and the messages reaching a window. The fixture's run() returns a program id that objectDied()
// and killObject() take back, while killAll() empties the whole table. Ids and table slots are
// separate things: a slot becomes free again, an id does not. Since the shell is another process,
// results that depend on a program's life are polled for. This path gives starts that use a slot
// and an id without a process to wait for.
const char kMissing[] = "C:\\NONE\\MISSING.EXE";  // objects are made; their program cannot start

// Polls f about every 10 ms and gives up after 15 seconds. f runs at least once and may run many
// times, so it has to tolerate repeated calls. The steady clock keeps a change of the system time
// from stretching or cutting the limit.
template <typename F>
bool eventually(F f) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Owns a message queue and an object window, which run() passes as the window to be told when a
// program ends. A test reads those messages through died() and has to pump them itself, as no
// message loop runs here.
class Launcher : public DesktopTest {
 protected:
  Launcher() {
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
    VwRegisterClass(hab_, "Caller", VwDefWindowProc, 0, 0);
    // A child of HWND_OBJECT is never shown; it exists just to receive messages.
    hwnd_ = VwCreateWindow(HWND_OBJECT, "Caller", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
  }
  ~Launcher() override {
    // Teardown runs in the reverse order of creation: the window needs its queue, and the queue
    // needs the anchor block.
    VwDestroyWindow(hwnd_);
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
  }

  // Returns the new program's id, or 0 when the start was refused. The strings become far pointers
  // through text_, and the title is the same for each start, so tests tell objects apart by their
  // order in started().
  USHORT run(const std::string &program, const std::string &parameters = "", const std::string &extra = "",
             SHORT type = 0, const std::string &workDir = "C:\\") {
    return entry<RunObjectFn>(vendor_, 4)(hwnd_, text_("Started"), text_(program), text_(parameters), text_(workDir),
                                          text_(extra), type);
  }
  void objectDied(SHORT id) { entry<ProgIdFn>(vendor_, 5)(id); }
  void killObject(SHORT id) { entry<ProgIdFn>(vendor_, 1)(id); }
  void killAll() { entry<KillAllFn>(vendor_, 3)(); }

  // The hidden objects the starts made, oldest first.
  std::vector<HOBJECT> started() { return folderContents(VwQueryObject("<DK_NOWHERE>")); }

  // The WM_OBJECTDIED messages that reached the window so far (their mp1; mp2 must be 0).
  std::vector<ULONG> died() {
    QMSG q;
    // PM_REMOVE takes the messages off the queue, so died_ has to keep them between calls. The
    // equal first and last filter values leave other messages queued.
    while (VwPeekMsg(hab_, &q, NULLHANDLE, WM_OBJECTDIED, WM_OBJECTDIED, PM_REMOVE)) {
      EXPECT_EQ(q.hwnd, hwnd_);
      EXPECT_EQ(ULONGFROMMP(q.mp2), 0u);
      died_.push_back(ULONGFROMMP(q.mp1));
    }
    return died_;
  }

  std::string probe() const { return tvxtest::buildPath("tests/shprobe"); }

  tvxtest::LoadedModule vendor_{"VENDOR"};
  FarTexts text_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND hwnd_ = 0;
  std::vector<ULONG> died_;
};

TEST_F(Launcher, AProgramThatEndsBringsOneObjectDiedWithItsIdThenObjectDiedDestroysTheObject) {
  EXPECT_EQ(classInfo("VNDProgram"), "") << "not registered before the first start";
  USHORT id = run(probe(), "exit 3");
  ASSERT_EQ(id, 1u);
  EXPECT_NE(classInfo("VNDProgram").find("module=PKGRUN\n"), std::string::npos) << classInfo("VNDProgram");
  ASSERT_TRUE(eventually([&] { return !died().empty(); })) << shellLog();
  // The log line is awaited on its own, because the message's arrival does not prove that the
  // shell has written its log yet.
  ASSERT_TRUE(eventually([&] { return shellLog().find("end app") != std::string::npos; }));
  std::vector<HOBJECT> objects = started();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objectField(objects[0], "class"), "VNDProgram");
  EXPECT_EQ(objectField(objects[0], "title"), "Started");
  // The object outlives its program: it is still listed above and goes away with this call.
  objectDied(static_cast<SHORT>(id));
  EXPECT_TRUE(started().empty());
  // died_ gathers across calls, so a second message that came in the meantime would show here as
  // an extra element.
  EXPECT_EQ(died(), std::vector<ULONG>{1u}) << "exactly one";
  EXPECT_EQ(shellLog().find("terminate app"), std::string::npos) << "an ended program is not ended again";
  EXPECT_EQ(run(probe(), "exit 0"), 2u);
}

TEST_F(Launcher, KillObjectEndsARunningProgram) {
  USHORT id = run(probe(), "wait C:\\pid.txt");
  ASSERT_NE(id, 0u);
  PID pid = 0;
  ASSERT_TRUE(eventually([&] {
    // Text without digits converts to 0, so the polling goes on until the probe has written its
    // process id.
    pid = static_cast<PID>(std::strtoul(root.read("C:\\pid.txt").c_str(), nullptr, 10));
    return pid != 0;
  }));
  killObject(static_cast<SHORT>(id));
  EXPECT_TRUE(started().empty());
  // Signal 0 delivers nothing and just tests whether the process exists. The check is repeated
  // because the end of a process may lag behind the call.
  EXPECT_TRUE(eventually([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << "the program was ended";
  EXPECT_NE(shellLog().find("terminate app"), std::string::npos);
}

TEST_F(Launcher, FiftyStartsFillTheTableAndIdsAreNeverUsedTwice) {
  // The ids have to come out as 1, 2, 3 and so on up to the table's size, which the later checks
  // on objects rely on.
  for (USHORT want = 1; want <= VENDOR_MAX_PROGRAMS; ++want) ASSERT_EQ(run(kMissing), want);
  EXPECT_EQ(run(kMissing), 0u) << "the 51st start";
  std::vector<HOBJECT> objects = started();
  EXPECT_EQ(objects.size(), 50u) << "the 51st made nothing";
  // Ids that are not in the table change nothing.
  objectDied(999);
  // 0 is also what a refused start returns, so a caller passing that result on must not hit an
  // object.
  killObject(0);
  killObject(-1);
  EXPECT_EQ(started(), objects);
  objectDied(2);
  // The list is oldest first and ids began at 1, so index 1 is the object of id 2.
  objects.erase(objects.begin() + 1);
  EXPECT_EQ(started(), objects);
  // One slot is free after id 2 went. The start takes that slot but gets 51, the number after the
  // last one given out.
  EXPECT_EQ(run(kMissing), 51u) << "2 is not used again";
  EXPECT_EQ(run(kMissing), 0u) << "full again";
  killAll();
  EXPECT_TRUE(started().empty());
  // 51 was the last id handed out. Neither the refused start nor emptying the table moves the
  // counter, so 52 follows.
  EXPECT_EQ(run(kMissing), 52u) << "the next id stays";
}

TEST_F(Launcher, TheSetupKeepsTheCallersKeysAndAddsOnlyWhatTheyLack) {
  // (The window and id keys are the class's own: the WM_OBJECTDIED tests show them.)
  struct Case {
    const char *parameters, *extra;
    // 1 adds PROGTYPE=FULLSCREEN and 2 adds PROGTYPE=WINDOWABLEVIO, while 0 and 3 add no such key.
    // A PROGTYPE in extra wins over this number.
    SHORT type;
    const char *want;  // the object's properties besides EXENAME
  } cases[] = {
      {"-a", "", 1, "PROGTYPE=FULLSCREEN;PARAMETERS=-a;STARTUPDIR=C:\\W;"},
      {"-b", "", 2, "PROGTYPE=WINDOWABLEVIO;PARAMETERS=-b;STARTUPDIR=C:\\W;"},
      {"-c", "", 3, "PARAMETERS=-c;STARTUPDIR=C:\\W;"},
      {"-d", "PARAMETERS=exit 5;", 1, "PARAMETERS=exit 5;PROGTYPE=FULLSCREEN;STARTUPDIR=C:\\W;"},
      {"-e", "PROGTYPE=GX;STARTUPDIR=C:\\X;", 1, "PROGTYPE=GX;STARTUPDIR=C:\\X;PARAMETERS=-e;"},
      {"", "NOAUTOCLOSE=YES;", 0, "NOAUTOCLOSE=YES;PARAMETERS=;STARTUPDIR=C:\\W;"},
      // The caller's parameters are one value, whatever they hold.
      {"a;NOTVISIBLE=YES;", "", 0, "PARAMETERS=a^;NOTVISIBLE=YES^;;STARTUPDIR=C:\\W;"},
  };
  for (const auto &c : cases) {
    USHORT id = run(kMissing, c.parameters, c.extra, c.type, "C:\\W");
    ASSERT_NE(id, 0u) << c.parameters;
    // Objects of earlier rows stay in the folder, and the newest is last.
    HOBJECT h = started().back();
    // In the last row ^; stands for a semicolon inside the value and the final bare one ends it,
    // so PARAMETERS is a;NOTVISIBLE=YES; and no NOTVISIBLE key appears.
    Properties want = parseSetup(c.want);
    want["EXENAME"] = kMissing;
    EXPECT_EQ(properties(h), want) << c.parameters;
  }
}

TEST_F(Launcher, AReadOnlyUserProfileOnTheBootDriveIsMadeWritable) {
  for (const char *boot : {"C", "D"}) {
    // This root takes the place of the fixture's for one pass, with the boot drive set to C or D,
    // so a path fixed to C would fail the second pass.
    tvxtest::EmulatedRoot own(std::string("boot_drive = ") + boot + "\n");
    own.drive('D');
    std::string ini = std::string(boot) + ":\\TVX\\TVX.INI";
    own.write(ini, "[x]\n");
    FILESTATUS3 fs{};
    ASSERT_EQ(TxQueryPathInfo(ini.c_str(), FIL_STANDARD, &fs, sizeof fs), static_cast<APIRET>(NO_ERROR));
    // The attributes are read first and written back with one bit added, which leaves the other
    // bits as they were.
    fs.attrFile |= FILE_READONLY;
    ASSERT_EQ(TxSetPathInfo(ini.c_str(), FIL_STANDARD, &fs, sizeof fs), static_cast<APIRET>(NO_ERROR));
    EXPECT_NE(run(kMissing), 0u);
    ASSERT_EQ(TxQueryPathInfo(ini.c_str(), FIL_STANDARD, &fs, sizeof fs), static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(fs.attrFile & FILE_READONLY, 0u) << ini;
    EXPECT_EQ(own.read(ini), "[x]\n");
    killAll();
    // The shell is stopped while this pass's root still exists, as the next pass brings another
    // one.
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  }
  // Without a profile the start goes on.
  EXPECT_NE(run(kMissing), 0u);
  killAll();
}

TEST_F(Launcher, AddProgToDesktopMakesAPackageObjectReplacingAnOlderOne) {
  auto add = entry<AddToDesktopFn>(vendor_, 6);
  ASSERT_EQ(add(text_("C:\\PKG\\SETUP.EXE"), text_("PKG1"), text_("Package One"), text_("<DK_DESKTOP>")), 0u);
  HOBJECT first = VwQueryObject("<VENDOR_PKG_PKG1>");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(objectField(first, "class"), "DKProgram");
  EXPECT_EQ(objectField(first, "title"), "Package One");
  EXPECT_EQ(properties(first), parseSetup("EXENAME=C:\\PKG\\SETUP.EXE;PARAMETERS=PKG1;"));
  ASSERT_EQ(add(text_("C:\\PKG\\SETUP2.EXE"), text_("PKG1"), text_("Again"), text_("<DK_DESKTOP>")), 0u);
  HOBJECT second = VwQueryObject("<VENDOR_PKG_PKG1>");
  EXPECT_NE(second, first);
  // The first object must be gone, not merely have lost its id to the second.
  EXPECT_EQ(objectInfo(first), "");
  EXPECT_EQ(objectField(second, "title"), "Again");
  EXPECT_EQ(add(text_("C:\\PKG\\SETUP.EXE"), text_("PKG2"), text_("Lost"), text_("<NO_SUCH_FOLDER>")), 1u);
  // A package holding ";" is one value in each place.
  ASSERT_EQ(add(text_("C:\\PKG\\S.EXE"), text_("P;NOTVISIBLE=YES"), text_("Odd"), text_("<DK_DESKTOP>")), 0u);
  HOBJECT odd = VwQueryObject("<VENDOR_PKG_P;NOTVISIBLE=YES>");
  ASSERT_NE(odd, 0u);
  // The expected map is spelled out rather than parsed, so the semicolon needs no escape. A wrong
  // split would give PARAMETERS=P and a separate NOTVISIBLE key.
  EXPECT_EQ(properties(odd), (Properties{{"EXENAME", "C:\\PKG\\S.EXE"}, {"PARAMETERS", "P;NOTVISIBLE=YES"}}));
}

// ---- Hostile input ----

TEST_F(Launcher, FarPointersTheLayerNeverGaveAndOverlongTextsAreRefused) {
  auto runObject = entry<RunObjectFn>(vendor_, 4);
  auto add = entry<AddToDesktopFn>(vendor_, 6);
  PTR16 ok = text_("x");
  std::string longText(VENDOR_SETUP_ROOM, 'L');  // no NUL within the room
  // The bad values are null, two addresses that text_ did not hand out, and a valid address whose
  // text is too long. Each call has one bad argument among good ones, so the refusal can be pinned
  // on it.
  for (PTR16 bad : {PTR16{0}, MAKEP16(0x7FF7, 0), MAKEP16(0x1234, 0x10), text_(longText)}) {
    EXPECT_EQ(runObject(hwnd_, bad, ok, ok, ok, ok, 0), 0u);
    EXPECT_EQ(runObject(hwnd_, ok, bad, ok, ok, ok, 0), 0u);
    EXPECT_EQ(runObject(hwnd_, ok, ok, bad, ok, ok, 0), 0u);
    EXPECT_EQ(runObject(hwnd_, ok, ok, ok, bad, ok, 0), 0u);
    EXPECT_EQ(runObject(hwnd_, ok, ok, ok, ok, bad, 0), 0u);
    EXPECT_EQ(add(bad, ok, ok, ok), 1u);
    EXPECT_EQ(add(ok, ok, ok, bad), 1u);
  }
  EXPECT_TRUE(started().empty());
  // Texts that each fit but together overflow the setup string's room.
  std::string half(VENDOR_SETUP_ROOM / 2, 'h');
  // The two halves fill the room by themselves, so the key names and the other values no longer
  // fit.
  EXPECT_EQ(run(half, half), 0u);
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(run(kMissing), 1u) << "refused starts used no id";
  killAll();
}

// ---- Several processes ----

TEST_F(Launcher, FourProcessesStartingAtOnceShareOneTableOfFifty) {
  // The clients wait at a named mutex this process holds, then start 20 programs each.
  HMTX gate = 0;
  // TRUE makes this process the owner from the start, which holds the clients back until the
  // release below.
  ASSERT_EQ(TxCreateMutexSem("\\SEM32\\PROGOBJ\\GATE", &gate, 0, TRUE), static_cast<APIRET>(NO_ERROR));
  std::vector<int> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(tvxtest::startProgram("tests/progobjclient", {"run", "C:\\IDS" + std::to_string(i) + ".TXT",
                                                                    "\\SEM32\\PROGOBJ\\GATE", "20", kMissing}));
    ASSERT_GT(clients.back(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let them reach the gate
  ASSERT_EQ(TxReleaseMutexSem(gate), static_cast<APIRET>(NO_ERROR));
  // The expected totals hold even if a client comes late to the gate; the pause before the release
  // just makes the starts overlap more.
  for (int pid : clients) EXPECT_EQ(tvxtest::waitProgram(pid, 120), 0);
  TxCloseMutexSem(gate);
  // A multiset keeps duplicates, so an id given to two processes makes it larger than the set
  // built from it below.
  std::multiset<int> ids;
  int refused = 0;
  for (int i = 0; i < 4; ++i) {
    std::string text = root.read("C:\\IDS" + std::to_string(i) + ".TXT");
    // Each line holds one start's id, with 0 for a refused start. The walk relies on a newline
    // after the last number too.
    for (size_t p = 0; p < text.size();) {
      size_t end = text.find('\n', p);
      int id = std::atoi(text.substr(p, end - p).c_str());
      if (id)
        ids.insert(id);
      else
        ++refused;
      p = end + 1;
    }
  }
  EXPECT_EQ(ids.size(), 50u);
  // Four clients with 20 starts each make 80 tries; 50 fill the table and 30 are turned away.
  EXPECT_EQ(refused, 30);
  std::set<int> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size()) << "no id twice";
  EXPECT_EQ(*unique.begin(), 1);
  // With 50 distinct ids, a lowest of 1 and a highest of 50 mean there is no gap: the refused
  // starts used up no number.
  EXPECT_EQ(*unique.rbegin(), 50);
  EXPECT_EQ(started().size(), 50u);
  // Every process's starts end here.
  killAll();
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(run(kMissing), 51u);
  killAll();
}

}  // namespace
