/*
 * Converts bottom-up 0x00RRGGBB pels into an XImage laid out for the visual and sends it to a
 * drawable, or reads a drawable back into such pels. putRects and get both call ensure first,
 * which keeps one image of the current size, backed by a shared segment or by buf_. putRects then
 * converts each clipped rectangle into that image before it issues the first put. Byte order is
 * settled when the image is made and kept in swap_ for convert, while readPels works it out from
 * the image it is handed. A refused shared-memory attach turns wantShm_ off, so later images come
 * from buf_.
 */
#include "x11put.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace tvx {

namespace {

// A failed shared-memory attach shows up as an X error; it is caught here, not fatal.
std::atomic<bool> g_shmFailed{false};
// Installed by ensure only around the attach. It records the failure and returns, where Xlib's
// default handler would end the process.
int shmErrorHandler(Display *, XErrorEvent *) {
  g_shmFailed = true;
  return 0;
}

// An area up to this many pels goes as an image put: copying it through the connection
// costs less than the round trip a shared-memory put waits for.
constexpr int64_t kShmArea = 16384;

int hostByteOrder() { return std::endian::native == std::endian::little ? LSBFirst : MSBFirst; }

const char *visualClassName(int c) {
  static const char *const kNames[] = {"StaticGray",  "GrayScale", "StaticColor",
                                       "PseudoColor", "TrueColor", "DirectColor"};
  return c >= 0 && c < 6 ? kNames[c] : "unknown";
}

// True for one unbroken run of 1 to 16 bits. 0x7E0 shifts down to 0x3F, and 0x3F & 0x40 is 0, so
// it passes; 0x5 & 0x6 leaves 4, so a mask with a gap fails. Zero is refused first because its
// trailing zero count would be too large a shift.
bool contiguous(unsigned long mask) {
  if (!mask) return false;
  unsigned long m = mask >> std::countr_zero(mask);
  return (m & (m + 1)) == 0 && std::popcount(m) <= 16;
}

}  // namespace

// For 0xF800 this gives shift 11 and 5 bits. The clamp to 1 to 16 keeps the shift counts in chan
// and back from going negative.
PelFormat::Channel PelFormat::channelOf(unsigned long mask) {
  Channel c;
  c.shift = mask ? std::countr_zero(mask) : 0;
  c.bits = std::clamp(std::popcount(mask), 1, 16);
  return c;
}

PelFormat::PelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int bitsPerPixel)
    : red_(channelOf(redMask)), green_(channelOf(greenMask)), blue_(channelOf(blueMask)), bpp_(bitsPerPixel) {
  // The two flags pick the fast paths in convert and readPels, so they demand the exact masks as
  // well as the pixel size.
  plain_ = bpp_ == 32 && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF;
  rgb565_ = bpp_ == 16 && redMask == 0xF800 && greenMask == 0x7E0 && blueMask == 0x1F;
}

bool displayPelFormat(Display *dpy, PelFormat &out, std::string &why) {
  int scr = DefaultScreen(dpy);
  Visual *v = DefaultVisual(dpy, scr);
  int depth = DefaultDepth(dpy, scr);
  int bpp = 0, n = 0;
  // Depth is not storage size: a depth 24 visual commonly sits in 32-bit pixels. The size must
  // come from the server's list, and bpp stays 0 if the depth is not in it.
  if (XPixmapFormatValues *f = XListPixmapFormats(dpy, &n)) {
    for (int i = 0; i < n; ++i)
      if (f[i].depth == depth) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  // Filled before the checks so that both refusals below carry it; success clears it again.
  why = std::string("default visual ") + visualClassName(v->c_class) + ", depth " + std::to_string(depth);
  if (v->c_class != TrueColor || depth < 15 || !contiguous(v->red_mask) || !contiguous(v->green_mask) ||
      !contiguous(v->blue_mask))
    return false;
  if (bpp != 16 && bpp != 32) {
    why += " in " + std::to_string(bpp) + "-bit pixels";
    return false;
  }
  out = PelFormat(v->red_mask, v->green_mask, v->blue_mask, bpp);
  why.clear();
  return true;
}

bool shmUsable(Display *dpy) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(dpy, &major, &minor, &pixmaps)) return false;
  // A remote server cannot see our memory.
  const char *name = DisplayString(dpy);
  // A name such as ":0" has no host part and passes. One with a host in front of the colon is
  // refused, even if that host is this machine.
  return name && name[0] == ':';
}

