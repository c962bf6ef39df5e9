// Capture settings: the record, FOTOLUX.INI and the command line.
#pragma once

#include <string>
#include <vector>

#include "fotolux/ids.h"
#include "tvxdefs.h"

namespace fotolux {

// A choice is kept as the id of the control or menu item that selects it (fotolux/ids.h).
struct CaptureSettings {
  // Kept in FOTOLUX.INI (the table of its keys is in settings.cpp); these initial values
  // are the defaults.
  ULONG Sound = 1;
  ULONG MousePtr = 1;
  USHORT Partial = IDC_FULL;
  ULONG bSaveClip = 0;
  ULONG bSaveBMP = 1;
  ULONG bSavePSEG = 0;
  double dPsegScale = 2.0;
  SHORT sDitherSize = IDM_DSIZE4;
  SHORT sDitherMatrix = IDM_DIAGONAL;
  SHORT iPriority = IDM_PRIOLOW;
  ULONG bSavePS = 0;
  double dPSScale = 0.7;
  ULONG bPSFit = 0;
  SHORT iPSFormat = IDC_PSPS;
  SHORT iPSRotate = IDC_PORTRAIT;
  SHORT iPSColor = IDC_PSCOLOR;
  ULONG bPSPaperA4 = 0;
  char szOutPath[256] = "";
  char szOutName[9] = "GXGRAB00";
  ULONG bNbrFiles = 1;
  // Not kept in the file.
  ULONG psegInvert = 0;
  SHORT fileNumber = 0;
  char numberText[3] = "00";
  char userCommand[568] = "";
  LONG logoDisplayTime = -1;
  BOOL force24Bit = 0;
  BOOL startMinimized = 0;
};

// Range of the page-segment scale; values outside it are clamped wherever a scale is
// read from the file or the command line (a scale below 0.05 would make the writer's
// integer step 0).
constexpr double kPsegScaleMin = 0.1;
constexpr double kPsegScaleMax = 10.0;
// Range and default of the PostScript scale.
constexpr double kPsScaleMin = 0.01;
constexpr double kPsScaleMax = 10.0;
constexpr double kPsScaleDefault = 0.7;

// A scale within its range: outside it the nearest end; what is no number (NaN) the
// page-segment scale's lower end, or the PostScript scale's default.
double ClampPsegScale(double v);
double ClampPsScale(double v);

// Factory defaults; the output path becomes the current drive and directory. Fields set
// only by options (psegInvert, fileNumber, userCommand, ...) keep their values.
void SetDefaults(CaptureSettings &s);
// Reads FOTOLUX.INI (private profile opened by that bare name) over the record: missing
// keys leave fields unchanged; a file that does not open changes nothing.
void LoadSettings(CaptureSettings &s, const char *iniFile = "FOTOLUX.INI");
// Writes the twenty keys as one change of the file: all of them, or (when the file cannot
// be written) none. Returns false when the write failed.
bool SaveSettings(const CaptureSettings &s, const char *iniFile = "FOTOLUX.INI");
// LogoDisplayTime from the combined profile (application "GX_ControlPanel"), default -1.
LONG QueryLogoDisplayTime();
// Applies the command-line arguments (argv[1..argc-1]); each is upper-cased in place.
void ParseCommandLine(CaptureSettings &s, int argc, char **argv);
// numberText from fileNumber ("%2.2d", the number kept within 0..99), copied into
// characters 7 and 8 of the stem when numbering is on.
void FormatNumber(CaptureSettings &s);
// Next file number after a capture: only with numbering on; stays at 99 after 99.
void AdvanceFileNumber(CaptureSettings &s);

// The user command after a capture as an argument vector: its words split at blanks as
// typed, then the output base path and each output word ("BMP", "EPS", ...) as arguments
// of their own, so no blank or shell character in a path changes what runs.
std::vector<std::string> CommandArguments(const char *userCommand, const char *base,
                                          const std::vector<std::string> &words);

}  // namespace fotolux
