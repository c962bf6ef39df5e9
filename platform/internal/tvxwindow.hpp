// The window manager as the other families of the layer see it (graphics, frames and
// dialogs, the shell, the display drivers): window lookup, where drawing into a window
// lands, the presentation space provider, accelerator translation, clipboard data
// ownership, input from a driver's host and drawn message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex/vw.h"
#include "tvxsurface.hpp"

namespace tvx::wm {

// The real handle of a window of this process (HWND_DESKTOP and HWND_OBJECT resolved), or
// 0 when the handle names no live window of this process.
HWND realWindow(HWND hwnd);
HWND desktopWindow();
HWND objectWindow();
// Whether the calling thread owns the window (created it).
bool callerOwns(HWND hwnd);
// A modal dialog ends: the window of this process that had the focus when it began takes
// it back, also when it was disabled meanwhile (a window disabled while it has the focus
// keeps it, so it is put back as it was). False when the window is gone.
bool restoreFocus(HWND hwnd);

// Where drawing into the window lands: the surface of its top-level window (the desktop's
// own surface for the desktop), the offset of the window's origin, and the pels it may
// write: its rectangle within its ancestors, less its visible children (WS_CLIPCHILDREN)
// and the siblings above it (WS_CLIPSIBLINGS); empty while the window or an ancestor is
// hidden. limit (window coordinates) narrows the clip further. Recompute it for every
// drawing call: windows move. False for a bad handle or a window of the object desktop.
bool windowDrawTarget(HWND hwnd, DrawTarget &out, const Region *limit = nullptr);
// Drawing over everything on the screen (a screen presentation space).
DrawTarget screenDrawTarget();
// The window's rectangle in screen coordinates.
bool windowScreenRect(HWND hwnd, Rect &out);

// Presentation spaces for windows: the window manager hands them out (VwGetPS,
// VwBeginPaint, VwGetScreenPS) through the installed provider. The built-in provider
// supports VwFillRect and VwDrawPointer only; graphics installs a full one.
class PsProvider {
 public:
  virtual ~PsProvider() = default;
  // A presentation space drawing into hwnd, or over the screen when screen is true;
  // paintClip (window coordinates) limits it while painting. 0 on failure.
  virtual HPS create(HWND hwnd, bool screen, const Region *paintClip) = 0;
  virtual bool release(HPS hps) = 0;
  // Limits a caller's presentation space to the update region for a VwBeginPaint with that
  // PS (nullptr lifts the limit at VwEndPaint).
  virtual bool setPaintClip(HPS hps, const Region *paintClip) = 0;
  // The window a presentation space draws into (0 for none or the screen).
  virtual HWND window(HPS hps) = 0;
  // rcl in presentation-space coordinates (pels); color is an index (CLR_*, SYSCLR_*).
  virtual bool fillRect(HPS hps, const RECTL &rcl, LONG color) = 0;
  // Pels with their lower-left corner at (x, y); mask non-zero = opaque.
  virtual bool drawPels(HPS hps, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t *pels,
                        const uint8_t *mask) = 0;
};
// nullptr restores the built-in provider.
void setPsProvider(PsProvider *provider);
PsProvider &psProvider();

// Accelerator translation: called for every WM_CHAR a thread takes from its queue, after
// the input hooks and before the message is returned; it may change the message in place
// (into WM_COMMAND, say). Returns true when it changed it.
using AccelTranslator = bool (*)(HAB hab, QMSG *qmsg);
void setAccelTranslator(AccelTranslator fn);

// Frees clipboard data of a format when the clipboard is emptied (graphics registers the
// bitmap deleter for CF_BITMAP).
using ClipboardFree = void (*)(ULONG fmt, ULONG data);
void setClipboardFree(ULONG fmt, ClipboardFree fn);
// The clipboard is shared by the processes of the root: data of a format with a codec is
// written out as bytes when the clipboard is closed and made again in a process that reads
// it (graphics registers the bitmap codec for CF_BITMAP). Called without the window
// manager's lock. exportFn gives empty bytes when it cannot; importFn 0.
using ClipboardExport = std::string (*)(ULONG fmt, ULONG data);
using ClipboardImport = ULONG (*)(ULONG fmt, const std::string &bytes);
void setClipboardCodec(ULONG fmt, ClipboardExport exportFn, ClipboardImport importFn);

// Sets the calling thread's last error (VwGetLastError).
void setLastError(ULONG code);

// ---- What a display driver hands the window manager (tvxdisplay.hpp) ----

// Input from the host for this process's windows, in screen coordinates (origin lower
// left). A driver calls it from any thread, holding no lock of its own; the window manager
// never calls back into the driver meanwhile but through the display's calls.
class HostInput {
 public:
  virtual ~HostInput() = default;
  // A key for the focus window (else the active one): KC_* flags, character, virtual key.
  virtual void key(USHORT fs, USHORT ch, USHORT vk) = 0;
  // A key the driver grabbed for the system-wide hooks while no window of this process has
  // the focus: true when a hook swallowed it (else the driver sends it on).
  virtual bool hotKey(USHORT fs, USHORT ch, USHORT vk) = 0;
  // The pointer is at pos, with a mouse message (WM_MOUSEMOVE, WM_BUTTONnDOWN/UP) for the
  // capture window, else the window under it.
  virtual void mouse(ULONG msg, POINTL pos) = 0;
  // The host asks to close the top-level window (WM_CLOSE).
  virtual void close(HWND hwnd) = 0;
  // The host moved or sized the top-level window (WM_MOVE, WM_SIZE).
  virtual void moved(HWND hwnd, const Rect &rect) = 0;
  // The host gave the top-level window its keyboard focus: it becomes active.
  virtual void activated(HWND hwnd) = 0;
  // The host gave its keyboard focus to a window of no process of the root: this process's
  // windows give up the focus and the activation.
  virtual void focusLost() = 0;
};
// The window manager's (window/hostinput.cpp).
HostInput &hostInput();

// ---- Message boxes drawn on the screen ----

struct MessageBoxRequest {
  HWND owner = 0;
  std::string text, title;
  ULONG id = 0, style = 0;
  std::vector<ULONG> buttons;  // MBID_* in order
  size_t defButton = 0;        // index into buttons
};
// Shows the box for the calling thread and runs its modal loop until a button is chosen
// (or a WM_COMMAND is posted to the box); answer is the MBID_* chosen. False when the box
// cannot be shown (the thread has no queue). The dialogs family installs it; it reports
// the box's window to messageBoxShown, and 0 when the box goes.
using MessageBoxRunner = bool (*)(const MessageBoxRequest &request, ULONG &answer);
void setMessageBoxRunner(MessageBoxRunner fn);
void messageBoxShown(HWND hwnd);

// The largest pointer image, in pels a side: the screen table keeps a copy of the shape
// that is showing in a slot of this size.
constexpr int32_t kMaxPointerSide = 256;

// A pointer's image (0x00RRGGBB pels, bottom row first, with a mask) and hot spot.
struct PointerImage {
  int32_t cx = 0, cy = 0, xHot = 0, yHot = 0;
  bool pointer = true;
  std::vector<uint32_t> pels;
  std::vector<uint8_t> mask;
};
bool pointerImage(HPOINTER hptr, PointerImage &out);

}  // namespace tvx::wm
