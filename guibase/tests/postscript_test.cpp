// PostScript GCs: the file's fixed lines and the commands of each primitive byte for byte,
// and every file rendered by Ghostscript (a picture and a bounding box) to show that what
// the prolog defines draws what the commands ask for.
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "zfdraw.hpp"

using namespace zftest;

namespace {

// Draws through GCs that write PostScript and checks both the text of the file and the page it
// gives. A test opens a GC on a file below the fixture's root, draws, and destroys the GC, which
// writes the trailer and closes the file; text and picture are therefore read after that.
// commandsOf cuts out the drawing commands for an exact comparison, and render supplies pels and a
// bounding box to compare with positions worked out from the page's scale. The commands helper
// makes this round for one drawing function, and the tables of cases are built on it.
constexpr const char *kFile = "C:\\OUT.PS";

// The output commands of a file: the text between the prolog and the trailer.
std::string commandsOf(const std::string &text) {
  // These are plain strings and not printf formats, so each %% stands for two percent signs in the
  // file. If nothing was drawn, the closing text follows the opening one directly and the result
  // is an empty string.
  const std::string open = "%%\n%% start of output commands\n%%\n", close = "%%\n%% end of output commands\n%%\n";
  const size_t a = text.find(open), b = text.find(close);
  // A missing or misplaced marker gives a text that matches no expected commands, so the caller's
  // comparison fails and shows the reason.
  if (a == std::string::npos || b == std::string::npos || b < a) return "(no commands section)";
  return text.substr(a + open.size(), b - a - open.size());
}

// The trailer begins with the same marker that ends the commands section. The showpage line is the
// one part that varies: encapsulated files leave it out.
std::string trailer(bool showpage) {
  return std::string("%%\n%% end of output commands\n%%\n") + (showpage ? "showpage\n" : "") +
         "%%Trailer\n"
         "%%DocumentFonts: Times-Roman Times-Italic Times-Bold Times-BoldItalic\n"
         "%%+Helvetica Helvetica-Oblique Helvetica-Bold Helvetica-BoldOblique\n"
         "%%+Courier Courier-Oblique Courier-Bold Courier-BoldOblique\n"
         "%%+Symbol\n"
         "%%Pages: 1\n";
}

bool endsWith(const std::string &s, const std::string &tail) {
  // The size is compared first because s.size() - tail.size() is unsigned and would wrap round for
  // a text shorter than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A page rendered by Ghostscript at 72 pels per inch (one pel per point, rows from the
// bottom), and its bounding box as Ghostscript measures it.
struct Rendered {
  std::vector<uint32_t> pels;
  int32_t cx = 0, cy = 0;
  int llx = -1, lly = -1, urx = -1, ury = -1;
  // Pels are stored row by row, so (x, y) is element y * cx + x. Nothing checks the range: callers
  // stay inside the sheet, 612 by 792 pels for letter paper at this resolution.
  uint32_t at(int x, int y) const { return pels[static_cast<size_t>(y) * cx + x]; }
};

// Encapsulated files have no showpage: the page is shown after them.
Rendered render(const std::string &hostPs, bool encapsulated) {
  Rendered r;
  const std::string png = hostPs + ".png";
  std::vector<std::string> args = {
      "-q",  "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-sPAPERSIZE=letter", "-sOutputFile=" + png,
      hostPs};
  // The showpage goes after the file name because Ghostscript works through its arguments in
  // order; without it an encapsulated file would end with no page put out.
  if (encapsulated) args.insert(args.end(), {"-c", "showpage"});
  tvxtest::ChildOutput out = tvxtest::runWithBuildLibs(ZF_GHOSTSCRIPT, args, {}, nullptr, true);
  // The checks in here are EXPECT and not ASSERT, since ASSERT returns without a value and cannot
  // stand in a function that returns a picture. After a failure the corners of the box keep their
  // -1.
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_EQ(out.out.find("Error"), std::string::npos) << out.out;
  EXPECT_TRUE(tvxtest::readPng(png, r.pels, r.cx, r.cy, true));
  // The second run uses the bbox device, which makes no picture and reports the smallest box
  // around all marks, in whole points.
  args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sPAPERSIZE=letter", "-sDEVICE=bbox", hostPs};
  if (encapsulated) args.insert(args.end(), {"-c", "showpage"});
  out = tvxtest::runWithBuildLibs(ZF_GHOSTSCRIPT, args, {}, nullptr, true);
  EXPECT_EQ(out.status, 0) << out.out;
  const size_t at = out.out.find("%%BoundingBox:");
  EXPECT_NE(at, std::string::npos) << out.out;
  // In a scanf format %% matches one percent sign, so four of them are needed for the two in the
  // text.
  if (at != std::string::npos)
    std::sscanf(out.out.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &r.llx, &r.lly, &r.urx, &r.ury);
  return r;
}

class PostScript : public Drawing {
 protected:
  ZFHGC open(uint16_t flags, int32_t x2 = 1000, int32_t y2 = 750, const char *file = kFile) {
    return fileGc(ZFGC_POSTSCRIPT, file, flags, x2, y2);
  }
  std::string text(const char *file = kFile) { return root_.read(file); }
  // The commands a GC writes for what draw does, in a file of their own that starts with
  // the current position at (7, 8).
  template <typename F>
  std::string commands(F draw) {
    // Each call opens the same file name again, on a portrait page with the default extent of 1000
    // by 750 units. The move to (7, 8) gives cases that start from the current position a known
    // point, and its own line is cut off the result below.
    const ZFHGC gc = open(ZFPS_PORTRAIT);
    ZFR_POINT p = pt(7, 8);
    ZFUSERMOVE(gc, &p);
    draw(gc);
    // The GC has to be destroyed before the file is read: until then the end marker that
    // commandsOf looks for is not written.
    EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
    render(root_.host(kFile), false);  // Ghostscript takes it without an error
    const std::string c = commandsOf(text());
    return c.substr(std::string("7 8 scalemove\n").size());
  }
};

TEST_F(PostScript, APortraitPageFitsTheExtentAndFramesTheCommands) {
  const ZFHGC gc = open(ZFPS_PORTRAIT);
  ASSERT_NE(gc, 0u);
  EXPECT_EQ(lastStatus(), ZFERR_OK);
  ZFUSERSETCOLOR(gc, ZFCLR_RED, ZFCLR_KEEP);
  ZFR_RECT r = rect(100, 100, 400, 300);
  ZFUSERBOX(gc, &r, ZFCLR_BLACK, ZFCLR_RED);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  const std::string t = text();
  // The comparison takes in the creation date as well, so it needs the clock that the library
  // reads to stand at a fixed moment.
  EXPECT_EQ(t.substr(0, t.find("%% functions to convert")),
            "%!PS-Adobe-1.0\n"
            "%%Creator: Zenfa Version 1.1-2\n"
            "%%Title: Zenfa PostScript Output\n"
            "%%CreationDate: Sat Feb  3 04:05:06 2001\n"
            "%%Pages: (atend)\n"
            "%%DocumentFonts: (atend)\n"
            "%%BoundingBox: 72 72 540 720\n"
            "%%EndComments\n"
            "%%EndProlog\n"
            "%%Page: 0 1\n"
            "%%\n"
            "%% start of function definitions\n"
            "%%\n");
  // 6 by 4.5 inches: 432 by 324 points for 1000 by 750 units, centred on the sheet.
  EXPECT_NE(t.find("%% functions to convert window coordinates to PS user space\n"
                   "/xscale {0.432 mul 90 add} bind def\n"
                   "/yscale {0.432 mul 234 add} bind def\n"
                   "/x {xscale} def    %% abbreviations for scaling functions\n"
                   "/y {yscale} def\n"
                   "%%\n"),
            std::string::npos);
  EXPECT_EQ(t.find("rotate"), std::string::npos);
  // The colour is written each time it is set, even if it does not change: the first "red" comes
  // from ZFUSERSETCOLOR, the second from the box's fill colour. The inside is painted before the
  // outline, so the black edge lies on top.
  EXPECT_EQ(commandsOf(t),
            "red\n"
            "red\n"
            "100 100 400 300 true box\n"
            "black\n"
            "100 100 400 300 false box\n");
  EXPECT_TRUE(endsWith(t, trailer(true)));
  EXPECT_EQ(t.find('\r'), std::string::npos);
  const Rendered page = render(root_.host(kFile), false);
  ASSERT_EQ(page.cx, 612);
  EXPECT_EQ(page.at(198, 320), 0xFF0000u);  // inside: (90 + 250 x 0.432, 234 + 200 x 0.432)
  // The corner (100, 100) lies at 90 + 43.2 = 133.2 and 234 + 43.2 = 277.2. The opposite corner
  // (400, 300) gives 262.8 and 363.6, hence the box limits below, which allow one point for the
  // width of the line.
  EXPECT_EQ(page.at(133, 277), kBlack);     // the outline's corner
  EXPECT_EQ(page.at(120, 320), kWhite);
  EXPECT_NEAR(page.llx, 133, 1);
  EXPECT_NEAR(page.lly, 277, 1);
  EXPECT_NEAR(page.urx, 264, 1);
  EXPECT_NEAR(page.ury, 364, 1);
}

TEST_F(PostScript, ALandscapePageTurnsTheDrawingOnAnElevenByEightAndAHalfSheet) {
  const ZFHGC gc = open(ZFPS_LANDSCAPE);
  // Fill style 1 is solid, so the polygon over the whole extent shows exactly which part of the
  // sheet the drawing takes up.
  ZFUSERSETFILLSTYLE(gc, 1);
  ZFUSERSETCOLOR(gc, ZFCLR_GREEN, ZFCLR_KEEP);
  const std::vector<ZFXY> all = {{0, 0}, {1000, 0}, {1000, 750}, {0, 750}};
  ZFUSERPOLYGON(gc, 4, all.data());
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  const std::string t = text();
  // On the turned sheet of 792 by 612 points, 1000 x 0.576 = 576 and 750 x 0.576 = 432. Centring
  // leaves (792 - 576) / 2 = 108 and (612 - 432) / 2 = 90.
  EXPECT_NE(t.find("/xscale {0.576 mul 108 add} bind def\n/yscale {0.576 mul 90 add} bind def\n"), std::string::npos);
  // Together the two commands send a point (x, y) to (612 - y, x) on the upright sheet. The
  // extent's origin, at (108, 90) on the turned page, thus lands at (522, 108), the lower right
  // corner of the picture.
  EXPECT_NE(t.find("\n90 rotate    %% landscape mode\n0 -612 translate\n%%\n%%\n%% start of output commands\n"),
            std::string::npos);
  const Rendered page = render(root_.host(kFile), false);
  // 576 by 432 points turned: 90..522 across the portrait raster, 108..684 up it.
  EXPECT_EQ(page.at(300, 400), 0x00FF00u);
  EXPECT_EQ(page.at(60, 400), kWhite);
  EXPECT_EQ(page.at(300, 700), kWhite);
  EXPECT_NEAR(page.llx, 90, 1);
  EXPECT_NEAR(page.lly, 108, 1);
  EXPECT_NEAR(page.urx, 522, 1);
  EXPECT_NEAR(page.ury, 684, 1);
}

TEST_F(PostScript, TheFirstLineAndTheShowpageFollowTheFlags) {
  // The two results depend on different things: ZFPS_EPS by itself removes the showpage, but the
  // EPSF first line needs a page flag besides. With neither page flag the scale is that of a
  // portrait page.
  const struct {
    uint16_t flags;
    const char *first;
    bool showpage;
  } kCases[] = {{ZFPS_PORTRAIT | ZFPS_EPS, "%!PS-Adobe-1.0 EPSF-1.2\n", false},
                {ZFPS_EPS, "%!PS-Adobe-1.0\n", false},  // no page flag: a plain portrait file
                {0, "%!PS-Adobe-1.0\n", true},
                {ZFPS_LANDSCAPE | ZFPS_EPS, "%!PS-Adobe-1.0 EPSF-1.2\n", false}};
  for (const auto &c : kCases) {
    const ZFHGC gc = open(c.flags);
    ZFR_GCTARGET t = record<ZFR_GCTARGET>(ZFRT_GCTARGET);
    ASSERT_EQ(ZFUSERQUERYGC(gc, nullptr, &t), 1);
    EXPECT_EQ(+t.flags, c.flags);  // kept as given
    ZFR_POINT a = pt(0, 0), b = pt(1000, 750);
    ZFUSERLINE(gc, &a, &b);
    EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
    const std::string s = text();
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), c.first) << c.flags;
    EXPECT_TRUE(endsWith(s, trailer(c.showpage))) << c.flags;
    const bool landscape = c.flags & ZFPS_LANDSCAPE;
    EXPECT_NE(s.find(landscape ? "/xscale {0.576 mul 108 add}" : "/xscale {0.432 mul 90 add}"), std::string::npos);
    // A file without a showpage has to be rendered as encapsulated, or there would be no page to
    // measure.
    const Rendered page = render(root_.host(kFile), !c.showpage);
    // The line from corner to corner of the extent.
    EXPECT_NEAR(page.llx, 90, 1) << c.flags;
    // The top of the extent is 234 + 324 = 558 points on a portrait page. On a landscape page the
    // far end of x is uppermost, at 108 + 576 = 684. The left edge is 90 in both cases.
    EXPECT_NEAR(page.ury, landscape ? 684 : 558, 1) << c.flags;
  }
}

