// The shell as a process of its own: its start and end, creating, querying, replacing,
// changing and destroying objects, folders as directories, shadows, class libraries
// registered by module, a class that waits while the shell goes on serving, and who may
// talk to the shell.
#include <grp.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../wire.hpp"
#include "shelltest.hpp"
#include "tarvex/dkclass.h"

namespace {

using namespace shtest;

// Drives the shell from outside, through the public calls, and checks what comes back and what the
// shell leaves in its directories and its log. The first call starts the shell of the emulated
// root, so a test needs no start step, and a restart is tested by stopping it and calling again.
// The helpers field, info, contents, classInfo and shellLog read the state to compare. As a shell
// that died would be started anew, tests of faults compare its process id before and after. The
// socket tests use child processes under another user id and the wire format directly.
class ShellObjects : public ShellTest {};

TEST_F(ShellObjects, StartsOnDemandWithItsFoldersAndStopsWithoutLeavingAProcess) {
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  EXPECT_FALSE(processGone(pid));
  HOBJECT desk = desktop();
  HOBJECT nowhere = VwQueryObject("<dk_nowhere>");  // ids match without case
  ASSERT_NE(desk, 0u);
  ASSERT_NE(nowhere, 0u);
  EXPECT_NE(desk, nowhere);
  EXPECT_EQ(VwQueryObject("C:\\DESKTOP"), desk) << "the desktop is a directory of drive C:";
  EXPECT_EQ(field(desk, "title"), "Desktop");
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\Nowhere", FIL_STANDARD, &fs, sizeof fs), static_cast<APIRET>(NO_ERROR));
  EXPECT_TRUE(fs.attrFile & FILE_HIDDEN);
  char ea[64];
  ULONG cb = sizeof ea;
  ASSERT_EQ(TxQueryPathEA("C:\\Desktop", ".LONGNAME", ea, &cb), static_cast<APIRET>(NO_ERROR));
  // Four bytes come before the text in the attribute value, so the title starts at ea + 4 and is
  // cb - 4 long: 7 of 11 bytes for "Desktop".
  EXPECT_EQ(std::string(ea + 4, cb - 4), "Desktop");

  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  EXPECT_TRUE(processGone(pid));
  // The next call starts a new shell, which finds the same objects.
  EXPECT_EQ(desktop(), desk);
  PID again = 0;
  ASSERT_EQ(VwTestShellPid(&again), static_cast<APIRET>(NO_ERROR));
  EXPECT_NE(again, pid);
}

TEST_F(ShellObjects, CreatedObjectsAreFoundByIdAndPathWithTheirProperties) {
  HOBJECT folder = VwCreateObject("DKFolder", "My Tools", "OBJECTID=<T_TOOLS>;ICONFILE=C:\\I\\T.ICO;", "<DK_DESKTOP>",
                                  CO_FAILIFEXISTS);
  ASSERT_NE(folder, 0u);
  EXPECT_TRUE(root.exists("C:\\Desktop\\My Tools"));
  EXPECT_EQ(VwQueryObject("<T_TOOLS>"), folder);
  EXPECT_EQ(VwQueryObject("c:\\desktop\\my tools"), folder);
  TxSetCurrentDir("C:\\Desktop");
  EXPECT_EQ(VwQueryObject("My Tools"), folder) << "a relative path is the caller's";
  char path[CCHMAXPATH];
  ASSERT_TRUE(VwQueryObjectPath(folder, path, sizeof path));
  EXPECT_STREQ(path, "C:\\Desktop\\My Tools");

  HOBJECT prog = VwCreateObject("DKProgram", "Editor",
                                "EXENAME=C:\\BIN\\E.EXE;PARAMETERS=-x;PROGTYPE=windowablevio;MINIMIZED=YES;"
                                "OBJECTID=<T_EDIT>;ASSOCFILTER=*.TXT,TCPIP;",
                                "<T_TOOLS>", CO_FAILIFEXISTS);
  ASSERT_NE(prog, 0u);
  EXPECT_EQ(VwQueryObject("<T_EDIT>"), prog);
  EXPECT_EQ(field(prog, "class"), "DKProgram");
  EXPECT_EQ(field(prog, "title"), "Editor");
  EXPECT_EQ(field(prog, "location"), field(folder, "handle"));
  // The keys come back in the order of the setup string, with the value of PROGTYPE in upper case.
  // OBJECTID is not among them, as it became the object's id.
  EXPECT_EQ(field(prog, "setup"),
            "EXENAME=C:\\BIN\\E.EXE;PARAMETERS=-x;PROGTYPE=WINDOWABLEVIO;MINIMIZED=YES;ASSOCFILTER=*.TXT,TCPIP;");
  EXPECT_FALSE(VwQueryObjectPath(prog, path, sizeof path)) << "a program object is no file";
  EXPECT_EQ(contents(folder), std::vector<HOBJECT>{prog});
  EXPECT_EQ(VwQueryObject("<T_NONE>"), 0u);
  EXPECT_EQ(VwQueryObject("C:\\Desktop\\Missing"), 0u);
}

TEST_F(ShellObjects, CreationFailuresLeaveNothingBehind) {
  // Serves two cases below: as the location that is no folder (c) and as the id already taken (e).
  ASSERT_NE(VwCreateObject("DKProgram", "P", "OBJECTID=<T_P>;", "<DK_DESKTOP>", 0), 0u);
  struct Case {
    const char *cls, *title, *setup, *location;
    ULONG flags;
  } cases[] = {
      {"NoSuchClass", "a", "", "<DK_DESKTOP>", 0},               // class not registered
      {"DKProgram", "b", "", "<T_MISSING>", 0},                  // no such folder
      {"DKProgram", "c", "", "<T_P>", 0},                        // not a folder
      {"DKProgram", "d", "", "C:\\Desktop\\Nothing", 0},         // no such path
      {"DKProgram", "e", "OBJECTID=<T_P>;", "<DK_DESKTOP>", 0},  // the id exists
      {"DKProgram", "f", "OBJECTID=NOANGLE;", "<DK_DESKTOP>", 0},
      {"DKProgram", "g", "PROGTYPE=BOGUS;", "<DK_DESKTOP>", 0},
      {"DKProgram", "h", "NOTVISIBLE=MAYBE;", "<DK_DESKTOP>", 0},
      {"DKProgram", "i", "OPEN=SOMETIMES;", "<DK_DESKTOP>", 0},
      {"DKFolder", "j", "MINWIN=NOWHERE;OBJECTID=<T_J>;NOTVISIBLE=X;", "<DK_DESKTOP>", 0},
      {"DKShadow", "k", "SHADOWID=<T_MISSING>;", "<DK_DESKTOP>", 0},
      {"DKShadow", "l", "", "<DK_DESKTOP>", 0},      // a shadow needs its object
      {"DKFileSystem", "m", "", "<DK_DESKTOP>", 0},  // no new objects of this class
      {"DKProgram", "n", "", "<DK_DESKTOP>", 7},     // no such flag
  };
  // Taken after <T_P> was made, so the list must be the same after the failures; an object left
  // behind by a case would show up as an additional handle.
  auto before = contents(desktop());
  for (const auto &c : cases) EXPECT_EQ(VwCreateObject(c.cls, c.title, c.setup, c.location, c.flags), 0u) << c.title;
  EXPECT_EQ(contents(desktop()), before);
  // Case j has a usable title and id but bad values, so a directory or id left over from a
  // half-finished creation would be seen here.
  EXPECT_FALSE(root.exists("C:\\Desktop\\j"));
  EXPECT_EQ(VwQueryObject("<T_J>"), 0u);
}

TEST_F(ShellObjects, ExistingIdsAreReplacedOrUpdatedAsAsked) {
  HOBJECT first = VwCreateObject("DKProgram", "One", "OBJECTID=<T_X>;EXENAME=A.EXE;", "<DK_DESKTOP>", 0);
  ASSERT_NE(first, 0u);
  // Replacing makes a new object with a new handle: just PARAMETERS=p is left, and EXENAME=A.EXE
  // is gone.
  HOBJECT replaced =
      VwCreateObject("DKProgram", "Two", "OBJECTID=<T_X>;PARAMETERS=p;", "<DK_DESKTOP>", CO_REPLACEIFEXISTS);
  ASSERT_NE(replaced, 0u);
  EXPECT_NE(replaced, first);
  EXPECT_FALSE(VwSetObjectData(first, "EXENAME=B.EXE;")) << "the old handle is gone";
  EXPECT_EQ(VwQueryObject("<T_X>"), replaced);
  EXPECT_EQ(field(replaced, "setup"), "PARAMETERS=p;") << "nothing of the old object stays";

  // Updating keeps the handle and merges: PARAMETERS=p stays from the earlier setup, EXENAME=C.EXE
  // is added after it, and the title changes.
  HOBJECT updated =
      VwCreateObject("DKProgram", "Three", "OBJECTID=<T_X>;EXENAME=C.EXE;", "<DK_DESKTOP>", CO_UPDATEIFEXISTS);
  EXPECT_EQ(updated, replaced);
  EXPECT_EQ(field(updated, "title"), "Three");
  EXPECT_EQ(field(updated, "setup"), "PARAMETERS=p;EXENAME=C.EXE;");
  std::vector<HOBJECT> onDesktop = contents(desktop());
  EXPECT_EQ(std::count(onDesktop.begin(), onDesktop.end(), updated), 1);
}

TEST_F(ShellObjects, SetDataChangesPropertiesOrNothing) {
  HOBJECT p = VwCreateObject("DKProgram", "P", "OBJECTID=<T_P>;EXENAME=A.EXE;", "<DK_DESKTOP>", 0);
  ASSERT_NE(VwCreateObject("DKProgram", "Q", "OBJECTID=<T_Q>;", "<DK_DESKTOP>", 0), 0u);
  ASSERT_NE(p, 0u);
  EXPECT_TRUE(VwSetObjectData(p, "EXENAME=B.EXE;TITLE=Renamed;STARTUPDIR=C:\\;UNKNOWN=kept for classes;"));
  EXPECT_EQ(field(p, "title"), "Renamed");
  // TITLE went to the title, B.EXE took the place of A.EXE, and UNKNOWN, though accepted, is not
  // reported.
  EXPECT_EQ(field(p, "setup"), "EXENAME=B.EXE;STARTUPDIR=C:\\;");
  // A bad value or an id that another object has: nothing changes.
  EXPECT_FALSE(VwSetObjectData(p, "EXENAME=C.EXE;CCVIEW=SOMETIMES;"));
  EXPECT_FALSE(VwSetObjectData(p, "OBJECTID=<T_Q>;EXENAME=D.EXE;"));
  // Both refused strings had a valid EXENAME, once before and once after the bad part; neither
  // C.EXE nor D.EXE may have been applied.
  EXPECT_EQ(field(p, "setup"), "EXENAME=B.EXE;STARTUPDIR=C:\\;");
  EXPECT_EQ(VwQueryObject("<T_P>"), p);
  EXPECT_TRUE(VwSetObjectData(p, "OBJECTID=<T_P2>;"));
  EXPECT_EQ(VwQueryObject("<T_P2>"), p);
  EXPECT_EQ(VwQueryObject("<T_P>"), 0u);
  EXPECT_FALSE(VwSetObjectData(0, "TITLE=x;"));
  EXPECT_FALSE(VwSetObjectData(0x7FFFFFF0u, "TITLE=x;"));
}

TEST_F(ShellObjects, EscapedValuesKeepEveryCharacter) {
  // Holds semicolons, which separate the pairs of a setup string, a caret and quotes. The EXENAME
  // after it shows that the end of the escaped value was found.
  std::string params = "a;b ^c; \"d e\"";
  HOBJECT p =
      VwCreateObject("DKProgram", "P", ("PARAMETERS=" + escaped(params) + ";EXENAME=X;").c_str(), "<DK_DESKTOP>", 0);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(field(p, "setup"), "PARAMETERS=" + escaped(params) + ";EXENAME=X;");
}

TEST_F(ShellObjects, DestroyingRemovesTheObjectAndWhatLiesInIt) {
  HOBJECT folder = VwCreateObject("DKFolder", "Box", "OBJECTID=<T_BOX>;", "<DK_DESKTOP>", 0);
  HOBJECT inner = VwCreateObject("DKFolder", "Inner", "", "<T_BOX>", 0);
  // Placed by path, because Inner has no id. Being one level deeper, it is not counted among the
  // two entries of Box below.
  HOBJECT prog = VwCreateObject("DKProgram", "P", "OBJECTID=<T_P>;", "C:\\Desktop\\Box\\Inner", 0);
  ASSERT_TRUE(folder && inner && prog);
  root.write("C:\\Desktop\\Box\\note.txt", "x");
  HOBJECT note = VwQueryObject("C:\\Desktop\\Box\\note.txt");
  ASSERT_NE(note, 0u);
  EXPECT_EQ(field(note, "class"), "DKFileSystem");
  EXPECT_EQ(contents(folder).size(), 2u);

  EXPECT_TRUE(VwDestroyObject(folder));
  EXPECT_FALSE(root.exists("C:\\Desktop\\Box"));
  EXPECT_EQ(VwQueryObject("<T_BOX>"), 0u);
  EXPECT_EQ(VwQueryObject("<T_P>"), 0u) << "an object in a subfolder goes with it";
  EXPECT_FALSE(VwDestroyObject(prog));
  EXPECT_FALSE(VwDestroyObject(note));
  EXPECT_FALSE(VwDestroyObject(folder));
  EXPECT_EQ(info(prog), "");
  // The shell's own folders stay.
  EXPECT_FALSE(VwDestroyObject(desktop()));
  EXPECT_FALSE(VwDestroyObject(VwQueryObject("<DK_NOWHERE>")));
  EXPECT_TRUE(root.exists("C:\\Desktop"));
}

TEST_F(ShellObjects, FoldersAreDirectoriesNamedAfterTheirTitles) {
  // The colon, slash and question mark become underscores in the directory name, and the second
  // folder gets " 2" because the first has the name already; both titles stay as given.
  HOBJECT a = VwCreateObject("DKFolder", "Disks: A/B?", "", "<DK_DESKTOP>", 0);
  HOBJECT b = VwCreateObject("DKFolder", "Disks: A/B?", "", "<DK_DESKTOP>", 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  char pa[CCHMAXPATH], pb[CCHMAXPATH];
  ASSERT_TRUE(VwQueryObjectPath(a, pa, sizeof pa));
  ASSERT_TRUE(VwQueryObjectPath(b, pb, sizeof pb));
  EXPECT_STREQ(pa, "C:\\Desktop\\Disks_ A_B_");
  EXPECT_STREQ(pb, "C:\\Desktop\\Disks_ A_B_ 2");
  EXPECT_EQ(field(a, "title"), "Disks: A/B?");
  EXPECT_EQ(field(b, "title"), "Disks: A/B?");
  // A directory made behind the shell's back is a folder too, titled by its .LONGNAME.
  ASSERT_EQ(TxCreateDir("C:\\Desktop\\Later"), static_cast<APIRET>(NO_ERROR));
  // The third and fourth byte give the length of the text, low byte first: 0x0B = 11 for "Later
  // title". The escape \x00 ends at the L; a title that begins with a hex digit would be drawn
  // into it.
  const char ln[] = "\xFD\xFF\x0B\x00Later title";
  ASSERT_EQ(TxSetPathEA("C:\\Desktop\\Later", ".LONGNAME", ln, sizeof ln - 1), static_cast<APIRET>(NO_ERROR));
  HOBJECT later = VwQueryObject("C:\\Desktop\\Later");
  ASSERT_NE(later, 0u);
  EXPECT_EQ(field(later, "class"), "DKFolder");
  EXPECT_EQ(field(later, "title"), "Later title");
  HOBJECT prog = VwCreateObject("DKProgram", "P", "", "C:\\Desktop\\Later", 0);
  ASSERT_NE(prog, 0u);
  EXPECT_EQ(field(prog, "location"), field(later, "handle"));
  // The content walk: directories and files first (by name), then the other objects.
  auto c = contents(desktop());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], a);
  EXPECT_EQ(c[1], b);
  EXPECT_EQ(c[2], later);
  // A folder removed behind the shell's back takes its object with it.
  ASSERT_EQ(TxDeleteDir("C:\\Desktop\\Disks_ A_B_ 2"), static_cast<APIRET>(NO_ERROR));
  // The shell looks for the directory when the handle is used, so it needs no notice of the
  // deletion.
  EXPECT_EQ(info(b), "");
}

