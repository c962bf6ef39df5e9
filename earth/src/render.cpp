// The drawing thread: snapshot and pass flags, bitmaps and buffers, background changes,
// overlay layers, the globe rows with their lighting and dithering, and the merge that
// shows them; with the calls other threads use to ask for pictures and to paint them.
#include "terrion/render.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "drawing.hpp"
#include "tarvex/txsys.h"
#include "tarvex/vd.h"
#include "tarvex/vg.h"
#include "terrion/colours.hpp"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/parse.hpp"
#include "terrion/settings.hpp"

namespace terrion {

namespace {

constexpr LONG kMaxRadius = 511;
constexpr ULONG kBandMs = 100;   // globe rows shown at least this often while drawing
constexpr ULONG kBlitMs = 166;   // merged rows copied to the window at least this often
constexpr LONG kMergeRows = 32;  // overlay rows merged per pair of bitmap calls

// What more than one thread uses. The globe presentation space and the diameter that
// PaintClient reads change only under the graphics mutex.
struct Shared {
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> abort{false};
  std::atomic<bool> drawing{false};
  std::atomic<bool> errorShown{false};
  std::atomic<bool> redrawAll{true};
  std::atomic<TID> tid{0};
  std::atomic<HMTX> mutex{0};
  std::atomic<HEV> mapReady{0}, settingsReady{0}, redraw{0};
  std::atomic<HMQ> queue{0};  // the drawing thread's, woken with each redraw request
  std::atomic<HWND> client{0};
  std::atomic<HPS> windowPs{0};
  std::atomic<bool> mapMade{false};
  std::atomic<void (*)()> stopper{nullptr};
  std::atomic<RowHook> rowHook{nullptr};
  std::atomic<void *> rowHookContext{nullptr};
  const BYTE *packed = nullptr;
  std::size_t packedSize = 0;
  char errorText[301] = {};  // the error being shown; written only while errorShown is clear
  HPS psGlobe = 0;           // graphics mutex
  LONG diameter = 0;         // graphics mutex
};

Shared &shared() {
  static Shared s;
  return s;
}

// Holds the graphics mutex for its lifetime.
class GraphicsLock {
 public:
  GraphicsLock() : mutex_(shared().mutex.load()) {
    if (mutex_) TxRequestMutexSem(mutex_, SEM_INDEFINITE_WAIT);
  }
  ~GraphicsLock() {
    if (mutex_) TxReleaseMutexSem(mutex_);
  }
  GraphicsLock(const GraphicsLock &) = delete;
  GraphicsLock &operator=(const GraphicsLock &) = delete;

 private:
  HMTX mutex_;
};

// Bitmap bits at 8 bits per pel, with room for the device palette.
struct Info8 {
  BITMAPINFO2 bmi;
  RGB2 more[255];
  Info8() {
    std::memset(this, 0, sizeof *this);
    bmi.cbFix = sizeof(BITMAPINFOHEADER2);
    bmi.cPlanes = 1;
    bmi.cBitCount = 8;
  }
};

// Floor of the square root (the row half-widths bound every buffer index, so they are exact).
LONG FloorSqrt(LONG v) {
  if (v <= 0) return 0;
  LONG s = LSQRT(v);
  while (static_cast<std::int64_t>(s) * s > v) --s;
  while (static_cast<std::int64_t>(s + 1) * (s + 1) <= v) ++s;
  return s;
}

ULONG LastError(HAB hab) { return static_cast<ULONG>(VwGetLastError(hab)); }

// out[x] = overlay[x], or flat[x] where the overlay is transparent: eight pels at a time,
// each byte equal to the transparent one found by an exact zero-byte test.
void MergeRow(BYTE *out, const BYTE *overlay, const BYTE *flat, LONG n, BYTE trans) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t transAll = 0x0101010101010101ull * trans;
  LONG x = 0;
  for (; x + 8 <= n; x += 8) {
    std::uint64_t o, f;
    std::memcpy(&o, overlay + x, 8);
    std::memcpy(&f, flat + x, 8);
    const std::uint64_t diff = o ^ transAll;
    // High bit of each byte set where diff's byte is zero.
    const std::uint64_t zero = ~(((diff & kLow7) + kLow7) | diff | kLow7);
    const std::uint64_t pick = (zero >> 7) * 0xFF;  // 0xFF bytes where transparent
    const std::uint64_t m = (f & pick) | (o & ~pick);
    std::memcpy(out + x, &m, 8);
  }
  for (; x < n; ++x) out[x] = overlay[x] == trans ? flat[x] : overlay[x];
}

class Drawer;
struct GlobeView;
struct GlobePass;
struct GlobeRow;
Drawer *gDrawer = nullptr;  // the drawing thread's own state, for ShowRows

class Drawer {
 public:
  void Run();
  void ShowRows(LONG top, LONG bottom);

 private:
  // One pass; returns when it is done, interrupted or failed.
  void Pass();
  void TakeSnapshot(LONG &wanted);
  void WriteFlags() const;
  bool NewSize(LONG wanted);
  bool MakeBitmaps();
  bool MakeFlatMap();
  void ReleaseBitmaps(bool keepDevices);
  void BuildColourTables();
  bool NewOverlay();
  bool BackgroundChanged();
  bool DrawOverlay();
  bool DrawGlobe();
  void takeView(GlobePass &p);
  void aimLight(GlobeView &v) const;
  void prepareRamps(GlobePass &p);
  void drawRow(GlobePass &p, LONG y);
  LONG mirrorPel(const GlobeView &v, GlobeRow &row, LONG x);
  int lightAt(const GlobeView &v, const GlobeRow &row, LONG x, LONG z32);
  BYTE pelColour(const GlobeView &v, GlobePass &p, GlobeRow &row, LONG x);
  bool endRow(GlobePass &p, LONG y);
  void FillGlobe(LONG colour);
  LONG HalfWidth(LONG y) const { return FloorSqrt(r2_ - y * y); }
  bool Aborted() const { return shared().abort.load(std::memory_order_relaxed); }
  void ReportLightcos(LONG c, LONG x, LONG y, LONG z32, LONG lx, LONG ly, LONG lz);

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::unique_ptr<BYTE[]> map_;

  // Geometry: diameter, radius r, r (r + 1), 32 times its root, and the row stride of the
  // 8-bit buffers in bytes (the diameter rounded up to whole 32-bit words).
  LONG D_ = 0, r_ = 0, r2_ = 0, R32_ = 0, stride_ = 0;

  // Bitmaps and buffers.
  HDC dcGlobe_ = 0, dcSprite_ = 0;
  HPS psGlobe_ = 0, psSprite_ = 0;
  HBITMAP bmGlobe_ = 0, bmSprite_ = 0;
  std::unique_ptr<BYTE[]> flat_, merge_;  // merge: kMergeRows rows of stride_ bytes
  // The overlay read out at 8 bits, D rows of stride_ bytes, read again after it changed.
  std::unique_ptr<BYTE[]> sprite_;
  bool spriteRead_ = false;
  std::unique_ptr<LONG[]> errors_;  // three rows of 2r + 3: land, water, starlight
  BYTE backPel_ = 0, transPel_ = 0;
  Info8 info_;
  // Mirror caches by |x| along the current row: depth, horizontal radius, latitude and the
  // longitude from the view centre at -|x|.
  LONG zCache_[kMaxRadius + 2] = {}, hCache_[kMaxRadius + 2] = {}, latCache_[kMaxRadius + 2] = {};
  LONG lonCache_[kMaxRadius + 2] = {};

