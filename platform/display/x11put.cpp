#include "x11put.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstring>

namespace tvx {

namespace {

// A failed shared-memory attach shows up as an X error; it is caught here, not fatal.
std::atomic<bool> g_shmFailed{false};
int shmErrorHandler(Display *, XErrorEvent *) {
  g_shmFailed = true;
  return 0;
}

}  // namespace

bool shmUsable(Display *dpy) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(dpy, &major, &minor, &pixmaps)) return false;
  // A remote server cannot see our memory.
  const char *name = DisplayString(dpy);
  return name && name[0] == ':';
}

PelPutter::PelPutter(Display *dpy, Visual *visual, int depth, bool useShm)
    : dpy_(dpy), visual_(visual), depth_(depth), wantShm_(useShm && shmUsable(dpy)) {}

PelPutter::~PelPutter() { release(); }

void PelPutter::release() {
  if (shm_) {
    XShmDetach(dpy_, shm_);
    XSync(dpy_, False);
    if (img_) {
      img_->data = nullptr;
      XDestroyImage(img_);
    }
    shmdt(shm_->shmaddr);
    delete shm_;
    shm_ = nullptr;
  } else if (img_) {
    img_->data = nullptr;  // buf_ owns the pels
    XDestroyImage(img_);
  }
  img_ = nullptr;
  cx_ = cy_ = 0;
}

bool PelPutter::ensure(int32_t cx, int32_t cy) {
  if (img_ && cx == cx_ && cy == cy_) return true;
  release();
  if (wantShm_) {
    auto *info = new XShmSegmentInfo{};
    XImage *im = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, info,
                                 static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    if (im && im->bits_per_pixel == 32) {
      info->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(cy),
                           IPC_CREAT | 0600);
      if (info->shmid >= 0) {
        info->shmaddr = im->data = static_cast<char *>(shmat(info->shmid, nullptr, 0));
        info->readOnly = False;
        g_shmFailed = false;
        XSync(dpy_, False);
        auto old = XSetErrorHandler(shmErrorHandler);
        bool ok = info->shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(dpy_, info);
        XSync(dpy_, False);
        XSetErrorHandler(old);
        shmctl(info->shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (ok && !g_shmFailed) {
          img_ = im;
          shm_ = info;
          cx_ = cx;
          cy_ = cy;
          return true;
        }
        if (info->shmaddr != reinterpret_cast<char *>(-1)) shmdt(info->shmaddr);
      }
    }
    if (im) {
      im->data = nullptr;
      XDestroyImage(im);
    }
    delete info;
    wantShm_ = false;  // the server would not share: image puts from now on
  }
  buf_.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0);
  img_ = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char *>(buf_.data()),
                      static_cast<unsigned>(cx), static_cast<unsigned>(cy), 32, cx * 4);
  if (!img_) return false;
  if (img_->bits_per_pixel != 32) {
    release();
    return false;
  }
  cx_ = cx;
  cy_ = cy;
  return true;
}

bool PelPutter::put(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch) {
  if (cx <= 0 || cy <= 0) return true;
  if (!ensure(cx, cy)) return false;
  // X counts rows from the top; 0x00RRGGBB is the layout of a 24-bit TrueColor visual.
  char *base = img_->data;
  for (int32_t y = 0; y < cy; ++y)
    std::memcpy(base + static_cast<size_t>(y) * static_cast<size_t>(img_->bytes_per_line),
                pels + static_cast<size_t>(cy - 1 - y) * static_cast<size_t>(rowPitch), static_cast<size_t>(cx) * 4);
  if (shm_) {
    XShmPutImage(dpy_, d, gc, img_, 0, 0, 0, 0, static_cast<unsigned>(cx), static_cast<unsigned>(cy), False);
    XSync(dpy_, False);  // the server has read the segment before it is written again
  } else {
    XPutImage(dpy_, d, gc, img_, 0, 0, 0, 0, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
  }
  return true;
}

}  // namespace tvx
