/*
 * Holds the lists of marks and fonts, with a CriticalSection held around each access. The drawing
 * side works on a copy from SnapshotMarks and reports back by serial through SetMarksDrawn, so
 * marks can come and go while it draws. DeleteMark sets the changed flag, which tells the next
 * snapshot that a mark has gone.
 */
#include "terrion/marks.hpp"

#include <algorithm>
#include <new>

#include "terrion/settings.hpp"

namespace terrion {

namespace {

struct Lists {
  std::vector<MarkRec> marks;  // creation order
  std::vector<FontRec> fonts;  // id order
  LONG clockMarks = 0;
  bool changed = false;
  ULONG nextSerial = 1;
};

Lists &L() {
  static Lists lists;
  return lists;
}

}  // namespace

bool AddMark(MarkRec mark) {
  if (mark.label.size() > kMaxLabel) mark.label.resize(kMaxLabel);
  mark.drawn = false;
  CriticalSection hold;
  Lists &l = L();
  // Used up even if the insertion fails; SetMarksDrawn needs rising serials, not unbroken ones.
  mark.serial = l.nextSerial++;
  const bool clock = mark.clock != kNotSet;
  try {
    l.marks.push_back(std::move(mark));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (clock) ++l.clockMarks;
  return true;
}

bool DeleteMark(LONG lat, LONG lon) {
  CriticalSection hold;
  Lists &l = L();
  // Searches backwards, so of several marks at one place the newest goes first.
  auto last =
      std::find_if(l.marks.rbegin(), l.marks.rend(), [&](const MarkRec &m) { return m.lat == lat && m.lon == lon; });
  if (last == l.marks.rend()) return false;
  if (last->clock != kNotSet) --l.clockMarks;
  // base() of a reverse iterator points one element past it, so stepping on once first gives the
  // mark itself.
  l.marks.erase(std::next(last).base());
  l.changed = true;
  return true;
}

LONG MarkCount() {
  CriticalSection hold;
  return static_cast<LONG>(L().marks.size());
}

LONG ClockMarkCount() {
  CriticalSection hold;
  return L().clockMarks;
}

std::vector<MarkRec> Marks() {
  CriticalSection hold;
  return L().marks;
}

LONG AddFont(FontRec font) {
  if (font.face.size() > kMaxFaceName) font.face.resize(kMaxFaceName);
  if (font.name.size() > kMaxFontName) font.name.resize(kMaxFontName);
  CriticalSection hold;
  Lists &l = L();
  if (l.fonts.size() >= kMaxFonts) return 0;
  // The id is the position plus one, which FontById relies on; 0 stays free to mean failure or no
  // font.
  font.id = static_cast<LONG>(l.fonts.size()) + 1;
  try {
    l.fonts.push_back(std::move(font));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return l.fonts.back().id;
}

LONG FontCount() {
  CriticalSection hold;
  return static_cast<LONG>(L().fonts.size());
}

LONG FindFont(std::string_view name) {
  CriticalSection hold;
  for (const FontRec &f : L().fonts)
    if (SameWord(f.name, name)) return f.id;
  return 0;
}

std::optional<FontRec> FontById(LONG id) {
  CriticalSection hold;
  const auto &fonts = L().fonts;
  if (id < 1 || static_cast<std::size_t>(id) > fonts.size()) return std::nullopt;
  return fonts[static_cast<std::size_t>(id) - 1];
}

void ClearMarksAndFonts() {
  CriticalSection hold;
  Lists &l = L();
  // nextSerial is not reset, so serials from an earlier snapshot cannot match a mark added later.
  l.marks.clear();
  l.fonts.clear();
  l.clockMarks = 0;
  l.changed = false;
}

void SnapshotMarks(MarksSnapshot &out) {
  CriticalSection hold;
  Lists &l = L();
  out.marks = l.marks;
  out.fonts = l.fonts;
  out.count = static_cast<LONG>(l.marks.size());
  out.clockCount = l.clockMarks;
  out.changed = l.changed;
  // Cleared within the same hold as the copy, so a deletion is reported to one snapshot and none
  // is lost in between.
  l.changed = false;
}

void SetMarksDrawn(const std::vector<ULONG> &serials) {
  if (serials.empty()) return;
  CriticalSection hold;
  // Both sequences ascend: marks are appended with rising serials and the drawing thread
  // walks its copy in list order.
  auto s = serials.begin();
  // With serials 2 and 5 against marks 1, 3 and 5, the 2 belongs to a deleted mark and is passed
  // over at 3.
  for (MarkRec &m : L().marks) {
    while (s != serials.end() && *s < m.serial) ++s;
    if (s == serials.end()) break;
    if (*s == m.serial) m.drawn = true;
  }
}

void ClearMarksDrawn() {
  CriticalSection hold;
  for (MarkRec &m : L().marks) m.drawn = false;
}

}  // namespace terrion
