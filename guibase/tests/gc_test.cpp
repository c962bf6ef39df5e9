// Graphics contexts and graphics extensions as a client sees them: opcode ranges, data per
// GC, the notifications, kept drawing drawn once when refresh resumes and again on a
// repaint, the view of a window GC, and the printer and metafile targets.
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>

#include "tarvex/vp.h"
#include "zfdraw.hpp"

using namespace zftest;

namespace {

// Shared by the extensions below. The tests expect take() to hand over just what was logged since
// the last take(), so an extra or forgotten call shifts events into the wrong comparison.
CallLog g_log;

// Extensions that log "<name>:<message> <opcode offset>" (the offset from their first opcode).
template <int N>
uint32_t logging(uint16_t message, uint16_t flags, ZFR_GCINFO *info, ZFGCSYSDATA *) {
  // The template argument gives each instance its own letter and its own address. Extensions are
  // registered and deregistered by procedure address, so logging<0> and logging<1> count as two
  // extensions, logged as A and B.
  std::string e = std::string(1, static_cast<char>('A' + N)) + ":" + messageName(message);
  // Drawing messages carry an opcode and notifications do not, so the number is added from
  // ZFEXT_DRAW upwards. With a range that starts at 33, opcode 34 is logged as 1.
  if (message >= ZFEXT_DRAW) e += " " + std::to_string(info->opcode - info->firstOpcode);
  // Notifications carry flags bit 0, drawing does not.
  if ((flags & 1) != (message <= ZFEXT_FLUSH ? 1 : 0)) e += " (bad flags)";
  g_log.add(e);
  return 0;
}

// The record holds the two data pointers as given, so the caller's buffers must still exist when
// the record is passed to ZFUSEREXTREGISTER.
ZFR_EXTREGISTER registration(uint16_t count, uint16_t gcDataSize = 0, const void *gcData = nullptr,
                             uint16_t moduleDataSize = 0, const void *moduleData = nullptr) {
  ZFR_EXTREGISTER r = record<ZFR_EXTREGISTER>(ZFRT_EXTREGISTER);
  r.opcodeCount = count;
  r.gcDataSize = gcDataSize;
  r.gcData = gcData;
  r.moduleDataSize = moduleDataSize;
  r.moduleData = moduleData;
  return r;
}

// Returns the first opcode of the range handed out. The 4 bytes of data per GC matter: an
// extension that keeps none is sent no notifications, as the bare registration further down shows,
// so tests that expect "created" or "begin" use the default.
uint16_t registerLogging(ZFEXTPROC proc, uint16_t count, uint16_t gcDataSize = 4) {
  ZFR_EXTREGISTER r = registration(count, gcDataSize);
  return ZFUSEREXTREGISTER(proc, &r);
}

// Without the primitives: the client's extensions are the only ones.
class Extensions : public Drawing {
 protected:
  // With no other extension registered the first range starts at opcode 1, and the opcodes written
  // out in these tests depend on that.
  Extensions() : Drawing(0) {}
  void SetUp() override {
    Drawing::SetUp();
    // The log is global and outlives the fixture, so events left by an earlier test, such as those
    // of its final destroy calls, are dropped here.
    g_log.take();
  }
};

// Ranges are handed out end to end: A gets 1 to 32 and B gets 33 to 37. Once B is gone, the next
// range starts at 33 again, so C gets 33 and 34. The opcodes tried are the first and last of each
// range and the one just past the end.
TEST_F(Extensions, RangesFollowTheNewestExtensionAndGoToTheirOwner) {
  const ZFHWND w = window(100, 100);
  const ZFHGC gc = windowGc(w, 0, 0, 0, 100, 100);  // draws at once
  ASSERT_EQ(registerLogging(logging<0>, 32, 0), 1);
  ASSERT_EQ(registerLogging(logging<1>, 5, 0), 33);
  // An opcode without an owner is accepted as well: 38 returns 1 like the others and merely
  // reaches nobody.
  for (uint16_t op : {1, 32, 33, 37, 38}) EXPECT_EQ(ZFUSERGRAPHICSOPERATION(gc, 0, op, 0, 0), 1);
  EXPECT_EQ(g_log.take(), (Events{"A:draw 0", "A:draw 31", "B:draw 0", "B:draw 4"}));  // 38: nobody's
  EXPECT_EQ(ZFUSEREXTDEREGISTER(logging<1>), 1);
  ASSERT_EQ(registerLogging(logging<2>, 2, 0), 33);
  for (uint16_t op : {33, 34, 35}) ZFUSERGRAPHICSOPERATION(gc, 0, op, 0, 0);
  EXPECT_EQ(g_log.take(), (Events{"C:draw 0", "C:draw 1"}));
  // A range past 65535 cannot be given.
  ZFR_EXTREGISTER huge = registration(65535);
  // With A and C registered the next range would start at 35, and 65535 opcodes from there would
  // end at 65569, beyond what a uint16_t opcode can name. The refusal is a return of 0, which is
  // never a first opcode here.
  EXPECT_EQ(ZFUSEREXTREGISTER(logging<3>, &huge), 0);
  EXPECT_EQ(ZFUSEREXTDEREGISTER(logging<0>), 1);
  EXPECT_EQ(ZFUSEREXTDEREGISTER(logging<2>), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// Whether a GC has data for an extension is settled when the GC is created. The older GC is made
// before the registration and the newer one after it, and the same calls are then made on both.
TEST_F(Extensions, DataPerGcOnlyForGcsMadeAfterTheRegistration) {
  // Printer GCs without a printer: GCs without output.
  const ZFHGC older = fileGc(ZFGC_PRINTER, nullptr, 0, 0, 0);
  const uint32_t initial[2] = {0x11, 0x22};
  const char module[4] = {'m', 'o', 'd', 0};
  ZFR_EXTREGISTER r = registration(3, sizeof initial, initial, sizeof module, module);
  ASSERT_EQ(ZFUSEREXTREGISTER(logging<0>, &r), 1);
  ZFR_EXTREGISTER bare = registration(1);  // keeps no data per GC
  // The first extension took opcodes 1 to 3, so this one starts at 4.
  ASSERT_EQ(ZFUSEREXTREGISTER(logging<1>, &bare), 4);
  EXPECT_STREQ(static_cast<const char *>(ZFUSEREXTGETMODDATA(logging<0>)), "mod");
  EXPECT_EQ(ZFUSEREXTGETMODDATA(logging<1>), nullptr);
  // No data is added afterwards to a GC that was there before the registration.
  EXPECT_EQ(ZFUSEREXTGETGCDATA(logging<0>, older), nullptr);
  const ZFHGC newer = fileGc(ZFGC_PRINTER, nullptr, 0, 0, 0);
  const auto *data = static_cast<const uint32_t *>(ZFUSEREXTGETGCDATA(logging<0>, newer));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0x11u);
  EXPECT_EQ(data[1], 0x22u);
  EXPECT_EQ(ZFUSEREXTGETGCDATA(logging<1>, newer), nullptr);
  // The bare extension has no data per GC and so logs nothing for the new GC, although it was
  // registered in time.
  EXPECT_EQ(g_log.take(), Events{"A:created"});
  // The older GC is told nothing, but its operations still reach the owner.
  EXPECT_EQ(ZFUSERSETGCPAINTING(older, 1), 1);
  EXPECT_EQ(ZFUSERFLUSHGC(older), 1);
  ZFUSERGRAPHICSOPERATION(older, 0, 2, 0, 0);
  EXPECT_EQ(g_log.take(), Events{"A:draw 1"});
  EXPECT_EQ(ZFUSERSETGCPAINTING(newer, 1), 1);
  EXPECT_EQ(ZFUSERFLUSHGC(newer), 1);
  EXPECT_EQ(ZFUSERSETGCPAINTING(newer, 0), 1);
  EXPECT_EQ(g_log.take(), (Events{"A:begin", "A:flush", "A:end"}));
  EXPECT_EQ(ZFUSERDESTROYGC(newer), 1);
  EXPECT_EQ(g_log.take(), Events{"A:destroyed"});
  // The data goes with its GC: asking with the destroyed handle gives null, not the old block.
  EXPECT_EQ(ZFUSEREXTGETGCDATA(logging<0>, newer), nullptr);
  EXPECT_EQ(ZFUSERDESTROYGC(older), 1);
  ZFUSEREXTDEREGISTER(logging<0>);
  ZFUSEREXTDEREGISTER(logging<1>);
  EXPECT_EQ(ZFUSEREXTGETMODDATA(logging<0>), nullptr);
}

// Suspensions are counted, and drawing waits in the list until each has been matched by a resume.
// The opcodes run from 1 to 5 so that the log shows which operations a pass covered.
TEST_F(Extensions, KeptDrawingIsDrawnOnceWhenRefreshResumesAndAgainOnARepaint) {
  ASSERT_EQ(registerLogging(logging<0>, 8), 1);
  const ZFHWND w = window(120, 80);
  const ZFHGC gc = windowGc(w, 1, 0, 0, 120, 80);
  // Lets the window's first paint pass while the list is still empty. Otherwise that paint could
  // mix with the drawing checked below.
  settle();
  EXPECT_EQ(g_log.take(), Events{"A:created"});  // an empty list is not replayed
  EXPECT_EQ(ZFUSERSETGCREFRESH(gc, 0), 1);
  EXPECT_EQ(ZFUSERSETGCREFRESH(gc, 2), 1);  // anything but 1 suspends
  for (uint16_t op : {1, 2, 3}) EXPECT_EQ(ZFUSERGRAPHICSOPERATION(gc, op * 10, op, 0, 0), 1);
  // Two calls suspended the refresh, so this first resume brings the count from 2 to 1 and nothing
  // may be drawn yet.
  EXPECT_EQ(ZFUSERSETGCREFRESH(gc, 1), 1);
  settle();
  EXPECT_TRUE(g_log.take().empty());  // still suspended once
  EXPECT_EQ(ZFUSERSETGCREFRESH(gc, 1), 1);
  settle();
  EXPECT_EQ(g_log.take(), (Events{"A:begin", "A:draw 0", "A:draw 1", "A:draw 2", "A:end"}));
  // New operations alone are drawn, each batch once however many were posted. The
  // window-system thread is held while both are posted, so they are one batch.
  static std::promise<void> *gate, *entered;
  std::promise<void> release, holding;
  // The callback below is a lambda without captures, as it has to convert to a plain function
  // pointer. It therefore reaches these local promises through the static pointers, which must be
  // set before the call starts.
  gate = &release;
  entered = &holding;
  // The call comes from a second thread because it waits for the callback, while this thread must
  // stay free to post the two operations.
  std::future<uint16_t> holder = std::async(std::launch::async, [] {
    return OSUSERGXCALLFUNCTION(
        [](ZFPTRVAL) -> uint32_t {
          entered->set_value();
          gate->get_future().wait();
          return 1;
        },
        0);
  });
  // Waits until the callback is really running. Without this the first operation could be drawn
  // before the thread is held, and the log would show two batches.
  holding.get_future().wait();
  ZFUSERGRAPHICSOPERATION(gc, 0, 4, 0, 0);
  ZFUSERGRAPHICSOPERATION(gc, 0, 5, 0, 0);
  // Must come before holder.get(): the callback waits for this promise, so the other order would
  // never finish.
  release.set_value();
  EXPECT_EQ(holder.get(), 1);
  settle();
  // Opcodes 4 and 5 appear as 3 and 4. The three operations drawn earlier stay in the list but are
  // not drawn a second time.
  EXPECT_EQ(g_log.take(), (Events{"A:begin", "A:draw 3", "A:draw 4", "A:end"}));
  // A repaint replays the whole list after a reset.
  EXPECT_EQ(ZFUSERPAINTWINDOW(w), 1);
  settle();
  EXPECT_EQ(g_log.take(), (Events{"A:reset", "A:begin", "A:redraw 0", "A:redraw 1", "A:redraw 2", "A:redraw 3",
                                  "A:redraw 4", "A:end"}));
  // Cleared, the list is empty: a repaint tells nobody.
  EXPECT_EQ(ZFUSERCLEARWINDOW(w, ZFCLR_KEEP), 1);
  EXPECT_EQ(ZFUSERPAINTWINDOW(w), 1);
  settle();
  EXPECT_TRUE(g_log.take().empty());
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  ZFUSEREXTDEREGISTER(logging<0>);
}

// An extension that empties the list it is drawn from, and destroys its GC.
ZFHGC g_victim = 0;
// The opcode offset selects the behaviour: 0 just logs, 1 empties the list of the GC's window, and
// 2 destroys the GC in g_victim. Both actions happen from inside the drawing call, while the
// library is still working through that list.
uint32_t clearing(uint16_t message, uint16_t, ZFR_GCINFO *info, ZFGCSYSDATA *) {
  if (message == ZFEXT_DRAW || message == ZFEXT_REDRAW) {
    // Logged before the action, so the event is recorded even when the list or the GC is gone
    // afterwards.
    g_log.add(std::string(messageName(message)) + " " + std::to_string(info->opcode - info->firstOpcode));
    if (info->opcode - info->firstOpcode == 1) {
      ZFR_GC a = record<ZFR_GC>(ZFRT_GC);
      ZFR_GCTARGET t = record<ZFR_GCTARGET>(ZFRT_GCTARGET);
      // The extension is handed a GC, but clearing needs a window, so the target is queried for
      // it. Both records need their headers filled in first, which record() does.
      ZFUSERQUERYGC(info->gc, &a, &t);
      ZFUSERCLEARWINDOW(t.window, ZFCLR_KEEP);
    }
    if (info->opcode - info->firstOpcode == 2) ZFUSERDESTROYGC(g_victim);
  }
  return 0;
}

// Covers calls back into the library from within drawing: first the list disappears under the pass
// that reads it, then the GC itself does. In both cases the operations that follow must not be
// drawn.
TEST_F(Extensions, AnExtensionMayEmptyTheListItIsDrawnFromOrDestroyItsGc) {
  ASSERT_EQ(registerLogging(clearing, 3), 1);
  const ZFHWND w = window(60, 60);
  const ZFHGC gc = windowGc(w, 1, 0, 0, 60, 60);
  settle();  // the window's first paint is done
  // Suspending the refresh gathers the three operations into a single pass, so the second one
  // clears a list that still holds the third.
  ZFUSERSETGCREFRESH(gc, 0);
  for (uint16_t op : {1, 2, 1}) ZFUSERGRAPHICSOPERATION(gc, 0, op, 0, 0);
  ZFUSERSETGCREFRESH(gc, 1);
  settle();
  EXPECT_EQ(g_log.take(), (Events{"draw 0", "draw 1"}));  // the list went with the second
  // Set before anything is posted, because the extension reads it as soon as opcode 3 is drawn.
  g_victim = gc;
  ZFUSERGRAPHICSOPERATION(gc, 0, 3, 0, 0);
  // The result is not checked, since the GC may or may not be gone by the time this is posted.
  // Either way "draw 0" must not appear in the log.
  ZFUSERGRAPHICSOPERATION(gc, 0, 1, 0, 0);
  settle();
  EXPECT_EQ(g_log.take(), Events{"draw 2"});
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 0);  // gone already
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  ZFUSEREXTDEREGISTER(clearing);
}

// What an extension is handed, kept for the test to look at.
std::mutex g_seenMu;
ZFR_GCINFO g_seenInfo{};
ZFGCSYSDATA g_seenSys{};
// Copies both records, but not what args and moduleData point to. The test has to read through
// those pointers while the GC and the registration still exist.
uint32_t seeing(uint16_t message, uint16_t, ZFR_GCINFO *info, ZFGCSYSDATA *sys) {
  if (message != ZFEXT_DRAW && message != ZFEXT_REDRAW) return 0;
  std::lock_guard<std::mutex> g(g_seenMu);
  g_seenInfo = *info;
  g_seenSys = *sys;
  return 0;
}

// Compares a kept operation with one drawn at once. The window is 120 x 80 pixels with a rectangle
// of 60 x 40, and its GC spans 240 x 160, so each number shows which of the three it came from.
TEST_F(Extensions, CallsCarryTheOperationTheGcAndItsWindowSystemData) {
  const char module[2] = {'M', 0};
  ZFR_EXTREGISTER r = registration(4, 0, nullptr, 2, module);
  ASSERT_EQ(ZFUSEREXTREGISTER(seeing, &r), 1);
  const ZFHWND w = window(120, 80, 60, 40);
  const ZFHGC kept = windowGc(w, 1, 0, 0, 240, 160);
  const uint32_t block[3] = {7, 8, 9};
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(kept, 77, 3, reinterpret_cast<ZFPTRVAL>(block), sizeof block), 1);
  settle();
  ZFOSGCINFO gi{};
  ASSERT_EQ(ZFUSEROSGCINFO(kept, &gi), 1);
  {
    // The extension fills these variables under the same mutex. The block ends before the next
    // operation is sent, because a direct one may call the extension while this thread waits, and
    // it needs the lock.
    std::lock_guard<std::mutex> g(g_seenMu);
    // The unary plus hands the macro a temporary value instead of a reference to the record's
    // field.
    EXPECT_EQ(+g_seenInfo.hdr.type, ZFRT_GCINFO);
    EXPECT_EQ(+g_seenInfo.hdr.length, sizeof(ZFR_GCINFO));
    EXPECT_EQ(+g_seenInfo.gc, kept);
    EXPECT_EQ(+g_seenInfo.x2, 60);  // the window's rectangle
    EXPECT_EQ(+g_seenInfo.y2, 40);
    EXPECT_EQ(+g_seenInfo.elementId, 77u);
    EXPECT_EQ(+g_seenInfo.firstOpcode, 1);
    EXPECT_EQ(+g_seenInfo.opcode, 3);
    const auto *copy = reinterpret_cast<const uint32_t *>(g_seenInfo.args);
    EXPECT_NE(copy, block);  // kept as a copy
    EXPECT_EQ(copy[2], 9u);
    EXPECT_STREQ(static_cast<const char *>(+g_seenInfo.moduleData), "M");
    EXPECT_EQ(+g_seenInfo.gcData, nullptr);
    EXPECT_EQ(+g_seenSys.window, clientOf(w));
    EXPECT_EQ(+g_seenSys.hps, +gi.hps);
    // 120 pixels for the 240 units of the GC's rectangle, not for the window's own 60.
    EXPECT_DOUBLE_EQ(+g_seenSys.xscale, 0.5);
    EXPECT_EQ(+g_seenSys.xRight, 120);  // the area drawn
    EXPECT_EQ(+g_seenSys.yTop, 80);
  }
  // Drawing at once: the GC's own rectangle, the value itself, no area.
  const ZFHGC direct = fileGc(ZFGC_METAFILE, "C:\\A.MET", 0, 500, 400);
  // A length of 0 means the argument is a plain value and not the address of a block, so 0x1234
  // arrives unchanged.
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(direct, 5, 4, 0x1234, 0), 1);
  {
    std::lock_guard<std::mutex> g(g_seenMu);
    EXPECT_EQ(+g_seenInfo.gc, direct);
    EXPECT_EQ(+g_seenInfo.x2, 500);
    EXPECT_EQ(+g_seenInfo.args, 0x1234);
    EXPECT_EQ(+g_seenSys.window, 0u);
    EXPECT_EQ(+g_seenSys.xRight, 0);
    EXPECT_DOUBLE_EQ(+g_seenSys.xscale, 1.0);  // a 500 x 400 surface
  }
  EXPECT_EQ(ZFUSERDESTROYGC(direct), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(kept), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  ZFUSEREXTDEREGISTER(seeing);
}

