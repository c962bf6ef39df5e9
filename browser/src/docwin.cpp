// The document window (class "AlphaC"): painting with colours, the locate command,
// scrolling by keys and scroll bars, the isolated label, highlighted and hidden ranges,
// and closing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app.hpp"
#include "render.hpp"

namespace dovur {

namespace {

constexpr char kMarker[] = " Records not displayed !";
constexpr LONG kMarkerLen = 23;  // the text without its " !"
constexpr LONG kBarMax = 32767;  // scroll bar positions are 16-bit

// Label delimiters: a blank and + - * / ' " ? ( ) [ ] . , ; : = < > ! { }.
bool isDelimiter(char c) { return c != 0 && (c == ' ' || std::strchr("+-*/'\"?()[].,;:=<>!{}", c) != nullptr); }

// The y axis grows upward from the window's bottom edge, so callers turn a pointer's y into a row
// by subtracting it from this height first.
LONG windowHeight(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  return r.yTop - r.yBottom;
}

LONG windowWidth(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  return r.xRight - r.xLeft;
}

// Counts whole rows only. The lower bound of 1 on the line height keeps the division defined while
// that height is still 0.
LONG pageOf(HWND hwnd) { return windowHeight(hwnd) / std::max<LONG>(app().lineHeight, 1); }

// The null rectangle marks the whole window. The paint that follows also carries out a pending
// locate request, so callers set their state before calling this.
void repaint(HWND hwnd) { VwInvalidateRect(hwnd, nullptr, FALSE); }

// The top line never goes below 1.
void setTop(Document &d, LONG top) { d.topLine = std::max<LONG>(top, 1); }

// Scroll bar positions for documents of more lines than a bar can count are scaled.
LONG barRange(const Document &d) { return std::clamp<LONG>(d.lineCount, 1, kBarMax); }

LONG barFromLine(const Document &d, LONG line) {
  if (d.lineCount <= kBarMax) return line;
  return static_cast<LONG>(1 + (static_cast<long long>(line) - 1) * (kBarMax - 1) / (d.lineCount - 1));
}

LONG lineFromBar(const Document &d, LONG pos) {
  if (d.lineCount <= kBarMax) return pos;
  return static_cast<LONG>(1 + (static_cast<long long>(pos) - 1) * (d.lineCount - 1) / (kBarMax - 1));
}

// The column can be 256 but the bar ends at 255, so the last two columns share one slider
// position.
void setHorzBar(const Document &d) {
  if (HWND bar = VwWindowFromID(d.frame, FID_HORZSCROLL))
    VwSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(std::min<LONG>(d.column, 255)), MPFROM2SHORT(0, 255));
}

// The locate command of the request; false when a search passed the last line.
bool carryOutLocate(Document &d) {
  LocateState &l = app().locate;
  if (l.command[0] == ':') {
    const char *p = l.command + 1;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Digits stop being taken once the value reaches 0x7FFFFFFF, so a long run of them cannot
    // overflow the long long.
    long long v = 0;
    while (*p >= '0' && *p <= '9' && v < 0x7FFFFFFF) v = v * 10 + (*p++ - '0');
    if (negative) v = -v;
    // A number outside 1..lineCount, including 0 for a bare colon and any negative one, leaves the
    // top line as it is. It still counts as carried out, so no "Not found" message follows.
    if (v >= 1 && v <= d.lineCount) d.topLine = static_cast<LONG>(v);
    return true;
  }
  if (l.command[0] != '/' && l.command[0] != '"') return true;
  char upper[kExpandedMax];
  LONG index = d.topLine;  // the lines after the top line
  for (LineCursor c(d.firstBlock, index); c.valid() && index < d.lineCount; c.next(), ++index) {
    const LineEntry &e = c.line();
    LONG len = static_cast<LONG>(e.length);
    if (len <= l.typedLen) continue;
    bool found;
    if (l.exact) {
      found = findIn(e.start, len, l.string, l.length) >= 0 || l.length == 0;
    } else {
      // The string is compared with an upper-case copy of the line, so it must itself be in upper
      // case, as locateLabel stores it. Only the first kExpandedMax characters are searched, which
      // keeps the copy inside its buffer.
      LONG n = std::min<LONG>(len, kExpandedMax);
      upperCopy(e.start, static_cast<size_t>(n), upper);
      found = findIn(upper, n, l.string, l.length) >= 0 || l.length == 0;
    }
    if (found) {
      d.topLine = index + 1;
      return true;
    }
  }
  // The top line has not been changed here; the caller shows the message.
  return false;
}

// The statement number of the top line in the frame's min/max control.
void showStatementNo(const Document &d) {
  HWND mm = VwWindowFromID(d.frame, FID_MINMAX);
  if (!mm) return;
  char text[16];
  std::snprintf(text, sizeof text, "%5.5ld", static_cast<long>(d.topLine));
  // The old item is deleted before the new one goes in under the same id, so repeated paints do
  // not pile up items.
  VwSendMsg(mm, MM_DELETEITEM, MPFROM2SHORT(1, FALSE), nullptr);
  MENUITEM mi{};
  mi.iPosition = 0;
  mi.afStyle = MIS_STATIC | MIS_TEXT;
  mi.id = 1;
  VwSendMsg(mm, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text));
}