  // Colour tables, built once.
  bool tablesBuilt_ = false;
  RampRecord ramps_;
  BYTE level_[kMaxPalette] = {};
  int starLevel_ = 43;

  // Snapshot and pass flags.
  Snap prev_, snap_;
  MarksSnapshot marks_;
  bool moreLon_ = false, moreLat_ = false, lessLon_ = false, lessLat_ = false;
  bool newSize_ = false, newSprite_ = false, newGeog_ = false, partBack_ = false;
  bool redrawLat_ = false, redrawLon_ = false, redrawText_ = false, drawGlobe_ = false;
  bool firstDraw_ = false, mergePending_ = false;
  LONG rowsDone_ = 0;
  // A globe of radius zero is reported once for a client size, until a pass draws a globe.
  bool zeroReported_ = false;
  LONG zeroCx_ = 0, zeroCy_ = 0;
  LONG lightcosReports_ = 0;
  ULONG lastBlit_ = 0;
};

// --- the thread -------------------------------------------------------------------------

void Drawer::Run() {
  Shared &g = shared();
  hab_ = VwInitialize(0);
  hmq_ = VwCreateMsgQueue(hab_, 0);
  VwCancelShutdown(hmq_, TRUE);
  g.queue = hmq_;
  map_.reset(g.packed ? UnpackWorldMap(g.packed, g.packedSize) : UnpackWorldMap());
  g.mapMade = map_ != nullptr;
  TxPostEventSem(g.mapReady);
  TxWaitEventSem(g.settingsReady, SEM_INDEFINITE_WAIT);
  if (!g.stop) {
    if (!map_) {
      VwPostMsg(g.client, UM_NOMAP, nullptr, nullptr);
      VwAlarm(HWND_DESKTOP, WA_ERROR);
    } else {
      gDrawer = this;
      while (!g.stop) Pass();
      gDrawer = nullptr;
    }
  }
  ReleaseBitmaps(false);
  {
    CriticalSection hold;
    Geometry().diameter = 0;
  }
  g.queue = 0;
  VwDestroyMsgQueue(hmq_);
  VwTerminate(hab_);
}

void ThreadMain(PVOID) {
  Drawer drawer;
  drawer.Run();
}

// --- one pass ---------------------------------------------------------------------------

void Drawer::TakeSnapshot(LONG &wanted) {
  Shared &g = shared();
  CriticalSection hold;
  const Settings &s = CurrentSettings();
  const GlobeGeometry &geo = Geometry();
  Snap n;
  n.lat10 = s.lat10, n.lat15 = s.lat15, n.lat30 = s.lat30, n.lat90 = s.lat90;
  n.lon10 = s.lon10, n.lon15 = s.lon15, n.lon30 = s.lon30;
  n.polar = s.gridPolar, n.tropic = s.gridTropic;
  n.gridColour = s.gridColour;
  n.markers = s.markers, n.labels = s.labels, n.clocks = s.clocks;
  n.clockCivil = s.clockCivil, n.clockDay = s.clockDay;
  n.backColour = s.backColour;
  n.viewLat = s.viewLat, n.viewLon = s.viewLon;
  n.shading = s.shading, n.sunlight = s.sunlight, n.space = s.space, n.starlight = s.starlight;
  n.twilight = s.twilight, n.landColour = s.landColour, n.waterColour = s.waterColour;
  n.timeOffset = s.TimeOffset();
  n.hasZone = s.HasTimeZone();
  n.showDraw = s.showDraw, n.idleDraw = s.idleDraw;
  n.margin = s.margin;
  n.clientWidth = geo.clientWidth, n.clientHeight = geo.clientHeight;
  SnapshotMarks(marks_);
  n.marks = marks_.count;
  const Snap &p = prev_;

  // Wanted diameter: the smaller side less the margins, odd.
  std::int64_t d = n.clientWidth < n.clientHeight ? n.clientWidth : n.clientHeight;
  d -= 2 * (static_cast<std::int64_t>(n.margin) * d / 100000);
  if (d % 2 == 0) d -= 1;
  if (d < 0) d = 0;
  wanted = static_cast<LONG>(d);
  // Windows wider than the largest globe keep the diameter they have.
  const LONG capped = wanted > 2 * kMaxRadius + 1 ? 2 * kMaxRadius + 1 : wanted;
  newSize_ = capped != D_ || D_ == 0 || psGlobe_ == 0;

  if (n.lon10 != p.lon10 || n.lon15 != p.lon15 || n.lon30 != p.lon30) {
    // 30-degree lines belong to the 10- and 15-degree sets: going from 30 to either adds.
    const bool fewer = (p.lon10 && !n.lon10) || (p.lon15 && !n.lon15) || (p.lon30 && !n.lon10 && !n.lon15 && !n.lon30);
    (fewer ? lessLon_ : moreLon_) = true;
  }
  if (n.lat10 != p.lat10 || n.lat15 != p.lat15 || n.lat30 != p.lat30 || n.lat90 != p.lat90 || n.polar != p.polar ||
      n.tropic != p.tropic) {
    const bool none = !n.lat10 && !n.lat15 && !n.lat30;
    const bool fewer = (p.lat10 && !n.lat10) || (p.lat15 && !n.lat15) || (p.lat30 && none) ||
                       (p.lat90 && none && !n.lat90) || (p.polar && !n.polar) || (p.tropic && !n.tropic);
    (fewer ? lessLat_ : moreLat_) = true;
  }
  if (n.gridColour != p.gridColour) {
    if (n.lon10 || n.lon15 || n.lon30) moreLon_ = true;
    if (n.lat10 || n.lat15 || n.lat30 || n.lat90 || n.polar || n.tropic) moreLat_ = true;
  }

  if (lessLon_ || lessLat_ || (p.markers && !n.markers) || (p.labels && !n.labels) || n.clocks != p.clocks ||
      n.clockCivil != p.clockCivil || n.clockDay != p.clockDay || marks_.clockCount > 0 || marks_.changed) {
    newSprite_ = true;
  } else {
    if (moreLon_) redrawLon_ = true;
    if (moreLat_) redrawLat_ = true;
    if (n.marks != p.marks || n.markers != p.markers || n.labels != p.labels) redrawText_ = true;
  }
  if (n.backColour != p.backColour) partBack_ = true;

  GlobeGeometry &geoW = Geometry();
  if (newSize_ || n.viewLon != geoW.viewLon || n.viewLat != geoW.viewLat || g.redrawAll) {
    drawGlobe_ = newGeog_ = newSprite_ = true;
    rowsDone_ = 0;
    geoW.viewLat = n.viewLat;
    geoW.viewLon = n.viewLon;
    g.redrawAll = false;
  } else if (n.shading != p.shading || n.sunlight != p.sunlight || n.twilight != p.twilight || n.space != p.space ||
             n.starlight != p.starlight || n.landColour != p.landColour || n.waterColour != p.waterColour ||
             n.timeOffset != p.timeOffset) {
    drawGlobe_ = true;
    rowsDone_ = 0;
  }
  if (n.sunlight) drawGlobe_ = true;  // the sun moves

  snap_ = n;
  prev_ = n;
  g.abort = false;
}

void Drawer::WriteFlags() const {
  Diag("More lon/lat, less lon/lat: %i%i %i%i\n", moreLon_, moreLat_, lessLon_, lessLat_);
  Diag("Newsize/Newsprite/Newgeog: %i%i%i\n", newSize_, newSprite_, newGeog_);
  Diag("Partback/partlat/lon/text/drawn: %i%i%i%i%i\n", partBack_, redrawLat_, redrawLon_, redrawText_, drawGlobe_);
  Diag("Sun, Space, 3-D: %i%i%i\n", snap_.sunlight, snap_.space, snap_.shading);
}

void Drawer::Pass() {
  Shared &g = shared();
  if (g.abort) Diag("Interrupt!");
  moreLon_ = moreLat_ = lessLon_ = lessLat_ = false;
  // The thread waits for its queue, which each request wakes, so that it counts as idle
  // (tarvex/vwtest.h) while it has nothing to draw.
  while (TxWaitEventSem(g.redraw, 0) != NO_ERROR) {
    QMSG q;
    if (!VwGetMsg(hab_, &q, 0, 0, 0)) break;
  }
  ULONG posts = 0;
  TxResetEventSem(g.redraw, &posts);
  if (g.stop) return;

  LONG wanted = 0;
  TakeSnapshot(wanted);
  WriteFlags();

  if (newSize_ && !NewSize(wanted)) return;
  if (psGlobe_ == 0 && !MakeBitmaps()) return;
  if (!flat_ && !MakeFlatMap()) return;  // its memory was short last time
  if (!merge_ || !sprite_) {
    merge_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(kMergeRows) * static_cast<std::size_t>(stride_)]);
    sprite_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(D_) * static_cast<std::size_t>(stride_)]);
    spriteRead_ = false;
    if (!merge_ || !sprite_) {
      merge_.reset();
      sprite_.reset();
      ReportDrawError("Not enough memory for merge array");
      return;
    }
  }
  if (newSprite_ && !NewOverlay()) return;
  if (Aborted()) return;
  if (!errors_) {
    errors_.reset(new (std::nothrow) LONG[3 * static_cast<std::size_t>(2 * r_ + 3)]());
    if (!errors_) {
      ReportDrawError("Not enough memory for error array");
      return;
    }
  }
  TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
  if (Aborted()) return;
  if (partBack_ && !BackgroundChanged()) return;
  if (Aborted()) return;
  if (!DrawOverlay()) return;
  if (Aborted()) return;

  if (firstDraw_) {
    firstDraw_ = false;  // every overlay step has merged all rows already
    mergePending_ = false;
  } else if (mergePending_) {
    ShowRows(D_ - 1, newGeog_ ? D_ - 1 - rowsDone_ : 0);
    if (Aborted()) return;
    mergePending_ = false;
  }
  if (snap_.idleDraw) TxSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 1, 0);
  if (Aborted()) return;

  if (drawGlobe_) {
    const ULONG start = TxMsCount();
    if (!DrawGlobe()) return;
    Diag("Globe draw time: %lims\n", static_cast<long>(TxMsCount() - start));
    newGeog_ = drawGlobe_ = false;
    rowsDone_ = 0;
  }
  zeroReported_ = false;
  VwPostMsg(g.client, UM_DRAWDONE, nullptr, nullptr);
}

