// Fonts: the public font list, logical fonts by attributes, metrics, character box and
// mode, text positions and text boxes, code pages, and the same pels on every run.
#include <map>
#include <set>

#include "gfxtest.hpp"

using namespace gfxtest;

namespace {

// Member order matters here: root is declared before hab, so the emulated root exists before
// VwInitialize runs and outlives the VwTerminate in the destructor. The presentation spaces are
// locals of the test bodies, so they are gone before the fixture ends the anchor block.
class Fonts : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  ~Fonts() override { VwTerminate(hab); }
};

// The record starts zeroed and strncpy copies at most FACESIZE - 1 characters, so a long face name
// is cut and still ends in a null. Callers leave the extent, width and match number at 0 when the
// face and use flags alone should choose the font.
FATTRS attrs(const char *face, LONG ext = 0, LONG width = 0, USHORT use = 0, LONG match = 0, USHORT cp = 850) {
  FATTRS fa{};
  fa.usRecordLength = sizeof fa;
  fa.lMatch = match;
  std::strncpy(fa.szFacename, face, FACESIZE - 1);
  fa.usCodePage = cp;
  fa.lMaxBaselineExt = ext;
  fa.lAveCharWidth = width;
  fa.fsFontUse = use;
  return fa;
}

// Asks twice. With a count of 0 the return value is the number of fonts not handed over, here all
// that match, which sizes the vector; the second call then has room for each one and must report 0
// left. A null face lists every face.
std::vector<FONTMETRICS> publicFonts(HPS ps, const char *face = nullptr) {
  LONG n = 0;
  LONG total = VgQueryFonts(ps, QF_PUBLIC, face, &n, sizeof(FONTMETRICS), nullptr);
  EXPECT_EQ(n, 0);
  std::vector<FONTMETRICS> v(static_cast<size_t>(total));
  // The count is both input and output: room in the buffer going in, records written coming out.
  n = total;
  EXPECT_EQ(VgQueryFonts(ps, QF_PUBLIC, face, &n, sizeof(FONTMETRICS), v.data()), 0);
  EXPECT_EQ(n, total);
  return v;
}

// Describes the font selected at the time of the call, so tests select the set and character box
// first.
FONTMETRICS metrics(HPS ps) {
  FONTMETRICS fm{};
  EXPECT_TRUE(VgQueryFontMetrics(ps, sizeof fm, &fm));
  return fm;
}

// A string of n characters yields n + 1 positions, the last being where the next character would
// go. Starting from the origin, its x is the advance width. That holds only for unturned text, and
// the array limits strings to 299 characters.
LONG width(HPS ps, const char *s) {
  POINTL pos[300];
  POINTL o{0, 0};
  LONG n = static_cast<LONG>(std::strlen(s));
  EXPECT_TRUE(VgQueryCharStringPosAt(ps, &o, 0, n, s, nullptr, pos));
  return pos[n].x;
}

}  // namespace

