// Pel surfaces of the window system and the virtual screen: what graphics draws into.
//
// Every top-level window (a child of the desktop) owns one Surface the size of the window;
// its descendants draw into it at their offset, clipped (see tvxwindow.hpp,
// windowDrawTarget). The desktop has a surface of the screen's size for its background.
// The screen table (tvxscreen.hpp) gives out the surfaces of top-level windows, in files
// every process of the root maps, and composes the screen from the desktop surface and the
// visible top-level surfaces of every process in z-order; a display driver only shows them.
//
// Pels are 0x00RRGGBB in 32-bit words whatever the screen's bit count; a screen of 1, 4 or
// 8 bits per pel is one whose drawing uses only colours of the device palette (graphics'
// business). Rows run from the bottom (y = 0) up, like window coordinates.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tvxdefs.h"

namespace tvx {

// A rectangle including its left and bottom edges and excluding its right and top edges.
struct Rect {
  int32_t xl = 0, yb = 0, xr = 0, yt = 0;
  bool empty() const { return xr <= xl || yt <= yb; }
  int32_t width() const { return xr - xl; }
  int32_t height() const { return yt - yb; }
  Rect offset(int32_t dx, int32_t dy) const { return {xl + dx, yb + dy, xr + dx, yt + dy}; }
  Rect intersect(const Rect &o) const;
  Rect unite(const Rect &o) const;  // bounding box (an empty side is ignored)
  bool contains(int32_t x, int32_t y) const { return x >= xl && x < xr && y >= yb && y < yt; }
  bool operator==(const Rect &o) const = default;
};

// A set of pels as non-overlapping rectangles.
class Region {
 public:
  Region() = default;
  explicit Region(const Rect &r) { add(r); }
  bool empty() const { return rects_.empty(); }
  const std::vector<Rect> &rects() const { return rects_; }
  Rect bounds() const;
  void clear() { rects_.clear(); }
  void add(const Rect &r);
  void subtract(const Rect &r);
  void intersect(const Rect &r);
  void intersect(const Region &r);
  void offset(int32_t dx, int32_t dy);
  bool contains(int32_t x, int32_t y) const;

 private:
  std::vector<Rect> rects_;
};

// Adds r to a list of changed areas: rectangles that overlap it become one with it, and a
// list longer than max becomes its bounding box, so it stays short.
void addDamage(std::vector<Rect> &damage, Rect r, size_t max);

// The largest surface or bitmap the layer makes: 16,384 pels a side and 64 Mi pels (256 MB
// of 32-bit pels). Larger requests fail with an error code instead of taking the memory.
constexpr int32_t kMaxPelSide = 16384;
constexpr int64_t kMaxPels = int64_t(64) << 20;
inline bool pelSizeAllowed(int64_t cx, int64_t cy) {
  return cx >= 0 && cy >= 0 && cx <= kMaxPelSide && cy <= kMaxPelSide && cx * cy <= kMaxPels;
}
// Memory that holds a surface's pels (cx x cy words, rows from the bottom) and, for
// surfaces that other processes read, a generation counter they can see. Private surfaces
// live in the process's heap; the screen table hands out stores in files it shares.
class PelStore {
 public:
  virtual ~PelStore() = default;
  virtual uint32_t *pels() = 0;
  // The counter other processes read, or nullptr when none does.
  virtual std::atomic<uint64_t> *sharedGeneration() { return nullptr; }
};
// Makes the store of a surface of cx x cy pels, filled with fill (again on every resize);
// nullptr when it cannot, and the surface keeps its pels in private memory.
using PelAllocator = std::function<std::unique_ptr<PelStore>(int32_t cx, int32_t cy, uint32_t fill)>;

class Surface {
 public:
  Surface(int32_t cx, int32_t cy, int bitCount, uint32_t fill);
  // Pels in stores made by alloc (the screen table's shared files).
  Surface(int32_t cx, int32_t cy, int bitCount, uint32_t fill, PelAllocator alloc);
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  // Hold while reading or writing pels (drawing happens on many threads).
  std::mutex &mutex() const { return mu_; }
  int32_t width() const { return cx_; }
  int32_t height() const { return cy_; }
  int bitCount() const { return bits_; }
  Rect bounds() const { return {0, 0, cx_, cy_}; }

