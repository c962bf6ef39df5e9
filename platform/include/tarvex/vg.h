/* Vistrel graphics: presentation spaces, colour, drawing primitives, paths, markers,
 * patterns, arcs and splines, fonts and text, bitmaps and bit blits, metafiles.
 *
 * Coordinates are pels with the origin at the lower left of the presentation page; world
 * coordinates pass through the presentation space's default view matrix (identity unless
 * set). Every call may be made from any thread of the process; a presentation space, a
 * bitmap or a memory device context used by several threads stays consistent (each call
 * is atomic with respect to the others on the same object).
 *
 * Failures return VG_ERROR (0), VG_ALTERROR (-1) where 0 is a valid answer, or the
 * documented error value, and set the thread's last error (VwGetLastError). */
#ifndef TARVEX_VG_H
#define TARVEX_VG_H

#include "tarvex/vw.h" /* POINTL, RECTL, SIZEL, colour indexes CLR_* and SYSCLR_* */
#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Common types ---- */

/* 16.16 fixed point. */
typedef LONG FIXED;
typedef FIXED *PFIXED;
#define MAKEFIXED(intpart, fractpart) ((FIXED)(((ULONG)(LONG)(intpart) << 16) | (USHORT)(fractpart)))
#define FIXEDINT(fx) ((SHORT)((fx) >> 16))
#define FIXEDFRAC(fx) ((USHORT)((fx)&0xFFFF))

typedef struct _SIZEF {
  FIXED cx;
  FIXED cy;
} SIZEF, *PSIZEF;

/* Direction vector (character angle). (0, 0) is the normal direction, left to right. */
typedef struct _GRADIENTL {
  LONG x;
  LONG y;
} GRADIENTL, *PGRADIENTL;

/* Arc parameters: the unit circle mapped by x' = p.cos t + r.sin t, y' = s.cos t + q.sin t. */
typedef struct _ARCPARAMS {
  LONG lP;
  LONG lQ;
  LONG lR;
  LONG lS;
} ARCPARAMS, *PARCPARAMS;

/* Transform matrix: x' = x.M11 + y.M21 + M31, y' = x.M12 + y.M22 + M32 (M11, M12, M21, M22
 * in 16.16 fixed point; M13 = M23 = 0 and M33 = 1). */
typedef struct _MATRIXLF {
  FIXED fxM11;
  FIXED fxM12;
  LONG lM13;
  FIXED fxM21;
  FIXED fxM22;
  LONG lM23;
  LONG lM31;
  LONG lM32;
  LONG lM33;
} MATRIXLF, *PMATRIXLF;

typedef const CHAR *PCCH;

/* ---- Results and errors ---- */
#define VG_ERROR 0L
#define VG_OK 1L
#define VG_ALTERROR (-1L)
#define VG_HITS 2L

#define VGERR_INVALID_HPS 0x1015 /* same value as VWERR_INVALID_HPS */
#define VGERR_INVALID_HDC 0x2001
#define VGERR_INVALID_HBITMAP 0x2002
#define VGERR_INVALID_HPAL 0x2003
#define VGERR_INVALID_HMF 0x2004
#define VGERR_INVALID_PARAMETER 0x2005
#define VGERR_NULL_POINTER 0x2006
#define VGERR_INVALID_LENGTH 0x2007
#define VGERR_BITMAP_IS_SELECTED 0x2008
#define VGERR_BITMAP_NOT_SELECTED 0x2009
#define VGERR_INVALID_BITMAP_DIMENSION 0x200A
#define VGERR_INVALID_INFO_TABLE 0x200B
#define VGERR_INSUFFICIENT_MEMORY 0x200C
#define VGERR_INVALID_COLOR_INDEX 0x200D
#define VGERR_INVALID_LCID 0x200E
#define VGERR_LCID_IN_USE 0x200F
#define VGERR_NOT_MEMORY_DC 0x2010
#define VGERR_PS_ALREADY_ASSOCIATED 0x2011
#define VGERR_DC_ALREADY_ASSOCIATED 0x2012
#define VGERR_PATH_NOT_OPEN 0x2013
#define VGERR_PATH_ALREADY_OPEN 0x2014
#define VGERR_NO_PATH 0x2015
#define VGERR_INVALID_PS_UNITS 0x2016
#define VGERR_INVALID_DEVICE_TYPE 0x2017
#define VGERR_INVALID_QUEUE 0x2018
#define VGERR_SPOOL_FAILED 0x2019
#define VGERR_FILE_ERROR 0x201A
#define VGERR_INVALID_METAFILE 0x201B
#define VGERR_INVALID_ESCAPE 0x201C
#define VGERR_NO_DOCUMENT 0x201D
#define VGERR_DOCUMENT_OPEN 0x201E

