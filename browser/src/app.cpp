// The browser application: command line, start-up and shut-down, the user-profile
// settings, the main window with its menu commands and keys, cascade and tile, drops of
// files, and the error routine.
#include "app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace dovur {

namespace {

// The application name of the settings in the user profile. The dialogs write under the same name,
// so the two constants must agree.
constexpr char kApp[] = "Dovur";
// usRecordLength passes this size to the font calls, so a FATTRS of another layout stops the build
// here.
static_assert(sizeof(FATTRS) == 56);

// The cell size is held twice: the attributes select the font, while lineHeight and charWidth
// space the rows and columns. Code that changes one must change the other, as readUserProfile and
// enterFont do.
void defaultFont(Browser &b) {
  FATTRS &f = b.font;
  f = FATTRS{};
  f.usRecordLength = sizeof(FATTRS);
  f.fsSelection = 0;
  f.lMatch = 0;
  std::strcpy(f.szFacename, "Dovur");
  f.idRegistry = 0;
  f.usCodePage = 437;
  f.lMaxBaselineExt = 14;
  f.lAveCharWidth = 8;
  f.fsType = 0;
  f.fsFontUse = FATTR_FONTUSE_NOMIX;
  b.lineHeight = 14;
  b.charWidth = 8;
}

// A 4-byte integer of the user profile; a missing (or differently sized) value keeps v.
void profileLong(const char *key, LONG &v) {
  // The value is read into got, so an entry of another length cannot leave part of a number in v.
  // size goes in as the room available and comes back as the length found.
  LONG got = 0;
  ULONG size = sizeof got;
  if (VpQueryProfileData(HINI_USERPROFILE, kApp, key, &got, &size) && size == sizeof got) v = got;
}

// Needs the defaults in place, because a missing entry leaves its field as it was. The keys are
// the ones that setColour and saveFont write in the dialogs.
void readUserProfile(Browser &b) {
  profileLong("Text_colour", b.colours.text);
  profileLong("Cmmt_colour", b.colours.comment);
  profileLong("Locate_colour", b.colours.locate);
  profileLong("High_colour", b.colours.high);
  profileLong("Branch_colour", b.colours.branch);
  profileLong("Back_colour", b.colours.back);
  // A line height or character width of 0 or below would divide every row and column
  // computation by zero: such a value keeps the default.
  LONG h = b.lineHeight, w = b.charWidth;
  profileLong("Chrh", h);
  profileLong("Chrw", w);
  if (h > 0) b.lineHeight = b.font.lMaxBaselineExt = h;
  if (w > 0) b.charWidth = b.font.lAveCharWidth = w;
  char face[FACESIZE] = {};
  // The length counts the terminating zero, so 1 means an empty name, which keeps the default
  // face. face starts zeroed, so copying the whole array leaves zeros after the name.
  if (VpQueryProfileString(HINI_USERPROFILE, kApp, "Font", nullptr, face, sizeof face) > 1)
    std::memcpy(b.font.szFacename, face, sizeof face);
}

void setCheckMarks(Browser &b) {
  HWND menu = VwWindowFromID(b.mainFrame, FID_MENU);
  VwCheckMenuItem(menu, IDM_TAB, b.options.tab);
  VwCheckMenuItem(menu, IDM_STATEMENTNO, b.options.statementNo);
  VwCheckMenuItem(menu, IDM_KEYWORD, b.options.keyword);
  VwCheckMenuItem(menu, IDM_INCLUDE, b.options.include);
}

void toggle(Browser &b, bool &option, USHORT id) {
  option = !option;
  VwCheckMenuItem(VwWindowFromID(b.mainFrame, FID_MENU), id, option);
}

RECTL clientRect() {
  RECTL r{};
  VwQueryWindowRect(app().mainClient, &r);
  return r;
}

void queryCascadeStep(Browser &b) {
  b.cascadeStep = VwQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) + VwQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
}

// Closes every open document (and the quit follows for F3 and Close).
void closeDocuments() {
  // The closes are sent and not posted, so they are done before a WM_QUIT that the caller posts
  // afterwards is fetched. The records are a fixed array, so a close that clears one does not
  // disturb the walk.
  for (Document &d : app().docs)
    if (d.isOpen()) VwSendMsg(d.frame, WM_CLOSE, nullptr, nullptr);
}

