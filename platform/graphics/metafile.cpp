// Metafiles: the calls made on a metafile device context's presentation space are kept
// as records; the file form is ours; the player makes the same calls on another
// presentation space.
//
// File form (little-endian): "TVXMETA1", version (u32, 1), page width and height (i32),
// description length (u32) and bytes, record count (u32), then each record: operation
// (u16), length (u32), data.
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gfx.hpp"
#include "tvxcore.hpp"

namespace tvx::gfx {

RecordWriter &RecordWriter::l(LONG v) { return bytes(&v, 4); }
RecordWriter &RecordWriter::u(ULONG v) { return bytes(&v, 4); }
RecordWriter &RecordWriter::bytes(const void *p, size_t n) {
  if (n) buf.append(static_cast<const char *>(p), n);
  return *this;
}

MetaFile *recorder(Ps &ps) { return ps.dc && ps.dc->meta ? ps.dc->meta.get() : nullptr; }

void record(Ps &ps, MetaOp op, const void *data, size_t len) {
  MetaFile *mf = recorder(ps);
  if (!mf) return;
  mf->records.push_back(MetaRecord{op, std::string(static_cast<const char *>(data), len)});
}

void record(Ps &ps, MetaOp op, const RecordWriter &w) { record(ps, op, w.buf.data(), w.buf.size()); }

namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'M', 'E', 'T', 'A', '1'};
constexpr size_t kMaxRecord = 256u * 1024 * 1024;

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

