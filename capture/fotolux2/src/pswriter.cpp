// PostScript and EPS writer: colour planes, grey levels or palette squares as hex text.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fotolux/ids.h"
#include "fotolux/settings.hpp"
#include "rows.hpp"

namespace fotolux {

namespace {
// Grey level of a 24-bit pel (blue, green, red), as the B/W and the square images use it.
BYTE grey24(const BYTE *bgr) { return static_cast<BYTE>((4 * bgr[2] + bgr[0] + 5 * bgr[1]) / 10); }
}  // namespace

namespace detail {

size_t RleBound(size_t n) { return n + n / 127 + 2; }

size_t RleEncode(const BYTE *in, size_t n, BYTE *out) {
  size_t o = 0;
  auto literal = [&](size_t from, size_t to) {  // [from, to)
    while (from < to) {
      size_t c = to - from > 127 ? 127 : to - from;
      out[o++] = static_cast<BYTE>(c);
      std::memcpy(out + o, in + from, c);
      o += c;
      from += c;
    }
  };
  size_t s = 0;
  while (s < n) {
    // First position q >= s, before the last byte, where four equal bytes begin.
    size_t q = s;
    bool found = false;
    for (; q + 3 < n; ++q) {
      if (in[q] == in[q + 1] && in[q] == in[q + 2] && in[q] == in[q + 3]) {
        found = true;
        break;
      }
    }
    if (!found) {
      literal(s, n);
      break;
    }
    size_t r = q + 3;
    while (r + 1 < n && in[r + 1] == in[q]) ++r;
    literal(s, q);
    size_t run = r - q + 1;
    while (run > 0) {
      size_t c = run > 127 ? 127 : run;
      out[o++] = static_cast<BYTE>(0x80 + c);
      out[o++] = in[q];
      run -= c;
    }
    s = r + 1;
  }
  return o;
}

}  // namespace detail

namespace {

const char *kNotice = "Copyright the Fotolux developers";
const char *kAuthor = "the Fotolux developers";

const char *kDecode[] = {
    "",
    "/p 1 string def",
    "/s 1 string def",
    "%% readnext byte procedure",
    "/rn {currentfile s readhexstring {0 get} {pop exit} ifelse} def",
    "%% decode procedure",
    "/decode {/str exch def /DC 0 def /BC 0 def",
    "  { DC str length ge {exit} if",
    "    rn /BC exch def BC 127 le",
    "    { DC 1 DC BC add 1 sub {str exch rn put} for",
    "    }",
    "    { /BC BC 127 and def",
    "      rn /p exch def",
    "      DC 1 DC BC add 1 sub {str exch p put} for",
    "    } ifelse",
    "    /DC DC BC add def",
    "  } loop str",
    "} bind def",
    "",
};

const char *kSquares[] = {
    "%RGB Image creator program",
    "% width height",
    "/I { %def",
    "  /H exch def",
    "  /W exch def",
    "  /picstr W string def",
    "  0 1 H 1 sub {",
    "    /y exch def",
    "    currentfile picstr readhexstring pop pop",
    "    0 1 W 1 sub {",
    "      dup",
    "      picstr exch get",
    "      exch y",
    "      newpath",
    "      moveto",
    "       1 0 rlineto",
    "       0 1 rlineto",
    "      -1 0 rlineto",
    "      closepath",
    "      C exch get",
    "      aload pop",
    "      setrgbcolor",
    "      fill",
    "    } for",
    "  } for",
    "} def",
};

// The file's text, its lines ended with CR LF, through the writers' buffered output.
class PsOut {
 public:
  explicit PsOut(BinaryOut &f) : f_(f) {}
  void line(const char *text) {
    for (const char *p = text;;) {
      const char *nl = std::strchr(p, '\n');
      f_.write(p, nl ? static_cast<size_t>(nl - p) : std::strlen(p));
      f_.write("\r\n", 2);
      if (!nl) break;
      p = nl + 1;
    }
  }
  template <typename... A>
  void linef(const char *fmt, A... a) {
    char buf[600];
    std::snprintf(buf, sizeof buf, fmt, a...);
    line(buf);
  }
  // Bytes as hex lines of 100 bytes; starts on a new line, ends with a line end unless
  // the data ended exactly on a full line (or always, with rowEnd).
  void hex(const BYTE *p, size_t n, bool rowEnd = false) {
    static const char digits[] = "0123456789ABCDEF";
    char buf[202];
    size_t inLine = 0;
    for (size_t i = 0; i < n; ++i) {
      buf[inLine * 2] = digits[p[i] >> 4];
      buf[inLine * 2 + 1] = digits[p[i] & 15];
      if (++inLine == 100) {
        buf[200] = '\r';
        buf[201] = '\n';
        f_.write(buf, 202);
        inLine = 0;
      }
    }
    if (inLine) {
      buf[inLine * 2] = '\r';
      buf[inLine * 2 + 1] = '\n';
      f_.write(buf, inLine * 2 + 2);
    } else if (rowEnd) {
      f_.write("\r\n", 2);
    }
  }
  bool ok() const { return f_.ok(); }

