// Values from the servers file, the environment and the command line reach the command
// processor as single arguments: blanks, ";", "&" and "|" in them cannot add words,
// commands or options, and the run does exactly what it does with plain values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "lanfixture.hpp"

using namespace lantest;

namespace {

// Something a split command could reach: KEEP.TXT in the image directory (the processor's
// current directory) and on C:.
class Hostile : public LanTest {
 public:
  Hostile() : LanTest("nfs.export.srv:/inv x;DEL KEEP.TXT&umount Y:|EXIT 9 = C:\\NFSEXP\n") {
    root.write("X:\\IMAGE\\KEEP.TXT", "keep");
    root.write("C:\\KEEP.TXT", "keep");
  }
  void untouched() {
    EXPECT_EQ(file("X:\\IMAGE\\KEEP.TXT"), "keep");
    EXPECT_EQ(file("C:\\KEEP.TXT"), "keep");
  }
};

TEST_F(Hostile, NetbiosLocationIsOneArgumentThroughout) {
  const std::string location = "N:\\IN V;DEL KEEP.TXT&EXIT 9";
  const std::string out = location + "\\WKS01";
  invtest::placeDir(root, location);
  servers({location, "", "", ""});
  ASSERT_EQ(run({}), 0);

  EXPECT_EQ(calls(), (std::vector<Call>{
                         inventory(out),
                         {"X:\\IMAGE", {"/V", "COPY", kLog, out}},
                         {"X:\\IMAGE", {"/V", "DEL", kLog}},
                     }));
  EXPECT_EQ(file(out + "\\report.ivs"), allReport());
  std::string log = file(out + "\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: starting --> invscan2 /ALL /r:" + out + "\\report.ivs /l:" + kLog + "\r\n"),
            std::string::npos)
      << log;
  untouched();
}

TEST_F(Hostile, NfsExportAndHostnameAreOneArgumentEach) {
  const std::string exportName = "srv:/inv x;DEL KEEP.TXT&umount Y:|EXIT 9";
  const std::string host = "my host;DEL KEEP.TXT&EXIT 9";
  access("NFS");
  hostname(host);
  servers({"", "", exportName, ""});
  ASSERT_EQ(run({}), 0);

  const std::string out = "Y:\\" + host;
  EXPECT_EQ(calls(), (std::vector<Call>{
                         {"C:\\", {"/V", "mount", "-u3", "-g3", "Y:", exportName}},
                         inventory(out),
                         {"X:\\IMAGE", {"/V", "COPY", kLog, out}},
                         {"X:\\IMAGE", {"/V", "DEL", kLog}},
                         {"X:\\IMAGE", {"/V", "umount", "Y:"}},
                     }));
  EXPECT_EQ(file("C:\\NFSEXP\\" + host + "\\report.ivs"), allReport());
  std::string log = file("C:\\NFSEXP\\" + host + "\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: Command:'mount -u3 -g3 Y: " + exportName + "'\r\n"), std::string::npos) << log;
  EXPECT_FALSE(mounted('Y'));
  untouched();
}

TEST_F(Hostile, LauncherArgumentsCannotAddOptions) {
  // The dictionary's name holds blanks and separators; the comparison letters try to add
  // /ALL and a report of their own. The inventory program sees them as the values of /i:
  // and /c: and refuses the letters (its usage text, exit code 100).
  const std::string dict = "C:\\MY DICT;DEL KEEP.TXT&EXIT 9.DIC";
  root.write(dict, "Acme|Editor|1.0|EDIT.EXE|100|DOS_16| |\r\n");
  ASSERT_EQ(run({dict, "f /ALL /r:C:\\KEEP.TXT", "V;DEL KEEP.TXT", "|EXIT 9"}), 0);

  auto ran = calls();
  ASSERT_EQ(ran.size(), 3u) << ::testing::PrintToString(ran);
  EXPECT_EQ(ran[0], inventory("N:\\INVENT\\WKS01", {"/i:" + dict, "/c:f /ALL /r:C:\\KEEP.TXT"}, {"/V", "/|"}));
  std::string log = file("N:\\INVENT\\WKS01\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: error starting X:\\IMAGE\\INVSCAN2, system RC=100\r\n"), std::string::npos) << log;
  untouched();
}

}  // namespace
