// Keyword lookup GETINFO and SETINFO over the suite INI, the environment, the mode's
// constants and the platform.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

// The keyword set: a keyword is found as "|KEYWORD|" in this text, so "NAME" does not
// match inside "SNAME" and an argument holding bars selects the first keyword of its run.
const char kKeywords[] =
    "|INIFILE|REMOTE|LOCAL|DATA|TEMP|DLL|SYSTEM|IMAGE|EXE|OLDCONFIG|DATARES|NAME|SNAME|"
    "QVFSDRIVE|HELP|CLASS|BOOK|BOOKS|USER|MAILID|MAILNODE|SITE|OSVER|OSCSD|VER|CSD|LOGO|"
    "LOCIMAGE|CDIMAGE|MACHTYPE|MYGROUPS|ALLGROUPS|";

// In the order of kKeywords.
enum Keyword {
  // clang-format off
  kIniFile, kRemote, kLocal, kData, kTemp, kDll, kSystem, kImage, kExe, kOldConfig,
  kDataRes, kName, kSName, kQvfsDrive, kHelp, kClass, kBook, kBooks, kUser, kMailId,
  kMailNode, kSite, kOsVer, kOsCsd, kVer, kCsd, kLogo, kLocImage, kCdImage, kMachType,
  kMyGroups, kAllGroups, kKeywordCount, kUnknown = -1
  // clang-format on
};

// One triple of the directory table: application, key, default (or the constant).
struct Cell {
  const char *app;
  const char *key;
  const char *dflt;
};
struct Row {
  Cell internal;
  Cell product;
};

const Row kRows[] = {
    /* 0 */ {{"KELP", "IniFile", ""}, {"KLU", "IniFile", ""}},
    /* 1 */ {{"Directories", "KelpRemote", ""}, {"Directories", "Remote", ""}},
    /* 2 */ {{"Directories", "KelpLocal", ""}, {"Directories", "Local", ""}},
    /* 3 */ {{"Directories", "UserData", "USERDATA"}, {"Directories", "UserData", "DATA"}},
    /* 4 */ {{"Directories", "Temp", "TEMP"}, {"Directories", "Temp", "TEMP"}},
    /* 5 */ {{"Directories", "DLL", "MYDLL"}, {"Directories", "DLL", "DLL"}},
    /* 6 */ {{"Directories", "System", "KELPDATA"}, {"Directories", "System", "SYSTEM"}},
    /* 7 */ {{"Directories", "Image", ""}, {"Directories", "Image", ""}},
    /* 8 */ {{"Directories", "Exe", "UTIL"}, {"Directories", "Exe", "UTIL"}},
    /* 9 */ {{"Directories", "OldConfig", "OLDCONFG"}, {"Directories", "OldConfig", "OLDCONFG"}},
    /* 10 */ {{"Directories", "QVFSDRIVE", ""}, {"Directories", "QVFSDRIVE", ""}},
    /* 11 */ {{"Directories", "Help", "HELP"}, {"Directories", "Help", "HELP"}},
    /* 12 */ {{"Directories", "Book", "BOOK"}, {"Directories", "Book", "BOOK"}},
    /* 13 */ {{"Directories", "Books", "BOOKS"}, {"Directories", "Books", "BOOKS"}},
    /* 14 */ {{"Directories", "LocImage", ""}, {"Directories", "LocImage", ""}},
    /* 15 */ {{"Directories", "CdImage", ""}, {"Directories", "CdImage", ""}},
    /* 16 */ {{"USERDATA", "NAME", ""}, {"USERDATA", "NAME", ""}},
    /* 17 */ {{"USERDATA", "MAIL-ID", ""}, {"USERDATA", "MAIL-ID", ""}},
    /* 18 */ {{"USERDATA", "MAIL-NODE", ""}, {"USERDATA", "MAIL-NODE", ""}},
    /* 19 */ {{"USERDATA", "SITE", ""}, {"USERDATA", "SITE", ""}},
    /* 20 */ {{"KELPSTUF", "", ""}, {"KLUDATA", "", ""}},
    /* 21 */ {{"SystemData", "SystemType", ""}, {"SystemData", "SystemType", ""}},
    /* 22 */ {{"SystemData", "MachineType", ""}, {"SystemData", "MachineType", ""}},
    /* 23 */ {{"Kelp Tarvex Research Environment", "", ""}, {"Halvard Skylane", "", ""}},
    /* 24 */ {{"KELP", "", ""}, {"Skylane", "", ""}},
};