// GCs are not destroyed along with their window: both handles stay valid, accept operations and
// must be destroyed separately.
TEST_F(Extensions, AGcThatOutlivesItsWindowDrawsNothing) {
  ASSERT_EQ(registerLogging(logging<0>, 2), 1);
  const ZFHWND w = window(50, 50);
  const ZFHGC kept = windowGc(w, 1, 0, 0, 50, 50), direct = windowGc(w, 0, 0, 0, 50, 50);
  settle();
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(kept, 0, 1, 0, 0), 1);  // kept, never drawn
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(direct, 0, 2, 0, 0), 1);
  settle();
  ZFOSGCINFO gi{};
  EXPECT_EQ(ZFUSEROSGCINFO(direct, &gi), 1);
  // Opcode 1 went to the kept GC and was never replayed. Opcode 2 went to the direct GC, whose
  // extension is still called although there is no window to draw in.
  EXPECT_EQ(g_log.take(), (Events{"A:created", "A:created", "A:draw 1"}));
  EXPECT_EQ(ZFUSERDESTROYGC(kept), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(direct), 1);
  ZFUSEREXTDEREGISTER(logging<0>);
}

// Creation reports a bad record by returning 0 and leaves the reason in the last status, whereas
// query and modify return the error code itself.
TEST_F(Extensions, GcRecordsAreCheckedAndOnlyTheRectangleChanges) {
  ZFR_GC a = gcAttributes(0, 0, 0, 10, 10);
  ZFR_GCTARGET t = gcTarget(ZFGC_WINDOW, 0);
  ZFR_GC bad = a;
  bad.hdr.length = 23;
  EXPECT_EQ(ZFUSERCREATEGC(&bad, &t), 0u);
  t.window = 0x12345;  // not a window
  EXPECT_EQ(ZFUSERCREATEGC(&a, &t), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  const ZFHWND w = window(100, 50);
  // The rectangle is 100 x 50 units over 100 x 50 pixels. Its left edge is -10, so x = 90 lies 100
  // units in and converts to 100.
  const ZFHGC gc = windowGc(w, 1, -10, -20, 90, 30);
  ZFR_GC qa = record<ZFR_GC>(ZFRT_GC);
  ZFR_GCTARGET qt = record<ZFR_GCTARGET>(ZFRT_GCTARGET);
  EXPECT_EQ(ZFUSERQUERYGC(gc, &qa, &qt), 1);
  EXPECT_EQ(+qa.displayList, 1u);
  EXPECT_EQ(+qa.x1, -10);
  EXPECT_EQ(+qa.y2, 30);
  EXPECT_EQ(+qt.kind, ZFGC_WINDOW);
  EXPECT_EQ(+qt.window, w);
  EXPECT_EQ(+qt.fileName, nullptr);
  ZFR_GCTARGET wrong = qt;
  wrong.hdr.type = ZFRT_GC;
  EXPECT_EQ(ZFUSERQUERYGC(gc, nullptr, &wrong), ZFERR_BADTYPE);
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, gc, 90), 100);  // 1 pel per unit
  // The display-list flag and the target are not applied; the rectangle is.
  ZFR_GC changed = gcAttributes(0, 0, 0, 50, 25);
  ZFR_GCTARGET other = gcTarget(ZFGC_METAFILE, 0, "X.MET");
  EXPECT_EQ(ZFUSERMODIFYGC(gc, &changed, &other), 1);
  EXPECT_EQ(ZFUSERQUERYGC(gc, &qa, &qt), 1);
  EXPECT_EQ(+qa.displayList, 1u);
  EXPECT_EQ(+qa.x2, 50);
  EXPECT_EQ(+qt.kind, ZFGC_WINDOW);
  // The rectangle is now 50 units across the same 100 pixels, so 50 converts to 100; upwards, 25
  // units cover 50 pixels.
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, gc, 50), 100);  // 2 pels per unit now
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEY(0, gc, 25), 50);
  changed.hdr.length = 0;
  EXPECT_EQ(ZFUSERMODIFYGC(gc, &changed, nullptr), ZFERR_BADLENGTH);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// ---- Targets ----