// --- bitmaps ----------------------------------------------------------------------------

bool Drawer::NewSize(LONG wanted) {
  LONG r = (wanted - 1) / 2;
  if (r > kMaxRadius) r = kMaxRadius;
  if (r < 1) {
    // Every later request finds the same size: one box is enough until the size changes
    // or a globe is drawn again.
    if (!zeroReported_ || zeroCx_ != snap_.clientWidth || zeroCy_ != snap_.clientHeight)
      ReportDrawError("Globe radius would be zero pels");
    zeroReported_ = true;
    zeroCx_ = snap_.clientWidth;
    zeroCy_ = snap_.clientHeight;
    {
      GraphicsLock lock;
      D_ = 0;
      shared().diameter = 0;
    }
    CriticalSection hold;
    Geometry().diameter = 0;
    return false;
  }
  r_ = r;
  r2_ = r * (r + 1);
  R32_ = LSQRT(1024 * r2_);
  stride_ = (2 * r + 1 + 3) / 4 * 4;
  Diag("Newdiam, diameter %i %i\n", static_cast<int>(wanted), static_cast<int>(2 * r + 1));
  ReleaseBitmaps(false);
  {
    GraphicsLock lock;
    D_ = 2 * r + 1;
    shared().diameter = D_;
  }
  {
    CriticalSection hold;
    Geometry().diameter = D_;
    Geometry().viewRadius = 32 * r;
  }
  flat_.reset();
  merge_.reset();
  sprite_.reset();
  errors_.reset();
  Diag("New size: all cleared\n");
  return true;
}

void Drawer::ReleaseBitmaps(bool keepDevices) {
  GraphicsLock lock;
  for (auto [ps, bm] : {std::pair{&psGlobe_, &bmGlobe_}, std::pair{&psSprite_, &bmSprite_}}) {
    if (*ps && *bm) VgSetBitmap(*ps, 0);
    if (*bm) VgDeleteBitmap(*bm);
    if (*ps) VgDestroyPS(*ps);
    *bm = 0;
    *ps = 0;
  }
  shared().psGlobe = 0;
  if (!keepDevices) {
    if (dcGlobe_) VdCloseDC(dcGlobe_);
    if (dcSprite_) VdCloseDC(dcSprite_);
    dcGlobe_ = dcSprite_ = 0;
  }
}

bool Drawer::MakeBitmaps() {
  Shared &g = shared();
  const char *failure = nullptr;
  {
    GraphicsLock lock;
    PCSZ data[] = {nullptr, "DISPLAY"};
    SIZEL size{D_, D_};
    BITMAPINFOHEADER2 globe{};
    globe.cbFix = sizeof globe;
    globe.cx = globe.cy = static_cast<ULONG>(D_);
    globe.cPlanes = 1;
    globe.cBitCount = 8;
    BITMAPINFOHEADER2 sprite = globe;
    sprite.cBitCount = 4;
    if (dcGlobe_)
      Diag("Already have GLOBEDC\n");
    else
      dcGlobe_ = VdOpenDC(hab_, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(data), 0);
    if (!dcGlobe_) failure = "Error %lxx trying to open memory device";
    if (!failure) {
      if (dcSprite_)
        Diag("Already have SPRITEDC\n");
      else
        dcSprite_ = VdOpenDC(hab_, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(data), 0);
      if (!dcSprite_) failure = "Error %lxx trying to open memory device 2";
    }
    if (!failure && !(psGlobe_ = VgCreatePS(hab_, dcGlobe_, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC)))
      failure = "Error %lxx trying to create mapper PS";
    if (!failure && !(psSprite_ = VgCreatePS(hab_, dcSprite_, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC)))
      failure = "Error %lxx trying to create sprite PS";
    if (!failure && !(bmGlobe_ = VgCreateBitmap(psGlobe_, &globe, 0, nullptr, nullptr)))
      failure = "Error %lxx trying to create mapper bitmap";
    if (!failure && VgSetBitmap(psGlobe_, bmGlobe_) == HBM_ERROR) failure = "Error %lxx trying to select mapper bitmap";
    if (!failure && !(bmSprite_ = VgCreateBitmap(psSprite_, &sprite, 0, nullptr, nullptr)))
      failure = "Error %lxx trying to create sprite bitmap";
    if (!failure && VgSetBitmap(psSprite_, bmSprite_) == HBM_ERROR)
      failure = "Error %lxx trying to select sprite bitmap";
  }
  if (failure) {
    const ULONG error = LastError(hab_);
    // The device contexts stay for the next attempt; the rest of this step goes.
    ReleaseBitmaps(true);
    ReportDrawError(failure, static_cast<unsigned long>(error));
    return false;
  }

  newSprite_ = true;
  const LONG back = snap_.backColour;
  {
    GraphicsLock lock;
    g.psGlobe = psGlobe_;
    FillGlobe(back);
    RECTL all{0, 0, snap_.clientWidth, snap_.clientHeight};
    if (HPS window = g.windowPs.load()) VwFillRect(window, &all, back);
  }
  firstDraw_ = true;
  if (!tablesBuilt_) BuildColourTables();
  return MakeFlatMap();
}