const Cell &cell(int row) { return productMode() ? kRows[row].product : kRows[row].internal; }

// How GETINFO answers a keyword.
enum class Get {
  Pointer,     // the suite profile pointer; its directory is created
  Row,         // INI value only
  RowEnv,      // INI value, else the first variable of a list that is set
  SubDir,      // INI value, else LOCAL plus the row's default; always created
  RowDefault,  // INI value, else a fixed text
  Constant,    // the mode's constant of the row
  OsVer,
  OsCsd,
  Ver,
  Csd,
  Logo,
  MyGroups,
  AllGroups
};
// How SETINFO stores it.
enum class Set { No, Pointer, Row, Class, Logo };

struct KeywordRule {
  Get get;
  int row;
  const char *vars;   // RowEnv: variable names, comma-separated
  const char *fixed;  // RowDefault: the text
  bool createOnGet;
  Set set;
  bool createOnSet;
  bool upperOnSet;
};

const KeywordRule kRules[kKeywordCount] = {
    /* INIFILE */ {Get::Pointer, 0, nullptr, nullptr, true, Set::Pointer, true, false},
    /* REMOTE */ {Get::RowEnv, 1, "KELP.DIR,KELP.DRIVE", nullptr, false, Set::Row, false, false},
    /* LOCAL */ {Get::RowEnv, 2, "USER.DIR,USER.DRIVE", nullptr, true, Set::Row, true, false},
    /* DATA */ {Get::SubDir, 3, nullptr, nullptr, true, Set::Row, true, false},
    /* TEMP */ {Get::SubDir, 4, nullptr, nullptr, true, Set::Row, true, false},
    /* DLL */ {Get::SubDir, 5, nullptr, nullptr, true, Set::Row, true, false},
    /* SYSTEM */ {Get::SubDir, 6, nullptr, nullptr, true, Set::Row, true, false},
    /* IMAGE */ {Get::Row, 7, nullptr, nullptr, false, Set::Row, false, false},
    /* EXE */ {Get::SubDir, 8, nullptr, nullptr, true, Set::Row, true, false},
    /* OLDCONFIG */ {Get::SubDir, 9, nullptr, nullptr, true, Set::Row, true, false},
    /* DATARES */ {Get::Constant, 20, nullptr, nullptr, false, Set::No, false, false},
    /* NAME */ {Get::Constant, 23, nullptr, nullptr, false, Set::No, false, false},
    /* SNAME */ {Get::Constant, 24, nullptr, nullptr, false, Set::No, false, false},
    /* QVFSDRIVE */ {Get::RowDefault, 10, nullptr, "Z:", false, Set::Row, false, false},
    /* HELP */ {Get::SubDir, 11, nullptr, nullptr, true, Set::Row, true, false},
    /* CLASS */ {Get::RowDefault, 21, nullptr, "CLIENT", false, Set::Class, false, true},
    /* BOOK */ {Get::SubDir, 12, nullptr, nullptr, true, Set::Row, true, false},
    /* BOOKS */ {Get::SubDir, 13, nullptr, nullptr, true, Set::Row, true, false},
    /* USER */ {Get::Row, 16, nullptr, nullptr, false, Set::Row, false, false},
    /* MAILID */ {Get::Row, 17, nullptr, nullptr, false, Set::Row, false, true},
    /* MAILNODE */ {Get::Row, 18, nullptr, nullptr, false, Set::Row, false, true},
    /* SITE */ {Get::Row, 19, nullptr, nullptr, false, Set::Row, false, true},
    /* OSVER */ {Get::OsVer, -1, nullptr, nullptr, false, Set::No, false, false},
    /* OSCSD */ {Get::OsCsd, -1, nullptr, nullptr, false, Set::No, false, false},
    /* VER */ {Get::Ver, -1, nullptr, nullptr, false, Set::No, false, false},
    /* CSD */ {Get::Csd, -1, nullptr, nullptr, false, Set::No, false, false},
    /* LOGO */ {Get::Logo, -1, nullptr, nullptr, false, Set::Logo, false, false},
    /* LOCIMAGE */ {Get::Row, 14, nullptr, nullptr, false, Set::Row, true, false},
    /* CDIMAGE */ {Get::Row, 15, nullptr, nullptr, false, Set::Row, false, false},
    /* MACHTYPE */ {Get::RowDefault, 22, nullptr, "OFFICE", false, Set::Row, false, false},
    /* MYGROUPS */ {Get::MyGroups, -1, nullptr, nullptr, false, Set::No, false, false},
    /* ALLGROUPS */ {Get::AllGroups, -1, nullptr, nullptr, false, Set::No, false, false},
};

