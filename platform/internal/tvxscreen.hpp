// The screen table: what is screen-wide between the processes of an emulation root, kept in
// memory every one of them maps, whichever display driver shows it.
//
// $run/vw/screen holds the top-level windows of every process in one z-order, the desktop
// update lock, the focus, the capture and the pointer, under a robust process-shared mutex;
// $run/vw/surf.<serial> files hold the pels of each top-level window, the desktop background
// and the composed screen. Every driver keeps its state here, so the processes of a root
// agree on it with or without a host display (tvxdisplay.hpp: a driver only shows it).
//
// The window manager reads the table through screenTable() and changes what a host shows
// (windows, the lock, the focus, the pointer) through display() (tvxdisplay.hpp), which
// changes the table and tells the driver.
//
// Lock rules: every call may come from any thread, also with the window manager's lock
// held. A call takes this process's mutex, then the table's (then a surface's mutex), and
// calls nothing outside the display family while it holds them. Calls that answer for the
// whole screen look at every process's windows as they are now: a process that has ended
// is noticed by the next call that reads the windows or a holder (its windows and holds go
// and its surface files are removed). A process is named by its id and start time, so a
// reused id or a process that has exited but is not yet reaped does not count as alive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
  bool shown = false;   // on the screen (visible, or kept there while its updating is off)
  bool enabled = true;  // may take the activation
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
  bool hidden = false;  // no pointer set (a null shape)
  int level = 0;        // VwShowPointer hide count
  uint64_t serial = 0;  // 0: no shape was set (the system arrow)
  PID ownerPid = 0;     // the process that set the shape and its handle there
  HPOINTER ownerHandle = 0;
  LONG systemId = 0;  // a system pointer (SPTR_*): each process has its own handle
};

namespace screenfile {
// The layout of the shared files (display/screentable.cpp).
struct Table;
struct Entry;
struct Mapping;
// A process: its id and the kernel's start time of it.
struct Proc {
  int32_t pid = 0;
  uint32_t pad = 0;
  uint64_t start = 0;
  bool operator==(const Proc &o) const { return pid == o.pid && start == o.start; }
  bool none() const { return pid == 0; }
};
}  // namespace screenfile

class ScreenTable {
 public:
  // ---- Surfaces ----
  // A surface for a top-level window of cx x cy pels, in a file other processes map.
  std::shared_ptr<Surface> makeSurface(int32_t cx, int32_t cy, uint32_t fill);
  // The desktop background (one for the screen).
  std::shared_ptr<Surface> desktop();
  // The screen composed from the desktop and every process's shown windows: up to date
  // unless updates are locked; then the picture of the moment of locking plus what was
  // drawn on the screen since.
  std::shared_ptr<Surface> composedScreen();

  // ---- This process's top-level windows ----
  // Creates or updates the window's entry (a new window goes on top of the screen).
  void placeWindow(HWND hwnd, const Rect &rect, bool shown, bool enabled, const std::shared_ptr<Surface> &surface);
  // Puts it right below behind (any process's window), or HWND_TOP / HWND_BOTTOM.
  void restackWindow(HWND hwnd, HWND behind);
  void removeWindow(HWND hwnd);
  // Every top-level window of every process, the top of the z-order first.
  std::vector<ScreenWindow> windows();
  bool findWindow(HWND hwnd, ScreenWindow &out);

  // ---- Updates ----
  // Freezes the screen for the window (any process's call); false when another window (of
  // any process) holds the lock. unlockUpdates is false when the lock is not this
  // process's.
  bool lockUpdates(HWND by);
  bool unlockUpdates();
  HWND updatesLockedBy();

  // ---- Focus and capture ----
  FocusState focus();
  // This process's window takes the focus (active its top-level window); returns the state
  // before, so the window manager can tell a process that lost it.
  FocusState takeFocus(const FocusState &now);
  // Clears the focus when this process holds it.
  void dropFocus();
  HWND capture();
  void setCapture(HWND hwnd);  // this process's window, or 0 to release its own

  // ---- The pointer ----
  PointerState pointer();
  void setPointerPos(POINTL pos);
  // A shape of this process: its handle here, the system pointer it is (SPTR_*, else 0) and
  // its image; hidden when image is null.
  void setPointerShape(HPOINTER handle, LONG systemId, const wm::PointerImage *image);
  // The image of the current shape (false: none was set, or it is hidden).
  bool pointerShape(wm::PointerImage &out);
  void showPointer(bool show);

  // Forgets this process's windows and holds (the layer is reinitialised for another root).
  void detach();
  // The process ends: its windows leave the screen now, and their files go, unless another
  // thread is in the middle of a call (then the next process to look sweeps them).
  void leave();

 private:
  class Held;
  void detachLocked();
  void lockTable();
  bool attachLocked();
  void ensureScreenLocked(screenfile::Table &t);
  std::shared_ptr<Surface> fallback();
  void sweepLocked(screenfile::Table &t);
  void pruneForeign(const screenfile::Table &t);
  const screenfile::Mapping *foreignSurface(uint64_t serial);
  void composeLocked(screenfile::Table &t);

  std::mutex mu_;
  std::string dir_;  // $run/vw of the root the table belongs to
  std::shared_ptr<screenfile::Mapping> tableMap_;
  screenfile::Table *t_ = nullptr;
  screenfile::Proc self_;
  std::map<HWND, std::shared_ptr<Surface>> own_;                      // this process's top-level surfaces
  std::map<uint64_t, std::shared_ptr<screenfile::Mapping>> foreign_;  // other processes' surfaces, by serial
  std::shared_ptr<Surface> desktop_, screen_, lone_;
  uint64_t desktopSerial_ = 0, screenSerial_ = 0;
};

// The table of this process (attached to the current root's on first use).
ScreenTable &screenTable();

}  // namespace tvx