/* ---- Presentation spaces ---- */
/* VgCreatePS options: units (only pels; arbitrary units are pels too), type, association. */
#define PU_ARBITRARY 0x0004
#define PU_PELS 0x0008
#define GPIT_NORMAL 0x0000
#define GPIT_MICRO 0x1000
#define GPIA_NOASSOC 0x0000
#define GPIA_ASSOC 0x4000

/* A presentation space of psizl (0 x 0: the device's size) on hdc; with GPIA_ASSOC it is
 * associated with hdc at once. 0 on failure. */
HPS APIENTRY VgCreatePS(HAB hab, HDC hdc, PSIZEL psizl, ULONG flOptions);
/* Destroys the presentation space; it is dissociated first (a selected bitmap is
 * deselected, not deleted). */
BOOL APIENTRY VgDestroyPS(HPS hps);
/* Associates with hdc, or dissociates when hdc is 0. A device context takes one
 * presentation space at a time. */
BOOL APIENTRY VgAssociate(HPS hps, HDC hdc);
/* The associated device context, 0 when none (VG_ALTERROR for a bad handle). */
HDC APIENTRY VgQueryDevice(HPS hps);
/* The presentation page size. */
BOOL APIENTRY VgQueryPS(HPS hps, PSIZEL psizl);
/* Resets attributes (GRES_ATTRS: colours, mixes, line, pattern, marker, arc, character
 * attributes, current position) or everything (GRES_ALL: also fonts, colour table, palette,
 * path and view matrix). */
#define GRES_ATTRS 0x0001
#define GRES_ALL 0x0004
BOOL APIENTRY VgResetPS(HPS hps, ULONG flOptions);

/* Default view matrix. lOptions: TRANSFORM_REPLACE, TRANSFORM_ADD (applied after the
 * current one), TRANSFORM_PREEMPT (applied before it). lCount: elements given (9). */
#define TRANSFORM_REPLACE 0L
#define TRANSFORM_ADD 1L
#define TRANSFORM_PREEMPT 2L
BOOL APIENTRY VgSetDefaultViewMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf, LONG lOptions);
BOOL APIENTRY VgQueryDefaultViewMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf);

/* ---- Colour ----
 * Index mode (default): colour indexes -3..15 are the standard colours, SYSCLR_* the
 * system colours, 16..255 the entries 16..255 of the device palette. A logical colour
 * table (VgCreateLogColorTable) replaces entries from index 0; RGB mode makes every colour
 * value an RGB value 0xRRGGBB; a selected palette makes indexes palette entries.
 *
 * The 16 colours (4-bit devices and bitmaps), in this order: 0 black, 1 blue, 2 red,
 * 3 pink, 4 dark blue, 5 dark red, 6 dark pink, 7 dark gray, 8 pale gray, 9 dark green,
 * 10 dark cyan, 11 brown, 12 green, 13 cyan, 14 yellow, 15 white: entry 15 - i is the
 * colour opposite to entry i, so that exclusive-or with white shows a contrasting colour.
 * The device palette (256 entries, fixed): entries 0..7 and 248..255 are the 16 colours
 * (0..7 and 8..15 of them), entries 8..41, 42..75, 76..109 ramps of red, green and blue
 * (34 levels each, without the levels 0, 127, 128 and 255), 110..127 the darker half of
 * 36 grays; entry 255 - i (128..247) holds the opposite hue of entry i at the opposite
 * level (cyan, magenta and yellow ramps and the lighter grays). A display of 8 bits or
 * more reports these 256 real colours, a 4-bit display the 16, a 1-bit display black and
 * white. Bitmaps of 8 bits hold indexes into the device palette, of 4 bits into the 16,
 * of 1 bit 0 = black, 1 = white. */
#define LCOL_RESET 0x0001
#define LCOL_REALIZABLE 0x0002
#define LCOL_PURECOLOR 0x0004
#define LCOL_OVERRIDE_DEFAULT_COLORS 0x0008
#define LCOL_REALIZED 0x0010
#define LCOLF_DEFAULT 0L
#define LCOLF_INDRGB 1L    /* alTable: pairs (index, rgb) */
#define LCOLF_CONSECRGB 2L /* alTable: rgb values for lStart, lStart + 1, ... */
#define LCOLF_RGB 3L       /* RGB mode: colour values are 0xRRGGBB */
#define LCOLF_PALETTE 4L   /* (query) a palette is selected */

BOOL APIENTRY VgCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable);
/* Entries of the logical colour table from lStart (LCOLOPT_INDEX: as pairs index, rgb);
 * returns the number of values written, VG_ALTERROR on error (RGB mode: QLCT_RGB). */
