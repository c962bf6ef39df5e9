// The browser's global state and the calls its windows share. One thread: everything runs
// in the window procedures on the message thread.
#pragma once

#include "document.hpp"
#include "dovur/ids.h"
#include "lang.hpp"
#include "tarvex/vistrel.h"

namespace dovur {

constexpr int kDocuments = 16;
constexpr LONG kTypedMax = 31;  // typed names and commands
constexpr LONG kHistory = 3;
constexpr LONG kHistoryChars = 32;
constexpr LONG kTitleMax = 112;
constexpr LONG kHelpLines = 29;

struct Colours {
  LONG text = CLR_BLUE;
  LONG high = CLR_RED;
  LONG comment = CLR_DARKCYAN;
  LONG locate = CLR_GREEN;
  LONG branch = CLR_BROWN;
  LONG back = CLR_BACKGROUND;
};

struct LocateState {
  char command[kTypedMax + 2] = {};  // the command character and up to 31 characters
  LONG typedLen = 0;
  char string[kTypedMax + 2] = {};  // for "/" upper-cased, for a double quote as typed
  LONG length = 0;
  bool exact = false;
  bool request = false;
};

struct Options {
  bool tab = false;
  bool statementNo = false;
  bool keyword = true;
  bool include = false;
};

struct Browser {
  HAB hab = 0;
  HMQ hmq = 0;
  HWND mainFrame = 0, mainClient = 0;
  Document docs[kDocuments];
  Options options;
  Colours colours;
  FATTRS font{};
  LONG lineHeight = 14, charWidth = 8;
  TextSettings text{};
  // Layout.
  LONG docCx = 500, docCy = 300;
  LONG cascadeX = 0, cascadeY = 0, cascadeStep = 0;
  LONG clientCx = 0;
  bool tiled = false;
  // Other state.
  HWND activeDoc = 0;
  HWND helpFrame = 0;
  LONG helpFirst = 0;
  char cmdFile[kTypedMax + 1] = {};
  bool filePending = false;
  bool invalidParameter = false, fileNotOpened = false;
  char label[33] = {};
  LONG labelLen = 0;
  LocateState locate;
  char openHistory[kHistory][kHistoryChars + 1] = {};
  LONG openNext = 0;
  char commandHistory[kHistory][kHistoryChars + 1] = {};
  LONG commandNext = 0;
};

Browser &app();

// The command line: [file] [/p [profile]].
struct CommandLine {
  bool invalid = false;
  const char *file = nullptr;
  const char *profile = nullptr;
};
CommandLine parseCommandLine(int argc, char **argv);

// The program: start-up, message loop, shut-down. The exit code.
int run(int argc, char **argv);
// Start-up up to the message loop (the benchmark stops there); false after the error routine.
bool startUp(int argc, char **argv);
void shutDown();

// Window procedures.
MRESULT EXPENTRY mainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY documentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY helpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The error routine for failed window-system calls.
void errorRoutine(HWND owner, HWND target);
// Message boxes of the browser.
ULONG messageBox(const char *text, const char *title, ULONG style);

// Documents.
Document *findDocument(HWND client);
Document *freeRecord();
// Loads a file as a document (language 0..6).
void loadDocument(const char *name, LONG language);
// A document frame as a child of the main client (not visible); its client in *client.
// The error routine runs when it cannot be made.
HWND createDocumentFrame(HWND *client);
// Puts a new document window at the cascade position with the default size, activated and
// shown, and moves the cascade position on.
void placeNewWindow(HWND frame, bool moveOn = true);
// The isolated label expanded for the document of this client.
void expandLabel(HWND client);
// The active document (its client when the active window is a document frame).
HWND activeDocument();
// Repaints and activates the active document.
void refreshActiveDocument(bool activate);
// Paints a document window into a presentation space (the update region of hps).
void paintDocumentRows(HWND hwnd, HPS hps, Document &d);

// A paint of a document or the help window: begun with the logical font of the font
// attributes (local id 1) selected and the window filled with the background colour.
class WindowPaint {
 public:
  explicit WindowPaint(HWND hwnd);
  ~WindowPaint();
  WindowPaint(const WindowPaint &) = delete;
  WindowPaint &operator=(const WindowPaint &) = delete;
  HPS hps() const { return hps_; }
  const RECTL &rect() const { return rect_; }

 private:
  HPS hps_ = 0;
  RECTL rect_{};
};

// The wait pointer around a long piece of work.
class WaitPointer {
 public:
  WaitPointer();
  ~WaitPointer();
};

// Dialogs and the help window.
void openDialog();
void commandDialog();
void fontDialog();
void colourDialog();
void openHelpWindow();

// Cascade and tile.
void cascadeDocuments();
void tileDocuments();
void closeAllDocuments();

}  // namespace dovur
