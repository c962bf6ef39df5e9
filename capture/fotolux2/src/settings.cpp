// Capture settings: defaults, FOTOLUX.INI and the command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <variant>

#include "fotolux/settings.hpp"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace fotolux {
namespace {

const char *kApp = "FOTOLUX";

// Copies at most room - 1 characters and ends the text.
void copyBounded(char *dst, size_t room, const char *src) {
  size_t n = strnlen(src, room - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Stem and number: with numbering on, characters 7 and 8 of the name hold the number,
// the stem before them filled up with `fill` to six characters.
void putNumberIntoStem(CaptureSettings &s, char fill) {
  size_t len = std::strlen(s.szOutName);
  for (; len < 6; ++len) s.szOutName[len] = fill;
  s.szOutName[6] = s.numberText[0];
  s.szOutName[7] = s.numberText[1];
  s.szOutName[8] = '\0';
}

// How FOTOLUX.INI keeps a field: written "%u", "%d", "%f" or "%s", read back with the
// matching conversion.
enum class Form { Unsigned, Signed, Real, Text };

using Field = std::variant<ULONG CaptureSettings::*, USHORT CaptureSettings::*, SHORT CaptureSettings::*,
                           double CaptureSettings::*, char (CaptureSettings::*)[256], char (CaptureSettings::*)[9]>;

struct Key {
  const char *name;
  Form form;
  Field field;
  double (*clamp)(double) = nullptr;  // a scale read back is kept within its range
};

// The twenty keys of FOTOLUX.INI, in the order they are written; their defaults are the
// record's initial values.
// clang-format off
const Key kKeys[] = {
    {"Sound",         Form::Unsigned, &CaptureSettings::Sound},
    {"MousePtr",      Form::Unsigned, &CaptureSettings::MousePtr},
    {"Partial",       Form::Unsigned, &CaptureSettings::Partial},
    {"bSaveClip",     Form::Unsigned, &CaptureSettings::bSaveClip},
    {"bSaveBMP",      Form::Unsigned, &CaptureSettings::bSaveBMP},
    {"bSavePSEG",     Form::Unsigned, &CaptureSettings::bSavePSEG},
    {"dPsegScale",    Form::Real,     &CaptureSettings::dPsegScale, ClampPsegScale},
    {"sDitherSize",   Form::Signed,   &CaptureSettings::sDitherSize},
    {"sDitherMatrix", Form::Signed,   &CaptureSettings::sDitherMatrix},
    {"iPriority",     Form::Signed,   &CaptureSettings::iPriority},
    {"bSavePS",       Form::Unsigned, &CaptureSettings::bSavePS},
    {"dPSScale",      Form::Real,     &CaptureSettings::dPSScale, ClampPsScale},
    {"bPSFit",        Form::Unsigned, &CaptureSettings::bPSFit},
    {"iPSFormat",     Form::Signed,   &CaptureSettings::iPSFormat},
    {"iPSRotate",     Form::Signed,   &CaptureSettings::iPSRotate},
    {"iPSColor",      Form::Signed,   &CaptureSettings::iPSColor},
    {"bPSPaperA4",    Form::Signed,   &CaptureSettings::bPSPaperA4},
    {"szOutPath",     Form::Text,     &CaptureSettings::szOutPath},
    {"szOutName",     Form::Text,     &CaptureSettings::szOutName},
    {"bNbrFiles",     Form::Unsigned, &CaptureSettings::bNbrFiles},
};
// clang-format on
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// The key's field of `to` takes its value in `from`.
void copyField(const Key &k, CaptureSettings &to, const CaptureSettings &from) {
  std::visit(
      [&](auto m) {
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(to.*m)>>)
          std::memcpy(to.*m, from.*m, sizeof(to.*m));
        else
          to.*m = from.*m;
      },
      k.field);
}

// The key's field from the text the file keeps.
void readField(const Key &k, CaptureSettings &s, const char *text) {
  std::visit(
      [&](auto m) {
        auto &v = s.*m;
        using T = std::remove_reference_t<decltype(v)>;
        if constexpr (std::is_array_v<T>)
          copyBounded(v, sizeof v, text);
        else if constexpr (std::is_floating_point_v<T>)
          v = k.clamp(std::atof(text));
        else if (k.form == Form::Signed)
          v = static_cast<T>(std::atoi(text));
        else
          v = static_cast<T>(std::strtoul(text, nullptr, 10));
      },
      k.field);
}

// The text the file keeps for the key's field.
void writeField(const Key &k, const CaptureSettings &s, char *out, size_t room) {
  std::visit(
      [&](auto m) {
        const auto &v = s.*m;
        using T = std::remove_cv_t<std::remove_reference_t<decltype(v)>>;
        if constexpr (std::is_array_v<T>)
          std::snprintf(out, room, "%s", v);
        else if constexpr (std::is_floating_point_v<T>)
          std::snprintf(out, room, "%f", v);
        else if (k.form == Form::Signed)
          std::snprintf(out, room, "%d", static_cast<int>(v));
        else
          std::snprintf(out, room, "%u", static_cast<unsigned>(v));
      },
      k.field);
}

}  // namespace

double ClampPsegScale(double v) {
  if (!(v >= kPsegScaleMin)) return kPsegScaleMin;  // also NaN
  if (v > kPsegScaleMax) return kPsegScaleMax;
  return v;
}

double ClampPsScale(double v) {
  if (v != v) return kPsScaleDefault;  // NaN
  if (v < kPsScaleMin) return kPsScaleMin;
  if (v > kPsScaleMax) return kPsScaleMax;
  return v;
}

void FormatNumber(CaptureSettings &s) {
  if (s.fileNumber < 0) s.fileNumber = 0;
  if (s.fileNumber > 99) s.fileNumber = 99;
  s.numberText[0] = static_cast<char>('0' + s.fileNumber / 10);  // "%2.2d" of 0..99
  s.numberText[1] = static_cast<char>('0' + s.fileNumber % 10);
  s.numberText[2] = '\0';
  if (s.bNbrFiles) putNumberIntoStem(s, '0');
}

void AdvanceFileNumber(CaptureSettings &s) {
  if (!s.bNbrFiles) return;
  if (s.fileNumber < 99) ++s.fileNumber;
  FormatNumber(s);
}

void SetDefaults(CaptureSettings &s) {
  const CaptureSettings initial;
  for (const Key &k : kKeys) copyField(k, s, initial);
  copyBounded(s.numberText, sizeof s.numberText, "00");
  // The current drive and its current directory.
  ULONG drive = 3, map = 0;
  TxQueryCurrentDisk(&drive, &map);
  char dir[253];
  ULONG cb = sizeof dir;
  if (TxQueryCurrentDir(0, dir, &cb) != NO_ERROR) dir[0] = '\0';
  std::snprintf(s.szOutPath, sizeof s.szOutPath, "%c:\\%s", static_cast<char>('A' + drive - 1), dir);
}

void LoadSettings(CaptureSettings &s, const char *iniFile) {
  HINI hini = VpOpenProfile(0, iniFile);
  if (!hini) return;
  char buf[256];
  for (const Key &k : kKeys)
    if (VpQueryProfileString(hini, kApp, k.name, nullptr, buf, sizeof buf) > 0) readField(k, s, buf);
  VpCloseProfile(hini);
}

bool SaveSettings(const CaptureSettings &s, const char *iniFile) {
  HINI hini = VpOpenProfile(0, iniFile);
  if (!hini) return false;
  // The twenty values are formatted first and written together, so that a failed write or
  // a crash never leaves some keys new and the others old.
  PCSZ keys[kKeyCount], texts[kKeyCount];
  char values[kKeyCount][320];
  for (int i = 0; i < kKeyCount; ++i) {
    keys[i] = kKeys[i].name;
    writeField(kKeys[i], s, values[i], sizeof values[i]);
    texts[i] = values[i];
  }
  const bool ok = VpWriteProfileStrings(hini, kApp, kKeyCount, keys, texts);
  VpCloseProfile(hini);
  return ok;
}

LONG QueryLogoDisplayTime() { return VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "LogoDisplayTime", -1); }