// The flat map, read from the globe bitmap as filled with the background.
bool Drawer::MakeFlatMap() {
  flat_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(D_) * static_cast<std::size_t>(stride_)]);
  if (!flat_) {
    ReportDrawError("Not enough memory for flatmap array\n");
    return false;
  }
  {
    GraphicsLock lock;
    if (VgQueryBitmapBits(psGlobe_, 0, D_, flat_.get(), &info_.bmi) != D_) {
      const ULONG error = LastError(hab_);
      flat_.reset();
      ReportDrawError("Error %li from VgQueryBitmapBits", static_cast<long>(error));
      return false;
    }
  }
  backPel_ = flat_[0];
  partBack_ = false;
  drawGlobe_ = true;
  rowsDone_ = 0;  // the flat map holds no globe rows yet
  return true;
}

void Drawer::BuildColourTables() {
  LONG real[257] = {};
  LONG n = 0;
  {
    GraphicsLock lock;
    if (HPS window = shared().windowPs.load()) n = VgQueryRealColors(window, 0, 0, 257, real);
  }
  if (n < 0) n = 0;
  PaletteEntry palette[257] = {};
  for (LONG i = 0; i < n; ++i) {
    const ULONG rgb = static_cast<ULONG>(real[i]);
    palette[i] = PaletteEntry{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16), 0};
  }
  if (int rc = GLOBECOL(ramps_, palette, static_cast<int>(n)); rc != 0) Diag("Bad RC=%i from GLOBECOL\n", rc);
  BuildLevelTable(level_, palette, static_cast<int>(n));
  if (ramps_.colours > 16) starLevel_ = 63;
  const Settings &s = CurrentSettings();
  if (s.test && s.diag) {
    const auto &R = ramps_.ramp;
    DiagPrint("Cols: %i %i %i %i %i %i %i %i %i %i %i %i %i %i\n", R[kHueRed][0], R[kHueRed][127], R[kHueGreen][0],
              R[kHueGreen][127], R[kHueBlue][0], R[kHueBlue][127], R[kHueCyan][0], R[kHueCyan][127], R[kHueYellow][0],
              R[kHueYellow][127], R[kHueMagenta][0], R[kHueMagenta][127], R[kHueGray][0], R[kHueGray][127]);
    DiagPrint("%i colours total available\n", ramps_.colours);
  }
  tablesBuilt_ = true;
}

// Fills the globe bitmap with a colour (graphics mutex held).
void Drawer::FillGlobe(LONG colour) {
  POINTL origin{0, 0}, corner{D_ - 1, D_ - 1};
  VgSetColor(psGlobe_, colour);
  VgMove(psGlobe_, &origin);
  VgBox(psGlobe_, DRO_FILL, &corner, 0, 0);
}

bool Drawer::NewOverlay() {
  POINTL origin{0, 0}, corner{D_ - 1, D_ - 1};
  VgSetColor(psSprite_, kPaleGray);
  VgMove(psSprite_, &origin);
  VgBox(psSprite_, DRO_FILL, &corner, 0, 0);
  if (VgQueryBitmapBits(psSprite_, 0, 1, merge_.get(), &info_.bmi) != 1) {
    ReportDrawError("Error %lxx from VgQueryBitmapBits on row %li", static_cast<unsigned long>(LastError(hab_)), 0L);
    return false;
  }
  transPel_ = merge_[0];
  spriteRead_ = false;
  redrawLon_ = redrawLat_ = redrawText_ = true;
  newSprite_ = false;
  mergePending_ = true;
  return true;
}

// --- background -------------------------------------------------------------------------

bool Drawer::BackgroundChanged() {
  {
    GraphicsLock lock;
    FillGlobe(snap_.backColour);
    if (VgQueryBitmapBits(psGlobe_, 0, 1, merge_.get(), &info_.bmi) != 1) {
      const ULONG error = LastError(hab_);
      ReportDrawError("Error %lxx from VgQueryBitmapBits on row %li", static_cast<unsigned long>(error), 0L);
      return false;
    }
  }
  backPel_ = merge_[0];
  Diag("New map background done\n");
  for (LONG y = r_; y >= -r_; --y) {
    const LONG w = HalfWidth(y);
    BYTE *row = flat_.get() + static_cast<std::size_t>(r_ + y) * static_cast<std::size_t>(stride_);
    std::memset(row, backPel_, static_cast<std::size_t>(r_ - w));
    std::memset(row + r_ + w + 1, backPel_, static_cast<std::size_t>(r_ - w));
  }
  ShowRows(D_ - 1, firstDraw_ || !newGeog_ ? 0 : D_ - 1 - rowsDone_);
  Diag("Partial background merged/drawn\n");
  if (HWND client = shared().client.load()) VwInvalidateRect(client, nullptr, FALSE);
  // Rows not merged again still show the background inside the circle: an interrupted
  // merge is done again by the next pass.
  if (Aborted()) return false;
  partBack_ = false;
  return true;
}

// --- overlay layers ---------------------------------------------------------------------

bool Drawer::DrawOverlay() {
  const ULONG start = TxMsCount();
  const OverlayTarget target{psSprite_, r_, D_, shared().abort};
  bool any = false;
  if (redrawLon_ || redrawLat_) {
    // Grid lines drawn again: every mark may be drawn again.
    ClearMarksDrawn();
    for (MarkRec &m : marks_.marks) m.drawn = false;
  }
  if (redrawLon_) {
    spriteRead_ = false;  // the overlay changes: read it out again before the next merge
    if (r_ > 31 && !DrawMeridians(target, snap_)) return false;
    redrawLon_ = false;
    any = mergePending_ = true;
    if (firstDraw_) ShowRows(D_ - 1, 0);
    if (Aborted()) return false;
  }
  if (redrawLat_) {
    spriteRead_ = false;
    if (r_ > 31 && !DrawParallels(target, snap_)) return false;
    redrawLat_ = false;
    any = mergePending_ = true;
    if (firstDraw_) ShowRows(D_ - 1, 0);
    if (Aborted()) return false;
  }
  if (redrawText_) {
    spriteRead_ = false;
    if (D_ > 64 && marks_.count > 0 && (snap_.labels || snap_.markers || snap_.clocks)) {
      std::vector<ULONG> drawn;
      const bool done = DrawMarks(target, snap_, marks_, drawn);
      SetMarksDrawn(drawn);
      if (!done) return false;
    }
    redrawText_ = false;
    any = mergePending_ = true;
    if (firstDraw_) ShowRows(D_ - 1, 0);
    if (Aborted()) return false;
  }
  if (any) Diag("Grid draw time: %lims\n", static_cast<long>(TxMsCount() - start));
  return true;
}

