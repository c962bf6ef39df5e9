// Test kit: every test runs on its own emulated machine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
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

// An X server for this test process: Xvfb -displayfd, of the size given (1024 x 768 unless
// said) at the depth (24, 16, 15 or 8, a PseudoColor screen), one per size and depth,
// started on the first call for it and killed at exit. With forLayer, DISPLAY names it and TARVEX_DISPLAY=x11 selects
// the X11 driver from then on; the layer picks its driver once per process, so call this before anything uses the
// window system (first thing in a fixture's constructor). Without, the server is only started (for child programs given
// its name). Returns the display name (":5"), or "" with the reason in *error when the server cannot start: tests then
// fail with that reason, never skip.
std::string startXvfb(std::string *error = nullptr, int depth = 24, bool forLayer = true,
                      const std::string &size = "1024x768");

// Reads an 8-bit PNG (RGB, RGBA, grey or palette) into 0x00RRGGBB pels, row by row from
// the bottom row (bottomFirst) or from the top row. False when it cannot be read.
bool readPng(const std::string &path, std::vector<uint32_t> &pels, int32_t &cx, int32_t &cy, bool bottomFirst);
// Writes pels (0x00RRGGBB, bottom row first) as an 8-bit RGB PNG file. False when it cannot.
bool writePng(const std::string &path, const std::vector<uint32_t> &pels, int32_t cx, int32_t cy);

// ---- Golden pictures ----
// A test's golden pictures are the PNG files <name>.png of the folder tvx_golden() gives it
// (TVX_GOLDEN_DIR). expectGolden compares a picture drawn with its golden picture pel for
// pel; a golden picture that is missing or differs fails the test with a message that names
// its file and says what differs, and the picture drawn is left in TVX_GOLDEN_ACTUAL_DIR
// (<build>/golden-actual/<the golden folder's path in the tree>/<name>.png). With
// TVX_UPDATE_GOLDEN=1 nothing is compared: the picture drawn is written as the golden one.
// Failures are reported at the caller's line (file and line default to the call's: the
// compilers' builtins, since one of the two that build the tests lacks std::source_location).

// A picture in a PNG file (as VwTestSavePng writes it); rewriting copies the file.
void expectGolden(const std::string &name, const std::string &png, const char *file = __builtin_FILE(),
                  int line = __builtin_LINE());
// A picture as pels (0x00RRGGBB, bottom row first, cx * cy of them); rewriting encodes them.
void expectGolden(const std::string &name, const std::vector<uint32_t> &pels, int32_t cx, int32_t cy,
                  const char *file = __builtin_FILE(), int line = __builtin_LINE());
// The golden picture's file, "" when the test has no golden folder; for a test that waits
// for a picture to settle on its golden one before it compares.
std::string goldenPath(const std::string &name);
// Whether TVX_UPDATE_GOLDEN=1 asks for the golden pictures to be rewritten.
bool rewritingGoldens();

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
// may not grow past it. The child ignores SIGXFSZ, so a file-size limit set on it later
// (FullDisk) makes its writes fail as on a full disk rather than end it. The process id,
// or -1 when it cannot start.
int startProgram(const std::string &rel, const std::vector<std::string> &args, uint64_t dataLimit = 0);

// A full disk for a running process (the shell, a program from startProgram): while this
// lives the files it writes may not grow past `bytes` (its file-size limit, set from
// outside; the soft limit only, so raising it again needs no privilege).
class FullDisk {
 public:
  FullDisk(int pid, uint64_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk &) = delete;
  FullDisk &operator=(const FullDisk &) = delete;
  bool ok() const { return ok_; }

 private:
  int pid_;
  uint64_t oldSoft_ = 0, oldHard_ = 0;
  bool ok_ = false;
};
// Waits for a child from startProgram: its exit code, 128 + the signal that ended it, or -1
// when it did not end within the time (it is then killed).
int waitProgram(int pid, int seconds = 30);
// A crash trial: forks `children` processes (no core files) that each call step(index)
// over and over, waits until every one has finished its first step, lets them run on for
// delayUs microseconds and kills them all with SIGKILL. True when the kill ended every
// child (none exited or failed to start first). Whatever step() writes to descriptors the
// test opened before stays readable after the call.
bool killWhileRunning(int children, const std::function<void(int)> &step, unsigned delayUs);

