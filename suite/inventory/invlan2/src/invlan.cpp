// invlan2: the network inventory launcher. It learns the image directory, the suite INI,
// the access protocol and the machine's name from the suite's configuration and the output
// location from the servers file's control entry, makes the machine's output directory
// there (mounting it first for NFS), runs invscan2 from the image directory and copies its
// log next to the report.
//
// Every command goes to the command processor as an argument vector, so no value from the
// servers file, the environment or the command line can split into further words or
// commands; the log shows each command as a person would type it.
#include "inventory/invlan.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "inventory/settings.h"
#include "milieu2.h"
#include "netmap2.h"
#include "tarvex/tx.h"
#include "tarvex/txnet.h"

namespace inv::lan {
namespace {

constexpr ULONG kInfoBuffer = 259;      // TEMP, REMOTE and INIFILE
constexpr ULONG kShortNameBuffer = 14;  // SNAME
constexpr ULONG kAccessBuffer = 19;     // KELPUP/Access
constexpr ULONG kComputerNameBuffer = 256;
constexpr ULONG kAnswerBuffer = 2048;  // NETWKSTAGETINFO's answer, announced one byte shorter
constexpr const char *kProgram = "invscan2";
constexpr const char *kReportName = "report.ivs";
constexpr const char *kLogName = "invscan.log";

// Longest output directory: the report's path "<dir>\report.ivs" must be a name the
// inventory program takes (its log's copy "<dir>\invscan.log" then fits a platform path).
constexpr size_t kOutputDirMax = REPORT_NAME_MAX - 1 - std::char_traits<char>::length(kReportName);
static_assert(kOutputDirMax + 1 + std::char_traits<char>::length(kLogName) <= kPathMax);

void logLine(FILE *log, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void logLine(FILE *log, const char *fmt, ...) {
  if (!log) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(log, fmt, ap);
  va_end(ap);
  std::fflush(log);
}

// "dir\name", without doubling a backslash the directory already ends with.
std::string join(const std::string &dir, const std::string &name) {
  if (!dir.empty() && dir.back() == '\\') return dir + name;
  return dir + "\\" + name;
}

std::string trimmed(const char *text, size_t max) {
  std::string s = text ? std::string(text, strnlen(text, max)) : std::string();
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A machine id becomes one directory name: it must not be empty, climb or name another
// directory, or hold characters no file name may hold.
bool usableMachineId(const std::string &id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (unsigned char c : id)
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
  return true;
}

std::string joinWords(const std::vector<std::string> &argv) {
  std::string text;
  for (const auto &w : argv) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

LONG runCommand(const std::vector<std::string> &argv) {
  std::vector<const char *> ptrs;
  for (const auto &w : argv) ptrs.push_back(w.c_str());
  ptrs.push_back(nullptr);
  std::fflush(stdout);
  return TxRunCommand(ptrs.data());
}

bool isDirectory(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

// The highest drive letter from Z down to C that no drive uses; 0 when all are in use.
char freeDriveLetter() {
  ULONG current = 0, map = 0;
  if (TxQueryCurrentDisk(&current, &map) != NO_ERROR) return 0;
  for (char letter = 'Z'; letter >= 'C'; --letter)
    if (!(map & (1u << (letter - 'A')))) return letter;
  return 0;
}

// The launcher's state between the steps. The log is closed on every way out; a stop after
// a mount takes the mount back (stop()).
class Launcher {
 public:
  Launcher(int argc, char **argv) : args_(argv + 1, argv + argc) {}
  ~Launcher() { closeLog(); }
  Launcher(const Launcher &) = delete;
  Launcher &operator=(const Launcher &) = delete;

  int run();

 private:
  int openLog();
  int readConfiguration();
  int readMachineId(HINI ini);
  int readLocation();
  int makeOutput();
  int enterImageDirectory();
  void runInventory();
  void deliverLog();
  // Ends before the inventory: unmounts what was mounted and gives the code.
  int stop(int code);
  void closeLog() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
  }

  std::vector<std::string> args_;
  FILE *log_ = nullptr;
  std::string temp_, logPath_, imageDir_, imageRoot_, iniPath_, serversFile_;
  std::string access_, machineId_, location_, outputDir_, mounted_;
  int protocol_ = 0;  // NET_NETBIOS or NET_NFS
  bool local_ = false;
};

int Launcher::openLog() {
  char temp[kInfoBuffer] = "";
  ULONG length = sizeof temp;
  USHORT rc = GETINFO("TEMP", temp, &length);
  // Without a log the reason goes to standard error. A suite INI that cannot be opened or
  // found is the reason itself and keeps its own code.
  if (rc == KLU_INI_NOT_OPENED) {
    char sname[kShortNameBuffer] = "";
    length = sizeof sname;
    GETINFO("SNAME", sname, &length);
    std::fprintf(stderr, "INVLAN: Error processing %s ini file.\n", sname);
    return LAN_INI_NOT_OPENED;
  }
  if (rc == KLU_NO_POINTER) {
    std::fprintf(stderr, "INVLAN: suite INI unknown, GETINFO TEMP rc = %u\n", static_cast<unsigned>(rc));
    return LAN_NO_INI_PATH;
  }
  if (rc != KLU_OK || !temp[0]) {
    std::fprintf(stderr, "INVLAN: temporary directory unknown, GETINFO TEMP rc = %u\n", static_cast<unsigned>(rc));
    return LAN_NO_LOG;
  }
  temp_ = temp;
  logPath_ = join(temp_, kLogName);
  if (logPath_.size() > kPathMax) {
    std::fprintf(stderr, "INVLAN: log file path too long: %s\n", logPath_.c_str());
    return LAN_NO_LOG;
  }
  log_ = TxFopen(logPath_.c_str(), "wt");
  if (!log_) {
    std::fprintf(stderr, "INVLAN: log file %s cannot be created\n", logPath_.c_str());
    return LAN_NO_LOG;
  }
  return LAN_STARTED;
}

int Launcher::readConfiguration() {
  char image[kInfoBuffer] = "";
  ULONG length = sizeof image;
  USHORT rc = GETINFO("REMOTE", image, &length);
  if (rc != KLU_OK || length == 0 || length >= sizeof image) {
    logLine(log_, "INVLAN: image directory unknown, GETINFO REMOTE rc = %u\n", static_cast<unsigned>(rc));
    return LAN_NO_IMAGE_DIRECTORY;
  }
  imageDir_.assign(image, length);
  if (imageDir_.back() != '\\') imageDir_ += '\\';
  logLine(log_, "INVLAN: found Skylane Image Drive: %s\n", imageDir_.c_str());
  imageRoot_ = imageDir_.substr(0, 3);

  char ini[kInfoBuffer] = "";
  length = sizeof ini;
  rc = GETINFO("INIFILE", ini, &length);
  if (rc != KLU_OK || !ini[0]) {
    logLine(log_, "INVLAN: suite INI unknown, GETINFO INIFILE rc = %u\n", static_cast<unsigned>(rc));
    return LAN_NO_INI_PATH;
  }
  iniPath_ = ini;
  logLine(log_, "INVLAN: found Skylane INI file: %s \n", iniPath_.c_str());

  HINI profile = KLUOPENPROFILE(0, iniPath_.c_str());
  if (!profile) {
    char sname[kShortNameBuffer] = "";
    length = sizeof sname;
    GETINFO("SNAME", sname, &length);
    logLine(log_, "INVLAN: Error processing %s ini file.\n", sname);
    return LAN_INI_NOT_OPENED;
  }

  serversFile_ = imageRoot_ + "LOCAL\\COMPLEX\\SERVERS.KLP";
  logLine(log_, "INVLAN: SERVERS.KLP file is: %s \n", serversFile_.c_str());

  int code = readMachineId(profile);
  KLUCLOSEPROFILE(profile);
  return code;
}

int Launcher::readMachineId(HINI ini) {
  char access[kAccessBuffer] = "";
  KLUQUERYPROFILESTRING(ini, "KELPUP", "Access", "", access, sizeof access);
  access[sizeof access - 1] = '\0';
  access_ = access;
  logLine(log_, "INVLAN: found access protocol: %s \n", access);

  if (strcasecmp(access, "NETBIOS") == 0) {
    protocol_ = NET_NETBIOS;
    char name[kComputerNameBuffer] = "";
    if (GetWorkstationName(name, sizeof name, log_) != 0 || !usableMachineId(name)) {
      logLine(log_, "INVLAN: error getting computer name:\n");
      return LAN_NO_COMPUTER_NAME;
    }
    machineId_ = name;
    logLine(log_, "INVLAN: found machine ID: %s\n", name);
    return LAN_STARTED;
  }
  if (strcasecmp(access, "NFS") == 0) {
    protocol_ = NET_NFS;
    PCSZ host = nullptr;
    if (TxScanEnv("HOSTNAME", &host) != NO_ERROR || !host || !usableMachineId(host) ||
        std::strlen(host) >= kComputerNameBuffer) {
      logLine(log_, "INVLAN: error getting the machine ID: HOSTNAME is not set or is not a directory name\n");
      return LAN_NO_HOSTNAME;
    }
    machineId_ = host;
    return LAN_STARTED;
  }
  logLine(log_, "INVLAN: Error, access protocol unknown.\n");
  return LAN_UNKNOWN_PROTOCOL;
}

int Launcher::readLocation() {
  int code = 0;
  CTLENTRY *control = TopGetCtlInfo(serversFile_.c_str(), &code);
  if (code != TOP_OK || !control) {
    logLine(log_, "INVLAN: Topology Control Data are incorrect, rc = %d.\n", code);
    FreeCtlInfo(control);
    return LAN_BAD_CONTROL_ENTRY;
  }
  const bool netbios = protocol_ == NET_NETBIOS;
  location_ = trimmed(netbios ? control->invlan : control->invtcp, CTL_TEXT_LEN);
  if (location_.empty()) location_ = trimmed(netbios ? control->logsnet : control->logstcp, CTL_TEXT_LEN);
  FreeCtlInfo(control);
  if (location_.empty()) {
    // Neither tag names a location: the run stays in the temporary directory.
    location_ = temp_;
    local_ = true;
  }
  logLine(log_, netbios ? "INVLAN: alias found for Netbios: %s \n" : "INVLAN: alias found for NFS: %s \n",
          location_.c_str());
  if (location_.empty()) {
    logLine(log_, "INVLAN: The SERVERS.KLP file'%s' contains an invalid or missing entry\n", serversFile_.c_str());
    return LAN_NO_LOCATION;
  }
  return LAN_STARTED;
}

int Launcher::makeOutput() {
  if (local_) {
    outputDir_ = temp_;
    if (outputDir_.size() > kOutputDirMax) {
      logLine(log_, "INVLAN: output directory %s is too long; no inventory is made\n", outputDir_.c_str());
      return LAN_NO_OUTPUT;
    }
  } else if (MakeOutputDir(location_, machineId_, access_, log_, &outputDir_, &mounted_) != 0) {
    return stop(LAN_NO_OUTPUT);
  }
  logLine(log_, "INVLAN: output directory: %s\n", outputDir_.c_str());
  return LAN_STARTED;
}

int Launcher::enterImageDirectory() {
  logLine(log_, "INVLAN: change current drive to %s\n", imageRoot_.c_str());
  const unsigned char letter = static_cast<unsigned char>(imageRoot_[0]);
  if (imageRoot_.size() < 2 || imageRoot_[1] != ':' || !std::isalpha(letter) ||
      TxSetDefaultDisk(static_cast<ULONG>(std::toupper(letter) - 'A' + 1)) != NO_ERROR) {
    logLine(log_, "INVLAN: current drive cannot be changed to %s\n", imageRoot_.c_str());
    return stop(LAN_IMAGE_DRIVE);
  }
  logLine(log_, "INVLAN: change current directory to %s\n", imageDir_.c_str());
  if (TxSetCurrentDir(imageDir_.c_str()) != NO_ERROR) {
    logLine(log_, "INVLAN: current directory cannot be changed to %s\n", imageDir_.c_str());
    return stop(LAN_IMAGE_DIRECTORY);
  }
  return LAN_STARTED;
}

void Launcher::runInventory() {
  Command command = InventoryCommand(args_, outputDir_, logPath_);
  logLine(log_, "INVLAN: starting --> %s\n", command.text.c_str());
  closeLog();  // the inventory program appends its own lines to the same file
  LONG rc = runCommand(command.argv);
  log_ = TxFopen(logPath_.c_str(), "a");
  if (rc == 0)
    logLine(log_, "INVLAN: %sINVSCAN2 started successfully\n", imageDir_.c_str());
  else
    logLine(log_, "INVLAN: error starting %sINVSCAN2, system RC=%ld\n", imageDir_.c_str(), static_cast<long>(rc));
  closeLog();
}

void Launcher::deliverLog() {
  if (local_) return;
  LONG rc = runCommand({"COPY", logPath_, outputDir_});
  if (rc == 0) {
    runCommand({"DEL", logPath_});
    return;
  }
  // The copy failed: the log stays where it is, and says so.
  log_ = TxFopen(logPath_.c_str(), "a");
  logLine(log_, "INVLAN: the log could not be copied to %s, system RC=%ld; it stays here\n", outputDir_.c_str(),
          static_cast<long>(rc));
  closeLog();
}

int Launcher::stop(int code) {
  if (!mounted_.empty()) UnmountDrive(mounted_, log_);
  mounted_.clear();
  return code;
}

int Launcher::run() {
  if (int code = openLog()) return code;
  if (!(args_.empty() || (args_.size() >= 2 && args_.size() <= 4))) {
    logLine(log_, "INVLAN: incorrect parameters\n");
    return LAN_BAD_ARGUMENTS;
  }
  if (int code = readConfiguration()) return code;
  if (int code = readLocation()) return code;
  if (int code = makeOutput()) return code;
  if (int code = enterImageDirectory()) return code;
  runInventory();
  deliverLog();
  if (!mounted_.empty()) UnmountDrive(mounted_, nullptr);
  return LAN_STARTED;
}

}  // namespace

std::string SwitchArgument(const std::string &word) {
  if (!word.empty() && word[0] == '/') return word.substr(0, 2);
  return "/" + word.substr(0, 1);
}

Command InventoryCommand(const std::vector<std::string> &args, const std::string &outputDir,
                         const std::string &logPath) {
  const std::string report = "/r:" + join(outputDir, kReportName);
  const std::string logArg = "/l:" + logPath;
  Command c;
  if (args.empty()) {
    c.argv = {kProgram, "/ALL", report, logArg};
    c.text = joinWords(c.argv);
    return c;
  }
  c.argv = {kProgram, "/i:" + args[0], "/c:" + (args.size() > 1 ? args[1] : std::string()), report, logArg};
  std::string first = args.size() > 2 ? SwitchArgument(args[2]) : std::string();
  std::string second = args.size() > 3 ? SwitchArgument(args[3]) : std::string();
  // The text keeps a blank for each switch place, given or not.
  c.text = joinWords(c.argv) + " " + first + " " + second;
  if (!first.empty()) c.argv.push_back(first);
  if (!second.empty()) c.argv.push_back(second);
  return c;
}

int GetWorkstationName(char *buffer, ULONG size, FILE *log) {
  if (buffer && size) buffer[0] = '\0';
  HMODULE module = 0;
  char fail[CCHMAXPATH] = "";
  APIRET loaded = TxLoadModule(fail, sizeof fail, NETAPI_MODULE, &module);
  if (loaded != NO_ERROR) {
    char text[32];
    std::snprintf(text, sizeof text, "RC:  %u", static_cast<unsigned>(loaded));
    logLine(log, "INVLAN: ERROR in TxLoadModule, %s\n", text);
    return LAN_NETAPI_NOT_LOADED;
  }
  logLine(log, "INVLAN: NETAPI.DLL loaded\n");
  PFN pfn = nullptr;
  if (TxQueryProcAddr(module, 0, NETAPI_WKSTAGETINFO, &pfn) != NO_ERROR || !pfn) {
    TxFreeModule(module);
    return LAN_NETAPI_NO_ENTRY;
  }
  logLine(log, "INVLAN: found NetWkstaGetInfo address\n");
  auto getInfo = TX_PFN_CAST(PFN_NETWKSTAGETINFO, pfn);
  char answer[kAnswerBuffer] = {};
  USHORT available = 0;
  int rc = getInfo(0, 10, TxFlatToFar16(answer), kAnswerBuffer - 1, TxFlatToFar16(&available));
  if (rc != NETAPI_OK) {
    logLine(log, "INVLAN: NetWkstaGetInfo failed, rc = %d\n", rc);
  } else {
    logLine(log, "INVLAN: NetWkstaGetInfo success, rc = %d\n", rc);
    NETWKSTAINFO10 record;
    std::memcpy(&record, answer, sizeof record);
    const char *name = static_cast<const char *>(TxFar16ToFlat(record.computerName));
    // The name must lie within the answer; anything else is read as no name.
    const bool inside = name && name >= answer && name < answer + kAnswerBuffer;
    if (buffer && size) {
      size_t n = inside ? strnlen(name, static_cast<size_t>(answer + kAnswerBuffer - name)) : 0;
      if (n > size - 1) n = size - 1;
      std::memcpy(buffer, name, n);
      buffer[n] = '\0';
    }
  }
  TxFreeModule(module);
  return rc;
}

int MakeOutputDir(const std::string &location, const std::string &machineId, const std::string &protocol, FILE *log,
                  std::string *outputDir, std::string *mountedDrive) {
  std::string dir;
  if (strcasecmp(protocol.c_str(), "netbios") == 0) {
    dir = join(location, machineId);
  } else {
    char letter = freeDriveLetter();
    if (!letter) {
      logLine(log, "INVLAN: no free drive letter to mount %s; no inventory is made\n", location.c_str());
      return ERROR_INVALID_DRIVE;
    }
    const std::string drive = std::string(1, letter) + ":";
    const std::vector<std::string> mount = {"mount", "-u3", "-g3", drive, location};
    logLine(log, "INVLAN: Command:'%s'\n", joinWords(mount).c_str());
    LONG rc = runCommand(mount);
    logLine(log, "INVLAN: System rc:%ld\n", static_cast<long>(rc));
    if (rc != 0) {
      logLine(log, "INVLAN: %s could not be mounted on %s; no inventory is made\n", location.c_str(), drive.c_str());
      return static_cast<int>(rc);
    }
    if (mountedDrive) *mountedDrive = drive;
    dir = drive + "\\" + machineId;
  }
  if (outputDir) *outputDir = dir;
  if (dir.size() > kOutputDirMax) {
    logLine(log, "INVLAN: output directory %s is too long; no inventory is made\n", dir.c_str());
    return ERROR_FILENAME_EXCED_RANGE;
  }
  APIRET rc = TxCreateDir(dir.c_str());
  if (!isDirectory(dir)) {
    logLine(log, "INVLAN: output directory %s cannot be created, rc = %u; no inventory is made\n", dir.c_str(),
            static_cast<unsigned>(rc));
    return rc ? static_cast<int>(rc) : ERROR_PATH_NOT_FOUND;
  }
  return 0;
}

int UnmountDrive(const std::string &drive, FILE *log) {
  const std::vector<std::string> umount = {"umount", drive};
  logLine(log, "INVLAN: Command:'%s'\n", joinWords(umount).c_str());
  LONG rc = runCommand(umount);
  logLine(log, "INVLAN: System rc:%ld\n", static_cast<long>(rc));
  return static_cast<int>(rc);
}

int RunInvlan(int argc, char **argv) {
  Launcher launcher(argc, argv);
  return launcher.run();
}

}  // namespace inv::lan
