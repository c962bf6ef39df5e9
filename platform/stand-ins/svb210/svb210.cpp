// GUI class library stand-in: windows over the layer's window manager.
#include "svb210.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Puts an object-style window library, whose coordinates start at the top left with y growing
// downwards, on top of a window manager whose y grows upwards. The window procedures find the C++
// object behind a handle through one locked map, which Attach fills and Detach clears. A click
// travels from WM_COMMAND through the dialog's Message to the button's handler, and EndDialog then
// lets Execute return. Controls need a parent whose platform window exists already, because they
// are created as its children.
const char kFixedTextClass[] = "svb210FixedText";
const char kTimerClass[] = "svb210Timer";

std::mutex g_lock;
// Allocated once and not deleted, so windows destroyed during program exit still find a live map.
// Callers hold g_lock while they use it.
std::map<HWND, Window *> &windows() {
  static auto *m = new std::map<HWND, Window *>;
  return *m;
}

Window *windowOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = windows().find(hwnd);
  return it == windows().end() ? nullptr : it->second;
}

// A queue of the class library's own for a thread that has none; it goes with the thread.
struct QueueHolder {
  // Stays 0 when the thread already had a queue, so the destructor destroys only a queue that
  // prepareThread created itself.
  HMQ hmq = 0;
  ~QueueHolder() {
    if (hmq) VwDestroyMsgQueue(hmq);
  }
};

MRESULT EXPENTRY fixedTextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Every window needs an anchor block and a queue on its thread, and the classes. A thread
// that has a queue keeps it (creating another fails harmlessly); one that has none gets
// one that lasts as long as the thread.
HAB prepareThread() {
  const HAB hab = VwInitialize(0);
  thread_local QueueHolder holder;
  // Assigned only on success: a later call on the same thread fails to create a second queue and
  // must not overwrite the stored handle with 0.
  if (HMQ q = VwCreateMsgQueue(hab, 0)) holder.hmq = q;
  VwRegisterClass(hab, kFixedTextClass, fixedTextProc, CS_SIZEREDRAW, 0);
  return hab;
}

LONG screenHeight() { return VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN); }

