// Start and end of the library in a process: ZFUSERINITIALIZE and ZFUSERTERMINATE.
#include "zfint.hpp"

namespace zf {

Library &lib() {
  static Library l;
  return l;
}

namespace {

constexpr uint16_t kLoopStateKey = 1;

// The steps of the first ZFUSERINITIALIZE, each undone in reverse when a later one fails.
// A step that fails cleans up after itself.
uint16_t stepStore() {
  if (!lockCreate()) {
    setStatus(ZFERR_STARTFAILED);
    return 0;
  }
  store::init();
  return 1;
}

uint16_t stepThread() { return startThread() ? 1 : 0; }

uint16_t stepPrimitives(ZFAPPID app, uint32_t) { return ZFUSERPRMINITIALIZE(app); }
void stopPrimitives(ZFAPPID app, uint32_t) { ZFUSERPRMTERMINATE(app); }
uint16_t stepControls(ZFAPPID app, uint32_t) { return ZFUSERCTLINITIALIZE(app); }
void stopControls(ZFAPPID app, uint32_t) { ZFUSERCTLTERMINATE(app); }

uint16_t stepLoopState(ZFAPPID app) {
  const ZfLoopState zero{};
  return ZFCREATEMODULEDATA(app, kLoopStateKey, sizeof zero, &zero) ? 1 : 0;
}

void undo(int step, ZFAPPID app, uint32_t flags) {
  switch (step) {
    case 4: ZFDESTROYMODULEDATA(-1, kLoopStateKey); break;
    case 3: stopControls(app, flags); break;
    case 2: stopPrimitives(app, flags); break;
    case 1: stopThread(); break;
    case 0: lockClose(); break;
    default: break;
  }
}

}  // namespace

}  // namespace zf

using namespace zf;

extern "C" {

uint16_t ZFUSERINITIALIZE(ZFAPPID app, uint32_t flags) {
  Library &l = lib();
  if (l.initCount.load() != 0) {
    ++l.initCount;
    return 1;
  }
  for (int step = 0; step < 5; ++step) {
    uint16_t r = 1;
    switch (step) {
      case 0: r = stepStore(); break;
      case 1: r = stepThread(); break;
      case 2: r = (flags & ZFINIT_PRIMITIVES) ? stepPrimitives(app, flags) : 1; break;
      case 3: r = (flags & ZFINIT_CONTROLS) ? stepControls(app, flags) : 1; break;
      case 4: r = stepLoopState(app); break;
    }
    if (!(r & 1)) {
      for (int back = step - 1; back >= 0; --back) undo(back, app, flags);
      return r;
    }
  }
  l.flags = flags;
  l.windowsChanged = 0;
  l.initCount = 1;
  return 1;
}

uint16_t ZFUSERTERMINATE(ZFAPPID app) {
  Library &l = lib();
  const int count = l.initCount.load();
  if (count == 0) return 1;
  if (count > 1) {
    --l.initCount;
    return 1;
  }
  // The primitives go also when the client started them itself.
  stopPrimitives(app, l.flags);
  if (l.flags & ZFINIT_CONTROLS) stopControls(app, l.flags);
  stopThread();
  // Exports that wait for the lock now find the library ended; handles of the objects the
  // client did not destroy are refused from now on. A PostScript file left open is ended.
  lockTake();
  ps::closeLeftOver();
  store::terminate();
  l.initCount = 0;
  lockGive();
  lockClose();
  ZFDESTROYMODULEDATA(-1, kLoopStateKey);
  return 1;
}

}  // extern "C"
