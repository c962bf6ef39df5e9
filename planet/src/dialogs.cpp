// The dialogs. The options dialog edits the stored settings, shows the triangles and
// degrees that follow from them and the memory the worker will need, checks the values,
// warns before a setting that needs more than 5 MB and hands the new settings to the
// worker. The About box leaves everything to the default dialog processing.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "globe/estimate.hpp"
#include "globe/globe.hpp"
#include "globe/ids.h"

namespace {

// Spin buttons with their limits, and the names the range check uses, in checking order.
struct SpinField {
  ULONG id;
  SettingRange range;
  const char *name;
};
constexpr SpinField kChecked[] = {
    {IDC_DEPTH, kDepthRange, "Recursion Depth"},         {IDC_SECONDS, kGenerateSecondsRange, "Generation Time"},
    {IDC_NORTHSIZE, kInsetSizeRange, "North Pole Size"}, {IDC_SOUTHSIZE, kInsetSizeRange, "South Pole Size"},
    {IDC_FRAMES, kFrameCountRange, "Number Of Frames"},  {IDC_ROTSECONDS, kRotationSecondsRange, "Rotation Time"},
};

// The radio button of each generate mode; the last stands for any other value.
struct ModeButton {
  SHORT mode;
  ULONG id;
};
constexpr ModeButton kModeButtons[] = {
    {kGenerateOnce, IDC_ONCE}, {kGenerateOnClick, IDC_EVERYCLICK}, {kGenerateTimed, IDC_EVERY}};

ULONG ModeButtonOf(SHORT mode) {
  for (const ModeButton &b : kModeButtons)
    if (b.mode == mode) return b.id;
  return std::end(kModeButtons)[-1].id;
}

// The texts of the two read-only spin buttons: triangles for depths 1 to 10 and degrees
// between frames for 4 to 36 frames.
struct TextList {
  std::vector<std::string> texts;
  std::vector<const char *> pointers;
  void Add(const char *text) { texts.emplace_back(text); }
  const char *const *Array() {
    pointers.clear();
    for (const auto &t : texts) pointers.push_back(t.c_str());
    return pointers.data();
  }
};

TextList TriangleTexts() {
  TextList list;
  long triangles = 20;
  for (LONG d = kDepthRange.lower; d <= kDepthRange.upper; ++d) {
    triangles *= 4;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", triangles);
    list.Add(text);
  }
  return list;
}

TextList DegreeTexts() {
  TextList list;
  for (LONG f = kFrameCountRange.lower; f <= kFrameCountRange.upper; ++f) {
    char text[24];
    std::snprintf(text, sizeof text, "%0.3f", 360.0 / f);
    list.Add(text);
  }
  return list;
}

GlobeOptions *OptionsOf(HWND hwnd) { return static_cast<GlobeOptions *>(VwQueryWindowPtr(hwnd, QWL_USER)); }

void SetSpin(HWND hwnd, ULONG id, SettingRange range, LONG value) {
  VwSendDlgItemMsg(hwnd, id, SPBM_SETLIMITS, MPFROMLONG(range.upper), MPFROMLONG(range.lower));
  VwSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), nullptr);
}

void SetTextSpin(HWND hwnd, ULONG id, ULONG idMaster, TextList list, LONG index) {
  VwSendDlgItemMsg(hwnd, id, SPBM_SETARRAY, MPFROMP(list.Array()), MPFROMLONG(static_cast<LONG>(list.texts.size())));
  // A follower of its master: no arrows of its own.
  VwSendDlgItemMsg(hwnd, id, SPBM_SETMASTER, MPFROMLONG(static_cast<LONG>(VwWindowFromID(hwnd, idMaster))), nullptr);
  VwSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(index), nullptr);
}

// The value of a spin button: a valid typed text becomes its value; false when the text is
// not valid (*value is then the value in force before).
bool QuerySpin(HWND hwnd, ULONG id, LONG *value) {
  *value = 0;
  return VwSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(value), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID)) != nullptr;
}

LONG SpinValue(HWND hwnd, ULONG id) {
  LONG v = 0;
  QuerySpin(hwnd, id, &v);
  return v;
}

bool Checked(HWND hwnd, ULONG id) { return VwQueryButtonCheckstate(hwnd, id) != 0; }

// The mode of the first checked radio button (the last mode when none is).
SHORT CheckedMode(HWND hwnd) {
  for (const ModeButton &b : kModeButtons)
    if (Checked(hwnd, b.id)) return b.mode;
  return std::end(kModeButtons)[-1].mode;
}

