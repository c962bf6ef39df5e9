// Marks (a marker symbol, a label and a clock at a place) and the fonts their texts use.
// The MARK and FONT commands change the lists; the drawing thread draws them.
//
// The lists belong to this module and are only ever touched inside the process's critical
// section. Callers hand records in and get copies out, so no thread ever holds a pointer into
// a list that another thread may change: the drawing thread works on a copy taken at its
// snapshot and writes the drawn flags back by serial number afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terrion/colours.hpp"
#include "terrion/parse.hpp"
#include "tvxdefs.h"

namespace terrion {

// A label offset meaning "centred on the mark".
inline constexpr SHORT kCentred = -32768;
inline constexpr std::size_t kMaxLabel = 100;
inline constexpr std::size_t kMaxFonts = 100;
inline constexpr std::size_t kMaxFaceName = 32;
inline constexpr std::size_t kMaxFontName = 10;

struct MarkRec {
  LONG lat = 0;  // millidegrees
  LONG lon = 0;
  LONG font = 0;         // font id (1-based position in the fonts list); 0 = the default font
  LONG colour = kWhite;  // colour code of the marker symbol (DRAWCOLOR when the mark was made)
  LONG clock = kNotSet;  // seconds from UTC of the clock shown here, -86400 ... 86400
  bool drawn = false;    // drawn with both LABELS and MARKERS on since the last grid redraw
  SHORT x = 3;           // label offset right of the mark, pels, or kCentred
  SHORT y = 3;           // label offset above the mark, pels, or kCentred
  char marker = '+';     // marker symbol; a blank draws none
  std::string label;     // at most kMaxLabel characters (code page 850)
  ULONG serial = 0;      // given by AddMark; names the mark in the drawing thread's copies
};

struct FontRec {
  LONG id = 0;            // 1-based position in the list (given by AddFont)
  LONG height = 0;        // maximum baseline extent, pels
  LONG colour = kYellow;  // colour code of texts in this font
  std::string face;       // at most kMaxFaceName characters; empty for the default face
  std::string name;       // at most kMaxFontName characters
};

// --- the command side -------------------------------------------------------------------

// Appends a mark (drawn flag clear, a new serial) and counts it. False when no memory.
bool AddMark(MarkRec mark);
// Removes the last mark at exactly this latitude and longitude, uncounts it and sets the
// marks-changed flag. False when there is none.
bool DeleteMark(LONG lat, LONG lon);
LONG MarkCount();
LONG ClockMarkCount();
// A copy of the marks in list order.
std::vector<MarkRec> Marks();

// Appends a font with the next id (returned); 0 when the list holds kMaxFonts fonts or
// there is no memory.
LONG AddFont(FontRec font);
LONG FontCount();
// The id of the font of that name (without regard to case), or 0.
LONG FindFont(std::string_view name);
std::optional<FontRec> FontById(LONG id);

// Empties both lists and clears the marks-changed flag (program start).
void ClearMarksAndFonts();

// --- the drawing thread -----------------------------------------------------------------

struct MarksSnapshot {
  std::vector<MarkRec> marks;
  std::vector<FontRec> fonts;
  LONG count = 0;
  LONG clockCount = 0;
  bool changed = false;  // a mark was deleted since the last snapshot
};
// Copies both lists and the counts, and takes (clears) the marks-changed flag.
void SnapshotMarks(MarksSnapshot &out);
// Sets the drawn flag of the marks with these serials that still exist.
void SetMarksDrawn(const std::vector<ULONG> &serials);
// Clears every mark's drawn flag.
void ClearMarksDrawn();

}  // namespace terrion