TEST_F(PostScript, LongPolylinesGoInChunksThatOverlapByAPoint) {
  std::vector<ZFXY> v(300);
  // Each y is twice its x, so a pair in the output tells which point it is: 127 254 is point 127.
  for (int i = 0; i < 300; ++i) v[i] = ZFXY{i, 2 * i};
  const std::string c = commands([&](ZFHGC gc) { ZFUSERPOLYLINE(gc, 1, 300, v.data()); });
  std::vector<std::string> lines;
  // The split relies on the newline after the last command. Without one, end would be npos, end +
  // 1 would wrap to 0 and the loop would begin again at the start.
  for (size_t at = 0; at < c.size();) {
    const size_t end = c.find('\n', at);
    lines.push_back(c.substr(at, end - at));
    at = end + 1;
  }
  // The first line holds ten points and the second nine, so lines are not broken after a fixed
  // number of points.
  EXPECT_EQ(lines.front(), "[0 0 1 2 2 4 3 6 4 8 5 10 6 12 7 14 8 16 9 18");
  EXPECT_EQ(lines[1], "10 20 11 22 12 24 13 26 14 28 15 30 16 32 17 34 18 36");
  std::vector<std::string> closing;
  for (const std::string &l : lines)
    if (l.find(']') != std::string::npos) closing.push_back(l);
  // A closing bracket appears once in each chunk. The chunks hold points 0 to 127, 127 to 254 and
  // 254 to 299, that is 128, 128 and 46. The sum is 302 because two points are written twice;
  // without them the segments between chunks would be missing.
  ASSERT_EQ(closing.size(), 3u);
  EXPECT_TRUE(endsWith(closing[0], "127 254] 128 polyline"));
  EXPECT_TRUE(endsWith(closing[1], "254 508] 128 polyline"));
  EXPECT_TRUE(endsWith(closing[2], "299 598] 46 polyline"));
  EXPECT_NE(c.find("127 254] 128 polyline\n[127 254 128 256 "), std::string::npos);
  EXPECT_NE(c.find("254 508] 128 polyline\n[254 508 255 510 "), std::string::npos);
  // Drawn as one line: from (0, 0) to (299, 598) units.
  const ZFHGC gc = open(ZFPS_PORTRAIT);
  ZFUSERPOLYLINE(gc, 1, 300, v.data());
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  const Rendered page = render(root_.host(kFile), false);
  EXPECT_NEAR(page.llx, 90, 1);
  EXPECT_NEAR(page.lly, 234, 1);
  EXPECT_NEAR(page.urx, 90 + 299 * 0.432, 1.5);
  EXPECT_NEAR(page.ury, 234 + 598 * 0.432, 1.5);
}

