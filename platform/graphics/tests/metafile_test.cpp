// Metafiles: calls recorded on a metafile device context, saved, loaded and played back
// give the same pels as drawing directly; damaged files are refused.
#include <fstream>

#include "gfxtest.hpp"

using namespace gfxtest;

namespace {

// Draws one scene twice, straight onto a memory bitmap and onto a metafile device context, and
// expects playback of the recording to give the same pels. A recording starts with a metafile
// context and a presentation space associated with it; closing the context yields the metafile
// handle, which is then played, saved or deleted. The other tests use tiny recordings to pin down
// defaults, the count playback returns, and which damage is caught on loading and which only on
// playing.
class Metafiles : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  // Declared after root, so the emulated machine exists before VwInitialize runs; the destructor
  // body terminates hab while root is still alive.
  HAB hab = VwInitialize(0);
  ~Metafiles() override { VwTerminate(hab); }
};

// Something of every kind of call a metafile keeps.
void scene(HPS ps, HPS blitSource) {
  VgErase(ps);
  VgSetColor(ps, CLR_DARKBLUE);
  VgSetBackColor(ps, CLR_YELLOW);
  VgSetBackMix(ps, BM_OVERPAINT);
  VgSetPattern(ps, PATSYM_DIAG2);
  move(ps, 5, 5);
  POINTL c{60, 40};
  VgBox(ps, DRO_OUTLINEFILL, &c, 10, 10);
  VgSetPattern(ps, PATSYM_SOLID);
  VgSetLineType(ps, LINETYPE_DASHDOT);
  VgSetColor(ps, CLR_RED);
  POINTL pl[] = {{100, 10}, {150, 60}, {190, 10}};
  move(ps, 70, 30);
  VgPolyLine(ps, 3, pl);
  VgSetLineType(ps, LINETYPE_SOLID);
  VgSetLineWidth(ps, 4);
  VgSetLineJoin(ps, LINEJOIN_ROUND);
  POINTL l{100, 140};
  VgLine(ps, &l);
  VgSetLineWidth(ps, 0);
  // With the multiplier 15 below, these parameters give an ellipse with half-axes of 30 and 15
  // pels. They stay in force until replaced, so the unit circle is set before the point arc and
  // the partial arc.
  ARCPARAMS ap{2, 1, 0, 0};
  VgSetArcParams(ps, &ap);
  move(ps, 40, 100);
  VgFullArc(ps, DRO_OUTLINEFILL, MAKEFIXED(15, 0));
  ARCPARAMS one{1, 1, 0, 0};
  VgSetArcParams(ps, &one);
  POINTL arc[] = {{150, 120}, {180, 90}};
  VgPointArc(ps, arc);
  POINTL ctr{160, 40};
  VgPartialArc(ps, &ctr, MAKEFIXED(12, 0), 0, MAKEFIXED(200, 0));
  POINTL spl[] = {{10, 140}, {60, 140}, {30, 70}};
  VgPolySpline(ps, 3, spl);
  VgSetMarker(ps, MARKSYM_SIXPOINTSTAR);
  POINTL mk[] = {{120, 100}, {130, 110}};
  VgPolyMarker(ps, 2, mk);
  // Lines between VgBeginPath and VgEndPath build the path instead of being drawn; the triangle
  // first shows at VgFillPath, in the colour current then, dark green.
  VgBeginPath(ps, 1);
  move(ps, 120, 60);
  POINTL tri[] = {{140, 80}, {100, 80}};
  VgPolyLine(ps, 2, tri);
  VgCloseFigure(ps);
  VgEndPath(ps);
  VgSetColor(ps, CLR_DARKGREEN);
  VgFillPath(ps, 1, FPATH_ALTERNATE);
  LONG lct[2] = {0x336699, 0x996633};
  // Two entries starting at index 16: 16 becomes 0x336699 and 17 becomes 0x996633, the colour of
  // the text below.
  VgCreateLogColorTable(ps, 0, LCOLF_CONSECRGB, 16, 2, lct);
  VgSetColor(ps, 17);
  FATTRS fa{};
  fa.usRecordLength = sizeof fa;
  std::strcpy(fa.szFacename, "Helvetica Bold");
  fa.usCodePage = 850;
  fa.fsFontUse = FATTR_FONTUSE_OUTLINE;
  VgCreateLogFont(ps, nullptr, 1, &fa);
  VgSetCharSet(ps, 1);
  SIZEF box{18 << 16, 18 << 16};
  VgSetCharBox(ps, &box);
  GRADIENTL g{1, 0};
  VgSetCharAngle(ps, &g);
  VgSetBackMix(ps, BM_LEAVEALONE);
  POINTL tp{8, 118};
  VgCharStringAt(ps, &tp, 6, "Played");
  // Set 1 is deselected before its id is deleted, and the deletion lets a second playback into the
  // same space create the font under id 1 again.
  VgSetCharSet(ps, LCID_DEFAULT);
  VgDeleteSetId(ps, 1);
  // From here colours are RGB values instead of indices, which 0x102030 and 0xFFFFFF below rely
  // on.
  VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
  VgSetColor(ps, 0x102030);
  POINTL pel{199, 149};
  VgSetPel(ps, &pel);
  VgSetMix(ps, FM_XOR);
  // XOR with all bits set inverts what is already there, so this box comes out right only if
  // everything beneath it was played correctly.
  VgSetColor(ps, 0xFFFFFF);
  POINTL xb{195, 145};
  move(ps, 170, 120);
  VgBox(ps, DRO_FILL, &xb, 0, 0);
  VgSetMix(ps, FM_OVERPAINT);
  // Target corners first, then source corners: the 10 by 10 source is stretched to 20 by 20.
  POINTL bl[4] = {{150, 130}, {170, 150}, {0, 0}, {10, 10}};
  VgBitBlt(ps, blitSource, 4, bl, ROP_SRCCOPY, BBO_IGNORE);
}

