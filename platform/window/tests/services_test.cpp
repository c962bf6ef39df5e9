// Window services: message boxes answered by script, alarms, system values, the switch
// list, pointers, the clipboard, error information and dropping files.
#include <atomic>
#include <future>
#include <thread>

#include "tvxwindow.hpp"
#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

// Calls the window services directly in this process and compares return values, log text,
// recorded messages and painted pels with what is expected. Message boxes and alarms write lines
// to one log, which testLog reads whole. Windows created through make report their messages to
// rec(), whose handler returns true for a message it has answered itself. Where a rule depends on
// threads, the test starts a second one and waits for it before it ends.
class Services : public WmTest {};

// Asks twice: the first call passes no buffer and only learns the size, the second fills a string
// of that size. The size includes the terminating zero, which is cut off again, so a log of 13
// characters needs 14 bytes. A size of 0 gives an empty string.
std::string testLog() {
  ULONG need = 0;
  VwTestQueryLog(0, nullptr, 0, &need);
  std::string s(need, '\0');
  EXPECT_EQ(VwTestQueryLog(0, s.data(), need, &need), NO_ERROR);
  s.resize(need ? need - 1 : 0);
  return s;
}

TEST_F(Services, MessageBoxesTakeScriptedAnswersElseTheirDefaultButton) {
  HWND owner = make("Owner", HWND_DESKTOP, 0, 0, 10, 10);
  struct Case {
    ULONG style;
    int scripted;  // -1: none
    ULONG expect;
  } cases[] = {
      {MB_OK | MB_MOVEABLE, -1, MBID_OK},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, -1, MBID_NO},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MBID_YES, MBID_YES},
      {MB_OKCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL, MBID_CANCEL, MBID_CANCEL},
      {MB_RETRYCANCEL | MB_WARNING, MBID_RETRY, MBID_RETRY},
      {MB_CANCEL | MB_ERROR, -1, MBID_CANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, -1, MBID_CANCEL},
      {MB_OK | MB_DEFBUTTON3, -1, MBID_OK},  // no third button: the first
      {MB_YESNO, MBID_OK, MBID_ERROR},       // a scripted answer the box does not offer
      {MB_OK | MB_HELP, MBID_HELP, MBID_HELP},
      {0x000F, -1, MBID_ERROR},  // no such button set
  };
  // The order of the cases matters, because an answer is pushed just before its box and has to be
  // used up by it. The MBID_OK that the Yes/No box does not offer is used up as well: the next box
  // returns its own MBID_HELP.
  for (const auto &c : cases) {
    if (c.scripted >= 0) VwTestPushMessageBoxAnswer(0, static_cast<ULONG>(c.scripted));
    EXPECT_EQ(VwMessageBox(HWND_DESKTOP, owner, "Text", "Title", 1, c.style), c.expect) << std::hex << c.style;
  }
  std::string log = testLog();
  EXPECT_NE(log.find("box title=\"Title\" text=\"Text\" style=0x4000 id=1 owner="), std::string::npos) << log;
  EXPECT_NE(log.find("style=0x1011 id=1"), std::string::npos);  // OK/Cancel, question, system modal
  // Eleven cases give eleven lines, so the boxes that returned MBID_ERROR are logged too.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 11);
}