void sizeMain(Browser &b, LONG cx, LONG cy) {
  // Documents get three quarters of the height and five sixths of the width, up to 500 by 300. A
  // client area of 480 by 320 gives 400 by 240 and a cascadeY of 80; y counts from the bottom, so
  // this puts the window against the top edge.
  b.docCy = std::min<LONG>(cy * 3 / 4, 300);
  b.docCx = std::min<LONG>(cx * 5 / 6, 500);
  b.cascadeX = 0;
  b.cascadeY = cy - b.docCy;
  b.clientCx = cx;
  SWP swp{};
  if (b.mainFrame && VwQueryWindowPos(b.mainFrame, &swp) && !(swp.fl & SWP_MINIMIZE)) {
    // Maximised or restored: maximised documents are maximised again in the new size.
    int maximised = 0;
    for (Document &d : b.docs)
      if (d.isOpen() && (VwQueryWindowULong(d.frame, QWL_STYLE) & WS_MAXIMIZED)) {
        VwSetWindowPos(d.frame, 0, 0, 0, 0, 0, SWP_RESTORE);
        VwSetWindowPos(d.frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
        ++maximised;
      }
    // One maximised document is enough to leave the others where they are; otherwise they are
    // tiled or cascaded again below.
    if (maximised) return;
  }
  if (b.tiled) {
    tileDocuments();
    return;
  }
  for (Document &d : b.docs)
    if (d.isOpen()) {
      VwSetWindowPos(d.frame, 0, b.cascadeX, b.cascadeY, b.docCx, b.docCy,
                     SWP_RESTORE | SWP_MOVE | SWP_SIZE | SWP_SHOW);
      b.cascadeY -= b.cascadeStep;
      b.cascadeX += b.cascadeStep;
    }
}

// Besides filling the background, a paint does the work that startUp put off: it loads the file of
// the command line and reports errors, when there is a main window to show them over. This follows
// VwEndPaint, so the paint is closed before a message box waits for its answer.
void paintMain(HWND hwnd) {
  Browser &b = app();
  RECTL upd{};
  HPS hps = VwBeginPaint(hwnd, 0, &upd);
  if (hps) {
    VwFillRect(hps, &upd, CLR_BACKGROUND);
    VwEndPaint(hps);
  }
  if (b.filePending) {
    // Cleared before the work, as are the two flags below, because loading or a message box can
    // cause another paint, which would start the same work again.
    b.filePending = false;
    LONG language = languageOfName(b.cmdFile, b.text);
    WaitPointer wait;
    loadDocument(b.cmdFile, language);
  }
  if (b.invalidParameter) {
    b.invalidParameter = false;
    messageBox("Invalid parameter.", "Error Msg", MB_CANCEL | MB_ERROR);
  }
  if (b.fileNotOpened) {
    b.fileNotOpened = false;
    messageBox("Can not allocate file !", "Error Msg", MB_CANCEL | MB_ERROR);
  }
}

void dropFiles(PDRAGINFO di) {
  if (!VwAccessDraginfo(di)) return;
  Browser &b = app();
  ULONG n = VwQueryDragitemCount(di);
  for (ULONG i = 0; i < n; ++i) {
    PDRAGITEM item = VwQueryDragitemPtr(di, i);
    if (!item) continue;
    // The sizes fit together: at most 64 and 32 characters with one terminator make 97 bytes, and
    // path holds 98.
    char container[65], source[33], path[sizeof container + sizeof source];
    VwQueryStrName(item->hstrContainerName, sizeof container, container);
    VwQueryStrName(item->hstrSourceName, sizeof source, source);
    std::snprintf(path, sizeof path, "%s%s", container, source);
    LONG language = languageOfName(path, b.text);
    WaitPointer wait;
    loadDocument(path, language);
  }
  // The string handles are reached through the drag information, so they are released before it.
  VwDeleteDraginfoStrHandles(di);
  VwFreeDraginfo(di);
}

bool mainKey(USHORT vk) {
  switch (vk) {
    case VK_F1: openHelpWindow(); return true;
    case VK_F2: fontDialog(); return true;
    case VK_F4: openDialog(); return true;
    case VK_F5:
      // locate still holds the last command, so F5 repeats it by raising the request again and
      // repainting.
      app().locate.request = true;
      refreshActiveDocument(true);
      return true;
    case VK_F6:
      commandDialog();
      refreshActiveDocument(true);
      return true;
    default: return false;
  }
}

void command(Browser &b, HWND hwnd, USHORT id) {
  switch (id) {
    case IDM_ALLOCATE: openDialog(); break;
    case IDM_COMMAND:
      commandDialog();
      refreshActiveDocument(true);
      break;
    case IDM_TAB: toggle(b, b.options.tab, id); break;
    case IDM_STATEMENTNO: toggle(b, b.options.statementNo, id); break;
    case IDM_KEYWORD: toggle(b, b.options.keyword, id); break;
    case IDM_INCLUDE: toggle(b, b.options.include, id); break;
    case IDM_ABOUT:
      messageBox(
          "Pervia V1.0 - Multi-document browse\nWritten by the Pervia browser team.\n"
          "All rights reserved by its makers.",
          "About", MB_OK | MB_INFORMATION);
      break;
    case IDM_HELP: openHelpWindow(); break;
    case IDM_FONT: fontDialog(); break;
    case IDM_COLOUR: colourDialog(); break;
    case IDM_CASCADE: cascadeDocuments(); break;
    case IDM_TILE: tileDocuments(); break;
    case IDM_CLOSEALL: closeAllDocuments(); break;
    case IDM_TERMINATE:
      closeDocuments();
      VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      break;
    default: break;
  }
}

}  // namespace

