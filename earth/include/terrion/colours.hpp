// Colour codes, colour words and the palette ramps that shade land and water.
#pragma once

#include <cstddef>

#include "tvxdefs.h"

namespace terrion {

// The window system's standard colour indexes that the viewer names.
enum : LONG {
  kWhite = -2,
  kBlack = -1,
  kBlue = 1,
  kRed = 2,
  kPink = 3,
  kGreen = 4,
  kCyan = 5,
  kYellow = 6,
  kGray = 8,  // the platform's dark gray
  kDarkBlue = 9,
  kDarkRed = 10,
  kPurple = 11,
  kDarkGreen = 12,
  kDarkCyan = 13,
  kBrown = 14,
  kPaleGray = 15,
};

// Colour classes (second argument of COLWORD): what a setting accepts.
inline constexpr int kClassLandWater = 9;    // land and water colours
inline constexpr int kClassDrawing = 15;     // grid, draw and font colours: all but pale gray
inline constexpr int kClassBackground = 16;  // background: every colour

// The colour code of a word (any case) in a class, or kNotSet.
LONG COLWORD(const char *word, int colourClass);
// Writes the upper-case name of a code into buffer (at least 10 bytes); a code outside the
// table writes nothing.
void COLNAME(LONG code, char *buffer);
// The name of a code, or nullptr.
const char *ColourName(LONG code);

// A palette entry as the device reports it.
struct PaletteEntry {
  BYTE blue, green, red, options;
};

inline constexpr int kMaxPalette = 256;
inline constexpr int kRampSize = 128;

// The seven hue tables, in this order.
enum Hue { kHueRed, kHueGreen, kHueBlue, kHueCyan, kHueYellow, kHueMagenta, kHueGray, kHueCount };

// (level, palette index) pairs of one hue, in palette order.
struct HueTable {
  int count = 0;
  BYTE level[kMaxPalette] = {};
  BYTE index[kMaxPalette] = {};
};

// The result of GLOBECOL.
struct RampRecord {
  // Palette indexes of the pure colours, k = 4*(red is 255) + 2*(green is 255) + (blue is
  // 255); entry 0 is black.
  BYTE pure[8] = {};
  BYTE ramp[kHueCount][kRampSize] = {};  // indexed by Hue
  int steps[kHueCount] = {};             // entries of each hue table, minus 1
  int colours = 0;                       // palette entries used (at most 256)
  HueTable hues[kHueCount];
};

// Builds the hue tables, ramps and pure colours from the device's palette (count entries;
// more than 256 are cut to 256). Returns 0.
int GLOBECOL(RampRecord &record, const PaletteEntry *palette, int count);

// The palette index of the table's entry whose level is nearest (the earlier one on a
// tie); 0 for an empty table.
BYTE RAMPNEAR(int level, const HueTable &table);

// Copies the 128-entry ramp for a land or water colour: blue, red, magenta (PINK), green,
// cyan, yellow, gray (GRAY and WHITE); BLACK gives 128 pure-black entries and steps 1.
// Returns false (nothing copied) for other codes.
bool GETRAMP(BYTE *ramp, int *steps, const RampRecord &record, LONG code);

// level[i] = the largest of entry i's red, green and blue.
void BuildLevelTable(BYTE *level, const PaletteEntry *palette, int count);

}  // namespace terrion