// Handles WM_PAINT. Navigation only sets state and invalidates; a pending locate is carried out
// here, and it may move the top line before the statement number, the scroll bar and the rows are
// derived from it.
void paintDocument(HWND hwnd) {
  Browser &b = app();
  Document *d = findDocument(hwnd);
  bool notFound = false;
  if (d && d->lineCount >= 1) {
    // The pending locate command, the statement number and the scroll bar come first, so
    // that a message box or a change of the frame's controls never falls into the paint.
    if (b.locate.request) {
      notFound = !carryOutLocate(*d);
      // Cleared whether or not the search succeeded, so later paints do not search again.
      b.locate.request = false;
    }
    if (b.options.statementNo) showStatementNo(*d);
    if (HWND bar = VwWindowFromID(d->frame, FID_VERTSCROLL))
      VwSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(barFromLine(*d, d->topLine)), MPFROM2SHORT(1, barRange(*d)));
  }
  {
    // The inner block ends this object's life before the message box below opens.
    WindowPaint paint(hwnd);
    if (paint.hps() && d && d->lineCount >= 1) paintDocumentRows(hwnd, paint.hps(), *d);
  }
  if (notFound) messageBox("Not found", "Error !", MB_OK | MB_INFORMATION);
}

// Line index a row stands for, the hidden range's marker row taken into account.
LONG lineOfRow(const Document &d, LONG row) {
  LONG index = d.topLine - 1 + row;
  if ((d.flags & kHiddenRange) && index >= d.hiddenFirst) index += d.hiddenLast - d.hiddenFirst;
  return index;
}

void hideHighlightedRows(Document &d) {
  // Equal rows mean that nothing is highlighted; this also covers a new record, where both are -1.
  if (d.pressRow == d.releaseRow) return;
  if (!(d.flags & kHiddenRange)) {
    d.hiddenFirst = d.topLine - 1 + d.pressRow;
    d.hiddenLast = d.topLine - 2 + d.releaseRow;
  } else {
    // Both ends are worked out before either is stored, because lineOfRow reads the old range;
    // storing the first at once would shift the second.
    LONG first = lineOfRow(d, d.pressRow), last = lineOfRow(d, d.releaseRow) - 1;
    d.hiddenFirst = first;
    d.hiddenLast = last;
  }
  d.flags |= kHiddenRange;
}

// The line as painting shows it: TAB characters expanded with the Tab option.
LONG lineText(const LineEntry &e, char *buf, const char *&text) {
  // The text returned points either into buf or straight into the document's memory, so it is
  // valid only as long as both are. Its end is given by the returned length.
  if (app().options.tab) {
    text = buf;
    return expandTabs(e.start, static_cast<LONG>(e.length), buf);
  }
  text = e.start;
  return static_cast<LONG>(e.length);
}