// Text lines of a fixed text: "\n" breaks, and words that do not fit the width go on.
std::vector<std::string> wrapLines(HPS hps, const std::string &text, LONG width) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Drops the carriage return, so "\r\n" breaks a line just as "\n" does.
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::string line;
    size_t i = 0;
    // The "<=" lets an empty paragraph run through once with an empty word, and the push after the
    // loop then keeps it as a blank line.
    while (i <= para.size()) {
      size_t blank = para.find(' ', i);
      if (blank == std::string::npos) blank = para.size();
      const std::string word = para.substr(i, blank - i);
      const std::string candidate = line.empty() ? word : line + " " + word;
      POINTL box[TXTBOX_COUNT];
      VgQueryTextBox(hps, static_cast<LONG>(candidate.size()), candidate.c_str(), TXTBOX_COUNT, box);
      // A line breaks only when it already holds something, so a single word wider than the window
      // stays whole on its own line. A width exactly equal to the limit still fits.
      if (!line.empty() && box[TXTBOX_CONCAT].x > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      i = blank + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Paints a fixed text; messages other than WM_PAINT get the default handling. The text is read
// back from the platform window, while the font comes from the Window object, or is the default
// one when no object is registered.
MRESULT EXPENTRY fixedTextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return VwDefWindowProc(hwnd, msg, mp1, mp2);
  HPS hps = VwBeginPaint(hwnd, 0, nullptr);
  if (!hps) return nullptr;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  VwFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
  Window *w = windowOf(hwnd);
  const Font font = w ? w->GetFont() : Font();
  if (font.IsSet()) {
    FATTRS fat{};
    fat.usRecordLength = sizeof fat;
    // The structure was zeroed and at most FACESIZE - 1 bytes are copied, so a longer face name is
    // cut and still ends in NUL.
    std::strncpy(fat.szFacename, font.GetName().GetStr(), FACESIZE - 1);
    fat.fsFontUse = FATTR_FONTUSE_OUTLINE;
    if (VgCreateLogFont(hps, nullptr, 1, &fat) != VG_ERROR) {
      VgSetCharSet(hps, 1);
      // Points at 96 pels per inch.
      const LONG pels = std::max<LONG>(1, (font.GetSize().Height() * 96 + 36) / 72);
      // Adding 36, half of 72, rounds to the nearest pel: 8 points give (768 + 36) / 72 = 11 and
      // 24 points give (2304 + 36) / 72 = 32. A height of 0 would give 0 and is raised to 1.
      SIZEF box{MAKEFIXED(pels, 0), MAKEFIXED(pels, 0)};
      VgSetCharBox(hps, &box);
    }
  }
  FONTMETRICS fm{};
  // Must follow the font selection, since the line height and the first baseline are taken from
  // the font that is current now.
  VgQueryFontMetrics(hps, sizeof fm, &fm);
  VgSetColor(hps, SYSCLR_WINDOWSTATICTEXT);
  char text[4096];
  const LONG n = VwQueryWindowText(hwnd, sizeof text, text);
  const LONG lineHeight = std::max<LONG>(1, fm.lMaxBaselineExt + fm.lExternalLeading);
  // The baseline of the first line lies one ascender below the top edge. Platform y grows upwards,
  // so each further line subtracts lineHeight.
  LONG y = r.yTop - fm.lMaxAscender;
  for (const auto &line : wrapLines(hps, std::string(text, static_cast<size_t>(std::max<LONG>(n, 0))), r.xRight)) {
    // Stops once the top of a line lies below the window's bottom edge at 0; a line that is partly
    // visible is still drawn.
    if (y + fm.lMaxAscender < 0) break;
    POINTL at{0, y};
    if (!line.empty()) VgCharStringAt(hps, &at, static_cast<LONG>(line.size()), line.c_str());
    y -= lineHeight;
  }
  // The default set is selected first because a font that is still in use cannot be deleted by its
  // id.
  VgSetCharSet(hps, LCID_DEFAULT);
  VgDeleteSetId(hps, 1);
  VwEndPaint(hps);
  return nullptr;
}

short boxResult(ULONG answer) {
  switch (answer) {
    case MBID_OK: return SVB_RET_OK;
    case MBID_YES: return SVB_RET_YES;
    case MBID_NO: return SVB_RET_NO;
    case MBID_RETRY: return SVB_RET_RETRY;
    // Covers the cancel button and also any other answer, such as an error value from a box that
    // could not be shown.
    default: return SVB_RET_CANCEL;
  }
}

// The top-level window of a class-library window (the owner of a box or dialog).
HWND ownerOf(const Window *w) {
  // Climbs from the window to the ancestor that sits directly on the desktop. A null window, or
  // one without a platform handle, yields the desktop itself.
  HWND h = w ? w->GetHandle() : 0;
  while (h) {
    const HWND parent = VwQueryWindow(h, QW_PARENT);
    if (!parent || parent == HWND_DESKTOP || parent == VwQueryDesktopWindow(0, 0)) break;
    h = parent;
  }
  return h ? h : HWND_DESKTOP;
}

}  // namespace

// ---- Resources ----

ResMgr *ResMgr::CreateResMgr(const char *moduleName) {
  HMODULE h = 0;
  // A null name skips the load and leaves the handle at 0, which stands for the program's own
  // resources. A module that fails to load gives nullptr, so callers must check; otherwise they
  // own the returned object.
  if (moduleName && TxLoadModule(nullptr, 0, moduleName, &h) != NO_ERROR) return nullptr;
  return new ResMgr(h);
}

ResMgr::~ResMgr() {
  if (module_) TxFreeModule(module_);
}

String ResMgr::GetString(USHORT id) const {
  char text[4096];
  const LONG n = VwLoadString(0, module_, id, sizeof text, text);
  return n > 0 ? String(text, static_cast<size_t>(n)) : String();
}

String::String(const ResId &id) {
  if (id.GetResMgr()) s_ = id.GetResMgr()->GetString(id.GetId()).str();
}

// Owns one platform bitmap through a shared_ptr, so it is deleted once, when the last reference
// goes.
struct Bitmap::Holder {
  explicit Holder(HBITMAP h) : hbm(h) {}
  ~Holder() {
    if (hbm) VgDeleteBitmap(hbm);
  }
  HBITMAP hbm;
};