Browser &app() {
  // Built at the first call, so the state is there however early it is asked for; its window
  // handles stay zero until startUp fills them.
  static Browser b;
  return b;
}

// "A.C" gives the file, "/p" the default profile, "/p X.PRF" that profile, "A.C /p" the file with
// the default profile, and "A.C /p X.PRF" both. Four or more arguments are invalid, and an invalid
// line leaves file and profile null.
CommandLine parseCommandLine(int argc, char **argv) {
  // Static because cl.profile can point at it after the return. The other results point into argv,
  // which must live as long as they are used.
  static char defaultProfile[] = "ALPHA.PRF";
  CommandLine cl;
  auto isP = [](const char *a) { return std::strcmp(a, "/p") == 0; };
  switch (argc) {
    case 0:
    case 1: break;
    case 2:
      if (isP(argv[1]))
        cl.profile = defaultProfile;
      else
        cl.file = argv[1];
      break;
    case 3:
      if (isP(argv[1])) {
        cl.profile = argv[2];
      } else {
        cl.file = argv[1];
        cl.profile = defaultProfile;
      }
      break;
    case 4:
      if (isP(argv[2])) {
        cl.file = argv[1];
        cl.profile = argv[3];
      } else {
        cl.invalid = true;
      }
      break;
    default: cl.invalid = true; break;
  }
  return cl;
}

WaitPointer::WaitPointer() { VwSetPointer(HWND_DESKTOP, VwQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE)); }
// Sets the arrow whatever pointer was shown before, so with nested waits the inner one already
// ends the display.
WaitPointer::~WaitPointer() { VwSetPointer(HWND_DESKTOP, VwQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE)); }

// Users must test hps(): when VwBeginPaint fails it stays zero, the rectangle stays empty and the
// destructor has nothing to undo.
WindowPaint::WindowPaint(HWND hwnd) {
  Browser &b = app();
  RECTL update{};
  hps_ = VwBeginPaint(hwnd, 0, &update);
  if (!hps_) return;
  FATTRS f = b.font;
  VgCreateLogFont(hps_, nullptr, 1, &f);
  VgSetCharSet(hps_, 1);
  VgSetBackColor(hps_, b.colours.back);
  VwQueryWindowRect(hwnd, &rect_);
  VwFillRect(hps_, &rect_, b.colours.back);
}

WindowPaint::~WindowPaint() {
  if (!hps_) return;
  // The default set is selected first, so that the font is no longer in use when its id is
  // deleted.
  VgSetCharSet(hps_, LCID_DEFAULT);
  VgDeleteSetId(hps_, 1);
  VwEndPaint(hps_);
}

ULONG messageBox(const char *text, const char *title, ULONG style) {
  return VwMessageBox(HWND_DESKTOP, app().mainFrame, text, title, 0, style | MB_MOVEABLE);
}

// With zero handles, as startUp passes before the main window exists, the error is just printed.
// With a target it also posts WM_QUIT there, so the caller has to return and let the message loop
// end.
void errorRoutine(HWND owner, HWND target) {
  TxBeep(100, 10);
  PERRINFO info = VwGetErrorInfo(app().hab);
  PCSZ text = info ? VwErrorInfoText(info) : nullptr;
  if (!text) text = "";
  std::printf("Error = %s\n", text);
  std::fflush(stdout);
  if (owner && target) VwMessageBox(HWND_DESKTOP, owner, text, "Error Msg", 0, MB_CANCEL | MB_ERROR | MB_MOVEABLE);
  // text can point into info, so info is freed after its last use in the message box.
  if (info) VwFreeErrorInfo(info);
  if (target) VwPostMsg(target, WM_QUIT, nullptr, nullptr);
}