// Takes the word under the pointer as the label and remembers the row as the start of a possible
// drag. The press row is set before the early returns, so a press below the last line still counts
// for the button release.
void isolateLabel(HWND hwnd, Document &d, LONG x, LONG y) {
  Browser &b = app();
  LONG column = x / std::max<LONG>(b.charWidth, 1) + d.column;  // the character under the pointer
  d.pressRow = (windowHeight(hwnd) - y) / std::max<LONG>(b.lineHeight, 1);
  LONG index = d.topLine - 1 + d.pressRow;
  if (index < 0 || index >= d.lineCount) return;
  LineEntry e{};
  if (!lineAt(d.firstBlock, index, e)) return;
  char buf[kExpandedMax];
  const char *t = nullptr;
  LONG len = lineText(e, buf, t);
  // A click on a delimiter or beyond the end of the line keeps the previous label.
  if (column < len && !isDelimiter(t[column])) {
    // Both ends grow outward to the nearest delimiter. In "MOVE A1,B2" a click on column 6 gives l
    // = 5 and r = 7, so the label is "A1".
    LONG l = column, r = column;
    while (l > 0 && !isDelimiter(t[l - 1])) --l;
    while (r < len && !isDelimiter(t[r])) ++r;
    LONG n = r - l;
    // One byte is kept for the closing zero. A longer word empties the label instead of being cut,
    // since a cut label would match other words.
    if (n <= static_cast<LONG>(sizeof b.label) - 1) {
      std::memcpy(b.label, t + l, static_cast<size_t>(n));
      b.label[n] = 0;
      b.labelLen = n;
    } else {
      b.label[0] = 0;
      b.labelLen = 0;
    }
  }
  repaint(hwnd);
}

// Fills the locate state as if the label had been entered as a search. For "Loop" the command is
// "/Loop" with typedLen 5, and the search string is "LOOP" with length 4. The search itself runs
// in the next paint, and F5 can repeat it because the command stays in place.
void locateLabel(HWND hwnd) {
  Browser &b = app();
  if (b.labelLen <= 0) return;
  LocateState &l = b.locate;
  l.command[0] = '/';
  std::memcpy(l.command + 1, b.label, static_cast<size_t>(b.labelLen));
  l.command[b.labelLen + 1] = 0;
  l.typedLen = b.labelLen + 1;
  upperCopy(b.label, static_cast<size_t>(b.labelLen), l.string);
  l.string[b.labelLen] = 0;
  l.length = b.labelLen;
  l.exact = false;
  l.request = true;
  repaint(hwnd);
}

// Moves the pels by whole lines and repaints a band of two rows where new lines come in.
void scrollLines(HWND hwnd, LONG lines) {
  LONG lh = app().lineHeight, cy = windowHeight(hwnd);
  VwScrollWindow(hwnd, 0, lines * lh, nullptr, nullptr, 0, nullptr, SW_INVALIDATERGN);
  // A positive count moves the picture up, so the gap opens at the bottom. With 16 pel lines and a
  // height of 400, one line down invalidates y 0 to 32 and one line up y 368 to 400.
  RECTL band{0, lines > 0 ? 0 : cy - 2 * lh, windowWidth(hwnd), lines > 0 ? 2 * lh : cy};
  VwInvalidateRect(hwnd, &band, FALSE);
}

// A positive count moves the picture right, so columnLeft passes n and columnRight passes -n.
void scrollColumns(HWND hwnd, LONG columns) {
  VwScrollWindow(hwnd, columns * app().charWidth, 0, nullptr, nullptr, 0, nullptr, SW_INVALIDATERGN);
}

void lineUp(HWND hwnd, Document &d) {
  if (d.topLine - 1 < 1) {
    d.topLine = 1;
    return;
  }
  --d.topLine;
  scrollLines(hwnd, -1);
}

void lineDown(HWND hwnd, Document &d) {
  // Scrolling down stops with the last but one line on top; setTop keeps the result at 1 for
  // shorter documents.
  if (d.topLine + 1 < d.lineCount) {
    ++d.topLine;
    scrollLines(hwnd, 1);
  } else {
    setTop(d, d.lineCount - 1);
  }
}

void pageUp(HWND hwnd, Document &d) {
  setTop(d, d.topLine - (pageOf(hwnd) - 1));
  repaint(hwnd);
}

void pageDown(HWND hwnd, Document &d) {
  setTop(d, std::min(d.topLine + (pageOf(hwnd) - 1), d.lineCount - 1));
  repaint(hwnd);
}

