// Pels of a surface put to an X drawable: rows turned top-down into an image buffer, then
// an image put (XPutImage) or, where the server shares memory with us, a shared-memory put
// (XShmPutImage, waited for so the buffer may be reused at once). The X11 driver uses one
// per window; the benchmark measures it alone.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

namespace tvx {

class PelPutter {
 public:
  // useShm: try shared memory (falls back to image puts when the server refuses it).
  PelPutter(Display *dpy, Visual *visual, int depth, bool useShm);
  PelPutter(const PelPutter &) = delete;
  PelPutter &operator=(const PelPutter &) = delete;
  ~PelPutter();
  // Puts cx x cy pels (0x00RRGGBB, bottom row first, rowPitch pels a row) at (0, 0) of d.
  // Callers serialise their use of the display.
  bool put(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch);
  bool shared() const { return shm_ != nullptr; }

 private:
  bool ensure(int32_t cx, int32_t cy);
  void release();
  Display *dpy_;
  Visual *visual_;
  int depth_;
  bool wantShm_;
  XImage *img_ = nullptr;  // over buf_ (image puts) or the shared segment
  XShmSegmentInfo *shm_ = nullptr;
  std::vector<uint32_t> buf_;
  int32_t cx_ = 0, cy_ = 0;
};

// Whether the server offers shared memory to this client.
bool shmUsable(Display *dpy);

}  // namespace tvx