// Each case starts at the current position (7, 8).
TEST_F(PostScript, PolylinesPolymarkersAndPolygonsByTheirPoints) {
  // Two points in all become a line and three or more a polyline. A start of 0 puts the current
  // position in front, so two given points are then written as three. A single point draws nothing
  // as a polyline or polygon, but still moves the position.
  const std::vector<ZFXY> p = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  const struct {
    char kind;  // l polyline, m polymarker, g polygon
    int32_t start, count;
    const char *out;
  } kCases[] = {
      {'l', 1, 0, ""},
      {'l', 1, 1, ""},
      {'l', 1, 2, "1 2 3 4 line\n"},
      {'l', 0, 2, "[7 8 1 2 3 4] 3 polyline\n"},
      {'l', 0, 1, "7 8 1 2 line\n"},
      {'l', 0, 5, "[7 8 1 2 3 4 5 6 7 8 9 10] 6 polyline\n"},
      {'l', 1, 3, "[1 2 3 4 5 6] 3 polyline\n"},
      {'m', 1, 0, ""},
      {'m', 1, 1, "/marker {mcross} def\n1 2 marker\n"},
      {'m', 1, 2, "/marker {mcross} def\n[1 2 3 4] 2 polymark\n"},
      {'m', 0, 1, "/marker {mcross} def\n[7 8 1 2] 2 polymark\n"},
      {'m', 0, 3, "/marker {mcross} def\n[7 8 1 2 3 4 5 6] 4 polymark\n"},
      {'g', 1, 1, ""},
      {'g', 1, 2, "1 2 3 4 line\n"},
      {'g', 1, 4, "/filltype 0 def\n[1 2 3 4 5 6 7 8] 4 polygon\n"},
  };
  for (const auto &c : kCases) {
    const std::string out = commands([&](ZFHGC gc) {
      // The start value is passed to polylines and polymarkers; polygons take no such argument,
      // and their cases carry a 1 that is not used.
      if (c.kind == 'l') ZFUSERPOLYLINE(gc, c.start, c.count, p.data());
      if (c.kind == 'm') ZFUSERPOLYMARKER(gc, c.start, c.count, p.data());
      if (c.kind == 'g') ZFUSERPOLYGON(gc, c.count, p.data());
      ZFR_POINT to = pt(0, 0);
      ZFUSERLINE(gc, nullptr, &to);  // from where the points left the position
    });
    // The position ends at the last point given, even where nothing was drawn: for {'l', 1, 1} the
    // closing line starts at 1 2. With a count of 0 it stays at (7, 8).
    const ZFXY last = c.count > 0 ? p[static_cast<size_t>(c.count - 1)] : ZFXY{7, 8};
    EXPECT_EQ(out, c.out + std::to_string(last.x) + " " + std::to_string(last.y) + " 0 0 line\n")
        << c.kind << " " << c.start << " " << c.count;
  }
}

