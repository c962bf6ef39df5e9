/*
 * Drives the shell for the OBLAUNCH tests and reads back what it did. Desktop creates objects
 * through setup strings and remembers each handle under a short label; requests go to the server
 * object, which is made when it does not exist yet. Results come from the shell's log and object
 * information, both plain text, with handles turned back into labels so that tests can compare
 * short names. Programs made here run a probe with a record file named after their label, which is
 * how a start is seen from outside the shell. Started looks after a separate child process and
 * ends it at the latest when it goes out of scope.
 */
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "startup/launchsetup.h"
#include "tarvex/vwobjtest.h"

namespace launchtest {

namespace launch = startup::launch;

// The first call only asks for the size, which includes the NUL. That NUL is dropped at the end,
// since otherwise it would sit in the middle of the setup string the result is joined into.
std::string escaped(const std::string &value) {
  std::string out(VwEscapeSetupValue(value.c_str(), nullptr, 0), '\0');
  VwEscapeSetupValue(value.c_str(), out.data(), static_cast<ULONG>(out.size()));
  out.pop_back();
  return out;
}

std::string shellLog() {
  ULONG need = 0;
  VwTestQueryShellLog(nullptr, 0, &need);
  // The shell may write more between the two calls, so 64 KB are added to the size just reported.
  // Returning c_str() cuts the unused rest off.
  std::string buf(need + 65536, '\0');
  if (VwTestQueryShellLog(buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR) return "";
  return buf.c_str();
}

std::string field(HOBJECT h, const std::string &key) {
  char buf[8192];
  ULONG need = 0;
  if (VwTestQueryObjectInfo(h, buf, sizeof buf, &need) != NO_ERROR) return "<none>";
  // The newline put in front lets the first line match like the others, and keeps a key from
  // matching the tail of a longer one.
  std::string text = std::string("\n") + buf;
  size_t p = text.find("\n" + key + "=");
  if (p == std::string::npos) return "<none>";
  p += key.size() + 2;
  // Without a closing newline the length becomes huge, and substr then takes the text up to its
  // end.
  return text.substr(p, text.find('\n', p) - p);
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  // Matches do not overlap: "aa" is counted twice in "aaaa". The searched text must not be empty,
  // or the position would never advance.
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

Desktop::Desktop() {
  TxCreateDir("C:\\REC");
  if (HOBJECT desk = VwQueryObject("<DK_DESKTOP>")) labels_[desk] = "Desktop";
}

// A shell that does not stop properly fails the test that used it.
Desktop::~Desktop() { EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR)); }

HOBJECT Desktop::program(const std::string &label, const std::string &title, const std::string &location,
                         const std::string &extra) {
  // The label serves as object id, record file name and map entry, so it must be unique within a
  // desktop; CO_FAILIFEXISTS turns a second use into a failure. Path and parameters are escaped
  // because they are values inside a setup string, while extra is added as it stands and must
  // already be in setup form.
  std::string setup = "OBJECTID=<" + label + ">;EXENAME=" + escaped(tvxtest::buildPath("tests/shprobe")) +
                      ";PARAMETERS=" + escaped("record C:\\REC\\" + label + ".txt") + ";" + extra;
  HOBJECT h = VwCreateObject("DKProgram", title.c_str(), setup.c_str(), location.c_str(), CO_FAILIFEXISTS);
  EXPECT_NE(h, 0u) << "program " << label;
  labels_[h] = label;
  return h;
}

HOBJECT Desktop::tcpProgram(const std::string &label, const std::string &title, const std::string &location,
                            const std::string &extra) {
  return program(label, title, location, std::string("ASSOCFILTER=") + kTcpipFilter + ";" + extra);
}

HOBJECT Desktop::folder(const std::string &label, const std::string &title, const std::string &location,
                        const char *cls) {
  std::string setup = "OBJECTID=<" + label + ">;";
  HOBJECT h = VwCreateObject(cls, title.c_str(), setup.c_str(), location.c_str(), CO_FAILIFEXISTS);
  EXPECT_NE(h, 0u) << "folder " << label;
  labels_[h] = label;
  return h;
}

HOBJECT Desktop::shadow(const std::string &label, const std::string &title, const std::string &target,
                        const std::string &location) {
  // The target is passed on as given, without the angle brackets that the label gets here.
  std::string setup = "OBJECTID=<" + label + ">;SHADOWID=" + escaped(target) + ";";
  HOBJECT h = VwCreateObject("DKShadow", title.c_str(), setup.c_str(), location.c_str(), CO_FAILIFEXISTS);
  EXPECT_NE(h, 0u) << "shadow " << label;
  labels_[h] = label;
  return h;
}

HOBJECT Desktop::server() {
  EXPECT_TRUE(VwRegisterObjectClass(launch::kClassName, launch::kModuleName));
  HOBJECT h = VwCreateObject(launch::kClassName, launch::kServerTitle, launch::kServerSetup, launch::kServerLocation,
                             CO_REPLACEIFEXISTS);
  EXPECT_NE(h, 0u) << shellLog();
  labels_[h] = "Server";
  return h;
}

// The result is what the class's setup returns, hence the parent's answer; it does not tell
// whether anything was found or opened. Making the server runs a setup of its own, which also
// shows in the trace.
BOOL Desktop::request(const std::string &setup) {
  HOBJECT h = VwQueryObject(launch::kServerId);
  if (!h) h = server();
  return VwSetObjectData(h, setup.c_str());
}

// Handles without a label come out in hex, so an object no test created is still recognisable in a
// failed comparison.
std::string Desktop::labelOf(HOBJECT h) const {
  auto it = labels_.find(h);
  if (it != labels_.end()) return it->second;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", h);
  return buf;
}

// Keeps the order of the log. A program start yields the bare label, any other open the label with
// its view, so "open 0x12 view 3" becomes "F view 3" if 0x12 is labelled F. The offsets 6 and 5
// skip "start " and "open "; strtoul accepts the 0x and stops at the blank.
std::vector<std::string> Desktop::opens() const {
  std::vector<std::string> out;
  std::istringstream in(shellLog());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("start 0x", 0) == 0 && line.find(" app ") != std::string::npos) {
      out.push_back(labelOf(static_cast<HOBJECT>(std::strtoul(line.c_str() + 6, nullptr, 16))));
    } else if (line.rfind("open 0x", 0) == 0) {
      size_t view = line.rfind(" view ");
      out.push_back(labelOf(static_cast<HOBJECT>(std::strtoul(line.c_str() + 5, nullptr, 16))) +
                    (view == std::string::npos ? "" : line.substr(view)));
    }
  }
  return out;
}