using Targets = Drawing;

// Drawing is placed by the GC's rectangle: 100 to 300 covers 200 pixels, so a unit is one pel and
// 100 is subtracted. (200, 150) lands on pel (100, 50).
TEST_F(Targets, TheGcRectangleSpansTheWindow) {
  const ZFHWND w = window(200, 200);
  const ZFHGC gc = windowGc(w, 1, 100, 100, 300, 300);
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, gc, 100), 0);
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEY(0, gc, 300), 200);
  ZFUSERSETCOLOR(gc, ZFCLR_RED, ZFCLR_KEEP);
  for (ZFR_POINT p : {pt(100, 100), pt(299, 299), pt(298, 298), pt(200, 150)}) ZFUSERDRAWPIXEL(gc, &p);
  settle();
  EXPECT_EQ(pel(w, 0, 0), 0xFF0000u);
  EXPECT_EQ(pel(w, 199, 199), 0xFF0000u);
  EXPECT_EQ(pel(w, 100, 50), 0xFF0000u);
  // The exact total shows that all four points hit different pels and that nothing else turned
  // red.
  EXPECT_EQ(count(w, 0xFF0000, 0, 0, 200, 200), 4);
  // A resized window keeps its GC's rectangle spanning it.
  ZFR_GEOMETRY g = pixels(20, 20, 120, 120);
  EXPECT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, &g, nullptr), 1);
  settle();
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, gc, 300), 100);
  EXPECT_EQ(pel(w, 99, 99), 0xFF0000u);
  // The window is now 100 pixels wide, half a pel per unit: (200, 150) moves to 100 x 0.5 = 50
  // across and 50 x 0.5 = 25 up. The kept points are drawn again at the new scale.
  EXPECT_EQ(pel(w, 50, 25), 0xFF0000u);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// The same box goes to a GC with a display list and to one without, and both windows are then