// Each entry runs in a file of its own, so no colour, font or line setting carries over from one
// to the next.
TEST_F(PostScript, EveryPrimitiveCode) {
  ZFR_RGB entries[2] = {rgb(65535, 32896, 0), rgb(0, 0, 65535)};
  const struct {
    const char *name;
    std::function<void(ZFHGC)> draw;
    const char *out;
  } kCases[] = {
      {"named colours",
       [](ZFHGC gc) {
         // Thirteen values go in and ten lines come out: 8, 0xff01 and 0xff02 write nothing.
         for (uint16_t c : {0xFFFE, 0, 1, 2, 3, 4, 5, 6, 7, 0xFFFF, 8, 0xff01, 0xff02}) ZFUSERSETCOLOR(gc, c, 1);
       },
       "white\nwhite\nblue\nred\npink\ngreen\ncyan\nyellow\nblack\nblack\n"},
      {"table colours",
       [&](ZFHGC gc) {
         // The components run up to 65535, so 32896 is written as 32896 / 65535 = 0.501961. Once
         // table 0 is installed, colour 1 is written by name again.
         const uint32_t id = ZFUSERCREATECOLORTABLE(gc, entries, 2);
         ZFUSERINSTALLCOLORTABLE(gc, id);
         for (uint16_t c : {0, 1, 300, 0xff02}) ZFUSERSETCOLOR(gc, c, 0);  // outside: entry 0
         ZFUSERINSTALLCOLORTABLE(gc, 0);
         ZFUSERSETCOLOR(gc, 1, 0);
         ZFUSERDESTROYCOLORTABLE(gc, id);
       },
       "1 0.501961 0 setrgbcolor\n0 0 1 setrgbcolor\n1 0.501961 0 setrgbcolor\nblue\n"},
      {"line attributes",
       [](ZFHGC gc) {
         // The columns are type, join, end and width. Joins 1 to 4 become 2, 2, 1, 0 and ends 1 to
         // 4 become 0, 0, 1, 2, while a 0 writes nothing. A width of 0 is written as 1, and -1
         // writes no width. Type 9 has no line type to write.
         const int16_t kAttrs[][4] = {{0, 1, 1, 0},  {1, 2, 2, 3},  {2, 3, 3, -1}, {3, 4, 4, 2},  {4, 0, 0, -1},
                                      {5, 0, 0, -1}, {6, 0, 0, -1}, {7, 0, 0, -1}, {8, 0, 0, -1}, {9, 0, 0, -1}};
         for (const auto &a : kAttrs) {
           ZFR_LINEATTR r = record<ZFR_LINEATTR>(ZFRT_LINEATTR);
           r.type = a[0];
           r.join = a[1];
           r.end = a[2];
           r.width = a[3];
           ZFUSERSETLINEATTR(gc, &r);
         }
       },
       "lsolid\n2 setlinejoin\n0 setlinecap\n1 setlinewidth\n"
       "ldot\n2 setlinejoin\n0 setlinecap\n3 setlinewidth\n"
       "ldash\n1 setlinejoin\n1 setlinecap\n"
       "ldashdot\n0 setlinejoin\n2 setlinecap\n2 setlinewidth\n"
       "ldbldot\nllongdash\nldashdbldot\nlsolid\nlalternate\n"},
      {"markers and pixels",
       [](ZFHGC gc) {
         // Kinds 0 and 1 give the same cross. Kind 11 is past the last marker: its coordinates are
         // written with no procedure after them.
         for (uint16_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
           ZFUSERSETMARKER(gc, kind);
           ZFR_POINT p = pt(kind, 1);
           ZFUSERMARKER(gc, &p);
         }
         ZFR_POINT p = pt(5, 6);
         ZFUSERDRAWPIXEL(gc, &p);
       },
       "0 1 mcross\n1 1 mcross\n2 1 mplus\n3 1 mdiamond\n4 1 msquare\n5 1 mstar6\n6 1 mstar8\n"
       "7 1 msoliddiamond\n8 1 msolidsquare\n9 1 mdot\n10 1 mcircle\n11 1\n5 6 mpixel\n"},
      {"boxes",
       [](ZFHGC gc) {
         ZFR_RECT r = rect(1, 2, 3, 4);
         ZFUSERBOX(gc, &r, ZFCLR_RED, ZFCLR_NONE);  // stroked twice, the second time after "red"
         ZFUSERBOX(gc, &r, ZFCLR_KEEP, ZFCLR_KEEP);
       },
       "1 2 3 4 false box\nred\n1 2 3 4 false box\n1 2 3 4 true box\n1 2 3 4 false box\n"},
      {"arcs and splines",
       [](ZFHGC gc) {
         ZFR_POINT c = pt(500, 375);
         // A full 360 degrees is filled through a clip path, while 359.9 is merely stroked. The
         // radius is in points, 100 x 0.432 = 43.2; the centre stays in units and is scaled by x
         // and y in the file.
         ZFUSERARC(gc, &c, 100, 0, 360);
         ZFUSERARC(gc, &c, 100, 45, 359.9);
         const ZFXY s[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
         ZFUSERSPLINE(gc, s);
       },
       "gsave\nnewpath 500 x 375 y 43.2 0 360 arc\nclosepath clip fillpolygon grestore\n"
       "newpath 500 x 375 y 43.2 45 359.9 arc stroke\n"
       "newpath 1 2 scalemove\n3 x 4 y 5 x 6 y 7 x 8 y curveto stroke\n"},
      {"mixes, fonts and moves",
       [](ZFHGC gc) {
         // The mix and the three font calls leave no trace in the file, so the expected text
         // starts with the move.
         ZFUSERSETMIX(gc, 4, 255);
         ZFUSERINITFONTS(gc);
         ZFUSERUNLOADFONT(gc);
         ZFUSERFREEFONTS(gc);
         ZFR_POINT p = pt(-3, 4);
         ZFUSERMOVE(gc, &p);
         ZFR_POINT to = pt(5, 5);
         ZFUSERLINE(gc, nullptr, &to);
       },
       "-3 4 scalemove\n-3 4 5 5 line\n"},
  };
  for (const auto &c : kCases) EXPECT_EQ(commands(c.draw), c.out) << c.name;
}

TEST_F(PostScript, TextIsAnEscapedStringAndMovesByItsEstimatedBox) {
  const ZFHGC gc = open(ZFPS_PORTRAIT);
  ZFR_FONT f = record<ZFR_FONT>(ZFRT_FONT);
  f.face = 7;
  f.size = 10;
  ZFUSERLOADFONT(gc, &f);
  ZFR_POINT p = pt(100, 200);
  EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 0, "(a) \\ b"), 1);
  // The string has seven characters, counted before the escapes are added. 77 / 0.432 + 0.5 =
  // 178.7, of which the whole part is kept.
  EXPECT_EQ(+p.x, 100 + 178);  // 1.1 x 10 x 7 / 0.432 + 0.5
  EXPECT_EQ(+p.y, 200);
  f.face = 99;  // not a face: face 0
  ZFUSERLOADFONT(gc, &f);
  p = pt(100, 400);
  EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 90, "Up"), 1);
  EXPECT_EQ(+p.x, 100);
  // At 90 degrees the advance goes into y and x stays. Face 0 has no factor of 1.1 here: 20 /
  // 0.432 + 0.5 = 46.8, cut to 46.
  EXPECT_EQ(+p.y, 400 + 46);  // 10 x 2 / 0.432 + 0.5
  ZFR_RECT box = rect(0, 0, 0, 0);
  // The box is relative to the start of the text, and for turned text it is the box of the turned
  // shape: the length of 46 shows up in y2 here.
  EXPECT_EQ(ZFUSERQUERYTEXTRECT(gc, 90, "Up", &box), 1);
  EXPECT_EQ(+box.x1, -5 - 25);
  EXPECT_EQ(+box.y1, -10);
  EXPECT_EQ(+box.x2, 0);
  EXPECT_EQ(+box.y2, 46);
  EXPECT_EQ(ZFUSERQUERYTEXTRECT(gc, 0, "Up", &box), 1);
  EXPECT_EQ(+box.x1, -5);
  EXPECT_EQ(+box.x2, 51);
  EXPECT_EQ(+box.y2, 23);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(commandsOf(text()),
            "/Helvetica-Bold 10 0 newfont\n"
            "100 200 scalemove (\\(a\\) \\\\ b) show\n"
            "/Times-Roman 10 90 newfont\n"
            "100 400 scalemove (Up) show\n");
  const Rendered page = render(root_.host(kFile), false);
  // Text from (133, 320) to the right, and from (133, 407) upwards.
  EXPECT_GT(page.urx, 150);
  EXPECT_GT(page.llx, 120);  // the turned text's ascent reaches left of its start
  EXPECT_LT(page.llx, 134);
  EXPECT_GT(page.ury, 415);
  EXPECT_LT(page.ury, 440);
}