// A program that shows box after box for as long as it runs keeps only the newest lines for
// the test interface, and says how many went before them.
TEST_F(Services, TheLogKeepsItsNewestLinesOnly) {
  HWND owner = make("Owner", HWND_DESKTOP, 0, 0, 10, 10);
  const int shown = 25000;
  // No answer is scripted, so each box returns at once with its default button.
  for (int i = 0; i < shown; ++i) {
    const std::string text = "Box " + std::to_string(i);
    VwMessageBox(HWND_DESKTOP, owner, text.c_str(), "Title", 1, MB_OK);
  }
  // The alarm goes into the same log after the boxes, which makes 25,001 lines written in total.
  VwAlarm(HWND_DESKTOP, WA_NOTE);
  const std::string log = testLog();
  const auto lines = std::count(log.begin(), log.end(), '\n');
  EXPECT_EQ(lines, 1001) << "the 1,000 newest lines and the line that counts the earlier ones";
  const std::string newest = "text=\"Box " + std::to_string(shown - 1) + "\"";
  EXPECT_NE(log.find(newest), std::string::npos);
  EXPECT_EQ(log.find("text=\"Box 0\""), std::string::npos);
  // The search starts at size - 2 to step over the newline that ends the log; it finds the one
  // before it, and what follows is the last line.
  EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "alarm type=" + std::to_string(WA_NOTE) + "\n");
  const std::string first = log.substr(0, log.find('\n'));
  // Of the 1,001 lines one is the count itself, so 1,000 are kept and the count reads 25,001 -
  // 1,000 = 24,001.
  EXPECT_EQ(first, "(" + std::to_string(shown + 1 - (lines - 1)) + " earlier lines not kept)");
}

TEST_F(Services, WaitingForIdleQueuesLeavesOutTheWaitingThreadsOwnQueue) {
  // This thread owns a queue and takes no messages while it waits; another thread's loop
  // handles a posted message first.
  std::atomic<HWND> other{0};
  std::atomic<int> handled{0};
  std::thread loop([&] {
    const HAB h = VwInitialize(0);
    const HMQ q = VwCreateMsgQueue(h, 0);
    other = VwCreateWindow(HWND_OBJECT, "Rec", "Other", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    // VwGetMsg returns false for WM_QUIT, which ends the loop and lets the thread destroy its
    // queue and terminate.
    for (QMSG m{}; VwGetMsg(h, &m, 0, 0, 0);) {
      if (m.msg == WM_USER + 1) ++handled;
      VwDispatchMsg(h, &m);
    }
    VwDestroyMsgQueue(q);
    VwTerminate(h);
  });
  while (!other.load()) std::this_thread::yield();
  VwPostMsg(other, WM_USER + 1, nullptr, nullptr);
  // If the wait counted this thread's own queue, this message would keep it busy until the 10
  // seconds ran out.
  VwPostMsg(make("Mine", HWND_OBJECT, 0, 0, 0, 0, 0), WM_USER + 2, nullptr, nullptr);  // stays queued here
  EXPECT_EQ(VwTestWaitIdle(0, 10000), NO_ERROR);
  // The count is already 1 here without any further waiting, because the wait returned only after
  // the other loop had handled its message.
  EXPECT_EQ(handled.load(), 1);
  VwPostMsg(other, WM_QUIT, nullptr, nullptr);
  loop.join();
}

TEST_F(Services, ABoxWaitingForTheTestKeepsItsThreadResponsiveAndItsOwnerDisabled) {
  HWND owner = make("Owner", HWND_DESKTOP, 0, 0, 10, 10);
  HWND other = make("Other", HWND_OBJECT, 0, 0, 0, 0, 0);
  // From here on a box without a scripted answer stays up until it is answered, instead of taking
  // its default button.
  VwTestSetMessageBoxWait(0, TRUE);
  // VwMessageBox blocks this thread until the answer comes, so the checks and the answer have to
  // run on another one.
  auto answered = std::async(std::launch::async, [&] {
    // The test's side: the box is up while the thread's loop is idle.
    EXPECT_EQ(VwTestWaitIdle(0, 10000), NO_ERROR);
    EXPECT_FALSE(VwIsWindowEnabled(owner));
    VwPostMsg(other, WM_USER + 9, nullptr, nullptr);  // handled by the box's loop
    // The send returns only after the box's loop has handled the message, which shows that the
    // blocked thread still serves its windows.
    EXPECT_EQ(VwSendMsg(other, WM_USER + 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(VwTestWaitIdle(0, 10000), NO_ERROR);  // the posted one too
    EXPECT_EQ(VwTestAnswerMessageBox(0, MBID_RETRY), NO_ERROR);
  });
  rec().clear();
  ULONG r = VwMessageBox(HWND_DESKTOP, owner, "Disk not ready", "Drive A:", 0, MB_RETRYCANCEL);
  // Waits for the checks on the other thread to finish before their effects are looked at.
  answered.get();
  EXPECT_EQ(r, static_cast<ULONG>(MBID_RETRY));
  EXPECT_TRUE(VwIsWindowEnabled(owner));
  // The names show the message numbers in hex: WM_USER is 0x1000, so WM_USER + 9 is 0x1009 and
  // WM_USER + 10 is 0x100A. Sorting makes the comparison independent of which was handled first.
  auto handled = only(rec().take(), {"0x1009", "0x100A"});  // sent ones may overtake posted ones
  std::sort(handled.begin(), handled.end());
  EXPECT_EQ(handled, (Log{"Other:0x1009", "Other:0x100A"}));
  EXPECT_EQ(VwTestAnswerMessageBox(0, MBID_OK), static_cast<APIRET>(ERROR_INVALID_FUNCTION));  // none waiting
  VwTestPushMessageBoxAnswer(0, MBID_CANCEL);  // a scripted answer does not wait
  EXPECT_EQ(VwMessageBox(HWND_DESKTOP, owner, "t", "c", 0, MB_RETRYCANCEL), static_cast<ULONG>(MBID_CANCEL));
}

TEST_F(Services, AlarmsAreLoggedUnlessSwitchedOff) {
  EXPECT_TRUE(VwAlarm(HWND_DESKTOP, WA_NOTE));
  EXPECT_TRUE(VwAlarm(HWND_DESKTOP, WA_ERROR));
  EXPECT_FALSE(VwAlarm(HWND_DESKTOP, 7));
  ASSERT_TRUE(VwSetSysValue(HWND_DESKTOP, SV_ALARM, 0));
  EXPECT_TRUE(VwAlarm(HWND_DESKTOP, WA_WARNING));
  // Neither the refused type 7 nor the warning sounded while alarms were off left a line, although
  // the latter call returned TRUE.
  EXPECT_EQ(testLog(), "alarm type=1\nalarm type=2\n");
}

TEST_F(Services, SystemValuesComeFromTheScreenAndSomeMayBeSet) {
  struct Case {
    LONG sv;
    LONG value;
  } cases[] = {{SV_CXSCREEN, 320},  {SV_CYSCREEN, 240},   {SV_CXFULLSCREEN, 320}, {SV_CYFULLSCREEN, 220},
               {SV_CYTITLEBAR, 20}, {SV_CYSIZEBORDER, 4}, {SV_PRINTSCREEN, 1},    {SV_BITCOUNT, 24}};
  // The screen is 320 x 240 here. The full-screen height is what remains below a title bar: 240 -
  // 20 = 220.
  for (const auto &c : cases) EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, c.sv), c.value) << c.sv;
  ASSERT_TRUE(VwSetSysValue(HWND_DESKTOP, SV_PRINTSCREEN, 0));
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_PRINTSCREEN), 0);
  // The screen size is read-only: the call fails and the value stays as it was.
  EXPECT_FALSE(VwSetSysValue(HWND_DESKTOP, SV_CXSCREEN, 10));
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 320);
}

