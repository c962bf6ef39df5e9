// Shared fixture of the shell's process tests: an emulated machine whose shell runs as a
// process of its own, the test class library on TARVEX_LIBPATH, and readers for what the
// shell reports through its test interface.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vwobj.h"
#include "tarvex/vwobjtest.h"
#include "tvxtest.hpp"

namespace shtest {

inline std::string info(HOBJECT h) {
  char buf[8192];
  ULONG need = 0;
  if (VwTestQueryObjectInfo(h, buf, sizeof buf, &need) != NO_ERROR) return "";
  return buf;
}

// One "key=value" line of an object's info.
inline std::string field(HOBJECT h, const std::string &key) {
  std::string text = "\n" + info(h);
  size_t p = text.find("\n" + key + "=");
  if (p == std::string::npos) return "<none>";
  p += key.size() + 2;
  return text.substr(p, text.find('\n', p) - p);
}

inline std::string shellLog() {
  ULONG need = 0;
  VwTestQueryShellLog(nullptr, 0, &need);
  std::string buf(need + 4096, '\0');
  if (VwTestQueryShellLog(buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR) return "";
  return buf.c_str();
}

inline std::vector<HOBJECT> contents(HOBJECT folder) {
  HOBJECT h[256];
  ULONG n = 0;
  if (VwTestListFolder(folder, h, 256, &n) != NO_ERROR) return {};
  return std::vector<HOBJECT>(h, h + std::min<ULONG>(n, 256));
}

inline std::string classInfo(const char *cls) {
  char buf[2048];
  ULONG need = 0;
  return VwTestQueryClassInfo(cls, buf, sizeof buf, &need) == NO_ERROR ? buf : "";
}

// Waits (real time, at most 15 s) until the condition holds.
template <typename F>
bool eventually(F f) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool processGone(PID pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

inline std::string probeProgram() { return tvxtest::buildPath("tests/shprobe"); }

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { ::setenv("TARVEX_LIBPATH", tvxtest::buildPath("tests/modules").c_str(), 1); }
  ~ShellTest() override {
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
    ::unsetenv("TARVEX_LIBPATH");
  }
  HOBJECT desktop() { return VwQueryObject("<DK_DESKTOP>"); }
  std::string escaped(const std::string &v) {
    std::string out(VwEscapeSetupValue(v.c_str(), nullptr, 0), '\0');
    VwEscapeSetupValue(v.c_str(), out.data(), static_cast<ULONG>(out.size()));
    out.pop_back();
    return out;
  }

  tvxtest::EmulatedRoot root;
};

}  // namespace shtest
