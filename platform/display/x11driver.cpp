// The X11 display driver (a HostPresenter, tvxdisplay.hpp): every top-level window of this
// process is an X window on the host's screen (the X root is the desktop), and X input goes
// to the window manager through HostInput (tvxwindow.hpp).
//
// What is screen-wide between the processes of the root (z-order, focus, the update lock,
// capture, pointer state) is in the screen table, so processes agree on it as they do
// without a display; this driver shows each change on X and answers the screen's pels from
// the X root, foreign X clients included.
//
// One X connection per process, one thread reading it. The thread puts to the server what
// changed of a window's surface (its damage rectangles) and what X exposed, converted to the
// visual's pixel format, and turns X events into input, moves, sizes and close requests.
// It sleeps in poll() until the connection has something or the wake pipe is written: by a
// surface at its first change since the thread last took its damage (Surface::onFirstDamage),
// by a window shown, moved or sized, by another thread that left events in Xlib's queue, and
// as the process ends. An idle program's thread does not run at all.
// Lock rules (tvxdisplay.hpp): xmu_ guards the connection and the window map: every Xlib
// call on the connection holds it (Xlib's own locking, which XInitThreads turns on, is not
// relied on). The thread never calls HostInput while it holds it. The wake pipe is written
// without a lock (a surface's notice comes with that surface's mutex held).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tarvex/vw.h"
#include "tvxcore.hpp"
#include "tvxcp850.hpp"
#include "tvxdisplay.hpp"
#include "x11keys.hpp"
#include "x11put.hpp"