// --- the globe --------------------------------------------------------------------------

// Truncating division of 32-bit integers by a positive divisor used for many dividends
// (the same quotients as '/', by one multiplication).
class Divider {
 public:
  explicit Divider(LONG d = 1) : one_(d == 1), m_(one_ ? 0 : ~std::uint64_t{0} / static_cast<std::uint32_t>(d) + 1) {}
  LONG operator()(LONG n) const {
    if (one_) return n;
    const std::uint32_t a = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    const auto q = static_cast<LONG>((static_cast<unsigned __int128>(m_) * a) >> 64);
    return n < 0 ? -q : q;
  }
  // n mod d for an unsigned n.
  ULONG Mod(ULONG n, ULONG d) const {
    if (one_) return 0;
    return static_cast<ULONG>((static_cast<unsigned __int128>(m_ * n) * d) >> 64);
  }

 private:
  bool one_;
  std::uint64_t m_;
};

// One ramp's dithering: its palette indexes, noise amplitude, carry and error row.
struct Ditherer {
  const BYTE *ramp;
  LONG amplitude;
  Divider mod;
  LONG *err;  // addressed by x from -(r + 1) to r + 1
  LONG carry = 0;

  // What a level v (0 ... 255) gives: its pel, and the error spread to the row (x, x - 1,
  // x + 1) and carried to the next pel.
  struct Step {
    LONG here, left, right, carry;
    BYTE pel;
  };
  Step steps[256] = {};
  // The last pel dithered wrote lastRight at err[lastX + 1]: the next pel, when it is that
  // one, takes it from here rather than waiting for the store.
  LONG lastX = -(kMaxRadius + 3), lastRight = 0;

  void Prepare(const BYTE *level) {
    for (LONG v = 0; v < 256; ++v) {
      const BYTE p = ramp[v / 2];
      const LONG e = v - level[p];
      steps[v] = Step{5 * e / 16, 3 * e / 16, e / 16, e - (5 * e / 16 + 3 * e / 16 + e / 16), p};
    }
  }

  BYTE Pel(int b, LONG x, ULONG &random) {
    carry = carry - amplitude / 2 + static_cast<LONG>(mod.Mod(NextRandom(random), static_cast<ULONG>(amplitude)));
    LONG v = carry + b + (x == lastX + 1 ? lastRight : err[x]);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    const Step &st = steps[v];
    err[x] = st.here;
    err[x - 1] = st.left;
    err[x + 1] = st.right;
    carry = st.carry;
    lastX = x;
    lastRight = st.right;
    return st.pel;
  }
};

// A hue with a single entry has no steps to spread the noise over: amplitude 1.
LONG noiseAmplitude(int steps) {
  LONG a = steps > 0 ? 221 / steps : 1;
  return a < 2 ? 1 : a;
}

// Brightness (0 ... 255) by 256 times the cosine between the surface normal and the light,
// for the lighting of the snapshot; indexed from -256 at 0.
void fillBrightness(const Snap &s, int (&table)[513]) {
  int lo, hi, night, tLo, tHi, cLo, cHi;
  const int cos108 = static_cast<int>(LCOS(108000)) * 256 / 1000;
  const int cosTw = static_cast<int>(LCOS(s.twilight + 90000)) * 256 / 1000;
  if (!s.sunlight) {
    lo = 35, hi = 255, night = 35, tLo = -256, tHi = 256, cLo = -256;
    cHi = s.shading ? 256 : -257;
  } else if (!s.shading) {
    lo = s.space ? 30 : 160, hi = 200, night = s.space ? 0 : 127, tLo = cos108, tHi = -1, cLo = cosTw, cHi = -1;
  } else {
    lo = s.space ? 0 : 127, hi = 255, night = s.space ? 0 : 63, tLo = cos108, tHi = 256, cLo = cosTw, cHi = 256;
  }
  for (int c = -256; c <= 256; ++c)
    table[c + 256] = c > cHi ? 255 : c < cLo ? night : lo + (hi - lo) * (c - tLo) / (tHi - tLo);
}

// What stays the same through one drawing of the globe rows: the view, the light, the
// brightness by the light's cosine and the ramps. The rows take a copy of their own, which
// the compiler keeps apart from the pels they write.
struct GlobeView {
  LONG r = 0, r2 = 0;
  bool lit = false, tilted = false;
  bool shading = false, starlight = false, landGray = false, waterGray = false, nightBlack = false;
  LONG lx = 0, ly = 0, lz = 0;  // the light vector in 1/32 pel, in the view's frame
  LONG viewLon = 0, cv = 0, sv = 0;
  BYTE black = 0;
  Divider byR2, byR32, byR;
  const int *B = nullptr;  // brightness by the cosine from -256 to 256
  const BYTE *land = nullptr, *water = nullptr;
};

// One drawing of the globe rows: its view, the ramps with their ditherers, and what carries
// from row to row and from band to band.
struct GlobePass {
  GlobeView v;
  BYTE land[kRampSize] = {}, water[kRampSize] = {}, gray[kRampSize] = {};
  Ditherer dLand{nullptr, 0, Divider(), nullptr}, dWater{nullptr, 0, Divider(), nullptr},
      dStar{nullptr, 0, Divider(), nullptr};
  int brightnessTable[513] = {};
  RowHook hook = nullptr;
  void *hookContext = nullptr;
  bool showDraw = false;
  ULONG random = 0;
  // Each root taken per pel starts from its own previous value (its neighbour's).
  LONG zSeed = kSqrtSeed, hSeed = kSqrtSeed, rowSeed = kSqrtSeed;
  int brightness = 255;
  LONG bandTop = 0;  // the first row not yet shown
  ULONG bandTime = 0;

  GlobePass() = default;
  GlobePass(const GlobePass &) = delete;
  GlobePass &operator=(const GlobePass &) = delete;
};

// What the pels of one row share, and what carries from pel to pel.
struct GlobeRow {
  LONG y = 0, y32 = 0, w = 0, rest = 0, ly32 = 0;
  // Horizontal radius and latitude: the row's in an upright view, the last pel's in a
  // tilted one.
  LONG h = 0, lat = 0;
  LONG A = 0, Bv = 0;  // tilted view: y32 times the cosine and the sine of the view's latitude
  Divider byH;
  LONG zSeed = 0, hSeed = 0;
  ULONG random = 0;
  int brightness = 0;
};