Bitmap::Bitmap(const ResId &id) {
  if (!id.GetResMgr()) return;
  if (HBITMAP h = VgLoadBitmap(0, id.GetResMgr()->Module(), id.GetId(), 0, 0)) holder_ = std::make_shared<Holder>(h);
}

HBITMAP Bitmap::GetHandle() const { return holder_ ? holder_->hbm : 0; }

Size Bitmap::GetSizePixel() const {
  BITMAPINFOHEADER2 info{};
  // The size field must be set before the query, as it tells the platform which form of the header
  // the caller passed.
  info.cbFix = sizeof info;
  if (!holder_ || !VgQueryBitmapInfoHeader(holder_->hbm, &info)) return Size();
  return Size(static_cast<LONG>(info.cx), static_cast<LONG>(info.cy));
}

// ---- Window ----

Window::Window(Window *parent) : parent_(parent) { prepareThread(); }

Window::~Window() {
  if (hwnd_) {
    // The handle is saved because Detach clears hwnd_. Detaching first means that messages sent
    // during destruction find no object and get default handling, instead of reaching one whose
    // derived parts are already gone.
    const HWND h = hwnd_;
    Detach();
    VwDestroyWindow(h);
  }
}

void Window::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  std::lock_guard<std::mutex> g(g_lock);
  // A dialog comes here twice, from WM_INITDLG and again from its constructor; the second call
  // just writes the same entry.
  windows()[hwnd] = this;
}

void Window::Detach() {
  std::lock_guard<std::mutex> g(g_lock);
  windows().erase(hwnd_);
  hwnd_ = 0;
}

void Window::SetText(const String &text) {
  // Kept even without a platform window, so GetText still answers and a message box can use it as
  // its title.
  text_ = text;
  if (!hwnd_) return;
  VwSetWindowText(hwnd_, text.GetStr());
  Invalidate();
}

String Window::GetText() const { return text_; }

RECTL Window::ClientRect() const {
  RECTL r{};
  if (hwnd_) VwQueryWindowRect(hwnd_, &r);
  return r;
}

// Flips a rectangle from the top-left system into platform coordinates, relative to the client
// area. With a client top of 170, a rectangle at y 20 and 30 high gets its top at 150 and its
// bottom at 120.
RECTL Window::ToPlatform(const Rectangle &rect) const {
  const RECTL c = ClientRect();
  const LONG left = c.xLeft + rect.Left(), top = c.yTop - rect.Top();
  return RECTL{left, top - rect.GetSize().Height(), left + rect.GetSize().Width(), top};
}

void Window::SetPosSizePixel(const Point &pos, const Size &size) {
  if (!hwnd_) return;
  const HWND parent = VwQueryWindow(hwnd_, QW_PARENT);
  // Only a registered parent gives client coordinates. With any other parent, such as the desktop,
  // the position is taken as one on the screen.
  Window *p = parent ? windowOf(parent) : nullptr;
  LONG x, y;
  if (p) {
    const RECTL r = p->ToPlatform(Rectangle(pos, size));
    x = r.xLeft;
    y = r.yBottom;
  } else {
    x = pos.X();
    // The platform wants the bottom edge: on a screen 600 high, y 40 and height 200 give 600 - 40
    // - 200 = 360.
    y = screenHeight() - pos.Y() - size.Height();
  }
  VwSetWindowPos(hwnd_, 0, x, y, size.Width(), size.Height(), SWP_MOVE | SWP_SIZE);
}

void Window::SetPosPixel(const Point &pos) { SetPosSizePixel(pos, GetSizePixel()); }
// Passes the position along too, because the platform anchors the bottom edge: changing the height
// alone would move the top.
void Window::SetSizePixel(const Size &size) { SetPosSizePixel(GetPosPixel(), size); }

Size Window::GetSizePixel() const {
  SWP swp{};
  if (!hwnd_ || !VwQueryWindowPos(hwnd_, &swp)) return Size();
  return Size(swp.cx, swp.cy);
}

Point Window::GetPosPixel() const {
  SWP swp{};
  if (!hwnd_ || !VwQueryWindowPos(hwnd_, &swp)) return Point();
  const HWND parent = VwQueryWindow(hwnd_, QW_PARENT);
  if (Window *p = parent ? windowOf(parent) : nullptr) {
    const RECTL c = p->ClientRect();
    // Reverses SetPosSizePixel: the top edge is swp.y + swp.cy, and its distance from the client's
    // top is the y that callers see.
    return Point(swp.x - c.xLeft, c.yTop - (swp.y + swp.cy));
  }
  return Point(swp.x, screenHeight() - (swp.y + swp.cy));
}

