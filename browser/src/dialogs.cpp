// The four dialogs: open (Allocate), command, font and colour. The font and colour
// dialogs are the only places that write the user profile.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app.hpp"
#include "dovur/ids.h"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace dovur {

namespace {

// readUserProfile looks for the settings under this same name, so a change here alone would lose
// them at the next start.
constexpr char kApp[] = "Dovur";

// What a dialog procedure leaves: its Cancel button dismisses the dialog, everything else
// goes to the default dialog procedure.
MRESULT dialogDefault(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2, USHORT cancel) {
  if (msg == WM_COMMAND && COMMANDMSG_CMD(mp1) == cancel) {
    VwDismissDlg(dlg, DID_CANCEL);
    return nullptr;
  }
  return VwDefDlgProc(dlg, msg, mp1, mp2);
}

// A choice in force that the user profile could not keep (a full disk): the next start
// will not have it, which the user learns at once.
void notSaved(const char *what) {
  char text[96];
  std::snprintf(text, sizeof text, "The %s is in use now but could not be saved.\n\nIs the disk full?", what);
  messageBox(text, "Error Msg", MB_OK | MB_WARNING);
}

// T must be the type whose address WM_INITDLG stored in the window. Before that message the
// pointer is not set, so a handler that can run earlier has to test for null.
template <class T>
T *dialogData(HWND dlg) {
  return static_cast<T *>(VwQueryWindowPtr(dlg, QWL_USER));
}

// Text of the selected item of a list box; false when none is selected.
bool selectedText(HWND dlg, ULONG id, char *buf, LONG cb) {
  // An empty selection comes back as a negative index; buf is then left untouched, so callers
  // initialise it. cb includes the terminator.
  LONG sel = LONGFROMMR(VwSendDlgItemMsg(dlg, id, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
  if (sel < 0) return false;
  VwSendDlgItemMsg(dlg, id, LM_QUERYITEMTEXT, MPFROM2SHORT(sel, cb), MPFROMP(buf));
  return true;
}

void insertSorted(HWND dlg, ULONG id, const char *text) {
  VwSendDlgItemMsg(dlg, id, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(text));
}

// A history of the last three names, filled in turn.
void remember(char (&history)[kHistory][kHistoryChars + 1], LONG &next, const char *text) {
  // next is the slot to overwrite: after three names it is 0 again, so the fourth replaces the
  // first. Text longer than 32 characters is cut.
  std::snprintf(history[next], kHistoryChars + 1, "%s", text);
  next = (next + 1) % kHistory;
}

void listHistory(HWND dlg, ULONG id, const char (&history)[kHistory][kHistoryChars + 1]) {
  // Slots not yet filled are empty strings and are left out of the list.
  for (const auto &h : history)
    if (h[0]) insertSorted(dlg, id, h);
}

// ---- Open dialog ----

struct OpenChoice {
  char name[kTypedMax + 1] = {};
  bool load = false;
  bool listed = false;  // picked from the file list: its language from the name as listed
};

// The spin button is given pointers to these strings, so they are static and outlive fillOpen.
char g_driveLetters[26][2];

// Lists the current directory. When the first search finds nothing, the list stays empty and there
// is no search handle to close.
void listDirectory(HWND dlg, ULONG id, ULONG attributes) {
  VwSendDlgItemMsg(dlg, id, LM_DELETEALL, nullptr, nullptr);
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 f{};
  // One entry per call, since f has room for one. The search calls write the number found back to
  // count, so the loop sets it to 1 again before each further call.
  ULONG count = 1;
  if (TxFindFirst("*.*", &hdir, attributes, &f, sizeof f, &count, FIL_STANDARD) != NO_ERROR) return;
  do insertSorted(dlg, id, f.achName);
  while ((count = 1, TxFindNext(hdir, &f, sizeof f, &count)) == NO_ERROR);
  TxFindClose(hdir);
}

// Rebuilds title, lists and drive button from the current disk and directory of the process, so it
// is called again after a change of either.
void fillOpen(HWND dlg) {
  ULONG drive = 0, map = 0;
  TxQueryCurrentDisk(&drive, &map);
  char dir[CCHMAXPATH] = {};
  ULONG cb = sizeof dir;
  TxQueryCurrentDir(0, dir, &cb);
  char title[CCHMAXPATH + 4];
  std::snprintf(title, sizeof title, "%c:\\%s", static_cast<char>('A' + drive - 1), dir);
  VwSetWindowText(dlg, title);
  listDirectory(dlg, IDC_OPENFILES, FILE_NORMAL);
  // MUST_HAVE_DIRECTORY keeps plain files out of this list.
  listDirectory(dlg, IDC_OPENDIRS, MUST_HAVE_DIRECTORY | FILE_DIRECTORY);
  PSZ letters[26];
  ULONG n = 0, current = 0;
  // Bit 0 of map is drive A, while drive counts from 1. With C and D present (map 12) and drive 3,
  // "C" gets position 0, "D" position 1, and current is 0, a position in the list and not a drive
  // number.
  for (ULONG i = 0; i < 26; ++i)
    if (map & (1u << i)) {
      g_driveLetters[i][0] = static_cast<char>('A' + i);
      g_driveLetters[i][1] = 0;
      if (i + 1 == drive) current = n;
      letters[n++] = g_driveLetters[i];
    }
  VwSendDlgItemMsg(dlg, IDC_OPENDRIVE, SPBM_SETARRAY, MPFROMP(letters), MPFROMLONG(static_cast<LONG>(n)));
  VwSendDlgItemMsg(dlg, IDC_OPENDRIVE, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<LONG>(current)), nullptr);
}

// The result goes into the OpenChoice that openDialog passed in, and load tells whether there is
// something to open. Changing drive or directory refills the dialog without closing it.
MRESULT EXPENTRY openProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Browser &b = app();
  switch (msg) {
    case WM_INITDLG:
      VwCenterDlg(dlg);
      VwSetWindowPtr(dlg, QWL_USER, PVOIDFROMMP(mp2));
      VwSendDlgItemMsg(dlg, IDC_OPENNAME, EM_SETTEXTLIMIT, MPFROMSHORT(kTypedMax), nullptr);
      listHistory(dlg, IDC_OPENNAME, b.openHistory);
      fillOpen(dlg);
      return nullptr;
    case WM_COMMAND: {
      auto *choice = dialogData<OpenChoice>(dlg);
      switch (COMMANDMSG_CMD(mp1)) {
        case IDC_OPENENTER:
          // A typed name goes before a selected one, and it alone enters the history. With
          // neither, load stays false, and the dialog closes without opening a file.
          VwQueryDlgItemText(dlg, IDC_OPENNAME, sizeof choice->name, choice->name);
          if (choice->name[0])
            remember(b.openHistory, b.openNext, choice->name);
          else
            selectedText(dlg, IDC_OPENFILES, choice->name, sizeof choice->name);
          choice->load = choice->name[0] != 0;
          VwDismissDlg(dlg, DID_OK);
          return nullptr;
        case IDC_OPENOK: {
          char letter[4] = {};
          VwSendDlgItemMsg(dlg, IDC_OPENDRIVE, SPBM_QUERYVALUE, MPFROMP(letter),
                           MPFROM2SHORT(sizeof letter, SPBQ_DONOTUPDATE));
          // The disk number counts from 1, so "C" becomes 3. If the disk cannot be set, the lists
          // keep showing the old one.
          if (letter[0] >= 'A' && letter[0] <= 'Z' &&
              TxSetDefaultDisk(static_cast<ULONG>(letter[0] - 'A' + 1)) == NO_ERROR)
            fillOpen(dlg);
          return nullptr;
        }
        default: break;
      }
      break;
    }
    case WM_CONTROL: {
      auto *choice = dialogData<OpenChoice>(dlg);
      // List and entry controls can send notifications before WM_INITDLG has stored the pointer.
      if (!choice) return nullptr;
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if (code != LN_ENTER) return nullptr;
      char name[CCHMAXPATHCOMP] = {};
      if (id == IDC_OPENDIRS && selectedText(dlg, IDC_OPENDIRS, name, sizeof name)) {
        // The result is not needed: fillOpen reads back whichever directory is current and shows
        // that.
        TxSetCurrentDir(name);
        fillOpen(dlg);
      } else if (id == IDC_OPENFILES && selectedText(dlg, IDC_OPENFILES, choice->name, sizeof choice->name)) {
        choice->load = true;
        // Tells openDialog to use the name as it stands in the list when it looks for the
        // language.
        choice->listed = true;
        VwDismissDlg(dlg, DID_OK);
      }
      return nullptr;
    }
    default: break;
  }
  return dialogDefault(dlg, msg, mp1, mp2, IDC_OPENCANCEL);
}

// ---- Command dialog ----

// Enter: a "/", ":" or double-quote command becomes the locate request.
void enterCommand(HWND dlg) {
  // Typing /abc stores the command "/abc" with typedLen 4, the string "ABC" with length 3 and
  // exact false. A leading double quote keeps the case and sets exact. For :120 the string is
  // empty and the number stays in command. An empty entry leaves the earlier request as it was.
  Browser &b = app();
  char typed[kTypedMax + 1] = {};
  LONG n = static_cast<LONG>(VwQueryDlgItemText(dlg, IDC_CMDENTRY, sizeof typed, typed));
  if (n > 0) {
    char c = typed[0];
    if (c == '/' || c == ':' || c == '"') {
      LocateState &l = b.locate;
      // One byte more than n takes the terminator along. The entry buffer limits n to 31, so 32
      // bytes at most go into the 33 of command.
      std::memcpy(l.command, typed, static_cast<size_t>(n) + 1);
      l.typedLen = n;
      l.exact = c == '"';
      if (c == ':') {
        l.length = 0;
      } else {
        l.length = n - 1;
        if (c == '/')
          upperCopy(typed + 1, static_cast<size_t>(n - 1), l.string);
        else
          std::memcpy(l.string, typed + 1, static_cast<size_t>(n - 1));
      }
      // The copies above move the characters without a terminator, and an older, longer string may
      // still stand behind them.
      l.string[l.length] = 0;
      l.request = true;
      remember(b.commandHistory, b.commandNext, typed);
    } else {
      messageBox("Inavlid Command !", "Error !", MB_OK | MB_WARNING);
    }
    refreshActiveDocument(false);
  }
  VwDismissDlg(dlg, DID_OK);
}

// Needs no dialog data, as the command goes straight into the browser state.
MRESULT EXPENTRY commandProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    VwCenterDlg(dlg);
    VwSendDlgItemMsg(dlg, IDC_CMDENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(kTypedMax), nullptr);
    listHistory(dlg, IDC_CMDENTRY, app().commandHistory);
    return nullptr;
  }
  if (msg == WM_COMMAND && COMMANDMSG_CMD(mp1) == IDC_CMDENTER) {
    enterCommand(dlg);
    return nullptr;
  }
  return dialogDefault(dlg, msg, mp1, mp2, IDC_CMDCANCEL);
}