// Every procedure of the prolog at work on one page.
TEST_F(PostScript, APageOfEveryFamilyRendersWithoutErrors) {
  const ZFHGC gc = open(ZFPS_PORTRAIT);
  for (uint16_t style = 0; style <= 5; ++style) {
    ZFUSERSETFILLSTYLE(gc, style);
    // The six shapes stand 160 units apart, from x = 20 to x = 820, each triangle with a full
    // circle of the same style above it.
    const int32_t x = 20 + style * 160;
    const std::vector<ZFXY> tri = {{x, 20}, {x + 140, 20}, {x + 70, 200}};
    ZFUSERPOLYGON(gc, 3, tri.data());
    ZFR_POINT c = pt(x + 70, 300);
    ZFUSERARC(gc, &c, 60, 0, 360);
  }
  for (uint16_t kind = 0; kind <= 10; ++kind) {
    ZFUSERSETMARKER(gc, kind);
    const std::vector<ZFXY> m = {{50 + kind * 80, 450}, {50 + kind * 80, 480}};
    ZFUSERPOLYMARKER(gc, 1, 2, m.data());
  }
  for (int16_t type = 0; type <= 9; ++type) {
    ZFR_LINEATTR a = record<ZFR_LINEATTR>(ZFRT_LINEATTR);
    a.type = type;
    a.join = 3;
    a.end = 3;
    a.width = 1;
    ZFUSERSETLINEATTR(gc, &a);
    ZFR_POINT from = pt(20 + type * 90, 520), to = pt(100 + type * 90, 600);
    ZFUSERLINE(gc, &from, &to);
  }
  ZFR_POINT c = pt(900, 700);
  ZFUSERARC(gc, &c, 40, 0, 270);
  for (uint16_t face = 0; face <= 13; ++face) {
    ZFR_FONT f = record<ZFR_FONT>(ZFRT_FONT);
    f.face = face;
    f.size = 8;
    ZFUSERLOADFONT(gc, &f);
    ZFR_POINT p = pt(20 + face * 60, 650);
    ZFUSERDRAWSTRING(gc, &p, 30, "Ab");
  }
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  const Rendered page = render(root_.host(kFile), false);
  EXPECT_NEAR(page.llx, 90 + 20 * 0.432, 2);  // the first triangle's corner
  EXPECT_NEAR(page.lly, 234 + 20 * 0.432, 2);
  // A filled triangle (style 1) and the hatched ones: dark pels inside.
  EXPECT_EQ(page.at(static_cast<int>(90 + 250 * 0.432), static_cast<int>(234 + 60 * 0.432)), kBlack);
  int hatch = 0;
  // The column runs through the tip of the third triangle (340 + 70 = 410), which covers rows 243
  // to 320 there, so all 40 rows counted are inside. One line in four rows gives about 10 dark
  // pels; an empty or a solid fill would fall outside the limits.
  for (int y = 0; y < 40; ++y) hatch += page.at(static_cast<int>(90 + 410 * 0.432), 250 + y) == kBlack;
  EXPECT_GT(hatch, 3);  // horizontal lines every 4 points
  EXPECT_LT(hatch, 30);
}