Size Window::GetOutputSizePixel() const {
  const RECTL c = ClientRect();
  return Size(c.xRight - c.xLeft, c.yTop - c.yBottom);
}

void Window::Show(bool show) {
  if (hwnd_) VwShowWindow(hwnd_, show ? TRUE : FALSE);
}

bool Window::IsVisible() const { return hwnd_ && VwIsWindowVisible(hwnd_); }

void Window::SetFont(const Font &font) {
  font_ = font;
  Invalidate();
}

void Window::Invalidate() {
  if (hwnd_) VwInvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::Update() {
  if (hwnd_) VwUpdateWindow(hwnd_);
}

void Window::Paint(const Rectangle &) {}

void Window::PaintClient(HPS hps, const RECTL &) {
  // Set only for the duration of Paint; DrawBitmap does nothing when it is called at another time.
  paintPs_ = hps;
  Paint(Rectangle(Point(0, 0), GetOutputSizePixel()));
  paintPs_ = 0;
}

void Window::DrawBitmap(const Point &pos, const Size &size, const Bitmap &bitmap) {
  if (!paintPs_ || !bitmap || size.Width() <= 0 || size.Height() <= 0) return;
  const RECTL r = ToPlatform(Rectangle(pos, size));
  const Size source = bitmap.GetSizePixel();
  // The first two points are the target corners, the last two the whole source image, so the
  // bitmap is stretched or shrunk to fit the size asked for.
  POINTL pts[4] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}, {0, 0}, {source.Width(), source.Height()}};
  VgWCBitBlt(paintPs_, bitmap.GetHandle(), 4, pts, ROP_SRCCOPY, BBO_IGNORE);
}

// ---- Controls ----

Control::Control(Window *parent, const char *windowClass, ULONG style) : Window(parent) {
  auto *dialog = dynamic_cast<Dialog *>(parent);
  // The id leads from a WM_COMMAND back to the control, so it has to be unique within its dialog.
  // Controls of other parents get 0.
  id_ = dialog ? dialog->NextId() : 0;
  const HWND in = parent ? parent->GetHandle() : 0;
  if (!in) return;
  // Created with no size, so it has to be placed with SetPosSizePixel before it can be seen.
  const HWND h = VwCreateWindow(in, windowClass, "", style, 0, 0, 0, 0, in, HWND_TOP, id_, nullptr, nullptr);
  if (h) Attach(h);
}

Control::~Control() = default;

FixedText::FixedText(Window *parent, USHORT) : Control(parent, kFixedTextClass, 0) {}
FixedText::~FixedText() = default;

Button::Button(Window *parent, ULONG style) : Control(parent, WC_BUTTON, style) {}
Button::~Button() = default;
void Button::Click() { click_.Call(this); }

PushButton::PushButton(Window *parent, USHORT) : Button(parent, BS_PUSHBUTTON | WS_TABSTOP) {}
PushButton::~PushButton() = default;

// ---- Timer ----

Timer::Timer() {
  const HAB hab = prepareThread();
  VwRegisterClass(hab, kTimerClass, Proc, 0, 4);
}

Timer::~Timer() {
  if (hwnd_) VwDestroyWindow(hwnd_);
}

void Timer::Start() {
  // The hidden window is created on the first Start and kept for later ones. It belongs to the
  // thread that makes this call, which must run a message loop for WM_TIMER to arrive.
  if (!hwnd_) {
    hwnd_ = VwCreateWindow(HWND_OBJECT, kTimerClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    if (!hwnd_) return;
    // Stored before the timer starts, so Proc can find the object at the first tick.
    VwSetWindowPtr(hwnd_, QWP_USER, this);
  }
  active_ = VwStartTimer(0, hwnd_, 1, timeout_) != 0;
}

void Timer::Stop() {
  if (hwnd_ && active_) VwStopTimer(0, hwnd_, 1);
  active_ = false;
}

void Timer::Timeout() { handler_.Call(this); }

MRESULT EXPENTRY Timer::Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_TIMER) return VwDefWindowProc(hwnd, msg, mp1, mp2);
  auto *t = static_cast<Timer *>(VwQueryWindowPtr(hwnd, QWP_USER));
  // A WM_TIMER that was already queued when Stop was called is dropped here.
  if (t && t->active_) {
    // Stopping before the handler runs makes the timer fire once, and lets the handler call Start
    // again without having that undone afterwards.
    t->Stop();
    t->Timeout();
  }
  return nullptr;
}

