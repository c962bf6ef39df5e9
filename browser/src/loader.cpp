// Loading documents and opening their windows; label expansion with include following.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app.hpp"
#include "labels.hpp"
#include "tarvex/tx.h"

namespace dovur {

namespace {

// Turns a file, or a label found in an open document, into a new document window. Each way in
// takes a free record, fills it, makes the frame and then stores the window handles; until then
// client holds kLoadingInclude so that the record counts as taken. expandLabel runs
// definitionSearch, with Includes as the follower when the option is on, and shows the result
// either in a window that shares the parent's text or in one that follow has already opened. Every
// failure path must give back the text and the record it holds.
constexpr LONG kPathMax = 128;
constexpr char kExpandLabel[] = ", Expand label : ";

// A file that cannot be opened, or whose text or index finds no memory, is reported by the
// next paint of the main client.
void cannotAllocate() {
  Browser &b = app();
  b.fileNotOpened = true;
  if (b.mainClient) VwInvalidateRect(b.mainClient, nullptr, FALSE);
}

// Reads the open file into a taken record and indexes it; false (record freed, text
// released) when memory for the index cannot be had.
bool readAndIndex(SourceFile &file, Document &d, char *text) {
  ULONG size = file.size();
  startRecord(d, text, size);
  ULONG got = file.readAll(text);
  file.close();
  // The index covers only the bytes really read, in case the file yields fewer than its size
  // promised.
  d.size = std::min(got, size);
  if (!buildIndex(text, d.size, d.firstBlock, d.lineCount)) {
    freeText(text);
    d = Document{};
    return false;
  }
  return true;
}

// "<title>, Expand label : <label>", at most kTitleMax characters.
void expansionTitle(const char *head, size_t headLen, char *title) {
  const Browser &b = app();
  // Both parts are printed by length, so head may be the front of a longer string; the result has
  // the form "PROG.C, Expand label : main".
  std::snprintf(title, kTitleMax + 1, "%.*s%s%.*s", static_cast<int>(headLen), head, kExpandLabel,
                static_cast<int>(b.labelLen), b.label);
}

// Include following for the definition search of the isolated label.
class Includes : public IncludeFollower {
 public:
  int follow(const char *statement, LONG len, const Document &parent) override {
    Browser &b = app();
    char name[kIncludeNameMax + 1];
    if (includeName(statement, len, name) == 0) return 2;
    SourceFile file;
    if (!open(file, name)) return 2;
    char *text = allocText(file.size());
    if (!text) return 2;
    Document *d = freeRecord();
    if (!d) {
      file.close();
      freeText(text);
      return 3;
    }
    d->client = kLoadingInclude;  // keeps the record taken while it is searched
    if (!readAndIndex(file, *d, text)) return 2;
    // Set again, because readAndIndex has run startRecord on the record since the first mark.
    d->client = kLoadingInclude;
    // Taken from the parent, so the included file is searched by the parent's rules whatever its
    // own file type.
    d->language = parent.language;
    LONG index = 0;
    // Passing this follows nested includes too. Each level holds a record during its search, so a
    // file that includes itself ends with result 3 once no record is free.
    int r = definitionSearch(*d, b.label, b.labelLen, this, index);
    if (r != kDefined) {
      releaseDocument(*d);
      *d = Document{};
      // For kDefinedInInclude a deeper level has already opened the window; this file was only on
      // the way there, so its record is released and 0 is passed up.
      return r == kNotDefined ? 1 : 0;
    }
    HWND client = 0;
    HWND frame = createDocumentFrame(&client);
    if (!frame) {
      releaseDocument(*d);
      *d = Document{};
      return 3;
    }
    d->client = client;
    d->frame = frame;
    // index counts from 0 and topLine from 1: a definition at index 41 gives 42.
    d->topLine = index + 1;
    char title[kTitleMax + 1];
    expansionTitle(name, std::strlen(name), title);
    VwSetWindowText(frame, title);
    placeNewWindow(frame);
    return 0;
  }

 private:
  // The current directory first, then each directory of INCLUDE.
  static bool open(SourceFile &file, const char *name) {
    if (file.open(name)) return true;
    PCSZ dirs = nullptr;
    if (TxScanEnv("INCLUDE", &dirs) != NO_ERROR || !dirs) return false;
    for (const char *p = dirs; *p;) {
      const char *e = std::strchr(p, ';');
      size_t n = e ? static_cast<size_t>(e - p) : std::strlen(p);
      // Empty items, as in "a;;b", are skipped.
      if (n > 0) {
        bool sep = p[n - 1] == '\\' || p[n - 1] == '/';
        char path[kPathMax + 1];
        int w = std::snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(n), p, sep ? "" : "\\", name);
        // snprintf returns the length the full path would have, so a path over kPathMax is passed
        // over instead of being opened in cut form.
        if (w > 0 && w <= kPathMax && file.open(path)) return true;
      }
      if (!e) break;
      p = e + 1;
    }
    return false;
  }
};

}  // namespace