 private:
  BinaryOut &f_;
};

std::string creationDate() {
  time_t t = TxTime(nullptr);
  struct tm tm {};
  TxLocalTime(&t, &tm);
  static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return buf;
}

// The printable area's margin in points: a picture not fitted to the page has its corner
// this far right of and above the page's lower left corner; a fitted one is centred
// within the printable width and height beyond it.
constexpr LONG kMargin = 45;

// How a capture goes on the page: the region's size and the options as they apply.
struct PsLayout {
  LONG W = 0, H = 0;  // the region in pels
  bool eps = false, turned = false, fit = false, rgb = false;
  SHORT color = IDC_PSCOLOR;         // IDC_PSCOLOR, IDC_PSBW or IDC_PSBOTH
  double scale = 1;                  // points a pel
  SHORT x0 = kMargin, y0 = kMargin;  // where the page's origin is moved to
  LONG sw = 0, sh = 0;               // the picture's width and height in points, unturned
};

// The scale and origin: the scale given (within its range) at the margin, or, fitted, the
// largest that fits the paper's printable width and height, centred on it. A turned
// picture is drawn rotated by 90 degrees about the origin, so the origin lies at its
// lower right corner.
void place(PsLayout &l, double scale, bool a4) {
  const double Pw = a4 ? 510 : 520, Ph = a4 ? 740 : 700;
  l.scale = ClampPsScale(scale);  // a scale from a hand-edited file may be anything
  if (!l.turned) {
    if (l.fit) {
      l.scale = std::min(Pw / l.W, Ph / l.H);
      l.x0 = static_cast<SHORT>(kMargin + static_cast<LONG>(Pw - std::trunc(l.scale * l.W)) / 2);
      l.y0 = static_cast<SHORT>(kMargin + static_cast<LONG>(Ph - std::trunc(l.scale * l.H)) / 2);
    }
  } else if (l.fit) {
    l.scale = std::min(Ph / l.W, Pw / l.H);
    l.x0 = static_cast<SHORT>(kMargin + static_cast<LONG>(std::trunc(l.scale * l.H) + Pw) / 2);
    l.y0 = static_cast<SHORT>(kMargin + static_cast<LONG>(Ph - std::trunc(l.scale * l.W)) / 2);
  } else {
    l.x0 = static_cast<SHORT>(kMargin + std::trunc(l.scale * l.H));
  }
  l.sw = static_cast<LONG>(std::trunc(l.scale * l.W));
  l.sh = static_cast<LONG>(std::trunc(l.scale * l.H));
}

// The header comments up to "%%EndComments"; an EPS file's bounding box holds the picture
// where it is drawn: at the margin origin, or centred on the page when fitted.
void writeComments(PsOut &out, const char *path, const PsLayout &l) {
  out.line(l.eps ? "%!PS-Adobe-2.0 EPSF-1.2" : "%!PS-Adobe-2.0");
  out.linef("%%%%Creator: Fotolux version 2.10b; %s", kNotice);
  out.linef("%%%%Author : %s", kAuthor);
  out.linef("%%%%Title: %s", path);
  out.linef("%%%%CreationDate: %s", creationDate().c_str());
  if (l.eps) {
    LONG bx0 = l.fit ? (l.turned ? l.x0 - l.sh : l.x0) : kMargin;
    LONG by0 = l.fit ? l.y0 : kMargin;
    LONG bx1 = bx0 + (l.turned ? l.sh : l.sw);
    LONG by1 = by0 + (l.turned ? l.sw : l.sh);
    out.linef("%%%%BoundingBox: %d %d %d %d", static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1),
              static_cast<int>(by1));
  }
  out.line("%%EndComments");
}

// The index-to-colour array of the squares picture, open at its end: the colour table for
// palette captures; for 24-bit captures, whose pels are written as grey values, a grey
// ramp, so the file defines what it uses.
void writeIndexArray(PsOut &out, const ScreenCopy &copy, bool rgb) {
  out.line("%Index to RGB mapping array");
  const RGB4 *ct = copy.colorTable();
  ULONG count = rgb ? 256 : (1u << copy.bitCount());
  for (ULONG k = 0; k < count; ++k) {
    double r = rgb ? k / 255.0 : ct[k].red / 255.0;
    double g = rgb ? k / 255.0 : ct[k].green / 255.0;
    double b = rgb ? k / 255.0 : ct[k].blue / 255.0;
    out.linef(k == 0 ? "/C [ [%.3f %.3f %.3f]" : "     [%.3f %.3f %.3f]", r, g, b);
  }
}

// The end of the index array, the procedure that draws the squares and the prolog's end.
void writeSquaresProlog(PsOut &out) {
  out.line("   ] def");
  for (const char *l : kSquares) out.line(l);
  out.line("%%EndProlog");
  out.line("");
}

// The page's placement and the operator that reads the image data after it.
void writePage(PsOut &out, const PsLayout &l) {
  const int W = static_cast<int>(l.W), H = static_cast<int>(l.H);
  out.line("%%Page: 1 1");
  out.linef("%d %d translate", l.x0, l.y0);
  if (l.turned) out.line("90 rotate");
  out.linef("%2.2f dup scale", l.scale);
  out.line("");
  if (l.color == IDC_PSCOLOR) {
    out.line("%Color Image in Hex Format");
    for (const char *d : kDecode) out.line(d);
    out.linef("/rdstr %d string def", W);
    out.linef("/grstr %d string def", W);
    out.linef("/blstr %d string def", W);
    out.linef("%d %d 8 [1 0 0 1 0 0]", W, H);
    out.line("{rdstr decode} bind");
    out.line("{grstr decode} bind");
    out.line("{blstr decode} bind");
    out.line("true 3 colorimage");
  } else if (l.color == IDC_PSBW) {
    out.line("%Image in Hex Format");
    for (const char *d : kDecode) out.line(d);
    out.linef("/bstr %d string def", W);
    out.linef("%d %d 8 [1 0 0 1 0 0] {bstr decode} bind image", W, H);
  } else {
    out.line("%Color Image in Hex Format (as small squares)");
    out.linef("%d %d I", W, H);
  }
}

// One row's image data from its pels at the read depth: three run-length coded planes
// (red, green, blue), one coded grey plane, or the squares' colour indexes (grey values of
// 24-bit pels) as plain hex.
class PsRows {
 public:
  PsRows(PsOut &out, const ScreenCopy &copy, const PsLayout &l)
      : out_(out),
        ct_(copy.colorTable()),
        l_(l),
        plane_(static_cast<size_t>(l.W > 0 ? l.W : 0)),
        rle_(detail::RleBound(plane_.size())) {}
  void write(const BYTE *src) {
    const LONG W = l_.W;
    if (l_.color == IDC_PSCOLOR) {
      for (int channel = 0; channel < 3; ++channel) {  // red, green, blue
        for (LONG i = 0; i < W; ++i) {
          if (l_.rgb) {
            plane_[i] = src[i * 3 + 2 - channel];
          } else {
            const RGB4 &e = ct_[src[i]];
            plane_[i] = channel == 0 ? e.red : channel == 1 ? e.green : e.blue;
          }
        }
        encoded();
      }
    } else if (l_.color == IDC_PSBW) {
      for (LONG i = 0; i < W; ++i) {
        if (l_.rgb) {
          plane_[i] = grey24(src + i * 3);
        } else {
          const RGB4 &e = ct_[src[i]];
          plane_[i] = static_cast<BYTE>((e.blue + e.red + 2 * e.green) / 4);
        }
      }
      encoded();
    } else {
      for (LONG i = 0; i < W; ++i) plane_[i] = l_.rgb ? grey24(src + i * 3) : src[i];
      out_.hex(plane_.data(), plane_.size(), true);
    }
  }