// ---- Dialogs ----

namespace {

// Writes the low 16 bits, low byte first: 850 is 0x0352 and becomes 0x52, 0x03. The caller makes
// sure that at + 1 lies inside the buffer.
void put16(std::vector<BYTE> &b, size_t at, ULONG v) {
  b[at] = static_cast<BYTE>(v & 0xFF);
  b[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

// A dialog template of one frame item: title bar, system menu and dialog border, hidden.
std::vector<BYTE> frameTemplate() {
  // The item follows the header at offset 14 and the control data follows the item at 14 + 30 =
  // 44.
  constexpr size_t kHeader = 14, kItem = 30, kCtlData = kHeader + kItem;
  std::vector<BYTE> t(kCtlData + sizeof(FRAMECDATA), 0);
  put16(t, 0, static_cast<ULONG>(t.size()));
  put16(t, 4, 850);
  put16(t, 6, kHeader);
  put16(t, 10, 0xFFFF);
  const size_t item = kHeader;
  put16(t, item + 6, 1);  // class number 1: frame
  const ULONG style = FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS;
  put16(t, item + 12, style & 0xFFFF);
  put16(t, item + 14, style >> 16);
  put16(t, item + 20, 100);
  put16(t, item + 22, 100);
  put16(t, item + 28, kCtlData);
  FRAMECDATA fc{};
  fc.cb = sizeof fc;
  fc.flCreateFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  std::memcpy(t.data() + kCtlData, &fc, sizeof fc);
  return t;
}

}  // namespace

Dialog::Dialog(Window *parent) : SystemWindow(parent) {
  std::vector<BYTE> tmpl = frameTemplate();
  // WM_INITDLG arrives during this call and carries "this" as its parameter, so Proc can attach
  // the object before the handle is returned.
  const HWND h = VwCreateDlg(HWND_DESKTOP, ownerOf(parent), Proc, tmpl.data(), this);
  if (h) Attach(h);
}

Dialog::~Dialog() = default;

void Dialog::SetText(const String &text) { Window::SetText(text); }

// Shrinks the frame's rectangle to the part inside border and title bar. The result stays in frame
// coordinates, which suits the controls because they are children of the frame, and its lower left
// corner need not be (0, 0).
RECTL Dialog::ClientRect() const {
  RECTL r{};
  if (!hwnd_) return r;
  VwQueryWindowRect(hwnd_, &r);
  VwCalcFrameRect(hwnd_, &r, TRUE);
  return r;
}

MRESULT EXPENTRY Dialog::Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    if (auto *d = static_cast<Dialog *>(PVOIDFROMMP(mp2))) d->Attach(hwnd);
    return nullptr;
  }
  auto *d = dynamic_cast<Dialog *>(windowOf(hwnd));
  // Messages that arrive before WM_INITDLG or after Detach find no object and go to the default
  // procedure.
  return d ? d->Message(msg, mp1, mp2) : VwDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT Dialog::Message(ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND: {
      const HWND from = VwWindowFromID(hwnd_, SHORT1FROMMP(mp1));
      if (auto *b = from ? dynamic_cast<Button *>(windowOf(from)) : nullptr) {
        b->Click();
        return nullptr;
      }
      break;
    }
    case WM_PAINT: {
      // The default procedure paints first and PaintClient draws on top; in the other order the
      // frame's painting could cover the drawing.
      MRESULT r = VwDefDlgProc(hwnd_, msg, mp1, mp2);
      if (HPS hps = VwGetPS(hwnd_)) {
        PaintClient(hps, ClientRect());
        VwReleasePS(hps);
      }
      return r;
    }
    default: break;
  }
  return VwDefDlgProc(hwnd_, msg, mp1, mp2);
}

ModalDialog::ModalDialog(Window *parent, USHORT) : Dialog(parent) {}

ModalDialog::~ModalDialog() = default;

