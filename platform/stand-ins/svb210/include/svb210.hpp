// GUI class library stand-in (svb210): windows, message boxes, modal dialogs with fixed
// texts, push buttons, bitmaps and timers, fonts, and resources through a resource
// manager. Built on the layer's window manager: a modal dialog is a platform dialog (a
// frame with a title bar, system menu and dialog border) run by the platform's modal loop;
// message boxes are the platform's. Every window is used on the thread that made it; a
// thread without a message queue gets one when it makes its first window.
//
// Coordinates are the class library's (toolb210.hpp): pixels, origin top left, y down; a
// control's position is in its dialog's client area (inside the border and title bar), a
// dialog's on the screen.
#pragma once

#include <memory>
#include <vector>

#include "tarvex/vistrel.h"
#include "toolb210.hpp"

// ---- Message box styles: the buttons and the default button ----
constexpr USHORT SVB_BOX_OK = 0x0000;
constexpr USHORT SVB_BOX_OK_CANCEL = 0x0001;
constexpr USHORT SVB_BOX_YES_NO = 0x0002;
constexpr USHORT SVB_BOX_YES_NO_CANCEL = 0x0003;
constexpr USHORT SVB_BOX_RETRY_CANCEL = 0x0004;
constexpr USHORT SVB_BOX_BUTTONS = 0x000F;
constexpr USHORT SVB_DEF_OK = 0x0010;  // the first button is the default unless one of these says
constexpr USHORT SVB_DEF_CANCEL = 0x0020;
constexpr USHORT SVB_DEF_YES = 0x0040;
constexpr USHORT SVB_DEF_NO = 0x0080;
constexpr USHORT SVB_DEF_RETRY = 0x0100;

// ---- Results of Execute ----
constexpr short SVB_RET_CANCEL = 0;
constexpr short SVB_RET_OK = 1;
constexpr short SVB_RET_YES = 2;
constexpr short SVB_RET_NO = 3;
constexpr short SVB_RET_RETRY = 4;

// A resource of a module, found through its resource manager.
class ResMgr {
 public:
  // The resources of a module by name ("MILIEU2"), loaded (TxLoadModule) for as long as the
  // manager lives; null when the module cannot be loaded. A null name: the program's own.
  static ResMgr *CreateResMgr(const char *moduleName);
  ~ResMgr();
  ResMgr(const ResMgr &) = delete;
  ResMgr &operator=(const ResMgr &) = delete;
  HMODULE Module() const { return module_; }
  String GetString(USHORT id) const;  // empty when missing

 private:
  explicit ResMgr(HMODULE module) : module_(module) {}
  HMODULE module_;
};

class ResId {
 public:
  ResId(USHORT id, ResMgr *mgr) : id_(id), mgr_(mgr) {}
  USHORT GetId() const { return id_; }
  ResMgr *GetResMgr() const { return mgr_; }

 private:
  USHORT id_;
  ResMgr *mgr_;
};

// A font: face name and height in points (drawn at 96 pels per inch).
class Font {
 public:
  Font() = default;
  Font(const String &face, const Size &size) : face_(face), size_(size) {}
  const String &GetName() const { return face_; }
  const Size &GetSize() const { return size_; }
  bool IsSet() const { return !face_.IsEmpty(); }

 private:
  String face_;
  Size size_;
};

// A bitmap; copies share the picture.
class Bitmap {
 public:
  Bitmap() = default;
  explicit Bitmap(const ResId &id);  // a bitmap resource (empty when missing)
  bool operator!() const { return !holder_; }
  HBITMAP GetHandle() const;
  Size GetSizePixel() const;

 private:
  struct Holder;
  std::shared_ptr<Holder> holder_;
};

// ---- Windows ----
class Window {
 public:
  explicit Window(Window *parent = nullptr);
  virtual ~Window();
  Window(const Window &) = delete;
  Window &operator=(const Window &) = delete;

  Window *GetParent() const { return parent_; }
  HWND GetHandle() const { return hwnd_; }
  // The window text (a dialog's or box's title, a control's text).
  virtual void SetText(const String &text);
  virtual String GetText() const;

  void SetPosPixel(const Point &pos);
  Point GetPosPixel() const;
  void SetSizePixel(const Size &size);
  Size GetSizePixel() const;
  void SetPosSizePixel(const Point &pos, const Size &size);
  // Size of the client area (inside border and title bar).
  Size GetOutputSizePixel() const;

  void Show(bool show = true);
  void Hide() { Show(false); }
  bool IsVisible() const;
  void SetFont(const Font &font);
  const Font &GetFont() const { return font_; }
  void Invalidate();
  void Update();

  // Called when (part of) the client area must be drawn; the rectangle is in client
  // coordinates. Drawing calls below work only inside Paint.
  virtual void Paint(const Rectangle &rect);
  // Draws a bitmap scaled into the rectangle at pos of size size.
  void DrawBitmap(const Point &pos, const Size &size, const Bitmap &bitmap);

  // The platform rectangle of a class-library rectangle of this window's client area.
  RECTL ToPlatform(const Rectangle &r) const;
  // The client area in platform coordinates of the window.
  virtual RECTL ClientRect() const;

