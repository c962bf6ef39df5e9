// Private state of the graphics family (platform/graphics): colours, pel storage, the
// canvases primitives draw into, the rasterisers, fonts, and the objects behind the
// handles (device contexts, presentation spaces, bitmaps, palettes, metafiles).
//
// Locking: the object tables have one mutex each (held only to look up, add or remove).
// Structural changes (associating, selecting a bitmap, destroying) hold structMutex().
// A drawing call holds its presentation space's mutex and, while pels are touched, the
// mutex of the pel storage (a bitmap's or a window surface's). No call waits for a second
// presentation-space mutex or a second storage mutex while it holds one (a blit straight
// from a bitmap only tries the source's, and reads the source out first when they are
// taken), and none holds a graphics mutex while it waits for anything but another graphics
// mutex further down that order, except the window manager's lock, which is taken last (to
// find a window's draw target).
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvex/vd.h"
#include "tarvex/vg.h"
#include "tvxsurface.hpp"

namespace tvx::gfx {

// ---------------------------------------------------------------------------------------
// Errors

// Sets the calling thread's last error (VwGetLastError).
void setError(ULONG code);

// ---------------------------------------------------------------------------------------
// Colours

constexpr int kPaletteSize = 256;
// The device palette (see vg.h for its layout).
const uint32_t *devicePalette();
// RGB of a standard or system colour index (CLR_*, SYSCLR_*); false when unknown.
bool standardRgb(LONG index, uint32_t &rgb);
// The colour table of bitmaps of a depth: 1 -> black, white; 4 -> palette 0..15; 8 ->
// the palette. n gets its size.
const uint32_t *depthTable(int depth, int &n);
// Index of the entry equal to rgb, else of the first nearest (squared distance).
int nearestIndex(const uint32_t *table, int n, uint32_t rgb);
// The same answer, searched faster for the device palette (candidates by region of the
// colour cube).
uint32_t nearestSlow(const uint32_t *table, int n, uint32_t rgb);
// The same through a per-thread memo of the depth tables (other tables are searched every
// time). Keep one for a run of lookups: a hit is one multiplication and one comparison.
class NearestMemo {
 public:
  NearestMemo(const uint32_t *table, int n);
  uint32_t get(uint32_t rgb) {
    uint32_t key = (rgb & 0xFFFFFF) | id_ << 24;
    if (memo_) {
      const Entry &e = memo_[slot(key)];
      if (e.key == key) return e.idx;
    }
    return miss(key);
  }

