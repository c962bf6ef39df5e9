// Metafiles: the calls made on a metafile device context's presentation space are kept
// as records; the file form is ours; the player makes the same calls on another
// presentation space.
//
// File form (little-endian): "TVXMETA1", version (u32, 1), page width and height (i32),
// description length (u32) and bytes, record count (u32), then each record: operation
// (u16), length (u32), data.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gfx.hpp"
#include "tvxcore.hpp"

namespace tvx::gfx {

// Turns drawing calls into replayable records and back. While a presentation space's device
// context holds a metafile, record() appends an operation and its packed arguments to it;
// VgPlayMetaFile walks those records in order and hands each one to the player picked by its
// operation number. Saving and loading convert the whole record list to and from one byte string,
// and the entry points share a handle table for finding metafiles. What is written for an
// operation and what its player reads must agree in order and size, since records carry no field
// tags.
RecordWriter &RecordWriter::l(LONG v) { return bytes(&v, 4); }
RecordWriter &RecordWriter::u(ULONG v) { return bytes(&v, 4); }
RecordWriter &RecordWriter::bytes(const void *p, size_t n) {
  // An empty append is skipped, so p may be null when n is zero.
  if (n) buf.append(static_cast<const char *>(p), n);
  return *this;
}

// The pointer is borrowed from the device context, which keeps ownership; null means there is no
// device context or it holds no metafile.
MetaFile *recorder(Ps &ps) { return ps.dc && ps.dc->meta ? ps.dc->meta.get() : nullptr; }

// Does nothing when the presentation space is not recording, so callers need not test first. The
// bytes are copied by length, so they may contain zeros, and appending keeps the records in the
// order they will be played.
void record(Ps &ps, MetaOp op, const void *data, size_t len) {
  MetaFile *mf = recorder(ps);
  if (!mf) return;
  mf->records.push_back(MetaRecord{op, std::string(static_cast<const char *>(data), len)});
}

// An untouched writer gives a record of length zero, which is the form playNothing expects.
void record(Ps &ps, MetaOp op, const RecordWriter &w) { record(ps, op, w.buf.data(), w.buf.size()); }

namespace {

// Eight characters with no terminator, so sizeof is exactly the number of bytes written and
// compared.
constexpr char kMagic[8] = {'T', 'V', 'X', 'M', 'E', 'T', 'A', '1'};
constexpr size_t kMaxRecord = 256u * 1024 * 1024;

// Shifting makes the byte order independent of the host: 258 (0x102) is written as 02 01 00 00.
void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A bounds-checked cursor. A failed read clears ok, returns zero or nothing and leaves pos where
// it was; ok is not set again, so a caller can read several fields and test once, before using any
// of them.
struct Reader {
  // A reference, not a copy: the string must outlive the reader.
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
    // The cast to unsigned char comes first because a signed char of 0xFF would widen to
    // 0xFFFFFFFF and overwrite the higher bytes.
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
    // Compares n with what is left instead of adding it to pos, so a huge length cannot wrap
    // around and pass. On failure dst is not written.
    if (n > s.size() - std::min(pos, s.size())) {
      ok = false;
      return false;
    }
    if (n) std::memcpy(dst, s.data() + pos, n);
    pos += n;
    return true;
  }
  std::string str(size_t n) {
    // Tested before the copy, so a length field larger than the data allocates nothing.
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

// With no description and no records the result is 28 bytes: 8 of magic and five 32-bit fields. A
// record with one LONG adds 10: 2 for the operation, 4 for the length, 4 of data.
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

// Fills mf as it goes, so after a false return mf may be partly filled and should be dropped, as
// VgLoadMetaFile does.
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
  // The count comes from the file, so nothing is reserved from it; a count that is too high ends
  // at the first read past the data.
  for (uint32_t i = 0; i < n; ++i) {
    MetaRecord rec;
    rec.op = r.u16();
    uint32_t len = r.u32();
    if (!r.ok || len > kMaxRecord) return false;
    rec.data = r.str(len);
    if (!r.ok) return false;
    mf.records.push_back(std::move(rec));
  }
  // Bytes after the last record make the file invalid too.
  return r.ok && r.left() == 0;
}

}  // namespace

// On success the handle is removed from the table and the caller can no longer use it; on every
// failure it stays valid, so the save can be tried again.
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
  // Written beside the target, so that an existing file keeps its old content until the new data
  // is complete and the rename stays within one directory.
  std::string tmp = res.host + ".tvxtmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.flush();
    // One test after the flush covers a failed open, write or flush, since a stream keeps its
    // error state. The enclosing block closes the file before it is renamed.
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

// Returns 0 on failure, and the metafile gets a handle only after it has parsed completely.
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
  // An empty file leaves an empty string, which parse rejects as shorter than the magic.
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

// A record being played: its data, read field by field, and where it is played.
struct Play {
  HPS hps;
  Reader r;
  std::vector<HPAL> &palettes;  // made by the records; deleted when the playing ends