TEST_F(ShellObjects, ObjectsAndRegistrationsOutliveTheShell) {
  HOBJECT f = VwCreateObject("DKFolder", "Keep", "OBJECTID=<T_KEEP>;", "<DK_DESKTOP>", 0);
  // The semicolon and caret in the title and the escaped semicolon in PARAMETERS check that
  // writing and reading the store file does not change them.
  HOBJECT p = VwCreateObject("DKProgram", "Prog;^", "OBJECTID=<T_PROG>;PARAMETERS=x^;y;", "<T_KEEP>", 0);
  ASSERT_TRUE(f && p);
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  std::string before = info(p);
  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(VwQueryObject("<T_PROG>"), p);
  EXPECT_EQ(VwQueryObject("<T_KEEP>"), f);
  EXPECT_EQ(info(p), before);
  EXPECT_NE(classInfo("ShProbe").find("module=SHPROBE"), std::string::npos);
  // Handles of new objects do not collide with the old ones.
  HOBJECT q = VwCreateObject("DKProgram", "Q", "", "<T_KEEP>", 0);
  // The counter for handles is in the store file too, so the new handle is above those given
  // before the stop.
  EXPECT_GT(q, p);
}

TEST_F(ShellObjects, ADamagedStoreIsSetAsideAndTheShellStartsAfresh) {
  // The file has to be in place before the first call, as that call starts the shell, which then
  // reads it. Its first line lacks the expected header, so the object line below it is not read.
  std::filesystem::create_directories(root.dir() + "/shell");
  { std::ofstream(root.dir() + "/shell/desktop.db") << "garbage\nobject\t1\n"; }
  HOBJECT desk = desktop();
  EXPECT_NE(desk, 0u);
  EXPECT_TRUE(std::filesystem::exists(root.dir() + "/shell/desktop.db.bad"));
  HOBJECT p = VwCreateObject("DKProgram", "After", "OBJECTID=<T_AFTER>;", "<DK_DESKTOP>", 0);
  ASSERT_NE(p, 0u);
  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(VwQueryObject("<T_AFTER>"), p);
}