// The followers of the depth and frame spin buttons show the entry of their master's value;
// while the master holds no valid value (a number being typed) they show nothing rather than
// the entry of the value before.
void ShowFollower(HWND hwnd, ULONG follower, ULONG master, SettingRange range) {
  LONG v = 0;
  if (!QuerySpin(hwnd, master, &v)) {
    VwSetDlgItemText(hwnd, follower, "");
    return;
  }
  VwSendDlgItemMsg(hwnd, follower, SPBM_SETCURRENTVALUE, MPFROMLONG(v - range.lower), nullptr);
}
void ShowTriangles(HWND hwnd) { ShowFollower(hwnd, IDC_TRIANGLES, IDC_DEPTH, kDepthRange); }
void ShowDegrees(HWND hwnd) { ShowFollower(hwnd, IDC_DEGREES, IDC_FRAMES, kFrameCountRange); }

void EnableRotation(HWND hwnd) {
  BOOL on = Checked(hwnd, IDC_ROTATE) ? TRUE : FALSE;
  for (ULONG id : {IDC_FRAMES, IDC_DEGREES, IDC_ROTSECONDS, IDC_OFFSCREEN}) VwEnableControl(hwnd, id, on);
}

// Computes the estimate for the dialog's current values and shows it.
MemoryEstimate CalcMemory(HWND hwnd) {
  GlobeOptions *o = OptionsOf(hwnd);
  RECTL client{};
  if (o) VwQueryWindowRect(o->hwndClient, &client);
  LONG frames = Checked(hwnd, IDC_ROTATE) ? SpinValue(hwnd, IDC_FRAMES) : 0;
  MemoryEstimate e =
      EstimateMemory(SpinValue(hwnd, IDC_DEPTH), frames, client.xRight, client.yTop,
                     VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
  char text[32];
  FormatMemory(e.currentBytes, text, sizeof text);
  VwSetDlgItemText(hwnd, IDC_MEMCURRENT, text);
  FormatMemory(e.maximisedBytes, text, sizeof text);
  VwSetDlgItemText(hwnd, IDC_MEMMAX, text);
  return e;
}

void Initialise(HWND hwnd, GlobeOptions *o) {
  VwSetWindowPtr(hwnd, QWL_USER, o);
  VwCenterDlg(hwnd);
  const GlobeSettings &s = o->settings;
  SetSpin(hwnd, IDC_DEPTH, kDepthRange, s.recursionDepth);
  SetSpin(hwnd, IDC_SECONDS, kGenerateSecondsRange, s.generateSeconds);
  SetSpin(hwnd, IDC_NORTHSIZE, kInsetSizeRange, s.northSize);
  SetSpin(hwnd, IDC_SOUTHSIZE, kInsetSizeRange, s.southSize);
  SetSpin(hwnd, IDC_FRAMES, kFrameCountRange, s.frameCount);
  SetSpin(hwnd, IDC_ROTSECONDS, kRotationSecondsRange, s.rotationSeconds);
  SetTextSpin(hwnd, IDC_TRIANGLES, IDC_DEPTH, TriangleTexts(), s.recursionDepth - kDepthRange.lower);
  SetTextSpin(hwnd, IDC_DEGREES, IDC_FRAMES, DegreeTexts(), s.frameCount - kFrameCountRange.lower);

  const ULONG mode = ModeButtonOf(s.generateMode);
  VwCheckButton(hwnd, mode, 1);
  VwEnableControl(hwnd, IDC_SECONDS, mode == IDC_EVERY);
  VwCheckButton(hwnd, IDC_NORTH, s.northInset ? 1 : 0);
  VwEnableControl(hwnd, IDC_NORTHSIZE, s.northInset ? TRUE : FALSE);
  VwCheckButton(hwnd, IDC_SOUTH, s.southInset ? 1 : 0);
  VwEnableControl(hwnd, IDC_SOUTHSIZE, s.southInset ? TRUE : FALSE);
  VwCheckButton(hwnd, IDC_ROTATE, s.rotate ? 1 : 0);
  EnableRotation(hwnd);
  VwCheckButton(hwnd, IDC_OFFSCREEN, s.offscreenOnly ? 1 : 0);
  VwSendMsg(hwnd, UM_CALCMEMORY, nullptr, nullptr);
}

void Control(HWND hwnd, USHORT id, USHORT code) {
  switch (id) {
    case IDC_DEPTH:
      if (code == SPBN_CHANGE) {
        ShowTriangles(hwnd);
        VwSendMsg(hwnd, UM_CALCMEMORY, nullptr, nullptr);
      }
      break;
    case IDC_FRAMES:
      if (code == SPBN_CHANGE) {
        ShowDegrees(hwnd);
        VwSendMsg(hwnd, UM_CALCMEMORY, nullptr, nullptr);
      }
      break;
    // The followers cannot be spun themselves: they go back to what their master says.
    case IDC_TRIANGLES:
      if (code == SPBN_UPARROW || code == SPBN_DOWNARROW) ShowTriangles(hwnd);
      break;
    case IDC_DEGREES:
      if (code == SPBN_UPARROW || code == SPBN_DOWNARROW) ShowDegrees(hwnd);
      break;
    case IDC_ONCE:
    case IDC_EVERYCLICK:
    case IDC_EVERY:
      if (code == BN_CLICKED) VwEnableControl(hwnd, IDC_SECONDS, id == IDC_EVERY);
      break;
    case IDC_NORTH:
    case IDC_SOUTH:
      if (code == BN_CLICKED || code == BN_DBLCLICKED)
        VwEnableControl(hwnd, id == IDC_NORTH ? IDC_NORTHSIZE : IDC_SOUTHSIZE, Checked(hwnd, id) ? TRUE : FALSE);
      break;
    case IDC_ROTATE:
      if (code == BN_CLICKED || code == BN_DBLCLICKED) {
        EnableRotation(hwnd);
        VwSendMsg(hwnd, UM_CALCMEMORY, nullptr, nullptr);
      }
      break;
    default: break;
  }
}

bool RangesValid(HWND hwnd) {
  for (const SpinField &f : kChecked) {
    LONG v = 0;
    if (QuerySpin(hwnd, f.id, &v)) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "The value in the '%s' field was out of range.\n\nYou may want to check the value.", f.name);
    VwMessageBox(HWND_DESKTOP, hwnd, text, "Option out of range.", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    VwSetFocus(HWND_DESKTOP, VwWindowFromID(hwnd, f.id));
    return false;
  }
  return true;
}

bool MemoryAccepted(HWND hwnd) {
  MemoryEstimate e = CalcMemory(hwnd);
  const char *text = nullptr;
  if (e.currentKb() > kMemoryWarningKb)
    text =
        "The memory required for the options you have picked is more than 5 MegaBytes.\n\n"
        "If you use too much memory your machine will hang!\n\n"
        "Are you sure you want to use these values?";
  else if (e.maximisedKb() > kMemoryWarningKb)
    text =
        "The memory required for the options you have picked is more than 5 MegaBytes when you maximize the "
        "Fractera window.\n\n"
        "Fractera will use less than 5 MegaBytes with the current window size, but increasing the window size "
        "will cause problems.\n\n"
        "Are you sure you want to use these values?";
  return !text || VwMessageBox(HWND_DESKTOP, hwnd, text, "Memory Use Warning", 0,
                               MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES;
}

GlobeSettings DialogSettings(HWND hwnd) {
  GlobeSettings s;
  s.recursionDepth = static_cast<SHORT>(SpinValue(hwnd, IDC_DEPTH));
  s.generateMode = CheckedMode(hwnd);
  s.generateSeconds = static_cast<SHORT>(SpinValue(hwnd, IDC_SECONDS));
  s.northInset = Checked(hwnd, IDC_NORTH) ? TRUE : FALSE;
  s.northSize = static_cast<SHORT>(SpinValue(hwnd, IDC_NORTHSIZE));
  s.southInset = Checked(hwnd, IDC_SOUTH) ? TRUE : FALSE;
  s.southSize = static_cast<SHORT>(SpinValue(hwnd, IDC_SOUTHSIZE));
  s.rotate = Checked(hwnd, IDC_ROTATE) ? TRUE : FALSE;
  s.frameCount = static_cast<SHORT>(SpinValue(hwnd, IDC_FRAMES));
  s.rotationSeconds = static_cast<SHORT>(SpinValue(hwnd, IDC_ROTSECONDS));
  s.offscreenOnly = Checked(hwnd, IDC_OFFSCREEN) ? TRUE : FALSE;
  s.msPerFrame = MsPerFrame(s.rotationSeconds, s.frameCount);
  return s;
}

void Ok(HWND hwnd) {
  GlobeOptions *o = OptionsOf(hwnd);
  if (!o || !RangesValid(hwnd) || !MemoryAccepted(hwnd)) return;
  CommitGlobeSettings(*o, DialogSettings(hwnd));
  VwDismissDlg(hwnd, DID_OK);
}

}  // namespace

MRESULT EXPENTRY OptionsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: Initialise(hwnd, static_cast<GlobeOptions *>(PVOIDFROMMP(mp2))); return nullptr;
    case WM_CONTROL: Control(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)); return nullptr;
    case UM_CALCMEMORY: CalcMemory(hwnd); return nullptr;
    case WM_COMMAND:
      switch (COMMANDMSG_CMD(mp1)) {
        case DID_OK: Ok(hwnd); return nullptr;
        case DID_CANCEL: VwDismissDlg(hwnd, DID_CANCEL); return nullptr;
        default: break;
      }
      break;
    default: break;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}