TEST_F(Services, TheSwitchListKeepsEntriesWithTitlesCutToSixtyCharacters) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 10, 10);
  SWCNTRL ctl{};
  ctl.hwnd = w;
  ctl.uchVisibility = SWL_VISIBLE;
  ctl.fbJump = SWL_JUMPABLE;
  std::string longTitle(70, 'T');
  std::snprintf(ctl.szSwtitle, sizeof ctl.szSwtitle, "%s", longTitle.c_str());
  HSWITCH h = VwAddSwitchEntry(&ctl);
  ASSERT_NE(h, 0u);
  SWCNTRL got{};
  // The switch entry calls return 0 for success and an error code otherwise, the reverse of the
  // calls that return TRUE.
  ASSERT_EQ(VwQuerySwitchEntry(h, &got), 0u);
  EXPECT_EQ(std::string(got.szSwtitle), std::string(60, 'T'));
  EXPECT_EQ(VwQuerySwitchHandle(w, 0), h);
  std::snprintf(ctl.szSwtitle, sizeof ctl.szSwtitle, "Renamed");
  ASSERT_EQ(VwChangeSwitchEntry(h, &ctl), 0u);
  // Without a buffer the call only returns the number of entries.
  EXPECT_EQ(VwQuerySwitchList(hab, nullptr, 0), 1u);
  // The list has a variable length, so it is read into a plain byte buffer with room for the block
  // and one more entry.
  std::vector<char> buf(sizeof(SWBLOCK) + sizeof(SWENTRY));
  auto *blk = reinterpret_cast<PSWBLOCK>(buf.data());
  ASSERT_EQ(VwQuerySwitchList(hab, blk, static_cast<ULONG>(buf.size())), 1u);
  EXPECT_STREQ(blk->aswentry[0].swctl.szSwtitle, "Renamed");
  ASSERT_EQ(VwRemoveSwitchEntry(h), 0u);
  EXPECT_NE(VwRemoveSwitchEntry(h), 0u);
  EXPECT_NE(VwQuerySwitchEntry(h, &got), 0u);
}