HDC openMetafileDc() {
  PCSZ dop[] = {nullptr, "DISPLAY", nullptr, nullptr, "[ZF]"};
  return VdOpenDC(0, OD_METAFILE, "*", 5, const_cast<PDEVOPENDATA>(dop), 0);
}

}  // namespace

TEST_F(Metafiles, PlayedBackEqualsDirectDrawing) {
  MemPs source(10, 10);
  VgCreateLogColorTable(source.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  for (LONG i = 0; i < 10; ++i) {
    // Each column gets its own colour, up to 0x5A636C for i = 9, with no byte carrying into the
    // next, so a shifted or badly stretched blit changes pels.
    VgSetColor(source.ps, 0x0A0B0C * i);
    POINTL a{i, 0}, b{i, 9};
    VgMove(source.ps, &a);
    VgLine(source.ps, &b);
  }
  MemPs direct(200, 150);
  scene(direct.ps, source.ps);

  HDC dc = openMetafileDc();
  ASSERT_NE(dc, 0u);
  SIZEL page{200, 150};
  HPS ps = VgCreatePS(0, dc, &page, PU_PELS | GPIA_ASSOC);
  ASSERT_NE(ps, 0u);
  LONG caps[2];
  // The page size handed to VgCreatePS has become the width and height of the metafile device.
  VdQueryCaps(dc, CAPS_WIDTH, 2, caps);
  EXPECT_EQ(caps[0], 200);
  EXPECT_EQ(caps[1], 150);
  scene(ps, source.ps);
  POINTL cp;
  VgQueryCurrentPosition(ps, &cp);  // queries answer while recording
  // The last move in scene() went to x = 170, and neither the box nor the blit after it changes
  // the position.
  EXPECT_EQ(cp.x, 170);
  ASSERT_TRUE(VgAssociate(ps, 0));
  HMF mf = VdCloseDC(dc);
  // For a metafile context the close returns the metafile handle, so both ordinary status values
  // have to be ruled out.
  ASSERT_NE(mf, static_cast<HMF>(DEV_ERROR));
  ASSERT_NE(mf, static_cast<HMF>(DEV_OK));
  VgDestroyPS(ps);
  SIZEL s{};
  ASSERT_TRUE(VgQueryMetaFileSize(mf, &s));
  EXPECT_EQ(s.cx, 200);
  EXPECT_EQ(s.cy, 150);

  // Played from memory, and again after a trip through a file.
  MemPs played(200, 150);
  // The result counts the records played; the one-call metafile of the next test gives exactly 1.
  EXPECT_GT(VgPlayMetaFile(played.ps, mf, 0), 40);
  EXPECT_EQ(played.pels(), direct.pels());
  ASSERT_TRUE(VgSaveMetaFile(mf, "C:\\PICTURE.MET"));
  EXPECT_FALSE(VgDeleteMetaFile(mf));  // saving gave the handle up
  std::string bytes = root.read("C:\\PICTURE.MET");
  EXPECT_EQ(bytes.substr(0, 8), "TVXMETA1");
  HMF loaded = VgLoadMetaFile(0, "C:\\picture.met");
  ASSERT_NE(loaded, 0u);
  MemPs fromFile(200, 150);
  EXPECT_GT(VgPlayMetaFile(fromFile.ps, loaded, 0), 40);
  EXPECT_EQ(fromFile.pels(), direct.pels());
  // Played twice into the same space: fonts of the metafile are made again.
  EXPECT_GT(VgPlayMetaFile(fromFile.ps, loaded, 0), 40);
  EXPECT_TRUE(VgDeleteMetaFile(loaded));
}

TEST_F(Metafiles, MetafileDeviceDrawsNothingItselfAndDefaultsToAThousandPels) {
  HDC dc = openMetafileDc();
  LONG caps[2];
  ASSERT_TRUE(VdQueryCaps(dc, CAPS_WIDTH, 2, caps));
  EXPECT_EQ(caps[0], 1000);
  EXPECT_EQ(caps[1], 1000);
  HPS ps = VgCreatePS(0, dc, nullptr, PU_PELS | GPIA_ASSOC);
  POINTL p{5, 5};
  EXPECT_EQ(VgSetPel(ps, &p), VG_OK);
  EXPECT_EQ(VgQueryPel(ps, &p), VG_ALTERROR);  // no pels to read
  // Closed with the space still associated: the close has to end the association, as VgQueryDevice
  // then shows.
  HMF mf = VdCloseDC(dc);
  ASSERT_NE(mf, 0u);
  EXPECT_EQ(VgQueryDevice(ps), 0u);
  VgDestroyPS(ps);
  MemPs m(10, 10);
  // This leaves white as the current colour of m.ps, so the black pel below shows that playback
  // starts from default attributes and not from those of the target space.
  m.fill(CLR_WHITE);
  EXPECT_EQ(VgPlayMetaFile(m.ps, mf, 0), 1);
  EXPECT_EQ(m.pel(5, 5), 0x000000u);  // the default colour
  VgDeleteMetaFile(mf);
}

TEST_F(Metafiles, DamagedOrMissingFilesAreRefused) {
  HDC dc = openMetafileDc();
  HPS ps = VgCreatePS(0, dc, nullptr, PU_PELS | GPIA_ASSOC);
  POINTL a{1, 1}, b{8, 8};
  VgMove(ps, &a);
  VgLine(ps, &b);
  VgAssociate(ps, 0);
  VgDestroyPS(ps);
  HMF mf = VdCloseDC(dc);
  ASSERT_TRUE(VgSaveMetaFile(mf, "C:\\GOOD.MET"));
  std::string good = root.read("C:\\GOOD.MET");
  root.write("C:\\CUT.MET", good.substr(0, good.size() - 3));
  root.write("C:\\LONGER.MET", good + "x");
  root.write("C:\\TEXT.MET", "not a metafile at all");
  std::string huge = good;
  // Eight data bytes and four length bytes back from the end is the first length byte; 0x7F there
  // claims at least 127 bytes where 8 remain.
  huge[huge.size() - 8 - 4] = '\x7F';  // a record length far past the end
  root.write("C:\\HUGE.MET", huge);
  for (const char *name : {"C:\\CUT.MET", "C:\\LONGER.MET", "C:\\TEXT.MET", "C:\\HUGE.MET"}) {
    EXPECT_EQ(VgLoadMetaFile(0, name), 0u) << name;
    EXPECT_EQ(lastError(), VGERR_INVALID_METAFILE) << name;
  }
  EXPECT_EQ(VgLoadMetaFile(0, "C:\\NONE.MET"), 0u);
  EXPECT_EQ(lastError(), VGERR_FILE_ERROR);
  EXPECT_NE(VgLoadMetaFile(0, "C:\\GOOD.MET"), 0u);
  // The last record is the line: operation (2 bytes), length (4), end point (8).
  size_t opAt = good.size() - 8 - 4 - 2;
  // An operation of a later form is skipped.
  std::string later = good;
  later[opAt] = static_cast<char>(0xF0);
  root.write("C:\\LATER.MET", later);
  HMF skip = VgLoadMetaFile(0, "C:\\LATER.MET");
  ASSERT_NE(skip, 0u);
  MemPs m(10, 10);
  m.fill(CLR_WHITE);
  // Move and line make two records, and the skipped one still counts; pel (8, 8), the line's end,
  // stays white.
  EXPECT_EQ(VgPlayMetaFile(m.ps, skip, 0), 2);
  EXPECT_EQ(m.pel(8, 8), 0xFFFFFFu);
  // A record whose data does not fit its operation stops the playing.
  std::string misfit = good;
  misfit[opAt] = 1;  // a colour: 4 bytes, not 8
  root.write("C:\\MISFIT.MET", misfit);
  // Loading succeeds because the record lengths still add up; the mismatch between operation and
  // data size is found only when playing.
  HMF mis = VgLoadMetaFile(0, "C:\\MISFIT.MET");
  ASSERT_NE(mis, 0u);
  EXPECT_EQ(VgPlayMetaFile(m.ps, mis, 0), VG_ALTERROR);
  EXPECT_EQ(lastError(), VGERR_INVALID_METAFILE);
  EXPECT_EQ(VgPlayMetaFile(m.ps, 0x4D7FFFFF, 0), VG_ALTERROR);
}