Document *findDocument(HWND client) {
  // Zero is refused because it could match a record that has no window; kLoadingInclude is a
  // special value and not the client of a document.
  if (!client || client == kLoadingInclude) return nullptr;
  for (Document &d : app().docs)
    if (d.client == client) return &d;
  return nullptr;
}

// Null when the sixteen records are taken. The record is not reserved: until the caller puts it to
// use, another call returns the same one.
Document *freeRecord() {
  for (Document &d : app().docs)
    if (!d.inUse()) return &d;
  return nullptr;
}

// activeDoc can outlast its window, hence the VwIsWindow test. A document frame is turned into its
// client; another window is returned as it stands.
HWND activeDocument() {
  Browser &b = app();
  if (!b.activeDoc || !VwIsWindow(b.hab, b.activeDoc)) return 0;
  for (const Document &d : b.docs)
    if (d.isOpen() && d.frame == b.activeDoc) return d.client;
  return b.activeDoc;
}

void refreshActiveDocument(bool activate) {
  HWND doc = activeDocument();
  if (!doc) return;
  VwInvalidateRect(doc, nullptr, TRUE);
  if (activate) VwSetFocus(HWND_DESKTOP, doc);
}

// With a step of 30 and documents of 500 by 300 in a client area of 800 by 600, windows go to (0,
// 300), (30, 270), (60, 240) and so on. After ten of them y rests at 0 and x at 300, the last
// place where the full width fits.
void placeNewWindow(HWND frame, bool moveOn) {
  Browser &b = app();
  if (!VwSetWindowPos(frame, HWND_TOP, b.cascadeX, b.cascadeY, b.docCx, b.docCy,
                      SWP_MOVE | SWP_SIZE | SWP_ACTIVATE | SWP_SHOW | SWP_ZORDER)) {
    errorRoutine(b.mainFrame, b.mainClient);
    return;
  }
  if (!moveOn) return;
  b.cascadeY = std::max<LONG>(b.cascadeY - b.cascadeStep, 0);
  b.cascadeX += b.cascadeStep;
  if (b.cascadeX + b.docCx > b.clientCx) b.cascadeX = b.clientCx - b.docCx;
}

void cascadeDocuments() {
  Browser &b = app();
  b.tiled = false;
  queryCascadeStep(b);
  RECTL r = clientRect();
  b.clientCx = r.xRight;
  b.cascadeX = 0;
  b.cascadeY = r.yTop - b.docCy;
  // Each document is raised in record order, so the last one ends in front. The limits after the
  // loop apply to the position left for the next new window.
  for (Document &d : b.docs)
    if (d.isOpen()) {
      VwSetWindowPos(d.frame, HWND_TOP, b.cascadeX, b.cascadeY, b.docCx, b.docCy,
                     SWP_RESTORE | SWP_MOVE | SWP_SIZE | SWP_ACTIVATE | SWP_SHOW | SWP_ZORDER);
      b.cascadeY -= b.cascadeStep;
      b.cascadeX += b.cascadeStep;
    }
  if (b.cascadeX + b.docCx > b.clientCx) b.cascadeX = b.clientCx - b.docCx;
  if (b.cascadeY < 0) b.cascadeY = 0;
}

void tileDocuments() {
  // Indexed by the number of open documents, 0 to 16, so a larger kDocuments needs longer tables.
  // Columns times rows is at least that number in each entry: 5 gives 3 by 2, 10 gives 4 by 3, 13
  // gives 4 by 4.
  static const LONG kColumns[] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4};
  static const LONG kRows[] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4};
  Browser &b = app();
  HWND remembered = activeDocument();
  // Set even when no document is open, so that a later size change tiles the ones opened since.
  b.tiled = true;
  LONG n = 0;
  for (const Document &d : b.docs) n += d.isOpen();
  if (n == 0) return;
  LONG cols = kColumns[n], rows = kRows[n];
  RECTL r = clientRect();
  LONG cw = r.xRight / cols, ch = r.yTop / rows;
  // Cells are filled from left to right and from the top row down. Five documents in 900 by 600
  // get cells of 300 by 300: three at y 300, then two at y 0.
  LONG x = 0, y = r.yTop - ch;
  for (Document &d : b.docs)
    if (d.isOpen()) {
      VwSetWindowPos(d.frame, 0, x, y, cw, ch, SWP_RESTORE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
      x += cw;
      if (x >= cols * cw) {
        x = 0;
        y -= ch;
      }
    }
  if (remembered) VwSetFocus(HWND_DESKTOP, remembered);
}

void closeAllDocuments() {
  Browser &b = app();
  b.tiled = false;
  closeDocuments();
  if (b.helpFrame) VwSendMsg(b.helpFrame, WM_CLOSE, nullptr, nullptr);
}

