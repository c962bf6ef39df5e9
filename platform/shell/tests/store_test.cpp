// The object store on a full disk and across kills of the shell: a request is answered
// with success only once its change is stored, a change that cannot be stored is refused
// and undone, and every object confirmed before is there after a restart.
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "shelltest.hpp"

namespace {

using namespace shtest;

using tvxtest::FullDisk;

PID shellPid() {
  PID pid = 0;
  EXPECT_EQ(VwTestShellPid(&pid), static_cast<APIRET>(NO_ERROR));
  return pid;
}

std::string title(const char *path) {
  char ea[300];
  ULONG cb = sizeof ea;
  if (TxQueryPathEA(path, ".LONGNAME", ea, &cb) != NO_ERROR || cb < 4) return "";
  return std::string(ea + 4, cb - 4);
}

class ShellStore : public ShellTest {};

TEST_F(ShellStore, ChangesThatCannotBeStoredAreRefusedAndUndone) {
  HOBJECT folder = VwCreateObject("DKFolder", "Keep", "OBJECTID=<S_KEEP>;", "<DK_DESKTOP>", 0);
  HOBJECT prog = VwCreateObject("DKProgram", "Prog", "OBJECTID=<S_PROG>;EXENAME=A.EXE;", "<S_KEEP>", 0);
  HOBJECT shadow = VwCreateObject("DKShadow", "", "SHADOWID=<S_PROG>;", "<DK_DESKTOP>", 0);
  ASSERT_TRUE(folder && prog && shadow);
  const std::vector<HOBJECT> objects{folder, prog, shadow};
  std::vector<std::string> before;
  for (HOBJECT h : objects) before.push_back(info(h));
  const std::vector<HOBJECT> onDesktop = contents(desktop());
  PID pid = shellPid();
  {
    FullDisk full(pid, 64);
    ASSERT_TRUE(full.ok());
    struct Case {
      const char *what;
      std::function<bool()> request;  // true when the request reported success
    } cases[] = {
        {"a new object", [] { return VwCreateObject("DKProgram", "New", "OBJECTID=<S_NEW>;", "<DK_DESKTOP>", 0); }},
        {"a new folder", [] { return VwCreateObject("DKFolder", "Made", "", "<DK_DESKTOP>", 0); }},
        {"new data", [&] { return VwSetObjectData(prog, "EXENAME=B.EXE;PARAMETERS=x;") != FALSE; }},
        {"a new title", [&] { return VwSetObjectData(folder, "TITLE=Renamed;") != FALSE; }},
        {"an update",
         [] {
           return VwCreateObject("DKProgram", "Updated", "OBJECTID=<S_PROG>;MINIMIZED=YES;", "<S_KEEP>",
                                 CO_UPDATEIFEXISTS);
         }},
        {"a replacement",
         [] { return VwCreateObject("DKProgram", "Other", "OBJECTID=<S_PROG>;", "<S_KEEP>", CO_REPLACEIFEXISTS); }},
        {"destroying an object", [&] { return VwDestroyObject(prog) != FALSE; }},
        {"destroying a folder", [&] { return VwDestroyObject(folder) != FALSE; }},
        {"a class", [] { return VwRegisterObjectClass("ShStoreClass", "NOMODULE") != FALSE; }},
    };
    for (const Case &c : cases) {
      EXPECT_FALSE(c.request()) << c.what;
      // Nothing changed, in the shell's memory or on disk.
      for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(info(objects[i]), before[i]) << c.what;
      EXPECT_EQ(contents(desktop()), onDesktop) << c.what;
      EXPECT_EQ(VwQueryObject("<S_NEW>"), 0u) << c.what;
      EXPECT_FALSE(root.exists("C:\\Desktop\\Made")) << c.what;
      EXPECT_EQ(title("C:\\Desktop\\Keep"), "Keep") << c.what;
      EXPECT_EQ(classInfo("ShStoreClass"), "") << c.what;
    }
    EXPECT_EQ(shellPid(), pid) << "the shell went on";
    EXPECT_NE(shellLog().find("cannot write the object store"), std::string::npos);
  }
  // With room again the next change is stored, and a restart finds what was confirmed.
  ASSERT_TRUE(VwSetObjectData(prog, "PARAMETERS=y;"));
  std::string progAfter = info(prog);
  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(info(folder), before[0]);
  EXPECT_EQ(info(prog), progAfter);
  EXPECT_NE(progAfter.find("setup=EXENAME=A.EXE;PARAMETERS=y;\n"), std::string::npos) << progAfter;
  EXPECT_EQ(info(shadow), before[2]);
  EXPECT_EQ(VwQueryObject("<S_NEW>"), 0u);
}

// The trial: objects made until the disk is full (at a size chosen at random, seeded).
// Every object confirmed is there after a restart; the refused ones are not.
TEST_F(ShellStore, ObjectsConfirmedBeforeTheDiskFilledAreKept) {
  std::mt19937 rng(38);
  for (int round = 0; round < 3; ++round) {
    PID pid = shellPid();
    size_t stored = std::filesystem::file_size(root.dir() + "/shell/desktop.db");
    FullDisk full(pid, stored + 500 + rng() % 3000);
    ASSERT_TRUE(full.ok());
    std::vector<std::pair<HOBJECT, std::string>> confirmed;
    std::vector<std::string> refused;
    for (int i = 0; refused.size() < 3 && i < 400; ++i) {
      std::string id = "<S_" + std::to_string(round) + "_" + std::to_string(i) + ">";
      std::string setup = "OBJECTID=" + id + ";PARAMETERS=" + std::string(rng() % 200, 'p') + ";";
      HOBJECT h = VwCreateObject("DKProgram", id.c_str(), setup.c_str(), "<DK_DESKTOP>", 0);
      if (h)
        confirmed.emplace_back(h, info(h));
      else
        refused.push_back(id);
    }
    ASSERT_EQ(refused.size(), 3u) << "the disk never filled";
    EXPECT_FALSE(confirmed.empty());
    for (const auto &id : refused) EXPECT_EQ(VwQueryObject(id.c_str()), 0u) << id;
    ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
    for (const auto &[h, text] : confirmed) EXPECT_EQ(info(h), text) << "round " << round;
    for (const auto &id : refused) EXPECT_EQ(VwQueryObject(id.c_str()), 0u) << id;
    // Room for the next round.
    for (const auto &[h, text] : confirmed) ASSERT_TRUE(VwDestroyObject(h));
  }
}

// The trial: clients make, change and destroy objects while the shell is killed at random
// moments (seeded); the next request starts a new shell. Whatever was confirmed holds.
TEST_F(ShellStore, KillsOfTheShellLoseNothingConfirmed) {
  std::mt19937 rng(38);
  struct Client {
    std::map<HOBJECT, int> confirmed;  // object -> its last confirmed PARAMETERS
    std::vector<HOBJECT> destroyed;
  };
  std::vector<Client> clients(4);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients.size(); ++c)
    threads.emplace_back([&, c] {
      Client &me = clients[c];
      std::mt19937 crng(static_cast<unsigned>(100 + c));
      for (int i = 0; !stop; ++i) {
        std::string id = "<K" + std::to_string(c) + "_" + std::to_string(i) + ">";
        HOBJECT h =
            VwCreateObject("DKProgram", id.c_str(), ("OBJECTID=" + id + ";PARAMETERS=0;").c_str(), "<DK_DESKTOP>", 0);
        if (h) me.confirmed[h] = 0;
        if (me.confirmed.empty()) continue;
        auto it = me.confirmed.begin();
        std::advance(it, static_cast<long>(crng() % me.confirmed.size()));
        if (crng() % 4 == 0) {
          // Refused or not, it is not the client's any more: a kill may have cut off the
          // answer to a destroy that was done.
          if (VwDestroyObject(it->first)) me.destroyed.push_back(it->first);
          me.confirmed.erase(it);
        } else if (VwSetObjectData(it->first, ("PARAMETERS=" + std::to_string(it->second + 1) + ";").c_str())) {
          ++it->second;
        }
      }
    });
  for (int kill = 0; kill < 5; ++kill) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 80));
    PID pid = shellPid();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(
        eventually([&] { return processGone(pid) || ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) > 0; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto &t : threads) t.join();
  ASSERT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  size_t kept = 0;
  for (const Client &me : clients) {
    for (const auto &[h, value] : me.confirmed) {
      std::string setup = field(h, "setup");
      ASSERT_EQ(setup.rfind("PARAMETERS=", 0), 0u) << h << ": " << setup;
      // A change whose answer a kill cut off may be stored too: never less than confirmed.
      EXPECT_GE(std::atoi(setup.c_str() + 11), value) << h;
      ++kept;
    }
    for (HOBJECT h : me.destroyed) EXPECT_EQ(info(h), "") << h;
  }
  EXPECT_GT(kept, 0u);
}

}  // namespace
