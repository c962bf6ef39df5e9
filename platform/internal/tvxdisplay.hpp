// The display-driver interface: the window system draws every top-level window into its own
// surface; a driver shows them. The null driver (TARVEX_DISPLAY=null, or no DISPLAY) keeps a
// virtual screen in memory; a host-window driver may map top-level windows to host windows.
#pragma once

#include <memory>
#include <vector>

#include "tvxsurface.hpp"

namespace tvx {

// One top-level window as the window system shows it (screen coordinates).
struct SceneWindow {
  HWND hwnd = 0;
  Rect rect;
  std::shared_ptr<Surface> surface;
};

// The desktop surface and the visible top-level windows from the bottom of the z-order to
// the top (provided by the window manager).
struct Scene {
  std::shared_ptr<Surface> desktop;
  std::vector<SceneWindow> windows;
};
Scene currentScene();

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  virtual const char *name() const = 0;
  // Top-level windows were created, destroyed, moved, sized, shown, hidden or restacked.
  virtual void sceneChanged() = 0;
  // The screen as the driver shows it (composed, up to date unless locked).
  virtual std::shared_ptr<Surface> screen() = 0;
  virtual bool lockUpdates(bool lock) = 0;
  virtual bool updatesLocked() const = 0;
};

// The driver of this process (chosen on first use from TARVEX_DISPLAY and DISPLAY).
DisplayDriver &displayDriver();

}  // namespace tvx