TEST_F(ShellObjects, ShadowsStandForTheirObjectAndGoWithIt) {
  HOBJECT prog = VwCreateObject("DKProgram", "Real", "OBJECTID=<T_REAL>;EXENAME=none;", "<DK_DESKTOP>", 0);
  HOBJECT startup = VwCreateObject("DKFolder", "Startup", "OBJECTID=<T_START>;", "<DK_DESKTOP>", 0);
  ASSERT_TRUE(prog && startup);
  HOBJECT shadow = VwCreateObject("DKShadow", "", "SHADOWID=<T_REAL>;", "<T_START>", 0);
  HOBJECT shadow2 = VwCreateObject("DKShadow", "Second", "SHADOWID=C:\\Desktop\\Startup;", "<DK_DESKTOP>", 0);
  ASSERT_TRUE(shadow && shadow2);
  EXPECT_EQ(field(shadow, "title"), "Real") << "an untitled shadow takes its object's title";
  EXPECT_EQ(field(shadow, "class"), "DKShadow");
  // Given as a path, but reported as the id of the folder at that path.
  EXPECT_EQ(field(shadow2, "setup"), "SHADOWID=<T_START>;");
  // Opening a shadow opens what it stands for.
  EXPECT_TRUE(VwOpenObject(shadow2, OPEN_SETTINGS, 0));
  EXPECT_NE(shellLog().find("open " + field(startup, "handle") + " \"Startup\" view 2"), std::string::npos);
  EXPECT_TRUE(VwDestroyObject(prog));
  EXPECT_EQ(info(shadow), "") << "a shadow goes with its object";
  EXPECT_NE(info(shadow2), "");
}