namespace tvx {

namespace {

// X errors (a foreign window gone between two calls, say) are not fatal to the program.
int quietErrors(Display *, XErrorEvent *) { return 0; }

// Nor is the server going away: the windows are gone, the program goes on without them.
std::atomic<bool> g_lost{false};
int lostServer(Display *) { return 0; }
void lostServerExit(Display *, void *) { g_lost = true; }

// A code page 850 character's Unicode code point.
uint32_t unicodeOf(unsigned char c) { return c < 0x80 ? c : kCp850High[c - 0x80]; }

// Code page 850 text as UTF-8 (window titles: _NET_WM_NAME).
std::string utf8Of(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    uint32_t u = unicodeOf(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Code page 850 text as Latin-1 (window titles: WM_NAME, for window managers that read no
// other); a character Latin-1 lacks is one "?".
std::string latin1Of(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    uint32_t u = unicodeOf(c);
    out += static_cast<char>(u < 0x100 ? u : '?');
  }
  return out;
}

// The hot keys a system-wide hook's process grabs: x11.hotkeys in tarvex.conf, X key
// symbol names separated by blanks or commas (default Print).
std::vector<std::string> hotKeyNames() {
  std::string v = confString("x11.hotkeys", "Print");
  std::vector<std::string> out;
  std::string cur;
  for (char c : v + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// The keys that end a selection while the desktop is locked.
constexpr KeySym kSelectionKeys[] = {XK_Escape, XK_Return, XK_KP_Enter, XK_Print};

class X11Presenter : public HostPresenter {
 public:
  X11Presenter(Display *dpy, const PelFormat &format, wm::HostInput &input)
      : input_(input), dpy_(dpy), format_(format) {
    scr_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, scr_);
    visual_ = DefaultVisual(dpy_, scr_);
    depth_ = DefaultDepth(dpy_, scr_);
    rootW_ = DisplayWidth(dpy_, scr_);
    rootH_ = DisplayHeight(dpy_, scr_);
    const char *shm = std::getenv("TARVEX_X11_SHM");
    useShm_ = !(shm && std::strcmp(shm, "0") == 0);
    XSetErrorHandler(quietErrors);
    XSetIOErrorHandler(lostServer);
    XSetIOErrorExitHandler(dpy_, lostServerExit, nullptr);
    aProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    aDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    aHandle_ = XInternAtom(dpy_, "_TARVEX_HWND", False);
    aNetName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    aUtf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    aMotif_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    // The root's stacking changes (desktop mode keeps a window at the bottom).
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    rootGc_ = XCreateGC(dpy_, root_, 0, nullptr);
    // An empty cursor for a hidden pointer.
    char none[8] = {};
    Pixmap p = XCreateBitmapFromData(dpy_, root_, none, 8, 8);
    XColor black{};
    blank_ = XCreatePixmapCursor(dpy_, p, p, &black, &black, 0, 0);
    XFreePixmap(dpy_, p);
    XFlush(dpy_);
    // Never blocks a caller: a full pipe already wakes the thread.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    std::thread([this] { run(); }).detach();
  }

  bool interactive() const override { return true; }
  bool hostScreen(ScreenInfo &out) override {
    out.cx = rootW_;
    out.cy = rootH_;
    out.bitCount = depth_ >= 24 ? 24 : 16;  // 15 and 16 bits are both 16 to programs
    return true;
  }

  // The root's pels with every window on it, foreign ones included; while this process
  // holds the update lock, the picture of the moment of locking with what was drawn since.
  std::shared_ptr<Surface> readScreen() override {
    XLock g(*this);
    if (!g) return nullptr;
    ensureScreenLocked();
    if (!overlay_) readRootLocked();
    return xscreen_;
  }

  void showWindow(HWND hwnd, const Rect &rect, bool shown, const std::shared_ptr<Surface> &surface) override {
    XLock g(*this);
    if (!g) return;
    XWin &w = ensureWindowLocked(hwnd);
    if (surface != w.surf) {
      w.surf = surface;
      w.dirty = true;
      if (surface) {
        std::lock_guard<std::mutex> sg(surface->mutex());
        surface->onFirstDamage([this] { wake(); });
      }
    }
    placeLocked(w, rect.xl, rootH_ - rect.yt, std::max(1, rect.width()), std::max(1, rect.height()));
    bool show = shown && !rect.empty();
    if (show != w.mapped) {
      if (show)
        XMapWindow(dpy_, w.xw);
      else
        XUnmapWindow(dpy_, w.xw);
      w.mapped = show;
      w.dirty = true;
    }
    XFlush(dpy_);
    wake();
  }

  void titleWindow(HWND hwnd, const std::string &title) override {
    XLock g(*this);
    if (!g) return;
    XWin *w = winLocked(hwnd);
    if (!w || w->title == title) return;
    w->title = title;
    XStoreName(dpy_, w->xw, latin1Of(title).c_str());
    std::string u = utf8Of(title);
    XChangeProperty(dpy_, w->xw, aNetName_, aUtf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(u.data()), static_cast<int>(u.size()));
    XFlush(dpy_);
  }

  void restackWindow(HWND hwnd, HWND behind) override {
    XLock g(*this);
    if (!g) return;
    XWin *w = winLocked(hwnd);
    if (!w) return;
    w->bottom = behind == HWND_BOTTOM;
    if (behind == HWND_TOP) {
      XRaiseWindow(dpy_, w->xw);
    } else if (behind == HWND_BOTTOM) {
      XLowerWindow(dpy_, w->xw);
    } else if (Window sib = xWindowOfLocked(behind)) {
      XWindowChanges wc{};
      wc.sibling = sib;
      wc.stack_mode = Below;
      XConfigureWindow(dpy_, w->xw, CWSibling | CWStackMode, &wc);
    }
    XFlush(dpy_);
  }

  void removeWindow(HWND hwnd) override {
    XLock g(*this);
    if (!g) return;
    auto it = wins_.find(hwnd);
    if (it == wins_.end()) return;
    destroyLocked(it->second);
    wins_.erase(it);
    XFlush(dpy_);
  }

  void activateWindow(HWND hwnd) override {
    XLock g(*this);
    if (!g) return;
    XWin *w = winLocked(hwnd);
    if (w && w->mapped) {
      XSetInputFocus(dpy_, w->xw, RevertToPointerRoot, CurrentTime);
      XFlush(dpy_);
    }
  }

  // The locking process freezes the root's picture in a window over everything (what is
  // drawn on the screen meanwhile goes there) and grabs the pointer and the keys that end
  // a selection, so clicks over any window, foreign ones too, come here.
  void freezeScreen() override {
    XLock g(*this);
    if (!g) return;
    if (overlay_) return;
    ensureScreenLocked();
    readRootLocked();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = None;
    a.event_mask =
        ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    overlay_ =
        XCreateWindow(dpy_, root_, 0, 0, static_cast<unsigned>(rootW_), static_cast<unsigned>(rootH_), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
    if (Cursor c = cursorLocked()) XDefineCursor(dpy_, overlay_, c);
    XMapRaised(dpy_, overlay_);
    overlayGen_ = 0;
    putOverlayLocked();
    XGrabPointer(dpy_, overlay_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    for (KeySym ks : kSelectionKeys) grabKeyLocked(ks, 0, true);
    XSync(dpy_, False);  // frozen and grabbed on the server before the caller goes on
  }

  void unfreezeScreen() override {
    XLock g(*this);
    if (!g) return;
    if (!overlay_) return;
    XUngrabPointer(dpy_, CurrentTime);
    for (KeySym ks : kSelectionKeys) grabKeyLocked(ks, 0, false);
    regrabHotKeysLocked();
    XDestroyWindow(dpy_, overlay_);
    overlay_ = 0;
    XFlush(dpy_);
  }

  bool pointerPos(POINTL &out) override {
    XLock g(*this);
    if (!g) return false;
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask)) return false;
    out = POINTL{rx, rootH_ - 1 - ry};
    return true;
  }

  void movePointer(POINTL pos) override {
    XLock g(*this);
    if (!g) return;
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, pos.x, rootH_ - 1 - pos.y);
    XSync(dpy_, False);  // moved when the call returns, for every client
  }

  void setCursor(HPOINTER handle, LONG systemId, const wm::PointerImage *image) override {
    XLock g(*this);
    if (!g) return;
    shapeHidden_ = image == nullptr;
    if (image && !(handle == shapeHandle_ && systemId == shapeSystemId_)) {
      // The system arrow is the server's own; other shapes are made from the image.
      Cursor old = shape_;
      shape_ = systemId == SPTR_ARROW ? 0 : makeCursorLocked(*image);
      shapeHandle_ = handle;
      shapeSystemId_ = systemId;
      applyCursorLocked();
      if (old) XFreeCursor(dpy_, old);
    }
    applyCursorLocked();
  }

  void showCursor(bool show) override {
    XLock g(*this);
    if (!g) return;
    hideLevel_ = show ? std::max(0, hideLevel_ - 1) : hideLevel_ + 1;
    applyCursorLocked();
  }

  void grabHotKeys(bool on) override {
    XLock g(*this);
    if (!g) return;
    if (on == hotKeys_) return;
    hotKeys_ = on;
    for (const std::string &nm : hotKeyNames())
      if (KeySym ks = XStringToKeysym(nm.c_str()); ks != NoSymbol) grabKeyLocked(ks, 0, on);
    XFlush(dpy_);
  }

  // The process is ending: from now on neither the thread nor a call touches X (libX11's
  // own teardown at exit frees what its calls use), and the thread leaves its loop.
  void close() {
    std::lock_guard<std::mutex> g(xmu_);
    closed_ = true;
    wake();
  }

  // The layer is reinitialised for another root: this process's windows, grabs and cursor go.
  void detach() {
    XLock g(*this);
    if (!g) return;
    for (auto &[h, w] : wins_) destroyLocked(w);
    wins_.clear();
    if (overlay_) {
      XUngrabPointer(dpy_, CurrentTime);
      XDestroyWindow(dpy_, overlay_);
      overlay_ = 0;
    }
    XUngrabKey(dpy_, AnyKey, AnyModifier, root_);
    hotKeys_ = false;
    hideLevel_ = 0;
    shapeHidden_ = false;
    if (shape_) XFreeCursor(dpy_, shape_);
    shape_ = 0;
    shapeHandle_ = 0;
    shapeSystemId_ = -1;
    XFlush(dpy_);
  }

 private:
  // xmu_ held, and whether X may still be used (false once the process is ending).
  class XLock {
   public:
    explicit XLock(X11Presenter &p) : p_(p), g_(p.xmu_), open_(!p.closed_) {}
    // A call that waited for a reply may have read events into Xlib's queue, where the
    // thread's poll() does not see them: the thread is woken for them.
    ~XLock() {
      if (open_ && XEventsQueued(p_.dpy_, QueuedAlready) > 0) p_.wake();
    }
    XLock(const XLock &) = delete;
    XLock &operator=(const XLock &) = delete;
    explicit operator bool() const { return open_; }

   private:
    X11Presenter &p_;
    std::lock_guard<std::mutex> g_;
    bool open_;
  };

  struct XWin {
    HWND hwnd = 0;
    Window xw = 0;
    GC gc = nullptr;
    std::shared_ptr<Surface> surf;
    std::unique_ptr<PelPutter> putter;
    std::vector<Rect> exposed;                          // X coordinates (top-left origin) the server asked for
    bool dirty = true, mapped = false, bottom = false;  // dirty: put it all
    bool reparented = false;                            // into a window manager's frame
    int gx = -1, gy = -1, gcx = -1, gcy = -1;           // the geometry last asked of X (root coordinates)
    // Geometries asked of X whose ConfigureNotify has not come back yet: those echoes are
    // older than what the window has now and must not move it back.
    std::deque<std::array<int, 4>> pending;
    std::string title;
  };

  XWin &ensureWindowLocked(HWND hwnd) {
    auto it = wins_.find(hwnd);
    if (it != wins_.end()) return it->second;
    XWin &w = wins_[hwnd];
    w.hwnd = hwnd;
    XSetWindowAttributes a{};
    a.background_pixmap = None;  // the surface paints it; no flash of a background
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask | FocusChangeMask;
    w.xw = XCreateWindow(dpy_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixmap | CWEventMask, &a);
    w.gc = XCreateGC(dpy_, w.xw, 0, nullptr);
    w.putter = std::make_unique<PelPutter>(dpy_, visual_, depth_, format_, useShm_);
    XSetWMProtocols(dpy_, w.xw, &aDelete_, 1);
    unsigned long h = hwnd;
    XChangeProperty(dpy_, w.xw, aHandle_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&h), 1);
    // The frame draws its own title bar and border: a window manager adds none.
    unsigned long motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    XChangeProperty(dpy_, w.xw, aMotif_, aMotif_, 32, PropModeReplace, reinterpret_cast<unsigned char *>(motif), 5);
    XClassHint ch{const_cast<char *>("tarvex"), const_cast<char *>("Tarvex")};
    XSetClassHint(dpy_, w.xw, &ch);
    XWMHints wh{};
    wh.flags = InputHint;
    wh.input = True;
    XSetWMHints(dpy_, w.xw, &wh);
    if (Cursor c = cursorLocked()) XDefineCursor(dpy_, w.xw, c);
    return w;
  }

  void destroyLocked(XWin &w) {
    XFreeGC(dpy_, w.gc);
    w.putter.reset();
    XDestroyWindow(dpy_, w.xw);
  }

  // Asks X for a new place and size (root coordinates) unless the window has them; the
  // ConfigureNotify that comes back for it is an echo (configured).
  void placeLocked(XWin &w, int gx, int gy, int gcx, int gcy) {
    if (gx == w.gx && gy == w.gy && gcx == w.gcx && gcy == w.gcy) return;
    w.gx = gx;
    w.gy = gy;
    w.gcx = gcx;
    w.gcy = gcy;
    XSizeHints sh{};
    sh.flags = USPosition | USSize | PPosition | PSize;
    sh.x = gx;
    sh.y = gy;
    sh.width = gcx;
    sh.height = gcy;
    XSetWMNormalHints(dpy_, w.xw, &sh);
    XMoveResizeWindow(dpy_, w.xw, gx, gy, static_cast<unsigned>(gcx), static_cast<unsigned>(gcy));
    if (w.pending.size() >= 32) w.pending.pop_front();
    w.pending.push_back({gx, gy, gcx, gcy});
    w.dirty = true;
  }

  // This process's window by its handle (nullptr: none).
  XWin *winLocked(HWND hwnd) {
    auto it = wins_.find(hwnd);
    return it == wins_.end() ? nullptr : &it->second;
  }

  // This process's window shown by an X window (nullptr: none of ours).
  XWin *winOfLocked(Window xw) {
    for (auto &[h, w] : wins_)
      if (w.xw == xw) return &w;
    return nullptr;
  }

  HWND hwndOf(Window xw) {
    XLock g(*this);
    if (!g) return 0;
    XWin *w = winOfLocked(xw);
    return w ? w->hwnd : 0;
  }

  // The X window of a layer window: this process's, or another process's found by the
  // handle property on the root's children.
  Window xWindowOfLocked(HWND hwnd) {
    if (XWin *w = winLocked(hwnd)) return w->xw;
    Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy_, root_, &r, &p, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i)
      if (handleOfLocked(kids[i]) == hwnd) found = kids[i];
    if (kids) XFree(kids);
    return found;
  }

  HWND handleOfLocked(Window xw) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    HWND h = 0;
    if (XGetWindowProperty(dpy_, xw, aHandle_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      h = static_cast<HWND>(*reinterpret_cast<unsigned long *>(data));
    if (data) XFree(data);
    return h;
  }

  // The X focus as the server has it now.
  Window focusNow() {
    XLock g(*this);
    if (!g) return 0;
    Window f = 0;
    int rev = 0;
    XGetInputFocus(dpy_, &f, &rev);
    return f;
  }

  void grabKeyLocked(KeySym ks, unsigned mods, bool on) {
    KeyCode kc = XKeysymToKeycode(dpy_, ks);
    if (!kc) return;
    // With any combination of the lock keys (Caps Lock, Num Lock, Scroll Lock).
    const unsigned lockKeys[] = {LockMask, Mod2Mask, Mod5Mask};
    for (unsigned combo = 0; combo < 8; ++combo) {
      unsigned locks = 0;
      for (unsigned b = 0; b < 3; ++b)
        if (combo & (1u << b)) locks |= lockKeys[b];
      if (on)
        XGrabKey(dpy_, kc, mods | locks, root_, False, GrabModeAsync, GrabModeAsync);
      else
        XUngrabKey(dpy_, kc, mods | locks, root_);
    }
  }

  void regrabHotKeysLocked() {
    if (!hotKeys_) return;
    for (const std::string &nm : hotKeyNames())
      if (KeySym ks = XStringToKeysym(nm.c_str()); ks != NoSymbol) grabKeyLocked(ks, 0, true);
  }

  // The cursor of this process's windows: none while hidden, else the shape set.
  Cursor cursorLocked() const { return hideLevel_ > 0 || shapeHidden_ ? blank_ : shape_; }

  void applyCursorLocked() {
    Cursor c = cursorLocked();
    auto apply = [&](Window xw) {
      if (c)
        XDefineCursor(dpy_, xw, c);
      else
        XUndefineCursor(dpy_, xw);
    };
    for (auto &[h, w] : wins_) apply(w.xw);
    if (overlay_) apply(overlay_);
    XFlush(dpy_);
  }

  // A two-colour X cursor of a pointer image: light pels white, dark ones black, the mask's
  // transparent pels clear (0 when the image is unusable).
  Cursor makeCursorLocked(const wm::PointerImage &im) {
    if (im.cx <= 0 || im.cy <= 0 || im.cx > wm::kMaxPointerSide || im.cy > wm::kMaxPointerSide) return 0;
    int stride = (im.cx + 7) / 8;
    std::vector<char> src(static_cast<size_t>(stride) * static_cast<size_t>(im.cy)), msk(src.size());
    for (int32_t y = 0; y < im.cy; ++y)
      for (int32_t x = 0; x < im.cx; ++x) {
        size_t k = static_cast<size_t>(im.cy - 1 - y) * static_cast<size_t>(im.cx) + static_cast<size_t>(x);
        uint32_t p = k < im.pels.size() ? im.pels[k] : 0;
        bool opaque = k < im.mask.size() ? im.mask[k] != 0 : true;
        unsigned lum = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
        size_t byte = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8);
        char bit = static_cast<char>(1 << (x % 8));  // bitmaps run from the lowest bit
        if (lum >= 128) src[byte] = static_cast<char>(src[byte] | bit);
        if (opaque) msk[byte] = static_cast<char>(msk[byte] | bit);
      }
    Pixmap ps =
        XCreateBitmapFromData(dpy_, root_, src.data(), static_cast<unsigned>(im.cx), static_cast<unsigned>(im.cy));
    Pixmap pm =
        XCreateBitmapFromData(dpy_, root_, msk.data(), static_cast<unsigned>(im.cx), static_cast<unsigned>(im.cy));
    XColor white{}, black{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    Cursor c =
        XCreatePixmapCursor(dpy_, ps, pm, &white, &black, static_cast<unsigned>(std::clamp(im.xHot, 0, im.cx - 1)),
                            static_cast<unsigned>(std::clamp(im.cy - 1 - im.yHot, 0, im.cy - 1)));
    XFreePixmap(dpy_, ps);
    XFreePixmap(dpy_, pm);
    return c;
  }

  void ensureScreenLocked() {
    ScreenInfo si = screenInfo();
    if (xscreen_ && xscreen_->width() == si.cx && xscreen_->height() == si.cy) return;
    xscreen_ = std::make_shared<Surface>(si.cx, si.cy, si.bitCount, 0);
    // Drawn on while the screen is frozen: the thread puts the overlay again.
    std::lock_guard<std::mutex> sg(xscreen_->mutex());
    xscreen_->onFirstDamage([this] { wake(); });
  }

  // The root's pels into the screen surface (rows from the bottom).
  void readRootLocked() {
    int32_t cx = std::min<int32_t>(xscreen_->width(), rootW_), cy = std::min<int32_t>(xscreen_->height(), rootH_);
    std::lock_guard<std::mutex> sg(xscreen_->mutex());
    if (rootPelsLocked().get(root_, 0, rootH_ - cy, cx, cy, xscreen_->row(0), xscreen_->width())) xscreen_->touch();
  }

  // What puts the overlay and reads the root: one image of the screen's size for both.
  PelPutter &rootPelsLocked() {
    if (!rootPels_) rootPels_ = std::make_unique<PelPutter>(dpy_, visual_, depth_, format_, useShm_);
    return *rootPels_;
  }

  void putOverlayLocked() {
    if (!overlay_ || !xscreen_) return;
    std::lock_guard<std::mutex> sg(xscreen_->mutex());
    rootPelsLocked().put(overlay_, rootGc_, xscreen_->row(0), std::min<int32_t>(xscreen_->width(), rootW_),
                         std::min<int32_t>(xscreen_->height(), rootH_), xscreen_->width());
    overlayGen_ = xscreen_->generation();
  }

  // Puts what changed since the last look and what X exposed (xmu_ held): the surface's
  // damage rectangles, or all of it after a new surface, size or mapping. False: nothing was.
  bool flushLocked() {
    bool any = false;
    for (auto &[h, w] : wins_) {
      if (!w.mapped || !w.surf) continue;
      std::lock_guard<std::mutex> sg(w.surf->mutex());
      std::vector<Rect> rects = w.surf->takeDamage();
      int32_t cx = std::min(w.gcx, w.surf->width()), cy = std::min(w.gcy, w.surf->height());
      if (w.dirty) rects.assign(1, Rect{0, 0, cx, cy});
      for (const Rect &x : w.exposed) addDamage(rects, Rect{x.xl, cy - x.yt, x.xr, cy - x.yb}, kMaxPutRects);
      w.exposed.clear();
      w.dirty = false;
      if (rects.empty()) continue;
      w.putter->putRects(w.xw, w.gc, w.surf->row(0), cx, cy, w.surf->width(), rects);
      any = true;
    }
    if (xscreen_) {
      {
        // The overlay goes by the generation; taking the damage arms the notice again.
        std::lock_guard<std::mutex> sg(xscreen_->mutex());
        xscreen_->takeDamage();
      }
      uint64_t gen = xscreen_->generation();
      if (overlay_ && gen != overlayGen_) {
        putOverlayLocked();
        any = true;
      }
    }
    if (any) XFlush(dpy_);
    return any;
  }

  // Wakes the thread; any thread, with or without locks (the pipe never blocks).
  void wake() {
    if (wake_[1] >= 0) {
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
  }

  // Sleeps until X has events or a wake comes; handles the events at once and puts what
  // changed (kPutGap after the last put at the soonest).
  void run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextPut{};
    bool due = true;  // woken for what may have to be put, not looked at yet
    while (!g_lost && !closed_) {
      int timeout = -1;
      if (wake_[0] < 0) due = true;  // no wake pipe: look every kPutGap
      if (due)
        timeout = static_cast<int>(std::clamp<int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(nextPut - Clock::now()).count(), 0, kPutGap.count()));
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, wake_[0] >= 0 ? 2 : 1, timeout);
      if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        [[maybe_unused]] ssize_t n = ::read(wake_[0], buf, sizeof buf);
        due = true;
      }
      if (fds[0].revents) due = true;  // exposes among the events
      bool put = due && Clock::now() >= nextPut, didPut = false;
      for (XEvent &ev : takeEvents(put, didPut)) handle(ev);
      if (put) due = false;
      if (didPut) nextPut = Clock::now() + kPutGap;
    }
  }

