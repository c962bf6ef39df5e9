// The display of this process: the screen table every process of the root shares
// (tvxscreen.hpp) and the driver that shows it on a host, if any.
//
// A display driver is a HostPresenter: it shows this process's top-level windows on the
// host (show, move, restack, title, cursor, grabs, read the screen) and hands the input
// the host delivers to the window manager through wm::HostInput (tvxwindow.hpp). It keeps
// no screen-wide state of its own: z-order, focus, capture, the update lock and the pointer
// live in the screen table, which ScreenDisplay changes before it tells the driver, so the
// processes of a root agree on them whichever driver each one has.
//
// Drivers: "null" (display/nulldriver.cpp: TARVEX_DISPLAY=null, or no usable DISPLAY) shows
// nothing; the screen is the table's composition, which tests read and inject input into
// through the window manager. "x11" (display/x11driver.cpp) maps top-level windows to X
// windows.
//
// Lock rules: every call may come from any thread, also with the window manager's lock
// held (order: the window manager's lock, then the screen table's, then a driver's own,
// then a surface's mutex). ScreenDisplay takes the table's locks and lets them go before it
// calls the driver. A driver never calls into the window manager (HostInput included) while
// it holds a lock of its own.
#pragma once

#include <memory>
#include <string>

#include "tvxscreen.hpp"
#include "tvxwindow.hpp"

namespace tvx {

class HostPresenter {
 public:
  virtual ~HostPresenter() = default;
  // A person looks at the screen and answers: message boxes without a scripted answer wait.
  virtual bool interactive() const = 0;
  // The host screen's size and bit count, the defaults tarvex.conf may override (false:
  // no host screen).
  virtual bool hostScreen(ScreenInfo &) { return false; }

  // ---- This process's top-level windows (screen coordinates, origin lower left) ----
  // Where the window is, whether it shows and the surface it shows. The driver keeps what
  // it shows up to date on its own: it puts the surface's damage (Surface::takeDamage) and
  // what the host asks to see again, all of it after a new surface, size or mapping. It
  // learns of drawing from the surface (Surface::onFirstDamage), not by looking.
  virtual void showWindow(HWND hwnd, const Rect &rect, bool shown, const std::shared_ptr<Surface> &surface) = 0;
  // Right below behind (any process's window), or HWND_TOP / HWND_BOTTOM.
  virtual void restackWindow(HWND, HWND /*behind*/) {}
  virtual void removeWindow(HWND) {}
  // The title a host shows for the window (code page 850).
  virtual void titleWindow(HWND, const std::string &) {}
  // The window took the activation: the host's keyboard focus goes to it.
  virtual void activateWindow(HWND) {}

  // ---- The pointer ----
  // Where the host's pointer is (false: the table's position stands).
  virtual bool pointerPos(POINTL &) { return false; }
  virtual void movePointer(POINTL) {}
  // The cursor over this process's windows: a shape of this process (its handle, the
  // system pointer it is, SPTR_* or 0, and its image; hidden when image is null), and
  // VwShowPointer's hide and show.
  virtual void setCursor(HPOINTER, LONG /*systemId*/, const wm::PointerImage *) {}
  virtual void showCursor(bool) {}

  // ---- Grabs ----
  // This process has a system-wide input hook (on) or none any more: the driver grabs the
  // configured hot keys for it, so they reach the hooks whichever window has the focus.
  virtual void grabHotKeys(bool) {}

  // ---- The screen ----
  // The host's screen with every window on it, also other programs' (nullptr: the table's
  // composition is the screen). While this process holds the update lock: the picture of
  // the moment of locking with what was drawn on it since.
  virtual std::shared_ptr<Surface> readScreen() { return nullptr; }
  // This process took the update lock: the host's screen stays as it is and its input
  // goes to the locking process (the desktop); unfreeze ends that.
  virtual void freezeScreen() {}
  virtual void unfreezeScreen() {}
};

// What the window manager calls for the screen where the driver takes part: each call
// changes the screen table, then tells the driver. Questions about the screen-wide state
// go to screenTable() directly.
class ScreenDisplay {
 public:
  ScreenDisplay(ScreenTable &table, HostPresenter &host) : table_(table), host_(host) {}
  bool interactive() const { return host_.interactive(); }
  bool hostScreen(ScreenInfo &out) { return host_.hostScreen(out); }
  // The screen (the host's or the table's composition; tvxscreen.hpp).
  std::shared_ptr<Surface> screen();

  void placeWindow(HWND hwnd, const Rect &rect, bool shown, bool enabled, const std::shared_ptr<Surface> &surface);
  void restackWindow(HWND hwnd, HWND behind);
  void removeWindow(HWND hwnd);
  void titleWindow(HWND hwnd, const std::string &title) { host_.titleWindow(hwnd, title); }

  bool lockUpdates(HWND by);
  bool unlockUpdates();
  FocusState takeFocus(const FocusState &now);

  PointerState pointer();
  void setPointerPos(POINTL pos);
  // The host's pointer is at pos (its input): the table follows, the host is not told.
  void pointerMovedOnHost(POINTL pos) { table_.setPointerPos(pos); }
  void setPointerShape(HPOINTER handle, LONG systemId, const wm::PointerImage *image);
  void showPointer(bool show);
  void hotKeysWanted(bool on) { host_.grabHotKeys(on); }

 private:
  ScreenTable &table_;
  HostPresenter &host_;
};

// The display of this process, its driver chosen on first use from TARVEX_DISPLAY and
// DISPLAY: the X11 driver when DISPLAY is set, TARVEX_DISPLAY is not "null" and the
// display opens with a visual the driver draws on; else the null driver. A program that
// falls back to the null driver without TARVEX_DISPLAY=null asking for it says why on
// standard error, once, when it first shows a top-level window.
ScreenDisplay &display();

// The null driver; headless is why it stands in for a display ("" when it was asked for).
std::unique_ptr<HostPresenter> nullPresenter(std::string headless);
// The X11 driver on the display DISPLAY names, handing its input to input; nullptr with
// the reason in why when it cannot be opened or its visual cannot be drawn on.
HostPresenter *x11Presenter(wm::HostInput &input, std::string &why);

}  // namespace tvx