struct Reader {
  const std::string &s;
  size_t pos = 0;
  bool ok = true;
  explicit Reader(const std::string &str) : s(str) {}
  uint32_t u32() {
    if (pos + 4 > s.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
    pos += 4;
    return v;
  }
  LONG l() { return static_cast<LONG>(u32()); }
  uint16_t u16() {
    if (pos + 2 > s.size()) {
      ok = false;
      return 0;
    }
    uint16_t v =
        static_cast<uint16_t>(static_cast<unsigned char>(s[pos]) | static_cast<unsigned char>(s[pos + 1]) << 8);
    pos += 2;
    return v;
  }
  bool take(void *dst, size_t n) {
    if (n > s.size() - std::min(pos, s.size())) {
      ok = false;
      return false;
    }
    if (n) std::memcpy(dst, s.data() + pos, n);
    pos += n;
    return true;
  }
  std::string str(size_t n) {
    if (n > s.size() - std::min(pos, s.size())) {
      ok = false;
      return std::string();
    }
    std::string r = s.substr(pos, n);
    pos += n;
    return r;
  }
  size_t left() const { return pos <= s.size() ? s.size() - pos : 0; }
};

std::string serialize(const MetaFile &mf) {
  std::string s(kMagic, sizeof kMagic);
  put32(s, 1);
  put32(s, static_cast<uint32_t>(mf.size.cx));
  put32(s, static_cast<uint32_t>(mf.size.cy));
  put32(s, static_cast<uint32_t>(mf.description.size()));
  s += mf.description;
  put32(s, static_cast<uint32_t>(mf.records.size()));
  for (const MetaRecord &r : mf.records) {
    s.push_back(static_cast<char>(r.op & 0xFF));
    s.push_back(static_cast<char>(r.op >> 8));
    put32(s, static_cast<uint32_t>(r.data.size()));
    s += r.data;
  }
  return s;
}

bool parse(const std::string &s, MetaFile &mf) {
  if (s.size() < sizeof kMagic || std::memcmp(s.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader r(s);
  r.pos = sizeof kMagic;
  if (r.u32() != 1) return false;
  mf.size.cx = r.l();
  mf.size.cy = r.l();
  uint32_t dl = r.u32();
  mf.description = r.str(dl);
  uint32_t n = r.u32();
  if (!r.ok) return false;
  for (uint32_t i = 0; i < n; ++i) {
    MetaRecord rec;
    rec.op = r.u16();
    uint32_t len = r.u32();
    if (!r.ok || len > kMaxRecord) return false;
    rec.data = r.str(len);
    if (!r.ok) return false;
    mf.records.push_back(std::move(rec));
  }
  return r.ok && r.left() == 0;
}

}  // namespace

extern "C" BOOL APIENTRY VgSaveMetaFile(HMF hmf, PCSZ pszFilename) {
  auto mf = metaTable().get(hmf);
  if (!mf) {
    setError(VGERR_INVALID_HMF);
    return FALSE;
  }
  if (!pszFilename) {
    setError(VGERR_NULL_POINTER);
    return FALSE;
  }
  Resolved res;
  if (resolvePath(pszFilename, res) != NO_ERROR) {
    setError(VGERR_FILE_ERROR);
    return FALSE;
  }
  std::string data = serialize(*mf);
  std::string tmp = res.host + ".tvxtmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.flush();
    if (!f) {
      f.close();
      std::remove(tmp.c_str());
      setError(VGERR_FILE_ERROR);
      return FALSE;
    }
  }
  if (std::rename(tmp.c_str(), res.host.c_str()) != 0) {
    std::remove(tmp.c_str());
    setError(VGERR_FILE_ERROR);
    return FALSE;
  }
  metaTable().remove(hmf);
  return TRUE;
}

extern "C" HMF APIENTRY VgLoadMetaFile(HAB, PCSZ pszFilename) {
  if (!pszFilename) {
    setError(VGERR_NULL_POINTER);
    return 0;
  }
  Resolved res;
  if (resolveExisting(pszFilename, res) != NO_ERROR) {
    setError(VGERR_FILE_ERROR);
    return 0;
  }
  std::ifstream f(res.host, std::ios::binary);
  if (!f) {
    setError(VGERR_FILE_ERROR);
    return 0;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  auto mf = std::make_shared<MetaFile>();
  if (!parse(ss.str(), *mf)) {
    setError(VGERR_INVALID_METAFILE);
    return 0;
  }
  mf->h = metaTable().add(mf);
  return mf->h;
}

extern "C" BOOL APIENTRY VgDeleteMetaFile(HMF hmf) {
  if (!metaTable().remove(hmf)) {
    setError(VGERR_INVALID_HMF);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryMetaFileSize(HMF hmf, PSIZEL psizl) {
  auto mf = metaTable().get(hmf);
  if (!mf) {
    setError(VGERR_INVALID_HMF);
    return FALSE;
  }
  if (!psizl) {
    setError(VGERR_NULL_POINTER);
    return FALSE;
  }
  *psizl = mf->size;
  return TRUE;
}

// ---- Playing ----

LONG blitPels(HPS hps, const RECTL &t, int32_t sw, int32_t sh, const std::vector<uint32_t> *rgb, LONG rop, ULONG opts);

namespace {

// One record: false when its data does not fit its operation.
bool playRecord(HPS hps, const MetaRecord &rec, std::vector<HPAL> &palettes) {
  Reader r(rec.data);
  auto done = [&] { return r.ok && r.left() == 0; };
  auto pt = [&] {
    POINTL p;
    p.x = r.l();
    p.y = r.l();
    return p;
  };
  auto points = [&](LONG n, std::vector<POINTL> &v) {
    if (n < 0 || static_cast<size_t>(n) > r.left() / sizeof(POINTL)) return false;
    v.resize(static_cast<size_t>(n));
    return r.take(v.data(), v.size() * sizeof(POINTL));
  };
  switch (rec.op) {
    // clang-format off
    case MO_SETCOLOR: { LONG v = r.l(); if (!done()) return false; VgSetColor(hps, v); return true; }
    case MO_SETBACKCOLOR: { LONG v = r.l(); if (!done()) return false; VgSetBackColor(hps, v); return true; }
    case MO_SETMIX: { LONG v = r.l(); if (!done()) return false; VgSetMix(hps, v); return true; }
    case MO_SETBACKMIX: { LONG v = r.l(); if (!done()) return false; VgSetBackMix(hps, v); return true; }
    case MO_SETLINETYPE: { LONG v = r.l(); if (!done()) return false; VgSetLineType(hps, v); return true; }
    case MO_SETLINEWIDTH: { LONG v = r.l(); if (!done()) return false; VgSetLineWidth(hps, v); return true; }
    case MO_SETLINEJOIN: { LONG v = r.l(); if (!done()) return false; VgSetLineJoin(hps, v); return true; }
    case MO_SETLINEEND: { LONG v = r.l(); if (!done()) return false; VgSetLineEnd(hps, v); return true; }
    case MO_SETPATTERN: { LONG v = r.l(); if (!done()) return false; VgSetPattern(hps, v); return true; }
    case MO_SETMARKER: { LONG v = r.l(); if (!done()) return false; VgSetMarker(hps, v); return true; }
    case MO_SETCHARMODE: { LONG v = r.l(); if (!done()) return false; VgSetCharMode(hps, v); return true; }
    case MO_SETCHARSET: { LONG v = r.l(); if (!done()) return false; VgSetCharSet(hps, v); return true; }
    case MO_DELETESETID: { LONG v = r.l(); if (!done()) return false; VgDeleteSetId(hps, v); return true; }
    // clang-format on
    case MO_SETARCPARAMS: {
      ARCPARAMS a;
      a.lP = r.l();
      a.lQ = r.l();
      a.lR = r.l();
      a.lS = r.l();
      if (!done()) return false;
      VgSetArcParams(hps, &a);
      return true;
    }
    case MO_SETCHARBOX: {
      SIZEF b;
      b.cx = r.l();
      b.cy = r.l();
      if (!done()) return false;
      VgSetCharBox(hps, &b);
      return true;
    }
    case MO_SETCHARANGLE: {
      GRADIENTL g;
      g.x = r.l();
      g.y = r.l();
      if (!done()) return false;
      VgSetCharAngle(hps, &g);
      return true;
    }
    case MO_CREATELOGFONT: {
      LONG lcid = r.l();
      FATTRS fat;
      r.take(&fat, sizeof fat);
      uint32_t nl = r.u32();
      std::string name = r.str(nl);
      if (!done()) return false;
      VgDeleteSetId(hps, lcid);
      VgCreateLogFont(hps, name.empty() ? nullptr : name.c_str(), lcid, &fat);
      return true;
    }
    case MO_CREATELOGCOLORTABLE: {
      ULONG opts = r.u32();
      LONG fmt = r.l(), start = r.l(), count = r.l();
      std::vector<LONG> t;
      if (count > 0) {
        if (static_cast<size_t>(count) > r.left() / 4) return false;
        t.resize(static_cast<size_t>(count));
        r.take(t.data(), t.size() * 4);
      }
      if (!done()) return false;
      VgCreateLogColorTable(hps, opts, fmt, start, count, t.empty() ? nullptr : t.data());
      return true;
    }
    case MO_SELECTPALETTE: {
      uint32_t n = r.u32();
      if (n > r.left() / 4) return false;
      std::vector<ULONG> e(n);
      r.take(e.data(), e.size() * 4);
      if (!done()) return false;
      if (n == 0) {
        VgSelectPalette(hps, 0);
      } else {
        HPAL pal = VgCreatePalette(0, 0, LCOLF_CONSECRGB, n, e.data());
        if (pal) {
          palettes.push_back(pal);
          VgSelectPalette(hps, pal);
        }
      }
      return true;
    }
    // clang-format off
    case MO_MOVE: { POINTL p = pt(); if (!done()) return false; VgMove(hps, &p); return true; }
    case MO_LINE: { POINTL p = pt(); if (!done()) return false; VgLine(hps, &p); return true; }
    case MO_SETPEL: { POINTL p = pt(); if (!done()) return false; VgSetPel(hps, &p); return true; }
    case MO_MARKER: { POINTL p = pt(); if (!done()) return false; VgMarker(hps, &p); return true; }
    // clang-format on
    case MO_POLYLINE:
    case MO_POLYMARKER:
    case MO_POLYSPLINE: {
      LONG n = r.l();
      std::vector<POINTL> v;
      if (!points(n, v) || !done()) return false;
      if (rec.op == MO_POLYLINE)
        VgPolyLine(hps, n, v.data());
      else if (rec.op == MO_POLYMARKER)
        VgPolyMarker(hps, n, v.data());
      else
        VgPolySpline(hps, n, v.data());
      return true;
    }
    case MO_BOX: {
      LONG ctl = r.l();
      POINTL p = pt();
      LONG hr = r.l(), vr = r.l();
      if (!done()) return false;
      VgBox(hps, ctl, &p, hr, vr);
      return true;
    }
    case MO_FULLARC: {
      LONG ctl = r.l();
      FIXED m = r.l();
      if (!done()) return false;
      VgFullArc(hps, ctl, m);
      return true;
    }
    case MO_POINTARC: {
      POINTL p[2];
      p[0] = pt();
      p[1] = pt();
      if (!done()) return false;
      VgPointArc(hps, p);
      return true;
    }
    case MO_PARTIALARC: {
      POINTL c = pt();
      FIXED m = r.l(), a = r.l(), s = r.l();
      if (!done()) return false;
      VgPartialArc(hps, &c, m, a, s);
      return true;
    }
    // clang-format off
    case MO_BEGINPATH: { LONG id = r.l(); if (!done()) return false; VgBeginPath(hps, id); return true; }
    case MO_ENDPATH: if (!done()) return false; VgEndPath(hps); return true;
    case MO_CLOSEFIGURE: if (!done()) return false; VgCloseFigure(hps); return true;
    case MO_FILLPATH: { LONG id = r.l(), o = r.l(); if (!done()) return false; VgFillPath(hps, id, o); return true; }
    case MO_STROKEPATH: { LONG id = r.l(); ULONG o = r.u32(); if (!done()) return false; VgStrokePath(hps, id, o); return true; }
    case MO_OUTLINEPATH: { LONG id = r.l(), o = r.l(); if (!done()) return false; VgOutlinePath(hps, id, o); return true; }
    case MO_ERASE: if (!done()) return false; VgErase(hps); return true;
    case MO_RESETPS: { ULONG o = r.u32(); if (!done()) return false; VgResetPS(hps, o); return true; }
    // clang-format on
    case MO_SETVIEWMATRIX: {
      MATRIXLF m;
      r.take(&m, sizeof m);
      if (!done()) return false;
      VgSetDefaultViewMatrix(hps, 9, &m, TRANSFORM_REPLACE);
      return true;
    }
    case MO_CHARSTRINGPOSAT: {
      ULONG at = r.u32();
      POINTL p = pt();
      ULONG opts = r.u32();
      RECTL rc;
      r.take(&rc, sizeof rc);
      LONG n = r.l();
      if (n < 0 || static_cast<size_t>(n) > r.left()) return false;
      std::string chars = r.str(static_cast<size_t>(n));
      std::vector<LONG> adx;
      if ((opts & CHS_VECTOR) && n > 0) {
        if (static_cast<size_t>(n) > r.left() / 4) return false;
        adx.resize(static_cast<size_t>(n));
        r.take(adx.data(), adx.size() * 4);
      }
      if (!done()) return false;
      VgCharStringPosAt(hps, at ? &p : nullptr, (opts & (CHS_OPAQUE | CHS_CLIP)) ? &rc : nullptr, opts, n, chars.data(),
                        adx.empty() ? nullptr : adx.data());
      return true;
    }
    case MO_IMAGE: {
      RECTL t;
      t.xLeft = r.l();
      t.yBottom = r.l();
      t.xRight = r.l();
      t.yTop = r.l();
      LONG rop = r.l();
      ULONG opts = r.u32();
      LONG w = r.l(), h = r.l();
      if (w < 0 || h < 0 || (w > 0 && static_cast<size_t>(h) > r.left() / 4 / static_cast<size_t>(w))) return false;
      std::vector<uint32_t> pels(static_cast<size_t>(w) * static_cast<size_t>(h));
      r.take(pels.data(), pels.size() * 4);
      if (!done()) return false;
      blitPels(hps, t, w, h, (w > 0 && h > 0) ? &pels : nullptr, rop, opts);
      return true;
    }
    default: return true;  // an operation of a later form: skipped
  }
}

}  // namespace

extern "C" LONG APIENTRY VgPlayMetaFile(HPS hps, HMF hmf, ULONG flOptions) {
  auto mf = metaTable().get(hmf);
  if (!mf) {
    setError(VGERR_INVALID_HMF);
    return VG_ALTERROR;
  }
  if (!findPs(hps)) return VG_ALTERROR;
  if (!(flOptions & PMF_NORESET)) VgResetPS(hps, GRES_ATTRS);
  std::vector<HPAL> palettes;
  LONG played = 0;
  bool ok = true;
  for (const MetaRecord &rec : mf->records) {
    if (!playRecord(hps, rec, palettes)) {
      ok = false;
      break;
    }
    ++played;
  }
  for (HPAL p : palettes) VgDeletePalette(p);
  if (!ok) {
    setError(VGERR_INVALID_METAFILE);
    return VG_ALTERROR;
  }
  return played;
}

}  // namespace tvx::gfx
