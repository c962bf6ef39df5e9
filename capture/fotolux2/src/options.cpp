// The option controls of the main dialog, their enabling rules and the Options menu.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.hpp"

namespace fotolux {

namespace {

// Set when the program writes a field itself; its next change notification only clears it.
bool g_echoNbr = false, g_echoPseg = false, g_echoPs = false;
// The state last given to EnableControls. Code that re-evaluates dependent controls passes it on,
// so that changing an option does not enable controls that are meant to be off.
bool g_enabled = true;

CaptureSettings &opts() { return g_state.settings; }

void setText(HWND hwnd, ULONG id, const char *text, bool &echo) {
  // The flag must be set before the text, as the change notification can arrive while
  // VwSetDlgItemText is still running.
  echo = true;
  VwSetDlgItemText(hwnd, id, text);
}

void click(HWND hwnd, USHORT id) {
  if (VwWindowFromID(hwnd, id)) VwSendDlgItemMsg(hwnd, id, BM_CLICK, nullptr, nullptr);
}

void refreshName(HWND hwnd) { VwSetDlgItemText(hwnd, IDC_NAME, opts().szOutName); }

void applyNumber(HWND hwnd) {
  CaptureSettings &o = opts();
  FormatNumber(o);
  // The name field shows the number only while numbering is on; otherwise the user's text there is
  // left alone.
  if (o.bNbrFiles) refreshName(hwnd);
}

void setNumberScroll(HWND hwnd) {
  // The scroll bar runs against the number, so that up means more: number 99 sits at position 0
  // and number 0 at position 99.
  VwSendDlgItemMsg(hwnd, IDC_NBRSCROLL, SBM_SETSCROLLBAR, MPFROMSHORT(99 - opts().fileNumber), MPFROM2SHORT(0, 99));
}

}  // namespace

void SetNumberField(HWND hwnd, SHORT number) {
  opts().fileNumber = number;
  // With the flag clear, OptionControl takes the coming notification for a user's entry, and so
  // also corrects the field, moves the scroll bar and renews the name.
  g_echoNbr = false;  // the change handling clamps it to 99
  VwSetDlgItemShort(hwnd, IDC_NBRFIELD, static_cast<USHORT>(number), TRUE);
}

// Brings the settings, both text fields and both scroll bars into line. The clamped values are
// written back to the settings first, so the fields show what will be used.
void SyncScales(HWND hwnd) {
  CaptureSettings &o = opts();
  o.dPsegScale = ClampPsegScale(o.dPsegScale);
  o.dPSScale = ClampPsScale(o.dPSScale);
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f", o.dPsegScale);
  setText(hwnd, IDC_PSEGSCALE, text, g_echoPseg);
  // Reversed like the number's bar, in steps of a tenth: scale 1.0 gives position 91, 10.0 gives 1
  // and 0.1 gives 100.
  VwSendDlgItemMsg(hwnd, IDC_PSEGSCROLL, SBM_SETSCROLLBAR, MPFROMSHORT(101 - static_cast<int>(10 * o.dPsegScale)),
                   MPFROM2SHORT(1, 100));
  std::snprintf(text, sizeof text, "%2.2f", o.dPSScale);
  setText(hwnd, IDC_PSSCALE, text, g_echoPs);
  // Here a step is a hundredth: scale 1.00 gives position 901, and 10.00 gives 1.
  VwSendDlgItemMsg(hwnd, IDC_PSSCROLL, SBM_SETSCROLLBAR, MPFROMSHORT(1001 - static_cast<int>(100 * o.dPSScale)),
                   MPFROM2SHORT(1, 1000));
}

void FillControls(HWND hwnd) {
  CaptureSettings &o = opts();
  // The radio settings hold the control ids themselves, so the stored value names the button to
  // click.
  click(hwnd, o.Partial);
  click(hwnd, static_cast<USHORT>(o.iPSFormat));
  click(hwnd, static_cast<USHORT>(o.iPSRotate));
  click(hwnd, static_cast<USHORT>(o.iPSColor));
  const std::pair<ULONG, ULONG> checks[] = {
      {IDC_CLIP, o.bSaveClip}, {IDC_BMP, o.bSaveBMP},  {IDC_PSEG, o.bSavePSEG},
      {IDC_PS, o.bSavePS},     {IDC_PSFIT, o.bPSFit},  {IDC_MOUSE, o.MousePtr},
      {IDC_SOUND, o.Sound},    {IDC_NBR, o.bNbrFiles}, {IDC_PSEGINVERT, o.psegInvert}};
  // Check boxes are set directly and not clicked, because OptionControl flips the flag on each
  // click and would turn the loaded value round.
  for (auto [id, v] : checks) VwCheckButton(hwnd, id, v ? 1 : 0);
  SyncScales(hwnd);
  g_echoNbr = true;
  VwSetDlgItemShort(hwnd, IDC_NBRFIELD, static_cast<USHORT>(o.fileNumber), TRUE);
  setNumberScroll(hwnd);
  VwEnableControl(hwnd, IDC_NBRFIELD, o.bNbrFiles && g_enabled);
  VwEnableControl(hwnd, IDC_NBRSCROLL, o.bNbrFiles && g_enabled);
  VwSetDlgItemText(hwnd, IDC_PATH, o.szOutPath);
  // The name must be formatted before it is shown, or the field would keep the text from before
  // the number was applied.
  FormatNumber(o);
  refreshName(hwnd);
}

void ReadControls(HWND hwnd) {
  CaptureSettings &o = opts();
  VwQueryDlgItemText(hwnd, IDC_PATH, sizeof o.szOutPath, o.szOutPath);
  VwQueryDlgItemText(hwnd, IDC_NAME, sizeof o.szOutName, o.szOutName);
  SHORT n = 0;
  // If the field holds no valid number, the last good one stays in force.
  if (VwQueryDlgItemShort(hwnd, IDC_NBRFIELD, &n, TRUE)) o.fileNumber = n;
  if (o.bNbrFiles) {
    // The stem is filled up with "_" so the number lands in characters 7 and 8.
    size_t len = std::strlen(o.szOutName);
    // "AB" becomes "AB______" here, and a longer name is cut to 8 characters by the line after the
    // loop. FormatNumber must therefore run after this step.
    for (; len < 8; ++len) o.szOutName[len] = '_';
    o.szOutName[8] = 0;
  }
  FormatNumber(o);
  SyncScales(hwnd);
}

// The one place that holds the rules for dependent controls: numbering governs the number field,
// page segment and PostScript output their own groups, and a fitted page rules out a PostScript
// scale.
void EnableControls(HWND hwnd, bool enable) {
  CaptureSettings &o = opts();
  g_enabled = enable;
  for (ULONG id : {IDC_PATH, IDC_NAME, IDC_NBR, IDC_FULL, IDC_PARTIAL, IDC_ACTIVE, IDC_CLIP, IDC_BMP, IDC_PSEG, IDC_PS,
                   IDC_SOUND, IDC_MOUSE})
    VwEnableControl(hwnd, id, enable);
  for (ULONG id : {IDC_NBRFIELD, IDC_NBRSCROLL}) VwEnableControl(hwnd, id, enable && o.bNbrFiles);
  for (ULONG id : {IDC_PSEGSCALE, IDC_PSEGSCROLL, IDC_PSEGINVERT}) VwEnableControl(hwnd, id, enable && o.bSavePSEG);
  for (ULONG id : {IDC_PSSCALE, IDC_PSSCROLL}) VwEnableControl(hwnd, id, enable && o.bSavePS && !o.bPSFit);
  VwEnableControl(hwnd, IDC_PSFIT, enable && o.bSavePS);
  // The loop covers the format, rotation and colour buttons by id range, so these ids must stay
  // together.
  for (ULONG id = IDC_PSPS; id <= IDC_PSBOTH; ++id) VwEnableControl(hwnd, id, enable && o.bSavePS);
  if (HWND menu = VwWindowFromID(hwnd, FID_MENU)) VwEnableMenuItem(menu, IDM_OPTIONS, enable);
}

// Returns true when the notification is dealt with. Radio ids are claimed for every code but
// stored only on a click. Check boxes flip their flag without asking the control, so FillControls
// must first have brought the two into step.
bool OptionControl(HWND hwnd, USHORT id, USHORT code) {
  CaptureSettings &o = opts();
  if (id >= IDC_FULL && id <= IDC_ACTIVE) {
    if (code == BN_CLICKED) o.Partial = id;
    return true;
  }
  if (id == IDC_PSPS || id == IDC_PSEPS) {
    if (code == BN_CLICKED) o.iPSFormat = static_cast<SHORT>(id);
    return true;
  }
  if (id == IDC_LANDSCAPE || id == IDC_PORTRAIT) {
    if (code == BN_CLICKED) o.iPSRotate = static_cast<SHORT>(id);
    return true;
  }
  if (id >= IDC_PSBW && id <= IDC_PSBOTH) {
    if (code == BN_CLICKED) o.iPSColor = static_cast<SHORT>(id);
    return true;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_CLIP: o.bSaveClip = !o.bSaveClip; return true;
      case IDC_BMP: o.bSaveBMP = !o.bSaveBMP; return true;
      case IDC_PSEGINVERT: o.psegInvert = !o.psegInvert; return true;
      case IDC_MOUSE: o.MousePtr = !o.MousePtr; return true;
      case IDC_SOUND: o.Sound = !o.Sound; return true;
      // clang-format off
      case IDC_PSEG: o.bSavePSEG = !o.bSavePSEG; EnableControls(hwnd, g_enabled); return true;
      // Calling EnableControls again with the unchanged g_enabled applies the new flag to the
      // whole group, including the rule that a fitted page has no scale field.
      case IDC_PS: o.bSavePS = !o.bSavePS; EnableControls(hwnd, g_enabled); return true;
      // clang-format on
      case IDC_PSFIT:
        o.bPSFit = !o.bPSFit;
        VwEnableControl(hwnd, IDC_PSSCALE, !o.bPSFit);
        VwEnableControl(hwnd, IDC_PSSCROLL, !o.bPSFit);
        return true;
      case IDC_NBR:
        o.bNbrFiles = !o.bNbrFiles;
        VwEnableControl(hwnd, IDC_NBRFIELD, o.bNbrFiles);
        VwEnableControl(hwnd, IDC_NBRSCROLL, o.bNbrFiles);
        if (o.bNbrFiles) {
          // The name takes on the number as soon as numbering is switched on, without waiting for
          // the number to change.
          FormatNumber(o);
          refreshName(hwnd);
        }
        return true;
      default: break;
    }
  }
  if (code != EN_CHANGE) return false;
  if (id == IDC_NBRFIELD) {
    // A user's entry is clamped and written back, so 150 becomes 99 and -3 becomes 0. That write
    // causes a second notification, which finds the flag set and ends the cycle. The name is
    // renewed in both cases, which OptionScroll depends on.
    if (g_echoNbr) {
      g_echoNbr = false;
    } else {
      SHORT n = 0;
      VwQueryDlgItemShort(hwnd, IDC_NBRFIELD, &n, TRUE);
      o.fileNumber = n < 0 ? 0 : n > 99 ? 99 : n;
      g_echoNbr = true;
      VwSetDlgItemShort(hwnd, IDC_NBRFIELD, static_cast<USHORT>(o.fileNumber), TRUE);
      setNumberScroll(hwnd);
    }
    applyNumber(hwnd);
    return true;
  }
  if (id == IDC_PSEGSCALE || id == IDC_PSSCALE) {
    bool &echo = id == IDC_PSEGSCALE ? g_echoPseg : g_echoPs;
    if (echo) {
      echo = false;
      return true;
    }
    char text[10] = "";
    VwQueryDlgItemText(hwnd, id, sizeof text, text);
    double v = std::atof(text);
    double &scale = id == IDC_PSEGSCALE ? o.dPsegScale : o.dPSScale;
    scale = v;
    // A value in range moves only the scroll bar. Rewriting the text would disturb the typing: the
    // "0" that begins "0.5" has to be left standing. Other values go through SyncScales, which
    // clamps them and replaces the text.
    if (v >= 0 && v <= 10.0) {
      if (id == IDC_PSEGSCALE)
        VwSendDlgItemMsg(hwnd, IDC_PSEGSCROLL, SBM_SETPOS, MPFROMSHORT(101 - static_cast<int>(10 * v)), nullptr);
      else
        VwSendDlgItemMsg(hwnd, IDC_PSSCROLL, SBM_SETPOS, MPFROMSHORT(1001 - static_cast<int>(100 * v)), nullptr);
    } else {
      SyncScales(hwnd);
    }
    return true;
  }
  return false;
}