#define LCOLOPT_INDEX 0x0001
#define QLCT_ERROR (-1L)
#define QLCT_RGB (-2L)
LONG APIENTRY VgQueryLogColorTable(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alArray);
/* alArray[0] = format (LCOLF_*), [1] = smallest index, [2] = largest index. */
BOOL APIENTRY VgQueryColorData(HPS hps, LONG lCount, PLONG alArray);
/* The device's real colours from lStart (0xRRGGBB each); returns how many were written.
 * LCOLOPT_INDEX writes pairs (index, rgb). */
LONG APIENTRY VgQueryRealColors(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alColors);
/* RGB of a colour value in the current mode; VG_ALTERROR for an index outside the table. */
LONG APIENTRY VgQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor);
/* The colour value whose RGB is nearest to rgb (in RGB mode: the nearest real colour). */
LONG APIENTRY VgQueryColorIndex(HPS hps, ULONG flOptions, LONG lRgbColor);
/* The nearest real colour of the device to rgb. */
LONG APIENTRY VgQueryNearestColor(HPS hps, ULONG flOptions, LONG lRgbIn);

/* Palettes: tables of RGB values (LCOLF_CONSECRGB). Selected into a presentation space,
 * colour indexes name its entries. VgSelectPalette returns the palette selected before
 * (0 for none) or PAL_ERROR. */
#define PAL_ERROR ((HPAL)0xFFFFFFFFu)
HPAL APIENTRY VgCreatePalette(HAB hab, ULONG flOptions, ULONG ulFormat, ULONG ulCount, PULONG aulTable);
BOOL APIENTRY VgDeletePalette(HPAL hpal);
HPAL APIENTRY VgSelectPalette(HPS hps, HPAL hpal);
HPAL APIENTRY VgQueryPalette(HPS hps);
BOOL APIENTRY VgSetPaletteEntries(HPAL hpal, ULONG ulFormat, ULONG ulStart, ULONG ulCount, PULONG aulTable);
/* Entries from ulStart; returns how many were written (VG_ALTERROR on error). */
LONG APIENTRY VgQueryPaletteInfo(HPAL hpal, HPS hps, ULONG flOptions, ULONG ulStart, ULONG ulCount, PULONG aulArray);

/* Foreground and background colours. */
BOOL APIENTRY VgSetColor(HPS hps, LONG lColor);
LONG APIENTRY VgQueryColor(HPS hps);
BOOL APIENTRY VgSetBackColor(HPS hps, LONG lColor);
LONG APIENTRY VgQueryBackColor(HPS hps);

/* Mixes: how a drawn pel combines with the one there (bitwise on colour indexes for
 * bitmaps of 8 bits or fewer and palette displays, on RGB values otherwise). */
#define FM_ERROR (-1L)
#define FM_DEFAULT 0L /* overpaint */
#define FM_OR 1L
#define FM_OVERPAINT 2L
#define FM_XOR 4L
#define FM_LEAVEALONE 5L
#define FM_AND 6L
#define FM_SUBTRACT 7L   /* ~src & dst */
#define FM_MASKSRCNOT 8L /* src & ~dst */
#define FM_ZERO 9L
#define FM_NOTMERGESRC 10L /* ~(src | dst) */
#define FM_NOTXORSRC 11L   /* ~(src ^ dst) */
#define FM_INVERT 12L      /* ~dst */
#define FM_MERGESRCNOT 13L /* src | ~dst */
#define FM_NOTCOPYSRC 14L  /* ~src */
#define FM_MERGENOTSRC 15L /* ~src | dst */
#define FM_NOTMASKSRC 16L  /* ~(src & dst) */
#define FM_ONE 17L
/* Background mixes (the "off" pels of patterns, the cells of text). */
#define BM_ERROR (-1L)
#define BM_DEFAULT 0L /* leave alone */
#define BM_OR 1L
#define BM_OVERPAINT 2L
#define BM_XOR 4L
#define BM_LEAVEALONE 5L
BOOL APIENTRY VgSetMix(HPS hps, LONG lMixMode);
LONG APIENTRY VgQueryMix(HPS hps);
BOOL APIENTRY VgSetBackMix(HPS hps, LONG lMixMode);
LONG APIENTRY VgQueryBackMix(HPS hps);

/* ---- Lines ----
 * Line types repeat along the line (and on through the points of a polyline), one bit per
 * pel: dot 1 on 2 off; short dash 4 on 2 off; dash-dot 6 on 2 off 1 on 2 off; double dot
 * 1 on 1 off 1 on 4 off; long dash 10 on 3 off; dash-double-dot 6 on 2 off 1 on 2 off 1 on
 * 2 off; alternate 1 on 1 off. Off pels are left alone. */