short ModalDialog::Execute() {
  // A dialog ended beforehand returns its result without being shown. ended_ is not cleared here,
  // so a second Execute returns the earlier result at once.
  if (ended_ || !hwnd_) return result_;
  running_ = true;
  VwProcessDlg(hwnd_);
  running_ = false;
  // If the loop stopped without EndDialog, the outcome counts as cancel.
  return ended_ ? result_ : SVB_RET_CANCEL;
}

void ModalDialog::EndDialog(short result) {
  result_ = result;
  ended_ = true;
  // Dismisses only while Execute is running; before that, the stored result is enough. The inner
  // cast keeps a negative result within 16 bits, so -1 is passed as 0xFFFF.
  if (running_ && hwnd_) VwDismissDlg(hwnd_, static_cast<ULONG>(static_cast<USHORT>(result)));
}

void ModalDialog::Close() { EndDialog(SVB_RET_CANCEL); }

MRESULT ModalDialog::Message(ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Checked before the button lookup, so a button whose id equalled DID_CANCEL would close the
  // dialog without its handler being called.
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_CANCEL) {
    Close();
    return nullptr;
  }
  return Dialog::Message(msg, mp1, mp2);
}

// ---- Message boxes ----

MessBox::MessBox(Window *parent, USHORT style, const String &title, const String &message)
    : Window(parent), style_(style), message_(message) {
  // Set directly, as there is no platform window. Execute reads title and message only when
  // called, so both can still be changed until then.
  text_ = title;
}

MessBox::~MessBox() = default;

ULONG MessBox::IconFlag() const { return MB_NOICON; }

short MessBox::Execute() {
  ULONG flags = MB_MOVEABLE | IconFlag();
  // The buttons of the style and which of them is the default.
  std::vector<USHORT> defaults;
  switch (style_ & SVB_BOX_BUTTONS) {
    // clang-format off
    case SVB_BOX_OK_CANCEL: flags |= MB_OKCANCEL; defaults = {SVB_DEF_OK, SVB_DEF_CANCEL}; break;
    case SVB_BOX_YES_NO: flags |= MB_YESNO; defaults = {SVB_DEF_YES, SVB_DEF_NO}; break;
    case SVB_BOX_YES_NO_CANCEL: flags |= MB_YESNOCANCEL; defaults = {SVB_DEF_YES, SVB_DEF_NO, SVB_DEF_CANCEL}; break;
    case SVB_BOX_RETRY_CANCEL: flags |= MB_RETRYCANCEL; defaults = {SVB_DEF_RETRY, SVB_DEF_CANCEL}; break;
    // Styles that match none of the cases get a lone OK button.
    default: flags |= MB_OK; defaults = {SVB_DEF_OK}; break;
      // clang-format on
  }
  static const ULONG kDefButton[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
  // The position in defaults is the button's position in the box: SVB_DEF_NO with SVB_BOX_YES_NO
  // matches index 1 and selects MB_DEFBUTTON2. A default that the box does not offer is ignored.
  for (size_t i = 0; i < defaults.size(); ++i)
    if (style_ & defaults[i]) {
      flags |= kDefButton[i];
      break;
    }
  return boxResult(VwMessageBox(HWND_DESKTOP, ownerOf(parent_), message_.GetStr(), text_.GetStr(), 0, flags));
}

ErrorBox::ErrorBox(Window *parent, USHORT style, const String &message) : MessBox(parent, style, "Error", message) {}
ErrorBox::~ErrorBox() = default;
ULONG ErrorBox::IconFlag() const { return MB_ERROR; }

WarningBox::WarningBox(Window *parent, USHORT style, const String &message)
    : MessBox(parent, style, "Warning", message) {}
WarningBox::~WarningBox() = default;
ULONG WarningBox::IconFlag() const { return MB_WARNING; }

QueryBox::QueryBox(Window *parent, USHORT style, const String &message) : MessBox(parent, style, "Query", message) {}
QueryBox::~QueryBox() = default;
ULONG QueryBox::IconFlag() const { return MB_QUERY; }

InfoBox::InfoBox(Window *parent, const String &message) : MessBox(parent, SVB_BOX_OK, "Information", message) {}
InfoBox::~InfoBox() = default;
ULONG InfoBox::IconFlag() const { return MB_INFORMATION; }
