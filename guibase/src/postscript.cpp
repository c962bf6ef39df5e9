// The PostScript writer: a PostScript GC's file gets a header and a prolog of procedures
// when the GC is made, one or more lines per drawing-primitive code as the operations come,
// and a trailer when the GC goes. One file is open per process; lines end in a line feed.
//
// Coordinates stay the GC's portable units in the file: the prolog's x and y procedures
// scale them onto the page, which the drawing's extent (x2, y2 of the GC) fills, centred.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "zfint.hpp"

namespace zf::ps {

namespace {

// State of the one open file. Only fill styles, markers, fonts and the position are remembered
// here; colours and line attributes go straight to the file and live in the PostScript graphics
// state. Nothing here takes a lock, so calls that use it must not overlap.
struct Writer {
  bool open = false;
  bool failed = false;  // a write of the open file failed
  FILE *out = nullptr;
  uint16_t flags = 0;  // those the file was opened with
  // A page coordinate is the portable one times the scale plus the offset, in points of 1/72 inch.
  float xscale = 1.0f, xoffset = 0.0f, yscale = 1.0f, yoffset = 0.0f;
  uint16_t marker = 0, face = 0, size = 10, fill = 0;
  uint32_t table = 0;  // the installed colour table, 0 for the named colours
  // Last position in portable units. It has to be tracked here because the prolog's procedures
  // stroke or fill their paths, which leaves PostScript without a current point to continue from.
  int32_t curX = 0, curY = 0;
};

// A single static object, so each function sees the same state; open and close reset it by
// assigning a fresh Writer, which keeps references to it valid.
Writer &writer() {
  static Writer w;
  return w;
}

// Needs w.out to be set, which open does before it writes the header. A failure is only recorded,
// and stays recorded until the Writer is reset, so callers can write a whole sequence and test
// once at the end. Text from outside must be passed as an argument, not as the format, or a
// percent sign in it would be taken as a conversion.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...) {
  Writer &w = writer();
  va_list args;
  va_start(args, format);
  if (std::vfprintf(w.out, format, args) < 0) w.failed = true;
  va_end(args);
}

// The procedures, each with a dictionary of its own for its arguments; x and y convert
// portable units to page units.
constexpr const char *kProcedures =
    "/scalemovedict 2 dict def\n"
    "/scalemove { scalemovedict begin /sy exch def /sx exch def\n"
    "  sx x sy y moveto end } bind def\n"
    "/boxdict 5 dict def\n"
    "/box { boxdict begin /filled exch def /by2 exch def /bx2 exch def /by1 exch def /bx1 exch def\n"
    "  newpath bx1 x by1 y moveto bx2 x by1 y lineto bx2 x by2 y lineto bx1 x by2 y lineto closepath\n"
    "  filled {fill} {stroke} ifelse end } bind def\n"
    "/linedict 4 dict def\n"
    "/line { linedict begin /ly2 exch def /lx2 exch def /ly1 exch def /lx1 exch def\n"
    "  newpath lx1 x ly1 y moveto lx2 x ly2 y lineto stroke end } bind def\n"
    "/polylinedict 3 dict def\n"
    "/polyline { polylinedict begin /n exch def /pts exch def\n"
    "  newpath pts 0 get x pts 1 get y moveto\n"
    "  1 1 n 1 sub { /i exch def pts i 2 mul get x pts i 2 mul 1 add get y lineto } for\n"
    "  stroke end } bind def\n"
    "/horizdict 1 dict def\n"
    "/horiz { horizdict begin gsave 0.5 setlinewidth newpath\n"
    "  0 4 788 { /d exch def 0 d moveto 792 d lineto } for stroke grestore end } bind def\n"
    "/vertdict 1 dict def\n"
    "/vert { vertdict begin gsave 0.5 setlinewidth newpath\n"
    "  0 4 788 { /d exch def d 0 moveto d 792 lineto } for stroke grestore end } bind def\n"
    "/leftdiagdict 1 dict def\n"
    "/leftdiag { leftdiagdict begin gsave 0.5 setlinewidth newpath\n"
    "  0 8 784 { /d exch def 0 792 d sub moveto 792 d sub 0 lineto } for\n"
    "  8 8 792 { /d exch def d 792 moveto 792 d lineto } for stroke grestore end } bind def\n"
    "/rightdiagdict 1 dict def\n"
    "/rightdiag { rightdiagdict begin gsave 0.5 setlinewidth newpath\n"
    "  0 8 784 { /d exch def 0 d moveto 792 d sub 792 lineto } for\n"
    "  8 8 792 { /d exch def d 0 moveto 792 792 d sub lineto } for stroke grestore end } bind def\n"
    "/filltype 0 def\n"
    "/fillpolygon {\n"
    "  filltype 0 eq {stroke} if\n"
    "  filltype 1 eq {fill} if\n"
    "  filltype 2 eq {stroke horiz} if\n"
    "  filltype 3 eq {stroke vert} if\n"
    "  filltype 4 eq {stroke leftdiag} if\n"
    "  filltype 5 eq {stroke rightdiag} if } bind def\n"
    "/polygondict 3 dict def\n"
    "/polygon { polygondict begin /n exch def /pts exch def\n"
    "  gsave newpath pts 0 get x pts 1 get y moveto\n"
    "  1 1 n 1 sub { /i exch def pts i 2 mul get x pts i 2 mul 1 add get y lineto } for\n"
    "  closepath clip fillpolygon grestore end } bind def\n"
    "/curcol { currentrgbcolor setrgbcolor } bind def\n"
    "/white { 1 setgray } bind def\n"
    "/black { 0 setgray } bind def\n"
    "/blue { 0 0 1 setrgbcolor } bind def\n"
    "/red { 1 0 0 setrgbcolor } bind def\n"
    "/pink { 1 0 1 setrgbcolor } bind def\n"
    "/green { 0 1 0 setrgbcolor } bind def\n"
    "/cyan { 0 1 1 setrgbcolor } bind def\n"
    "/yellow { 1 1 0 setrgbcolor } bind def\n"
    "/mcross { newpath scalemove -4 4 rmoveto 8 -8 rlineto -8 0 rmoveto 8 8 rlineto stroke } bind def\n"
    "/mplus { newpath scalemove 0 4 rmoveto 0 -8 rlineto -4 4 rmoveto 8 0 rlineto stroke } bind def\n"
    "/mdiamond { newpath scalemove 0 4 rmoveto -4 -4 rlineto 4 -4 rlineto 4 4 rlineto -4 4 rlineto\n"
    "  stroke } bind def\n"
    "/msquare { newpath scalemove -4 4 rmoveto 0 -8 rlineto 8 0 rlineto 0 8 rlineto\n"
    "  closepath stroke } bind def\n"
    "/mstar6 { newpath scalemove 0 4 rmoveto 1 -2 rlineto 2 0 rlineto -1 -2 rlineto 1 -2 rlineto\n"
    "  -2 0 rlineto -1 -2 rlineto -1 2 rlineto -2 0 rlineto\n"
    "  1 2 rlineto -1 2 rlineto 2 0 rlineto\n"
    "  closepath curcol fill } bind def\n"
    "/mstar8 { newpath scalemove 0 4 rmoveto 1 -2 rlineto 2 1 rlineto -1 -2 rlineto 2 -1 rlineto\n"
    "  -2 -1 rlineto 1 -2 rlineto -2 1 rlineto -1 -2 rlineto\n"
    "  -1 2 rlineto -2 -1 rlineto 1 2 rlineto -2 1 rlineto\n"
    "  2 1 rlineto -1 2 rlineto 2 -1 rlineto\n"
    "  closepath curcol fill } bind def\n"
    "/msoliddiamond { newpath scalemove 0 4 rmoveto -4 -4 rlineto 4 -4 rlineto 4 4 rlineto -4 4 rlineto\n"
    "  closepath curcol fill } bind def\n"
    "/msolidsquare { newpath scalemove -4 4 rmoveto 0 -8 rlineto 8 0 rlineto 0 8 rlineto\n"
    "  closepath curcol fill } bind def\n"
    "/mdot { newpath scalemove currentpoint 4 0 360 arc closepath curcol fill } bind def\n"
    "/mcircle { newpath scalemove 4 0 rmoveto currentpoint exch -4 add exch 4 0 360 arc\n"
    "  closepath stroke } bind def\n"
    "/mpixel { newpath scalemove currentpoint 0.5 0 360 arc closepath curcol fill } bind def\n"
    "/marker {mcross} def\n"
    "/polymarkdict 3 dict def\n"
    "/polymark { polymarkdict begin /n exch def /pts exch def\n"
    "  0 1 n 1 sub { /i exch def pts i 2 mul get pts i 2 mul 1 add get marker } for end } bind def\n"
    "/lsolid { [] 0 setdash } bind def\n"
    "/ldash { [3 3] 0 setdash } bind def\n"
    "/ldot { [1 2] 0 setdash } bind def\n"
    "/llongdash { [6 3] 0 setdash } bind def\n"
    "/ldashdot { [3 3 1 3] 0 setdash } bind def\n"
    "/ldbldot { [1 1 1 3] 0 setdash } bind def\n"
    "/ldashdbldot { [3 3 1 1 1 3] 0 setdash } bind def\n"
    "/lalternate { [1 1] 0 setdash } bind def\n"
    "/newfontdict 3 dict def\n"
    "/newfont { newfontdict begin /angle exch def /points exch def /name exch def\n"
    "  name findfont [angle cos angle sin angle sin neg angle cos 0 0] makefont\n"
    "  points scalefont setfont end } bind def\n";

// Indexed by the face number. The count of 14 is also the bound tested in operate and drawString,
// so a change in length must be made there too; index 0 is the fallback.
const char *const kFontNames[14] = {
    "/Times-Roman",         "/Symbol",     "/Courier",        "/Courier-Bold",      "/Courier-Oblique",
    "/Courier-BoldOblique", "/Helvetica",  "/Helvetica-Bold", "/Helvetica-Oblique", "/Helvetica-BoldOblique",
    "/Times-Roman",         "/Times-Bold", "/Times-Italic",   "/Times-BoldItalic"};

// The marker procedure of a kind, "" for kinds without one.
const char *markerProc(uint16_t kind) {
  static const char *const kNames[] = {"mcross", "mcross",        "mplus",        "mdiamond", "msquare", "mstar6",
                                       "mstar8", "msoliddiamond", "msolidsquare", "mdot",     "mcircle"};
  return kind < std::size(kNames) ? kNames[kind] : "";
}

// Percent signs are doubled only inside a format: "%%%%Creator" and an argument "%%Title" both
// come out with two, as the document comments need.
void header(const Writer &w) {
  say("%s\n", (w.flags & ZFPS_EPS) ? "%!PS-Adobe-1.0 EPSF-1.2" : "%!PS-Adobe-1.0");
  say("%%%%Creator: Zenfa Version %d.%d-%d\n", 1, 1, 2);
  say("%s\n", "%%Title: Zenfa PostScript Output");
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DATETIME dt{};
  TxGetDateTime(&dt);
  // The modulo and the month test keep the table indexes in range whatever the clock returns; a
  // month outside 1 to 12 prints as Jan.
  say("%s%s %s %2d %02d:%02d:%02d %d\n", "%%CreationDate: ", kDays[dt.weekday % 7],
      kMonths[(dt.month >= 1 && dt.month <= 12) ? dt.month - 1 : 0], dt.day, dt.hours, dt.minutes, dt.seconds, dt.year);
  // "(atend)" defers both values to the trailer, which has to supply them.
  say("%s\n%s\n", "%%Pages: (atend)", "%%DocumentFonts: (atend)");
  // The 468 by 648 point area that open scales into, inside a margin of 72 on a 612 by 792 sheet.
  // It holds for landscape too, since the rotation maps that layout onto the same area of the
  // sheet.
  say("%%%%BoundingBox: %d %d %d %d\n", 72, 72, 540, 720);
  say("%s\n%s\n%s\n", "%%EndComments", "%%EndProlog", "%%Page: 0 1");
  say("%s\n%s\n%s\n", "%%", "%% start of function definitions", "%%");
}

// Writes the scales as numbers into the procedures, so open must have computed them first and they
// cannot change for the rest of the file.
void prolog(const Writer &w) {
  say("%s\n", "%% functions to convert window coordinates to PS user space");
  say("/xscale {%g mul %g add} bind def\n", w.xscale, w.xoffset);
  say("/yscale {%g mul %g add} bind def\n", w.yscale, w.yoffset);
  say("%s\n%s\n%s\n", "/x {xscale} def    %% abbreviations for scaling functions", "/y {yscale} def", "%%");
  say("%s", kProcedures);
  // Rotates the coordinate system so that x runs along the 792 side: a point (x, y) lands at (612
  // - y, x) on the sheet. It must come before any drawing command.
  if (w.flags & ZFPS_LANDSCAPE) say("%s\n%s\n%s\n", "90 rotate    %% landscape mode", "0 -612 translate", "%%");
  say("%s\n%s\n%s\n", "%%", "%% start of output commands", "%%");
}

// Ends the page and gives the values the header deferred. The font list is fixed and names the
// families of kFontNames whether or not they were used.
void trailer(uint16_t flags) {
  say("%s\n%s\n%s\n", "%%", "%% end of output commands", "%%");
  // An EPS file is placed in another document, which ejects the page itself.
  if (!(flags & ZFPS_EPS)) say("showpage\n");
  say("%s\n", "%%Trailer");
  say("%s\n", "%%DocumentFonts: Times-Roman Times-Italic Times-Bold Times-BoldItalic");
  say("%s\n", "%%+Helvetica Helvetica-Oblique Helvetica-Bold Helvetica-BoldOblique");
  say("%s\n", "%%+Courier Courier-Oblique Courier-Bold Courier-BoldOblique");
  say("%s\n%s\n", "%%+Symbol", "%%Pages: 1");
}

// A colour as a command: an RGB of the installed table, else a named colour; nothing for
// ZFCLR_KEEP, ZFCLR_NONE and colours without a name.
void colour(uint16_t value) {
  // The value is unsigned in the call but read as signed below, so 65535 is colour -1. The two
  // special values are sorted out first, before a table could be asked for them.
  const Writer &w = writer();
  if (value == ZFCLR_KEEP || value == ZFCLR_NONE) return;
  if (w.table) {
    // Components run from 0 to 65535 and PostScript wants 0 to 1, so 65535 becomes 1. The RGB is
    // fixed in the file at this moment; installing another table later does not recolour what was
    // set before.
    uint32_t r = 0, g = 0, b = 0;
    colours::colourToRgb(w.table, static_cast<int16_t>(value), r, g, b);
    say("%g %g %g setrgbcolor\n", r / 65535.0, g / 65535.0, b / 65535.0);
    return;
  }
  // Colours 0 to 7 in order; -2 and -1 are white and black as well, and other values write
  // nothing, leaving the colour in force.
  static const char *const kNames[] = {"white", "blue", "red", "pink", "green", "cyan", "yellow", "black"};
  const int16_t c = static_cast<int16_t>(value);
  if (c == -2) say("white\n");
  if (c == -1) say("black\n");
  if (c >= 0 && c <= 7) say("%s\n", kNames[c]);
}

// Each attribute is handled on its own, and a value without a mapping leaves that part of the
// graphics state as it was.
void lineAttr(const ZFOPLINEATTR &b) {
  static const char *const kTypes[] = {"lsolid",    "ldot",        "ldash",  "ldashdot", "ldbldot",
                                       "llongdash", "ldashdbldot", "lsolid", nullptr,    "lalternate"};
  // Type 8 has a null entry, so it keeps the current dash pattern; the range test has to come
  // before the table is read.
  if (b.type >= 0 && b.type <= 9 && kTypes[b.type]) say("%s\n", kTypes[b.type]);
  // PostScript joins are 0 mitre, 1 round and 2 bevel; its caps below are 0 butt, 1 round and 2
  // projecting square.
  if (b.join == 1 || b.join == 2) say("2 setlinejoin\n");
  if (b.join == 3) say("1 setlinejoin\n");
  if (b.join == 4) say("0 setlinejoin\n");
  if (b.end == 1 || b.end == 2) say("0 setlinecap\n");
  if (b.end == 3) say("1 setlinecap\n");
  if (b.end == 4) say("2 setlinecap\n");
  // Width -1 keeps the current width and 0 means a width of 1. Widths are in points, not portable
  // units: x and y convert coordinates only and leave the PostScript matrix alone.
  if (b.width == -1) return;
  if (b.width == 0) {
    say("1 setlinewidth\n");
  } else {
    say("%d setlinewidth\n", b.width);
  }
}

// The points as an array closed by "] <pairs> <proc>": the opening pairs, then the rest
// (at least one), nine or ten pairs to a line. Chunked arrays hold at most 128 pairs; the
// next chunk starts again with the point that closed the one before.
void pointArray(const ZFXY *open, int openCount, const ZFXY *rest, int32_t restCount, const char *proc, bool chunked) {
  // The array is closed only on the last of the rest points, so restCount 0 would leave it open;
  // callers handle single points themselves. Example, chunked with 1 open and 199 rest points: the
  // 128th point closes the first array with count 128 and opens the second, which closes with
  // count 73. That makes 201 pairs for 200 points, the shared one counted twice.
  say("[");
  for (int i = 0; i < openCount; ++i) say("%d %d ", open[i].x, open[i].y);
  int32_t pairs = openCount;
  for (int32_t j = 0; j < restCount; ++j) {
    const ZFXY &p = rest[j];
    // Tested before the chunk limit, so a last point that falls on pair 128 ends the array
    // normally and no chunk with a lone point follows.
    if (j == restCount - 1) {
      say("%d %d] %d %s\n", p.x, p.y, pairs + 1, proc);
    } else if (chunked && pairs == 127) {
      say("%d %d] 128 %s\n", p.x, p.y, proc);
      say("[%d %d ", p.x, p.y);
      pairs = 1;
    } else {
      // pairs counts those already written, so the first break comes after the tenth pair and
      // later ones after each further nine.
      say(pairs % 9 == 0 ? "%d %d\n" : "%d %d ", p.x, p.y);
      ++pairs;
    }
  }
}

// Takes portable units, the same as the drawing operations; nothing is written to the file.
void setCur(const ZFXY &p) {
  writer().curX = p.x;
  writer().curY = p.y;
}

ZFXY cur() { return ZFXY{writer().curX, writer().curY}; }

// Polylines (start 1: from the first point, else from the current position). A single
// point from the current position is a line to it.
void polyline(int32_t start, int32_t count, const ZFXY *p) {
  // An empty or null list writes nothing and leaves the position alone.
  if (count <= 0 || !p) return;
  const ZFXY c = cur();
  // One or two points are split off because pointArray needs a point after the opening ones; this
  // case only moves the position.
  if (start == 1 && count == 1) {
    // no output
  } else if (start == 1 && count == 2) {
    say("%d %d %d %d line\n", p[0].x, p[0].y, p[1].x, p[1].y);
  } else if (start != 1 && count == 1) {
    say("%d %d %d %d line\n", c.x, c.y, p[0].x, p[0].y);
  } else if (start == 1) {
    pointArray(p, 1, p + 1, count - 1, "polyline", true);
  } else {
    // The current position becomes the first vertex, so the polyline joins on to what was drawn
    // before.
    const ZFXY open[2] = {c, p[0]};
    pointArray(open, 2, p + 1, count - 1, "polyline", true);
  }
  setCur(p[count - 1]);
}

// Polymarkers: markers at the points, and at the current position first when start is 0.
void polymarker(int32_t start, int32_t count, const ZFXY *p) {
  if (count <= 0 || !p) return;
  const Writer &w = writer();
  // Defines the procedure that polymark calls for each point, so it must precede the array. The
  // marker kind is read here, when the points are drawn, not when it was set.
  say("/marker {%s} def\n", markerProc(w.marker));
  const ZFXY c = cur();
  if (start == 1 && count == 1) {
    say("%d %d marker\n", p[0].x, p[0].y);
  } else if (start == 1) {
    pointArray(p, 1, p + 1, count - 1, "polymark", true);
  } else {
    // The current position is the opening pair, which leaves at least one rest point even when
    // count is 1.
    pointArray(&c, 1, p, count, "polymark", true);
  }
  setCur(p[count - 1]);
}

// Two points give a plain line and one point only moves the position. The position ends at the
// last vertex given, not back at the first, although the procedure closes the path.
void polygon(int32_t count, const ZFXY *p) {
  if (count <= 0 || !p) return;
  if (count == 2) {
    say("%d %d %d %d line\n", p[0].x, p[0].y, p[1].x, p[1].y);
  } else if (count > 2) {
    // The fill style reaches the file here, since setting it only stores the number; fillpolygon
    // reads filltype when the polygon is painted.
    say("/filltype %u def\n", writer().fill);
    // Not chunked: the points must form one closed path, as separate arrays would be closed,
    // clipped and filled as separate shapes.
    pointArray(p, 1, p + 1, count - 1, "polygon", false);
  }
  setCur(p[count - 1]);
}

// The interior is painted first so that it cannot cover the outline. With ZFCLR_KEEP either part
// uses the colour already in force. The outline colour stays set afterwards, and the current
// position does not move.
void box(const ZFOPBOX &b) {
  colour(b.fill);
  say("%d %d %d %d %s box\n", b.x1, b.y1, b.x2, b.y2, b.fill == ZFCLR_NONE ? "false" : "true");
  colour(b.outline);
  say("%d %d %d %d false box\n", b.x1, b.y1, b.x2, b.y2);
}

// The text box as estimated from the point size, relative to the start.
void textBox(size_t length, uint16_t angle, int32_t &x1, int32_t &y1, int32_t &x2, int32_t &y2) {
  // Sizes are in points, so dividing by the scales turns them into portable units. Example with
  // size 10, both scales 0.5 and 4 characters: at angle 0 the box is (-4, -9) to (88, 20); at
  // other angles the length runs upwards instead, giving (-4, -9) to (22, 80).
  const Writer &w = writer();
  const float s = w.size, n = static_cast<float>(length);
  // The cast cuts towards zero, so taking off 0.5 from negative values and adding it to positive
  // ones rounds to the nearest unit.
  x1 = static_cast<int32_t>(-0.2f * s / w.xscale - 0.5f);
  y1 = static_cast<int32_t>(-0.45f * s / w.yscale - 0.5f);
  if (angle == 0) {
    x2 = static_cast<int32_t>(1.1f * s * n / w.xscale + 0.5f);
    y2 = static_cast<int32_t>(1.0f * s / w.yscale + 0.5f);
  } else {
    x2 = static_cast<int32_t>(1.1f * s / w.xscale + 0.5f);
    y2 = static_cast<int32_t>(1.0f * s * n / w.yscale + 0.5f);
  }
}

// A PostScript string: backslashes and parentheses escaped.
std::string escaped(const char *text) {
  // Null gives an empty string. "a(b)" becomes "a\(b\)"; unescaped, a lone parenthesis would end
  // the string early or run it on into the following commands.
  std::string out;
  for (const char *c = text ? text : ""; *c; ++c) {
    if (*c == '\\' || *c == '(' || *c == ')') out += '\\';
    out += *c;
  }
  return out;
}

// The block is both input and output: x and y come back as the estimated end of the text, so a
// caller can draw the next string from there.
void drawString(ZFOPSTRING &b) {
  Writer &w = writer();
  // The font is selected again for every string, because loading a font only stores face and size.
  say("%s %u %u newfont\n", kFontNames[w.face < 14 ? w.face : 0], w.size, b.angle);
  say("%d %d scalemove (%s) show\n", b.x, b.y, escaped(b.text).c_str());
  int32_t x1, y1, x2, y2;
  textBox(b.text ? std::strlen(b.text) : 0, b.angle, x1, y1, x2, y2);
  w.curX = b.x;
  w.curY = b.y;
  // Angle 0 advances to the right by the estimated width; any other angle advances upwards.
  if (b.angle != 0) {
    w.curY += y2;
  } else {
    w.curX += x2;
  }
  b.x = w.curX;
  b.y = w.curY;
}

// A full turn is clipped and painted through fillpolygon, within gsave and grestore so that the
// clip and its changes do not outlast it; a part is only stroked. Neither moves the current
// position.
void arc(const ZFOPARC &b) {
  const Writer &w = writer();
  // The radius in page units: scaled by the x scale alone.
  const double radius = b.radius * static_cast<double>(w.xscale);
  if (b.start <= 0.0 && b.end >= 360.0) {
    say("gsave\n");
    // The centre goes through x and y, but the radius is already a finished number: the x
    // procedure would also add the page offset. A radius of 100 at scale 0.468 is written as 46.8.
    say("newpath %d x %d y %g 0 360 arc\n", b.x, b.y, radius);
    say("closepath clip fillpolygon grestore\n");
  } else {
    say("newpath %d x %d y %g %g %g arc stroke\n", b.x, b.y, radius, b.start, b.end);
  }
}

// Depending on the code, args is either a plain value or the address of a block. Block operations
// do nothing when it is 0, while for plain values 0 is valid, such as colour 0, and so is not
// tested.
void operate(uint16_t k, ZFPTRVAL args) {
  Writer &w = writer();
  const auto word = static_cast<uint32_t>(args);
  const bool hasBlock = args != 0;
  switch (k) {
    case ZFOP_SETLINEATTR:
      if (hasBlock) lineAttr(blockOf<ZFOPLINEATTR>(args));
      break;
    case ZFOP_SETCOLOR: colour(static_cast<uint16_t>(word)); break;
    case ZFOP_SETMARKER: w.marker = static_cast<uint16_t>(word); break;
    case ZFOP_MOVE:
      if (!hasBlock) break;
      say("%d %d scalemove\n", blockOf<ZFOPPOINT>(args).x, blockOf<ZFOPPOINT>(args).y);
      setCur(ZFXY{blockOf<ZFOPPOINT>(args).x, blockOf<ZFOPPOINT>(args).y});
      break;
    case ZFOP_MARKER:
    case ZFOP_DRAWPIXEL: {
      if (!hasBlock) break;
      const ZFOPPOINT &p = blockOf<ZFOPPOINT>(args);
      const char *proc = k == ZFOP_DRAWPIXEL ? "mpixel" : markerProc(w.marker);
      // The coordinates are written unscaled because the marker procedures begin with scalemove,
      // which applies x and y itself.
      say(*proc ? "%d %d %s\n" : "%d %d%s\n", p.x, p.y, proc);
      setCur(ZFXY{p.x, p.y});
      break;
    }
    case ZFOP_LINE: {
      if (!hasBlock) break;
      const ZFOPLINE &b = blockOf<ZFOPLINE>(args);
      // Without a start point of its own the line continues from the tracked position.
      const ZFXY from = b.hasFrom == 1 ? ZFXY{b.x1, b.y1} : cur();
      say("%d %d %d %d line\n", from.x, from.y, b.x2, b.y2);
      setCur(ZFXY{b.x2, b.y2});
      break;
    }
    case ZFOP_POLYLINE:
    case ZFOP_POLYMARKER:
    case ZFOP_POLYGON: {
      PolyArgs a;
      // Brings the different argument forms to one count and point list; when it returns false
      // nothing is drawn and the position stays.
      if (!polyArgs(k, args, a)) break;
      if (a.kind == PolyKind::Line) polyline(a.start, a.count, a.points);
      if (a.kind == PolyKind::Marker) polymarker(a.start, a.count, a.points);
      if (a.kind == PolyKind::Gon) polygon(a.count, a.points);
      break;
    }
    case ZFOP_BOX:
      if (hasBlock) box(blockOf<ZFOPBOX>(args));
      break;
    case ZFOP_LOADFONT:
      if (!hasBlock) break;
      // A face outside 0 to 13 counts as face 0.
      w.face = blockOf<ZFOPFONT>(args).face < 14 ? blockOf<ZFOPFONT>(args).face : 0;
      w.size = blockOf<ZFOPFONT>(args).size;
      break;
    case ZFOP_DRAWSTRING:
      if (hasBlock) drawString(blockOf<ZFOPSTRING>(args));
      break;
    case ZFOP_QUERYTEXTRECT: {
      if (!hasBlock) break;
      ZFOPTEXTRECT &b = blockOf<ZFOPTEXTRECT>(args);
      int32_t x1, y1, x2, y2;
      // Only fills in the block; nothing is written to the file and the position stays.
      textBox(b.text ? std::strlen(b.text) : 0, b.angle, x1, y1, x2, y2);
      // Text turned by 90 degrees stands to the left of its baseline, so the box is moved over: x
      // from -4 to 22 becomes -26 to 0. x1 has to be changed before x2 is cleared.
      if (b.angle == 90) {
        x1 -= x2;
        x2 = 0;
      }
      b.x1 = x1;
      b.y1 = y1;
      b.x2 = x2;
      b.y2 = y2;
      break;
    }
    case ZFOP_MAPRGBTOCOLOR:
    case ZFOP_MAPCOLORTORGB:
    case ZFOP_CREATECOLORTABLE:
    case ZFOP_DESTROYCOLORTABLE:
    case ZFOP_QUERYCOLORTABLE: colours::operate(k, reinterpret_cast<void *>(args), 0); break;
    case ZFOP_INSTALLCOLORTABLE:
      // Later colours are looked up in this table; 0 goes back to the named ones.
      if (hasBlock) w.table = blockOf<ZFOPCOLOR>(args).table;
      break;
    case ZFOP_SETFILLSTYLE: w.fill = static_cast<uint16_t>(word); break;
    case ZFOP_ARC:
      if (hasBlock) arc(blockOf<ZFOPARC>(args));
      break;
    case ZFOP_SPLINE: {
      if (!hasBlock) break;
      const ZFOPSPLINE &b = blockOf<ZFOPSPLINE>(args);
      // scalemove converts the start point itself, while curveto is a plain PostScript operator
      // and needs x and y applied to each of its points.
      say("newpath %d %d scalemove\n", b.x[0], b.y[0]);
      say("%d x %d y %d x %d y %d x %d y curveto stroke\n", b.x[1], b.y[1], b.x[2], b.y[2], b.x[3], b.y[3]);
      setCur(ZFXY{b.x[3], b.y[3]});
      break;
    }
    default:  // mix, the copied forms, fonts built, unloaded or freed: nothing
      break;
  }
}

}  // namespace