TEST_F(ShellObjects, AShadowCycleOpensNothingAndTheShellGoesOn) {
  HOBJECT prog = VwCreateObject("DKProgram", "Real", "OBJECTID=<T_REAL>;EXENAME=none;", "<DK_DESKTOP>", 0);
  HOBJECT a = VwCreateObject("DKShadow", "A", "OBJECTID=<T_A>;SHADOWID=<T_REAL>;", "<DK_DESKTOP>", 0);
  HOBJECT b = VwCreateObject("DKShadow", "B", "OBJECTID=<T_B>;SHADOWID=<T_A>;", "<DK_DESKTOP>", 0);
  ASSERT_TRUE(prog && a && b);
  // The ring has to be closed by a change: a shadow can be created just for an object that exists,
  // so A first stands for the program, B for A, and then A is turned to B.
  ASSERT_TRUE(VwSetObjectData(a, "SHADOWID=<T_B>;")) << "A and B now stand for each other";
  // A crash could go unnoticed otherwise, because the next call starts a new shell; the same
  // process id shows that this one lived on.
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  EXPECT_FALSE(VwOpenObject(a, OPEN_DEFAULT, 0));
  EXPECT_FALSE(VwOpenObject(b, OPEN_SETTINGS, 0));
  EXPECT_NE(shellLog().find("shadow " + field(a, "handle") + " \"A\": no object at the end of its shadows"),
            std::string::npos)
      << shellLog();
  PID after = 0;
  ASSERT_EQ(VwTestShellPid(&after), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(after, pid) << "the shell still runs";
  // Broken up again, the chain opens its object.
  ASSERT_TRUE(VwSetObjectData(b, "SHADOWID=C:\\Desktop;"));
  // Now A leads to B and B to the desktop, so it is the desktop's handle that is logged.
  EXPECT_TRUE(VwOpenObject(a, OPEN_SETTINGS, 0));
  EXPECT_NE(shellLog().find("open " + field(desktop(), "handle") + " \"Desktop\" view 2"), std::string::npos);
  EXPECT_EQ(field(a, "locks"), "0");
}

TEST_F(ShellObjects, ClassLibrariesAreLoadedWhenTheirClassIsFirstNeeded) {
  EXPECT_EQ(VwCreateObject("ShProbe", "p", "", "<DK_DESKTOP>", 0), 0u) << "not registered";
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  // Registering just records the module name; the library is loaded by the create call below.
  EXPECT_NE(classInfo("ShProbe").find("loaded=0"), std::string::npos);
  EXPECT_EQ(shellLog().find("class ShProbe loaded"), std::string::npos);
  HOBJECT p = VwCreateObject("ShProbe", "Probe One", "OBJECTID=<T_PROBE>;", "<DK_NOWHERE>", 0);
  ASSERT_NE(p, 0u) << shellLog();
  std::string ci = classInfo("ShProbe");
  EXPECT_NE(ci.find("loaded=1"), std::string::npos) << ci;
  EXPECT_NE(ci.find("parent=DKProgram"), std::string::npos) << ci;
  EXPECT_NE(ci.find("title=Program\n"), std::string::npos) << ci;  // its metaclass is its parent's
  std::string log = shellLog();
  size_t loaded = log.find("class ShProbe loaded from SHPROBE");
  size_t init = log.find("probe init Probe One");
  ASSERT_NE(loaded, std::string::npos) << log;
  ASSERT_NE(init, std::string::npos) << log;
  EXPECT_LT(loaded, init);
  EXPECT_TRUE(VwDestroyObject(p));
  EXPECT_NE(shellLog().find("probe free Probe One"), std::string::npos) << "destroy goes through the class";
  EXPECT_TRUE(VwDeregisterObjectClass("ShProbe"));
  EXPECT_FALSE(VwDeregisterObjectClass("ShProbe"));
  EXPECT_FALSE(VwRegisterObjectClass("", "SHPROBE"));
}

TEST_F(ShellObjects, AFaultyClassLibraryFailsTheRequestNotTheShell) {
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  // Two kinds of failure: a module that exists but whose class does not come up, and a module that
  // cannot be loaded. Either one fails its create call and leaves a reason in the log.
  ASSERT_TRUE(VwRegisterObjectClass("ShBroken", "SHPROBE"));
  ASSERT_TRUE(VwRegisterObjectClass("ShGone", "NOSUCHMODULE"));
  EXPECT_EQ(VwCreateObject("ShBroken", "b", "", "<DK_DESKTOP>", 0), 0u);
  EXPECT_EQ(VwCreateObject("ShGone", "g", "", "<DK_DESKTOP>", 0), 0u);
  std::string log = shellLog();
  EXPECT_NE(log.find("ZIMError 20219"), std::string::npos) << log;
  EXPECT_NE(log.find("module NOSUCHMODULE cannot be loaded"), std::string::npos) << log;
  PID same = 0;
  ASSERT_EQ(VwTestShellPid(&same), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(same, pid);
}

TEST_F(ShellObjects, TheShellServesOthersWhileAClassSetupWaits) {
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  HOBJECT waiter = VwCreateObject("ShProbe", "W", "", "<DK_NOWHERE>", 0);
  HOBJECT other = VwCreateObject("ShProbe", "R", "", "<DK_NOWHERE>", 0);
  ASSERT_TRUE(waiter && other);
  BOOL waited = FALSE;
  std::thread t([&] { waited = VwSetObjectData(waiter, "PROBEWAIT=YES;TITLE=Done waiting;"); });
  // Without this the create call could be served before the setup has begun to wait, and the test
  // would prove nothing.
  ASSERT_TRUE(eventually([] { return shellLog().find("probe waiting") != std::string::npos; }));
  // Meanwhile other requests are served.
  HOBJECT made = VwCreateObject("DKProgram", "During", "", "<DK_DESKTOP>", 0);
  EXPECT_NE(made, 0u);
  EXPECT_EQ(field(made, "title"), "During");
  // There is still no release in the log, so the create call was served during the wait and not
  // after it.
  EXPECT_EQ(shellLog().find("probe released"), std::string::npos);
  // The setup of the second object ends the wait of the first, whose request then completes with
  // its new title.
  EXPECT_TRUE(VwSetObjectData(other, "PROBERELEASE=YES;"));
  t.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(field(waiter, "title"), "Done waiting");
}

TEST_F(ShellObjects, TheShellStopsWhileAClassSetupWaits) {
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  HOBJECT waiter = VwCreateObject("ShProbe", "W", "", "<DK_NOWHERE>", 0);
  ASSERT_NE(waiter, 0u);
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  // The result of the call is not checked, since the shell is stopped in the middle of it. Nothing
  // sends PROBERELEASE here, so the stop itself has to end the wait.
  std::thread t([&] { VwSetObjectData(waiter, "PROBEWAIT=YES;"); });
  ASSERT_TRUE(eventually([] { return shellLog().find("probe waiting") != std::string::npos; }));
  // The class's loop takes the quit message; the shell still ends once the setup is done.
  EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  t.join();
  EXPECT_TRUE(processGone(pid));
}

TEST_F(ShellObjects, EndingAnApplicationChecksTheHandle) {
  PID pid = 0;
  ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  EXPECT_FALSE(VwTerminateApp(0));
  EXPECT_FALSE(VwTerminateApp(0x00A00001u));
  EXPECT_NE(shellLog().find("terminate app 0x00A00001: not running"), std::string::npos);
}

}  // namespace

namespace {

// A root whose run directory is too long for a socket path still gets its shell.
TEST(ShellAddress, ARootWithALongPathIsServedToo) {
  const char *tmp = std::getenv("TVX_TEST_TMP");
  std::string base = std::string(tmp ? tmp : "/tmp") + "/" + std::string(90, 'L');
  std::string old = tmp ? tmp : "";
  ::setenv("TVX_TEST_TMP", base.c_str(), 1);
  {
    // Takes its directory from TVX_TEST_TMP when constructed, so the variable can be put back
    // right after. The block ends the root's life before the base directory is deleted.
    tvxtest::EmulatedRoot root;
    ::setenv("TVX_TEST_TMP", old.c_str(), 1);
    // Makes sure that the long path is really tested: 108 is the size of sun_path on Linux, and
    // with a short path a socket file would do.
    ASSERT_GT(root.dir().size() + 19, 108u);
    PID pid = 0;
    ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
    EXPECT_NE(VwQueryObject("<DK_DESKTOP>"), 0u);
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
    EXPECT_TRUE(shtest::processGone(pid));
  }
  if (!tmp) ::unsetenv("TVX_TEST_TMP");
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

}  // namespace

namespace {

// The shell answers only programs of its own user, and programs talk to no shell of another
// user: on the socket file (mode 0600) and on the name in the abstract namespace, which has
// no permissions of its own (used when the root's path is too long for a socket file).
class ShellSocket : public ::testing::Test {
 protected:
  // Runs f in a child process as user uid; its exit status.
  static int asUser(uid_t uid, const std::function<int()> &f) {
    // The child must leave by _exit: if it returned, the copy would go on with the rest of the
    // test run.
    pid_t pid = ::fork();
    if (pid == 0) {
      // The groups go first, as setuid gives up the right to change them. Status 99 differs from
      // the 0 and 1 of ask, so a failed change of user cannot pass for a result.
      if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(99);
      ::_exit(f());
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // 0 when the shell of the root answers a request, 1 when the request goes unanswered.
  static int ask(const std::string &root) {
    // Uses the socket directly and not the Vw calls, so the result depends on the shell's own
    // check and not on one made on the caller's side.
    sockaddr_un addr;
    socklen_t len = tvx::shell::wire::shellAddress(root, addr);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) return 1;
    tvx::shell::wire::Fields reply;
    bool ok =
        tvx::shell::wire::send(fd, {"pid"}) && tvx::shell::wire::recv(fd, reply) && !reply.empty() && reply[0] == "0";
    ::close(fd);
    return ok ? 0 : 1;
  }
  // A root whose socket is a file, or one whose path is too long for that.
  static std::unique_ptr<tvxtest::EmulatedRoot> makeRoot(bool longPath) {
    const char *tmp = std::getenv("TVX_TEST_TMP");
    std::string base = tmp ? tmp : "/tmp/tvx-tests";
    // The 100 letters make the path too long for a socket file. The variable is changed just while
    // the root is constructed, then restored, or unset if it was unset before.
    if (longPath) ::setenv("TVX_TEST_TMP", (base + "/" + std::string(100, 'l')).c_str(), 1);
    auto root = std::make_unique<tvxtest::EmulatedRoot>();
    if (tmp)
      ::setenv("TVX_TEST_TMP", tmp, 1);
    else
      ::unsetenv("TVX_TEST_TMP");
    return root;
  }
  static constexpr uid_t kOther = 65534;
};

TEST_F(ShellSocket, OnlyTheUsersOwnProgramsReachTheShell) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  for (bool longPath : {false, true}) {
    SCOPED_TRACE(longPath ? "abstract name" : "socket file");
    auto root = makeRoot(longPath);
    sockaddr_un addr;
    bool isPath = false;
    tvx::shell::wire::shellAddress(root->dir(), addr, &isPath);
    EXPECT_EQ(isPath, !longPath);
    PID pid = 0;
    ASSERT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));  // starts the shell
    // ask does not start a shell, so one has to run already. The answer to the own user is the
    // control: it shows that address and request are right, and that the 1 for the other user
    // comes from the user id.
    EXPECT_EQ(asUser(::geteuid(), [&] { return ask(root->dir()); }), 0);
    EXPECT_EQ(asUser(kOther, [&] { return ask(root->dir()); }), 1);
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  }
}

TEST_F(ShellSocket, ProgramsTalkToNoShellOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // A long path leads to the abstract name, where no file permission keeps another user from
  // taking the name first.
  auto root = makeRoot(true);
  // Another user holds the root's abstract name first and answers every request.
  int ready[2];
  // The pipe tells the parent when the child is listening. Without that order the call below could
  // start the real shell first, and the child's bind would fail.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t impostor = ::fork();
  if (impostor == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(99);
    sockaddr_un addr;
    socklen_t len = tvx::shell::wire::shellAddress(root->dir(), addr);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(s, 8) != 0) ::_exit(98);
    if (::write(ready[1], "x", 1) != 1) ::_exit(97);
    for (;;) {
      int c = ::accept(s, nullptr, nullptr);
      tvx::shell::wire::Fields req;
      // A well-formed success reply to the request for the process id. A caller that did not look
      // at who answers would return NO_ERROR and 4242.
      if (c >= 0 && tvx::shell::wire::recv(c, req)) tvx::shell::wire::send(c, {"0", "4242"});
      if (c >= 0) ::close(c);
    }
  }
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  PID pid = 0;
  // Both are checked: the call must fail, and the foreign number must not get into pid even so.
  EXPECT_NE(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  EXPECT_NE(pid, 4242u);
  ::kill(impostor, SIGKILL);
  ::waitpid(impostor, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