  // Callers hold mutex(). Coordinates outside the surface are ignored / read as 0.
  uint32_t *row(int32_t y) { return pels_ + static_cast<size_t>(y) * static_cast<size_t>(cx_); }
  const uint32_t *row(int32_t y) const { return pels_ + static_cast<size_t>(y) * static_cast<size_t>(cx_); }
  uint32_t pel(int32_t x, int32_t y) const;
  void setPel(int32_t x, int32_t y, uint32_t rgb);
  void fill(const Rect &r, uint32_t rgb);
  void fill(const Region &clip, const Rect &r, uint32_t rgb);
  // Copies src (its rect) to (x, y) of this surface, clipped; both may be the same surface.
  void copyFrom(const Surface &src, const Rect &srcRect, int32_t x, int32_t y, const Region *clip = nullptr);
  // New size; pels keep their coordinates, new area gets fill. A surface of allocated
  // stores moves to a new store.
  void resize(int32_t cx, int32_t cy, uint32_t fill);
  // The store the pels live in (callers hold mutex(): a resize replaces it).
  PelStore &store() const { return *store_; }

  // Bumped by every change; the screen composer recomposes when a generation moved. Call
  // touch() (holding mutex()) after writing pels directly through row(): with the area
  // written when it is known, else the whole surface counts as changed.
  uint64_t generation() const { return gen_.load(std::memory_order_acquire); }
  void touch() { touch(bounds()); }
  void touch(const Rect &changed);
  // The areas changed since the last call (surface coordinates, within the surface; they
  // may overlap), forgotten by the call: what a display driver puts to a host window.
  // Callers hold mutex().
  std::vector<Rect> takeDamage();
  // Called at the first change after takeDamage (none is waiting to be taken), on the
  // drawing thread with mutex() held: a display driver wakes the thread that takes the
  // damage, so it need not look for changes while nothing is drawn. It takes no lock and
  // calls nothing of the window system. Callers hold mutex().
  void onFirstDamage(std::function<void()> notice) { notice_ = std::move(notice); }

 private:
  // At most this many damage rectangles are kept apart; more become their bounding box.
  static constexpr size_t kMaxDamage = 8;
  void adopt(std::unique_ptr<PelStore> store);
  mutable std::mutex mu_;
  int32_t cx_, cy_;
  int bits_;
  PelAllocator alloc_;
  std::unique_ptr<PelStore> store_;
  uint32_t *pels_ = nullptr;
  std::atomic<uint64_t> *shared_ = nullptr;
  std::atomic<uint64_t> gen_{1};
  std::vector<Rect> damage_;
  std::function<void()> notice_;
};

// Where drawing into a window (or the screen) lands: a surface, the offset of the window's
// origin in it, and the pels that may be written (surface coordinates).
struct DrawTarget {
  std::shared_ptr<Surface> surface;
  int32_t dx = 0, dy = 0;
  Region clip;
  bool screen = false;  // the screen itself (a screen presentation space)
  HWND hwnd = 0;
};

// ---- The screen (display/) ----

struct ScreenInfo {
  int32_t cx = 1024, cy = 768;
  int bitCount = 24;
};
// From tarvex.conf: screen.width, screen.height, screen.bitcount (1, 4, 8, 16, 24 or 32).
ScreenInfo screenInfo();

// The screen with every process's windows (display().screen(), tvxdisplay.hpp).
std::shared_ptr<Surface> screenSurface();

// Colour of a colour index (CLR_* -3..15 and SYSCLR_*) as 0x00RRGGBB; false when unknown.
bool standardColor(LONG index, uint32_t &rgb);

// Writes pels (rect of the surface) as an 8-bit RGB PNG to a host path.
bool writePng(const Surface &s, const Rect &r, const std::string &hostPath);
// Writes cx x cy pels as an 8-bit RGB PNG; pel(x, y) gives 0x00RRGGBB with y = 0 the bottom
// row. A file that cannot be completed is removed.
bool writePngPels(const std::string &hostPath, int32_t cx, int32_t cy,
                  const std::function<uint32_t(int32_t x, int32_t y)> &pel);

}  // namespace tvx