MRESULT EXPENTRY mainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Browser &b = app();
  switch (msg) {
    case WM_SIZE: sizeMain(b, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)); return nullptr;
    case WM_PAINT: paintMain(hwnd); return nullptr;
    // The window is not destroyed here: the quit ends the loop in run, and shutDown then destroys
    // the frame.
    case WM_CLOSE:
      closeDocuments();
      VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_DESTROY: closeDocuments(); return nullptr;
    case WM_HELP: openHelpWindow(); return nullptr;
    case WM_ERASEBACKGROUND: return nullptr;
    case WM_COMMAND: command(b, hwnd, COMMANDMSG_CMD(mp1)); return nullptr;
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1);
      // Takes a key press without Shift, Ctrl or Alt; other key messages go to the default
      // procedure, so Alt+F4 does not bring up the Open dialog.
      if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY) && !(fs & (KC_SHIFT | KC_CTRL | KC_ALT)) &&
          mainKey(CHARMSG_VKEY(mp2)))
        return MRFROMLONG(TRUE);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_DROP, DO_COPY);
    case DM_DROP: dropFiles(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1))); return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The order matters: the text settings and their profile come before the main window, which is
// placed by them, and the window comes before the cascade position, which needs the client size. A
// false return can leave some handles set, and shutDown then releases those.
bool startUp(int argc, char **argv) {
  Browser &b = app();
  defaultTextSettings(b.text);
  defaultFont(b);
  for (Document &d : b.docs) d = Document{};
  CommandLine cl = parseCommandLine(argc, argv);
  b.invalidParameter = cl.invalid;
  if (cl.file) {
    // Cut to 31 characters, so that the terminator fits into the 32 bytes of cmdFile. The name is
    // just noted here; paintMain loads the file.
    size_t n = std::min<size_t>(std::strlen(cl.file), kTypedMax);
    upperCopy(cl.file, n, b.cmdFile);
    b.cmdFile[n] = 0;
    b.filePending = true;
  }
  if (cl.profile && !readTextProfile(cl.profile, b.text)) b.invalidParameter = true;

  b.hab = VwInitialize(0);
  if (!b.hab) {
    errorRoutine(0, 0);
    return false;
  }
  b.hmq = VwCreateMsgQueue(b.hab, 0);
  if (!b.hmq || !VwRegisterClass(b.hab, "Dovur", mainProc, CS_SIZEREDRAW, 0) ||
      !VwRegisterClass(b.hab, "AlphaC", documentProc, CS_SIZEREDRAW | CS_SYNCPAINT, 0) ||
      !VwRegisterClass(b.hab, "AlphaH", helpProc, CS_SIZEREDRAW | CS_SYNCPAINT, 0)) {
    errorRoutine(0, 0);
    return false;
  }
  ULONG fcf =
      FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE;
  b.mainFrame = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Dovur", "", WS_CLIPCHILDREN, 0, ID_DOVUR, &b.mainClient);
  if (!b.mainFrame) {
    errorRoutine(0, 0);
    return false;
  }
  VwSetWindowText(b.mainFrame, "Dovur");
  setCheckMarks(b);
  if (!VwSetWindowPos(b.mainFrame, HWND_TOP, b.text.frameX, b.text.frameY, b.text.frameCx, b.text.frameCy,
                      SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER)) {
    errorRoutine(b.mainFrame, b.mainClient);
    return false;
  }
  queryCascadeStep(b);
  RECTL r = clientRect();
  b.clientCx = r.xRight;
  b.cascadeX = 0;
  b.cascadeY = r.yTop - b.docCy;
  readUserProfile(b);
  return true;
}

// Releases in the reverse order of startUp: the window while its queue still exists, the anchor
// block last. Destroying the frame brings WM_DESTROY to mainProc, which closes the documents still
// open. The zeroed handles make a second call do nothing.
void shutDown() {
  Browser &b = app();
  if (b.mainFrame) VwDestroyWindow(b.mainFrame);
  b.mainFrame = b.mainClient = 0;
  if (b.hmq) VwDestroyMsgQueue(b.hmq);
  if (b.hab) VwTerminate(b.hab);
  b.hmq = 0;
  b.hab = 0;
}

int run(int argc, char **argv) {
  bool started = startUp(argc, argv);
  if (started) {
    QMSG q{};
    while (VwGetMsg(app().hab, &q, 0, 0, 0)) VwDispatchMsg(app().hab, &q);
  }
  shutDown();
  return started ? 0 : 1;
}

}  // namespace dovur