PelPutter::PelPutter(Display *dpy, Visual *visual, int depth, const PelFormat &format, bool useShm)
    : dpy_(dpy), visual_(visual), depth_(depth), format_(format), wantShm_(useShm && shmUsable(dpy)) {}

PelPutter::~PelPutter() { release(); }

// The server must have let go of the segment before it is unmapped here, hence the detach and the
// sync ahead of shmdt. The data pointer is cleared because XDestroyImage would otherwise free
// memory it does not own. Afterwards the size is 0 x 0, so ensure builds a new image.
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

// After a true return img_ is exactly cx by cy and its data pointer is set. Any change of size,
// smaller ones included, discards the old image and builds another.
bool PelPutter::ensure(int32_t cx, int32_t cy) {
  if (img_ && cx == cx_ && cy == cy_) return true;
  release();
  const int bpp = format_.bitsPerPixel();
  if (wantShm_) {
    auto *info = new XShmSegmentInfo{};
    XImage *im = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, info,
                                 static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    // convert steps through the data by the format's pixel size, so an image with any other size
    // cannot be used.
    if (im && im->bits_per_pixel == bpp) {
      info->shmid =
          shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(cy), IPC_CREAT | 0600);
      if (info->shmid >= 0) {
        info->shmaddr = im->data = static_cast<char *>(shmat(info->shmid, nullptr, 0));
        info->readOnly = False;
        g_shmFailed = false;
        // Errors of requests made earlier must reach the previous handler, so they are flushed out
        // before the handler is swapped.
        XSync(dpy_, False);
        auto old = XSetErrorHandler(shmErrorHandler);
        bool ok = info->shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(dpy_, info);
        // XShmAttach only queues its request. This round trip brings a refusal back while
        // shmErrorHandler is still in place.
        XSync(dpy_, False);
        XSetErrorHandler(old);
        shmctl(info->shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (ok && !g_shmFailed) {
          img_ = im;
          shm_ = info;
          cx_ = cx;
          cy_ = cy;
          swap_ = img_->byte_order != hostByteOrder();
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
  img_ = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, static_cast<unsigned>(cx),
                      static_cast<unsigned>(cy), 32, 0);
  if (!img_) return false;
  if (img_->bits_per_pixel != bpp) {
    release();
    return false;
  }
  // Rounded up to whole 32-bit words: two rows of three 16-bit pels take 8 padded bytes each, 16
  // in all, and (16 + 3) / 4 gives 4 words. The word vector also gives convert aligned memory.
  buf_.assign((static_cast<size_t>(img_->bytes_per_line) * static_cast<size_t>(cy) + 3) / 4, 0);
  img_->data = reinterpret_cast<char *>(buf_.data());
  cx_ = cx;
  cy_ = cy;
  swap_ = img_->byte_order != hostByteOrder();
  return true;
}

// The rows of r into the image, top-down as X counts them, in the visual's pixel format.
void PelPutter::convert(const uint32_t *pels, int32_t cy, int32_t rowPitch, const Rect &r) {
  const size_t n = static_cast<size_t>(r.width());
  const int bytes = format_.bitsPerPixel() / 8;
  // Row y from the bottom lands in image row cy - 1 - y: with cy 10, row 0 goes to image row 9.
  // The caller has clipped r to the image, and yt is exclusive.
  for (int32_t y = r.yb; y < r.yt; ++y) {
    const uint32_t *src = pels + static_cast<size_t>(y) * static_cast<size_t>(rowPitch) + static_cast<size_t>(r.xl);
    char *dst = img_->data + static_cast<size_t>(cy - 1 - y) * static_cast<size_t>(img_->bytes_per_line) +
                static_cast<size_t>(r.xl) * static_cast<size_t>(bytes);
    if (bytes == 4) {
      auto *d = reinterpret_cast<uint32_t *>(dst);
      if (format_.plain() && !swap_) {
        std::memcpy(d, src, n * 4);
      } else {
        for (size_t i = 0; i < n; ++i) {
          uint32_t p = format_.pixel(src[i]);
          d[i] = swap_ ? __builtin_bswap32(p) : p;
        }
      }
    } else if (format_.rgb565() && !swap_) {
      auto *d = reinterpret_cast<uint16_t *>(dst);
      for (size_t i = 0; i < n; ++i) {
        uint32_t p = src[i];
        // Keeps the top 5, 6 and 5 bits of the channels: 0xFF8040 becomes 0xF800 | 0x0400 |
        // 0x0008, which is 0xFC08.
        d[i] = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
      }
    } else {
      auto *d = reinterpret_cast<uint16_t *>(dst);
      for (size_t i = 0; i < n; ++i) {
        auto p = static_cast<uint16_t>(format_.pixel(src[i]));
        d[i] = swap_ ? __builtin_bswap16(p) : p;
      }
    }
  }
}

bool PelPutter::put(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch) {
  return putRects(d, gc, pels, cx, cy, rowPitch, {Rect{0, 0, cx, cy}});
}

bool PelPutter::putRects(Drawable d, GC gc, const uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch,
                         const std::vector<Rect> &rects) {
  if (cx <= 0 || cy <= 0) return true;
  if (!ensure(cx, cy)) return false;
  std::vector<Rect> areas;
  for (const Rect &r : rects) {
    Rect a = r.intersect(Rect{0, 0, cx, cy});
    if (a.empty()) continue;
    // Every area is converted before the first put, so the segment is not written while the server
    // may be reading it.
    convert(pels, cy, rowPitch, a);
    areas.push_back(a);
  }
  bool wait = false;
  for (const Rect &a : areas) {
    // The rectangle's top edge becomes X's y: with cy 100, rows 10 to 30 from the bottom start at
    // y 70 and are 20 high.
    int x = a.xl, y = cy - a.yt;
    auto w = static_cast<unsigned>(a.width()), h = static_cast<unsigned>(a.height());
    // A 128 x 128 area is exactly 16384 and goes through shared memory. The product is taken in 64
    // bits so that large areas cannot overflow.
    if (shm_ && int64_t{a.width()} * a.height() >= kShmArea) {
      XShmPutImage(dpy_, d, gc, img_, x, y, x, y, w, h, False);
      wait = true;
    } else {
      XPutImage(dpy_, d, gc, img_, x, y, x, y, w, h);  // copied out before it returns
    }
  }
  if (wait) XSync(dpy_, False);  // the server has read the segment before it is written again
  return true;
}

bool PelPutter::get(Drawable d, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t *pels, int32_t rowPitch) {
  if (cx <= 0 || cy <= 0) return true;
  // Reading overwrites the image that puts use, which does no harm because putRects converts each
  // area again before sending it. Without a segment, or if the shared read fails, the plain image
  // get below takes over.
  if (ensure(cx, cy) && shm_ && XShmGetImage(dpy_, d, img_, x, y, AllPlanes)) {
    readPels(*img_, format_, pels, cx, cy, rowPitch);
    return true;
  }
  XImage *im = XGetImage(dpy_, d, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy), AllPlanes, ZPixmap);
  if (!im) return false;
  readPels(*im, format_, pels, cx, cy, rowPitch);
  XDestroyImage(im);
  return true;
}

void readPels(const XImage &im, const PelFormat &format, uint32_t *pels, int32_t cx, int32_t cy, int32_t rowPitch) {
  const bool swap = im.byte_order != hostByteOrder();
  for (int32_t y = 0; y < cy; ++y) {
    uint32_t *dst = pels + static_cast<size_t>(y) * static_cast<size_t>(rowPitch);
    const char *src = im.data + static_cast<size_t>(cy - 1 - y) * static_cast<size_t>(im.bytes_per_line);
    if (im.bits_per_pixel == 32) {
      const auto *s = reinterpret_cast<const uint32_t *>(src);
      for (int32_t x = 0; x < cx; ++x) {
        uint32_t p = swap ? __builtin_bswap32(s[x]) : s[x];
        // The mask clears the unused top byte, whose contents need not be zero in a pixel read
        // back.
        dst[x] = format.plain() ? p & 0xFFFFFF : format.rgb(p);
      }
    } else if (im.bits_per_pixel == 16) {
      const auto *s = reinterpret_cast<const uint16_t *>(src);
      for (int32_t x = 0; x < cx; ++x) dst[x] = format.rgb(swap ? __builtin_bswap16(s[x]) : s[x]);
    } else {
      // XGetPixel deals with the image's layout and byte order itself, so swap is not applied
      // here.
      for (int32_t x = 0; x < cx; ++x)
        dst[x] = format.rgb(static_cast<uint32_t>(XGetPixel(const_cast<XImage *>(&im), x, cy - 1 - y)));
    }
  }
}

}  // namespace tvx