// Returns 0 on success, 1 without an orientation flag, 2 for a bad size or extent, 3 for a missing
// name or a file that cannot be opened, 4 when the header or prolog cannot be written, and 5 while
// another file is open. Landscape wins if both flags are set.
int open(const char *fileName, uint16_t flags, double pageWidth, double pageHeight, int32_t x2, int32_t y2) {
  Writer &w = writer();
  if (w.open) return 5;
  if (!fileName || !*fileName) return 3;
  const bool landscape = (flags & ZFPS_LANDSCAPE) != 0;
  if (!landscape && !(flags & ZFPS_PORTRAIT)) return 1;
  // Written as negated comparisons so that a NaN size is refused too. The extents must be positive
  // because the scales divide by them, and textBox divides by the scales in turn.
  if (!(pageWidth > 0) || !(pageHeight > 0) || x2 <= 0 || y2 <= 0) return 2;
  // The result is ignored, as there may be no old file; whether the name can be used is decided by
  // the open below.
  TxDelete(fileName);
  // Binary: the lines end in a line feed alone.
  FILE *out = TxFopen(fileName, "wb");
  if (!out) return 3;
  // The drawing fills the page within the sheet's margins, centred.
  float width = static_cast<float>(pageWidth * 72), height = static_cast<float>(pageHeight * 72);
  // The sheet less 72 points on each side. Both steps only shrink, by the same factor in both
  // directions, so the second cannot undo the first. Portrait at 8.5 by 11 inches: 612 by 792
  // becomes 468 by about 605.6, the offsets are 72 and about 93.2, and with x2 = 1000 the x scale
  // is 0.468.
  const float widthLimit = landscape ? 648.0f : 468.0f, heightLimit = landscape ? 468.0f : 648.0f;
  if (width > widthLimit) {
    height *= widthLimit / width;
    width = widthLimit;
  }
  if (height > heightLimit) {
    width *= heightLimit / height;
    height = heightLimit;
  }
  // Clears marker, font, fill, table and position, so that nothing carries over from an earlier
  // file. out must be set before header, which writes through it.
  w = Writer{};
  w.out = out;
  w.flags = flags;
  w.xoffset = ((landscape ? 792.0f : 612.0f) - width) / 2;
  w.yoffset = ((landscape ? 612.0f : 792.0f) - height) / 2;
  w.xscale = width / static_cast<float>(x2);
  w.yscale = height / static_cast<float>(y2);
  header(w);
  prolog(w);
  // The flush brings out errors that buffering would hide until later. On failure the Writer is
  // reset, so another open can be tried.
  if (w.failed || std::fflush(out) != 0 || std::ferror(out)) {
    std::fclose(out);
    w = Writer{};
    return 4;
  }
  // Set last, so write and close ignore the file until its header and prolog are complete.
  w.open = true;
  return 0;
}

