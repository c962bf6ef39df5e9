// Pels of a surface put to an X drawable: the changed rectangles' rows turned top-down into
// an image buffer in the visual's pixel format, then an image put (XPutImage) or, for large
// areas where the server shares memory with us, a shared-memory put (XShmPutImage, waited
// for so the buffer may be reused at once). A drawable's pels are read back the same way
// (XShmGetImage into the buffer, else an image get). The X11 driver uses one per window and
// one for the root; the benchmark measures it alone.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tvxsurface.hpp"

namespace tvx {

// How a pel (0x00RRGGBB) is a pixel of a TrueColor visual and back: each channel's top bits
// go to its mask (16 bits a pixel for depths 15 and 16, 32 for 24 and more), and a pixel
// read back repeats its channel bits down to 8.
class PelFormat {
 public:
  PelFormat() = default;
  PelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int bitsPerPixel);
  int bitsPerPixel() const { return bpp_; }
  // 32-bit pixels laid out as 0x00RRGGBB: pels are copied as they are.
  bool plain() const { return plain_; }
  // 16-bit 5-6-5 pixels, converted by a loop of its own (the common 16-bit screen).
  bool rgb565() const { return rgb565_; }
  uint32_t pixel(uint32_t rgb) const { return chan(rgb >> 16, red_) | chan(rgb >> 8, green_) | chan(rgb, blue_); }
  uint32_t rgb(uint32_t pixel) const { return back(pixel, red_) << 16 | back(pixel, green_) << 8 | back(pixel, blue_); }

 private:
  struct Channel {
    int shift = 0, bits = 8;
  };
  static Channel channelOf(unsigned long mask);
  static uint32_t chan(uint32_t v8, const Channel &c) {
    v8 &= 0xFF;
    uint32_t v = c.bits <= 8 ? v8 >> (8 - c.bits) : (v8 << (c.bits - 8)) | (v8 >> (16 - c.bits));
    return v << c.shift;
  }
  static uint32_t back(uint32_t pixel, const Channel &c) {
    uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1);
    if (c.bits >= 8) return v >> (c.bits - 8);
    uint32_t top = v << (8 - c.bits), out = top;
    for (int s = c.bits; s < 8; s += c.bits) out |= top >> s;  // the bits repeated below
    return out;
  }
  Channel red_{16, 8}, green_{8, 8}, blue_{0, 8};
  int bpp_ = 32;
  bool plain_ = true, rgb565_ = false;
};

// The pel format of the display's default visual, or false with the reason (naming the
// visual class and depth) when the driver cannot draw on it: only TrueColor visuals of
// depth 15 or more in 16- or 32-bit pixels.
bool displayPelFormat(Display *dpy, PelFormat &out, std::string &why);

class PelPutter {
 public:
  // useShm: try shared memory (falls back to image puts when the server refuses it).
  PelPutter(Display *dpy, Visual *visual, int depth, const PelFormat &format, bool useShm);
  PelPutter(const PelPutter &) = delete;
  PelPutter &operator=(const PelPutter &) = delete;
  ~PelPutter();
  // Puts cx x cy pels (0x00RRGGBB, bottom row first, rowPitch pels a row) at (0, 0) of d.
  // Callers serialise their use of the display.
  bool put(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch);
  // Puts only the rectangles (pel coordinates, rows from the bottom) of the cx x cy pels,
  // each where it lies in d.
  bool putRects(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch,
                const std::vector<Rect> &rects);
  // Reads cx x cy pels at (x, y) of d (X's coordinates, from the top left) into pels
  // (0x00RRGGBB, bottom row first, rowPitch pels a row). Through shared memory a read costs
  // no transfer over the connection: a whole screen in a fraction of a millisecond, where an
  // image get takes tens of milliseconds on a local server.
  bool get(Drawable d, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t *pels, int32_t rowPitch);
  bool shared() const { return shm_ != nullptr; }

 private:
  bool ensure(int32_t cx, int32_t cy);
  void convert(const uint32_t *pels, int32_t cy, int32_t rowPitch, const Rect &r);
  void release();
  Display *dpy_;
  Visual *visual_;
  int depth_;
  PelFormat format_;
  bool wantShm_;
  bool swap_ = false;      // the image's byte order is not ours
  XImage *img_ = nullptr;  // over buf_ (image puts) or the shared segment
  XShmSegmentInfo *shm_ = nullptr;
  std::vector<uint32_t> buf_;
  int32_t cx_ = 0, cy_ = 0;
};

// Whether the server offers shared memory to this client.
bool shmUsable(Display *dpy);

// Reads cx x cy pixels of an image into pels (rows from the bottom, rowPitch pels a row).
void readPels(const XImage &im, const PelFormat &format, uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch);

}  // namespace tvx