// ---- Font dialog ----

struct FontList {
  // fontDialog owns the presentation space and the array. count is first the room in fonts and,
  // once WM_INITDLG has run its query, the number of entries filled.
  HPS hps = 0;
  FONTMETRICS *fonts = nullptr;
  LONG count = 0;
};

bool bitmapFont(const FONTMETRICS &f) { return !(f.fsDefn & FM_DEFN_OUTLINE); }

// The first bitmap font of the face and size whose height is not less than its width.
const FONTMETRICS *findFont(const FontList &l, const char *face, LONG size) {
  // Nominal sizes are in tenths of a point, so size 10 looks for 100. The first match wins when a
  // face has several fonts of one size. listSizes does not test height against width, so a listed
  // size can still give null here.
  for (LONG i = 0; i < l.count; ++i) {
    const FONTMETRICS &f = l.fonts[i];
    if (bitmapFont(f) && std::strcmp(f.szFacename, face) == 0 && f.sNominalPointSize == size * 10 &&
        f.lMaxBaselineExt >= f.lAveCharWidth)
      return &f;
  }
  return nullptr;
}

bool listed(HWND dlg, ULONG id, const char *text) {
  LONG n = LONGFROMMR(VwSendDlgItemMsg(dlg, id, LM_QUERYITEMCOUNT, nullptr, nullptr));
  char buf[FACESIZE + 1];
  for (LONG i = 0; i < n; ++i) {
    // Cleared for each item, so that a failed query is not compared with the text of the item
    // before.
    buf[0] = 0;
    VwSendDlgItemMsg(dlg, id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
    if (std::strcmp(buf, text) == 0) return true;
  }
  return false;
}

LONG indexOf(HWND dlg, ULONG id, const char *text) {
  LONG n = LONGFROMMR(VwSendDlgItemMsg(dlg, id, LM_QUERYITEMCOUNT, nullptr, nullptr));
  char buf[FACESIZE + 1];
  for (LONG i = 0; i < n; ++i) {
    buf[0] = 0;
    VwSendDlgItemMsg(dlg, id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
    if (std::strcmp(buf, text) == 0) return i;
  }
  return -1;
}

// The face and size selected; false when either is missing.
bool selectedFont(HWND dlg, char *face, LONG &size) {
  char sizeText[8] = {};
  if (!selectedText(dlg, IDC_FONTFACES, face, FACESIZE) || !selectedText(dlg, IDC_FONTSIZES, sizeText, sizeof sizeText))
    return false;
  // atoi reads decimal, so the padded "08" from listSizes gives 8.
  size = std::atoi(sizeText);
  return true;
}

// Runs when a face is selected. The old sizes are removed first, so without a selected face the
// list is left empty.
void listSizes(HWND dlg, const FontList &l) {
  char face[FACESIZE] = {};
  VwSendDlgItemMsg(dlg, IDC_FONTSIZES, LM_DELETEALL, nullptr, nullptr);
  if (!selectedText(dlg, IDC_FONTFACES, face, sizeof face)) return;
  for (LONG i = 0; i < l.count; ++i) {
    const FONTMETRICS &f = l.fonts[i];
    if (!bitmapFont(f) || std::strcmp(f.szFacename, face) != 0) continue;
    char text[8];
    // Two digits at least, because the list sorts by text: a nominal size of 80 becomes "08" and
    // stands before "10", where a plain "8" would follow it.
    std::snprintf(text, sizeof text, "%2.2hd", static_cast<short>(f.sNominalPointSize / 10));
    if (!listed(dlg, IDC_FONTSIZES, text)) insertSorted(dlg, IDC_FONTSIZES, text);
  }
  VwSendDlgItemMsg(dlg, IDC_FONTSIZES, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
}

// Shows the selected size and the line height of the font found for it, with three digits, so 14
// appears as "014". The fields keep their contents when no font fits.
void showSize(HWND dlg, const FontList &l) {
  char face[FACESIZE] = {}, sizeText[8] = {};
  LONG size = 0;
  if (!selectedFont(dlg, face, size)) return;
  const FONTMETRICS *f = findFont(l, face, size);
  if (!f) return;
  selectedText(dlg, IDC_FONTSIZES, sizeText, sizeof sizeText);
  char height[16];
  std::snprintf(height, sizeof height, "%3.3ld", static_cast<long>(f->lMaxBaselineExt));
  VwSetDlgItemText(dlg, IDC_FONTWIDTH, sizeText);
  VwSetDlgItemText(dlg, IDC_FONTHEIGHT, height);
}

// Writes the font in force ("Font", "Chrh", "Chrw") as one change of the user profile, so
// that no crash leaves a face with another font's cell size. False when it cannot be written.
bool saveFont(const Browser &b) {
  // The three arrays run in parallel: entry i gives key, value and length of one setting. The face
  // is stored with its terminator and the two numbers in the size of a LONG, as readUserProfile
  // expects them. lMatch is not stored, so the next start selects by face and cell size.
  const PCSZ keys[] = {"Font", "Chrh", "Chrw"};
  const void *const values[] = {b.font.szFacename, &b.lineHeight, &b.charWidth};
  const ULONG sizes[] = {static_cast<ULONG>(std::strlen(b.font.szFacename) + 1), sizeof b.lineHeight,
                         sizeof b.charWidth};
  return VpWriteProfileDataKeys(HINI_USERPROFILE, kApp, 3, keys, values, sizes);
}

// Enter: the selected font (when there is one) becomes the font in force; the settings in
// force are written to the user profile.
void enterFont(HWND dlg) {
  Browser &b = app();
  auto *l = dialogData<FontList>(dlg);
  char face[FACESIZE] = {};
  LONG size = 0;
  // Without a complete selection or a matching font f is null; the font in force then stays and is
  // saved again.
  const FONTMETRICS *f = selectedFont(dlg, face, size) ? findFont(*l, face, size) : nullptr;
  if (f) {
    b.font.lMatch = f->lMatch;
    b.font.lMaxBaselineExt = f->lMaxBaselineExt;
    b.font.lAveCharWidth = f->lAveCharWidth;
    std::memcpy(b.font.szFacename, f->szFacename, FACESIZE);
    b.font.szFacename[FACESIZE - 1] = 0;
    // At least 1, because rows and columns are computed by dividing by these values.
    b.lineHeight = std::max<LONG>(f->lMaxBaselineExt, 1);
    b.charWidth = std::max<LONG>(f->lAveCharWidth, 1);
  }
  // The dialog is closed and the repaint requested before notSaved can wait for an answer, so a
  // failed save does not hold up the new font.
  VwDismissDlg(dlg, DID_OK);
  const bool saved = saveFont(b);
  refreshActiveDocument(false);
  if (!saved) notSaved("font");
}

MRESULT EXPENTRY fontProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Browser &b = app();
  switch (msg) {
    case WM_INITDLG: {
      VwCenterDlg(dlg);
      VwSetWindowPtr(dlg, QWL_USER, PVOIDFROMMP(mp2));
      auto *l = static_cast<FontList *>(PVOIDFROMMP(mp2));
      b.font.fsSelection = 0;
      // n goes in as the room in the array and comes back as the number filled. When the array is
      // missing or the query fails, count becomes 0 and the loops over the fonts do nothing.
      LONG n = l->count;
      if (l->fonts && VgQueryFonts(l->hps, QF_PUBLIC, nullptr, &n, sizeof(FONTMETRICS), l->fonts) != VG_ALTERROR)
        l->count = n;
      else
        l->count = 0;
      // A face has one entry per size, so listed keeps its name from being added again.
      for (LONG i = 0; i < l->count; ++i)
        if (bitmapFont(l->fonts[i]) && !listed(dlg, IDC_FONTFACES, l->fonts[i].szFacename))
          insertSorted(dlg, IDC_FONTFACES, l->fonts[i].szFacename);
      // Starts from the default face. If it is not installed, nothing is selected until the user
      // picks a face.
      LONG dovur = indexOf(dlg, IDC_FONTFACES, "Dovur");
      if (dovur >= 0) VwSendDlgItemMsg(dlg, IDC_FONTFACES, LM_SELECTITEM, MPFROMSHORT(dovur), MPFROMLONG(TRUE));
      return nullptr;
    }
    case WM_CONTROL: {
      auto *l = dialogData<FontList>(dlg);
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      // Enter in a list presses Enter, the default button.
      if ((id == IDC_FONTFACES || id == IDC_FONTSIZES) && code == LN_ENTER)
        VwSendDlgItemMsg(dlg, IDC_FONTENTER, BM_CLICK, MPFROMLONG(0), nullptr);
      if (id == IDC_FONTFACES && code == LN_SELECT) listSizes(dlg, *l);
      if (id == IDC_FONTSIZES && code == LN_SELECT) showSize(dlg, *l);
      if (id == IDC_FONTBOLD && code == BN_CLICKED) b.font.fsSelection = FATTR_SEL_BOLD;
      if (id == IDC_FONTITALIC && code == BN_CLICKED) b.font.fsSelection = FATTR_SEL_ITALIC;
      return nullptr;
    }
    case WM_COMMAND:
      if (COMMANDMSG_CMD(mp1) == IDC_FONTENTER) {
        enterFont(dlg);
        return nullptr;
      }
      break;
    default: break;
  }
  return dialogDefault(dlg, msg, mp1, mp2, IDC_FONTCANCEL);
}

// ---- Colour dialog ----

const char *const kElements[] = {"Text_colour",    "Highlight_colour", "Locate_colour",
                                 "Comment_colour", "Back_ground",      "Branch_colour"};

// The selected element takes the colour, which is written to the user profile; false when
// it cannot be written.
bool setColour(LONG element, LONG colourIndex) {
  // The case numbers are positions in kElements, so both must change together. The keys are those
  // readUserProfile reads, and they differ from the names shown: element 3 is listed as
  // "Comment_colour" and stored as "Cmmt_colour".
  Browser &b = app();
  LONG colour = kColourIndexes[colourIndex];
  LONG *target = nullptr;
  const char *key = nullptr;
  switch (element) {
    // clang-format off
    case 0: target = &b.colours.text; key = "Text_colour"; break;
    case 1: target = &b.colours.high; key = "High_colour"; break;
    case 2: target = &b.colours.locate; key = "Locate_colour"; break;
    case 3: target = &b.colours.comment; key = "Cmmt_colour"; break;
    // clang-format on
    case 4:
      target = &b.colours.back;
      key = "Back_colour";
      if (colour == CLR_DEFAULT) colour = CLR_BACKGROUND;  // the system background
      break;
    case 5:
      target = &b.colours.branch;
      key = "Branch_colour";
      break;
    // No such element means nothing to save, which counts as success and brings no warning.
    default: return true;
  }
  *target = colour;
  // Written after the field is set, so the colour is in force even when the profile cannot be
  // written.
  return VpWriteProfileData(HINI_USERPROFILE, kApp, key, target, sizeof *target);
}

// Enter: the selected element takes the selected colour.
void enterColour(HWND dlg) {
  LONG element = LONGFROMMR(VwSendDlgItemMsg(dlg, IDC_COLELEMENTS, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
  LONG colour = LONGFROMMR(VwSendDlgItemMsg(dlg, IDC_COLNAMES, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
  // A list without a selection gives a negative index. saved is then true, since nothing was to be
  // written, and the dialog closes without a warning.
  const bool chosen = element >= 0 && colour >= 0 && colour < kColourCount;
  const bool saved = !chosen || setColour(element, colour);
  VwDismissDlg(dlg, DID_OK);
  refreshActiveDocument(false);
  if (!saved) notSaved("colour");
}

MRESULT EXPENTRY colourProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      VwCenterDlg(dlg);
      // Both lists are filled at the end and not sorted, because enterColour uses the list
      // positions directly as indexes into the elements and kColourIndexes.
      for (const char *e : kElements)
        VwSendDlgItemMsg(dlg, IDC_COLELEMENTS, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(e));
      for (int i = 0; i < kColourCount; ++i) {
        char name[16];
        colourName(i, name, sizeof name);
        VwSendDlgItemMsg(dlg, IDC_COLNAMES, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(name));
      }
      VwSendDlgItemMsg(dlg, IDC_COLELEMENTS, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
      VwSendDlgItemMsg(dlg, IDC_COLNAMES, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
      return nullptr;
    case WM_CONTROL:
      // Enter in a list presses Enter, the default button.
      if (SHORT2FROMMP(mp1) == LN_ENTER) VwSendDlgItemMsg(dlg, IDC_COLENTER, BM_CLICK, MPFROMLONG(0), nullptr);
      return nullptr;
    case WM_COMMAND:
      if (COMMANDMSG_CMD(mp1) == IDC_COLENTER) {
        enterColour(dlg);
        return nullptr;
      }
      break;
    default: break;
  }
  return dialogDefault(dlg, msg, mp1, mp2, IDC_COLCANCEL);
}

}  // namespace

void openDialog() {
  Browser &b = app();
  // Lives on this stack while the dialog runs; openProc fills it through the pointer passed here.
  // Loading starts after the dialog is gone.
  OpenChoice choice;
  VwDlgBox(HWND_DESKTOP, b.mainFrame, openProc, 0, IDD_OPEN, &choice);
  if (!choice.load) return;
  LONG language;
  if (choice.listed) {
    language = languageOfName(choice.name, b.text);
  } else {
    char upper[sizeof choice.name];
    // The full array is copied so that the terminator comes along. Just the language lookup uses
    // the upper-case copy; the file is opened by the name as typed.
    upperCopy(choice.name, sizeof upper, upper);
    language = languageOfName(upper, b.text);
  }
  WaitPointer wait;
  loadDocument(choice.name, language);
}

void commandDialog() { VwDlgBox(HWND_DESKTOP, app().mainFrame, commandProc, 0, IDD_COMMAND, nullptr); }

// The memory device context and its presentation space serve to query the fonts. If one of them or
// the array cannot be made, the dialog still opens, with empty lists.
void fontDialog() {
  Browser &b = app();
  HDC hdc = VdOpenDC(b.hab, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL page{0, 0};
  FontList list;
  list.hps = hdc ? VgCreatePS(b.hab, hdc, &page, PU_PELS | GPIA_ASSOC) : 0;
  if (list.hps) {
    // Asking for no fonts returns how many there are, which sets the size of the array; fontProc
    // then fills it with a second query.
    LONG none = 0;
    LONG total = VgQueryFonts(list.hps, QF_PUBLIC, nullptr, &none, sizeof(FONTMETRICS), nullptr);
    if (total > 0) {
      list.fonts = new (std::nothrow) FONTMETRICS[static_cast<size_t>(total)];
      if (list.fonts) list.count = total;
    }
  }
  VwDlgBox(HWND_DESKTOP, b.mainFrame, fontProc, 0, IDD_FONT, &list);
  // The presentation space is associated with the device context, so it is destroyed before the
  // context is closed.
  if (list.hps) VgDestroyPS(list.hps);
  delete[] list.fonts;
  if (hdc) VdCloseDC(hdc);
}

void colourDialog() { VwDlgBox(HWND_DESKTOP, app().mainFrame, colourProc, 0, IDD_COLOUR, nullptr); }

}  // namespace dovur
