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

}  // namespace

int SavePS(const char *path, const WriterContext &ctx, double dPSScale, ULONG bPSFit, ULONG bPSPaperA4, SHORT iPSFormat,
           SHORT iPSRotate, SHORT iPSColor) {
  const ScreenCopy &copy = *ctx.copy;
  const LONG W = ctx.region.cx, H = ctx.region.cy;
  const bool eps = iPSFormat != IDC_PSPS;
  const bool turned = iPSRotate == IDC_LANDSCAPE;
  const bool rgb = copy.bitCount() == 24;
  const double Pw = bPSPaperA4 ? 510 : 520, Ph = bPSPaperA4 ? 740 : 700;

  BinaryOut file;
  if (!file.create(path)) return 0;
  RowReader reader(copy);
  std::vector<BYTE> plane(static_cast<size_t>(W > 0 ? W : 0));
  std::vector<BYTE> rle(detail::RleBound(plane.size()));
  PsOut out(file);
  auto fail = [&]() {
    file.discard();
    return 0;
  };
  // A stopped file stays as far as it got.
  auto stop = [&]() { return file.close() ? 1 : 0; };

  double s = ClampPsScale(dPSScale);  // a scale from a hand-edited file may be anything
  SHORT x0 = 45, y0 = 45;
  if (!turned) {
    if (bPSFit) {
      s = std::min(Pw / W, Ph / H);
      x0 = static_cast<SHORT>(45 + static_cast<LONG>(Pw - std::trunc(s * W)) / 2);
      y0 = static_cast<SHORT>(45 + static_cast<LONG>(Ph - std::trunc(s * H)) / 2);
    }
  } else if (bPSFit) {
    s = std::min(Ph / W, Pw / H);
    x0 = static_cast<SHORT>(45 + static_cast<LONG>(std::trunc(s * H) + Pw) / 2);
    y0 = static_cast<SHORT>(45 + static_cast<LONG>(Ph - std::trunc(s * W)) / 2);
  } else {
    x0 = static_cast<SHORT>(45 + std::trunc(s * H));
  }
  const LONG sw = static_cast<LONG>(std::trunc(s * W)), sh = static_cast<LONG>(std::trunc(s * H));

  out.line(eps ? "%!PS-Adobe-2.0 EPSF-1.2" : "%!PS-Adobe-2.0");
  out.linef("%%%%Creator: Fotolux version 2.10b; %s", kNotice);
  out.linef("%%%%Author : %s", kAuthor);
  out.linef("%%%%Title: %s", path);
  out.linef("%%%%CreationDate: %s", creationDate().c_str());
  if (eps) {
    // The box holds the picture where it is drawn: at the margin origin, or centred on the
    // page when fitted.
    LONG bx0, by0, bx1, by1;
    if (!turned) {
      bx0 = bPSFit ? x0 : 45;
      by0 = bPSFit ? y0 : 45;
      bx1 = bx0 + sw;
      by1 = by0 + sh;
    } else {
      bx0 = bPSFit ? x0 - sh : 45;
      by0 = bPSFit ? y0 : 45;
      bx1 = bx0 + sh;
      by1 = by0 + sw;
    }
    out.linef("%%%%BoundingBox: %d %d %d %d", static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1),
              static_cast<int>(by1));
  }
  out.line("%%EndComments");

  if (iPSColor == IDC_PSBOTH) {
    // Index-to-colour array: the colour table for palette captures; for 24-bit captures,
    // whose pels are written as grey values, a grey ramp, so the file defines what it uses.
    out.line("%Index to RGB mapping array");
    const RGB4 *ct = copy.colorTable();
    ULONG count = rgb ? 256 : (1u << copy.bitCount());
    for (ULONG k = 0; k < count; ++k) {
      double r = rgb ? k / 255.0 : ct[k].red / 255.0;
      double g = rgb ? k / 255.0 : ct[k].green / 255.0;
      double b = rgb ? k / 255.0 : ct[k].blue / 255.0;
      out.linef(k == 0 ? "/C [ [%.3f %.3f %.3f]" : "     [%.3f %.3f %.3f]", r, g, b);
    }
    if (ctx.aborted()) return stop();
    out.line("   ] def");
    for (const char *l : kSquares) out.line(l);
    out.line("%%EndProlog");
    out.line("");
  }

  out.line("%%Page: 1 1");
  out.linef("%d %d translate", x0, y0);
  if (turned) out.line("90 rotate");
  out.linef("%2.2f dup scale", s);
  out.line("");

  if (iPSColor == IDC_PSCOLOR) {
    out.line("%Color Image in Hex Format");
    for (const char *l : kDecode) out.line(l);
    out.linef("/rdstr %d string def", static_cast<int>(W));
    out.linef("/grstr %d string def", static_cast<int>(W));
    out.linef("/blstr %d string def", static_cast<int>(W));
    out.linef("%d %d 8 [1 0 0 1 0 0]", static_cast<int>(W), static_cast<int>(H));
    out.line("{rdstr decode} bind");
    out.line("{grstr decode} bind");
    out.line("{blstr decode} bind");
    out.line("true 3 colorimage");
  } else if (iPSColor == IDC_PSBW) {
    out.line("%Image in Hex Format");
    for (const char *l : kDecode) out.line(l);
    out.linef("/bstr %d string def", static_cast<int>(W));
    out.linef("%d %d 8 [1 0 0 1 0 0] {bstr decode} bind image", static_cast<int>(W), static_cast<int>(H));
  } else {
    out.line("%Color Image in Hex Format (as small squares)");
    out.linef("%d %d I", static_cast<int>(W), static_cast<int>(H));
  }
  if (!out.ok()) return fail();

  const RGB4 *ct = copy.colorTable();
  for (LONG k = 0; k < H; ++k) {
    const BYTE *src = reader.row(ctx.region.bottom + k, ctx.region.left, W);
    auto emitEncoded = [&]() { out.hex(rle.data(), detail::RleEncode(plane.data(), plane.size(), rle.data())); };
    if (iPSColor == IDC_PSCOLOR) {
      for (int channel = 0; channel < 3; ++channel) {  // red, green, blue
        for (LONG i = 0; i < W; ++i) {
          if (rgb) {
            plane[i] = src[i * 3 + 2 - channel];
          } else {
            const RGB4 &e = ct[src[i]];
            plane[i] = channel == 0 ? e.red : channel == 1 ? e.green : e.blue;
          }
        }
        emitEncoded();
      }
    } else if (iPSColor == IDC_PSBW) {
      for (LONG i = 0; i < W; ++i) {
        if (rgb) {
          plane[i] = grey24(src + i * 3);
        } else {
          const RGB4 &e = ct[src[i]];
          plane[i] = static_cast<BYTE>((e.blue + e.red + 2 * e.green) / 4);
        }
      }
      emitEncoded();
    } else {
      for (LONG i = 0; i < W; ++i) plane[i] = rgb ? grey24(src + i * 3) : src[i];
      out.hex(plane.data(), plane.size(), true);
    }
    if (!out.ok()) return fail();
    if (ctx.progress) ctx.progress->step(static_cast<ULONG>(k), static_cast<ULONG>(H));
    if (ctx.aborted()) return stop();
  }

  out.line("%End of Image Data");
  out.line("");
  out.line("%%EndPage");
  if (!eps) out.line("showpage");
  out.line("%%Trailer");
  return file.close() ? 1 : 0;
}

}  // namespace fotolux
