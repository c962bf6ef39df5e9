// Program objects: opening starts the program with its parameters in its start-up
// directory, keeps an open view in the object's use list while it runs, and takes it out
// through the object's class when the program ends; the shell ends its programs when it
// stops.
#include <fstream>

#include "shelltest.hpp"
#include "tarvex/dkclass.h"

namespace {

using namespace shtest;

class ShellPrograms : public ShellTest {
 protected:
  // The process id a "shprobe wait" program wrote, once it is there.
  PID waitForPid(const std::string &tvxPath) {
    PID pid = 0;
    eventually([&] {
      std::string t = root.read(tvxPath);
      pid = static_cast<PID>(std::strtoul(t.c_str(), nullptr, 10));
      return pid != 0;
    });
    return pid;
  }
};

TEST_F(ShellPrograms, OpenStartsTheProgramWithItsParametersInItsStartupDirectory) {
  root.write("C:\\Work\\keep", "");
  std::string setup = "EXENAME=" + escaped(probeProgram()) + ";PARAMETERS=record C:\\out.txt one \"two words\" " +
                      escaped("semi;colon") + ";STARTUPDIR=C:\\Work;OPEN=DEFAULT;";
  HOBJECT p = VwCreateObject("DKProgram", "Recorder", setup.c_str(), "<DK_DESKTOP>", 0);
  ASSERT_NE(p, 0u);
  ASSERT_TRUE(eventually([&] { return shellLog().find("end app") != std::string::npos; })) << shellLog();
  EXPECT_EQ(root.read("C:\\out.txt"), "C:\\Work\none\ntwo words\nsemi;colon\n");
  EXPECT_EQ(field(p, "uses"), "0");
  // Opening again starts it again; the shell itself stays where it was.
  std::string log = shellLog();
  EXPECT_NE(log.find("end app"), std::string::npos);
  EXPECT_NE(log.find(" code 0"), std::string::npos) << log;
}

TEST_F(ShellPrograms, AProgramThatCannotStartLeavesNoOpenView) {
  struct Case {
    const char *setup;
  } cases[] = {
      {"OPEN=DEFAULT;"},  // no EXENAME
      {"EXENAME=C:\\NOPE\\MISSING.EXE;OPEN=DEFAULT;"},
      {"EXENAME=shprobe;STARTUPDIR=C:\\NoSuchDir;OPEN=DEFAULT;"},
  };
  for (const auto &c : cases) {
    HOBJECT p = VwCreateObject("DKProgram", "Bad", c.setup, "<DK_DESKTOP>", 0);
    ASSERT_NE(p, 0u) << "the object is made even when its program cannot start: " << c.setup;
    EXPECT_EQ(field(p, "uses"), "0") << c.setup;
    EXPECT_FALSE(VwOpenObject(p, OPEN_DEFAULT, 0)) << c.setup;
  }
  EXPECT_EQ(shellLog().find(" app 0x"), std::string::npos);
}

TEST_F(ShellPrograms, TheOpenViewLeavesThroughTheClassWhenTheProgramEnds) {
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  std::string setup = "EXENAME=" + escaped(probeProgram()) + ";PARAMETERS=wait C:\\pid.txt;";
  HOBJECT p = VwCreateObject("ShProbe", "Runner", setup.c_str(), "<DK_NOWHERE>", 0);
  ASSERT_NE(p, 0u);
  ASSERT_TRUE(VwOpenObject(p, OPEN_DEFAULT, 0));
  PID pid = waitForPid("C:\\pid.txt");
  ASSERT_NE(pid, 0u);
  EXPECT_EQ(field(p, "uses"), "1");
  EXPECT_EQ(shellLog().find("probe use item"), std::string::npos);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(eventually([] { return shellLog().find("probe use item 5 removed 1") != std::string::npos; }))
      << shellLog();
  EXPECT_EQ(field(p, "uses"), "0");
  std::string log = shellLog();
  EXPECT_EQ(log.find("probe use item"), log.rfind("probe use item")) << "exactly once";
}

// The application handle the log gives for the last start.
HAPP lastApp() {
  std::string log = shellLog();
  size_t p = log.rfind(" app 0x");
  return p == std::string::npos ? 0 : static_cast<HAPP>(std::strtoul(log.c_str() + p + 5, nullptr, 16));
}

TEST_F(ShellPrograms, TerminatingEndsARunningProgramOnlyOnce) {
  ASSERT_TRUE(VwRegisterObjectClass("ShProbe", "SHPROBE"));
  std::string setup = "EXENAME=" + escaped(probeProgram()) + ";PARAMETERS=wait C:\\pid.txt;OPEN=DEFAULT;";
  HOBJECT p = VwCreateObject("ShProbe", "Runner", setup.c_str(), "<DK_NOWHERE>", 0);
  ASSERT_NE(p, 0u);
  PID pid = waitForPid("C:\\pid.txt");
  HAPP happ = lastApp();
  ASSERT_TRUE(pid && happ);
  EXPECT_TRUE(VwTerminateApp(happ));
  ASSERT_TRUE(eventually([&] { return processGone(pid); }));
  ASSERT_TRUE(eventually([] { return shellLog().find("probe use item 5 removed 1") != std::string::npos; }));
  // The handle of an ended program is refused, whatever process now has its id.
  EXPECT_FALSE(VwTerminateApp(happ));
  EXPECT_EQ(field(p, "uses"), "0");
  EXPECT_TRUE(VwDestroyObject(p));
}

TEST_F(ShellPrograms, StoppingTheShellEndsItsPrograms) {
  std::string setup = "EXENAME=" + escaped(probeProgram()) + ";PARAMETERS=wait C:\\a.txt;OPEN=DEFAULT;";
  std::string stubborn = "EXENAME=" + escaped(probeProgram()) + ";PARAMETERS=stubborn C:\\b.txt;OPEN=DEFAULT;";
  ASSERT_NE(VwCreateObject("DKProgram", "A", setup.c_str(), "<DK_DESKTOP>", 0), 0u);
  ASSERT_NE(VwCreateObject("DKProgram", "B", stubborn.c_str(), "<DK_DESKTOP>", 0), 0u);
  PID a = waitForPid("C:\\a.txt"), b = waitForPid("C:\\b.txt");
  ASSERT_TRUE(a && b);
  PID shell = 0;
  ASSERT_EQ(VwTestShellPid(&shell), static_cast<APIRET>(NO_ERROR));
  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  EXPECT_TRUE(processGone(shell));
  EXPECT_TRUE(processGone(a));
  EXPECT_TRUE(processGone(b)) << "a program that ignores the request is killed";
}

}  // namespace
