// The launcher's test machine: a suite INI reached through the user profile, an image
// directory on a network drive X: with the servers file on that drive, a program to
// inventory on C:, NETAPI and NFS answers from tarvex.conf, and a recording command
// processor (tests/invlan2_comspec) that logs every command it is handed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tvxtest.hpp"

namespace lantest {

inline constexpr const char *kIni = "C:\\SUITE\\KELP.INI";
inline constexpr const char *kTemp = "C:\\SUITE\\TEMP";
inline constexpr const char *kLog = "C:\\SUITE\\TEMP\\invscan.log";
inline constexpr const char *kImage = "X:\\IMAGE\\";
inline constexpr const char *kServers = "X:\\LOCAL\\COMPLEX\\SERVERS.KLP";
inline constexpr const char *kComputer = "WKS01";

// One call of the command processor: where it ran and the arguments it received.
struct Call {
  std::string cwd;
  std::vector<std::string> argv;
  bool operator==(const Call &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Call &c);

// The control entry's output tags (an empty value is left out of the file).
struct Control {
  std::string invlan, logsnet, invtcp, logstcp;
};

// Text as a text-mode platform file holds it (LF -> CR LF).
std::string crlf(const std::string &s);

// Helpers are public so that tables of cases can set the machine up through them.
class LanTest : public ::testing::Test {
 public:
  explicit LanTest(const std::string &extraConf = "");
  ~LanTest() override;

  tvxtest::EmulatedRoot root;

  // Suite INI values: a profile string, or binary data as the environment library stores
  // its directories.
  void iniString(const std::string &app, const std::string &key, const std::string &value);
  void iniData(const std::string &app, const std::string &key, const std::string &bytes);
  void iniDelete(const std::string &app, const std::string &key);
  void access(const std::string &value) { iniString("KELPUP", "Access", value); }
  // Writes the servers file with one server and the control entry.
  void servers(const Control &c);
  // The launcher's report in its usual places (the machine's directory at N:\INVENT, the
  // export's directory, the temporary directory).
  bool anyReport() const;
  // HOSTNAME for this test (nullopt: unset).
  void hostname(const std::optional<std::string> &value);

  // Runs the launcher in this process / as a child started through the platform, with
  // standard input empty and standard output kept aside.
  int run(const std::vector<std::string> &args);
  int runChild(const std::vector<std::string> &args);
  // What the last run wrote to standard error (the processor's and programs' complaints
  // included).
  const std::string &err() const { return err_; }

  // The calls the command processor received so far.
  std::vector<Call> calls() const;
  // A file's bytes by platform path (names without case); nullopt when it cannot be read.
  std::optional<std::string> file(const std::string &path) const;
  bool exists(const std::string &path) const { return file(path).has_value(); }
  bool mounted(char letter) const;
  // The drives the command processor's mount recorded and has not taken back.
  std::string mounts() const;

  // The inventory call in the image directory: head (the /ALL of a run without arguments),
  // the report in outputDir and the log, then tail (the switches).
  Call inventory(const std::string &outputDir, const std::vector<std::string> &head = {"/ALL"},
                 const std::vector<std::string> &tail = {}) const;
  // The report invscan2 /ALL writes for the fixture's one program.
  static std::string allReport();

 private:
  std::optional<std::string> oldHostname_, oldComspec_;
  std::string err_;
};

}  // namespace lantest