// The light: the sun's (standing behind the viewer without a time zone), or for shading
// alone a light from the upper left.
void Drawer::aimLight(GlobeView &v) const {
  const Snap &s = snap_;
  const LONG r = v.r;
  if (s.sunlight) {
    LONG sunLat = 0, sunLon = 0;
    if (s.hasZone && SUNPOS(s.timeOffset, &sunLat, &sunLon)) {
      Diag("Sun latitude/longitude: %s %s\n", FormatThousandths(sunLat).c_str(), FormatThousandths(sunLon).c_str());
      LL2PEL(sunLon, sunLat, true, &v.lx, &v.ly, &v.lz);
    } else {
      // No time zone (a restored settings string): the sun stands behind the viewer and
      // lights the whole near side.
      v.lz = 32 * r;
    }
  } else if (s.shading) {
    v.lx = -r * 1824 / 100;
    v.ly = r * 2144 / 100;
    v.lz = LSQRT(1024 * v.r2 - v.lx * v.lx - v.ly * v.ly);
  }
}

// The land, water and gray ramps, and a ditherer for each over its row of the error array.
void Drawer::prepareRamps(GlobePass &p) {
  const Snap &s = snap_;
  int landSteps = 0, waterSteps = 0, graySteps = 0;
  GETRAMP(p.land, &landSteps, ramps_, s.landColour);
  GETRAMP(p.water, &waterSteps, ramps_, s.waterColour);
  GETRAMP(p.gray, &graySteps, ramps_, kGray);
  const LONG landAmp = noiseAmplitude(landSteps), waterAmp = noiseAmplitude(waterSteps);
  const LONG grayAmp = noiseAmplitude(graySteps);
  {
    const Settings &cs = CurrentSettings();
    if (cs.test && cs.diag)
      DiagPrint("RandRGBW: %i %i %i %i\n", static_cast<int>(noiseAmplitude(ramps_.steps[kHueRed])),
                static_cast<int>(landAmp), static_cast<int>(waterAmp), static_cast<int>(grayAmp));
  }
  const std::size_t errRow = static_cast<std::size_t>(2 * r_ + 3);
  p.dLand = Ditherer{p.land, landAmp, Divider(landAmp), errors_.get() + r_ + 1};
  p.dWater = Ditherer{p.water, waterAmp, Divider(waterAmp), p.dLand.err + errRow};
  p.dStar = Ditherer{p.gray, grayAmp, Divider(grayAmp), p.dWater.err + errRow};
  for (Ditherer *d : {&p.dLand, &p.dWater, &p.dStar}) d->Prepare(level_);
}

// The view of the snapshot and the globe's geometry.
void Drawer::takeView(GlobePass &p) {
  const Snap &s = snap_;
  const GlobeGeometry &geo = Geometry();
  GlobeView &v = p.v;
  v.r = r_;
  v.r2 = r2_;
  v.lit = s.sunlight || s.shading;
  v.shading = s.shading;
  v.starlight = s.starlight;
  aimLight(v);
  prepareRamps(p);
  fillBrightness(s, p.brightnessTable);
  v.B = p.brightnessTable + 256;
  v.land = p.land;
  v.water = p.water;
  v.tilted = geo.viewLat != 0;
  v.viewLon = geo.viewLon;
  v.cv = LCOS(geo.viewLat);
  v.sv = LSIN(geo.viewLat);
  v.black = ramps_.pure[0];
  v.landGray = s.landColour == kGray;
  v.waterGray = s.waterColour == kGray;
  v.nightBlack = s.space && !s.starlight;
  v.byR2 = Divider(r2_);
  v.byR32 = Divider(R32_);
  v.byR = Divider(r_);
}

bool Drawer::DrawGlobe() {
  GlobePass p;
  takeView(p);
  p.hook = shared().rowHook.load();
  p.hookContext = shared().rowHookContext.load();
  p.showDraw = snap_.showDraw;
  p.random = RandomState();
  p.bandTop = r_ - rowsDone_;
  p.bandTime = TxMsCount();
  for (LONG y = r_ - rowsDone_; y >= -r_; --y) {
    drawRow(p, y);
    if (!endRow(p, y)) return false;
  }
  return true;
}

void Drawer::drawRow(GlobePass &p, LONG y) {
  const GlobeView v = p.v;
  p.dLand.carry = p.dWater.carry = p.dStar.carry = 0;
  GlobeRow row;
  row.y = y;
  row.y32 = 32 * y;
  row.w = HalfWidth(y);
  row.rest = v.r2 - y * y;
  row.zSeed = p.zSeed;
  row.hSeed = p.hSeed;
  row.random = p.random;
  row.brightness = p.brightness;
  BYTE *out = flat_.get() + static_cast<std::size_t>(v.r + y) * static_cast<std::size_t>(stride_) + v.r;
  if (!v.tilted) {
    row.h = LSQRT(1024 * row.rest, p.rowSeed);
    row.lat = 90000 - LACOS(v.byR(1000 * y));
    if (row.h != 0) row.byH = Divider(row.h);
  } else {
    row.A = row.y32 * v.cv;
    row.Bv = row.y32 * v.sv;
  }
  row.ly32 = row.y32 * v.ly;
  for (LONG x = -row.w; x <= row.w; ++x) {
    // Depth, and for a tilted view the horizontal radius and latitude, are the same for x
    // and -x; the longitude from the view centre changes sign.
    LONG z32;
    if (x <= 0) {
      z32 = mirrorPel(v, row, x);
    } else {
      z32 = zCache_[x];
      if (v.tilted) row.lat = latCache_[x];
    }
    if (v.lit) row.brightness = lightAt(v, row, x, z32);
    out[x] = pelColour(v, p, row, x);
  }
  p.zSeed = row.zSeed;
  p.hSeed = row.hSeed;
  p.random = row.random;
  p.brightness = row.brightness;
}

// A pel at x <= 0: its depth and, in a tilted view, its horizontal radius and latitude,
// kept for -x too, and its longitude from the view centre. Returns the depth in 1/32 pel.
LONG Drawer::mirrorPel(const GlobeView &v, GlobeRow &row, LONG x) {
  const LONG ax = -x;
  LONG z32 = 0;
  if (v.tilted || v.lit) zCache_[ax] = z32 = LSQRT(1024 * (row.rest - x * x), row.zSeed);
  LONG De = 0;
  if (v.tilted) {
    De = v.cv * z32 - row.Bv;
    const LONG t = (v.sv * z32 + row.A) / 1000;
    row.h = LSQRT(1024 * v.r2 - t * t, row.hSeed);
    if (std::labs(row.h) < std::labs(t)) {
      row.lat = LACOS(v.byR32(1000 * row.h));
      if (t < 0) row.lat = -row.lat;
    } else {
      row.lat = 90000 - LACOS(v.byR32(1000 * t));
    }
    hCache_[ax] = row.h;
    latCache_[ax] = row.lat;
  }
  const LONG h = row.h;
  LONG rel;
  if (h == 0) {
    rel = 0;
  } else if (v.tilted && std::labs(De) < std::labs(32000 * x)) {
    rel = -LACOS(De / h);
  } else {
    rel = 90000 - LACOS(v.tilted ? 32000 * x / h : row.byH(32000 * x));
    if (De < 0) {  // the back half in the earth's frame
      rel = 180000 - rel;
      if (rel > 180000) rel -= 360000;
    }
  }
  lonCache_[ax] = rel;
  return z32;
}

