// Private interface of the frames, menus, dialogs, standard controls, resources and the
// help manager (platform/window/controls).
//
// Every class here keeps its state in a C++ object whose address sits in window word
// kStateWord (byte 4; word 0 stays free for the program, QWL_USER). The state is touched
// only by the window's own procedure, that is on the thread that owns the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex/txres.h"
#include "tarvex/vistrel.h"
#include "tvxwindow.hpp"

namespace tvx::ctl {

constexpr LONG kStateWord = 4;
constexpr ULONG kWindowBytes = 8;

template <class T>
T *stateOf(HWND hwnd) {
  return static_cast<T *>(VwQueryWindowPtr(hwnd, kStateWord));
}

// A window's state lives from WM_CREATE to WM_DESTROY: newState makes it and stores it in
// the state word; dropState clears the word and deletes it (null: nothing to delete).
template <class T>
T *newState(HWND hwnd) {
  T *st = new T;
  VwSetWindowPtr(hwnd, kStateWord, st);
  return st;
}

template <class T>
void dropState(HWND hwnd, T *st) {
  VwSetWindowPtr(hwnd, kStateWord, nullptr);
  delete st;
}

inline void setError(ULONG code) { wm::setLastError(code); }

// ---- Class registration (register.cpp) ----
// Registers every standard class (again after the layer was reinitialised).
void registerClasses();
MRESULT EXPENTRY frameProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY titleBarProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY menuProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY buttonProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY staticProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY entryProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY listProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY comboProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY spinProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY scrollProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY helpProc(HWND, ULONG, MPARAM, MPARAM);
extern const char *const kHelpClass;

// ---- Resources (resource.cpp) ----
bool resourceBytes(HMODULE hmod, ULONG type, ULONG id, const uint8_t *&pb, ULONG &cb);

// ---- Drawing (draw.cpp) ----
struct FontBox {
  LONG ascent = 10, descent = 3, height = 13, aveWidth = 6;
};
FontBox fontBox(HPS hps);
// A presentation space for measuring text outside painting (any thread).
HPS measurePs();
LONG textWidth(HPS hps, const std::string &s);
// Fill (rectangle with exclusive right and top edges).
void fill(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, LONG color);
void line(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG color);
// One-pel outline of the rectangle (exclusive right/top).
void frameRect(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, LONG color);
// Raised (or sunken) two-colour edge.
void bevel(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, bool raised);
// Text with its baseline at y; returns the advance.
LONG text(HPS hps, LONG x, LONG y, const std::string &s, LONG color);
// Text whose "~" marks the mnemonic, underlined; "~~" is a tilde.
LONG mnemonicText(HPS hps, LONG x, LONG y, const std::string &s, LONG color);
// Lines of text: split at line feeds and, with wrap, between words to fit width (a word
// wider than width keeps a line of its own).
std::vector<std::string> wrapLines(HPS hps, const std::string &s, LONG width, bool wrap);
// Mnemonic text laid into the rectangle (DT_* flags); the text is clipped to it.
void textInRect(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, const std::string &s, LONG color, ULONG dt, bool mnemonic);
std::string stripMnemonic(const std::string &s);
// The background colour index given at creation (PP_BACKGROUNDCOLORINDEX of the creation
// record's presentation parameters), else fallback.
LONG createdBackground(MPARAM mp2, LONG fallback);
// The mnemonic character (upper case) of "~" text, 0 when none.
char mnemonicOf(const std::string &s);
// Check mark, arrow glyphs.
void checkMark(HPS hps, LONG x, LONG y, LONG size, LONG color);
void arrow(HPS hps, LONG cx, LONG cy, LONG size, int dir, LONG color);  // 0 up 1 down 2 left 3 right
// Draws a pointer (icon) centred in the rectangle.
void iconInRect(HPS hps, HPOINTER hptr, LONG xl, LONG yb, LONG xr, LONG yt);

// Private entry-field message: mp1 = 1 accepts only digits and a leading minus.
constexpr ULONG kEmCharFilter = 0x01F0;

// The timer of a held arrow (scroll bars, spin buttons): it fires first after
// SV_FIRSTSCROLLRATE, then every SV_SCROLLRATE, on the layer's clock.
struct RepeatTimer {
  static constexpr ULONG kId = 1;
  bool running = false;
  void start(HWND hwnd, LONG rateValue) {
    VwStartTimer(VwQueryAnchorBlock(hwnd), hwnd, kId, static_cast<ULONG>(VwQuerySysValue(HWND_DESKTOP, rateValue)));
    running = true;
  }
  void stop(HWND hwnd) {
    if (running) VwStopTimer(VwQueryAnchorBlock(hwnd), hwnd, kId);
    running = false;
  }
  static bool ours(MPARAM timerMp1) { return LONGFROMMP(timerMp1) == static_cast<LONG>(kId); }
};

// ---- Windows ----
std::string windowText(HWND hwnd);
std::string className(HWND hwnd);
bool isClass(HWND hwnd, const char *cls);
// Where a control sends its notifications: its owner, else its parent.
HWND notifyTarget(HWND hwnd);
void notify(HWND hwnd, USHORT code, MPARAM mp2 = nullptr);
ULONG styleOf(HWND hwnd);
USHORT idOf(HWND hwnd);
bool hasFocus(HWND hwnd);
void invalidate(HWND hwnd);
bool keyDown(MPARAM mp1);  // WM_CHAR key-down
// The frame that holds hwnd (itself when it is a frame), 0 when none.
HWND frameOf(HWND hwnd);
bool isFrameWindow(HWND hwnd);
// Text set through WM_SETWINDOWPARAMS; false when mp1 asked for no text.
bool paramsText(MPARAM mp1, std::string &out);
// Copies a text into the caller's buffer (mp2, its size in mp1's high word), cut to fit and
// ended with a zero; answers the length copied, 0 without a buffer.
MRESULT copyTextOut(const std::string &text, MPARAM mp1, MPARAM mp2);
// Answers WM_QUERYWINDOWPARAMS with the given text.
MRESULT queryParams(MPARAM mp1, const std::string &text);
// WM_SETWINDOWPARAMS of a window that shows its text: the default processing stores it,
// then the window is painted again.
MRESULT setParamsAndRepaint(HWND hwnd, MPARAM mp1, MPARAM mp2);

// ---- Frames (frame.cpp) ----
struct DialogData;  // dialog.cpp
struct FrameState {
  ULONG fcf = 0;  // frame controls made
  HPOINTER icon = 0;
  bool ownIcon = false;  // loaded by the frame: destroyed with it
  HACCEL ownAccel = 0;   // loaded by the frame: destroyed with it
  HSWITCH sw = 0;
  bool active = false;
  int helpDepth = 0, closeDepth = 0;
  HWND lastFocus = 0;  // the descendant that had the focus when the frame lost it
  std::vector<HWND> hiddenForMin;
  bool minHidden = false;
  int sizing = 0;             // edges being dragged: 1 left, 2 right, 4 bottom, 8 top
  bool iconPress = false;     // button 1 is down on the minimised frame
  bool iconMoved = false;     // and has moved it since (no click then)
  bool restoreToMax = false;  // minimised while maximised: restoring maximises it again
  POINTL grab{0, 0};
  SWP start{};
  DialogData *dlg = nullptr;  // set for dialogs
};
FrameState *frameState(HWND hwndFrame);
bool frameIsDialog(HWND hwndFrame);
// Lays the frame's controls out now.
void formatFrame(HWND hwndFrame);
LONG frameBorder(HWND hwndFrame);
void destroyDialogData(DialogData *d);
// The first control to focus in a dialog (tab order), 0 when none.
HWND dialogFirstFocus(HWND hwndDlg);

// ---- Menus (menu.cpp) ----
// Builds a menu window from template bytes.
HWND menuFromTemplate(HWND hwndParent, HWND hwndOwner, const uint8_t *pb, size_t cb, ULONG style, ULONG id);
// The standard system menu for a frame (FID_SYSMENU) and the min/max control.
HWND makeSysMenu(HWND hwndFrame);
HWND makeMinMax(HWND hwndFrame, ULONG fcf);
// Preferred size of a menu window (action bars: height for a width).
SIZEL menuPreferredSize(HWND hwndMenu, LONG width);
// The attributes of an item in a menu and its pull-downs; false when not found.
bool menuItemAttr(HWND hwndMenu, USHORT id, USHORT &attr);
// Opens the action-bar item whose mnemonic is ch (upper case); false when none.
bool menuMnemonic(HWND hwndMenu, char ch);
// Ends any open menu of this thread.
void endMenuMode();
// Ends menu mode when the menu in use lies within the frame (a frame inside a client that
// loses the activation while the main window's menu takes the keyboard leaves it open).
void endMenuModeWithin(HWND frame);
bool menuModeActive();

// ---- Accelerators (accel.cpp) ----
void installAccelTranslator();

// ---- Dialogs (dialog.cpp) ----
// Handles a dialog's keys; true when used.
bool dialogKey(HWND hwndDlg, MPARAM mp1, MPARAM mp2);
// The controls of hwnd's group among its siblings (tab order), hwnd included.
std::vector<HWND> groupOf(HWND hwnd);
// The child of dlg that holds hwnd, 0 when none.
HWND dialogControlOf(HWND dlg, HWND hwnd);
// Tells the dialog that a push button took or lost the focus (default-button look).
void dialogButtonFocus(HWND hwndButton, bool gained);

// ---- Message boxes (msgbox.cpp) ----
void installMessageBoxRunner();

// ---- Help (help.cpp) ----
// Shows help for hwnd (WM_HELP); false when no help instance takes it.
bool helpRequest(HWND hwnd);

}  // namespace tvx::ctl
