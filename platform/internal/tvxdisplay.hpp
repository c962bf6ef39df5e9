// The display-driver interface: the screen every process of the emulation root shares.
//
// The window manager keeps each process's windows; a driver keeps what is screen-wide: the
// top-level windows of every process in one z-order, their composition into the screen,
// the desktop update lock, the focus and capture holders, and the pointer. The window
// manager tells the driver about its own top-level windows as they change and asks it about
// the screen; it never shows a window any other way.
//
// Drivers: "null" (TARVEX_DISPLAY=null, or no DISPLAY) keeps the screen in memory shared by
// the processes of the root ($TARVEX_ROOT/run/vw/screen and the surface files beside it);
// tests read it and inject input through the window manager, which routes input to the
// process that owns the target window. A host driver (X11) maps top-level windows to host
// windows and answers these calls from the host; input arriving from the host goes to the
// window manager's deliverKey/deliverMouse (tvxwindow.hpp) in the process that owns the
// window, and a host's focus-out to wm::focusTaken.
//
// Lock rules: every call may come from any thread, also with the window manager's lock
// held; a driver never calls into the window manager while it holds a lock of its own
// (order: the window manager's lock, then the driver's, then a surface's mutex). Calls
// that answer for the whole screen look at every process's windows as they are now; a
// process that has ended no longer counts once a call has noticed it (the null driver
// looks on every call that reads the window table or the focus).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tvxwindow.hpp"

namespace tvx {

// A top-level window as the screen has it (screen coordinates). Handles name the same
// window in every process; pid is the process that owns it.
struct ScreenWindow {
  HWND hwnd = 0;
  PID pid = 0;
  Rect rect;
  bool shown = false;    // on the screen (visible, or kept there while its updating is off)
  bool enabled = true;   // may take the activation
};

// The screen-wide holders of the keyboard and the mouse (0: none).
struct FocusState {
  HWND active = 0;  // the top-level window that is active
  HWND focus = 0;   // the window keys go to
};

// The pointer: position, whether it shows and its shape. A shape set by a process is
// visible to every process as a copy of its image (serial changes with every new shape).
struct PointerState {
  POINTL pos{0, 0};
  bool hidden = false;   // no pointer set (a null shape)
  int level = 0;         // VwShowPointer hide count
  uint64_t serial = 0;   // 0: no shape was set (the system arrow)
  PID ownerPid = 0;      // the process that set the shape and its handle there
  HPOINTER ownerHandle = 0;
  LONG systemId = 0;     // a system pointer (SPTR_*): each process has its own handle
};

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  virtual const char *name() const = 0;
  // A person looks at the screen and answers: message boxes without a scripted answer wait.
  virtual bool interactive() const = 0;
  // The host screen's size and bit count, the defaults tarvex.conf may override (false:
  // no host screen).
  virtual bool hostScreen(ScreenInfo &) { return false; }

  // ---- Surfaces ----
  // A surface for a top-level window of cx x cy pels, in memory the driver shows from.
  virtual std::shared_ptr<Surface> makeSurface(int32_t cx, int32_t cy, uint32_t fill) = 0;
  // The desktop background (one for the screen) and the composed screen: up to date with
  // every process's windows unless updates are locked; then the picture of the moment of
  // locking plus what was drawn on the screen since.
  virtual std::shared_ptr<Surface> desktop() = 0;
  virtual std::shared_ptr<Surface> screen() = 0;

  // ---- This process's top-level windows ----
  // Creates or updates the window's entry (a new window goes on top of the screen).
  virtual void placeWindow(HWND hwnd, const Rect &rect, bool shown, bool enabled,
                           const std::shared_ptr<Surface> &surface) = 0;
  // Puts it right below behind (any process's window), or HWND_TOP / HWND_BOTTOM.
  virtual void restackWindow(HWND hwnd, HWND behind) = 0;
  virtual void removeWindow(HWND hwnd) = 0;
  // The title a host shows for the window (code page 850).
  virtual void titleWindow(HWND, const std::string &) {}
  // Every top-level window of every process, the top of the z-order first.
  virtual std::vector<ScreenWindow> windows() = 0;
  virtual bool findWindow(HWND hwnd, ScreenWindow &out) = 0;

  // ---- Updates ----
  // Freezes the screen for the window (any process's call); false when another window (of
  // any process) holds the lock. unlockUpdates is false when the lock is not this
  // process's.
  virtual bool lockUpdates(HWND by) = 0;
  virtual bool unlockUpdates() = 0;
  virtual HWND updatesLockedBy() = 0;

  // ---- Focus and capture ----
  virtual FocusState focus() = 0;
  // This process's window takes the focus (active its top-level window); returns the state
  // before, so the window manager can tell a process that lost it.
  virtual FocusState takeFocus(const FocusState &now) = 0;
  // Clears the focus when this process holds it.
  virtual void dropFocus() = 0;
  virtual HWND capture() = 0;
  virtual void setCapture(HWND hwnd) = 0;  // this process's window, or 0 to release its own
  // ---- The pointer ----
  virtual PointerState pointer() = 0;
  virtual void setPointerPos(POINTL pos) = 0;
  // A shape of this process: its handle here, the system pointer it is (SPTR_*, else 0) and
  // its image; hidden when image is null.
  virtual void setPointerShape(HPOINTER handle, LONG systemId, const wm::PointerImage *image) = 0;
  // The image of the current shape (false: none was set, or it is hidden).
  virtual bool pointerShape(wm::PointerImage &out) = 0;
  virtual void showPointer(bool show) = 0;

  // ---- Hot keys ----
  // This process has a system-wide input hook (on) or none any more: a host driver grabs
  // the configured hot keys for it, so they reach the hooks whichever window has the focus.
  virtual void hotKeysWanted(bool) {}

  // Forgets this process's windows and holds (the process ends or the layer is
  // reinitialised for another root).
  virtual void detach() = 0;
};

// The driver of this process (chosen on first use from TARVEX_DISPLAY and DISPLAY: the
// X11 driver when DISPLAY is set, TARVEX_DISPLAY is not "null" and the display opens with
// a visual the driver draws on). A program that falls back to the null driver without
// TARVEX_DISPLAY=null asking for it says why on standard error, once, when it first shows
// a top-level window.
DisplayDriver &displayDriver();
// The null driver; the X11 driver keeps the screen-wide state in it too.
DisplayDriver &nullDisplayDriver();
// The X11 driver on the display DISPLAY names; nullptr with the reason in why when it
// cannot be opened or its visual cannot be drawn on.
DisplayDriver *x11DisplayDriver(std::string &why);

}  // namespace tvx