void columnLeft(HWND hwnd, Document &d, LONG n) {
  // Cut short at column 0, the move may be smaller than n, so the pels cannot be shifted by n and
  // the window is repainted. With n = 1 the column was already 0 and nothing changes.
  if (d.column - n < 0) {
    d.column = 0;
    if (n > 1) repaint(hwnd);
  } else {
    d.column -= n;
    scrollColumns(hwnd, n);
  }
  setHorzBar(d);
}

void columnRight(HWND hwnd, Document &d, LONG n) {
  if (d.column + n > 256) {
    d.column = 256;
    if (n > 1) repaint(hwnd);
  } else {
    d.column += n;
    scrollColumns(hwnd, -n);
  }
  setHorzBar(d);
}

// Returns true for a key that was handled; on false the caller passes the message to the default
// window procedure.
bool key(HWND hwnd, Document &d, USHORT fs, USHORT vk) {
  Browser &b = app();
  switch (vk) {
    case VK_F1: VwSendMsg(b.mainClient, WM_HELP, nullptr, nullptr); return true;
    case VK_F5:
      // Runs the stored locate command again; a search then continues below the current top line.
      b.locate.request = true;
      repaint(hwnd);
      return true;
    case VK_F7:
      setTop(d, d.topLine - pageOf(hwnd) / 2);
      repaint(hwnd);
      return true;
    case VK_F8:
      setTop(d, std::min(d.topLine + pageOf(hwnd) / 2, d.lineCount - 1));
      repaint(hwnd);
      return true;
    case VK_HOME:
      d.topLine = 1;
      repaint(hwnd);
      return true;
    case VK_END:
      setTop(d, d.lineCount);
      repaint(hwnd);
      return true;
    case VK_PAGEUP: pageUp(hwnd, d); return true;
    case VK_PAGEDOWN: pageDown(hwnd, d); return true;
    case VK_UP: lineUp(hwnd, d); return true;
    case VK_DOWN: lineDown(hwnd, d); return true;
    case VK_LEFT: columnLeft(hwnd, d, 1); return true;
    case VK_RIGHT: columnRight(hwnd, d, 1); return true;
    case VK_ENTER:
    case VK_NEWLINE: repaint(hwnd); return true;
    case VK_DELETE:
      // Shift is tested before Ctrl, so with both held the hidden lines come back. Only the flag
      // is cleared.
      if (fs & KC_SHIFT) {
        d.flags &= ~kHiddenRange;
        repaint(hwnd);
        return true;
      }
      if (fs & KC_CTRL) {
        hideHighlightedRows(d);
        repaint(hwnd);
        return true;
      }
      return false;
    default: return false;
  }
}

void verticalScroll(HWND hwnd, Document &d, USHORT cmd, SHORT pos) {
  switch (cmd) {
    case SB_LINEUP: lineUp(hwnd, d); break;
    case SB_LINEDOWN: lineDown(hwnd, d); break;
    case SB_PAGEUP: pageUp(hwnd, d); break;
    case SB_PAGEDOWN: pageDown(hwnd, d); break;
    case SB_SLIDERPOSITION:
      // The slider position is scaled back to a line and kept within 1..lineCount.
      setTop(d, std::min<LONG>(lineFromBar(d, pos), std::max<LONG>(d.lineCount, 1)));
      repaint(hwnd);
      break;
    default: break;
  }
}

void horizontalScroll(HWND hwnd, Document &d, USHORT cmd, SHORT pos) {
  switch (cmd) {
    case SB_LINELEFT: columnLeft(hwnd, d, 1); break;
    case SB_LINERIGHT: columnRight(hwnd, d, 1); break;
    case SB_PAGELEFT: columnLeft(hwnd, d, 40); break;
    case SB_PAGERIGHT: columnRight(hwnd, d, 40); break;
    case SB_SLIDERPOSITION:
      d.column = std::clamp<LONG>(pos, 0, 256);
      repaint(hwnd);
      setHorzBar(d);
      break;
    default: break;
  }
}