// ---- One file per process, and files that fail ----

TEST_F(PostScript, ASecondGcWritesIntoTheOpenFile) {
  // The name and page flag of the second GC do not matter for the output: the file that the first
  // one opened stays in use, and no second one is made.
  const ZFHGC first = open(ZFPS_PORTRAIT), second = open(ZFPS_LANDSCAPE, 10, 10, "C:\\OTHER.PS");
  EXPECT_EQ(lastStatus(), ZFERR_OK);
  EXPECT_FALSE(root_.exists("C:\\OTHER.PS"));
  ZFR_POINT p = pt(1, 2);
  ZFUSERMOVE(second, &p);
  // The rectangle of a PostScript GC does not change.
  ZFR_GC changed = gcAttributes(0, 0, 0, 5, 5);
  EXPECT_EQ(ZFUSERMODIFYGC(first, &changed, nullptr), 1);
  ZFR_GC q = record<ZFR_GC>(ZFRT_GC);
  ZFUSERQUERYGC(first, &q, nullptr);
  EXPECT_EQ(+q.x2, 1000);
  EXPECT_EQ(ZFUSERDESTROYGC(second), 1);  // closes the file, with its own flags
  ZFUSERMOVE(first, &p);                  // writes nothing: the file is closed
  EXPECT_EQ(ZFUSERDESTROYGC(first), 1);
  const std::string t = text();
  // The single move is the one made through the second GC. A second line here would mean that the
  // first GC still wrote after the file was closed.
  EXPECT_EQ(commandsOf(t), "1 2 scalemove\n");
  EXPECT_TRUE(endsWith(t, trailer(true)));
  const Rendered page = render(root_.host(kFile), false);
  EXPECT_EQ(page.llx, 0);  // nothing drawn: Ghostscript's empty box
  EXPECT_EQ(page.urx, 0);
}