const char kLogoApp[] = "GX_ControlPanel";
const char kLogoKey[] = "LogoDisplayTime";
constexpr LONG kLogoDefault = 2000;

// The keyword a caller's text selects. The text is framed as "|%s|" in a 256-byte work
// buffer; a text of more than 253 characters cannot be framed there and selects nothing.
Keyword findKeyword(const char *text) {
  if (!text) return kUnknown;
  const size_t n = strnlen(text, 254);
  if (n > 253) return kUnknown;
  std::string framed = "|" + std::string(text, n) + "|";
  upper(framed);
  const char *hit = std::strstr(kKeywords, framed.c_str());
  if (!hit) return kUnknown;
  int index = 0;
  for (const char *p = kKeywords + 1; p <= hit; ++p)
    if (*p == '|') ++index;
  return static_cast<Keyword>(index);
}

// ---- GETINFO helpers: buffer holds *length bytes and is already empty ----

USHORT emptyAnswer(char *buffer, ULONG *length, USHORT code) {
  if (*length) buffer[0] = '\0';
  *length = 0;
  return code;
}

// Copies a text that fits (shorter than the buffer), else 7 with the size needed.
USHORT putText(std::string_view text, char *buffer, ULONG *length) {
  if (text.size() >= *length) {
    if (*length) buffer[0] = '\0';
    *length = static_cast<ULONG>(text.size() + 1);
    return KLU_BUFFER_SMALL;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *length = static_cast<ULONG>(text.size());
  return KLU_OK;
}

// The value of a row in the suite INI, else (with a variable list) the first variable of
// the list that is set. 0 with the value; 1 not set; 2, 3 from opening the suite INI;
// 7 when the value does not fit (the size needed in *length, 0 when it is the suite INI's
// path that was too long).
USHORT rowLookup(int row, const char *vars, char *buffer, ULONG *length) {
  const ULONG room = *length;
  SuiteIni ini;
  if (USHORT rc = ini.open(kIniNameBuffer)) return emptyAnswer(buffer, length, rc);

  const Cell &c = cell(row);
  ULONG size = 0;
  if (VpQueryProfileSize(ini.handle(), c.app, c.key, &size)) {
    // A value too long for the buffer is reported, never skipped for a fallback.
    if (size >= room) {
      if (room) buffer[0] = '\0';
      *length = size + 1;
      return KLU_BUFFER_SMALL;
    }
    ULONG got = room - 1;
    if (VpQueryProfileData(ini.handle(), c.app, c.key, buffer, &got)) {
      buffer[got] = '\0';
      *length = static_cast<ULONG>(std::strlen(buffer));
      return KLU_OK;
    }
  }
  if (!vars) return emptyAnswer(buffer, length, KLU_NOT_SET);

  // Each call splits its own copy of the list, so every call starts at the first name.
  std::string_view list(vars);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string name(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    PCSZ value = nullptr;
    if (name.empty() || TxScanEnv(name.c_str(), &value) != NO_ERROR || !value) continue;
    std::string text(value);
    if (text.size() >= room) {
      if (room) buffer[0] = '\0';
      *length = static_cast<ULONG>(text.size() + 1);
      return KLU_BUFFER_SMALL;
    }
    // D:\WORK\ becomes D:\WORK; a root such as E:\ keeps its backslash.
    if (text.size() > 3 && text.back() == '\\' && text[text.size() - 2] != ':') text.pop_back();
    return putText(text, buffer, length);
  }
  return emptyAnswer(buffer, length, KLU_NOT_SET);
}

// The directory part of the suite INI's path (before its last backslash); empty for a
// name in the current directory.
std::string pointerDirectory(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

USHORT getPointer(char *buffer, ULONG *length) {
  const ULONG room = *length;
  USHORT rc = iniNameLookup(buffer, length);
  if (rc == KLU_BUFFER_SMALL) {
    if (room) buffer[0] = '\0';
    return rc;
  }
  if (rc) return emptyAnswer(buffer, length, rc);
  return makeDirectories(pointerDirectory(std::string_view(buffer, *length)));
}

// A row's INI value, else LOCAL and the row's default sub-directory. A result that does
// not fit is never cut: 7 with the size needed, and nothing is created.
USHORT getSubDirectory(int row, char *buffer, ULONG *length) {
  const ULONG room = *length;
  USHORT rc = rowLookup(row, nullptr, buffer, length);
  if (rc != KLU_NOT_SET) return rc;

  char local[kWorkBuffer];
  ULONG localLength = sizeof local;
  rc = rowLookup(kRules[kLocal].row, kRules[kLocal].vars, local, &localLength);
  *length = room;
  if (rc == KLU_BUFFER_SMALL) {
    // LOCAL does not fit the work buffer: no buffer of the caller's would help.
    return emptyAnswer(buffer, length, rc);
  }
  if (rc) return emptyAnswer(buffer, length, rc);
  std::string text(local, localLength);
  if (text.empty() || text.back() != '\\') text += '\\';
  text += cell(row).dflt;
  return putText(text, buffer, length);
}

USHORT getRowDefault(const KeywordRule &r, char *buffer, ULONG *length) {
  const ULONG room = *length;
  USHORT rc = rowLookup(r.row, nullptr, buffer, length);
  if (rc != KLU_NOT_SET) return rc;
  *length = room;
  return putText(r.fixed, buffer, length);
}

USHORT getOsVer(char *buffer, ULONG *length) {
  ULONG v[2] = {0, 0};
  if (TxQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, sizeof v) != NO_ERROR)
    return emptyAnswer(buffer, length, KLU_NO_LEVEL);
  char text[64];
  std::snprintf(text, sizeof text, "Tarvex version %lu.%02lu", static_cast<unsigned long>(v[0] / 10),
                static_cast<unsigned long>(v[1]));
  if (std::strlen(text) >= *length) return emptyAnswer(buffer, length, KLU_BUFFER_SMALL);
  return putText(text, buffer, length);
}

USHORT getLogo(char *buffer, ULONG *length) {
  const LONG value = VpQueryProfileInt(HINI_USERPROFILE, kLogoApp, kLogoKey, kLogoDefault);
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<SHORT>(value)));
  return putText(text, buffer, length);
}