TEST_F(Fonts, PublicFontsOfferTheFacesTheProgramsName) {
  MemPs m(1, 1);
  auto all = publicFonts(m.ps);
  std::set<std::string> faces;
  for (const auto &f : all) faces.insert(f.szFacename);
  for (const char *need : {"System Proportional", "System Monospaced", "Symbol Set", "Courier", "Courier Bold",
                           "Courier Italic", "Courier Bold Italic", "Helvetica", "Helvetica Bold", "Helvetica Italic",
                           "Helvetica Bold Italic", "Times New Roman", "Times New Roman Bold", "Times New Roman Italic",
                           "Times New Roman Bold Italic", "Helv", "Dovur"})
    EXPECT_TRUE(faces.count(need)) << need;
  // Match numbers are distinct; fixed sizes are not outline fonts.
  std::set<LONG> matches;
  // A set drops duplicates, so equal sizes mean that no match number occurs twice.
  for (const auto &f : all) matches.insert(f.lMatch);
  EXPECT_EQ(matches.size(), all.size());
  auto dovur = publicFonts(m.ps, "dovur");  // faces match without case
  ASSERT_EQ(dovur.size(), 4u);
  EXPECT_EQ(dovur.back().lAveCharWidth, 8);  // the usual size comes last
  auto system = publicFonts(m.ps, "System Proportional");
  EXPECT_EQ(system.back().sNominalPointSize, 100);
  for (const auto &f : dovur) {
    EXPECT_FALSE(f.fsDefn & FM_DEFN_OUTLINE);
    EXPECT_TRUE(f.fsType & FM_TYPE_FIXED);
    // For example, the entry 8 pels wide must report a nominal size of 80.
    EXPECT_EQ(f.sNominalPointSize, f.lAveCharWidth * 10);  // the browser lists sizes as widths
    EXPECT_GE(f.lMaxBaselineExt, f.lAveCharWidth);
  }
  auto helv = publicFonts(m.ps, "Helvetica");
  ASSERT_EQ(helv.size(), 1u);
  EXPECT_TRUE(helv[0].fsDefn & FM_DEFN_OUTLINE);
  // Only some wanted: the rest is counted.
  LONG n = 2;
  std::vector<FONTMETRICS> two(2);
  // With room for two, two records are written and the return value is the rest of the list.
  EXPECT_EQ(VgQueryFonts(m.ps, QF_PUBLIC, nullptr, &n, sizeof(FONTMETRICS), two.data()),
            static_cast<LONG>(all.size()) - 2);
  EXPECT_EQ(n, 2);
  LONG none = 0;
  EXPECT_EQ(VgQueryFonts(m.ps, QF_PRIVATE, nullptr, &none, sizeof(FONTMETRICS), nullptr), 0);
  // A missing count pointer is an error with its own return value, distinct from the 0 that means
  // nothing is left.
  EXPECT_EQ(VgQueryFonts(m.ps, QF_PUBLIC, nullptr, nullptr, 0, nullptr), VG_ALTERROR);
}

TEST_F(Fonts, BrowserFontEightByFourteen) {
  MemPs m(1, 1);
  FATTRS fa = attrs("Dovur", 14, 8, FATTR_FONTUSE_NOMIX, 0, 437);
  ASSERT_EQ(VgCreateLogFont(m.ps, nullptr, 1, &fa), FONT_MATCH);
  ASSERT_TRUE(VgSetCharSet(m.ps, 1));
  FONTMETRICS fm = metrics(m.ps);
  EXPECT_EQ(fm.lMaxBaselineExt, 14);
  EXPECT_EQ(fm.lAveCharWidth, 8);
  EXPECT_STREQ(fm.szFacename, "Dovur");
  // Ten characters of 8 pels each.
  EXPECT_EQ(width(m.ps, "0123456789"), 80);  // a fixed grid: columns are exact
  // The character box does not size a fixed font in mode 1, but does in mode 3.
  SIZEF big{40 << 16, 40 << 16};
  // Box sides are 16.16 fixed point, so 40 << 16 is 40 units. In the mode set so far "abc" stays
  // at 3 x 8 = 24; mode 3 must then stretch it well past that with the same box.
  VgSetCharBox(m.ps, &big);
  EXPECT_EQ(width(m.ps, "abc"), 24);
  VgSetCharMode(m.ps, CM_MODE3);
  EXPECT_GT(width(m.ps, "abc"), 60);
}

TEST_F(Fonts, LogicalFontResultsAndErrors) {
  MemPs m(1, 1);
  FATTRS known = attrs("Times New Roman", 0, 0, FATTR_FONTUSE_OUTLINE);
  FATTRS unknown = attrs("No Such Face");
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 1, &known), FONT_MATCH);
  // FONT_DEFAULT still creates the set: id 2 is taken from here on and is selected below.
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 2, &unknown), FONT_DEFAULT);
  // Even identical attributes do not allow an id to be used again before it is deleted.
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 1, &known), VG_ERROR);  // id in use
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 0, &known), VG_ERROR);
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 255, &known), VG_ERROR);
  FATTRS shortRec = known;
  shortRec.usRecordLength = 40;
  // The refused calls for id 3 must not reserve it, as the same id is created successfully further
  // down.
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 3, &shortRec), VG_ERROR);
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 3, nullptr), VG_ERROR);
  EXPECT_FALSE(VgSetCharSet(m.ps, 7));
  EXPECT_TRUE(VgSetCharSet(m.ps, 2));
  // Unknown faces fall back to a face of the same pitch.
  EXPECT_STREQ(metrics(m.ps).szFacename, "DejaVu Sans");
  FATTRS mono = attrs("Lucida Console", 0, 0, FATTR_FONTUSE_OUTLINE);
  EXPECT_EQ(VgCreateLogFont(m.ps, nullptr, 3, &mono), FONT_DEFAULT);
  VgSetCharSet(m.ps, 3);
  EXPECT_TRUE(metrics(m.ps).fsType & FM_TYPE_FIXED);
  // Deleting the selected font goes back to the default set.
  EXPECT_TRUE(VgDeleteSetId(m.ps, 3));
  EXPECT_EQ(VgQueryCharSet(m.ps), LCID_DEFAULT);
  // The first deletion freed the id, so a second one has nothing to delete.
  EXPECT_FALSE(VgDeleteSetId(m.ps, 3));
  EXPECT_STREQ(metrics(m.ps).szFacename, "System Proportional");
}

