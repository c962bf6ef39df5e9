// Handle tables, device contexts (window, memory, metafile, printer, information),
// presentation spaces and their association, device capabilities.
#include <cstring>

#include "gfx.hpp"
#include "tvxcore.hpp"

namespace tvx::gfx {

// Hands out numeric handles for drawing objects and keeps each presentation space and device
// context linked to at most one partner. Open and create calls build a complete object first and
// add it to its table last, so a failed call leaves no handle behind. A link is stored on both
// sides, as a pointer in the space and a handle in the context. Changing it needs structMutex
// first and then the space's own mutex. Closing a context breaks the link, then turns a metafile
// into a handle of its own or ends a started print job. The mutex and the tables are allocated
// once and not destroyed, so they stay usable while the process exits.
std::mutex &structMutex() {
  static std::mutex *m = new std::mutex;
  return *m;
}

Table<Ps> &psTable() {
  static auto *t = new Table<Ps>(0x50000000u);
  return *t;
}
Table<Dc> &dcTable() {
  static auto *t = new Table<Dc>(0x44000000u);
  return *t;
}
Table<Bitmap> &bitmapTable() {
  static auto *t = new Table<Bitmap>(0x42000000u);
  return *t;
}
Table<Palette> &paletteTable() {
  static auto *t = new Table<Palette>(0x4C000000u);
  return *t;
}
Table<MetaFile> &metaTable() {
  static auto *t = new Table<MetaFile>(0x4D000000u);
  return *t;
}

std::shared_ptr<Ps> findPs(HPS hps) {
  // The shared pointer keeps the space alive for the caller even if another thread destroys the
  // handle meanwhile.
  auto ps = psTable().get(hps);
  if (!ps) setError(VGERR_INVALID_HPS);
  return ps;
}

namespace {

// Breaks the link between a presentation space and its device context. Holds
// structMutex; takes the presentation space's mutex.
void dissociateLocked(Ps &ps) {
  std::lock_guard<std::mutex> g(ps.mu);
  // The bitmap's back reference is cleared before the pointer is dropped, so the bitmap does not
  // go on naming a space that has let it go.
  if (ps.bitmap) {
    ps.bitmap->selectedIn = 0;
    ps.bitmap.reset();
  }
  if (ps.dc) {
    ps.dc->assoc = 0;
    ps.dc.reset();
  }
  // A space from VgCreatePS returns to Plain and can be associated again. A cached one, made by
  // createWindowPs, belongs to its window for life and keeps its kind.
  if (ps.kind == PsKind::Window && !ps.cached) {
    ps.kind = PsKind::Plain;
    ps.hwnd = 0;
    ps.windowOf = 0;
  }
}

// The caller holds structMutex and has checked that neither side is linked yet, because existing
// links are overwritten here without being undone.
void associateLocked(Ps &ps, const std::shared_ptr<Dc> &dc) {
  std::lock_guard<std::mutex> g(ps.mu);
  ps.dc = dc;
  dc->assoc = ps.h;
  if (dc->type == kWindowDc) {
    ps.kind = PsKind::Window;
    ps.hwnd = dc->hwnd;
    ps.windowOf = dc->hwnd;
  }
  // One positive side is enough to replace the metafile's default of 1000 by 1000 from VdOpenDC.
  // With a size of 0 by 0 the default stays.
  if (dc->meta && (ps.size.cx > 0 || ps.size.cy > 0)) dc->meta->size = ps.size;
}

LONG printerDpi() { return static_cast<LONG>(confInt("printer.dpi", 100)); }

}  // namespace

// ---- Presentation spaces ----

extern "C" HPS APIENTRY VgCreatePS(HAB, HDC hdc, PSIZEL psizl, ULONG flOptions) {
  ULONG units = flOptions & 0x000F;
  if (units != 0 && units != PU_PELS && units != PU_ARBITRARY) {
    setError(VGERR_INVALID_PS_UNITS);
    return 0;
  }
  std::shared_ptr<Dc> dc;
  // A handle that is given must be valid even when no association is asked for. With GPIA_ASSOC a
  // null handle is refused, so dc can be used below without a further test.
  if (hdc) {
    dc = dcTable().get(hdc);
    if (!dc) {
      setError(VGERR_INVALID_HDC);
      return 0;
    }
  } else if (flOptions & GPIA_ASSOC) {
    setError(VGERR_INVALID_HDC);
    return 0;
  }
  auto ps = std::make_shared<Ps>();
  ps->micro = (flOptions & GPIT_MICRO) != 0;
  if (psizl) ps->size = *psizl;
  if (ps->size.cx < 0 || ps->size.cy < 0) {
    setError(VGERR_INVALID_PARAMETER);
    return 0;
  }
  ps->st.colors.reset();
  // The test for an existing partner and the linking happen under one lock, so two threads cannot
  // both claim the same context.
  std::lock_guard<std::mutex> s(structMutex());
  if ((flOptions & GPIA_ASSOC) && dc->assoc) {
    setError(VGERR_DC_ALREADY_ASSOCIATED);
    return 0;
  }
  ps->h = psTable().add(ps);
  if (flOptions & GPIA_ASSOC) associateLocked(*ps, dc);
  return ps->h;
}

// Makes a space that is bound to a window or the screen directly, without a device context. The
// paint clip is copied, and null means that no paint clip applies.
HPS createWindowPs(HWND hwnd, bool screen, const Region *paintClip) {
  auto ps = std::make_shared<Ps>();
  ps->kind = screen ? PsKind::Screen : PsKind::Window;
  ps->hwnd = hwnd;
  if (!screen) ps->windowOf = hwnd;
  ps->cached = true;
  ps->micro = true;
  ps->st.colors.reset();
  if (paintClip) {
    ps->hasPaintClip = true;
    ps->paintClip = *paintClip;
  }
  ps->h = psTable().add(ps);
  return ps->h;
}

extern "C" BOOL APIENTRY VgDestroyPS(HPS hps) {
  std::lock_guard<std::mutex> s(structMutex());
  // Taking the handle out of the table first stops new lookups. Callers that already hold the
  // pointer keep a valid object, now without a device.
  auto ps = psTable().remove(hps);
  if (!ps) {
    setError(VGERR_INVALID_HPS);
    return FALSE;
  }
  dissociateLocked(*ps);
  return TRUE;
}

extern "C" BOOL APIENTRY VgAssociate(HPS hps, HDC hdc) {
  auto ps = findPs(hps);
  if (!ps) return FALSE;
  std::shared_ptr<Dc> dc;
  if (hdc) {
    dc = dcTable().get(hdc);
    if (!dc) {
      setError(VGERR_INVALID_HDC);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> s(structMutex());
  // A null context handle asks for the link to be broken, and this succeeds even if there was
  // none.
  if (!dc) {
    dissociateLocked(*ps);
    return TRUE;
  }
  // Window and screen spaces fail this test as well as linked ones, since their kind is not Plain.
  if (ps->kind != PsKind::Plain || ps->dc) {
    setError(VGERR_PS_ALREADY_ASSOCIATED);
    return FALSE;
  }
  if (dc->assoc) {
    setError(VGERR_DC_ALREADY_ASSOCIATED);
    return FALSE;
  }
  associateLocked(*ps, dc);
  return TRUE;
}

extern "C" HDC APIENTRY VgQueryDevice(HPS hps) {
  auto ps = findPs(hps);
  if (!ps) return static_cast<HDC>(VG_ALTERROR);
  std::lock_guard<std::mutex> g(ps->mu);
  // Zero means a valid space without a context, while a bad handle gives VG_ALTERROR above.
  return ps->dc ? ps->dc->h : 0;
}

extern "C" BOOL APIENTRY VgQueryPS(HPS hps, PSIZEL psizl) {
  auto ps = findPs(hps);
  if (!ps) return FALSE;
  if (!psizl) {
    setError(VGERR_NULL_POINTER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(ps->mu);
  *psizl = pageSize(*ps);
  return TRUE;
}

// ---- Device contexts ----

extern "C" HDC APIENTRY VdOpenDC(HAB, LONG lType, PCSZ, LONG lCount, PDEVOPENDATA pdopData, HDC) {
  // Reads one entry of the open data. Entries at or past lCount come back as null, so short arrays
  // are accepted.
  auto field = [&](int i) -> PCSZ { return (pdopData && lCount > i) ? pdopData[i] : nullptr; };
  auto dc = std::make_shared<Dc>();
  dc->type = lType;
  switch (lType) {
    case OD_MEMORY: break;
    case OD_METAFILE: {
      dc->meta = std::make_shared<MetaFile>();
      PCSZ comment = field(4);
      if (comment) dc->meta->description = comment;
      dc->meta->size = SIZEL{1000, 1000};
      break;
    }
    case OD_QUEUED:
    case OD_DIRECT:
    case OD_INFO: {
      PCSZ queue = field(0);
      // Leaving here keeps pageCx unset, which is how VdQueryCaps tells display information from
      // printer information.
      if (lType == OD_INFO && !queue) break;  // display information
      std::string canonical;
      if (!queue || !*queue || !printerQueueKnown(queue, canonical)) {
        setError(VGERR_INVALID_QUEUE);
        return 0;
      }
      LONG dpi = printerDpi();
      if (dpi < 10 || dpi > 1200) dpi = 100;
      // Dots per inch become pels per metre, rounded to nearest: 100 dpi gives 1000127 / 254 =
      // 3937.
      dc->resolution = (dpi * 10000 + 127) / 254;
      // A4: 210 x 297 mm.
      dc->pageCx = static_cast<int32_t>((210LL * dpi * 10 + 127) / 254);
      // The same rounding in tenths of a millimetre: at 100 dpi the page is 827 by 1169 pels.
      dc->pageCy = static_cast<int32_t>((297LL * dpi * 10 + 127) / 254);
      if (lType == OD_INFO) break;
      auto job = std::make_shared<PrintJob>();
      job->queue = canonical;
      PCSZ driver = field(1);
      std::string drv = driver ? driver : "";
      // The driver string is split at its first dot into driver and device. Without a dot, all of
      // it is the driver and the device stays empty.
      size_t dot = drv.find('.');
      job->driver = drv.substr(0, dot);
      job->device = dot == std::string::npos ? "" : drv.substr(dot + 1);
      // The driver data supplies the device name if the string had none. Its stated length must
      // reach past the fixed fields, and the name is cut at the array's end if it has no
      // terminator.
      PDRIVDATA pdd = pdopData && lCount > 2 ? reinterpret_cast<PDRIVDATA>(const_cast<char *>(pdopData[2])) : nullptr;
      if (pdd && pdd->cb >= static_cast<LONG>(offsetof(DRIVDATA, abGeneralData)) && job->device.empty())
        job->device = std::string(pdd->szDeviceName, strnlen(pdd->szDeviceName, sizeof pdd->szDeviceName));
      job->dataType = field(3) ? field(3) : "GX_Q_STD";
      job->comment = field(4) ? field(4) : "";
      job->queueProc = field(5) ? field(5) : "";
      job->page = std::make_shared<Bitmap>();
      // The page exists from the start as a white 24-bit bitmap, which beginCanvas uses as the
      // drawing target.
      job->page->pels.init(dc->pageCx, dc->pageCy, 24);
      std::fill(job->page->pels.rgb.begin(), job->page->pels.rgb.end(), 0xFFFFFFu);
      dc->job = job;
      break;
    }
    default: setError(VGERR_INVALID_DEVICE_TYPE); return 0;
  }
  dc->h = dcTable().add(dc);
  return dc->h;
}

extern "C" HDC APIENTRY VdOpenWindowDC(HWND hwnd) {
  if (!hwnd) {
    setError(VGERR_INVALID_PARAMETER);
    return 0;
  }
  auto dc = std::make_shared<Dc>();
  dc->type = kWindowDc;
  dc->hwnd = hwnd;
  dc->h = dcTable().add(dc);
  return dc->h;
}

void endDocument(Dc &dc);  // printer.cpp

extern "C" HMF APIENTRY VdCloseDC(HDC hdc) {
  std::shared_ptr<Dc> dc;
  {
    // The lock covers removal and unlinking. It is released before the metafile or the print job
    // is dealt with.
    std::lock_guard<std::mutex> s(structMutex());
    dc = dcTable().remove(hdc);
    if (!dc) {
      setError(VGERR_INVALID_HDC);
      return DEV_ERROR;
    }
    if (dc->assoc) {
      auto ps = psTable().get(dc->assoc);
      if (ps) dissociateLocked(*ps);
      dc->assoc = 0;
    }
  }
  if (dc->meta) {
    std::lock_guard<std::mutex> g(dc->mu);
    // The metafile moves from the context to metaTable, and the returned value is its new handle
    // rather than DEV_OK.
    auto mf = dc->meta;
    dc->meta.reset();
    mf->h = metaTable().add(mf);
    return mf->h;
  }
  if (dc->job) {
    std::lock_guard<std::mutex> g(dc->mu);
    // A job that was opened but not started has no document to end.
    if (dc->job->started) endDocument(*dc);
  }
  return DEV_OK;
}

// ---- Capabilities ----

namespace {

// Fills v, which must hold CAPS_ITEM_COUNT zeroed entries, because items not set here are reported
// as they are.
void displayCaps(LONG *v, LONG family, int32_t cx, int32_t cy, int bits) {
  // 4 bits give 16 colours, 8 give 256 and 16 give 65536; from 24 bits on the count stays at
  // 16777216. The physical colours below stop at 256.
  LONG colors = bits >= 24 ? 16777216 : (1L << bits);
  LONG phys = bits >= 8 ? 256 : (1L << bits);
  v[CAPS_FAMILY] = family;
  v[CAPS_IO_CAPS] = CAPS_IO_SUPPORTS_OP;
  v[CAPS_TECHNOLOGY] = CAPS_TECH_RASTER_DISPLAY;
  v[CAPS_DRIVER_VERSION] = 0x100;
  v[CAPS_WIDTH] = cx;
  v[CAPS_HEIGHT] = cy;
  v[CAPS_CHAR_WIDTH] = 8;
  v[CAPS_CHAR_HEIGHT] = 16;
  v[CAPS_WIDTH_IN_CHARS] = cx / 8;
  v[CAPS_HEIGHT_IN_CHARS] = cy / 16;
  v[CAPS_HORIZONTAL_RESOLUTION] = kScreenPelsPerMetre;
  v[CAPS_VERTICAL_RESOLUTION] = kScreenPelsPerMetre;
  v[CAPS_COLORS] = colors;
  v[CAPS_COLOR_PLANES] = 1;
  v[CAPS_COLOR_BITCOUNT] = bits;
  v[CAPS_COLOR_TABLE_SUPPORT] = 256;
  v[CAPS_PHYS_COLORS] = phys;
  v[CAPS_COLOR_INDEX] = 255;
  v[CAPS_MOUSE_BUTTONS] = 3;
  v[CAPS_FOREGROUND_MIX_SUPPORT] = 0x3FFFF;
  v[CAPS_BACKGROUND_MIX_SUPPORT] = 0x37;
  v[CAPS_RASTER_CAPS] = CAPS_RASTER_BITBLT | CAPS_RASTER_SET_PEL;
  v[CAPS_MARKER_WIDTH] = 9;
  v[CAPS_MARKER_HEIGHT] = 9;
  v[CAPS_HORIZONTAL_FONT_RES] = kScreenDpi;
  v[CAPS_VERTICAL_FONT_RES] = kScreenDpi;
  v[CAPS_DEVICE_FONTS] = 0;
  v[CAPS_BITMAP_FORMATS] = 6;
}

}  // namespace

extern "C" BOOL APIENTRY VdQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray) {
  if (lStart < 0 || lCount < 0) {
    setError(VGERR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lCount > 0 && !alArray) {
    setError(VGERR_NULL_POINTER);
    return FALSE;
  }
  auto dc = dcTable().get(hdc);
  if (!dc) {
    setError(VGERR_INVALID_HDC);
    return FALSE;
  }
  LONG v[CAPS_ITEM_COUNT] = {};
  ScreenDesc sd = screenDesc();
  switch (dc->type) {
    case OD_QUEUED:
    case OD_DIRECT:
    case OD_INFO:
      if (dc->pageCx > 0) {
        displayCaps(v, dc->type, dc->pageCx, dc->pageCy, 24);
        // The printer cases start from the display values and then replace those that differ.
        v[CAPS_TECHNOLOGY] = CAPS_TECH_RASTER_PRINTER;
        v[CAPS_HORIZONTAL_RESOLUTION] = dc->resolution;
        v[CAPS_VERTICAL_RESOLUTION] = dc->resolution;
        // Undoes the conversion in VdOpenDC: 3937 pels per metre gives 1004998 / 10000 = 100 dpi.
        LONG dpi = (dc->resolution * 254 + 5000) / 10000;
        v[CAPS_HORIZONTAL_FONT_RES] = dpi;
        v[CAPS_VERTICAL_FONT_RES] = dpi;
        v[CAPS_MOUSE_BUTTONS] = 0;
      } else {
        displayCaps(v, dc->type, sd.cx, sd.cy, sd.bitCount);
      }
      break;
    case OD_METAFILE: {
      SIZEL s{1000, 1000};
      if (dc->meta) s = dc->meta->size;
      displayCaps(v, OD_METAFILE, s.cx, s.cy, sd.bitCount);
      break;
    }
    case OD_MEMORY: displayCaps(v, OD_MEMORY, sd.cx, sd.cy, sd.bitCount); break;
    default: displayCaps(v, 0, sd.cx, sd.cy, sd.bitCount); break;
  }
  for (LONG i = 0; i < lCount; ++i) {
    LONG item = lStart + i;
    // Items past the known range read as zero instead of failing the call.
    alArray[i] = item < CAPS_ITEM_COUNT ? v[item] : 0;
  }
  return TRUE;
}

}  // namespace tvx::gfx