TEST_F(PostScript, AFileThatCannotBeMadeIsReportedAndItsGcStillDestroyed) {
  const ZFHGC gc = open(ZFPS_PORTRAIT, 1000, 750, "C:\\NO\\SUCH\\OUT.PS");
  // The failure shows in the status and not in the handle. Drawing calls on this GC still return
  // 1, and the error comes back as the 0 from the destroy.
  ASSERT_NE(gc, 0u);
  EXPECT_EQ(lastStatus(), ZFERR_OUTPUT);
  ZFR_POINT p = pt(1, 2);
  EXPECT_EQ(ZFUSERMOVE(gc, &p), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 0);
  EXPECT_EQ(lastStatus(), ZFERR_OUTPUT);
  // The 0 from the destroy does not mean that the GC is still there: querying the handle now
  // fails.
  EXPECT_EQ(ZFUSERQUERYGC(gc, nullptr, nullptr), 0);
  // An extent that cannot be fitted opens nothing either.
  const ZFHGC flat = open(ZFPS_PORTRAIT, 1000, 0);
  EXPECT_EQ(lastStatus(), ZFERR_OUTPUT);
  EXPECT_FALSE(root_.exists(kFile));
  EXPECT_EQ(ZFUSERDESTROYGC(flat), 0);
}