// Returns true without doing anything when no file is open or the name is empty, so the operations
// that fill in a block leave it untouched then. The name is not compared with that of the open
// file. After one failed write each later call returns false as well.
bool write(const char *fileName, uint16_t k, ZFPTRVAL args, uint16_t) {
  Writer &w = writer();
  if (!w.open || !fileName || !*fileName) return true;
  operate(k, args);
  if (std::ferror(w.out)) w.failed = true;
  return !w.failed;
}

// Also returns true when there is nothing to close. Otherwise the file is closed and the Writer
// reset even after a failure, so a new file can be opened whatever the result.
bool close(const char *fileName, uint16_t flags) {
  Writer &w = writer();
  if (!w.open || !fileName || !*fileName) return true;
  trailer(flags);
  // The stream must be asked before fclose, which ends it; fclose then reports data that could not
  // be flushed.
  bool ok = !w.failed && !std::ferror(w.out);
  if (std::fclose(w.out) != 0) ok = false;
  w = Writer{};
  return ok;
}

void closeLeftOver() {
  const Writer &w = writer();
  // The blank stands in for a name, since close turns down an empty one. The flags kept from open
  // decide whether showpage is written, and the result is dropped.
  if (w.open) close(" ", w.flags);
}

}  // namespace zf::ps