namespace {

enum class Opt {
  // clang-format off
  Path, File, NoNbr, Mouse, NoMouse, Sound, NoSound, Full, Part, Active, Min, Clip, NoClip, Bmp, NoBmp,
  NoPseg, PsegScale, PsegInvert, Pseg, PsFitA4, PsFitLetter, PsFit, PsNoFit, PsPs, PsEps, PsLandscape,
  PsPortrait, PsColor, PsBw, PsBoth, PsScale, Ps, NoPs, DSize, DMatrix, Priority, CmdFile, Logo, NoLogo,
  Bit24,
  // clang-format on
};

struct OptionDef {
  const char *name;
  size_t length;  // characters compared
  Opt opt;
};

// In the order they are tried; the first whose prefix matches wins.
const OptionDef kOptions[] = {
    // clang-format off
    {"/PATH=", 6, Opt::Path},          {"/FILE=", 6, Opt::File},
    {"/NONBR", 6, Opt::NoNbr},         {"/MOUSE", 3, Opt::Mouse},
    {"/NOMOUSE", 5, Opt::NoMouse},     {"/SOUND", 3, Opt::Sound},
    {"/NOSOUND", 5, Opt::NoSound},     {"/FULL", 5, Opt::Full},
    {"/PART", 5, Opt::Part},           {"/ACTIVE", 4, Opt::Active},
    {"/MIN", 4, Opt::Min},             {"/CLIPBOARD", 5, Opt::Clip},
    {"/NOCLIPBOARD", 7, Opt::NoClip},  {"/BMP", 4, Opt::Bmp},
    {"/NOBMP", 6, Opt::NoBmp},         {"/NOPSEGLP40", 7, Opt::NoPseg},
    {"/PSEGSCALE", 7, Opt::PsegScale}, {"/PSEGINVERT", 8, Opt::PsegInvert},
    {"/PSEGLP40", 5, Opt::Pseg},       {"/PSFITA4", 8, Opt::PsFitA4},
    {"/PSFITLETTER", 8, Opt::PsFitLetter}, {"/PSFIT", 6, Opt::PsFit},
    {"/PSNOFIT", 8, Opt::PsNoFit},     {"/PSPS", 5, Opt::PsPs},
    {"/PSEPS", 5, Opt::PsEps},         {"/PSLANDSCAPE", 5, Opt::PsLandscape},
    {"/PSPORTRAIT", 5, Opt::PsPortrait}, {"/PSCOLOR", 5, Opt::PsColor},
    {"/PSBW", 5, Opt::PsBw},           {"/PSBOTH", 5, Opt::PsBoth},
    {"/PSSCALE", 5, Opt::PsScale},     {"/PS", 3, Opt::Ps},
    {"/NOPS", 5, Opt::NoPs},           {"/DSIZE", 3, Opt::DSize},
    {"/DMATRIX", 3, Opt::DMatrix},     {"/PRIORITY", 3, Opt::Priority},
    {"/CMDFILE", 3, Opt::CmdFile},     {"/LOGO", 3, Opt::Logo},
    {"/NOLOGO", 3, Opt::NoLogo},       {"/24BIT", 3, Opt::Bit24},
    // clang-format on
};

bool prefixIs(const char *value, const char *word, size_t n) { return std::strncmp(value, word, n) == 0; }

void applyFile(CaptureSettings &s, const char *value) {
  copyBounded(s.szOutName, sizeof s.szOutName, value);  // the first 8 characters
  const char *digit = s.szOutName;
  while (*digit && !std::isdigit(static_cast<unsigned char>(*digit))) ++digit;
  if (*digit) {
    // The name has at most 8 characters, so the number has at most 8 digits; it is
    // kept within the two-digit range of the number field.
    long n = std::strtol(digit, nullptr, 10);
    s.fileNumber = static_cast<SHORT>(n > 99 ? 99 : n);
    s.bNbrFiles = 1;
  }
  if (s.bNbrFiles) FormatNumber(s);
}

}  // namespace