// The brightness of a pel by the cosine between its normal and the light.
int Drawer::lightAt(const GlobeView &v, const GlobeRow &row, LONG x, LONG z32) {
  LONG c = v.byR2(row.ly32 + 32 * x * v.lx + z32 * v.lz);
  if (c > 1024 || c < -1024) {
    ReportLightcos(c, x, row.y, z32, v.lx, v.ly, v.lz);
    c = c > 0 ? 1024 : -1024;
  }
  return v.B[c / 4];
}

// The pel at x of the row: night seen from space is black; land and water take their ramp
// at the pel's brightness (half of it for gray), dithered between the ramp's steps; land
// left black by the night shows the starlight when there is some.
BYTE Drawer::pelColour(const GlobeView &v, GlobePass &p, GlobeRow &row, LONG x) {
  if (row.brightness <= 0 && v.nightBlack) return v.black;
  const LONG ax = x < 0 ? -x : x;
  LONG lon = (x <= 0 ? lonCache_[ax] : -lonCache_[ax]) + v.viewLon;
  if (lon > 180000) lon -= 360000;
  if (lon < -180000) lon += 360000;
  int b = row.brightness;
  if (!IsLand(map_.get(), row.lat, lon)) {
    if (v.waterGray) b /= 2;
    if (b == 255) return v.water[127];
    if (b == 127 && !v.shading) return v.water[63];
    if (b <= 0) return v.black;
    return p.dWater.Pel(b, x, row.random);
  }
  BYTE pel;
  if (b <= 0) {
    pel = v.black;
  } else {
    if (v.landGray) b /= 2;
    if (b == 255)
      pel = v.land[127];
    else if (b == 127 && !v.shading)
      pel = v.land[63];
    else
      pel = p.dLand.Pel(b, x, row.random);
  }
  if (pel == v.black && v.starlight) pel = p.dStar.Pel(starLevel_, x, row.random);
  return pel;
}

// After each row: the test hook; then the rows since the last band shown, when the globe is
// done or the pass is stopped, or (showing the drawing) when a band's time is up. False when
// the pass is stopped.
bool Drawer::endRow(GlobePass &p, LONG y) {
  if (p.hook) p.hook(y, p.hookContext);
  const LONG r = p.v.r;
  if (Aborted() || y == -r) {
    SetRandomState(p.random);
    ShowRows(r + p.bandTop, r + y);
    if (Aborted()) return false;  // rows done stays at the last band shown
    rowsDone_ = 0;
  } else if (p.showDraw) {
    const ULONG now = TxMsCount();
    if (now - p.bandTime > kBandMs || now < p.bandTime) {
      ShowRows(r + p.bandTop, r + y);
      rowsDone_ = r - y;
      p.bandTop = y - 1;
      p.bandTime = now;
    }
  }
  return true;
}

void Drawer::ReportLightcos(LONG c, LONG x, LONG y, LONG z32, LONG lx, LONG ly, LONG lz) {
  if (lightcosReports_ >= 10) return;
  ++lightcosReports_;
  Diag("Out of range LIGHTCOS: %i\n", static_cast<int>(c));
  if (lightcosReports_ == 10) Diag("*** 10+ Out of range LIGHTCOS ***\n");
  if (lightcosReports_ <= 4) {
    Diag("x, y: %i %i\n", static_cast<int>(x), static_cast<int>(y));
    Diag("x32, y32, z32: %i %i %i\n", static_cast<int>(32 * x), static_cast<int>(32 * y), static_cast<int>(z32));
    Diag("r, r2, r2x: %i %li %li\n", static_cast<int>(r_), static_cast<long>(r2_),
         static_cast<long>(r2_ - y * y - x * x));
    Diag("lx, ly, lz: %li %li %li\n", static_cast<long>(lx), static_cast<long>(ly), static_cast<long>(lz));
  }
}

// --- merge and show ---------------------------------------------------------------------

void Drawer::ShowRows(LONG top, LONG bottom) {
  if (top < bottom || !psGlobe_ || !merge_ || !sprite_ || !flat_) return;
  Shared &g = shared();
  if (top > D_ - 1) top = D_ - 1;
  if (bottom < 0) bottom = 0;
  if (!spriteRead_) {
    if (VgQueryBitmapBits(psSprite_, 0, D_, sprite_.get(), &info_.bmi) != D_) {
      ReportDrawError("Error %lxx from VgQueryBitmapBits on row %li", static_cast<unsigned long>(LastError(hab_)),
                      static_cast<long>(top));
      g.abort = true;
      return;
    }
    spriteRead_ = true;
  }
  LONG blitTop = top;
  // The overlay is read out once after each change; the merged rows go into the globe
  // bitmap a block at a time (each call converts through the palettes once). Timing, blits
  // and the abort flag are looked at after every block.
  for (LONG c = top; c >= bottom;) {
    const LONG low = c - kMergeRows + 1 > bottom ? c - kMergeRows + 1 : bottom;
    const LONG rows = c - low + 1;
    BYTE *m = merge_.get();  // rows low ... c, the lowest first
    for (LONG k = 0; k < rows; ++k) {
      const std::size_t at = static_cast<std::size_t>(low + k) * static_cast<std::size_t>(stride_);
      BYTE *mr = m + static_cast<std::size_t>(k) * static_cast<std::size_t>(stride_);
      MergeRow(mr, sprite_.get() + at, flat_.get() + at, D_, transPel_);
    }
    LONG rc;
    {
      GraphicsLock lock;
      rc = VgSetBitmapBits(psGlobe_, low, rows, m, &info_.bmi);
    }
    if (rc != rows) {
      ReportDrawError("Error %lxx from VgSetBitmapBits on row %li", static_cast<unsigned long>(LastError(hab_)),
                      static_cast<long>(c));
      g.abort = true;
      return;
    }
    c = low - 1;
    const ULONG now = TxMsCount();
    if (low == bottom || (snap_.showDraw && (now - lastBlit_ > kBlitMs || now < lastBlit_))) {
      const HPS window = g.windowPs.load();
      LONG cw, ch;
      {
        CriticalSection hold;
        cw = Geometry().clientWidth;
        ch = Geometry().clientHeight;
      }
      const LONG x0 = (cw - D_) / 2, y0 = (ch - D_) / 2;
      POINTL pts[3] = {{x0, y0 + low}, {x0 + D_, y0 + blitTop + 1}, {0, low}};
      LONG blit;
      {
        GraphicsLock lock;
        blit = window ? VgBitBlt(window, psGlobe_, 3, pts, ROP_SRCCOPY, BBO_IGNORE) : VG_ERROR;
      }
      lastBlit_ = now;
      blitTop = low - 1;
      if (blit != VG_OK) g.abort = true;
    }
    if (Aborted()) return;
  }
}

}  // namespace

// --- life of the thread -----------------------------------------------------------------

