// Test kit: every test runs on its own emulated machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvxtest {

// Makes a fresh emulation root (drive C: with C:\TVX, an optional tarvex.conf), points
// TARVEX_ROOT at it, pins the clock (TARVEX_CLOCK) and TZ=UTC, makes C:\ the current
// directory (host cwd too) and reinitialises the layer. The destructor restores the
// environment and removes the root unless TVX_KEEP_ROOTS is set.
class EmulatedRoot {
 public:
  explicit EmulatedRoot(const std::string &conf = "", const std::string &clock = "2001-02-03T04:05:06");
  ~EmulatedRoot();
  EmulatedRoot(const EmulatedRoot &) = delete;
  EmulatedRoot &operator=(const EmulatedRoot &) = delete;

  const std::string &dir() const { return dir_; }
  // Host path of drive X: (made on demand).
  std::string drive(char letter) const;
  // Host path of a platform path "X:\A\B" (no case folding: as written).
  std::string host(const std::string &tvxPath) const;
  // Writes (creating directories) or reads a file by platform path, bytes unchanged.
  void write(const std::string &tvxPath, const std::string &bytes) const;
  std::string read(const std::string &tvxPath) const;
  bool exists(const std::string &tvxPath) const;
  // Appends lines to tarvex.conf and reinitialises the layer.
  void conf(const std::string &lines) const;

 private:
  std::string dir_;
  std::string oldRoot_, oldClock_, oldCwd_;
  bool hadRoot_ = false, hadClock_ = false;
};

// Path of a program or library of the build tree (TVX_BUILD_DIR): "bin/invscan2".
std::string buildPath(const std::string &rel);

// Reads an 8-bit PNG (RGB, RGBA, grey or palette) into 0x00RRGGBB pels, row by row from
// the bottom row (bottomFirst) or from the top row. False when it cannot be read.
bool readPng(const std::string &path, std::vector<uint32_t> &pels, int32_t &cx, int32_t &cy, bool bottomFirst);

// Runs a host program (an outside tool such as the REXX interpreter) as a child process
// with the build's lib directory as the loader's path, and collects its standard output
// (and standard error with mergeStderr). preload (may be null) is put in LD_PRELOAD; the
// variables named in drop are removed from the child's environment, extraEnv is added.
struct ChildOutput {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
};
ChildOutput runWithBuildLibs(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &extraEnv = {}, const char *preload = nullptr,
                             bool mergeStderr = false, const std::vector<std::string> &drop = {});

// Starts a program of the build tree ("bin/globe") as a child process that runs on in the
// background with the test's environment (its emulation root and clock). With a limit
// (bytes, 0 = none) the child's data segment and private writable mappings (RLIMIT_DATA)
// may not grow past it. The process id, or -1 when it cannot start.
int startProgram(const std::string &rel, const std::vector<std::string> &args, uint64_t dataLimit = 0);
// Waits for a child from startProgram: its exit code, 128 + the signal that ended it, or -1
// when it did not end within the time (it is then killed).
int waitProgram(int pid, int seconds = 30);

}  // namespace tvxtest