#define LINETYPE_ERROR (-1L)
#define LINETYPE_DEFAULT 0L
#define LINETYPE_DOT 1L
#define LINETYPE_SHORTDASH 2L
#define LINETYPE_DASHDOT 3L
#define LINETYPE_DOUBLEDOT 4L
#define LINETYPE_LONGDASH 5L
#define LINETYPE_DASHDOUBLEDOT 6L
#define LINETYPE_SOLID 7L
#define LINETYPE_INVISIBLE 8L
#define LINETYPE_ALTERNATE 9L
BOOL APIENTRY VgSetLineType(HPS hps, LONG lLineType);
LONG APIENTRY VgQueryLineType(HPS hps);
/* Width in pels (0 and 1: one pel). A value of 0x10000 or more is a 16.16 multiple of the
 * normal width: LINEWIDTH_NORMAL is one pel, LINEWIDTH_THICK two. */
#define LINEWIDTH_ERROR (-1L)
#define LINEWIDTH_DEFAULT 0L
#define LINEWIDTH_NORMAL 0x00010000L
#define LINEWIDTH_THICK 0x00020000L
BOOL APIENTRY VgSetLineWidth(HPS hps, LONG lLineWidth);
LONG APIENTRY VgQueryLineWidth(HPS hps);
/* Joins and ends apply to lines wider than one pel. A mitre longer than five times the
 * width becomes a bevel. */
#define LINEJOIN_ERROR (-1L)
#define LINEJOIN_DEFAULT 0L /* bevel */
#define LINEJOIN_BEVEL 1L
#define LINEJOIN_ROUND 2L
#define LINEJOIN_MITRE 3L
#define LINEEND_ERROR (-1L)
#define LINEEND_DEFAULT 0L /* flat */
#define LINEEND_FLAT 1L
#define LINEEND_SQUARE 2L
#define LINEEND_ROUND 3L
BOOL APIENTRY VgSetLineJoin(HPS hps, LONG lLineJoin);
LONG APIENTRY VgQueryLineJoin(HPS hps);
BOOL APIENTRY VgSetLineEnd(HPS hps, LONG lLineEnd);
LONG APIENTRY VgQueryLineEnd(HPS hps);

/* ---- Current position and lines ----
 * Lines include both end pels; the points of a polyline are drawn once each. */
BOOL APIENTRY VgMove(HPS hps, PPOINTL pptl);
BOOL APIENTRY VgSetCurrentPosition(HPS hps, PPOINTL pptl);
BOOL APIENTRY VgQueryCurrentPosition(HPS hps, PPOINTL pptl);
/* From the current position to pptl, which becomes the current position. */
LONG APIENTRY VgLine(HPS hps, PPOINTL pptl);
/* From the current position through lCount points. */
LONG APIENTRY VgPolyLine(HPS hps, LONG lCount, PPOINTL aptl);

/* ---- Areas: boxes, patterns ----
 * A filled area includes its boundary pels. Filled and outlined, the fill stops inside the
 * outline, so that exclusive-or drawing shows both. */
#define DRO_FILL 1L
#define DRO_OUTLINE 2L
#define DRO_OUTLINEFILL 3L
/* The box between the current position and pptl (both corners included); lHRound and
 * lVRound are the full width and height of the corner ellipses (0: square corners). The
 * current position is not changed. */
LONG APIENTRY VgBox(HPS hps, LONG lControl, PPOINTL pptl, LONG lHRound, LONG lVRound);
/* Fills the presentation page with the background colour index (CLR_BACKGROUND). */
BOOL APIENTRY VgErase(HPS hps);

/* Pattern symbols: 8 x 8 pels repeated from the device origin; "on" pels take the colour
 * and mix, "off" pels the background colour and background mix. */
#define PATSYM_ERROR (-1L)
#define PATSYM_DEFAULT 0L /* solid */
#define PATSYM_DENSE1 1L
#define PATSYM_DENSE2 2L
#define PATSYM_DENSE3 3L
#define PATSYM_DENSE4 4L
#define PATSYM_DENSE5 5L
#define PATSYM_DENSE6 6L
#define PATSYM_DENSE7 7L
#define PATSYM_DENSE8 8L
#define PATSYM_VERT 9L
#define PATSYM_HORIZ 10L
#define PATSYM_DIAG1 11L /* bottom left to top right, coarse */
#define PATSYM_DIAG2 12L /* bottom left to top right, fine */
#define PATSYM_DIAG3 13L /* top left to bottom right, coarse */
#define PATSYM_DIAG4 14L /* top left to bottom right, fine */
#define PATSYM_NOSHADE 15L
#define PATSYM_SOLID 16L
#define PATSYM_HALFTONE 17L
#define PATSYM_HATCH 18L
#define PATSYM_DIAGHATCH 19L
#define PATSYM_BLANK 64L
BOOL APIENTRY VgSetPattern(HPS hps, LONG lPatternSymbol);
LONG APIENTRY VgQueryPattern(HPS hps);

