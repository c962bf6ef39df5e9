// Run settings of the inventory program: set once by the option parser, read by the
// fingerprint, the matching and the database service.
#pragma once

#include <cstdio>
#include <string>

namespace inv {

// Longest report name the program keeps (characters, without the terminator).
inline constexpr size_t REPORT_NAME_MAX = 255;
// Longest platform path (characters, without the terminator).
inline constexpr size_t PATH_MAX_CHARS = 259;

struct RunSettings {
  bool compareName = false;    // /C:F
  bool compareSize = false;    // /C:S
  bool compareType = false;    // /C:T
  bool allFiles = false;       // /ALL
  bool verbose = false;        // /V
  bool dropMissing = false;    // /E
  bool oneQueueEntry = false;  // /M

  FILE *dict = nullptr;     // /I:, read
  FILE *report = nullptr;   // /R:, else standard output
  FILE *newDict = nullptr;  // /N:, else the default name
  FILE *log = nullptr;      // /L:, else standard output

  std::string reportName;      // as given after /R: (upper-cased), empty when none
  std::string reportDir;       // the report name up to its last backslash
  std::string defaultNewDict;  // dictionary base name cut at its last "." plus ".new"
  std::string dictName;
  std::string newDictName;
  std::string logName;
};

// The console the program talks to: standard output, standard error and the key wait of
// the usage text (none: the platform's key wait). Tests replace them; they survive
// ResetSettings.
struct Console {
  FILE *out = stdout;
  FILE *err = stderr;
  void (*waitKey)() = nullptr;
};

RunSettings &Settings();
Console &TheConsole();

// Closes every file the settings hold (never the console's streams) and clears them.
void ResetSettings();

// Writes to the log stream (the console's standard output while no log is open).
void Log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace inv
