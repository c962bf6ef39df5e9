// The command language: DoCommand and its commands, the SET and QUERY items, result
// reporting.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app.hpp"
#include "terrion/colours.hpp"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/ids.h"
#include "terrion/items.hpp"
#include "terrion/marks.hpp"
#include "terrion/messages.hpp"
#include "terrion/parse.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"

namespace terrion::app {

namespace {

// The command as given, for error messages. Commands from the window thread may run while
// the command thread runs one: each thread keeps its own.
thread_local std::string t_current;

// Changes only the ASCII letters a to z, whatever the locale: "gridLon" gives "GRIDLON", and
// digits or accented letters pass through as they are. The SET item names are compared with ==, so
// they rely on this being done first.
std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Strips spaces only; a tab counts as text. For "  ab " b is 2 and e is 3, so substr takes e - b +
// 1 = 2 characters. The early return matters because a string of nothing but spaces has no first
// position to cut from.
std::string Trim(const std::string &s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Gathers the state that QueryItem needs but does not find in a settings field. Font id 0 means no
// font is chosen; then, or when the id has no record, fontName keeps its default.
ItemContext Context() {
  ItemContext c;
  c.marks = MarkCount();
  c.clockMarks = ClockMarkCount();
  c.fonts = FontCount();
  c.active = TheApp().active;
  const LONG id = CurrentSettings().currentFont;
  if (id) {
    if (auto f = FontById(id)) c.fontName = f->name;
  }
  return c;
}

// --- FONT ---------------------------------------------------------------------------------

LONG FontCommand(std::string rest) {
  // The limit is tested before any parsing, so a full table gives 4 even for a malformed command.
  // The other results are 1 for bad syntax, 2 for a name already in use, 3 when no font could be
  // made and -2 when the record could not be stored.
  if (FontCount() >= static_cast<LONG>(kMaxFonts)) {
    ReportCommandError("Too many fonts");
    return 4;
  }
  FontRec font;
  font.name = NextWord(rest);
  if (font.name.empty()) {
    ReportCommandError("No name");
    return 1;
  }
  if (font.name.size() > kMaxFontName) {
    ReportCommandError("Name too long");
    return 1;
  }
  LONG size = 12;
  // NextWord takes each word off the front of rest, so an empty word marks the end of the command.
  // SIZE and COLOR may come in either order and may repeat, the last one winning.
  for (;;) {
    std::string word = NextWord(rest);
    if (word.empty()) break;
    if (SameWord(word, "SIZE")) {
      size = ParseInteger(NextWord(rest));
      if (size == kNotSet || size < 1 || size > 100) {
        ReportCommandError("Bad size");
        return 1;
      }
    } else if (SameWord(word, "COLOR") || SameWord(word, "COLOUR")) {
      const std::string c = NextWord(rest);
      const LONG code = COLWORD(c.c_str(), kClassDrawing);
      if (code == kNotSet) {
        ReportCommandError("Bad color");
        return 1;
      }
      font.colour = code;
    } else if (SameWord(word, "FACE")) {
      // A face name may contain spaces, so it takes all the remaining text and must be the last
      // keyword. FACE with nothing after it leaves the name empty, the same as leaving FACE out.
      const std::string face = Trim(rest);
      if (face.size() > kMaxFaceName) {
        ReportCommandError("Face name too long");
        return 1;
      }
      font.face = face;
      break;
    } else {
      char text[80];
      std::snprintf(text, sizeof text, "Bad keyword '%s'", word.c_str());
      ReportCommandError(text);
      return 1;
    }
  }
  // The duplicate test comes after the parsing, so a syntax error is reported first, and before
  // the test font, so no drawing resource is made for a name that will be refused.
  if (FindFont(font.name)) {
    ReportCommandError("Font already defined");
    return 2;
  }
  App &app = TheApp();
  // Turns points, 72 to the inch, into pels at the vertical font resolution; the added 36 is half
  // of 72 and rounds to the nearest pel. Size 10 at 120 pels per inch gives (1200 + 36) / 72 = 17,
  // where the exact value is 16.67.
  font.height = (size * app.fontResY + 36) / 72;
  Diag("Font '%s': %li (%li pels) color %li \"%s\"\n", font.name.c_str(), static_cast<long>(size),
       static_cast<long>(font.height), static_cast<long>(font.colour), font.face.c_str());
  // The test font is made in the window PS, which the drawing thread and the paint code
  // use too: hold the graphics mutex while it exists.
  LONG made = 0;
  {
    const HMTX mutex = GraphicsMutex();
    if (mutex) TxRequestMutexSem(mutex, SEM_INDEFINITE_WAIT);
    FATTRS fat{};
    fat.usRecordLength = sizeof(FATTRS);
    fat.usCodePage = 850;
    std::snprintf(fat.szFacename, sizeof fat.szFacename, "%s", font.face.c_str());
    fat.lMaxBaselineExt = font.height;
    // An outline font is asked for only when a face is named; with no name the choice is left to
    // the system's matching.
    if (!font.face.empty()) fat.fsFontUse = FATTR_FONTUSE_OUTLINE;
    // One more than the number of defined fonts, so the trial id differs from the ids 1 to
    // FontCount().
    const LONG id = FontCount() + 1;
    // The font is made only to prove that it can be, and its id is released at once; what is kept
    // is the FontRec added below. With no window PS made stays 0, and the command ends with 3 as
    // if the font did not exist.
    made = app.windowPs ? VgCreateLogFont(app.windowPs, nullptr, id, &fat) : 0;
    Diag("RC from GCLF: %li\n", static_cast<long>(made));
    if (made) VgDeleteSetId(app.windowPs, id);
    if (mutex) TxReleaseMutexSem(mutex);
  }
  if (!made) {
    ReportCommandError("Unable to find font");
    return 3;
  }
  if (!AddFont(font)) {
    ReportCommandError("No memory available");
    return -2;
  }
  return 0;
}

// --- MARK ---------------------------------------------------------------------------------

LONG MarkCommand(std::string rest) {
  // Latitude and longitude come first and are required. Latitude has a second range test here,
  // with both poles allowed, while longitude relies on the limit given to ParseAngle.
  const LONG lat = ParseAngle(NextWord(rest), kLatitudeLimit);
  if (lat == kNotSet || lat > 90000 || lat < -90000) {
    ReportCommandError("Invalid latitude");
    return 1;
  }
  const LONG lon = ParseAngle(NextWord(rest), kLongitudeLimit);
  if (lon == kNotSet) {
    ReportCommandError("Invalid longitude");
    return 1;
  }
  MarkRec mark;
  mark.lat = lat;
  mark.lon = lon;
  // The current marker is only the starting value, and a MARKER keyword below replaces it for this
  // mark alone.
  mark.marker = CurrentSettings().marker;
  std::string word = NextWord(rest);
  // DELETE is recognised only directly after the longitude; later in the line it is a bad keyword.
  // Nothing may follow it, so a mistyped command is refused before any mark is removed.
  if (SameWord(word, "DELETE")) {
    if (!NextWord(rest).empty()) {
      ReportCommandError("Junk");
      return 1;
    }
    if (!DeleteMark(lat, lon)) {
      ReportCommandError("Unmatched lat/lon");
      return 2;
    }
    return 0;
  }
  for (; !word.empty(); word = NextWord(rest)) {
    if (SameWord(word, "LABEL")) {
      // The label is all the text left after the keyword, so LABEL has to come last: words such as
      // CLOCK after it become part of the label. An overlong label is refused, not cut.
      if (rest.size() > kMaxLabel) {
        ReportCommandError("Text too long");
        return 1;
      }
      mark.label = rest;
      break;
    }
    if (SameWord(word, "CLOCK")) {
      const LONG v = ParseInteger(NextWord(rest));
      if (v == kNotSet || v > 86400 || v < -86400) {
        ReportCommandError("Bad clock value");
        return 1;
      }
      mark.clock = v;
    } else if (SameWord(word, "X") || SameWord(word, "Y")) {
      const bool x = SameWord(word, "X");
      const std::string v = NextWord(rest);
      // Filled either with the centring value or with a number from -1000 to 1000, which always
      // fits a SHORT, so the cast below loses nothing.
      SHORT value;
      if (SameWord(v, "CENTER") || SameWord(v, "CENTRE")) {
        value = kCentred;
      } else {
        const LONG n = ParseInteger(v);
        if (n == kNotSet || n > 1000 || n < -1000) {
          ReportCommandError(x ? "Bad X value" : "Bad Y value");
          return 1;
        }
        value = static_cast<SHORT>(n);
      }
      (x ? mark.x : mark.y) = value;
    } else if (SameWord(word, "MARKER")) {
      const std::string v = NextWord(rest);
      if (SameWord(v, "OFF")) {
        // A blank stands for no marker, the same value that SET MARKER OFF stores in the settings.
        mark.marker = ' ';
      } else if (v.size() == 1) {
        mark.marker = v[0];
      } else {
        ReportCommandError("MARKER must be one character");
        return 1;
      }
    } else {
      char text[80];
      std::snprintf(text, sizeof text, "Bad keyword '%s'", word.c_str());
      ReportCommandError(text);
      return 1;
    }
  }
  // Font and colour have no keyword in MARK; they come from the settings in force when the command
  // runs. To give marks different fonts, SET FONT has to come before each MARK.
  mark.font = CurrentSettings().currentFont;
  mark.colour = CurrentSettings().drawColour;
  if (!AddMark(mark)) {
    ReportCommandError("No memory available");
    return -2;
  }
  return 0;
}

// --- WAIT ---------------------------------------------------------------------------------

LONG WaitCommand(std::string rest) {
  // Returns at the first of three events: the requested redraw is finished, the time is reached,
  // or the user breaks in. The words may come in any order, and REDRAW may be combined with times.
  bool redraw = false;
  LONG relative = kNotSet, absolute = kNotSet;
  for (std::string word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    if (SameWord(word, "REDRAW")) {
      redraw = true;
      continue;
    }
    if (word[0] == '-') {
      ReportCommandError("Negative time");
      return 2;
    }
    const bool plus = word[0] == '+';
    const LONG t = ParseTime(word);
    if (t == kNotSet) {
      ReportCommandError("Invalid time");
      return 2;
    }
    // The reference picks the variable for this kind of time, so one test serves both. Two
    // relative times of 60 and 10 leave 10 in the slot.
    LONG &slot = plus ? relative : absolute;
    if (slot == kNotSet || t < slot) slot = t;
  }
  if (absolute != kNotSet) {
    DATETIME dt{};
    TxGetDateTime(&dt);
    const LONG now = dt.hours * 3600 + dt.minutes * 60 + dt.seconds;
    LONG wait = absolute - now;
    // A time of day already past means tomorrow. At 23:59:00, which is 86340, a wait for 00:01:00,
    // which is 60, gives -86280, and adding 86400 makes it 120 seconds.
    if (wait < 0) wait += 86400;
    Diag("Absolute time now +%li seconds\n", static_cast<long>(wait));
    // From here on an absolute time is just another relative one, and the shorter of the two is
    // used.
    if (relative == kNotSet || wait < relative) relative = wait;
  }
  if (redraw) RequestRedraw();
  // With neither a time nor REDRAW there is nothing to wait for, and the loop below would end only
  // on a halt.
  if (relative == kNotSet && !redraw) return 0;
  const long long deadline = ClockSeconds() + (relative == kNotSet ? 0 : relative);
  // A redraw may finish quickly, so polling starts at 30 ms; a plain time wait starts at 1000 ms.
  ULONG interval = redraw ? 30 : 1000;
  for (;;) {
    // The halt flag is looked at only between sleeps, so a break can take up to one interval to be
    // noticed. It still returns 0, not an error.
    if (TheApp().halt) {
      Diag("WAIT cancelled by Break\n");
      return 0;
    }
    if (redraw && !Drawing()) return 0;
    if (relative != kNotSet && ClockSeconds() >= deadline) return 0;
    TxSleep(interval);
    // Each sleep is about a thirtieth longer than the last, up to 2000 ms, so long waits cost
    // little. Integer division still makes progress from the start: 30 * 31 / 30 = 31, then 31 *
    // 31 / 30 = 32.
    interval = interval * 31 / 30;
    if (interval > 2000) interval = 2000;
  }
}

// --- SET ----------------------------------------------------------------------------------

// ON, OFF or INVERT applied to a switch; false after reporting a bad value.
bool SwitchValue(const std::string &value, const std::string &item, bool current, bool &out) {
  // On a bad value out is left untouched, so callers must return without reading it; they pass an
  // uninitialised bool.
  if (SameWord(value, "ON")) {
    out = true;
  } else if (SameWord(value, "OFF")) {
    out = false;
  } else if (SameWord(value, "INVERT")) {
    out = !current;
  } else {
    ReportResult("'%s' should be ON, OFF, or INVERT for SET %s", value.c_str(), item.c_str());
    return false;
  }
  return true;
}

void NotValid(const std::string &value, const std::string &item) {
  ReportResult("'%s' is not valid for SET %s", value.c_str(), item.c_str());
}

// Changing one lighting switch can change the other two, so all three menu items are set again
// from the settings.
void SyncLighting() {
  const Settings &s = CurrentSettings();
  CheckMenuItem(IDM_SUNLIGHT, s.sunlight);
  CheckMenuItem(IDM_SPACE, s.space);
  CheckMenuItem(IDM_STARLIGHT, s.starlight);
}

// SET TITLE: the rest of the line, cut to 50 characters, for the frame and its switch entry.
LONG setTitle(const std::string &rest) {
  std::string title = rest.substr(0, 50);
  // The title is stored before the test for a frame, so it is kept even when there is no window to
  // show it yet.
  CurrentSettings().title = title;
  App &app = TheApp();
  if (!app.frame) return 0;
  if (!VwSetWindowText(app.frame, title.c_str())) Diag("Bad WSetWText\n");
  // The old switch entry is removed before the new one is added, so the frame does not end up
  // listed twice. If the add fails the handle is 0, and the next SET TITLE skips the removal.
  if (app.switchEntry) VwRemoveSwitchEntry(app.switchEntry);
  SWCNTRL sw{};
  sw.hwnd = app.frame;
  sw.idProcess = TxQueryProcessId();
  sw.uchVisibility = SWL_VISIBLE;
  sw.fbJump = SWL_JUMPABLE;
  std::snprintf(sw.szSwtitle, sizeof sw.szSwtitle, "%s", title.c_str());
  app.switchEntry = VwAddSwitchEntry(&sw);
  if (!app.switchEntry) Diag("Bad add switch\n");
  return 0;
}

// SET FONT [name]: a font defined by FONT, or none.
LONG setFont(const std::string &item, std::string rest) {
  // SetItem hands over the whole rest of the line, so this method does its own test for extra
  // words. A missing name is not an error here: it selects no font, id 0.
  const std::string name = NextWord(rest);
  if (!Trim(rest).empty()) {
    ReportResult("'%s' junk found on SET %s", Trim(rest).c_str(), item.c_str());
    return 4;
  }
  if (name.empty()) {
    CurrentSettings().currentFont = 0;
    return 0;
  }
  const LONG id = FindFont(name);
  if (!id) {
    ReportResult("Font '%s' not found for SET %s", name.c_str(), item.c_str());
    return 1;
  }
  CurrentSettings().currentFont = id;
  return 0;
}

// The switches that are settings and nothing more, and those with a menu item checked.
struct Switch {
  // Must be in capitals, because SetItem compares it with the upper-cased item by ==.
  const char *name;
  // A pointer to a member lets setSwitch read and write any bool of Settings, so a plain switch
  // needs only a row in the table and no code.
  bool Settings::*field;
  USHORT menuId;  // 0: none
};
constexpr Switch kSwitches[] = {{"MARKERS", &Settings::markers, 0},
                                {"LABELS", &Settings::labels, 0},
                                {"CLOCKS", &Settings::clocks, 0},
                                {"CLOCKCIVIL", &Settings::clockCivil, 0},
                                {"CLOCKDAY", &Settings::clockDay, 0},
                                {"DIAG", &Settings::diag, 0},
                                {"DIAGMSG", &Settings::diagMsg, 0},
                                {"TEST", &Settings::test, 0},
                                {"ERRORBOX", &Settings::errorBox, 0},
                                {"SHOWDRAW", &Settings::showDraw, 0},
                                {"GRIDPOLAR", &Settings::gridPolar, IDM_POLAR},
                                {"GRIDTROPIC", &Settings::gridTropic, IDM_TROPIC},
                                {"SHADING", &Settings::shading, IDM_SHADING}};

LONG setSwitch(const Switch &sw, const std::string &item, const std::string &value) {
  Settings &s = CurrentSettings();
  bool v;
  // The current value is passed in for INVERT. It returns 3 on a bad value, the code the other SET
  // items also use for most bad values, before the setting or the menu is touched.
  if (!SwitchValue(value, item, s.*sw.field, v)) return 3;
  s.*sw.field = v;
  if (sw.menuId) CheckMenuItem(sw.menuId, v);
  return 0;
}

// SUNLIGHT, SPACE and STARLIGHT need a time zone; space needs sunlight and starlight space.
LONG setLighting(const std::string &item, const std::string &value) {
  Settings &s = CurrentSettings();
  // Anything other than SUNLIGHT or SPACE falls through to starlight, so only the three lighting
  // items may be routed here.
  bool &field = item == "SUNLIGHT" ? s.sunlight : item == "SPACE" ? s.space : s.starlight;
  bool v;
  if (!SwitchValue(value, item, field, v)) return 3;
  // Tested after the value, so a bad value gives 3 even with no time zone. Without a zone the
  // result is -1, no message is reported here and no switch changes.
  if (!s.HasTimeZone()) return -1;
  if (item == "SUNLIGHT") {
    s.sunlight = v;
    // Turning a switch off clears those that depend on it, and turning one on sets those it
    // depends on. With all three on, SPACE OFF leaves sunlight on and clears starlight; from all
    // off, STARLIGHT ON sets all three.
    if (!v) s.space = s.starlight = false;
  } else if (item == "SPACE") {
    s.space = v;
    if (v)
      s.sunlight = true;
    else
      s.starlight = false;
  } else {
    s.starlight = v;
    if (v) s.sunlight = s.space = true;
  }
  SyncLighting();
  return 0;
}

// IDLEDRAW: the drawing thread runs at idle priority.
LONG setIdleDraw(const std::string &item, const std::string &value) {
  Settings &s = CurrentSettings();
  bool v;
  if (!SwitchValue(value, item, s.idleDraw, v)) return 3;
  s.idleDraw = v;
  CheckMenuItem(IDM_IDLEDRAW, v);
  // With no drawing thread only the setting and the menu change, and there is no priority to set.
  if (const TID tid = DrawingThreadId())
    TxSetPriority(PRTYS_THREAD, v ? PRTYC_IDLETIME : PRTYC_REGULAR, v ? 1 : 0, tid);
  return 0;
}

// DESKTOP: the window thread switches the mode.
LONG setDesktop(const std::string &item, const std::string &value) {
  bool v;
  if (!SwitchValue(value, item, CurrentSettings().desktop, v)) return 3;
  // The setting itself is not written here: the command only posts the request, so a return of 0
  // means that it was asked for, not that the mode has changed.
  VwPostMsg(TheApp().client, v ? UM_DESKTOPON : UM_DESKTOPOFF, nullptr, nullptr);
  return 0;
}

// Apart from OFF, the value must be exactly one of the listed characters, and X keeps the case it
// was typed in. This is narrower than the MARKER keyword of MARK, which takes any single
// character.
LONG setMarker(const std::string &item, const std::string &value) {
  Settings &s = CurrentSettings();
  if (SameWord(value, "OFF")) {
    s.marker = ' ';
  } else if (value == "+" || value == "." || value == "X" || value == "x") {
    s.marker = value[0];
  } else {
    ReportResult("'%s is not valid for SET %s", value.c_str(), item.c_str());
    return 1;
  }
  return 0;
}

LONG setMargin(const std::string &item, const std::string &value) {
  const LONG v = ParseDecimal(value);
  // Zero is allowed and 50000 is not. The sentinel is tested first, so a value that cannot be
  // parsed is refused whatever number kNotSet is.
  if (v == kNotSet || v < 0 || v >= 50000) {
    NotValid(value, item);
    return 3;
  }
  CurrentSettings().margin = v;
  return 0;
}

LONG setUserOffset(const std::string &item, const std::string &value) {
  const LONG v = ParseInteger(value);
  // Both limits are themselves accepted, and the offset may be negative.
  if (v == kNotSet || v > 31622400 || v < -31622400) {
    NotValid(value, item);
    return 3;
  }
  CurrentSettings().userOffset = v;
  return 0;
}

// VIEWLAT and VIEWLON.
LONG setViewAngle(const std::string &item, const std::string &value) {
  const Settings &s = CurrentSettings();
  const bool lat = item == "VIEWLAT";
  const LONG v = ParseAngle(value, lat ? kLatitudeLimit : kLongitudeLimit);
  if (v == kNotSet) {
    ReportResult("'%s' is not valid degrees for SET %s", value.c_str(), item.c_str());
    return 3;
  }
  // SetView takes both angles, so the one not named in the command is passed back unchanged from
  // the settings.
  if (lat)
    SetView(v, s.viewLon);
  else
    SetView(s.viewLat, v);
  return 0;
}

LONG setTwilightAngle(const std::string &item, const std::string &value) {
  // The sign is tested on the text, before parsing, to give a clearer message; even "-0" is
  // refused. The test for empty comes first because value may be missing.
  if (!value.empty() && value[0] == '-') {
    ReportResult("Degrees may not be negative in SET %s", item.c_str());
    return 3;
  }
  const LONG v = ParseAngle(value, 18000);
  if (v == kNotSet) {
    ReportResult("'%s' is not valid degrees for SET %s", value.c_str(), item.c_str());
    return 3;
  }
  SetTwilight(v);
  return 0;
}

// GRIDLON and GRIDLAT: the spacing of the lines in degrees (0 for none).
LONG setGridSpacing(const std::string &item, const std::string &value) {
  Settings &s = CurrentSettings();
  const bool lon = item == "GRIDLON";
  const LONG v = ParseInteger(value);
  // Only these spacings have a flag. 90 is accepted for GRIDLAT alone, so GRIDLON 90 is reported
  // as not valid.
  const bool ok = v == 0 || v == 10 || v == 15 || v == 30 || (!lon && v == 90);
  if (v == kNotSet || !ok) {
    NotValid(value, item);
    return 3;
  }
  if (lon) {
    // Every flag of the group is written, so at most one is on. GRIDLAT 15 sets lat15 and clears
    // the other three, and 0 clears them all.
    s.lon10 = v == 10;
    s.lon15 = v == 15;
    s.lon30 = v == 30;
  } else {
    s.lat10 = v == 10;
    s.lat15 = v == 15;
    s.lat30 = v == 30;
    s.lat90 = v == 90;
  }
  SyncGridMenu();
  return 0;
}

LONG setRefreshTime(const std::string &item, const std::string &value) {
  const LONG v = ParseInteger(value);
  // Zero and 86400 are both accepted.
  if (v == kNotSet || v < 0 || v > 86400) {
    ReportResult("'%s' is not a valid time for SET %s", value.c_str(), item.c_str());
    return 3;
  }
  SetRefresh(v);
  return 0;
}

// The items with a rule of their own.
struct Special {
  const char *name;
  // All handlers share this signature and receive the item name, so one function can serve several
  // items and tell them apart by it.
  LONG (*set)(const std::string &item, const std::string &value);
};
constexpr Special kSpecials[] = {
    {"SUNLIGHT", setLighting},   {"SPACE", setLighting},         {"STARLIGHT", setLighting},
    {"IDLEDRAW", setIdleDraw},   {"DESKTOP", setDesktop},        {"MARKER", setMarker},
    {"MARGIN", setMargin},       {"USEROFFSET", setUserOffset},  {"VIEWLAT", setViewAngle},
    {"VIEWLON", setViewAngle},   {"TWILIGHT", setTwilightAngle}, {"GRIDLON", setGridSpacing},
    {"GRIDLAT", setGridSpacing}, {"REFRESH", setRefreshTime}};

// The colours, each under both spellings; DRAWCOLOUR is only a setting.
struct Colour {
  const char *name;
  int colourClass;
  // Null means that the colour is only stored as the drawing colour; setColour tests for it before
  // calling.
  void (*set)(LONG);
};
constexpr Colour kColours[] = {
    {"GRIDCOLOR", kClassDrawing, SetGridColour},     {"GRIDCOLOUR", kClassDrawing, SetGridColour},
    {"BACKCOLOR", kClassBackground, SetBackColour},  {"BACKCOLOUR", kClassBackground, SetBackColour},
    {"LANDCOLOR", kClassLandWater, SetLandColour},   {"LANDCOLOUR", kClassLandWater, SetLandColour},
    {"WATERCOLOR", kClassLandWater, SetWaterColour}, {"WATERCOLOUR", kClassLandWater, SetWaterColour},
    {"DRAWCOLOR", kClassDrawing, nullptr},           {"DRAWCOLOUR", kClassDrawing, nullptr}};

LONG setColour(const Colour &c, const std::string &item, const std::string &value) {
  // The class decides which colour words are accepted, so the same word may be valid for one item
  // and refused for another.
  const LONG code = COLWORD(value.c_str(), c.colourClass);
  if (code == kNotSet) {
    NotValid(value, item);
    return 3;
  }
  if (c.set)
    c.set(code);
  else
    CurrentSettings().drawColour = code;
  return 0;
}

LONG SetItem(std::string rest) {
  // Results are 1 for an unknown item, 2 for no item and 4 for extra words; the item handlers
  // supply the rest.
  const std::string item = Upper(NextWord(rest));
  if (item.empty()) {
    ReportResult("No item given.  Try 'SET item value'");
    return 2;
  }
  // TITLE and FONT are handled before the value is split off, because a title may hold several
  // words and FONT may have no value at all.
  if (item == "TITLE") return setTitle(rest);
  if (item == "FONT") return setFont(item, rest);
  const std::string value = NextWord(rest);
  const std::string junk = Trim(rest);
  if (!junk.empty()) {
    ReportResult("'%s' junk found on SET %s", junk.c_str(), item.c_str());
    return 4;
  }
  // The three tables are searched in turn and the first match ends the search, so an item name
  // must appear in only one of them. Extra words have already been refused for all of these items.
  for (const auto &sw : kSwitches)
    if (item == sw.name) return setSwitch(sw, item, value);
  for (const auto &sp : kSpecials)
    if (item == sp.name) return sp.set(item, value);
  for (const auto &c : kColours)
    if (item == c.name) return setColour(c, item, value);
  ReportResult("'%s' is an unknown item for SET\n", item.c_str());
  return 1;
}

LONG QueryCommand(std::string rest) {
  std::string word = NextWord(rest);
  if (word.empty()) {
    ReportResult("No item given.  Try 'QUERY item [item]...'");
    return 2;
  }
  // Taken once before the loop, so all the items of one QUERY are answered from the same counts
  // and font name.
  const ItemContext context = Context();
  for (; !word.empty(); word = NextWord(rest)) {
    const std::string item = Upper(word);
    const auto value = QueryItem(item, context);
    if (!value) {
      ReportResult("'%s' is an unknown item for QUERY", item.c_str());
      // Stops at the first unknown item; answers for the items before it have already been
      // printed.
      return 1;
    }
    DiagPrint("%s %s\n", item.c_str(), value->c_str());
  }
  return 0;
}

}  // namespace

std::string CurrentCommand() { return t_current; }

// The arguments must match the format as for printf, since nothing checks them here. Text from the
// user belongs in an argument, never in the format, or a percent sign in it would be read as a
// conversion.
void ReportResult(const char *format, ...) {
  char text[301];
  va_list args;
  va_start(args, format);
  // Cuts the message to 300 characters and always ends it with a null, so a long command cannot
  // overrun the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (CurrentSettings().errorBox) {
    VwMessageBox(HWND_DESKTOP, TheApp().client, text, "Terrion command result", 0,
                 MB_MOVEABLE | MB_WARNING | MB_CANCEL);
  } else {
    DiagPrint("=> %s\n", text);
  }
}

// Adds the text of the command this thread last started, so the command functions pass only the
// reason. It depends on DoCommand having set t_current.
void ReportCommandError(const char *text) { ReportResult("Error: %s in '%s'", text, t_current.c_str()); }

// Entry point for a command line, which must not be null. The command word is matched in turn and
// the result of its function is passed back; 0 means done, and also an empty command or one
// skipped by a halt.
LONG DoCommand(const char *textIn) {
  App &app = TheApp();
  // While halt is set, each command is skipped and counts as successful, so t_current keeps the
  // earlier command.
  if (app.halt) {
    Diag("Halted '%s'\n", textIn);
    return 0;
  }
  std::string text(textIn);
  // Has to be set before any command runs, because ReportCommandError quotes it.
  t_current = text;
  Diag(">> '%s'\n", textIn);
  std::string rest = text;
  const std::string command = NextWord(rest);
  if (command.empty()) return 0;
  if (SameWord(command, "FONT")) return FontCommand(rest);
  if (SameWord(command, "MARK")) return MarkCommand(rest);
  if (SameWord(command, "EXTRACT")) return Extract(rest.c_str());
  if (SameWord(command, "SET")) return SetItem(rest);
  if (SameWord(command, "Q") || SameWord(command, "QUERY")) return QueryCommand(rest);
  if (SameWord(command, "REDRAW")) {
    const std::string word = NextWord(rest);
    if (SameWord(word, "ALL")) {
      RedrawEverything();
    } else if (!word.empty()) {
      // An unknown word after REDRAW returns before the message is posted, so nothing is redrawn.
      // REDRAW ALL, in contrast, does its extra work and then posts the same message as plain
      // REDRAW.
      return 2;
    }
    VwPostMsg(app.client, UM_REDRAW, nullptr, nullptr);
    return 0;
  }
  if (SameWord(command, "MACRO")) {
    std::string name = NextWord(rest);
    if (name.empty()) return -3;
    // The name is completed before the call, and whatever follows it on the line goes to the macro
    // as its arguments.
    AddExtension(name, "trn");
    return RunMacro(name.c_str(), rest.c_str());
  }
  if (SameWord(command, "MESSAGE")) {
    VwMessageBox(HWND_DESKTOP, app.client, rest.c_str(), "Terrion message", 0, MB_MOVEABLE | MB_OK);
    return 0;
  }
  if (SameWord(command, "TEST")) {
    // Flips the same setting that SET TEST changes, without needing a value.
    CurrentSettings().test = !CurrentSettings().test;
    return 0;
  }
  if (SameWord(command, "WAIT")) return WaitCommand(rest);
  if (SameWord(command, "CLOSE")) {
    VwPostMsg(app.client, WM_CLOSE, nullptr, nullptr);
    return 0;
  }
  // Quotes the whole command, not just its first word.
  ReportResult("Command '%s' is unknown", text.c_str());
  return -1;
}

}  // namespace terrion::app