void closeDocument(HWND hwnd) {
  Document *d = findDocument(hwnd);
  if (!d) {
    VwDestroyWindow(VwQueryWindow(hwnd, QW_PARENT));
    return;
  }
  HWND frame = d->frame;
  if (!(d->flags & kSharesText)) {
    // Label expansions point into this record's text and index, so their windows are closed before
    // that memory is freed; otherwise a later paint of theirs would read freed memory. Each of
    // them carries kSharesText and so skips this branch when it closes.
    for (Document &e : app().docs)
      if (&e != d && e.isOpen() && (e.flags & kSharesText) && e.text == d->text)
        VwSendMsg(e.client, WM_CLOSE, nullptr, nullptr);
    // Sets the pointers to null, so the second release during WM_DESTROY frees nothing twice.
    releaseDocument(*d);
  }
  VwDestroyWindow(frame);
}

// Also covers a window destroyed without WM_CLOSE. Resetting the record sets client to 0, which
// marks it free for reuse.
void destroyDocument(HWND hwnd) {
  Browser &b = app();
  if (Document *d = findDocument(hwnd)) {
    releaseDocument(*d);
    *d = Document{};
  }
  if (b.activeDoc == hwnd) b.activeDoc = 0;
}

}  // namespace

// Draws each row in two passes: first the whole text in the normal colour, then the coloured
// pieces over it at their measured positions. Rows run from the top of the window downward,
// starting at the document's top line.
void paintDocumentRows(HWND hwnd, HPS hps, Document &d) {
  Browser &b = app();
  LONG lh = std::max<LONG>(b.lineHeight, 1);
  LONG cy = windowHeight(hwnd), cx = windowWidth(hwnd);
  // Highlight band: from the top of the press row down to the top of the release row.
  if (d.flags & kHighlight) {
    // Only a downward drag gives a band. Press row 2 and release row 5 with 16 pel lines and
    // height 400 fill y 320 to 368; the flag is cleared below in either case.
    if (d.releaseRow > d.pressRow) {
      RECTL band{0, cy - lh * d.releaseRow, cx, cy - lh * d.pressRow};
      VwFillRect(hps, &band, CLR_PALEGRAY);
    }
    d.flags &= ~kHighlight;
  }
  RowStyle style;
  style.language = d.language;
  style.keywords = b.options.keyword;
  style.table = &b.text.keywords;
  style.commentColour = b.colours.comment;
  style.highColour = b.colours.high;
  style.locateColour = b.colours.locate;
  style.branchColour = b.colours.branch;
  style.label = b.label;
  style.labelLen = b.labelLen;
  style.locate = b.locate.string;
  style.locateLen = b.locate.length;
  style.exactCase = b.locate.exact;
  std::vector<Piece> pieces;
  char buf[kExpandedMax];
  POINTL at[kPositionsMax + 1];
  bool markerDone = false;
  LONG index = d.topLine - 1;
  LONG y = cy - lh;
  // Characters beyond the window's width never show: each one moves at least one pel on.
  LONG drawMax = cx + 1;
  // y is the lower edge of the row. The limit of -3 still lets through a row that reaches one or
  // two pels below the window: height 398 with 16 pel lines puts row 24 at y = -2.
  for (LineCursor c(d.firstBlock, index); c.valid() && index < d.lineCount && y > -3; c.next(), ++index) {
    if ((d.flags & kHiddenRange) && index >= d.hiddenFirst && index <= d.hiddenLast) {
      if (!markerDone) {
        markerDone = true;
        POINTL p{0, y};
        VgSetColor(hps, b.colours.high);
        VgCharStringAt(hps, &p, kMarkerLen, kMarker);
        y -= lh;
      }
      // y is left alone, so the whole hidden range takes up just the marker's row.
      continue;
    }
    const char *full = nullptr;
    LONG fullLen = lineText(c.line(), buf, full);
    // A line that ends left of the first shown column gives 0: nothing is drawn, but the row still
    // takes its height.
    LONG shownLen = std::max<LONG>(fullLen - d.column, 0);
    if (shownLen > 0) {
      const char *shown = full + d.column;
      // The comment is looked for in the full line, because text scrolled off to the left can
      // decide where it starts; the result is then related to the shown part.
      LONG comment = shownCommentStart(commentStart(d.language, full, fullLen), d.column, shownLen);
      POINTL p{0, y};
      VgSetColor(hps, b.colours.text);
      VgCharStringAt(hps, &p, std::min(shownLen, drawMax), shown);
      rowPieces(shown, shownLen, comment, style, pieces);
      if (!pieces.empty()) {
        LONG n = std::min<LONG>(shownLen, kPositionsMax);
        // If the positions cannot be had, the row simply stays in the normal text colour.
        if (VgQueryCharStringPosAt(hps, &p, 0, n, shown, nullptr, at)) {
          for (const Piece &piece : pieces) {
            // Positions were asked for the first n characters only, so a piece starting later has
            // no place to be drawn at.
            if (piece.start >= n) continue;
            VgSetColor(hps, piece.colour);
            VgCharStringAt(hps, &at[piece.start], std::min(piece.length, drawMax), shown + piece.start);
          }
        }
      }
    }
    y -= lh;
  }
}