void ParseCommandLine(CaptureSettings &s, int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    if (!arg) continue;
    for (char *p = arg; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const OptionDef *hit = nullptr;
    for (const auto &o : kOptions) {
      if (std::strncmp(arg, o.name, o.length) == 0) {
        hit = &o;
        break;
      }
    }
    if (!hit) continue;
    const char *eq = std::strchr(arg, '=');
    const char *value = eq ? eq + 1 : nullptr;
    switch (hit->opt) {
      case Opt::Path: copyBounded(s.szOutPath, sizeof s.szOutPath, arg + 6); break;
      case Opt::File: applyFile(s, arg + 6); break;
      case Opt::NoNbr: s.bNbrFiles = 0; break;
      case Opt::Mouse: s.MousePtr = 1; break;
      case Opt::NoMouse: s.MousePtr = 0; break;
      case Opt::Sound: s.Sound = 1; break;
      case Opt::NoSound: s.Sound = 0; break;
      case Opt::Full: s.Partial = IDC_FULL; break;
      case Opt::Part: s.Partial = IDC_PARTIAL; break;
      case Opt::Active: s.Partial = IDC_ACTIVE; break;
      case Opt::Min: s.startMinimized = 1; break;
      case Opt::Clip: s.bSaveClip = 1; break;
      case Opt::NoClip: s.bSaveClip = 0; break;
      case Opt::Bmp: s.bSaveBMP = 1; break;
      case Opt::NoBmp: s.bSaveBMP = 0; break;
      case Opt::NoPseg: s.bSavePSEG = 0; break;
      case Opt::PsegScale:
        if (value) {
          double d = std::atof(value);
          if (d != 0) s.dPsegScale = ClampPsegScale(d);
        }
        break;
      case Opt::PsegInvert: s.psegInvert = 1; break;
      case Opt::Pseg: s.bSavePSEG = 1; break;
      case Opt::PsFitA4: s.bPSPaperA4 = 1; break;
      case Opt::PsFitLetter: s.bPSPaperA4 = 0; break;
      case Opt::PsFit: s.bPSFit = 1; break;
      case Opt::PsNoFit: s.bPSFit = 0; break;
      case Opt::PsPs: s.iPSFormat = IDC_PSPS; break;
      case Opt::PsEps: s.iPSFormat = IDC_PSEPS; break;
      case Opt::PsLandscape: s.iPSRotate = IDC_LANDSCAPE; break;
      case Opt::PsPortrait: s.iPSRotate = IDC_PORTRAIT; break;
      case Opt::PsColor: s.iPSColor = IDC_PSCOLOR; break;
      case Opt::PsBw: s.iPSColor = IDC_PSBW; break;
      case Opt::PsBoth: s.iPSColor = IDC_PSBOTH; break;
      case Opt::PsScale:
        if (value) {
          double d = std::atof(value);
          if (d != 0) s.dPSScale = ClampPsScale(d);
        }
        break;
      case Opt::Ps: s.bSavePS = 1; break;
      case Opt::NoPs: s.bSavePS = 0; break;
      case Opt::DSize:
        if (value) {
          if (!std::strcmp(value, "4"))
            s.sDitherSize = IDM_DSIZE4;
          else if (!std::strcmp(value, "6"))
            s.sDitherSize = IDM_DSIZE6;
          else if (!std::strcmp(value, "8"))
            s.sDitherSize = IDM_DSIZE8;
        }
        break;
      case Opt::DMatrix:
        if (value) {
          if (prefixIs(value, "DIAGONAL", 4))
            s.sDitherMatrix = IDM_DIAGONAL;
          else if (prefixIs(value, "DIAMOND", 4))
            s.sDitherMatrix = IDM_DIAMOND;
          else if (prefixIs(value, "SQUARE", 2))
            s.sDitherMatrix = IDM_SQUARE;
          else if (prefixIs(value, "CIRCLE", 2))
            s.sDitherMatrix = IDM_CIRCLE;
        }
        break;
      case Opt::Priority:
        if (value) {
          if (prefixIs(value, "LOW", 3))
            s.iPriority = IDM_PRIOLOW;
          else if (prefixIs(value, "NORMAL", 3))
            s.iPriority = IDM_PRIONORMAL;
        }
        break;
      case Opt::CmdFile:
        if (value) copyBounded(s.userCommand, sizeof s.userCommand, value);
        break;
      case Opt::Logo: s.logoDisplayTime = -1; break;
      case Opt::NoLogo: s.logoDisplayTime = 0; break;
      case Opt::Bit24: s.force24Bit = 1; break;
    }
  }
}

}  // namespace fotolux
