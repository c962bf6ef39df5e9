// What a setup request opens: objects found by id, path or title (below the desktop, in the
// order of the recursive content walk, the desktop itself last), folder contents, settings
// views, and program objects that need TCP/IP held back until the stack is up, on the TCP/IP
// stand-in's scenarios and the pinned clock. The shell is a process of its own; the opened
// programs record their start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace {

using namespace launchtest;
using Opens = std::vector<std::string>;

// Runs a table of cases against a shell process, each on an emulated machine of its own. A case
// builds its objects, sends its setup strings one after the other, and compares the shell's log of
// opens, gathered over all of them, with one expected list. The requests share desktop and clock,
// so time waited in one has passed for the next. Programs start in other processes, so their
// record files are polled for afterwards.
struct Request {
  std::string setup;
  bool accepted = true;  // what VwSetObjectData answers
};

struct OpenCase {
  // Becomes part of the gtest name, so it must be unique and hold no blanks or punctuation.
  const char *name;
  const char *conf;  // tarvex.conf lines: the TCP/IP scenario
  std::function<void(Desktop &)> build;
  std::vector<Request> requests;
  Opens opened;
};

Opens numbered(const char *prefix, int n) {
  Opens out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// A title-matching tree: Alpha\Inner\Edit, Alpha\Edit, the folder Edit with Edit in it, Edit.
void editTree(Desktop &d) {
  // The walk goes Al, In, P1, P2, E, P3, P4, a folder before what it holds. Alpha and Inner do not
  // match but are still searched, and a matching folder does not end the search below it.
  d.folder("Al", "Alpha");
  d.folder("In", "Inner", "<Al>");
  d.program("P1", "Edit", "<In>");
  d.program("P2", "Edit", "<Al>");
  d.folder("E", "Edit");
  d.program("P3", "Edit", "<E>");
  d.program("P4", "Edit");
}

// A program that needs TCP/IP behind two shadows, beside a plain program of the same title.
void shadowChain(Desktop &d) {
  // Only S2 and X have the title Go, so the list is S2, X. S2 leads through S1 to T, and its
  // opening is logged as T. Held back it gives X, T; without the wait the order stays T, X.
  d.folder("F", "Store");
  d.tcpProgram("T", "Target", "<F>");
  d.shadow("S1", "Hop", "<T>", "<F>");
  d.shadow("S2", "Go", "<S1>");
  d.program("X", "Go");
}

// In the timeout cases T in the log means the wait succeeded, an empty log that it did not. The
// limit itself is too late: within 300 seconds, a delay of 299 gives T and one of 300 nothing.
// 65837 leaves 301 in 16 bits, enough for 300.
void oneTcpProgram(Desktop &d) { d.tcpProgram("T", "Net"); }

const OpenCase kCases[] = {
    {"AnIdOpensOnlyItsObjectNotThoseTitledSo",
     "",
     [](Desktop &d) {
       // Both spellings find A, so the id's case does not matter. B and C stay shut: once the id
       // is found, titles are not searched.
       d.program("A", "Alpha", "<DK_DESKTOP>", "OBJECTID=<FOO>;");
       d.program("B", "<FOO>");
       d.folder("F", "Sub");
       d.program("C", "<FOO>", "<F>");
     },
     {{"OPENOBJECT=<FOO>;"}, {"OPENOBJECT=<foo>;"}},
     {"A", "A"}},
    {"APathOpensTheFolderItNames",
     "",
     [](Desktop &d) {
       d.folder("F", "Sub");
       d.program("P", "C:\\Desktop\\Sub");
     },
     {{"OPENOBJECT=C:\\Desktop\\Sub;"}},
     {"F view 0"}},
    {"ATitleOpensEveryMatchInTheOrderOfTheRecursiveWalk",
     "",
     editTree,
     {{"OPENOBJECT=Edit;"}},
     {"P1", "P2", "E view 0", "P3", "P4"}},
    {"TitlesMatchExactly", "", editTree, {{"OPENOBJECT=edit;"}, {"OPENOBJECT=Edit ;"}, {"OPENOBJECT=Nobody;"}}, {}},
    {"TheDesktopIsOpenedLastWhenItsTitleMatches",
     "",
     [](Desktop &d) {
       ASSERT_TRUE(VwSetObjectData(VwQueryObject("<DK_DESKTOP>"), "TITLE=Workplace;"));
       d.program("W", "Workplace");
     },
     {{"OPENOBJECT=Workplace;"}},
     {"W", "Desktop view 0"}},
    {"ListsGrowPastTwentyObjects",
     "",
     [](Desktop &d) {
       for (int i = 0; i < 25; ++i) d.program("M" + std::to_string(i), "Many");
       d.folder("F", "Crowd");
       for (int i = 0; i < 22; ++i) d.program("C" + std::to_string(i), "c", "<F>");
     },
     {{"OPENOBJECT=Many;"}, {"OPENOBJECT=Crowd;OPENCONTENTS=YES;"}},
     [] {
       Opens o = numbered("M", 25), c = numbered("C", 22);
       o.insert(o.end(), c.begin(), c.end());
       return o;
     }()},
    {"ContentsOfTheFoundFoldersReplaceThem",
     "",
     [](Desktop &d) {
       d.folder("F", "Box");
       d.folder("Sub", "Inner", "<F>");
       d.program("P1", "a", "<F>");
       d.program("P2", "b", "<F>");
       d.program("Q", "Box");  // no folder: nothing of it is opened
       d.folder("Empty", "Box");
     },
     {{"OPENOBJECT=Box;OPENCONTENTS=YES;"}},
     {"Sub view 0", "P1", "P2"}},
    {"ANetworkFolderIsOpenedButItsContentsAreNeverListed",
     "",
     [](Desktop &d) {
       // Two requests, one open: OPENCONTENTS puts a folder's contents in its place, and here none
       // are listed, so only the plain request opens N.
       d.folder("N", "Net", "<DK_DESKTOP>", "DKNetwork");
       d.program("NP", "x", "<N>");
     },
     {{"OPENOBJECT=<N>;OPENCONTENTS=YES;"}, {"OPENOBJECT=<N>;"}},
     {"N view 0"}},
    {"SettingsViewsOnlyForAnExactYes",
     "tcpip.stack = ring0\n",
     [](Desktop &d) {
       d.folder("F", "Box");
       // The list is F, T, P. The first request holds T back even for a settings view, so T comes
       // last; the second does not wait and keeps the list order.
       d.tcpProgram("T", "Box");
       d.program("P", "Box");
     },
     {{"OPENOBJECT=Box;OPENSETTINGS=YES;WAITFORTCPIP=YES;TIMEOUT=3;"}, {"OPENOBJECT=Box;OPENSETTINGS=yes;"}},
     {"F view 2", "P view 2", "T view 2", "F view 0", "T", "P"}},
    {"WithoutTcpipProgramsNothingWaits",
     "tcpip.stack.after = 5\n",
     [](Desktop &d) {
       d.program("N", "Net", "<DK_DESKTOP>", "ASSOCFILTER=tcpip,TCPX;");  // the test is case-sensitive
       d.tcpProgram("T", "Later");
     },
     // Had the first request waited, the stack would be up for the second one.
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=300;"}, {"OPENOBJECT=Later;WAITFORTCPIP=YES;TIMEOUT=3;"}},
     {"N"}},
    {"AShadowOfAShadowOfATcpipProgramIsHeldBack",
     "tcpip.stack.after = 5\n",
     shadowChain,
     {{"OPENOBJECT=Go;WAITFORTCPIP=YES;"}},
     {"X", "T"}},
    {"WithoutTheWaitTheShadowOpensInListOrder",
     "tcpip.stack.after = 5\n",
     shadowChain,
     {{"OPENOBJECT=Go;"}},
     {"T", "X"}},
    {"TheLastEntryTakesTheFreedPlace",
     "tcpip.stack = ring0\n",
     [](Desktop &d) {
       // T1 is taken out and C, the last entry, fills its place: C, A, B, T2. T2 is then last
       // itself, which leaves C, A, B. The held-back programs follow as T1, T2.
       d.tcpProgram("T1", "Mix");
       d.program("A", "Mix");
       d.program("B", "Mix");
       d.tcpProgram("T2", "Mix");
       d.program("C", "Mix");
     },
     {{"OPENOBJECT=Mix;WAITFORTCPIP=YES;TIMEOUT=10;"}},
     {"C", "A", "B", "T1", "T2"}},
    {"WithoutTimeoutTheWaitLasts300Seconds",
     "tcpip.resolve.after = 299\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;"}},
     {"T"}},
    {"WithoutTimeoutTheWaitEndsAfter300Seconds",
     "tcpip.resolve.after = 300\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;"}},
     {}},
    {"TheTimeoutIsA16BitCount",
     "tcpip.resolve.after = 300\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=65837;"}},  // 65,536 + 301
     {"T"}},
    {"ATimeoutOfZeroFailsOnARunningStack",
     "tcpip.stack = ring0\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=0;"}, {"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=abc;"}},
     {}},
    {"ATimeoutOfZeroFailsWithoutAStack",
     "tcpip.stack = none\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=0;"}},
     {}},
    {"ATimeoutOfZeroPassesWithTheRing3Stack",
     "tcpip.stack = ring3\n",
     oneTcpProgram,
     {{"OPENOBJECT=Net;WAITFORTCPIP=YES;TIMEOUT=0;"}},
     {"T"}},
    {"AValueTooLongForItsBufferCountsAsEmpty",
     "",
     [](Desktop &d) {
       d.program("L", std::string(300, 'L'));
       d.program("S", std::string(255, 'S'));
     },
     {{"OPENOBJECT=" + std::string(300, 'L') + ";"}, {"OPENOBJECT=" + std::string(255, 'S') + ";"}},
     {"S"}},
    {"TheResultIsTheParentClasssAfterTheOpens",
     "",
     [](Desktop &d) { d.program("P", "Go"); },
     {{"OPENOBJECT=Go;NOTVISIBLE=MAYBE;", false}, {"OPENOBJECT=Go;NOTVISIBLE=YES;"}},
     {"P", "P"}},
};

class OblaunchOpens : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OblaunchOpens, OpensWhatTheSetupNames) {
  const OpenCase &c = GetParam();
  // Declared before the desktop, so it is destroyed after it, once the shell has been stopped.
  tvxtest::EmulatedRoot root(c.conf);
  Desktop desk;
  c.build(desk);
  desk.server();
  // A refused setup may still have opened its objects: NOTVISIBLE=MAYBE answers FALSE, yet P is in
  // the log.
  for (const auto &r : c.requests) EXPECT_EQ(desk.request(r.setup), r.accepted ? TRUE : FALSE) << r.setup;
  EXPECT_EQ(desk.opens(), c.opened) << shellLog();
  // A label with a blank is a logged view such as "F view 0", which leaves no record file.
  for (const auto &label : c.opened)
    if (label.find(' ') == std::string::npos) {
      EXPECT_TRUE(eventually([&] { return desk.started(label); })) << label << " recorded its start";
    }
  // This also covers programs held back and then given up when their wait ran out.
  EXPECT_EQ(desk.locked(), Opens{}) << "every lock taken is given back";
}

INSTANTIATE_TEST_SUITE_P(Cases, OblaunchOpens, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OpenCase> &i) { return std::string(i.param.name); });

}  // namespace
