// Message boxes: titles "caption (PFXnnnn)", texts from the message file without their
// lead, the error text for a message that cannot be read, and the box the platform shows.
#include <functional>
#include <memory>

#include "fixtures.hpp"
#include "klubox.hpp"
#include "msgcompile.hpp"
#include "tarvex/vwtest.h"

namespace envtest {
namespace {

// Compiles message source into the bytes of a message file. The check is an EXPECT because ASSERT
// cannot be used in a function that returns a value, so after a failed compile the caller still
// gets whatever binary holds.
std::string boxMessages(const std::string &source) {
  std::string binary;
  tvx::msgfile::CompileError error;
  EXPECT_TRUE(tvx::msgfile::compile(source, binary, error)) << error.text;
  return binary;
}

class Boxes : public EnvTest {
 protected:
  void SetUp() override {
    // KLU0017 ends in a bar so that the blanks left by empty inserts stay visible at the end of
    // its text. KLU0016 carries a second number that must survive when its own lead is removed.
    root.write("C:\\KLU.MSG", boxMessages("KLU\n"
                                          "KLU0012E: Setup cannot find %1 on drive %2.\n"
                                          "KLU0013I: Information without lead.\n"
                                          "KLU0014E: %1\n"
                                          "KLU0015W: Two lines\n"
                                          "second line\n"
                                          "KLU0016I: KLU0099: begins with another number\n"
                                          "KLU0017E: %1 %2 %3 %4 %5 %6 %7 %8 %9|\n"));
    // INV.MSG lies outside the root directory, so a test has to give its full path or put C:\MSG
    // on PATH.
    root.write("C:\\MSG\\INV.MSG", boxMessages("INV\nINV0001E: Inventory message.\n"));
    VwInitialize(0);
  }
};

struct Shown {
  std::string title, text;
};

// Copies both strings out of the box, because the tests pass a temporary box that is gone once the
// expression ends.
template <typename Box>
Shown shown(const Box &box) {
  return {box.GetText().GetStr(), box.GetMessText().GetStr()};
}

TEST_F(Boxes, TitlesAndTexts) {
  struct Case {
    // Wrapping the construction in a function lets boxes of different classes share one table.
    std::function<Shown()> make;
    const char *title;
    const char *text;
  };
  // Titles pad the number to four digits: 12 becomes KLU0012 and 1 becomes INV0001.
  const Case cases[] = {
      {[] { return shown(KluMessBox(nullptr, SVB_BOX_OK, "Setup", 12, "X.CMD", "C:")); }, "Setup (KLU0012)",
       "Setup cannot find X.CMD on drive C:."},
      {[] { return shown(KluErrorBox(nullptr, SVB_BOX_OK, "Scan", "C:\\MSG\\INV", 1)); }, "Scan (INV0001)",
       "Inventory message."},
      {[] { return shown(KluInfoBox(nullptr, "Setup", 13)); }, "Setup (KLU0013)", "Information without lead."},
      {[] { return shown(KluInfoBox(nullptr, "Setup", "klu.msg", 13)); }, "Setup (KLU0013)",
       "Information without lead."},
      {[] { return shown(KluWarningBox(nullptr, SVB_BOX_OK, "Setup", 15)); }, "Setup (KLU0015)",
       "Two lines\r\nsecond line"},
      {[] { return shown(KluQueryBox(nullptr, SVB_BOX_YES_NO, "Setup", 16)); }, "Setup (KLU0016)",
       "KLU0099: begins with another number"},
      // The lead goes once; an insert that looks like a lead stays.
      {[] { return shown(KluMessBox(nullptr, SVB_BOX_OK, "Setup", "KLU", 14, "KLU0014: again")); }, "Setup (KLU0014)",
       "KLU0014: again"},
      // Unused inserts are empty.
      {[] { return shown(KluMessBox(nullptr, SVB_BOX_OK, "Setup", 17, "a", "b")); }, "Setup (KLU0017)", "a b       |"},
      {[] { return shown(KluMessBox(nullptr, SVB_BOX_OK, "", 13)); }, " (KLU0013)", "Information without lead."},
  };
  for (const auto &c : cases) {
    const Shown s = c.make();
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.text, c.text) << c.title;
  }
}

TEST_F(Boxes, AMessageThatCannotBeReadShowsTheErrorTitledAsUsual) {
  struct Case {
    std::function<Shown()> make;
    const char *title;
    const char *text;
  };
  const Case cases[] = {
      {[] { return shown(KluWarningBox(nullptr, SVB_BOX_OK, "Setup", 99)); }, "Setup (KLU0099)",
       "Error 317 reading message from file KLU."},
      {[] { return shown(KluQueryBox(nullptr, SVB_BOX_OK, "Setup", "NOFILE", 5)); }, "Setup (???0005)",
       "Error 2 reading message from file NOFILE."},
  };
  for (const auto &c : cases) {
    const Shown s = c.make();
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.text, c.text);
  }
  // A file the retrieval cannot find but the prefix search can (along PATH) keeps its prefix.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "C:\\MSG", 1);
  // The strings are copied while PATH still names C:\MSG, so the checks can wait until PATH has
  // been put back.
  const Shown s = shown(KluErrorBox(nullptr, SVB_BOX_OK, "Scan", "INV", 1));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(s.title, "Scan (INV0001)");
  EXPECT_EQ(s.text, "Error 2 reading message from file INV.");
}

TEST_F(Boxes, ExecuteShowsThePlatformsBox) {
  // The answer must be queued before Execute asks for it. The box defaults to No, so a Yes can
  // come only from this queue.
  VwTestPushMessageBoxAnswer(0, MBID_YES);
  KluQueryBox query(nullptr, SVB_BOX_YES_NO | SVB_DEF_NO, "Setup", 12, "X.CMD", "C:");
  EXPECT_EQ(query.Execute(), SVB_RET_YES);
  // No answer is queued for this box; its single OK button is what Execute reports.
  KluErrorBox error(nullptr, SVB_BOX_OK, "Setup", 13);
  EXPECT_EQ(error.Execute(), SVB_RET_OK);
  char log[4096] = "";
  ULONG needed = 0;
  VwTestQueryLog(0, log, sizeof log, &needed);
  const std::string all = log;
  // Title, text and style are searched for as one string, so they must belong to the same logged
  // box.
  EXPECT_NE(all.find("box title=\"Setup (KLU0012)\" text=\"Setup cannot find X.CMD on drive C:.\" style=0x4114"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("box title=\"Setup (KLU0013)\" text=\"Information without lead.\" style=0x4040"),
            std::string::npos)
      << all;
}

TEST_F(Boxes, BoxesLiveOnTheHeapAndDieThroughTheirBase) {
  // Held as a MessBox, so reset deletes a KluInfoBox through its base class, which needs a virtual
  // destructor there.
  std::unique_ptr<MessBox> box(new KluInfoBox(nullptr, "Setup", 13));
  EXPECT_STREQ(box->GetText().GetStr(), "Setup (KLU0013)");
  box.reset();
}

}  // namespace
}  // namespace envtest