TEST_F(Fonts, MatchNumbersFromTheListPickThatFont) {
  MemPs m(1, 1);
  auto dovur = publicFonts(m.ps, "Dovur");
  // The third of the four sizes, not the usual one at the end of the list, so falling back to the
  // usual size would not pass. The reference points into dovur, which must stay alive and
  // unchanged.
  const FONTMETRICS &pick = dovur[2];
  FATTRS fa = attrs("Dovur", pick.lMaxBaselineExt, pick.lAveCharWidth, 0, pick.lMatch);
  ASSERT_EQ(VgCreateLogFont(m.ps, nullptr, 1, &fa), FONT_MATCH);
  VgSetCharSet(m.ps, 1);
  FONTMETRICS fm = metrics(m.ps);
  EXPECT_EQ(fm.lMatch, pick.lMatch);
  EXPECT_EQ(fm.lMaxBaselineExt, pick.lMaxBaselineExt);
  // A match number of another face is not taken.
  FATTRS wrong = attrs("Courier", 0, 0, FATTR_FONTUSE_OUTLINE, pick.lMatch);
  // The result is not checked, since only the face that ends up selected matters.
  VgCreateLogFont(m.ps, nullptr, 2, &wrong);
  VgSetCharSet(m.ps, 2);
  EXPECT_STREQ(metrics(m.ps).szFacename, "Courier");
}

TEST_F(Fonts, OutlineFontsFollowTheCharacterBox) {
  MemPs m(1, 1);
  FATTRS fa = attrs("Helvetica", 0, 0, FATTR_FONTUSE_OUTLINE);
  VgCreateLogFont(m.ps, nullptr, 1, &fa);
  VgSetCharSet(m.ps, 1);
  // The third box doubles the width alone, which separates horizontal scaling from the em height.
  SIZEF b10{10 << 16, 10 << 16}, b40{40 << 16, 40 << 16}, wide{80 << 16, 40 << 16};
  VgSetCharBox(m.ps, &b10);
  FONTMETRICS small = metrics(m.ps);
  LONG w10 = width(m.ps, "Hello");
  VgSetCharBox(m.ps, &b40);
  FONTMETRICS large = metrics(m.ps);
  LONG w40 = width(m.ps, "Hello");
  EXPECT_EQ(small.lEmHeight, 10);
  EXPECT_EQ(large.lEmHeight, 40);
  // Metrics are whole numbers, so a rounding error of one at size 10 becomes four when multiplied
  // up to size 40; the width below gets a little more room.
  EXPECT_NEAR(static_cast<double>(large.lMaxAscender), 4.0 * small.lMaxAscender, 4);
  EXPECT_NEAR(static_cast<double>(w40), 4.0 * w10, 6);
  EXPECT_TRUE(large.fsDefn & FM_DEFN_OUTLINE);
  VgSetCharBox(m.ps, &wide);
  EXPECT_NEAR(static_cast<double>(width(m.ps, "Hello")), 2.0 * w40, 6);
  // An outline face asked for by extent without the outline flag keeps that extent.
  FATTRS byExt = attrs("Helv", 20);
  VgCreateLogFont(m.ps, nullptr, 2, &byExt);
  VgSetCharSet(m.ps, 2);
  EXPECT_NEAR(static_cast<double>(metrics(m.ps).lMaxBaselineExt), 20, 1);
}

