// Metafiles: the input is loaded as a metafile; one that loads is played into a bitmap,
// saved, loaded again and played again, which must give the same pels.
#include <cstdlib>
#include <vector>

#include "fuzzkit.hpp"
#include "tarvex/vistrel.h"

namespace {

HAB g_hab = 0;

// The pels of the metafile played into a 64 x 48 bitmap.
std::vector<uint32_t> play(HMF mf) {
  HDC dc = VdOpenDC(g_hab, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL page{64, 48};
  HPS ps = VgCreatePS(g_hab, dc, &page, PU_PELS | GPIA_ASSOC);
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  h.cx = 64;
  h.cy = 48;
  h.cPlanes = 1;
  h.cBitCount = 24;
  HBITMAP bm = VgCreateBitmap(ps, &h, 0, nullptr, nullptr);
  VgSetBitmap(ps, bm);
  VgPlayMetaFile(ps, mf, 0);
  std::vector<uint32_t> pels(64 * 48);
  BITMAPINFO2 info{};
  info.cbFix = sizeof(BITMAPINFOHEADER2);
  info.cPlanes = 1;
  info.cBitCount = 32;
  VgQueryBitmapBits(ps, 0, 48, reinterpret_cast<PBYTE>(pels.data()), &info);
  VgSetBitmap(ps, 0);
  VgDeleteBitmap(bm);
  VgDestroyPS(ps);
  VdCloseDC(dc);
  return pels;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TARVEX_DISPLAY", "null", 1);
  tvxfuzz::ensureRoot();
  g_hab = VwInitialize(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tvxfuzz::put("C:\\IN.MET", data, size);
  HMF mf = VgLoadMetaFile(g_hab, "C:\\IN.MET");
  if (!mf) return 0;
  SIZEL s{};
  VgQueryMetaFileSize(mf, &s);
  const std::vector<uint32_t> first = play(mf);
  tvxfuzz::check(VgSaveMetaFile(mf, "C:\\OUT.MET"), "a loaded metafile does not save");
  VgDeleteMetaFile(mf);
  HMF again = VgLoadMetaFile(g_hab, "C:\\OUT.MET");
  tvxfuzz::check(again != 0, "a saved metafile does not load");
  tvxfuzz::check(play(again) == first, "a saved metafile plays otherwise");
  VgDeleteMetaFile(again);
  return 0;
}