// repainted. The first box comes back from the list; the second stays because nothing erases it.
TEST_F(Targets, KeptDrawingSurvivesARepaintAndAWindowWithoutItIsLeftToItsClient) {
  const ZFHWND kept = window(80, 80), direct = window(80, 80, 0, 0, ZFMASKB_PAINT);
  const ZFHGC k = windowGc(kept, 1, 0, 0, 80, 80), d = windowGc(direct, 0, 0, 0, 80, 80);
  ZFR_RECT r = rect(10, 10, 70, 70);
  for (ZFHGC gc : {k, d}) ZFUSERBOX(gc, &r, ZFCLR_BLACK, ZFCLR_BLUE);
  settle();
  EXPECT_EQ(pel(kept, 40, 40), 0x0000FFu);
  EXPECT_EQ(pel(direct, 40, 40), 0x0000FFu);
  EXPECT_EQ(ZFUSERPAINTWINDOW(kept), 1);
  EXPECT_EQ(ZFUSERPAINTWINDOW(direct), 1);
  settle();
  EXPECT_EQ(pel(kept, 40, 40), 0x0000FFu);
  EXPECT_EQ(pel(kept, 10, 10), kBlack);
  // The library does not erase a window that takes paint events and keeps nothing.
  EXPECT_EQ(pel(direct, 40, 40), 0x0000FFu);
  for (ZFHGC gc : {k, d}) EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(kept), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(direct), 1);
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so the
// searches that follow fail and name the line they miss.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Targets, APrinterGcPrintsOnePageOnTheDefaultPrinter) {
  // The first entry names the default printer and the second describes it. Its driver, device and
  // queue come back below as PSDRV, Model 1 and LQ1 in the job's text.
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER", "LASER;"));
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", "LASER", "Office;PSDRV.Model 1;LQ1;"));
  const ZFHGC gc = fileGc(ZFGC_PRINTER, nullptr, 0, 1000, 1000);
  ASSERT_NE(gc, 0u);
  ZFOSGCINFO info{};
  ASSERT_EQ(ZFUSEROSGCINFO(gc, &info), 1);
  // Asks for two values starting at CAPS_WIDTH, which are the width and then the height of the
  // page in pels.
  LONG caps[2] = {0, 0};
  ASSERT_TRUE(VdQueryCaps(info.hdc, CAPS_WIDTH, 2, caps));
  EXPECT_DOUBLE_EQ(info.xscale, caps[0] / 1000.0);  // the page spans the rectangle
  // From a quarter to three quarters of the page in both directions, so the centre must be black
  // and a point a tenth of the way in must stay white.
  ZFR_RECT r = rect(250, 250, 750, 750);
  ZFUSERBOX(gc, &r, ZFCLR_BLACK, ZFCLR_BLACK);
  // Destroying the GC ends the job, so the spooled files are read only after this.
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  const std::string job = root_.dir() + "/spool/LQ1/job0001/";
  const std::string text = slurp(job + "job.txt");
  for (const char *line : {"queue=LQ1\n", "document=\n", "driver=PSDRV\n", "device=Model 1\n", "datatype=GX_Q_STD\n",
                           "comment=[ZF]\n", "queueprocessor=GXPRINT\n", "pages=1\n", "status=complete\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  std::vector<uint32_t> pels;
  int32_t cx = 0, cy = 0;
  ASSERT_TRUE(tvxtest::readPng(job + "page001.png", pels, cx, cy, true));
  ASSERT_EQ(cx, caps[0]);
  ASSERT_EQ(cy, caps[1]);
  // The pels are stored row by row, cx to a row. The cast makes the multiplication run in size_t,
  // and the mask drops the top byte, which is not part of the colour.
  EXPECT_EQ(pels[static_cast<size_t>(cy / 2) * cx + cx / 2] & 0xFFFFFF, kBlack);
  EXPECT_EQ(pels[static_cast<size_t>(cy / 10) * cx + cx / 10] & 0xFFFFFF, kWhite);
}

// A missing printer is not an error: the GC is created with no device context, and drawing on it
// returns 1 without any effect.
TEST_F(Targets, APrinterGcWithoutADefaultPrinterDrawsNothing) {
  const ZFHGC gc = fileGc(ZFGC_PRINTER, nullptr, 0, 1000, 1000);
  ASSERT_NE(gc, 0u);
  ZFOSGCINFO info{};
  ASSERT_EQ(ZFUSEROSGCINFO(gc, &info), 1);
  EXPECT_EQ(info.hdc, 0u);
  ZFR_RECT r = rect(250, 250, 750, 750);
  EXPECT_EQ(ZFUSERBOX(gc, &r, ZFCLR_BLACK, ZFCLR_BLACK), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  struct stat st {};
  // stat must fail: not even the spool directory may have been created.
  EXPECT_NE(::stat((root_.dir() + "/spool").c_str(), &st), 0);
}

// An empty rectangle gives the picture its default size of 1000 x 1000. The file is checked by
// loading it and playing it into a bitmap, whose pels are then compared with what was drawn.
TEST_F(Targets, AMetafileOfAThousandByAThousandIsWrittenAndPlaysBack) {
  const ZFHGC gc = fileGc(ZFGC_METAFILE, "C:\\PICTURE.MET", 0, 0, 0);
  ASSERT_NE(gc, 0u);
  ZFR_RECT r = rect(100, 100, 499, 899);
  ZFUSERBOX(gc, &r, ZFCLR_RED, ZFCLR_GREEN);
  ZFR_POINT from = pt(600, 100), to = pt(600, 899);
  ZFUSERSETCOLOR(gc, ZFCLR_BLUE, ZFCLR_KEEP);
  ZFUSERLINE(gc, &from, &to);
  // The file is written when the GC is destroyed, so it can be loaded only after this call.
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  ASSERT_TRUE(root_.exists("C:\\PICTURE.MET"));
  const HMF hmf = VgLoadMetaFile(0, "C:\\PICTURE.MET");
  ASSERT_NE(hmf, 0u);
  SIZEL size{};
  ASSERT_TRUE(VgQueryMetaFileSize(hmf, &size));
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 1000);
  // Played into a bitmap of its size.
  const HDC dc = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
  // The page has the size of the picture and is measured in pels, so the coordinates used for
  // drawing can be used again for reading.
  SIZEL page{1000, 1000};
  const HPS ps = VgCreatePS(0, dc, &page, PU_PELS | GPIA_ASSOC);
  BITMAPINFOHEADER2 bh{};
  bh.cbFix = sizeof bh;
  bh.cx = 1000;
  bh.cy = 1000;
  bh.cPlanes = 1;
  bh.cBitCount = 24;
  const HBITMAP bm = VgCreateBitmap(ps, &bh, 0, nullptr, nullptr);
  // A memory device context has no surface of its own, so the bitmap must be set before the
  // metafile is played.
  VgSetBitmap(ps, bm);
  EXPECT_GT(VgPlayMetaFile(ps, hmf, 0), 0);
  ASSERT_TRUE(VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr));  // pels read as RGB
  auto at = [&](LONG x, LONG y) {
    POINTL p{x, y};
    return VgQueryPel(ps, &p);
  };
  // (300, 500) lies inside the box, the next two points on its border, and (600, 500) on the line.
  EXPECT_EQ(at(300, 500), 0x00FF00);
  EXPECT_EQ(at(100, 100), 0xFF0000);
  EXPECT_EQ(at(100, 500), 0xFF0000);
  EXPECT_EQ(at(600, 500), 0x0000FF);
  EXPECT_EQ(at(800, 500), 0);  // untouched
  // The bitmap has to be taken out of the presentation space before it can be deleted, and the
  // space goes before the device context it is associated with.
  VgSetBitmap(ps, 0);
  VgDeleteBitmap(bm);
  VgDestroyPS(ps);
  VdCloseDC(dc);
  VgDeleteMetaFile(hmf);
}

TEST_F(Targets, AMetafileThatCannotBeSavedFailsItsDestruction) {
  // One name has a directory that does not exist and the other is null. The cast gives both list
  // elements the same type, without which the type of the braced list could not be deduced.
  for (const char *name : {"C:\\NO\\SUCH\\DIR.MET", static_cast<const char *>(nullptr)}) {
    const ZFHGC gc = fileGc(ZFGC_METAFILE, name, 0, 10, 10);
    ASSERT_NE(gc, 0u);
    // Creation succeeds with either name, because nothing is written until the GC is destroyed.
    EXPECT_EQ(lastStatus(), ZFERR_OK);
    EXPECT_EQ(ZFUSERDESTROYGC(gc), 0);
    EXPECT_EQ(lastStatus(), ZFERR_OUTPUT);
    EXPECT_EQ(ZFUSERQUERYGC(gc, nullptr, nullptr), 0);  // gone all the same
  }
}

}  // namespace