// An empty result means that no labelled object is still locked, so each list the class built has
// given its locks back.
std::vector<std::string> Desktop::locked() const {
  std::vector<std::string> out;
  for (const auto &[h, label] : labels_) {
    std::string locks = field(h, "locks");
    if (locks != "0" && locks != "<none>") out.push_back(label + "=" + locks);
  }
  return out;
}

// Only the existence of the record file counts, at the path program() handed to the probe.
bool Desktop::started(const std::string &label) const {
  FILESTATUS3 fs{};
  std::string path = "C:\\REC\\" + label + ".txt";
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR;
}

HOBJECT Desktop::handle(const std::string &label) const {
  for (const auto &[h, l] : labels_)
    if (l == label) return h;
  return 0;
}

Started::Started(const std::string &buildProgram, const std::vector<std::string> &args) {
  std::string program = tvxtest::buildPath(buildProgram);
  // The child gets its bare file name as first argument, while the full path goes to TxExecPgm
  // separately.
  std::string name = program.substr(program.find_last_of('/') + 1);
  std::vector<const char *> argv{name.c_str()};
  for (const auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  RESULTCODES res{};
  char fail[260] = {};
  EXPECT_EQ(TxExecPgm(fail, sizeof fail, EXEC_ASYNCRESULT, argv.data(), nullptr, &res, program.c_str()),
            static_cast<APIRET>(NO_ERROR))
      << fail;
  // For an asynchronous start this field carries the child's process id. While it is 0, wait() and
  // the destructor do nothing.
  pid_ = static_cast<PID>(res.codeTerminate);
}

Started::~Started() {
  if (pid_ && !waited_) {
    // Killing alone is not enough: the wait that follows collects the ended child.
    TxKillProcess(0, pid_);
    wait();
  }
}

int Started::wait() {
  if (!pid_ || waited_) return -1;
  // Set before the call, so a failed wait is not repeated and the destructor no longer kills by
  // this id.
  waited_ = true;
  RESULTCODES res{};
  PID ended = 0;
  if (TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, pid_) != NO_ERROR) return -1;
  // Only a normal exit has a usable exit code; a child that was killed or crashed gives -1.
  return res.codeTerminate == TC_EXIT ? static_cast<int>(res.codeResult) : -1;
}

}  // namespace launchtest