TEST_F(Services, PointersHideShowMoveAndDrawWithTheirHotSpot) {
  HPOINTER arrow = VwQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  HPOINTER wait = VwQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  ASSERT_NE(arrow, 0u);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(VwQueryPointer(HWND_DESKTOP), arrow);
  ASSERT_TRUE(VwSetPointer(HWND_DESKTOP, wait));
  EXPECT_EQ(VwQueryPointer(HWND_DESKTOP), wait);
  ASSERT_TRUE(VwSetPointer(HWND_DESKTOP, 0));  // hidden
  EXPECT_EQ(VwQueryPointer(HWND_DESKTOP), 0u);
  ASSERT_TRUE(VwSetPointer(HWND_DESKTOP, arrow));
  EXPECT_FALSE(VwSetPointer(HWND_DESKTOP, 0x4444));
  POINTERINFO pi;
  ASSERT_TRUE(VwQueryPointerInfo(arrow, &pi));
  EXPECT_EQ(pi.xHotspot, 0);
  // Y counts upwards from the bottom row, so a tip at the top has a large value.
  EXPECT_EQ(pi.yHotspot, 18);  // the tip, at the top of the picture
  EXPECT_FALSE(VwDestroyPointer(arrow));
  VwShowPointer(HWND_DESKTOP, FALSE);
  VwShowPointer(HWND_DESKTOP, FALSE);
  // The level counts the hide calls: two of them give 2. Three show calls then end at 0, as the
  // level does not go below it.
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_POINTERLEVEL), 2);
  VwShowPointer(HWND_DESKTOP, TRUE);
  VwShowPointer(HWND_DESKTOP, TRUE);
  VwShowPointer(HWND_DESKTOP, TRUE);
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_POINTERLEVEL), 0);
  VwSetPointerPos(HWND_DESKTOP, 1000, -5);
  POINTL pt;
  VwQueryPointerPos(HWND_DESKTOP, &pt);
  // The position is clamped to the screen, whose pels run from 0 to 319 across and from 0 upwards.
  EXPECT_EQ(pt.x, 319);
  EXPECT_EQ(pt.y, 0);
  // Drawn into a window at the position less the hot spot: the tip lands on the position.
  HWND w = make("W", HWND_DESKTOP, 0, 0, 60, 60);
  pump();
  HPS hps = VwGetPS(w);
  // The picture's lower left corner goes to 20, 40 - 18 = 22, which puts the tip, 18 rows up, at
  // 20, 40.
  ASSERT_TRUE(VwDrawPointer(hps, 20 - pi.xHotspot, 40 - pi.yHotspot, arrow, DP_NORMAL));
  VwReleasePS(hps);
  EXPECT_EQ(windowPel(w, 20, 40), 0x000000u);  // outline at the tip
  EXPECT_EQ(windowPel(w, 19, 40), kWhite);     // left of the picture: untouched
  EXPECT_EQ(windowPel(w, 23, 35), kWhite);     // the white inside
  EXPECT_EQ(windowPel(w, 28, 35), kWhite);     // right of the arrow: masked out
  ULONG pels[4] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  // A 1 draws the pel and a 0 leaves the window as it is. Rows start at the bottom, so the first
  // two bytes paint 0, 0 and spare 1, 0.
  BYTE mask[4] = {1, 0, 0, 1};
  HPOINTER mine = VwCreatePointerFromPels(2, 2, pels, mask, 1, 1, TRUE);
  ASSERT_NE(mine, 0u);
  hps = VwGetPS(w);
  VwDrawPointer(hps, 0, 0, mine, DP_NORMAL);
  VwReleasePS(hps);
  EXPECT_EQ(windowPel(w, 0, 0), kRed);
  EXPECT_EQ(windowPel(w, 1, 0), kWhite);
  EXPECT_TRUE(VwDestroyPointer(mine));
  EXPECT_FALSE(VwDrawPointer(hps, 0, 0, mine, DP_NORMAL));
}