  // The data was read to its end and no further.
  bool done() const { return r.ok && r.left() == 0; }
  POINTL pt() {
    POINTL p;
    p.x = r.l();
    p.y = r.l();
    return p;
  }
  bool points(LONG n, std::vector<POINTL> &v) {
    // Divides what is left rather than multiplying the count, so no product can overflow, and the
    // vector is sized only once the data is known to be there.
    if (n < 0 || static_cast<size_t>(n) > r.left() / sizeof(POINTL)) return false;
    v.resize(static_cast<size_t>(n));
    return r.take(v.data(), v.size() * sizeof(POINTL));
  }
};

// Plays one record: false when its data does not fit its operation.
using Player = bool (*)(Play &);

// Records whose data is the arguments of one call behind the presentation space: a value,
// a point, nothing, a count of points and the points, a path and its options.
template <auto F>
bool playLong(Play &p) {
  LONG v = p.r.l();
  // The check precedes the call, so a record that is too short or too long draws nothing. The
  // result of F is ignored: a call that fails does not stop the playing.
  if (!p.done()) return false;
  F(p.hps, v);
  return true;
}

template <auto F>
bool playPoint(Play &p) {
  POINTL pt = p.pt();
  if (!p.done()) return false;
  F(p.hps, &pt);
  return true;
}

template <auto F>
bool playNothing(Play &p) {
  if (!p.done()) return false;
  F(p.hps);
  return true;
}

template <auto F>
bool playPoints(Play &p) {
  LONG n = p.r.l();
  std::vector<POINTL> v;
  // points() must run first, as done() holds only once the points have been consumed.
  if (!p.points(n, v) || !p.done()) return false;
  F(p.hps, n, v.data());
  return true;
}

template <auto F, class Options>
bool playPath(Play &p) {
  LONG id = p.r.l();
  // Options is the type of F's last parameter, signed for some path calls and unsigned for others.
  auto o = static_cast<Options>(p.r.u32());
  if (!p.done()) return false;
  F(p.hps, id, o);
  return true;
}

bool playResetPS(Play &p) {
  ULONG o = p.r.u32();
  if (!p.done()) return false;
  VgResetPS(p.hps, o);
  return true;
}

bool playArcParams(Play &p) {
  ARCPARAMS a;
  a.lP = p.r.l();
  a.lQ = p.r.l();
  a.lR = p.r.l();
  a.lS = p.r.l();
  if (!p.done()) return false;
  VgSetArcParams(p.hps, &a);
  return true;
}

bool playCharBox(Play &p) {
  SIZEF b;
  b.cx = p.r.l();
  b.cy = p.r.l();
  if (!p.done()) return false;
  VgSetCharBox(p.hps, &b);
  return true;
}

bool playCharAngle(Play &p) {
  GRADIENTL g;
  g.x = p.r.l();
  g.y = p.r.l();
  if (!p.done()) return false;
  VgSetCharAngle(p.hps, &g);
  return true;
}

bool playLogFont(Play &p) {
  LONG lcid = p.r.l();
  FATTRS fat;
  // Read as the raw bytes of the struct, so changing the size or layout of FATTRS changes how
  // existing files are read. If the data is short, fat stays unset, but done() fails before it is
  // used.
  p.r.take(&fat, sizeof fat);
  uint32_t nl = p.r.u32();
  std::string name = p.r.str(nl);
  if (!p.done()) return false;
  // Frees the id first, so that the font created next can take it even if an earlier record used
  // it.
  VgDeleteSetId(p.hps, lcid);
  VgCreateLogFont(p.hps, name.empty() ? nullptr : name.c_str(), lcid, &fat);
  return true;
}

bool playLogColorTable(Play &p) {
  ULONG opts = p.r.u32();
  LONG fmt = p.r.l(), start = p.r.l(), count = p.r.l();
  std::vector<LONG> t;
  // A zero or negative count has no table in the data and is passed on as it is, with a null
  // table. A count of 16 needs exactly 64 bytes after the four header fields.
  if (count > 0) {
    if (static_cast<size_t>(count) > p.r.left() / 4) return false;
    t.resize(static_cast<size_t>(count));
    p.r.take(t.data(), t.size() * 4);
  }
  if (!p.done()) return false;
  VgCreateLogColorTable(p.hps, opts, fmt, start, count, t.empty() ? nullptr : t.data());
  return true;
}

bool playSelectPalette(Play &p) {
  uint32_t n = p.r.u32();
  if (n > p.r.left() / 4) return false;
  std::vector<ULONG> e(n);
  p.r.take(e.data(), e.size() * 4);
  if (!p.done()) return false;
  // No entries means selecting palette 0. Otherwise a new palette is made for this record and
  // listed for deletion at the end, since later records may draw with it. If it cannot be made,
  // the selection stays and playing goes on.
  if (n == 0) {
    VgSelectPalette(p.hps, 0);
  } else if (HPAL pal = VgCreatePalette(0, 0, LCOLF_CONSECRGB, n, e.data())) {
    p.palettes.push_back(pal);
    VgSelectPalette(p.hps, pal);
  }
  return true;
}

bool playBox(Play &p) {
  LONG ctl = p.r.l();
  POINTL corner = p.pt();
  // Fields are read into locals in file order, because the order in which arguments of a call are
  // evaluated is not fixed.
  LONG hr = p.r.l(), vr = p.r.l();
  if (!p.done()) return false;
  VgBox(p.hps, ctl, &corner, hr, vr);
  return true;
}

bool playFullArc(Play &p) {
  LONG ctl = p.r.l();
  FIXED m = p.r.l();
  if (!p.done()) return false;
  VgFullArc(p.hps, ctl, m);
  return true;
}

bool playPointArc(Play &p) {
  POINTL pts[2];
  pts[0] = p.pt();
  pts[1] = p.pt();
  if (!p.done()) return false;
  VgPointArc(p.hps, pts);
  return true;
}

bool playPartialArc(Play &p) {
  POINTL c = p.pt();
  FIXED m = p.r.l(), a = p.r.l(), s = p.r.l();
  if (!p.done()) return false;
  VgPartialArc(p.hps, &c, m, a, s);
  return true;
}

bool playViewMatrix(Play &p) {
  MATRIXLF m;
  p.r.take(&m, sizeof m);
  if (!p.done()) return false;
  // Replaces the matrix instead of combining with it, so the result does not depend on the one set
  // before.
  VgSetDefaultViewMatrix(p.hps, 9, &m, TRANSFORM_REPLACE);
  return true;
}

bool playCharString(Play &p) {
  // The start point and rectangle are in the data even when unused; this flag and the options
  // decide whether the call gets them or null.
  ULONG at = p.r.u32();
  POINTL start = p.pt();
  ULONG opts = p.r.u32();
  RECTL rc;
  p.r.take(&rc, sizeof rc);
  LONG n = p.r.l();
  if (n < 0 || static_cast<size_t>(n) > p.r.left()) return false;
  std::string chars = p.r.str(static_cast<size_t>(n));
  std::vector<LONG> adx;
  // The advances follow the characters without padding: a string of 5 has 5 bytes, then 20 bytes
  // of advances. Copying them out copes with the unaligned offset.
  if ((opts & CHS_VECTOR) && n > 0) {
    if (static_cast<size_t>(n) > p.r.left() / 4) return false;
    adx.resize(static_cast<size_t>(n));
    p.r.take(adx.data(), adx.size() * 4);
  }
  if (!p.done()) return false;
  VgCharStringPosAt(p.hps, at ? &start : nullptr, (opts & (CHS_OPAQUE | CHS_CLIP)) ? &rc : nullptr, opts, n,
                    chars.data(), adx.empty() ? nullptr : adx.data());
  return true;
}

bool playImage(Play &p) {
  RECTL t;
  t.xLeft = p.r.l();
  t.yBottom = p.r.l();
  t.xRight = p.r.l();
  t.yTop = p.r.l();
  LONG rop = p.r.l();
  ULONG opts = p.r.u32();
  LONG w = p.r.l(), h = p.r.l();
  // Checks w * h * 4 by division, so it cannot overflow: 10 by 10 with 396 bytes left gives 396 /
  // 4 / 10 = 9, less than 10, and is refused. The w > 0 test also prevents a division by zero.
  if (w < 0 || h < 0 || (w > 0 && static_cast<size_t>(h) > p.r.left() / 4 / static_cast<size_t>(w))) return false;
  std::vector<uint32_t> pels(static_cast<size_t>(w) * static_cast<size_t>(h));
  p.r.take(pels.data(), pels.size() * 4);
  if (!p.done()) return false;
  // An image with no pels still makes the call, with a null source, so an operation that needs no
  // source is played too.
  blitPels(p.hps, t, w, h, (w > 0 && h > 0) ? &pels : nullptr, rop, opts);
  return true;
}

struct PlayerOf {
  MetaOp op;
  Player play;
};

// clang-format off
constexpr PlayerOf kPlayers[] = {
    {MO_SETCOLOR, playLong<VgSetColor>},             {MO_SETBACKCOLOR, playLong<VgSetBackColor>},
    {MO_SETMIX, playLong<VgSetMix>},                 {MO_SETBACKMIX, playLong<VgSetBackMix>},
    {MO_SETLINETYPE, playLong<VgSetLineType>},       {MO_SETLINEWIDTH, playLong<VgSetLineWidth>},
    {MO_SETLINEJOIN, playLong<VgSetLineJoin>},       {MO_SETLINEEND, playLong<VgSetLineEnd>},
    {MO_SETPATTERN, playLong<VgSetPattern>},         {MO_SETMARKER, playLong<VgSetMarker>},
    {MO_SETARCPARAMS, playArcParams},                {MO_SETCHARBOX, playCharBox},
    {MO_SETCHARANGLE, playCharAngle},                {MO_SETCHARMODE, playLong<VgSetCharMode>},
    {MO_SETCHARSET, playLong<VgSetCharSet>},         {MO_CREATELOGFONT, playLogFont},
    {MO_DELETESETID, playLong<VgDeleteSetId>},       {MO_CREATELOGCOLORTABLE, playLogColorTable},
    {MO_SELECTPALETTE, playSelectPalette},           {MO_MOVE, playPoint<VgMove>},
    {MO_LINE, playPoint<VgLine>},                    {MO_POLYLINE, playPoints<VgPolyLine>},
    {MO_BOX, playBox},                               {MO_SETPEL, playPoint<VgSetPel>},
    {MO_MARKER, playPoint<VgMarker>},                {MO_POLYMARKER, playPoints<VgPolyMarker>},
    {MO_FULLARC, playFullArc},                       {MO_POINTARC, playPointArc},
    {MO_PARTIALARC, playPartialArc},                 {MO_POLYSPLINE, playPoints<VgPolySpline>},
    {MO_BEGINPATH, playLong<VgBeginPath>},           {MO_ENDPATH, playNothing<VgEndPath>},
    {MO_CLOSEFIGURE, playNothing<VgCloseFigure>},    {MO_FILLPATH, playPath<VgFillPath, LONG>},
    {MO_STROKEPATH, playPath<VgStrokePath, ULONG>},  {MO_OUTLINEPATH, playPath<VgOutlinePath, LONG>},
    {MO_CHARSTRINGPOSAT, playCharString},            {MO_ERASE, playNothing<VgErase>},
    {MO_SETVIEWMATRIX, playViewMatrix},              {MO_IMAGE, playImage},
    {MO_RESETPS, playResetPS},
};
// clang-format on

// The players by operation (an operation without one does not compile). Whether each has
// one is kept apart: GCC's sanitizers make a function pointer's test against null no
// constant expression.
constexpr auto kPlayerByOp = [] {
  std::array<Player, MO_LAST> t{};
  std::array<bool, MO_LAST> given{};
  for (const PlayerOf &e : kPlayers) {
    // Placed by operation number, so the order of the rows in kPlayers does not matter.
    t[e.op] = e.play;
    given[e.op] = true;
  }
  for (size_t op = MO_SETCOLOR; op < MO_LAST; ++op)
    if (!given[op]) throw "an operation without a player";
  return t;
}();

// One record: false when its data does not fit its operation; an operation of a later form
// is skipped.
bool playRecord(HPS hps, const MetaRecord &rec, std::vector<HPAL> &palettes) {
  // The range test must come first, as it guards the index: an operation read from a file can be
  // as high as 65535.
  if (rec.op >= MO_LAST || !kPlayerByOp[rec.op]) return true;
  Play p{hps, Reader(rec.data), palettes};
  return kPlayerByOp[rec.op](p);
}

}  // namespace

// Returns the number of records gone through, skipped ones included, or VG_ALTERROR.
extern "C" LONG APIENTRY VgPlayMetaFile(HPS hps, HMF hmf, ULONG flOptions) {
  auto mf = metaTable().get(hmf);
  if (!mf) {
    setError(VGERR_INVALID_HMF);
    return VG_ALTERROR;
  }
  if (!findPs(hps)) return VG_ALTERROR;
  // Done before the first record, so that the attributes left by earlier drawing do not affect the
  // picture unless the caller asks to keep them.
  if (!(flOptions & PMF_NORESET)) VgResetPS(hps, GRES_ATTRS);
  std::vector<HPAL> palettes;
  LONG played = 0;
  bool ok = true;
  for (const MetaRecord &rec : mf->records) {
    if (!playRecord(hps, rec, palettes)) {
      ok = false;
      // Stops at the first bad record; what the earlier ones drew stays.
      break;
    }
    ++played;
  }
  // Reached by both the complete and the broken-off loop, so the palettes are deleted either way.
  for (HPAL p : palettes) VgDeletePalette(p);
  if (!ok) {
    setError(VGERR_INVALID_METAFILE);
    return VG_ALTERROR;
  }
  return played;
}

}  // namespace tvx::gfx
