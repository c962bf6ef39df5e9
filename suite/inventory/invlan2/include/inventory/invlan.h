// The network inventory launcher invlan2: runs the inventory program on a client of the
// suite and puts the report and the log where the suite's administrators collect them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tvxdefs.h"

namespace inv::lan {

// ---- Exit codes ----
inline constexpr int LAN_STARTED = 0;               // the inventory program was started (whatever its result)
inline constexpr int LAN_NO_LOG = 50;               // the log cannot be created (temporary directory unknown,
                                                    // path too long, or the file cannot be opened)
inline constexpr int LAN_BAD_ARGUMENTS = 100;       // wrong number of arguments
inline constexpr int LAN_NO_COMPUTER_NAME = 150;    // NetBIOS: the computer name cannot be obtained
inline constexpr int LAN_NO_HOSTNAME = 160;         // NFS: HOSTNAME is not set or cannot name a directory
inline constexpr int LAN_UNKNOWN_PROTOCOL = 200;    // the access protocol is neither NETBIOS nor NFS
inline constexpr int LAN_NO_IMAGE_DIRECTORY = 250;  // the image directory (REMOTE) is unknown
inline constexpr int LAN_NO_INI_PATH = 260;         // the suite INI's path is unknown (no suite
                                                    // profile pointer, or INIFILE failed)
inline constexpr int LAN_INI_NOT_OPENED = 300;      // the suite INI cannot be opened (also before
                                                    // the log exists: said on standard error)
inline constexpr int LAN_BAD_CONTROL_ENTRY = 500;   // the control entry of the servers file cannot be read
inline constexpr int LAN_NO_LOCATION = 600;         // no output location
inline constexpr int LAN_NO_OUTPUT = 700;           // the output directory is not there: no free drive
                                                    // letter, the mount failed, the directory cannot be
                                                    // created or its path is too long
inline constexpr int LAN_IMAGE_DRIVE = 1100;        // the image drive cannot be made the current drive
inline constexpr int LAN_IMAGE_DIRECTORY = 1200;    // the image directory cannot be made the current directory

// Results of GetWorkstationName besides 0 and the service's own codes.
inline constexpr int LAN_NETAPI_NOT_LOADED = 2;
inline constexpr int LAN_NETAPI_NO_ENTRY = 3;

// Longest platform path the launcher composes (characters, without the terminator).
inline constexpr size_t kPathMax = CCHMAXPATH - 1;

// A command for the command processor: the argument vector it runs, and the command as a
// person would type it (for the log only; never split or run).
struct Command {
  std::vector<std::string> argv;
  std::string text;
};

// The switch passed for a switch argument: "/" and the argument's first character ("V",
// "v" and "verbose" give "/V", "/v", "/v"); an argument that already begins with "/" keeps
// that one slash ("/V" gives "/V").
std::string SwitchArgument(const std::string &word);

// The inventory program's command. args are the launcher's own arguments without the
// program name: none (everything, /ALL) or a dictionary, the comparison letters and up to
// two switches. An absent switch passes no argument.
Command InventoryCommand(const std::vector<std::string> &args, const std::string &outputDir,
                         const std::string &logPath);

// The workstation's computer name through NETAPI, cut to size - 1 characters. 0, 2 (NETAPI
// cannot be loaded), 3 (no NETWKSTAGETINFO entry) or the service's non-zero result. Logs
// its steps to log.
int GetWorkstationName(char *buffer, ULONG size, FILE *log);

// Makes the machine's output directory at a location: "<location>\<machine id>" for
// NetBIOS (protocol text "netbios" in any case); for NFS the location is mounted on the
// highest free drive letter and the directory is "<letter>:\<machine id>". *mountedDrive
// receives "X:" once a mount succeeded (also when a later step fails). 0 when the
// directory is there afterwards; non-zero after a logged failure.
int MakeOutputDir(const std::string &location, const std::string &machineId, const std::string &protocol, FILE *log,
                  std::string *outputDir, std::string *mountedDrive);

// Unmounts a drive ("X:") mounted by MakeOutputDir; the processor's result. Logs the
// command and its result when log is not null.
int UnmountDrive(const std::string &drive, FILE *log);

// The whole launcher; returns its exit code.
int RunInvlan(int argc, char **argv);

}  // namespace inv::lan