USHORT getGroups(bool mine, char *buffer, ULONG *length) {
  if (!*length || lanGroups(mine, buffer, *length) != 0) return emptyAnswer(buffer, length, KLU_NO_GROUPS);
  *length = static_cast<ULONG>(strnlen(buffer, *length));
  return KLU_OK;
}

USHORT getInfo(Keyword kw, char *buffer, ULONG *length) {
  const KeywordRule &r = kRules[kw];
  USHORT rc = KLU_OK;
  switch (r.get) {
    case Get::Pointer: return getPointer(buffer, length);
    case Get::Row: return rowLookup(r.row, nullptr, buffer, length);
    case Get::RowEnv: rc = rowLookup(r.row, r.vars, buffer, length); break;
    case Get::SubDir: rc = getSubDirectory(r.row, buffer, length); break;
    case Get::RowDefault: return getRowDefault(r, buffer, length);
    case Get::Constant: return putText(cell(r.row).app, buffer, length);
    case Get::OsVer: return getOsVer(buffer, length);
    case Get::OsCsd: return answerOsCsd(buffer, length);
    case Get::Ver: return answerVer(buffer, length);
    case Get::Csd: return answerCsd(buffer, length);
    case Get::Logo: return getLogo(buffer, length);
    case Get::MyGroups: return getGroups(true, buffer, length);
    case Get::AllGroups: return getGroups(false, buffer, length);
  }
  if (rc == KLU_OK && r.createOnGet) rc = makeDirectories(std::string(buffer, *length));
  return rc;
}