// Reports its own failure through errorRoutine and returns 0, so callers only have to clean up
// their record.
HWND createDocumentFrame(HWND *client) {
  Browser &b = app();
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_VERTSCROLL | FCF_HORZSCROLL | FCF_ICON;
  HWND frame = VwCreateStdWindow(b.mainClient, 0, &fcf, "AlphaC", "", 0, 0, ID_DOCUMENT, client);
  if (!frame) {
    errorRoutine(b.mainFrame, b.mainClient);
    return 0;
  }
  if (b.options.statementNo) {
    MENUITEM mi{};
    mi.iPosition = 0;
    mi.afStyle = MIS_STATIC | MIS_TEXT;
    mi.id = 1;
    VwSendMsg(VwWindowFromID(frame, FID_MINMAX), MM_INSERTITEM, MPFROMP(&mi), MPFROMP("00001"));
  }
  if (HWND bar = VwWindowFromID(frame, FID_HORZSCROLL))
    VwSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, 255));
  return frame;
}

void loadDocument(const char *name, LONG language) {
  SourceFile file;
  if (!file.open(name)) {
    cannotAllocate();
    return;
  }
  char *text = allocText(file.size());
  if (!text) {
    cannotAllocate();
    return;
  }
  Document *d = freeRecord();
  if (!d) {
    messageBox("Too many children", "", MB_OK | MB_INFORMATION);
    file.close();
    freeText(text);
    return;
  }
  if (!readAndIndex(file, *d, text)) {
    cannotAllocate();
    return;
  }
  // The mark goes on only after readAndIndex, which starts the record anew, and before the frame
  // is created, so that the record cannot be handed out meanwhile.
  d->client = kLoadingInclude;  // taken while its window is made
  HWND client = 0;
  HWND frame = createDocumentFrame(&client);
  if (!frame) {
    releaseDocument(*d);
    *d = Document{};
    return;
  }
  d->client = client;
  d->frame = frame;
  d->language = language;
  VwSetWindowText(frame, name);
  placeNewWindow(frame);
}

void expandLabel(HWND client) {
  Browser &b = app();
  // Tested before the search, so that a long search is not made when no window could show its
  // result.
  if (!freeRecord()) {
    messageBox("Too many children", "", MB_OK | MB_INFORMATION);
    return;
  }
  Document *parent = findDocument(client);
  if (!parent) return;
  Includes includes;
  LONG index = 0;
  int r = definitionSearch(*parent, b.label, b.labelLen, b.options.include ? &includes : nullptr, index);
  if (r == kNotDefined) {
    messageBox("Label not found", "", MB_OK | MB_INFORMATION);
    return;
  }
  if (r == kDefinedInInclude) return;
  // Fetched only now, since the follower takes and returns records while it searches.
  Document *d = freeRecord();
  if (!d) {
    messageBox("Too many children", "", MB_OK | MB_INFORMATION);
    return;
  }
  startRecord(*d, parent->text, parent->size);
  d->firstBlock = parent->firstBlock;
  d->lineCount = parent->lineCount;
  d->language = parent->language;
  // Text and index belong to the parent; the flag marks this record as a sharer of them.
  d->flags = kSharesText;
  d->topLine = index + 1;
  d->client = kLoadingInclude;
  HWND expClient = 0;
  HWND frame = createDocumentFrame(&expClient);
  // Only the record is cleared here. Unlike in loadDocument, releaseDocument is not called,
  // because the text is still the parent's.
  if (!frame) {
    *d = Document{};
    return;
  }
  d->client = expClient;
  d->frame = frame;
  char head[64] = {};
  VwQueryWindowText(parent->frame, sizeof head, head);
  // Cutting at the first comma keeps titles from piling up: expanding from "PROG.C, Expand label :
  // a" starts again from "PROG.C".
  const char *comma = std::strchr(head, ',');
  char title[kTitleMax + 1];
  expansionTitle(head, comma ? static_cast<size_t>(comma - head) : std::strlen(head), title);
  VwSetWindowText(frame, title);
  placeNewWindow(frame);
}

}  // namespace dovur