TEST_F(PostScript, AFileWhoseWritesFailIsReportedOnDestroy) {
  // The header fits the size the file may grow to; the drawing does not.
  const ZFHGC probe = open(ZFPS_PORTRAIT);
  ASSERT_EQ(ZFUSERDESTROYGC(probe), 1);
  // The empty file is the header and the trailer, so the difference is the number of bytes that
  // opening a GC writes.
  const rlim_t header = text().size() - trailer(true).size();
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Past the limit the system sends SIGXFSZ, which would end the process. With the signal ignored,
  // the write fails with an error that the library can report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit is lowered, so the old value can be set again without special rights.
  small.rlim_cur = header + 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ZFHGC gc = open(ZFPS_PORTRAIT);
  const uint16_t opened = lastStatus();
  std::vector<ZFXY> v(300, ZFXY{123456, 654321});
  // Each polyline takes over 4000 bytes (300 points of about 14 characters), so twenty of them go
  // far beyond the 200 bytes left.
  for (int i = 0; i < 20; ++i) ZFUSERPOLYLINE(gc, 1, 300, v.data());
  const uint16_t destroyed = ZFUSERDESTROYGC(gc);
  const uint16_t status = lastStatus();
  // The results wait in variables until the limit is back, because it applies to the whole
  // process, including a file that the test output may go to. The limit is restored before the
  // signal, so no write can meet the old handler while files are still kept small.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(opened, ZFERR_OK);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(status, ZFERR_OUTPUT);
  // The next file is written whole.
  const ZFHGC again = open(ZFPS_PORTRAIT);
  ZFUSERPOLYLINE(again, 1, 300, v.data());
  EXPECT_EQ(ZFUSERDESTROYGC(again), 1);
}

}  // namespace