std::vector<std::pair<ULONG, ULONG>> g_freed;
// Records each handle the clipboard gives up, in order, in place of really freeing it.
void freeData(ULONG fmt, ULONG data) { g_freed.push_back({fmt, data}); }

TEST_F(Services, TheClipboardOwnsItsDataAndIsOpenToOneThreadAtATime) {
  g_freed.clear();
  tvx::wm::setClipboardFree(CF_BITMAP, freeData);
  EXPECT_FALSE(VwSetClipbrdData(hab, 5, CF_BITMAP, CFI_HANDLE));  // not open
  ASSERT_TRUE(VwOpenClipbrd(hab));
  ASSERT_TRUE(VwEmptyClipbrd(hab));
  ASSERT_TRUE(VwSetClipbrdData(hab, 5, CF_BITMAP, CFI_HANDLE));
  // Setting a format again replaces its data, and the clipboard frees handle 5 at that moment.
  ASSERT_TRUE(VwSetClipbrdData(hab, 6, CF_BITMAP, CFI_HANDLE));  // the first one is freed
  ULONG text = VwAllocClipbrdText("hello");
  ASSERT_TRUE(VwSetClipbrdData(hab, text, CF_TEXT, CFI_POINTER));
  EXPECT_FALSE(VwSetClipbrdData(hab, 999, CF_TEXT, CFI_POINTER));  // not a text handle
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwSetClipbrdOwner(hab, w);
  // The clipboard is still open on this thread, so the other thread's attempt must fail.
  std::thread([] { EXPECT_FALSE(VwOpenClipbrd(0)); }).join();
  ASSERT_TRUE(VwCloseClipbrd(hab));
  EXPECT_EQ(VwQueryClipbrdData(hab, CF_BITMAP), 6u);
  EXPECT_STREQ(VwQueryClipbrdText(VwQueryClipbrdData(hab, CF_TEXT)), "hello");
  // Starting from 0, each call returns the format after the one passed in: text, then the bitmap.
  EXPECT_EQ(VwEnumClipbrdFmts(hab, 0), static_cast<ULONG>(CF_TEXT));
  EXPECT_EQ(VwEnumClipbrdFmts(hab, CF_TEXT), static_cast<ULONG>(CF_BITMAP));
  EXPECT_EQ(VwQueryClipbrdOwner(hab), w);
  std::thread([] {
    EXPECT_TRUE(VwOpenClipbrd(0));
    EXPECT_TRUE(VwEmptyClipbrd(0));
    EXPECT_TRUE(VwCloseClipbrd(0));
  }).join();
  // 5 went when it was replaced and 6 when the other thread emptied the clipboard. Emptying also
  // ended the text handle and the ownership, as the next checks show.
  EXPECT_EQ(g_freed, (std::vector<std::pair<ULONG, ULONG>>{{CF_BITMAP, 5}, {CF_BITMAP, 6}}));
  EXPECT_EQ(VwQueryClipbrdText(text), nullptr);
  EXPECT_EQ(VwQueryClipbrdOwner(hab), 0u);
  // Takes the callback out again, so that later clipboard use does not reach this test's record.
  tvx::wm::setClipboardFree(CF_BITMAP, nullptr);
}

