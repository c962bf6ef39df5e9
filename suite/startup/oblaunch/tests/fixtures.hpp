// Shared fixtures of the start-up opener's tests: a desktop whose shell runs as a process of
// its own, with program objects that record their start, folders, shadows and the OBLAUNCH
// server object; what the shell opened, read from its log in order.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tvxtest.hpp"

namespace launchtest {

// A value escaped for a setup string.
std::string escaped(const std::string &value);
// The shell's log so far.
std::string shellLog();
// One "key=value" line of an object's test info ("<none>" when missing).
std::string field(HOBJECT h, const std::string &key);
// How often a text occurs in another.
size_t count(const std::string &text, const std::string &what);
// Waits (real time, at most 20 s) until the condition holds: for what another process does.
template <typename F>
bool eventually(F f) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// An association filter that marks a program as needing TCP/IP.
inline constexpr const char kTcpipFilter[] = "*.URL,TCPIP";

// The objects of one emulated machine's desktop, each known by a label. Make it after the
// test's EmulatedRoot (whose tarvex.conf the shell reads when it starts); it stops the shell
// when it goes.
class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop &) = delete;
  Desktop &operator=(const Desktop &) = delete;

  // A program object with the object id "<label>" that writes C:\REC\<label>.txt when it
  // starts. location: an object id ("<label>" of a folder made here) or a path; extra: more
  // setup ("ASSOCFILTER=...;", another OBJECTID).
  HOBJECT program(const std::string &label, const std::string &title, const std::string &location = "<DK_DESKTOP>",
                  const std::string &extra = "");
  // The same with an association filter that holds "TCPIP".
  HOBJECT tcpProgram(const std::string &label, const std::string &title, const std::string &location = "<DK_DESKTOP>",
                     const std::string &extra = "");
  // A folder (class DKFolder, or another folder class) with the object id "<label>".
  HOBJECT folder(const std::string &label, const std::string &title, const std::string &location = "<DK_DESKTOP>",
                 const char *cls = "DKFolder");
  // A shadow of the object with that id or path.
  HOBJECT shadow(const std::string &label, const std::string &title, const std::string &target,
                 const std::string &location = "<DK_DESKTOP>");
  // Registers the OBLAUNCH class and makes the server object, as runitems does.
  HOBJECT server();
  // Applies a setup string to the server object.
  BOOL request(const std::string &setup);

  // What the shell opened, in order: the label of each program started, and "<label> view
  // N" for every other object opened (settings views of programs included).
  std::vector<std::string> opens() const;
  // The labelled objects (the desktop is "Desktop") that are still locked, as "label=N".
  std::vector<std::string> locked() const;
  // Whether the program with that label has started (its record file exists).
  bool started(const std::string &label) const;
  HOBJECT handle(const std::string &label) const;
  void name(HOBJECT h, const std::string &label) { labels_[h] = label; }

 private:
  std::string labelOf(HOBJECT h) const;
  std::map<HOBJECT, std::string> labels_;
};

// A program of the build run through the layer without waiting for it (its output goes to
// the test's); wait() gives its whole exit code.
class Started {
 public:
  Started(const std::string &buildProgram, const std::vector<std::string> &args);
  ~Started();
  Started(const Started &) = delete;
  Started &operator=(const Started &) = delete;
  int wait();

 private:
  PID pid_ = 0;
  bool waited_ = false;
};

}  // namespace launchtest