/* ---- Pels ---- */
LONG APIENTRY VgSetPel(HPS hps, PPOINTL pptl);
/* The colour value of a pel (an index in index mode, RGB in RGB mode); VG_ALTERROR outside
 * the page. */
LONG APIENTRY VgQueryPel(HPS hps, PPOINTL pptl);

/* ---- Markers ----
 * 9 x 9 pels centred on the point, in the colour and mix; the current position moves to
 * the (last) point. */
#define MARKSYM_ERROR (-1L)
#define MARKSYM_DEFAULT 0L /* cross */
#define MARKSYM_CROSS 1L
#define MARKSYM_PLUS 2L
#define MARKSYM_DIAMOND 3L
#define MARKSYM_SQUARE 4L
#define MARKSYM_SIXPOINTSTAR 5L
#define MARKSYM_EIGHTPOINTSTAR 6L
#define MARKSYM_SOLIDDIAMOND 7L
#define MARKSYM_SOLIDSQUARE 8L
#define MARKSYM_DOT 9L
#define MARKSYM_SMALLCIRCLE 10L
#define MARKSYM_BLANK 64L
BOOL APIENTRY VgSetMarker(HPS hps, LONG lSymbol);
LONG APIENTRY VgQueryMarker(HPS hps);
LONG APIENTRY VgMarker(HPS hps, PPOINTL pptl);
LONG APIENTRY VgPolyMarker(HPS hps, LONG lCount, PPOINTL aptl);

/* ---- Arcs and splines ---- */
BOOL APIENTRY VgSetArcParams(HPS hps, PARCPARAMS parcp);
BOOL APIENTRY VgQueryArcParams(HPS hps, PARCPARAMS parcp);
/* The full arc (circle or ellipse of the arc parameters times fxMultiplier) around the
 * current position, which does not move. lControl: DRO_FILL, DRO_OUTLINE, DRO_OUTLINEFILL. */
LONG APIENTRY VgFullArc(HPS hps, LONG lControl, FIXED fxMultiplier);
/* The arc from the current position through aptl[0] to aptl[1] (a straight line when the
 * three points are in a row); aptl[1] becomes the current position. */
LONG APIENTRY VgPointArc(HPS hps, PPOINTL aptl);
/* A line from the current position to the start of the arc around pptlCenter (angles in
 * degrees as 16.16, counter-clockwise from the x axis), then the arc; its end becomes the
 * current position. */
LONG APIENTRY VgPartialArc(HPS hps, PPOINTL pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle, FIXED fxSweepAngle);
/* Cubic Bezier curves from the current position, three points each (two control points and
 * an end); the last point becomes the current position. */
LONG APIENTRY VgPolySpline(HPS hps, LONG lCount, PPOINTL aptl);

/* ---- Paths ----
 * Between VgBeginPath and VgEndPath lines, polylines, boxes, arcs and splines build the
 * path instead of drawing. Each move starts a new figure. */
#define FPATH_ALTERNATE 0L
#define FPATH_WINDING 2L
BOOL APIENTRY VgBeginPath(HPS hps, LONG idPath);
BOOL APIENTRY VgEndPath(HPS hps);
BOOL APIENTRY VgCloseFigure(HPS hps);
/* Fills the path's figures (each closed) with the pattern and deletes the path. */
LONG APIENTRY VgFillPath(HPS hps, LONG idPath, LONG lOptions);
/* Draws the path with the line attributes (width, joins, ends) and deletes it. */
LONG APIENTRY VgStrokePath(HPS hps, LONG idPath, ULONG flOptions);
/* Draws the path as one-pel lines and deletes it. */
LONG APIENTRY VgOutlinePath(HPS hps, LONG idPath, LONG lOptions);

/* ---- Fonts ----
 * Faces are drawn with the DejaVu faces: "System Proportional", "Helvetica" and "Helv" map
 * to DejaVu Sans, "Times New Roman" to DejaVu Serif, "System Monospaced", "Courier" and
 * "Dovur" to DejaVu Sans Mono, "Symbol Set" to DejaVu Sans with the symbol character set;
 * bold faces use the bold files, italic faces are slanted. A face the layer does not know falls back to DejaVu Sans
 * Mono when its name suggests a fixed pitch ("Mono", "Courier", "Fixed", "Typewriter", "Terminal", "Console", "Code")
 * and to DejaVu Sans otherwise. Text is drawn without anti-aliasing. */