  // The events X has for the connection, with what they expose noted; with put, what
  // changed of the windows' surfaces and what was exposed is put (didPut: something was).
  std::vector<XEvent> takeEvents(bool put, bool &didPut) {
    std::vector<XEvent> evs;
    XLock g(*this);
    if (!g) return {};
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      evs.push_back(ev);
    }
    for (const XEvent &ev : evs) {
      if (ev.type != Expose) continue;
      const XExposeEvent &e = ev.xexpose;
      if (XWin *w = winOfLocked(e.window))
        addDamage(w->exposed, Rect{e.x, e.y, e.x + e.width, e.y + e.height}, kMaxPutRects);
      if (overlay_ && e.window == overlay_) overlayGen_ = 0;
    }
    if (put) didPut = flushLocked();
    return evs;
  }

  void handle(XEvent &ev) {
    switch (ev.type) {
      case KeyPress:
      case KeyRelease: key(ev.xkey); break;
      case ButtonPress:
      case ButtonRelease: button(ev.xbutton); break;
      case MotionNotify: input_.mouse(WM_MOUSEMOVE, POINTL{ev.xmotion.x_root, rootH_ - 1 - ev.xmotion.y_root}); break;
      case ClientMessage:
        if (ev.xclient.message_type == aProtocols_ && static_cast<Atom>(ev.xclient.data.l[0]) == aDelete_)
          if (HWND h = hwndOf(ev.xclient.window)) input_.close(h);
        break;
      case ConfigureNotify: configured(ev.xconfigure); break;
      case MapNotify:
        keepAtBottom(ev.xmap.window);
        mappedActive(ev.xmap);
        break;
      case ReparentNotify: {
        XLock g(*this);
        if (!g) return;
        if (XWin *w = winOfLocked(ev.xreparent.window)) w->reparented = ev.xreparent.parent != root_;
        break;
      }
      case FocusIn: focusIn(ev.xfocus); break;
      case FocusOut: focusOut(ev.xfocus); break;
      default: break;
    }
  }

  void button(const XButtonEvent &be) {
    static const ULONG kDown[4] = {0, WM_BUTTON1DOWN, WM_BUTTON3DOWN, WM_BUTTON2DOWN};  // X's right is button 2
    unsigned b = be.button;
    if (b < 1 || b > 3) return;
    input_.mouse(kDown[b] + (be.type == ButtonRelease ? 1 : 0), POINTL{be.x_root, rootH_ - 1 - be.y_root});
  }

  // X focus moving to one of this process's windows activates it; an old event of a focus
  // this process has moved on since does not (the screen names another window active, and
  // the X focus, asked after, is elsewhere too).
  void focusIn(const XFocusChangeEvent &fe) {
    if (fe.mode == NotifyGrab || fe.mode == NotifyUngrab || fe.detail == NotifyPointer || fe.detail == NotifyInferior)
      return;
    HWND h = hwndOf(fe.window);
    if (h && screenTable().focus().active != h && focusNow() == fe.window) input_.activated(h);
  }

  // A window of this process mapped while the screen has it active takes the X focus: one
  // activated while it was hidden (a main window behind its start-up box) could not take
  // it then, and the activation does not come again when it shows.
  void mappedActive(const XMapEvent &me) {
    if (me.event != me.window) return;  // the root's copy of the event
    HWND h = hwndOf(me.window);
    if (!h || screenTable().focus().active != h) return;
    XLock g(*this);
    if (!g) return;
    XWin *w = winLocked(h);
    if (!w || !w->mapped) return;
    XSetInputFocus(dpy_, w->xw, RevertToPointerRoot, CurrentTime);
    XFlush(dpy_);
  }

  // X focus moving to a foreign window: the process gives up the focus. To another window
  // of this process, or to nobody in particular, it keeps it.
  void focusOut(const XFocusChangeEvent &fe) {
    if (fe.mode != NotifyNormal || fe.detail == NotifyInferior || fe.detail == NotifyPointer) return;
    Window f = focusNow();
    if (f == None || f == PointerRoot || hwndOf(f)) return;
    input_.focusLost();
  }

  void key(XKeyEvent &ke) {
    char buf[8] = {};
    KeySym ks = NoSymbol;
    int n = 0;
    {
      XLock g(*this);
      if (!g) return;
      n = XLookupString(&ke, buf, sizeof buf, &ks, nullptr);
    }
    std::optional<KeyStroke> k =
        translateXKey(ks, ke.state, std::string_view(buf, static_cast<size_t>(std::max(n, 0))), ke.type == KeyRelease);
    if (!k || (ke.type == KeyRelease && autoRepeat(ke))) return;
    if (ke.window == root_ && grabbedKey(ke, *k)) return;
    input_.key(k->fs, k->ch, k->vk);
  }

  // An auto-repeat shows as a release followed at once by a press: only the press counts.
  bool autoRepeat(const XKeyEvent &ke) {
    XLock g(*this);
    if (!g) return false;
    if (!XEventsQueued(dpy_, QueuedAfterReading)) return false;
    XEvent next;
    XPeekEvent(dpy_, &next);
    return next.type == KeyPress && next.xkey.time == ke.time && next.xkey.keycode == ke.keycode;
  }

  // A grabbed key (true: handled here). While this process holds the desktop lock it is the
  // selection's; a hot key over one of this process's windows goes the usual way (the hooks
  // see it as its queue takes it). Over a foreign window the system-wide hooks see it here,
  // and what they leave goes on to that window.
  bool grabbedKey(const XKeyEvent &ke, const KeyStroke &k) {
    Window f = 0;
    bool locked = false;
    {
      XLock g(*this);
      if (!g) return false;
      int rev = 0;
      XGetInputFocus(dpy_, &f, &rev);
      locked = overlay_ != 0;
    }
    if (locked || (f != None && f != PointerRoot && hwndOf(f))) return false;
    if (input_.hotKey(k.fs, k.ch, k.vk)) return true;
    XLock g(*this);
    if (!g) return true;
    if (f == None || f == PointerRoot) f = PointerWindow;
    XEvent fwd{};
    fwd.xkey = ke;
    fwd.xkey.send_event = True;
    fwd.xkey.window = f;
    fwd.xkey.subwindow = None;
    XSendEvent(dpy_, f, True, ke.type == KeyPress ? KeyPressMask : KeyReleaseMask, &fwd);
    XFlush(dpy_);
    return true;
  }

  // A move or resize made on the X side (a window manager, another client) reaches the
  // window as WM_MOVE / WM_SIZE; the driver's own requests echo back unchanged.
  void configured(const XConfigureEvent &ce) {
    keepAtBottom(ce.window);
    HWND h = 0;
    int gx = 0, gy = 0, gcx = ce.width, gcy = ce.height;
    {
      XLock g(*this);
      if (!g) return;
      XWin *w = winOfLocked(ce.window);
      if (!w || ce.event != ce.window) return;
      // On the root the event has the position of its moment (asking the server now could
      // mix a later position with this size); a window manager's frame sends its own in
      // root coordinates (synthetic events), else ask where the window is.
      Window child = 0;
      if (ce.send_event || !w->reparented) {
        gx = ce.x;
        gy = ce.y;
      } else if (!XTranslateCoordinates(dpy_, ce.window, root_, 0, 0, &gx, &gy, &child)) {
        return;
      }
      std::array<int, 4> geo{gx, gy, gcx, gcy};
      auto echo = std::find(w->pending.begin(), w->pending.end(), geo);
      if (echo != w->pending.end()) {
        w->pending.erase(w->pending.begin(), echo + 1);
        return;
      }
      if (gx == w->gx && gy == w->gy && gcx == w->gcx && gcy == w->gcy) return;
      w->pending.clear();
      w->gx = gx;
      w->gy = gy;
      w->gcx = gcx;
      w->gcy = gcy;
      w->dirty = true;
      wake();  // put at the new size
      h = w->hwnd;
    }
    input_.moved(h, Rect{gx, rootH_ - gy - gcy, gx + gcx, rootH_ - gy});
  }

  // A window sent to the bottom stays there when a foreign window goes beneath it.
  void keepAtBottom(Window changed) {
    XLock g(*this);
    if (!g) return;
    if (winOfLocked(changed)) return;
    bool any = false;
    for (auto &[h, w] : wins_)
      if (w.bottom && w.mapped) {
        XLowerWindow(dpy_, w.xw);
        any = true;
      }
    if (any) XFlush(dpy_);
  }

  // Damage and exposed rectangles a put keeps apart at most.
  static constexpr size_t kMaxPutRects = 8;
  // Puts follow one another at least this far apart: a program drawing in many small steps
  // has them put together, and its drawing threads are not held up by a put (under the
  // surface's mutex) for each step. What is drawn after a quiet spell is put at once.
  static constexpr std::chrono::milliseconds kPutGap{5};

  wm::HostInput &input_;
  Display *dpy_;
  PelFormat format_;
  int scr_ = 0;
  Window root_ = 0;
  Visual *visual_ = nullptr;
  int depth_ = 24;
  int32_t rootW_ = 0, rootH_ = 0;
  bool useShm_ = true;
  Atom aProtocols_ = 0, aDelete_ = 0, aHandle_ = 0, aNetName_ = 0, aUtf8_ = 0, aMotif_ = 0;
  GC rootGc_ = nullptr;
  Cursor blank_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex xmu_;
  std::atomic<bool> closed_{false};  // set under xmu_ as the process ends
  std::map<HWND, XWin> wins_;
  std::shared_ptr<Surface> xscreen_;
  uint64_t overlayGen_ = 0;
  Window overlay_ = 0;
  std::unique_ptr<PelPutter> rootPels_;
  bool hotKeys_ = false;
  int hideLevel_ = 0;
  bool shapeHidden_ = false;
  Cursor shape_ = 0;  // 0: the server's arrow
  HPOINTER shapeHandle_ = 0;
  LONG shapeSystemId_ = -1;
};

X11Presenter *g_x11 = nullptr;

struct Registrar {
  Registrar() {
    onReinitialize([] {
      if (g_x11) g_x11->detach();
    });
  }
} g_registrar;

// Handlers registered at exit run before the libraries' own teardown.
void closeAtExit() { g_x11->close(); }

}  // namespace

HostPresenter *x11Presenter(wm::HostInput &input, std::string &why) {
  XInitThreads();
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const char *name = std::getenv("DISPLAY");
    why = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
    return nullptr;
  }
  PelFormat format;
  std::string visual;
  if (!displayPelFormat(dpy, format, visual)) {
    why = std::string("cannot show windows on the X display \"") + DisplayString(dpy) + "\" (" + visual + ")";
    XCloseDisplay(dpy);
    return nullptr;
  }
  g_x11 = new X11Presenter(dpy, format, input);  // lives for the process, like its thread
  std::atexit(closeAtExit);
  return g_x11;
}

}  // namespace tvx
