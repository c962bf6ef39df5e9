// The export table of libzenfa.so: every export at its own ordinal, and the class ids of the
// built-in controls as data words that a client reaches through the layer by ordinal.
#include <map>
#include <string>
#include <vector>

#include "zfclient.hpp"

using namespace zftest;

namespace {

// (The data words live in the program when it links them, so the table is compared by names
// and ordinals; their addresses are checked through the layer below.)
TEST(ExportTable, EveryExportHasItsOrdinal) {
  // Name to ordinal, as read from the built library itself, so the test sees what was really
  // exported and not what the headers declare.
  const std::map<std::string, uint32_t> table = tvxtest::exportOrdinals(tvxtest::buildPath("lib/libzenfa.so"));
  // Pairs with the ordinal first, so the list reads in number order. The numbers have gaps between
  // groups, such as 13 to 20 and 44 to 50; a gap is part of the expected table, and an export that
  // turns up in one fails the test.
  const std::vector<std::pair<uint32_t, std::string>> want = {
      {1, "ZFVERSION"}, {2, "ZFINITIALIZED"}, {3, "ZFINITIALIZE"}, {4, "ZFTERMINATE"}, {5, "ZFRESOLVEAPPID"},
      {6, "ZFQUERYAPPLICATION"}, {7, "ZFQUERYAPPARGS"}, {8, "ZFQUERYAPPCOMMAND"}, {9, "ZFSETLASTERROR"},
      {10, "ZFGETLASTERROR"}, {11, "ZFCREATEMODULEDATA"}, {12, "ZFQUERYMODULEDATA"}, {13, "ZFDESTROYMODULEDATA"},
      {20, "ZFUSERINITIALIZE"}, {21, "ZFUSERTERMINATE"}, {22, "OSUSERGXTHREADADDR"}, {23, "OSUSERGXCALLFUNCTION"},
      {30, "ZFUSERCREATEWINDOW"}, {31, "ZFUSERDESTROYWINDOW"}, {32, "ZFUSERQUERYWINDOW"}, {33, "ZFUSERMODIFYWINDOW"},
      {34, "ZFUSERCREATEDIALOG"}, {35, "ZFUSERLOADDIALOG"}, {36, "ZFUSERDESTROYDIALOG"}, {37, "ZFUSERQUERYDIALOG"},
      {38, "ZFUSERCLEARWINDOW"}, {39, "ZFUSERSHOWWINDOW"}, {40, "ZFUSERENABLEWINDOW"}, {41, "ZFUSERPAINTWINDOW"},
      {42, "ZFUSERQUERYWINDOWPTR"}, {43, "ZFUSERMAPATTACHMENT"}, {44, "ZFUSERMAPPOINTS"}, {50, "ZFUSERMAIN"},
      {51, "ZFUSEREXIT"}, {52, "ZFUSERPROCESSEVENTS"}, {53, "ZFUSERNEXTEVENT"}, {54, "ZFUSERPOSTEVENT"},
      {55, "ZFUSERCTLPOSTEVENT"}, {56, "ZFUSERGRABPOINTER"}, {57, "ZFUSERRELEASEPOINTER"}, {58, "ZFUSERMOVEPOINTER"},
      {60, "ZFUSERCREATEMENU"}, {61, "ZFUSERLOADMENU"}, {62, "ZFUSERDESTROYMENU"}, {63, "ZFUSERQUERYMENU"},
      {64, "ZFUSERCREATEICON"}, {65, "ZFUSERLOADICON"}, {66, "ZFUSERDESTROYICON"}, {67, "ZFUSERQUERYICON"},
      {68, "ZFUSERCREATEACCEL"}, {69, "ZFUSERLOADACCEL"}, {70, "ZFUSERDESTROYACCEL"}, {71, "ZFUSERQUERYACCEL"},
      {72, "ZFUSERSETMENUITEMS"}, {73, "ZFUSERQUERYMENUITEMS"}, {74, "ZFUSERSETCTLITEMS"},
      {75, "ZFUSERQUERYCTLITEMS"}, {80, "ZFUSERCREATECONTROL"}, {81, "ZFUSERDESTROYCONTROL"},
      {82, "ZFUSERQUERYCONTROL"}, {83, "ZFUSERMODIFYCONTROL"}, {84, "ZFUSERCTLREGISTER"},
      {85, "ZFUSERCTLDEREGISTER"}, {86, "ZFUSERCTLGETDATA"}, {87, "ZFUSERCTLGETCTLDATA"},
      {88, "ZFUSERCTLGETWINDATA"}, {89, "ZFUSERCTLINITIALIZE"}, {90, "ZFUSERCTLTERMINATE"},
      {91, "ZFC_CTL_PUSHBUTTON"}, {92, "ZFC_CTL_CHECKBOX"}, {93, "ZFC_CTL_RADIOBUTTON"}, {94, "ZFC_CTL_ENTRYFIELD"},
      {95, "ZFC_CTL_STATIC"}, {96, "ZFC_CTL_LISTBOX"}, {97, "ZFC_CTL_SCROLLBAR"}
  };
  // Turned round to the shape of the library's table. Comparing whole maps catches a missing
  // export, an extra one and a changed number alike. A name listed twice above would keep just its
  // last ordinal here.
  std::map<std::string, uint32_t> expected;
  for (const auto &[ordinal, name] : want) expected[name] = ordinal;
  EXPECT_EQ(table, expected);
}

class DataWords : public Client {
 protected:
  DataWords() : Client(true, ZFINIT_CONTROLS) {}
};

// Looks up one word by ordinal and one by name, the first and the last of the seven control
// classes.
TEST_F(DataWords, TheClassIdsAreDataWordsOfTheLibrary) {
  tvxtest::LoadedModule zenfa("ZENFA");
  const auto *pushButton = static_cast<const uint16_t *>(zenfa.byOrdinal(91));
  const auto *scrollBar = static_cast<const uint16_t *>(zenfa.byName("ZFC_CTL_SCROLLBAR"));
  // The addresses must equal those the program itself links to, so that library and client read
  // the same word. These are ASSERTs because the pointers are dereferenced next; a failed lookup
  // ends the test here.
  ASSERT_EQ(pushButton, &ZFC_CTL_PUSHBUTTON);
  ASSERT_EQ(scrollBar, &ZFC_CTL_SCROLLBAR);
  // Ordinals 91 and 97 hold class ids 1 and 7.
  EXPECT_EQ(*pushButton, 1);
  EXPECT_EQ(*scrollBar, 7);
}

}  // namespace