MRESULT EXPENTRY documentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Browser &b = app();
  switch (msg) {
    case WM_CREATE: return nullptr;
    case WM_PAINT: paintDocument(hwnd); return nullptr;
    case WM_SETFOCUS:
      if (mp2) b.activeDoc = hwnd;
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_ACTIVATE:
      // Deactivated in favour of another document: that one is the active document now. A
      // dialog, the help window or another program taking the activation leaves it alone.
      if (!mp1) {
        HWND other = static_cast<HWND>(LONGFROMMP(mp2));
        for (const Document &e : b.docs)
          if (e.isOpen() && (e.client == other || e.frame == other)) b.activeDoc = e.client;
      }
      return nullptr;
    case WM_HELP: VwSendMsg(b.mainClient, WM_HELP, nullptr, nullptr); return nullptr;
    case WM_ERASEBACKGROUND: return MRFROMLONG(TRUE);
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1);
      // Key releases are dropped here, so that a key acts on its press and not a second time when
      // let go.
      if (fs & KC_KEYUP) return nullptr;
      Document *d = findDocument(hwnd);
      if (d && (fs & KC_VIRTUALKEY) && key(hwnd, *d, fs, CHARMSG_VKEY(mp2))) return MRFROMLONG(TRUE);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      if (VwQueryFocus(HWND_DESKTOP) != hwnd) VwSetFocus(HWND_DESKTOP, hwnd);
      if (Document *d = findDocument(hwnd)) {
        if (msg == WM_BUTTON1DOWN)
          isolateLabel(hwnd, *d, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
        else
          locateLabel(hwnd);
      }
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      // A press row of -1 means that no press was recorded in this document, so there is no drag
      // to finish.
      if (Document *d = findDocument(hwnd); d && d->pressRow != -1) {
        d->releaseRow = (windowHeight(hwnd) - MOUSEMSG_Y(mp1)) / std::max<LONG>(b.lineHeight, 1);
        // Releasing on the row of the press is a plain click and sets no highlight.
        if (d->releaseRow != d->pressRow) {
          d->flags |= kHighlight;
          repaint(hwnd);
        }
      }
      return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
      // The first click of the pair has already isolated the label through WM_BUTTON1DOWN.
      // Expansion is limited to languages 1 to 6.
      if (Document *d = findDocument(hwnd); d && d->language >= 1 && d->language <= 6) {
        WaitPointer wait;
        expandLabel(hwnd);
      }
      return MRFROMLONG(TRUE);
    case WM_VSCROLL:
      if (Document *d = findDocument(hwnd)) {
        USHORT cmd = SHORT2FROMMP(mp2);
        // Other commands go to the default procedure; verticalScroll would ignore them.
        if ((cmd >= SB_LINEUP && cmd <= SB_PAGEDOWN) || cmd == SB_SLIDERPOSITION) {
          verticalScroll(hwnd, *d, cmd, static_cast<SHORT>(SHORT1FROMMP(mp2)));
          return nullptr;
        }
      }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_HSCROLL:
      if (Document *d = findDocument(hwnd))
        horizontalScroll(hwnd, *d, SHORT2FROMMP(mp2), static_cast<SHORT>(SHORT1FROMMP(mp2)));
      return nullptr;
    case WM_CLOSE: closeDocument(hwnd); return nullptr;
    case WM_DESTROY: destroyDocument(hwnd); return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace dovur
