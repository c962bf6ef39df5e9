/*
 * Answers a query for one named item with its present value as text. QueryItem compares the
 * upper-cased name with the switches, then the colours, then the single items. The values come
 * from the settings, the caller's ItemContext, the globe geometry or, for the sun, a fresh SUNPOS
 * calculation. An unknown name gives nullopt, which differs from a known item whose text is empty.
 */
#include "terrion/items.hpp"

#include <cstdio>

#include "terrion/colours.hpp"
#include "terrion/geo.hpp"
#include "terrion/parse.hpp"
#include "terrion/settings.hpp"

namespace terrion {

namespace {

std::string Decimal(long long v) { return std::to_string(v); }
std::string Switch(bool on) { return on ? "ON" : "OFF"; }
std::string OrUnknown(LONG v) { return v == kNotSet ? "UNKNOWN" : Decimal(v); }

}  // namespace

std::optional<std::string> QueryItem(std::string_view itemIn, const ItemContext &context) {
  std::string item(itemIn);
  // Changes only a to z, so the result does not depend on the locale.
  for (char &c : item)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const Settings &s = CurrentSettings();

  // Built anew on each call because it holds copies of the current values.
  const struct {
    const char *name;
    bool value;
  } switches[] = {
      {"SUNLIGHT", s.sunlight},   {"SPACE", s.space},           {"STARLIGHT", s.starlight},
      {"SHADING", s.shading},     {"GRIDPOLAR", s.gridPolar},   {"GRIDTROPIC", s.gridTropic},
      {"DESKTOP", s.desktop},     {"MARKERS", s.markers},       {"LABELS", s.labels},
      {"CLOCKS", s.clocks},       {"CLOCKCIVIL", s.clockCivil}, {"CLOCKDAY", s.clockDay},
      {"DIAG", s.diag},           {"DIAGMSG", s.diagMsg},       {"TEST", s.test},
      {"ERRORBOX", s.errorBox},   {"SHOWDRAW", s.showDraw},     {"IDLEDRAW", s.idleDraw},
      {"ACTIVE", context.active},
  };
  for (const auto &sw : switches)
    if (item == sw.name) return Switch(sw.value);

  const struct {
    const char *name;
    LONG code;
  } colours[] = {{"GRIDCOLOR", s.gridColour},   {"GRIDCOLOUR", s.gridColour}, {"BACKCOLOR", s.backColour},
                 {"BACKCOLOUR", s.backColour},  {"DRAWCOLOR", s.drawColour},  {"DRAWCOLOUR", s.drawColour},
                 {"LANDCOLOR", s.landColour},   {"LANDCOLOUR", s.landColour}, {"WATERCOLOR", s.waterColour},
                 {"WATERCOLOUR", s.waterColour}};
  for (const auto &c : colours) {
    if (item == c.name) {
      const char *name = ColourName(c.code);
      // A code missing from the name table gives an empty string, so the item still counts as
      // known.
      return std::string(name ? name : "");
    }
  }

  if (item == "MARKS") return Decimal(context.marks);
  if (item == "CLOCKMARKS") return Decimal(context.clockMarks);
  if (item == "FONTS") return Decimal(context.fonts);
  if (item == "DIAMETER") return Decimal(Geometry().diameter);
  if (item == "VERSION") return std::string("2.02");
  if (item == "VERSIONB") return std::string("32");
  if (item == "MARKER") return std::string(1, s.marker);
  if (item == "REFRESH") return Decimal(s.refresh);
  if (item == "USEROFFSET") return Decimal(s.userOffset);
  if (item == "GMTOFFSET") return OrUnknown(s.gmtOffset);
  if (item == "DAYOFFSET") return OrUnknown(s.dayOffset);
  if (item == "TITLE") return s.title;
  if (item == "ZONEABBREV") return s.zoneAbbrev;
  if (item == "FONT") return context.fontName;
  if (item == "MARGIN") return FormatThousandths(s.margin);
  if (item == "TWILIGHT") return FormatThousandths(s.twilight);
  if (item == "VIEWLAT") return FormatThousandths(s.viewLat);
  if (item == "VIEWLON") return FormatThousandths(s.viewLon);
  // Each query reads the clock again, so SUNLAT and SUNLON asked one after the other belong to
  // slightly different moments. When SUNPOS fails, lat and lon are unset, hence the early return.
  if (item == "SUNLAT" || item == "SUNLON") {
    LONG lat, lon;
    if (!SUNPOS(s.TimeOffset(), &lat, &lon)) return std::string("UNKNOWN");
    return FormatThousandths(item == "SUNLAT" ? lat : lon);
  }
  // The finest spacing wins when several are on: 10 and 30 together report 10. DrawParallels
  // chooses in the same order.
  if (item == "GRIDLAT") return Decimal(s.lat10 ? 10 : s.lat15 ? 15 : s.lat30 ? 30 : s.lat90 ? 90 : 0);
  if (item == "GRIDLON") return Decimal(s.lon10 ? 10 : s.lon15 ? 15 : s.lon30 ? 30 : 0);
  return std::nullopt;
}

}  // namespace terrion