bool OptionScroll(HWND hwnd, USHORT id, USHORT cmd) {
  CaptureSettings &o = opts();
  // Up counts as more, and a page step is as large as a line step. Other scroll codes give 0 and
  // are claimed without effect.
  int dir = cmd == SB_LINEUP || cmd == SB_PAGEUP ? 1 : cmd == SB_LINEDOWN || cmd == SB_PAGEDOWN ? -1 : 0;
  if (id == IDC_NBRSCROLL) {
    if (!dir) return true;
    int n = o.fileNumber + dir;
    if (n < 0 || n > 99) return true;
    o.fileNumber = static_cast<SHORT>(n);
    setNumberScroll(hwnd);
    // Only the write-back in OptionControl is suppressed by the flag; the notification still
    // renews the name there.
    g_echoNbr = true;
    VwSetDlgItemShort(hwnd, IDC_NBRFIELD, static_cast<USHORT>(o.fileNumber), TRUE);
    return true;
  }
  if (id == IDC_PSEGSCROLL || id == IDC_PSSCROLL) {
    double &scale = id == IDC_PSEGSCROLL ? o.dPsegScale : o.dPSScale;
    // Both scales move by 0.1, although the PostScript field shows hundredths. A step past the
    // end, such as from 9.95, is left to the clamping in SyncScales.
    if (dir > 0 && scale < 10.0) scale += 0.1;
    if (dir < 0 && scale > 0.1) scale -= 0.1;
    if (dir) SyncScales(hwnd);
    return true;
  }
  return false;
}