APIRET StartDrawingThread(const BYTE *packed, std::size_t size) {
  Shared &g = shared();
  if (g.running.exchange(true)) return ERROR_ACCESS_DENIED;
  g.stop = false;
  g.abort = false;
  g.drawing = false;
  g.errorShown = false;
  g.redrawAll = true;
  g.client = 0;
  g.windowPs = 0;
  g.mapMade = false;
  g.packed = packed;
  g.packedSize = size;
  g.psGlobe = 0;
  g.diameter = 0;
  HEV mapReady = 0, settingsReady = 0, redraw = 0;
  HMTX mutex = 0;
  APIRET rc = TxCreateEventSem(nullptr, &mapReady, 0, FALSE);
  if (rc == NO_ERROR) rc = TxCreateEventSem(nullptr, &settingsReady, 0, FALSE);
  if (rc == NO_ERROR) rc = TxCreateEventSem(nullptr, &redraw, 0, FALSE);
  if (rc == NO_ERROR) rc = TxCreateMutexSem(nullptr, &mutex, 0, FALSE);
  g.mapReady = mapReady;
  g.settingsReady = settingsReady;
  g.redraw = redraw;
  g.mutex = mutex;
  TID tid = 0;
  if (rc == NO_ERROR) rc = TxCreateThread(&tid, ThreadMain, nullptr, CREATE_READY, 32768);
  if (rc != NO_ERROR) {
    if (mapReady) TxCloseEventSem(mapReady);
    if (settingsReady) TxCloseEventSem(settingsReady);
    if (redraw) TxCloseEventSem(redraw);
    if (mutex) TxCloseMutexSem(mutex);
    g.mapReady = g.settingsReady = g.redraw = 0;
    g.mutex = 0;
    g.running = false;
    return rc;
  }
  g.tid = tid;
  return NO_ERROR;
}

bool WaitForWorldMap() {
  Shared &g = shared();
  if (!g.running) return false;
  TxWaitEventSem(g.mapReady, SEM_INDEFINITE_WAIT);
  return g.mapMade;
}

void SettingsReady(HWND client, HPS windowPs) {
  Shared &g = shared();
  g.client = client;
  g.windowPs = windowPs;
  if (g.running) TxPostEventSem(g.settingsReady);
}

void StopDrawingThread() {
  Shared &g = shared();
  if (!g.running) return;
  g.stop = true;
  g.abort = true;
  TxPostEventSem(g.settingsReady);
  TxPostEventSem(g.redraw);
  if (HMQ q = g.queue.load()) VwPostQueueMsg(q, WM_NULL, nullptr, nullptr);
  TID tid = g.tid;
  TxWaitThread(&tid, DCWW_WAIT);
  TxCloseEventSem(g.mapReady);
  TxCloseEventSem(g.settingsReady);
  TxCloseEventSem(g.redraw);
  TxCloseMutexSem(g.mutex);
  g.mapReady = g.settingsReady = g.redraw = 0;
  g.mutex = 0;
  g.tid = 0;
  g.client = 0;
  g.windowPs = 0;
  g.running = false;
}

TID DrawingThreadId() { return shared().tid; }
HMTX GraphicsMutex() { return shared().mutex; }

// --- requests ---------------------------------------------------------------------------

void RequestRedraw() {
  Shared &g = shared();
  g.abort = true;
  if (auto stop = g.stopper.load()) stop();
  g.drawing = true;
  if (!g.running) return;
  TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 1, g.tid);
  TxPostEventSem(g.redraw);
  if (HMQ q = g.queue.load()) VwPostQueueMsg(q, WM_NULL, nullptr, nullptr);
}

void RedrawEverything() { shared().redrawAll = true; }
void SetRefreshStopper(void (*stop)()) { shared().stopper = stop; }

void SetClientSize(LONG cx, LONG cy) {
  CriticalSection hold;
  Geometry().clientWidth = cx;
  Geometry().clientHeight = cy;
}

bool Drawing() { return shared().drawing; }
void ClearDrawing() { shared().drawing = false; }

// --- window thread ----------------------------------------------------------------------

void PaintClient(HWND client) {
  Shared &g = shared();
  LONG cw, ch;
  {
    CriticalSection hold;
    cw = Geometry().clientWidth;
    ch = Geometry().clientHeight;
  }
  GraphicsLock lock;
  RECTL rc{};
  const HPS hps = VwBeginPaint(client, g.windowPs.load(), &rc);
  if (!hps) return;
  const LONG back = CurrentSettings().backColour;
  const LONG D = g.diameter;
  auto fill = [&](LONG xl, LONG yb, LONG xr, LONG yt) {
    if (xl < rc.xLeft) xl = rc.xLeft;
    if (yb < rc.yBottom) yb = rc.yBottom;
    if (xr > rc.xRight) xr = rc.xRight;
    if (yt > rc.yTop) yt = rc.yTop;
    if (xl >= xr || yb >= yt) return;
    RECTL part{xl, yb, xr, yt};
    VwFillRect(hps, &part, back);
  };
  if (g.psGlobe && D > 0 && (cw < ch ? cw : ch) >= D) {
    const LONG x0 = (cw - D) / 2, y0 = (ch - D) / 2;
    fill(rc.xLeft, rc.yBottom, x0, rc.yTop);
    fill(x0 + D, rc.yBottom, rc.xRight, rc.yTop);
    fill(x0, rc.yBottom, x0 + D, y0);
    fill(x0, y0 + D, x0 + D, rc.yTop);
    const LONG xl = rc.xLeft > x0 ? rc.xLeft : x0, yb = rc.yBottom > y0 ? rc.yBottom : y0;
    const LONG xr = rc.xRight < x0 + D ? rc.xRight : x0 + D, yt = rc.yTop < y0 + D ? rc.yTop : y0 + D;
    if (xl < xr && yb < yt) {
      POINTL pts[3] = {{xl, yb}, {xr, yt}, {xl - x0, yb - y0}};
      if (VgBitBlt(hps, g.psGlobe, 3, pts, ROP_SRCCOPY, BBO_IGNORE) != VG_OK)
        Diag("Could not BitBlit to screen PS\n");
      else
        Diag("Painted to screen\n");
    }
  } else {
    fill(rc.xLeft, rc.yBottom, rc.xRight, rc.yTop);
    Diag("Painted to fill screen\n");
  }
  VwEndPaint(hps);
}

void ShowDrawError(HWND client, MPARAM mp1) {
  const char *text = mp1 ? static_cast<const char *>(mp1) : "";
  Diag("Error drawing globe: %s\n", text);
  char box[400];
  std::snprintf(box, sizeof box, "Sorry, unable to draw the globe.  [%s.]\n\nTry a different window size?", text);
  VwMessageBox(HWND_DESKTOP, client, box, "Error drawing globe...", 0, MB_CANCEL | MB_WARNING);
  shared().errorShown = false;
}

// --- drawing thread ---------------------------------------------------------------------

void ShowRows(LONG top, LONG bottom) {
  if (gDrawer) gDrawer->ShowRows(top, bottom);
}

void ReportDrawError(const char *format, ...) {
  char text[301];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Shared &g = shared();
  if (g.errorShown.exchange(true)) return;  // one error box at a time
  std::memcpy(g.errorText, text, sizeof text);
  Diag("=> %s\n", g.errorText);
  VwPostMsg(g.client, UM_DRAWERROR, g.errorText, nullptr);
}

void SetRowHook(RowHook hook, void *context) {
  shared().rowHookContext = context;
  shared().rowHook = hook;
}

}  // namespace terrion