// ---- SETINFO helpers ----

// Decimal value of a text: leading blanks, one sign, digits up to the first other
// character (none gives 0); kept within the 32-bit range.
LONG decimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<LONG>(v);
}

USHORT setRow(const KeywordRule &r, char *value, ULONG length) {
  SuiteIni ini;
  if (USHORT rc = ini.open(kIniNameBufferSetter)) return rc;
  // A trailing backslash goes, unless it ends a root (C:\) or is all there is.
  if (length >= 2 && value[length - 1] == '\\' && value[length - 2] != ':') {
    value[length - 1] = '\0';
    --length;
  }
  const Cell &c = cell(r.row);
  if (!VpWriteProfileData(ini.handle(), c.app, c.key, value, length)) return KLU_WRITE_FAILED;
  if (!r.createOnSet) return KLU_OK;
  return makeDirectories(std::string(value, strnlen(value, length)));
}

USHORT setInfo(Keyword kw, char *value, ULONG length) {
  const KeywordRule &r = kRules[kw];
  if (r.set == Set::No) return KLU_BAD_KEYWORD;
  if (!value) return KLU_WRITE_FAILED;
  if (r.upperOnSet)
    for (ULONG i = 0; i < length && value[i]; ++i) value[i] = upperChar(value[i]);
  const std::string_view text(value, strnlen(value, length));
  switch (r.set) {
    case Set::Pointer: return iniNameWrite(value, length);
    case Set::Class:
      if (text != "CLIENT" && text != "SERVER") return KLU_WRITE_FAILED;
      return setRow(r, value, length);
    case Set::Logo: {
      const SHORT v = static_cast<SHORT>(decimalValue(text));
      return KLUWRITEPROFILEINT(HINI_USERPROFILE, kLogoApp, kLogoKey, v) ? KLU_OK : KLU_WRITE_FAILED;
    }
    case Set::Row: return setRow(r, value, length);
    case Set::No: break;
  }
  return KLU_BAD_KEYWORD;
}

}  // namespace
}  // namespace milieu2

using namespace milieu2;

extern "C" {

USHORT GETINFO(const char *keyword, char *buffer, ULONG *length) {
  if (!length) return KLU_BUFFER_SMALL;
  // Without a buffer every answer is a size question: 7 with the size needed.
  char none[1];
  if (!buffer) {
    buffer = none;
    *length = 0;
  }
  if (*length) buffer[0] = '\0';
  const Keyword kw = findKeyword(keyword);
  if (kw == kUnknown) return emptyAnswer(buffer, length, KLU_BAD_KEYWORD);
  return getInfo(kw, buffer, length);
}

USHORT SETINFO(const char *keyword, char *value, ULONG length) {
  const Keyword kw = findKeyword(keyword);
  if (kw == kUnknown) return KLU_BAD_KEYWORD;
  return setInfo(kw, value, length);
}

}  // extern "C"