bool OptionCommand(HWND hwnd, USHORT id) {
  CaptureSettings &o = opts();
  switch (id) {
    case IDM_DEFAULTS:
      // The settings come first, then the controls that show them, and last the enabling, which
      // depends on the new flags.
      SetDefaults(o);
      FillControls(hwnd);
      EnableControls(hwnd, true);
      return true;
    case IDM_DSIZE4:
    case IDM_DSIZE6:
    // The menu id itself is the stored setting; OptionMenuInit uses it unchanged to place the
    // check mark.
    case IDM_DSIZE8: o.sDitherSize = static_cast<SHORT>(id); return true;
    case IDM_DIAGONAL:
    case IDM_DIAMOND:
    case IDM_CIRCLE:
    case IDM_SQUARE: o.sDitherMatrix = static_cast<SHORT>(id); return true;
    case IDM_PRIOLOW:
    case IDM_PRIONORMAL: o.iPriority = static_cast<SHORT>(id); return true;
    case IDM_A4: o.bPSPaperA4 = 1; return true;
    case IDM_LETTER: o.bPSPaperA4 = 0; return true;
    case IDM_SAVEOPTS:
      // Typed text such as the path is held only by the controls until this call, so it must come
      // before the save.
      ReadControls(hwnd);
      // A failed save leaves the old file as it was: the user must not believe otherwise.
      if (!SaveSettings(o))
        VwMessageBox(HWND_DESKTOP, hwnd, "Saving Options Terminated; probably not enough disk space!", g_state.caption,
                     1, MB_CANCEL | MB_WARNING | MB_MOVEABLE);
      return true;
    case IDM_LOADOPTS:
      LoadSettings(o);
      FillControls(hwnd);
      return true;
    default: return false;
  }
}

