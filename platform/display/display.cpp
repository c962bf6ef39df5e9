// The display of this process (tvxdisplay.hpp): the choice of its driver, and the calls that
// change the screen table and then tell the driver.
#include <cstdlib>
#include <cstring>

#include "tvxdisplay.hpp"

namespace tvx {

namespace {

// The driver DISPLAY and TARVEX_DISPLAY ask for. A display that cannot be opened or drawn
// on leaves the null driver, with the reason for the line the first window brings.
HostPresenter &chooseDriver() {
  const char *sel = std::getenv("TARVEX_DISPLAY");
  if (sel && std::strcmp(sel, "null") == 0) return *nullPresenter("").release();
  const char *disp = std::getenv("DISPLAY");
  if (!disp || !*disp) return *nullPresenter("no X display (DISPLAY is not set)").release();
  std::string why;
  if (HostPresenter *x = x11Presenter(wm::hostInput(), why)) return *x;
  return *nullPresenter(why).release();
}

}  // namespace

ScreenDisplay &display() {
  // Lives for the process, like the driver's threads.
  static ScreenDisplay *d = new ScreenDisplay(screenTable(), chooseDriver());
  return *d;
}

std::shared_ptr<Surface> ScreenDisplay::screen() {
  if (auto s = host_.readScreen()) return s;
  return table_.composedScreen();
}

void ScreenDisplay::placeWindow(HWND hwnd, const Rect &rect, bool shown, bool enabled,
                                const std::shared_ptr<Surface> &surface) {
  table_.placeWindow(hwnd, rect, shown, enabled, surface);
  host_.showWindow(hwnd, rect, shown, surface);
}

void ScreenDisplay::restackWindow(HWND hwnd, HWND behind) {
  table_.restackWindow(hwnd, behind);
  host_.restackWindow(hwnd, behind);
}

void ScreenDisplay::removeWindow(HWND hwnd) {
  table_.removeWindow(hwnd);
  host_.removeWindow(hwnd);
}

bool ScreenDisplay::lockUpdates(HWND by) {
  if (!table_.lockUpdates(by)) return false;
  host_.freezeScreen();
  return true;
}

bool ScreenDisplay::unlockUpdates() {
  if (!table_.unlockUpdates()) return false;
  host_.unfreezeScreen();
  return true;
}

FocusState ScreenDisplay::takeFocus(const FocusState &now) {
  FocusState before = table_.takeFocus(now);
  host_.activateWindow(now.active);
  return before;
}

PointerState ScreenDisplay::pointer() {
  PointerState p = table_.pointer();
  host_.pointerPos(p.pos);
  return p;
}

void ScreenDisplay::setPointerPos(POINTL pos) {
  table_.setPointerPos(pos);
  host_.movePointer(pos);
}

void ScreenDisplay::setPointerShape(HPOINTER handle, LONG systemId, const wm::PointerImage *image) {
  table_.setPointerShape(handle, systemId, image);
  host_.setCursor(handle, systemId, image);
}

void ScreenDisplay::showPointer(bool show) {
  table_.showPointer(show);
  host_.showCursor(show);
}

}  // namespace tvx