 private:
  void encoded() { out_.hex(rle_.data(), detail::RleEncode(plane_.data(), plane_.size(), rle_.data())); }
  PsOut &out_;
  const RGB4 *ct_;
  const PsLayout &l_;
  std::vector<BYTE> plane_, rle_;
};

enum class RowsEnd { Done, Stopped, Failed };

// The region's rows from the bottom up, with the progress after each; stops on the abort
// request, fails when a row's data cannot be written.
RowsEnd writeRows(PsOut &out, const WriterContext &ctx, const PsLayout &l) {
  RowReader reader(*ctx.copy);
  PsRows rows(out, *ctx.copy, l);
  for (LONG k = 0; k < l.H; ++k) {
    rows.write(reader.row(ctx.region.bottom + k, ctx.region.left, l.W));
    if (!out.ok()) return RowsEnd::Failed;
    if (ctx.progress) ctx.progress->step(static_cast<ULONG>(k), static_cast<ULONG>(l.H));
    if (ctx.aborted()) return RowsEnd::Stopped;
  }
  return RowsEnd::Done;
}

void writeTrailer(PsOut &out, bool eps) {
  out.line("%End of Image Data");
  out.line("");
  out.line("%%EndPage");
  if (!eps) out.line("showpage");
  out.line("%%Trailer");
}

}  // namespace