#define FACESIZE 32
typedef struct _FATTRS {
  USHORT usRecordLength; /* 56 */
  USHORT fsSelection;    /* FATTR_SEL_* */
  LONG lMatch;           /* match number of a public font, or 0 */
  CHAR szFacename[FACESIZE];
  USHORT idRegistry;
  USHORT usCodePage; /* 0 (850), 437, 850, 1004 or 65400 (symbols) */
  LONG lMaxBaselineExt;
  LONG lAveCharWidth;
  USHORT fsType;
  USHORT fsFontUse; /* FATTR_FONTUSE_* */
} FATTRS, *PFATTRS;
#define FATTR_SEL_ITALIC 0x0001
#define FATTR_SEL_UNDERSCORE 0x0002
#define FATTR_SEL_OUTLINE 0x0008
#define FATTR_SEL_STRIKEOUT 0x0010
#define FATTR_SEL_BOLD 0x0020
#define FATTR_TYPE_KERNING 0x0004
#define FATTR_FONTUSE_NOMIX 0x0002
#define FATTR_FONTUSE_OUTLINE 0x0004
#define FATTR_FONTUSE_TRANSFORMABLE 0x0008

typedef struct _FONTMETRICS {
  CHAR szFamilyname[FACESIZE];
  CHAR szFacename[FACESIZE];
  USHORT idRegistry;
  USHORT usCodePage;
  LONG lEmHeight;
  LONG lXHeight;
  LONG lMaxAscender;
  LONG lMaxDescender;
  LONG lLowerCaseAscent;
  LONG lLowerCaseDescent;
  LONG lInternalLeading;
  LONG lExternalLeading;
  LONG lAveCharWidth;
  LONG lMaxCharInc;
  LONG lEmInc;
  LONG lMaxBaselineExt;
  SHORT sCharSlope;
  SHORT sInlineDir;
  SHORT sCharRot;
  USHORT usWeightClass;
  USHORT usWidthClass;
  SHORT sXDeviceRes;
  SHORT sYDeviceRes;
  SHORT sFirstChar;
  SHORT sLastChar;
  SHORT sDefaultChar;
  SHORT sBreakChar;
  SHORT sNominalPointSize; /* decipoints */
  SHORT sMinimumPointSize;
  SHORT sMaximumPointSize;
  USHORT fsType;
  USHORT fsDefn;
  USHORT fsSelection;
  USHORT fsCapabilities;
  LONG lUnderscoreSize;
  LONG lUnderscorePosition;
  LONG lStrikeoutSize;
  LONG lStrikeoutPosition;
  LONG lMatch;
} FONTMETRICS, *PFONTMETRICS;
#define FM_TYPE_FIXED 0x0001
#define FM_TYPE_KERNING 0x0004
#define FM_DEFN_OUTLINE 0x0001
#define FM_DEFN_GENERIC 0x8000
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_OUTLINE 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020

/* A logical font with local id lcid (1..254) from the attributes. Results: FONT_MATCH
 * (the face was found), FONT_DEFAULT (a fallback face stands in), VG_ERROR (bad record,
 * lcid out of range or in use). pszLogicalName may be NULL. */
#define FONT_DEFAULT 1L
#define FONT_MATCH 2L
#define LCID_DEFAULT 0L
LONG APIENTRY VgCreateLogFont(HPS hps, PCSZ pszLogicalName, LONG lcid, PFATTRS pfat);
/* Deletes a logical font; a selected one is deselected first (the default set again). */
BOOL APIENTRY VgDeleteSetId(HPS hps, LONG lcid);
BOOL APIENTRY VgSetCharSet(HPS hps, LONG lcid);
LONG APIENTRY VgQueryCharSet(HPS hps);
/* Metrics of the selected font as it draws now (character box and mode applied). */
BOOL APIENTRY VgQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
/* Public fonts, all (pszFacename NULL) or of one face. *pcFonts: in, how many records fit;
 * out, how many were written. Returns how many were left out (so a call with *pcFonts = 0
 * counts them); VG_ALTERROR on error. Fixed-size faces ("Dovur", "System Proportional",
 * "System Monospaced") are listed per size without FM_DEFN_OUTLINE; outline faces once. */
#define QF_PUBLIC 0x0001
#define QF_PRIVATE 0x0002
LONG APIENTRY VgQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                           PFONTMETRICS afmMetrics);

/* Character attributes. The character box sizes outline fonts (its height is the em
 * height) and every font in mode 3; fixed-size fonts keep their size in modes 1 and 2. */
#define CM_ERROR (-1L)
#define CM_DEFAULT 0L
#define CM_MODE1 1L
#define CM_MODE2 2L
#define CM_MODE3 3L
BOOL APIENTRY VgSetCharMode(HPS hps, LONG lMode);
LONG APIENTRY VgQueryCharMode(HPS hps);
BOOL APIENTRY VgSetCharBox(HPS hps, PSIZEF psizfxBox);
BOOL APIENTRY VgQueryCharBox(HPS hps, PSIZEF psizfxSize);
BOOL APIENTRY VgSetCharAngle(HPS hps, PGRADIENTL pgradlAngle);
BOOL APIENTRY VgQueryCharAngle(HPS hps, PGRADIENTL pgradlAngle);