 protected:
  void Attach(HWND hwnd);
  void Detach();
  // The handle that children of this window are made in (a dialog's frame).
  virtual HWND ChildParent() const { return hwnd_; }
  void PaintClient(HPS hps, const RECTL &update);

  Window *parent_ = nullptr;
  HWND hwnd_ = 0;
  String text_;
  Font font_;
  HPS paintPs_ = 0;
};

class Control : public Window {
 public:
  ~Control() override;
  USHORT GetId() const { return id_; }

 protected:
  Control(Window *parent, const char *windowClass, ULONG style);

 private:
  USHORT id_ = 0;
};

// A text that does not change by itself; lines are broken at "\n" and at blanks to fit.
class FixedText : public Control {
 public:
  explicit FixedText(Window *parent, USHORT style = 0);
  ~FixedText() override;
};

class Button : public Control {
 public:
  ~Button() override;
  void SetClickHdl(const Link &link) { click_ = link; }
  const Link &GetClickHdl() const { return click_; }
  virtual void Click();

 protected:
  Button(Window *parent, ULONG style);

 private:
  Link click_;
};

// A push button; its text may mark a mnemonic with "~".
class PushButton : public Button {
 public:
  explicit PushButton(Window *parent, USHORT style = 0);
  ~PushButton() override;
};

// A timer on the layer's clock; it fires once per Start, on the thread that made it.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer &) = delete;
  Timer &operator=(const Timer &) = delete;
  void SetTimeout(ULONG ms) { timeout_ = ms; }
  ULONG GetTimeout() const { return timeout_; }
  void SetTimeoutHdl(const Link &link) { handler_ = link; }
  void Start();
  void Stop();
  bool IsActive() const { return active_; }
  // Called when the time is up (the timer is stopped first).
  virtual void Timeout();

 private:
  static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  ULONG timeout_ = 0;
  Link handler_;
  HWND hwnd_ = 0;
  bool active_ = false;
};

// ---- Dialogs ----
class SystemWindow : public Window {
 protected:
  explicit SystemWindow(Window *parent) : Window(parent) {}
};

class Dialog : public SystemWindow {
 public:
  ~Dialog() override;
  void SetText(const String &text) override;
  RECTL ClientRect() const override;

 protected:
  explicit Dialog(Window *parent);
  HWND ChildParent() const override { return hwnd_; }
  USHORT NextId() { return nextId_++; }
  friend class Control;
  // The dialog's messages; what is not handled goes to the platform's dialog processing.
  virtual MRESULT Message(ULONG msg, MPARAM mp1, MPARAM mp2);

 private:
  static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  USHORT nextId_ = 100;
};

// A dialog run modally by Execute: its owner (the parent's top-level window) is disabled
// while it runs. Closing it from its system menu or with Esc ends it with SVB_RET_CANCEL.
class ModalDialog : public Dialog {
 public:
  explicit ModalDialog(Window *parent, USHORT style = 0);
  ~ModalDialog() override;
  // Shows and activates the dialog, runs it until EndDialog and returns the result (a dialog
  // closed otherwise gives SVB_RET_CANCEL); returns at once, unshown, with the result of an
  // EndDialog made before.
  virtual short Execute();
  void EndDialog(short result = 0);
  bool IsInExecute() const { return running_; }
  // The system menu's close and Esc.
  virtual void Close();

 protected:
  MRESULT Message(ULONG msg, MPARAM mp1, MPARAM mp2) override;

 private:
  bool running_ = false;
  bool ended_ = false;
  short result_ = 0;
};

// ---- Message boxes: the platform's boxes, shown by Execute ----
class MessBox : public Window {
 public:
  MessBox(Window *parent, USHORT style, const String &title, const String &message);
  ~MessBox() override;
  void SetText(const String &title) override { text_ = title; }
  String GetText() const override { return text_; }
  void SetMessText(const String &message) { message_ = message; }
  const String &GetMessText() const { return message_; }
  USHORT GetStyle() const { return style_; }
  // Shows the box and returns the button chosen (SVB_RET_*).
  virtual short Execute();

 protected:
  // The platform's icon flag of the box.
  virtual ULONG IconFlag() const;

 private:
  USHORT style_;
  String message_;
};

class ErrorBox : public MessBox {
 public:
  ErrorBox(Window *parent, USHORT style, const String &message);
  ~ErrorBox() override;

 protected:
  ULONG IconFlag() const override;
};

class WarningBox : public MessBox {
 public:
  WarningBox(Window *parent, USHORT style, const String &message);
  ~WarningBox() override;

 protected:
  ULONG IconFlag() const override;
};

class QueryBox : public MessBox {
 public:
  QueryBox(Window *parent, USHORT style, const String &message);
  ~QueryBox() override;

 protected:
  ULONG IconFlag() const override;
};

// An information box: one OK button.
class InfoBox : public MessBox {
 public:
  InfoBox(Window *parent, const String &message);
  ~InfoBox() override;

 protected:
  ULONG IconFlag() const override;
};
