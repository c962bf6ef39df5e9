/*
 * Turns colour words into codes and back, and sorts a palette into per-hue ramps that map a
 * brightness to a palette index. GLOBECOL has to fill a RampRecord before GETRAMP can copy ramps
 * out of it: it collects the palette entries of each hue through Add, then lets RAMPNEAR pick the
 * closest entry for each ramp position. Words and names use two separate tables, because several
 * words may share a code but a code has one name.
 */
#include "terrion/colours.hpp"

#include <cstdlib>
#include <cstring>

#include "terrion/diag.hpp"
#include "terrion/parse.hpp"
#include "terrion/settings.hpp"

namespace terrion {

namespace {

struct ColourWord {
  const char *word;
  LONG code;
  int minClass;  // the lowest class that accepts it
};

// In the order COLWORD tests them.
const ColourWord kWords[] = {
    {"WHITE", kWhite, 0},        {"RED", kRed, 0},
    {"GREEN", kGreen, 0},        {"BLUE", kBlue, 0},
    {"PINK", kPink, 0},          {"MAGENTA", kPink, 0},
    {"CYAN", kCyan, 0},          {"TURQUOISE", kCyan, 0},
    {"YELLOW", kYellow, 0},      {"GRAY", kGray, 0},
    {"GREY", kGray, 0},          {"BLACK", kBlack, 9},
    {"DARKRED", kDarkRed, 10},   {"DARKGREEN", kDarkGreen, 10},
    {"DARKBLUE", kDarkBlue, 10}, {"PURPLE", kPurple, 10},
    {"DARKPINK", kPurple, 10},   {"DARKMAGENTA", kPurple, 10},
    {"DARKCYAN", kDarkCyan, 10}, {"DARKTURQUOISE", kDarkCyan, 10},
    {"BROWN", kBrown, 10},       {"PALEGRAY", kPaleGray, 16},
    {"PALEGREY", kPaleGray, 16},
};

struct ColourName_ {
  LONG code;
  const char *name;
};

// One name per code, so a synonym does not survive a round trip: DARKPINK becomes kPurple and
// comes back as PURPLE.
const ColourName_ kNames[] = {
    {kWhite, "WHITE"},         {kBlack, "BLACK"},       {kBlue, "BLUE"},       {kRed, "RED"},
    {kPink, "PINK"},           {kGreen, "GREEN"},       {kCyan, "CYAN"},       {kYellow, "YELLOW"},
    {kGray, "GRAY"},           {kDarkBlue, "DARKBLUE"}, {kDarkRed, "DARKRED"}, {kPurple, "PURPLE"},
    {kDarkGreen, "DARKGREEN"}, {kDarkCyan, "DARKCYAN"}, {kBrown, "BROWN"},     {kPaleGray, "PALEGRAY"},
};

// Does no bounds check. GLOBECOL calls it at most once per hue for a palette entry and caps the
// entries at kMaxPalette, which limits how far count can grow.
void Add(HueTable &table, int level, int index) {
  table.level[table.count] = static_cast<BYTE>(level);
  table.index[table.count] = static_cast<BYTE>(index);
  ++table.count;
}

}  // namespace

LONG COLWORD(const char *word, int colourClass) {
  if (!word) return kNotSet;
  for (const ColourWord &w : kWords) {
    // The first match decides. A known word above the caller's class gives kNotSet, just as an
    // unknown word does: DARKRED needs class 10, so class 9 is refused.
    if (SameWord(word, w.word)) return colourClass >= w.minClass ? w.code : kNotSet;
  }
  return kNotSet;
}

const char *ColourName(LONG code) {
  for (const ColourName_ &n : kNames)
    if (n.code == code) return n.name;
  return nullptr;
}

// The buffer must hold the longest name with its terminator, 10 bytes for DARKGREEN. An unknown
// code leaves it untouched.
void COLNAME(LONG code, char *buffer) {
  const char *name = ColourName(code);
  if (name) std::strcpy(buffer, name);
}

BYTE RAMPNEAR(int level, const HueTable &table) {
  // Larger than the difference of two byte levels, so the first entry is taken; the strict
  // comparison then keeps the earlier entry on a tie. An empty table gives index 0.
  int best = 256;
  BYTE index = 0;
  for (int k = 0; k < table.count; ++k) {
    int diff = std::abs(level - table.level[k]);
    if (diff < best) {
      best = diff;
      index = table.index[k];
    }
  }
  return index;
}

int GLOBECOL(RampRecord &record, const PaletteEntry *palette, int count) {
  record = RampRecord{};
  const Settings &s = CurrentSettings();
  if (count > kMaxPalette) {
    Diag("More than %i colours available\n", kMaxPalette);
    count = kMaxPalette;
  } else {
    Diag("%li colours available\n", static_cast<long>(count));
  }
  if (count < 0) count = 0;
  record.colours = count;

  // Black passes each hue test below, so all the tables share it as their dark end.
  bool blackSeen = false;
  for (int i = 0; i < count; ++i) {
    int r = palette[i].red, g = palette[i].green, b = palette[i].blue;
    if (g == 0 && b == 0) {
      if (r == 0) {
        if (blackSeen) continue;  // a second black enters no table
        blackSeen = true;
      }
      Add(record.hues[kHueRed], r, i);
    }
    if (g == 0 && r == 0) Add(record.hues[kHueBlue], b, i);
    // Mixed hues allow a difference below 20 and use the mean as level: red 255 with blue 241
    // enters at 248.
    if (g == 0 && std::abs(b - r) < 20) Add(record.hues[kHueMagenta], (b + r) / 2, i);
    if (r == 0 && b == 0) Add(record.hues[kHueGreen], g, i);
    if (r == 0 && std::abs(b - g) < 20) Add(record.hues[kHueCyan], (b + g) / 2, i);
    if (b == 0 && std::abs(g - r) < 20) Add(record.hues[kHueYellow], (g + r) / 2, i);
    if (r == g && g == b) Add(record.hues[kHueGray], r, i);
  }

  if (s.test && s.diag) {
    DiagPrint("Tables R,G,B,W have: %i %i %i %i\n", record.hues[kHueRed].count, record.hues[kHueGreen].count,
              record.hues[kHueBlue].count, record.hues[kHueGray].count);
    DiagPrint("Tables C,Y,P have: %i %i %i\n", record.hues[kHueCyan].count, record.hues[kHueYellow].count,
              record.hues[kHueMagenta].count);
    DiagPrint("Green table (I, CTAB, CLEV):\n");
    const HueTable &green = record.hues[kHueGreen];
    for (int k = 0; k < green.count; ++k) DiagPrint(" %i: %03i %i\n", k, green.index[k], green.level[k]);
  }

  for (int h = 0; h < kHueCount; ++h) record.steps[h] = record.hues[h].count - 1;
  for (int i = 0; i < kRampSize; ++i) {
    // Spreads positions 0 to 127 over levels 0 to 255, rounded: position 64 gives 16383 / 127 =
    // 129.
    int level = (255 * i + 63) / 127;
    for (int h = 0; h < kHueCount; ++h) record.ramp[h][i] = RAMPNEAR(level, record.hues[h]);
  }
  for (int i = 0; i < count; ++i) {
    int r = palette[i].red, g = palette[i].green, b = palette[i].blue;
    auto pure = [](int v) { return v == 0 || v == 255; };
    // Each full component adds its bit to the slot number, red 4, green 2 and blue 1, so yellow
    // goes to slot 6. A later duplicate replaces an earlier one.
    if (pure(r) && pure(g) && pure(b)) record.pure[4 * (r / 128) + 2 * (g / 128) + b / 128] = static_cast<BYTE>(i);
  }
  return 0;
}

// Writes kRampSize bytes to ramp. A code without a ramp returns false and leaves ramp and steps
// untouched.
bool GETRAMP(BYTE *ramp, int *steps, const RampRecord &record, LONG code) {
  Hue hue;
  switch (code) {
    case kBlue: hue = kHueBlue; break;
    case kRed: hue = kHueRed; break;
    case kPink: hue = kHueMagenta; break;
    case kGreen: hue = kHueGreen; break;
    case kCyan: hue = kHueCyan; break;
    case kYellow: hue = kHueYellow; break;
    case kGray:
    case kWhite: hue = kHueGray; break;
    case kBlack:
      std::memset(ramp, record.pure[0], kRampSize);
      *steps = 1;
      return true;
    default: return false;
  }
  std::memcpy(ramp, record.ramp[hue], kRampSize);
  *steps = record.steps[hue];
  return true;
}

void BuildLevelTable(BYTE *level, const PaletteEntry *palette, int count) {
  if (count > kMaxPalette) count = kMaxPalette;
  for (int i = 0; i < count; ++i) {
    // The level is the largest component, so (10, 200, 30) gives 200.
    BYTE m = palette[i].red;
    if (palette[i].green > m) m = palette[i].green;
    if (palette[i].blue > m) m = palette[i].blue;
    level[i] = m;
  }
}

}  // namespace terrion