/* ---- Text ----
 * Characters are code-page bytes (the logical font's code page, 850 by default); codes
 * 1..31 and 127 show the code page's graphic symbols. The current position moves to the
 * end of the string. */
LONG APIENTRY VgCharString(HPS hps, LONG lCount, PCCH pchString);
LONG APIENTRY VgCharStringAt(HPS hps, PPOINTL pptlStart, LONG lCount, PCCH pchString);
/* With CHS_OPAQUE the rectangle prclRect is filled with the background colour first; with
 * CHS_CLIP the text is clipped to it; with CHS_VECTOR adx gives the increment of every
 * character. */
#define CHS_OPAQUE 0x0001
#define CHS_VECTOR 0x0002
#define CHS_CLIP 0x0008
LONG APIENTRY VgCharStringPosAt(HPS hps, PPOINTL pptlStart, PRECTL prclRect, ULONG flOptions, LONG lCount,
                                PCCH pchString, PLONG alAdx);
/* Positions of the lCount characters and of the end (lCount + 1 points). */
BOOL APIENTRY VgQueryCharStringPosAt(HPS hps, PPOINTL pptlStart, ULONG flOptions, LONG lCount, PCCH pchString,
                                     PLONG alXincrements, PPOINTL aptlPositions);
/* Text box relative to the start point: TXTBOX_TOPLEFT, BOTTOMLEFT, TOPRIGHT, BOTTOMRIGHT
 * (the maximum ascender above and descender below the baseline), TXTBOX_CONCAT (where the
 * next string would start). lCount2: points wanted (up to TXTBOX_COUNT). */
#define TXTBOX_TOPLEFT 0L
#define TXTBOX_BOTTOMLEFT 1L
#define TXTBOX_TOPRIGHT 2L
#define TXTBOX_BOTTOMRIGHT 3L
#define TXTBOX_CONCAT 4L
#define TXTBOX_COUNT 5L
BOOL APIENTRY VgQueryTextBox(HPS hps, LONG lCount1, PCCH pchString, LONG lCount2, PPOINTL aptlPoints);

/* ---- Bitmaps ---- */
typedef struct _RGB {
  BYTE bBlue;
  BYTE bGreen;
  BYTE bRed;
} RGB, *PRGB;
typedef struct _RGB2 {
  BYTE bBlue;
  BYTE bGreen;
  BYTE bRed;
  BYTE fcOptions;
} RGB2, *PRGB2;

/* The short header form (cbFix 12, colour entries of 3 bytes). */
typedef struct _BITMAPINFOHEADER {
  ULONG cbFix;
  USHORT cx;
  USHORT cy;
  USHORT cPlanes;
  USHORT cBitCount;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER;
typedef struct _BITMAPINFO {
  ULONG cbFix;
  USHORT cx;
  USHORT cy;
  USHORT cPlanes;
  USHORT cBitCount;
  RGB argbColor[1];
} BITMAPINFO, *PBITMAPINFO;

/* The full header form (cbFix 16 to 64, colour entries of 4 bytes). Fields past cbFix are
 * taken as 0. */
typedef struct _BITMAPINFOHEADER2 {
  ULONG cbFix;
  ULONG cx;
  ULONG cy;
  USHORT cPlanes;
  USHORT cBitCount;
  ULONG ulCompression;
  ULONG cbImage;
  ULONG cxResolution;
  ULONG cyResolution;
  ULONG cclrUsed;
  ULONG cclrImportant;
  USHORT usUnits;
  USHORT usReserved;
  USHORT usRecording;
  USHORT usRendering;
  ULONG cSize1;
  ULONG cSize2;
  ULONG ulColorEncoding;
  ULONG ulIdentifier;
} BITMAPINFOHEADER2, *PBITMAPINFOHEADER2;
typedef struct _BITMAPINFO2 {
  ULONG cbFix;
  ULONG cx;
  ULONG cy;
  USHORT cPlanes;
  USHORT cBitCount;
  ULONG ulCompression;
  ULONG cbImage;
  ULONG cxResolution;
  ULONG cyResolution;
  ULONG cclrUsed;
  ULONG cclrImportant;
  USHORT usUnits;
  USHORT usReserved;
  USHORT usRecording;
  USHORT usRendering;
  ULONG cSize1;
  ULONG cSize2;
  ULONG ulColorEncoding;
  ULONG ulIdentifier;
  RGB2 argbColor[1];
} BITMAPINFO2, *PBITMAPINFO2;

#define HBM_ERROR ((HBITMAP)0xFFFFFFFFu)
#define CBM_INIT 0x0004
#define BCA_UNCOMP 0L

/* A bitmap of cx x cy pels: 1, 4, 8, 16, 24 or 32 bits in one plane, or a planar form
 * (planes x bits of 4 or 8; held in a form that keeps every RGB colour). With CBM_INIT the
 * pels come from pbInitData in the format of pbmiInfo. hps may be 0. Pels start at 0. */
HBITMAP APIENTRY VgCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                                PBITMAPINFO2 pbmiInfoTable);
/* Deletes a bitmap (a selected one is deselected first). */
BOOL APIENTRY VgDeleteBitmap(HBITMAP hbm);
/* Selects hbm into a presentation space of a memory device context (0 deselects); returns
 * the bitmap selected before (0 for none) or HBM_ERROR. A bitmap is selected in one
 * presentation space at a time. */