int SavePS(const char *path, const WriterContext &ctx, double dPSScale, ULONG bPSFit, ULONG bPSPaperA4, SHORT iPSFormat,
           SHORT iPSRotate, SHORT iPSColor) {
  PsLayout l;
  l.W = ctx.region.cx;
  l.H = ctx.region.cy;
  l.eps = iPSFormat != IDC_PSPS;
  l.turned = iPSRotate == IDC_LANDSCAPE;
  l.fit = bPSFit != 0;
  l.rgb = ctx.copy->bitCount() == 24;
  l.color = iPSColor;
  place(l, dPSScale, bPSPaperA4 != 0);

  BinaryOut file;
  if (!file.create(path)) return 0;
  PsOut out(file);
  // A stopped file stays as far as it got; a failed one is removed.
  auto stop = [&]() { return file.close() ? 1 : 0; };
  auto fail = [&]() {
    file.discard();
    return 0;
  };
  writeComments(out, path, l);
  if (l.color == IDC_PSBOTH) {
    writeIndexArray(out, *ctx.copy, l.rgb);
    if (ctx.aborted()) return stop();
    writeSquaresProlog(out);
  }
  writePage(out, l);
  if (!out.ok()) return fail();
  switch (writeRows(out, ctx, l)) {
    case RowsEnd::Failed: return fail();
    case RowsEnd::Stopped: return stop();
    case RowsEnd::Done: break;
  }
  writeTrailer(out, l.eps);
  return file.close() ? 1 : 0;
}

}  // namespace fotolux