void OptionMenuInit(HWND menu, USHORT pulldown) {
  const CaptureSettings &o = opts();
  if (pulldown == IDM_DITHER) {
    // All items of a group are cleared before the current one is checked, so no earlier mark
    // remains. This needs consecutive ids within the group.
    for (USHORT id = IDM_DIAGONAL; id <= IDM_SQUARE; ++id) VwCheckMenuItem(menu, id, FALSE);
    for (USHORT id = IDM_DSIZE4; id <= IDM_DSIZE8; ++id) VwCheckMenuItem(menu, id, FALSE);
    VwCheckMenuItem(menu, static_cast<USHORT>(o.sDitherMatrix), TRUE);
    VwCheckMenuItem(menu, static_cast<USHORT>(o.sDitherSize), TRUE);
  } else if (pulldown == IDM_PRIORITY) {
    VwCheckMenuItem(menu, IDM_PRIOLOW, FALSE);
    VwCheckMenuItem(menu, IDM_PRIONORMAL, FALSE);
    VwCheckMenuItem(menu, static_cast<USHORT>(o.iPriority), TRUE);
  } else if (pulldown == IDM_PAPER) {
    VwCheckMenuItem(menu, IDM_A4, o.bPSPaperA4 != 0);
    VwCheckMenuItem(menu, IDM_LETTER, o.bPSPaperA4 == 0);
  }
}

}  // namespace fotolux