HBITMAP APIENTRY VgSetBitmap(HPS hps, HBITMAP hbm);
/* cx, cy, planes and bit count as created (cbFix 12, or 16 to 64). */
BOOL APIENTRY VgQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData);
BOOL APIENTRY VgQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData);
/* Rows of the bitmap selected in hps, from row lScanStart (0 = bottom) for lScans rows, each
 * of the bitmap's whole width (pbmi's cx and cy are not used), in the format of pbmi (1, 4, 8, 16, 24 or 32 bits, one
 * plane; rows padded to 4 bytes; 1 and 4 bits packed from the high bits; 24 bits blue, green, red; 16 bits 5-6-5).
 * Reading fills pbmi's colour table (2, 16 or 256 entries); writing takes pels through it. Pels are converted between
 * depths through RGB to the nearest colour. Returns the number of rows, VG_ALTERROR on error. */
LONG APIENTRY VgQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmi);
LONG APIENTRY VgSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmi);

/* Raster operations: bitwise functions of pattern (P), source (S) and destination (D); the
 * code is the function's truth table (bit (P<<2 | S<<1 | D)). */
#define ROP_SRCCOPY 0x00CCL
#define ROP_SRCPAINT 0x00EEL
#define ROP_SRCAND 0x0088L
#define ROP_SRCINVERT 0x0066L
#define ROP_SRCERASE 0x0044L
#define ROP_NOTSRCCOPY 0x0033L
#define ROP_NOTSRCERASE 0x0011L
#define ROP_MERGECOPY 0x00C0L
#define ROP_MERGEPAINT 0x00BBL
#define ROP_PATCOPY 0x00F0L
#define ROP_PATPAINT 0x00FBL
#define ROP_PATINVERT 0x005AL
#define ROP_DSTINVERT 0x0055L
#define ROP_ZERO 0x0000L
#define ROP_ONE 0x00FFL
/* Stretching (four points) takes the nearest source pel for each target pel, whichever
 * option is given. */
#define BBO_OR 0L
#define BBO_AND 1L
#define BBO_IGNORE 2L
/* aptl[0], aptl[1]: target lower-left (included) and upper-right (excluded) corners in
 * device pels; aptl[2]: source lower-left; with lCount 4, aptl[3] the source's upper-right
 * (excluded) and the source is stretched to the target. hpsSource may be 0 for operations
 * without a source. Returns VG_OK or VG_ERROR. */
LONG APIENTRY VgBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);
/* The same with a bitmap as the source (it need not be selected anywhere). */
LONG APIENTRY VgWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);

/* ---- Metafiles ----
 * A metafile device context (VdOpenDC OD_METAFILE) records the calls made on its
 * presentation space; VdCloseDC returns the metafile. The file form is the layer's own. */
/* Writes the metafile to a file (platform path) and deletes the handle. */
BOOL APIENTRY VgSaveMetaFile(HMF hmf, PCSZ pszFilename);
HMF APIENTRY VgLoadMetaFile(HAB hab, PCSZ pszFilename);
BOOL APIENTRY VgDeleteMetaFile(HMF hmf);
/* Draws the recorded calls into hps; returns the number of records played, VG_ALTERROR on
 * error. The presentation space's attributes are reset first (as VgResetPS GRES_ATTRS), so
 * that the metafile draws as it was recorded, unless flOptions has PMF_NORESET. Records of
 * an unknown operation are skipped; a record whose data does not fit its operation ends
 * the playing with an error. */
#define PMF_NORESET 0x0001
LONG APIENTRY VgPlayMetaFile(HPS hps, HMF hmf, ULONG flOptions);
/* The metafile's page size (the presentation page it was recorded on). */
BOOL APIENTRY VgQueryMetaFileSize(HMF hmf, PSIZEL psizl);

TVX_END_C

#endif