TEST_F(Fonts, TextBoxAndAngles) {
  MemPs m(1, 1);
  FATTRS fa = attrs("Helvetica", 0, 0, FATTR_FONTUSE_OUTLINE);
  VgCreateLogFont(m.ps, nullptr, 1, &fa);
  VgSetCharSet(m.ps, 1);
  SIZEF b{20 << 16, 20 << 16};
  VgSetCharBox(m.ps, &b);
  FONTMETRICS fm = metrics(m.ps);
  POINTL box[TXTBOX_COUNT];
  ASSERT_TRUE(VgQueryTextBox(m.ps, 4, "Text", TXTBOX_COUNT, box));
  // Measured before the angle is set, because width() reads only x and would find almost nothing
  // in upright text.
  LONG w = width(m.ps, "Text");
  EXPECT_EQ(box[TXTBOX_TOPLEFT].x, 0);
  EXPECT_EQ(box[TXTBOX_TOPLEFT].y, fm.lMaxAscender);
  // The box is relative to the baseline at y = 0, and the descender is a positive distance below
  // it, hence the sign.
  EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, -fm.lMaxDescender);
  EXPECT_EQ(box[TXTBOX_TOPRIGHT].x, w);
  EXPECT_EQ(box[TXTBOX_CONCAT].x, w);
  EXPECT_EQ(box[TXTBOX_CONCAT].y, 0);
  // Turned to 90 degrees the box turns with the text.
  GRADIENTL up{0, 1000};
  // A quarter turn takes (x, y) to (-y, x): the concatenation point (w, 0) moves to (0, w), and
  // the top left corner (0, ascender) to (-ascender, 0).
  VgSetCharAngle(m.ps, &up);
  POINTL turned[TXTBOX_COUNT];
  ASSERT_TRUE(VgQueryTextBox(m.ps, 4, "Text", TXTBOX_COUNT, turned));
  EXPECT_EQ(turned[TXTBOX_CONCAT].x, 0);
  EXPECT_NEAR(static_cast<double>(turned[TXTBOX_CONCAT].y), w, 1);
  EXPECT_EQ(turned[TXTBOX_TOPLEFT].x, -fm.lMaxAscender);
  GRADIENTL q{};
  VgQueryCharAngle(m.ps, &q);
  // The gradient is returned as it was set, not reduced to (0, 1).
  EXPECT_EQ(q.y, 1000);
  EXPECT_FALSE(VgQueryTextBox(m.ps, 4, "Text", 6, turned));
}

TEST_F(Fonts, StringPositionsLetPiecesOverlayExactly) {
  // Drawing a piece of a line at its string position gives the pels of the whole line.
  MemPs whole(200, 20), pieces(200, 20);
  for (MemPs *m : {&whole, &pieces}) {
    m->fill(CLR_WHITE);
    FATTRS fa = attrs("Dovur", 14, 8, 0, 0, 437);
    VgCreateLogFont(m->ps, nullptr, 1, &fa);
    VgSetCharSet(m->ps, 1);
    VgSetColor(m->ps, CLR_BLUE);
  }
  const char *line = "MOV AX,BX ; comment";
  POINTL at{2, 5};
  VgCharStringAt(whole.ps, &at, 19, line);
  // Nineteen characters need twenty positions.
  POINTL pos[20];
  ASSERT_TRUE(VgQueryCharStringPosAt(pieces.ps, &at, 0, 19, line, nullptr, pos));
  VgCharStringAt(pieces.ps, &pos[0], 10, line);
  // The first piece covers characters 0 to 9, so the second starts at pos[10], which on the 8 pel
  // grid is x = 2 + 80 = 82.
  VgCharStringAt(pieces.ps, &pos[10], 9, line + 10);
  EXPECT_EQ(whole.pels(), pieces.pels());
  // Given increments place every character.
  LONG inc[3] = {20, 20, 20};
  POINTL p3[4];
  ASSERT_TRUE(VgQueryCharStringPosAt(pieces.ps, &at, CHS_VECTOR, 3, "abc", inc, p3));
  // Three increments of 20 put the end position at 2 + 60 = 62, whatever the font's own widths.
  EXPECT_EQ(p3[3].x, at.x + 60);
}