 private:
  struct Entry {
    uint32_t key = 0, idx = 0;  // key: RGB and the table's number (never 0)
  };
  static constexpr int kMemoBits = 15, kMemoSize = 1 << kMemoBits;
  static size_t slot(uint32_t key) { return (key * 2654435761u) >> (32 - kMemoBits); }
  uint32_t miss(uint32_t key);
  const uint32_t *table_;
  int n_;
  uint32_t id_;
  Entry *memo_ = nullptr;
};
uint32_t nearestCached(const uint32_t *table, int n, uint32_t rgb);

// Screen description: size and bit count (tarvex.conf through the display), resolution.
struct ScreenDesc {
  int32_t cx = 1024, cy = 768;
  int bitCount = 24;
};
ScreenDesc screenDesc();
constexpr LONG kScreenDpi = 96;
constexpr LONG kScreenPelsPerMetre = 3780;  // 96 pels per inch

// ---------------------------------------------------------------------------------------
// Pel storage of bitmaps and printer pages

// Bytes of one row of a bits buffer: cx pels of the bit count, padded to 4 bytes.
inline size_t rowBytes(int32_t cx, int bits) {
  return ((static_cast<size_t>(cx) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

struct PelBuffer {
  int32_t cx = 0, cy = 0;
  int depth = 24;                          // 1, 4, 8: one index byte per pel; 24: 0x00RRGGBB words
  std::vector<uint8_t> ix;                 // depth <= 8
  std::vector<uint32_t> rgb;               // depth 24
  void init(int32_t w, int32_t h, int d);  // pels 0
  bool indexed() const { return depth <= 8; }
  uint32_t rgbAt(int32_t x, int32_t y) const;  // colour of a pel
};

// ---------------------------------------------------------------------------------------
// Canvas: where a primitive's pels land. Coordinates given to it are device coordinates
// (pels of the presentation page); the canvas maps them into its storage and clips.
//
// Pel values ("domain values") are colour indexes on indexed storage and on RGB storage of
// a palette display (low bit counts), RGB values otherwise; mixes work on domain values.

struct Canvas {
  bool indexed = false;  // storage holds index bytes
  uint8_t *ix = nullptr;
  uint32_t *rgb = nullptr;
  int32_t stride = 0;               // pels per storage row
  int32_t ox = 0, oy = 0;           // storage position of device (0, 0)
  uint32_t mask = 0xFFFFFF;         // domain bits
  const uint32_t *table = nullptr;  // indexed: colours of the indexes; RGB: palette kept to
  int tableSize = 0;
  std::vector<Rect> clip;  // device coordinates, disjoint
  Rect bounds;             // union of clip
  // The area a figure may change (device coordinates), when it names one before drawing
  // (drawsWithin); otherwise all of bounds counts as changed. A display puts only that.
  Rect changed;
  bool changedKnown = false;
  void drawsWithin(const Rect &r) {
    changed = changedKnown ? changed.unite(r) : r;
    changedKnown = true;
  }

  bool valid() const { return ix || rgb; }
  bool paletteRgb() const { return !indexed && table; }
  // Domain value of an RGB colour.
  uint32_t domainOf(uint32_t rgbColor) const;
  // RGB of a domain value.
  uint32_t rgbOf(uint32_t v) const { return (indexed || table) ? table[v % static_cast<uint32_t>(tableSize)] : v; }
  bool inside(int32_t x, int32_t y) const;
  // Device coordinates; the caller checked inside().
  uint32_t read(int32_t x, int32_t y) const;
  void write(int32_t x, int32_t y, uint32_t v);
};

// Pattern bits: 8 rows, row (y & 7) from the device origin, bit 0x80 >> (x & 7).
const uint8_t *patternBits(LONG symbol);  // nullptr for solid

struct Paint {
  uint32_t fg = 0, bg = 0;  // domain values
  LONG fgMix = FM_OVERPAINT, bgMix = BM_LEAVEALONE;
  const uint8_t *pattern = nullptr;  // nullptr: every pel is "on"
};

uint32_t mixValue(LONG mix, uint32_t src, uint32_t dst, uint32_t mask);
// Whether blits and fills keep to their general paths (VgTestGeneralPaths).
bool generalPathsOnly();
// Stores v into n pels from p.
void fillPels(uint32_t *p, size_t n, uint32_t v);
// Paints pels x0..x1 (inclusive) of row y.
void paintSpan(Canvas &c, const Paint &p, int32_t y, int32_t x0, int32_t x1);
// Paints the rectangle (left and bottom edges included, right and top excluded); only the
// rows of the canvas are visited, however large the rectangle.
void paintRect(Canvas &c, const Paint &p, const RECTL &r);

struct Span {
  int32_t y, x0, x1;  // x0..x1 inclusive
};
// Sorts and merges overlapping or touching spans of a row.
void normalizeSpans(std::vector<Span> &v);
// The smallest rectangle holding the spans (empty for none).
Rect spanExtent(const std::vector<Span> &v);
void paintSpans(Canvas &c, const Paint &p, const std::vector<Span> &v);

// ---------------------------------------------------------------------------------------
// Rasterisers (device coordinates)

struct DPoint {
  double x, y;
};
// A count computed in double as an int within [lo, hi], clamped before the conversion (NaN
// gives lo): coordinates from outside may make it any size.
inline int clampedCount(double v, int lo, int hi) { return !(v > lo) ? lo : v < hi ? static_cast<int>(v) : hi; }

// Rounds half away from zero; values beyond 32 bits are clamped (NaN gives 0).
inline int32_t roundCoord(double v) {
  if (v != v) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// Line types as pel patterns.
struct LineStyle {
  uint32_t bits = 1;  // bit i: pel i of the period is on
  int len = 1;
  int phase = 0;  // pels stepped so far (continues along a polyline)
  bool invisible = false;
  bool on() const { return !invisible && ((bits >> (phase % len)) & 1u); }
};
LineStyle lineStyleFor(LONG lineType, int phase);

// The rasterisers produce only pels inside clip (the area a target can show), so that far
// coordinates cost nothing.
//
// Appends the pels of the line from a to b (both included unless skipFirst) that the
// style turns on; advances the style's phase by the pels stepped.
void thinLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, bool skipFirst, LineStyle &st, std::vector<Span> &out,
              const Rect &clip);
// Scan-converts closed polygons: pels whose centre lies inside (alternate or winding rule).
// The boundary itself is not included.
void fillPolygons(const std::vector<std::vector<DPoint>> &polys, bool winding, std::vector<Span> &out,
                  const Rect &clip);
// Solid one-pel outline of closed polygons (rounded vertices).
void outlinePolygons(const std::vector<std::vector<DPoint>> &polys, std::vector<Span> &out, const Rect &clip);
// Area of a wide line through pts (closed: back to the first point).
void wideLine(const std::vector<DPoint> &pts, bool closed, double width, LONG join, LONG end, std::vector<Span> &out,
              const Rect &clip);
// Area of a wide line through pts in the dashes of the line type, each pel of the pattern
// stretched to the width, starting phase pels into the pattern; returns the phase at its end.
int dashedWideLine(const std::vector<DPoint> &pts, bool closed, double width, LONG join, const LineStyle &style,
                   int phase, std::vector<Span> &out, const Rect &clip);
// Points of a curve.
void flattenBezier(DPoint p0, DPoint p1, DPoint p2, DPoint p3, std::vector<DPoint> &out);  // without p0
int arcSegments(double radius);

// ---------------------------------------------------------------------------------------
// Fonts

enum class FontFile : uint8_t { Sans, SansBold, Mono, MonoBold, Serif, SerifBold, Count };

// One public font.
struct FontDef {
  std::string face;
  std::string family;
  FontFile file;
  bool slant = false;   // italic drawn slanted
  bool symbol = false;  // symbol character set
  bool outline = true;  // scalable (else a fixed size)
  bool fixedPitch = false;
  double emPx = 0;           // fixed sizes: em height in pels
  int cellW = 0, cellH = 0;  // fixed cells (advance and baseline extent forced), or 0
  int nominalDp = 0;         // nominal size in decipoints
  LONG match = 0;
};
const std::vector<FontDef> &publicFonts();
// The font that stands for a face name (case-insensitive); fallback when unknown.
struct FaceChoice {
  const FontDef *def = nullptr;  // a public font of that face (the first), or the fallback
  bool known = false;
};
FaceChoice faceFor(const std::string &name);

// A font as it draws: file, size and direction.
struct FontInstance {
  FontFile file = FontFile::Sans;
  bool slant = false, embolden = false, symbol = false;
  bool fixedPitch = false;
  double emX = 13, emY = 13;  // pels
  int cellW = 0, cellH = 0;
  double dirX = 1, dirY = 0;  // unit direction of the baseline
  USHORT codePage = 850;
  USHORT selection = 0;  // underscore, strikeout
  bool operator==(const FontInstance &) const = default;
};

struct Glyph {
  int32_t left = 0, top = 0;  // bitmap origin relative to the pen (top: rows above it)
  int32_t w = 0, h = 0, pitch = 0;
  std::vector<uint8_t> bits;  // 1 bit per pel, rows top down
  double advX = 0, advY = 0;  // pels, in the drawing direction
};

struct FontMetricsData {
  double ascender = 0, descender = 0;  // pels, both positive
  double emHeight = 0, xHeight = 0, lowerAscent = 0, lowerDescent = 0;
  double aveWidth = 0, maxInc = 0, emInc = 0;
  double underscoreSize = 1, underscorePos = 1, strikeSize = 1, strikePos = 3;
};

// Unicode of a code-page byte.
uint32_t codePoint(USHORT codePage, bool symbol, uint8_t ch);
bool codePageKnown(USHORT codePage);
// Glyphs of a string (held by the font cache; valid until the next call that may evict).
struct LaidGlyph {
  std::shared_ptr<const Glyph> glyph;
  double penX, penY;  // pen position (device, relative to the start)
};
void layoutString(const FontInstance &fi, const uint8_t *chars, size_t n, const LONG *increments,
                  std::vector<LaidGlyph> &out, double &endX, double &endY);
FontMetricsData fontMetrics(const FontInstance &fi);
// Whether the font files load (a broken installation draws no text).
bool fontsAvailable();

// ---------------------------------------------------------------------------------------
// Objects

struct Bitmap;
struct Dc;
struct Ps;
struct Palette;
struct MetaFile;
struct PrintJob;

std::mutex &structMutex();

struct Bitmap {
  std::mutex mu;  // guards pels
  HBITMAP h = 0;
  PelBuffer pels;
  USHORT planes = 1, bitCount = 24;  // as created
  HPS selectedIn = 0;                // under structMutex
};

struct Palette {
  std::mutex mu;
  HPAL h = 0;
  std::vector<uint32_t> entries;
};

// A recorded call of a metafile.
struct MetaRecord {
  uint16_t op = 0;
  std::string data;
};
struct MetaFile {
  HMF h = 0;
  SIZEL size{0, 0};
  std::string description;
  std::vector<MetaRecord> records;
};

struct Dc {
  std::mutex mu;
  HDC h = 0;
  LONG type = OD_MEMORY;  // OD_* or kWindowDc
  HWND hwnd = 0;          // window device contexts
  HPS assoc = 0;          // under structMutex
  // Metafile device contexts.
  std::shared_ptr<MetaFile> meta;
  // Printers.
  std::shared_ptr<PrintJob> job;
  int32_t pageCx = 0, pageCy = 0;
  LONG resolution = 0;  // pels per metre
};
constexpr LONG kWindowDc = 9;

// Colour state of a presentation space.
struct ColorState {
  bool rgbMode = false;
  bool tableLoaded = false;           // a logical colour table replaced entries
  std::array<uint32_t, 256> table{};  // index mode: RGB of 0..255
  std::array<bool, 256> valid{};      // index mode: index defined
  LONG maxIndex = 255;
  std::shared_ptr<Palette> palette;  // selected palette
  void reset();
};

struct LogFont {
  FATTRS fat{};
  const FontDef *def = nullptr;
  bool scalable = true;  // sized by the character box
  double fixedEm = 0;    // fixed size: em in pels (outline faces given an extent)
  bool matched = true;
};

struct PathFigure {
  std::vector<DPoint> pts;
  bool closed = false;
};

struct PsState {
  LONG color = CLR_DEFAULT, backColor = CLR_DEFAULT;
  LONG mix = FM_DEFAULT, backMix = BM_DEFAULT;
  LONG lineType = LINETYPE_DEFAULT, lineWidth = LINEWIDTH_DEFAULT;
  LONG lineJoin = LINEJOIN_DEFAULT, lineEnd = LINEEND_DEFAULT;
  LONG pattern = PATSYM_DEFAULT, marker = MARKSYM_DEFAULT;
  ARCPARAMS arc{1, 1, 0, 0};
  SIZEF charBox{13 << 16, 13 << 16};
  GRADIENTL charAngle{0, 0};
  LONG charMode = CM_DEFAULT;
  LONG charSet = LCID_DEFAULT;
  POINTL cp{0, 0};
  int stylePhase = 0;
  bool newFigure = true;  // the next path segment starts a figure at the current position
  bool chain = false;     // the last drawing was a one-pel line ending at chainEnd (device)
  POINTL chainEnd{0, 0};
  MATRIXLF view{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 1};
  ColorState colors;
  std::map<LONG, LogFont> fonts;
  // Path.
  bool pathOpen = false, pathReady = false;
  std::vector<PathFigure> path;
};

enum class PsKind { Plain, Window, Screen };

struct Ps {
  std::mutex mu;  // drawing and attributes
  HPS h = 0;
  PsKind kind = PsKind::Plain;
  bool micro = false;
  bool cached = false;            // handed out by the window manager (VwGetPS, VwBeginPaint)
  std::shared_ptr<Dc> dc;         // associated device context (under structMutex and mu)
  HWND hwnd = 0;                  // window and screen presentation spaces
  std::atomic<HWND> windowOf{0};  // the window drawn into (read without locks)
  SIZEL size{0, 0};
  std::shared_ptr<Bitmap> bitmap;  // selected bitmap (memory device contexts)
  PsState st;
  // Paint clip (window coordinates), set by the window manager while painting.
  std::mutex clipMu;
  bool hasPaintClip = false;
  Region paintClip;
};

// Handle tables.
template <class T>
class Table {
 public:
  explicit Table(ULONG tag) : tag_(tag) {}
  ULONG add(const std::shared_ptr<T> &obj) {
    std::lock_guard<std::mutex> g(mu_);
    ULONG h;
    do {
      next_ = (next_ + 1) & 0x00FFFFFFu;
      if (next_ == 0) next_ = 1;
      h = tag_ | next_;
    } while (map_.count(h));
    map_[h] = obj;
    return h;
  }
  std::shared_ptr<T> get(ULONG h) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second;
  }
  std::shared_ptr<T> remove(ULONG h) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = map_.find(h);
    if (it == map_.end()) return nullptr;
    auto p = it->second;
    map_.erase(it);
    return p;
  }
  std::vector<std::shared_ptr<T>> all() {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::shared_ptr<T>> v;
    for (auto &kv : map_) v.push_back(kv.second);
    return v;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    map_.clear();
  }
  size_t size() {
    std::lock_guard<std::mutex> g(mu_);
    return map_.size();
  }

 private:
  std::mutex mu_;
  ULONG tag_;
  ULONG next_ = 0;
  std::unordered_map<ULONG, std::shared_ptr<T>> map_;
};

Table<Ps> &psTable();
Table<Dc> &dcTable();
Table<Bitmap> &bitmapTable();
Table<Palette> &paletteTable();
Table<MetaFile> &metaTable();

// Looks up a presentation space; sets the error when the handle is bad.
std::shared_ptr<Ps> findPs(HPS hps);

// Opens a call on the presentation space hps: returns ret when the handle is bad (the error
// is set), else leaves ps pointing at the space with its lock held for the rest of the call.
#define GET_PS(ret)      \
  auto ps = findPs(hps); \
  if (!ps) return ret;   \
  std::lock_guard<std::mutex> psLock(ps->mu);

// Sets the error and answers FALSE, for the calls that return a BOOL.
inline bool bad(ULONG code) {
  setError(code);
  return false;
}

// Creates a presentation space for the window manager (VwGetPS, VwBeginPaint,
// VwGetScreenPS).
HPS createWindowPs(HWND hwnd, bool screen, const Region *paintClip);

// ---------------------------------------------------------------------------------------
// Drawing on a presentation space (callers hold ps.mu). Implemented in draw.cpp.

// Device size of the presentation page (for memory presentation spaces the bitmap's).
SIZEL pageSize(Ps &ps);
// Device pels drawing may reach (empty when there is nowhere to draw: a metafile, no bitmap).
Rect drawBounds(Ps &ps);
// Runs fn on the canvas of the presentation space's current target, holding the storage's
// lock; false when there is nowhere to draw (no bitmap, a metafile, a hidden window).
template <class F>
bool withCanvas(Ps &ps, F &&fn);
bool beginCanvas(Ps &ps, Canvas &c, std::unique_lock<std::mutex> &storageLock, std::shared_ptr<void> &keep,
                 std::shared_ptr<Surface> &surface);
void endCanvas(Ps &ps, Canvas &c, std::shared_ptr<Surface> &surface);

template <class F>
bool withCanvas(Ps &ps, F &&fn) {
  Canvas c;
  std::unique_lock<std::mutex> lk;
  std::shared_ptr<void> keep;
  std::shared_ptr<Surface> surface;
  if (!beginCanvas(ps, c, lk, keep, surface)) return false;
  fn(c);
  endCanvas(ps, c, surface);
  return true;
}

// RGB of a colour value in the presentation space's mode; false when invalid. background:
// CLR_DEFAULT means the default background colour.
bool resolveColor(const PsState &st, LONG value, bool background, uint32_t &rgb);
// World to device.
DPoint toDevice(const PsState &st, double x, double y);
POINTL toDeviceL(const PsState &st, const POINTL &p);
bool viewIsIdentity(const PsState &st);
// Scale of the view's linear part (for sizes: character box, markers are not scaled).
void viewScale(const PsState &st, double &sx, double &sy);
DPoint fromDeviceVector(const PsState &st, double dx, double dy);
DPoint fromDevice(const PsState &st, double x, double y);

// Paints device spans with the line paint (colour, mix) or the area paint (pattern).
Paint linePaint(Ps &ps, const Canvas &c);
Paint areaPaint(Ps &ps, const Canvas &c);
void paintFigure(Ps &ps, std::vector<Span> &spans, bool area);

// Default logical font.
LogFont defaultLogFont();
FontInstance fontInstanceFor(Ps &ps);

// ---------------------------------------------------------------------------------------
// Metafile recording (metafile.cpp). Callers hold ps.mu.

enum MetaOp : uint16_t {
  // clang-format off
  MO_SETCOLOR = 1, MO_SETBACKCOLOR, MO_SETMIX, MO_SETBACKMIX, MO_SETLINETYPE, MO_SETLINEWIDTH,
  MO_SETLINEJOIN, MO_SETLINEEND, MO_SETPATTERN, MO_SETMARKER, MO_SETARCPARAMS, MO_SETCHARBOX,
  MO_SETCHARANGLE, MO_SETCHARMODE, MO_SETCHARSET, MO_CREATELOGFONT, MO_DELETESETID,
  MO_CREATELOGCOLORTABLE, MO_SELECTPALETTE, MO_MOVE, MO_LINE, MO_POLYLINE, MO_BOX, MO_SETPEL,
  MO_MARKER, MO_POLYMARKER, MO_FULLARC, MO_POINTARC, MO_PARTIALARC, MO_POLYSPLINE, MO_BEGINPATH,
  MO_ENDPATH, MO_CLOSEFIGURE, MO_FILLPATH, MO_STROKEPATH, MO_OUTLINEPATH, MO_CHARSTRINGPOSAT,
  MO_ERASE, MO_SETVIEWMATRIX, MO_IMAGE, MO_RESETPS, MO_LAST
  // clang-format on
};
// The metafile a presentation space records into (nullptr when it does not).
MetaFile *recorder(Ps &ps);
void record(Ps &ps, MetaOp op, const void *data, size_t len);
struct RecordWriter {
  std::string buf;
  RecordWriter &l(LONG v);
  RecordWriter &u(ULONG v);
  RecordWriter &bytes(const void *p, size_t n);
};
void record(Ps &ps, MetaOp op, const RecordWriter &w);

// ---------------------------------------------------------------------------------------
// Printing (printer.cpp)

struct PrintJob {
  std::string queue, driver, device, dataType, comment, queueProc, document;
  bool started = false;
  int jobId = 0;
  int pages = 0;
  bool dirty = false;  // the current page has drawing
  std::string dir;     // host directory of the job
  std::shared_ptr<Bitmap> page;
};
// Whether a printer of the system profile names the queue (without case); canonical gets
// the profile's spelling.
bool printerQueueKnown(const std::string &queue, std::string &canonical);
bool writePagePng(const PelBuffer &pels, const std::string &hostPath);

// ---------------------------------------------------------------------------------------
// The window manager and the display (winseam.cpp)

// Where drawing into a window (or over the screen) lands now; false when nowhere.
bool windowTarget(HWND hwnd, bool screen, const Region *limit, DrawTarget &out);
// The composed screen, for reading.
std::shared_ptr<Surface> screenForRead();
// Size of a window (its presentation page).
bool windowSize(HWND hwnd, SIZEL &out);
// Lets the clipboard delete the bitmaps handed to it (once).
void registerClipboardBitmap();

}  // namespace tvx::gfx