TEST_F(Services, TheLastErrorIsTheThreadsAndComesWithAText) {
  // The invalid handle is there to set the error that the rest of the test reads.
  EXPECT_FALSE(VwShowWindow(0x4242, TRUE));
  PERRINFO info = VwGetErrorInfo(hab);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(ERRORIDERROR(info->idError), VWERR_INVALID_HWND);
  EXPECT_EQ(ERRORIDSEV(info->idError), SEVERITY_ERROR);
  EXPECT_STREQ(VwErrorInfoText(info), "The window handle is not valid.");
  VwFreeErrorInfo(info);
  std::thread([] { EXPECT_EQ(VwGetLastError(0), 0u); }).join();  // another thread's is its own
  // Fetching the error information above left the error in place; VwGetLastError is what clears
  // it, so the second call gives 0 and no information is left.
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_EQ(VwGetLastError(hab), 0u);  // taken
  EXPECT_EQ(VwGetErrorInfo(hab), nullptr);
}

TEST_F(Services, DroppedFilesArriveWithTheirContainerAndSourceNames) {
  make("Target", HWND_DESKTOP, 0, 0, 100, 100);
  make("Refuser", HWND_DESKTOP, 200, 0, 50, 50);
  std::vector<std::string> dropped;
  rec().handler = [&](HWND h, ULONG msg, MPARAM mp1, MPARAM, MRESULT &r) {
    // Returning false leaves Refuser's messages to the default handling, which declines the drop.
    if (rec().name(h) != "Target") return false;
    if (msg == DM_DRAGOVER) {
      // This reply comes back as the injected drop's answer, with the drop indicator in the low
      // half and the operation in the high half.
      r = MRFROM2SHORT(DOR_DROP, DO_COPY);
      return true;
    }
    if (msg == DM_DROP) {
      auto *di = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
      EXPECT_TRUE(VwAccessDraginfo(di));
      for (ULONG i = 0; i < VwQueryDragitemCount(di); ++i) {
        PDRAGITEM item = VwQueryDragitemPtr(di, i);
        char dir[65], name[33];
        VwQueryStrName(item->hstrContainerName, sizeof dir, dir);
        VwQueryStrName(item->hstrSourceName, sizeof name, name);
        dropped.push_back(std::string(dir) + "|" + name);
      }
      // An index equal to the count is past the end and gives null.
      EXPECT_EQ(VwQueryDragitemPtr(di, VwQueryDragitemCount(di)), nullptr);
      // The string handles go first, since they are reached through the drag information that the
      // next call frees.
      VwDeleteDraginfoStrHandles(di);
      VwFreeDraginfo(di);
      return true;
    }
    return false;
  };
  PCSZ files[] = {"C:\\SRC.D\\main.c", "D:\\notes.txt"};
  ULONG answer = 0;
  ASSERT_EQ(VwTestInjectDrop(0, 50, 50, 2, files, &answer), NO_ERROR);
  EXPECT_EQ(LOUSHORT(answer), DOR_DROP);
  EXPECT_EQ(HIUSHORT(answer), DO_COPY);
  // Each path is split after its last backslash, which stays with the container name.
  EXPECT_EQ(dropped, (Log{"C:\\SRC.D\\|main.c", "D:\\|notes.txt"}));
  rec().clear();
  ASSERT_EQ(VwTestInjectDrop(0, 210, 10, 1, files, &answer), NO_ERROR);
  EXPECT_EQ(LOUSHORT(answer), DOR_NEVERDROP);
  // After its refusal the window gets DRAGLEAVE in place of DROP.
  EXPECT_EQ(only(rec().take(), {"DRAGOVER", "DROP", "DRAGLEAVE"}), (Log{"Refuser:DRAGOVER", "Refuser:DRAGLEAVE"}));
  EXPECT_EQ(VwTestInjectDrop(0, 300, 200, 1, files, &answer),
            static_cast<APIRET>(ERROR_INVALID_HANDLE));  // the desktop
}

}  // namespace