TEST_F(Fonts, CodePagesChooseTheCharacters) {
  // 0x9B is o-slash in code page 850 and the cent sign in 437; 0xF8 is the degree sign in both.
  auto draw = [&](USHORT cp, const char *s) {
    // Each call draws on a fresh white bitmap with the same font, colour and position, so results
    // can differ only through the code page or the string.
    MemPs m(40, 30);
    m.fill(CLR_WHITE);
    FATTRS fa = attrs("System Monospaced", 0, 0, 0, 0, cp);
    VgCreateLogFont(m.ps, nullptr, 1, &fa);
    VgSetCharSet(m.ps, 1);
    VgSetColor(m.ps, CLR_BLACK);
    POINTL p{5, 8};
    VgCharStringAt(m.ps, &p, static_cast<LONG>(std::strlen(s)), s);
    return m.pels();
  };
  EXPECT_NE(draw(850, "\x9B"), draw(437, "\x9B"));
  EXPECT_EQ(draw(850, "\xF8"), draw(437, "\xF8"));
  EXPECT_NE(draw(850, "\xF8"), draw(850, "o"));
  auto arrow = draw(850, "\x1A");  // the arrow the calculator shows
  // Guards against an empty glyph, which no comparison in this test would notice for this
  // character.
  EXPECT_GT(count(arrow, 0), 3u);
}

TEST_F(Fonts, SameTextSamePelsEveryTime) {
  std::vector<uint32_t> first;
  for (int run = 0; run < 3; ++run) {
    MemPs m(120, 40);
    m.fill(CLR_WHITE);
    FATTRS fa = attrs("Times New Roman Italic", 0, 0, FATTR_FONTUSE_OUTLINE);
    VgCreateLogFont(m.ps, nullptr, 1, &fa);
    VgSetCharSet(m.ps, 1);
    // A box 17.5 wide and 17 high, with a baseline rising 1 in 3, puts glyph edges between whole
    // pels, where unstable rounding would show.
    SIZEF b{(17 << 16) + 0x8000, 17 << 16};
    VgSetCharBox(m.ps, &b);
    GRADIENTL g{3, 1};
    VgSetCharAngle(m.ps, &g);
    VgSetColor(m.ps, CLR_BLACK);
    POINTL p{4, 6};
    VgCharStringAt(m.ps, &p, 9, "Rendering");
    auto px = m.pels();
    if (run == 0)
      first = px;
    else
      EXPECT_EQ(px, first);
  }
  // Three blank bitmaps would also be equal, so the text must have left black pels.
  EXPECT_GT(count(first, 0), 50u);
}

// The opaque rectangle of a string is painted over the bitmap's rows only, however large.
TEST_F(Fonts, AnOpaqueRectangleFarLargerThanThePage) {
  MemPs m(8, 8);
  m.fill(CLR_WHITE);
  VgSetBackColor(m.ps, CLR_RED);
  // The character itself lies far outside the 8 x 8 page, so the red can come only from the
  // rectangle.
  POINTL at{100, 100};
  // Each side is 4,000,000,000 long, more than a signed 32-bit integer holds, although both
  // corners fit.
  RECTL huge{-2000000000, -2000000000, 2000000000, 2000000000};
  EXPECT_EQ(VgCharStringPosAt(m.ps, &at, &huge, CHS_OPAQUE, 1, "x", nullptr), VG_OK);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) EXPECT_EQ(m.pel(x, y), 0xFF0000u) << x << "," << y;
}

TEST_F(Fonts, CharacterAttributeErrors) {
  MemPs m(1, 1);
  EXPECT_FALSE(VgSetCharMode(m.ps, 4));
  EXPECT_FALSE(VgSetCharBox(m.ps, nullptr));
  EXPECT_FALSE(VgSetCharAngle(m.ps, nullptr));
  EXPECT_EQ(VgCharString(m.ps, -1, "x"), VG_ERROR);
  EXPECT_EQ(VgCharString(m.ps, 3, nullptr), VG_ERROR);
  RECTL r{0, 0, 10, 10};
  // CHS_OPAQUE needs a rectangle and CHS_VECTOR needs increments; leaving out either is an error,
  // not an option ignored.
  EXPECT_EQ(VgCharStringPosAt(m.ps, nullptr, nullptr, CHS_OPAQUE, 1, "x", nullptr), VG_ERROR);
  EXPECT_EQ(VgCharStringPosAt(m.ps, nullptr, &r, CHS_VECTOR, 1, "x", nullptr), VG_ERROR);
  // A null string is accepted when the count is 0, unlike the count of 3 above.
  EXPECT_EQ(VgCharString(m.ps, 0, nullptr), VG_OK);
}