// A full-disk trial: runs body in a forked child (no core files) whose files may not grow
// past limit bytes (RLIMIT_FSIZE). A write past it ends the child with SIGXFSZ when
// killed, else fails (EFBIG) and body goes on. The child's wait status (body's return
// value is its exit code), or -1 when it could not start.
int runWithFileLimit(const std::function<int()> &body, uint64_t limit, bool killed);

// Runs a program of the build ("bin/invscan2") as a child through the layer (TxExecPgm),
// with standard input empty and standard output kept (into *out when given); returns its
// whole 16-bit exit code. A start that fails or a child that does not exit fails the test.
int runThroughLayer(const std::string &buildProgram, const std::vector<std::string> &args, std::string *out = nullptr);

// Runs a program with a pseudo-terminal as its standard input, output and error (its
// controlling terminal), the variables of extraEnv added (LC_ALL=C.UTF-8, ...), and
// `input` typed on the terminal; returns what the terminal showed (line ends as the
// terminal makes them, "\r\n") and the exit status.
ChildOutput runOnTerminal(const std::string &program, const std::vector<std::string> &args,
                          const std::vector<std::string> &extraEnv = {}, const std::string &input = "");

// ---- Export lists and imports ----

// A library of the system loaded by module name through the layer (TxLoadModule) for as
// long as the object lives; a failed load fails the test.
class LoadedModule {
 public:
  explicit LoadedModule(const char *name);
  ~LoadedModule();
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;
  unsigned long handle() const { return handle_; }
  // The entry TxQueryProcAddr gives for an ordinal or a name, or null.
  void *byOrdinal(uint32_t ordinal) const;
  void *byName(const char *name) const;
  // The host path the layer loaded it from.
  std::string path() const;

 private:
  unsigned long handle_ = 0;
};

// An export as a test links it: ordinal, name and the function's (or data's) address.
struct LinkedExport {
  uint32_t ordinal;
  const char *name;
  void *linked;
};

// Checks that the layer's module loader (TxQueryProcAddr) finds each export of a module
// by its ordinal and by its name, at the address the test links.
void expectLoaderFinds(unsigned long hmod, const std::vector<LinkedExport> &exports);

// One entry of a library's export table (tvx_exports): what TxQueryProcAddr finds.
struct ExportEntry {
  uint32_t ordinal = 0;
  std::string name;
  void *address = nullptr;
};

// The export table of the shared library at a host path, in table order. The library is
// loaded with the host's loader for the call; a library without a table gives nothing.
std::vector<ExportEntry> exportTable(const std::string &libraryPath);

// The same as name -> ordinal (a name or ordinal twice fails the test).
std::map<std::string, uint32_t> exportOrdinals(const std::string &libraryPath);

// Checks that the library exports exactly these (ordinal, name) pairs, each at the
// address of the library's dynamic symbol of that name.
void expectExports(const std::string &libraryPath, const std::vector<std::pair<uint32_t, std::string>> &want);

// Whether the shared library at a host path makes a symbol visible (loaded for the call).
bool exposesSymbol(const std::string &libraryPath, const std::string &symbol);

// The undefined dynamic symbols of a 64-bit ELF program or library: what it imports.
std::set<std::string> importsOf(const std::string &elfPath);

// Runs the REXX interpreter (Regina) on a program file through runWithBuildLibs, so it
// finds the system's function libraries as a user's interpreter does. In a sanitized build
// the sanitizer runtime is preloaded: the interpreter is not instrumented.
ChildOutput runRegina(const std::string &script, const std::vector<std::string> &extraEnv = {},
                      bool mergeStderr = false, const std::vector<std::string> &drop = {});

}  // namespace tvxtest
