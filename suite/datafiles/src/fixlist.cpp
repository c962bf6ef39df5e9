// Fix lists: the first line with the set name, then per fix an entry line (0xFB and eight
// fields between "|" signs), a description line and long-text lines.
#include <cstdlib>
#include <cstring>

#include "datakit_impl.hpp"
#include "tarvex/tx.h"

using namespace datakit;

namespace {

constexpr char kEntryMark = static_cast<char>(0xFB);

void readDate(std::string_view f, FIX_DATE &d) {
  if (stripView(f).empty()) return;
  auto part = [&](size_t at, size_t len) { return at < f.size() ? toNumber(f.substr(at, len)) : 0; };
  d.present = 1;
  d.year = part(0, 4);
  d.month = part(4, 2);
  d.day = part(6, 2);
  d.hour = part(8, 2);
  d.minute = part(10, 2);
}

// Parses an entry line into e; true when it has exactly the eight fields.
bool parseEntry(std::string_view line, FIX_ENTRY &e) {
  line = stripView(line);
  size_t i = 0;
  while (i < line.size() && (isBlank(line[i]) || line[i] == kEntryMark)) ++i;
  line.remove_prefix(i);
  // A newline would end a field too; lines never hold one, but a field must not either.
  auto fields = split(line, '|');
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();  // the final "|"

  auto at = [&](size_t k) {
    return k < fields.size() ? fields[k].substr(0, fields[k].find('\n')) : std::string_view();
  };
  auto w = words(at(0));
  if (!w.empty()) e.number = toNumber(w[0]);
  if (w.size() > 1) {
    std::string s = upperAscii(w[1]);
    e.status = s == "DEFER" ? FIX_STATUS_DEFER : s == "BYPASS" ? FIX_STATUS_BYPASS : FIX_STATUS_NONE;
  }
  putField(e.name, FIX_NAME_LEN, at(1));
  std::string flags = upperAscii(at(2));
  e.active = 1;
  e.defer = flags.find("DEFER") != std::string::npos;
  e.bypass = flags.find("BYPASS") != std::string::npos;
  putField(e.item, FIX_ITEM_LEN, at(3));
  putField(e.command, FIX_COMMAND_LEN, expandPlaceholders(at(4)));
  std::string scope = upperAscii(at(5));
  bool server = scope.find("SERVER") != std::string::npos, user = scope.find("USER") != std::string::npos;
  e.scope = server && user ? FIX_SCOPE_BOTH : server ? FIX_SCOPE_SERVER : user ? FIX_SCOPE_USER : FIX_SCOPE_NONE;
  readDate(at(6), e.date1);
  readDate(at(7), e.date2);
  return fields.size() == 8;
}

// Month names of the first line's stamp (those of the C locale).
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isMonth(std::string_view w) {
  for (const char *m : kMonths)
    if (upperAscii(w) == upperAscii(m)) return true;
  return false;
}

void appendLongText(FIX_ENTRY &e, const std::string &line) {
  std::string_view have = field(e.longText, FIX_LONGTEXT_LEN);
  std::string text(have);
  text += line;
  text += '\n';
  putField(e.longText, FIX_LONGTEXT_LEN, text);
}

// "%d %b %Y %H:%M:%S" of the local time now, with the C locale's month names.
std::string stamp() {
  time_t now = TxTime(nullptr);
  struct tm tm {};
  if (!TxLocalTime(&now, &tm)) return "01 Jan 1970 00:00:00";
  char buf[64];
  int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
  std::snprintf(buf, sizeof buf, "%02d %s %d %02d:%02d:%02d", tm.tm_mday, kMonths[mon], tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

std::string dateText(const FIX_DATE &d) {
  if (!d.present) return "";
  // The reader takes the year from the first four characters: a year below 1000 keeps
  // leading zeros so that month, day and time stay in their places.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", static_cast<int>(d.year), static_cast<int>(d.month),
                static_cast<int>(d.day), static_cast<int>(d.hour), static_cast<int>(d.minute));
  return buf;
}

const char *scopeText(LONG scope, USHORT platformFlag) {
  if (!platformFlag) return "USER";
  switch (scope) {
    case FIX_SCOPE_SERVER: return "SERVER";
    case FIX_SCOPE_USER: return "USER";
    case FIX_SCOPE_BOTH: return "USER SERVER";
    default: return " ";
  }
}

std::string entryText(FIX_ENTRY &e, USHORT platformFlag) {
  // The command is stripped in the caller's record first.
  putField(e.command, FIX_COMMAND_LEN, stripView(field(e.command, FIX_COMMAND_LEN)));
  std::string s(1, kEntryMark);
  s += ' ' + std::to_string(e.number);
  s += e.status == FIX_STATUS_DEFER ? " DEFER" : e.status == FIX_STATUS_BYPASS ? " BYPASS" : "";
  s += " |";
  s.append(field(e.name, FIX_NAME_LEN)) += '|';
  if (e.defer) s += "DEFER ";
  if (e.bypass) s += "BYPASS ";
  s += '|';
  s.append(field(e.item, FIX_ITEM_LEN)) += '|';
  s.append(field(e.command, FIX_COMMAND_LEN)) += '|';
  s += scopeText(e.scope, platformFlag);
  s += '|';
  s += dateText(e.date1) + '|';
  s += dateText(e.date2) + '|';
  s += '\n';
  s.append(field(e.description, FIX_DESCRIPTION_LEN));
  s += '\n';
  std::string_view longText = field(e.longText, FIX_LONGTEXT_LEN);
  s.append(longText);
  if (!longText.empty() && longText.back() != '\n') s += '\n';
  return s;
}

}  // namespace

// The set name is the first word and the number the sixth. A list saved without a set name
// has a first line of the stamp and the number alone, behind a blank: " 17 Mar 1995
// 10:22:05 7"; it is told apart by that blank, its five words and the month name, so that
// neither the day becomes the set name nor the number is lost.
FixHead datakit::readFixHead(std::string_view line) {
  FixHead h;
  auto w = words(line);
  if (!line.empty() && isBlank(line.front()) && w.size() == 5 && isMonth(w[1])) {
    h.numbered = true;
    h.number = toNumber(w[4]);
    return h;
  }
  if (!w.empty()) h.setName = w[0];
  if (w.size() >= 6) {
    h.numbered = true;
    h.number = toNumber(w[5]);
  }
  return h;
}

extern "C" {

FIX_ENTRY *FIX_ENTRY_INIT(void) {
  auto *e = static_cast<FIX_ENTRY *>(std::calloc(1, sizeof(FIX_ENTRY)));
  if (!e) return nullptr;
  e->name = newText(FIX_NAME_LEN);
  e->description = newText(FIX_DESCRIPTION_LEN);
  e->longText = newText(FIX_LONGTEXT_LEN);
  e->item = newText(FIX_ITEM_LEN);
  e->command = newText(FIX_COMMAND_LEN);
  if (!e->name || !e->description || !e->longText || !e->item || !e->command) {
    FIX_ENTRY_FREE(e);
    return nullptr;
  }
  e->active = 1;
  for (FIX_DATE *d : {&e->date1, &e->date2}) {
    d->month = 1;
    d->day = 1;
  }
  e->status = FIX_STATUS_NONE;
  return e;
}

SHORT FIX_ENTRY_FREE(FIX_ENTRY *entry) {
  if (!entry) return 0;
  std::free(entry->name);
  std::free(entry->description);
  std::free(entry->longText);
  std::free(entry->item);
  std::free(entry->command);
  std::free(entry);
  return 0;
}

SHORT FREEFIXLIST(FIX_ENTRY **entries, ULONG count) {
  if (!entries) return 0;
  for (ULONG i = 0; i < count; ++i) {
    FIX_ENTRY_FREE(entries[i]);
    entries[i] = nullptr;
  }
  return 0;
}

SHORT LOADFIXLIST(FIX_ENTRY **entries, ULONG *count, LONG *number, CHAR *level, CHAR *fileName, CHAR *setName,
                  const CHAR *base, USHORT platformFlag) {
  if (count) *count = 0;
  if (setName) *setName = '\0';
  std::string path;
  if (levelPath(platformFlag, false, base, fixSubdir(suiteMode()), path, fileName, level) != PathCode::Ok)
    return DK_NO_LEVEL;
  if (fileName) putField(fileName, DK_PATH_LEN, path);
  FILE *f = TxFopen(path.c_str(), "r");
  if (!f) return DK_NOT_OPENED;

  std::string line;
  ULONG n = 0;
  SHORT rc = DK_OK;
  bool numbered = false;
  if (readLine(f, line, DK_FIX_LINE_MAX) == '\n') {
    FixHead head = readFixHead(line);
    if (setName) putField(setName, DK_PATH_LEN, head.setName);
    numbered = head.numbered;
    if (numbered && number) *number = head.number;
    // Where the next non-entry line goes: 0 skipped, 1 description, 2 long text.
    int next = 0;
    while (readLine(f, line, DK_FIX_LINE_MAX) == '\n') {
      std::string_view body = line;
      while (!body.empty() && isBlank(body.front())) body.remove_prefix(1);
      if (body.empty()) continue;
      if (body.front() == kEntryMark) {
        if (n >= DK_MAX_FIXES || !entries) break;
        FIX_ENTRY *e = FIX_ENTRY_INIT();
        if (!e) break;
        if (parseEntry(line, *e)) {
          entries[n++] = e;
          rc = DK_OK;
          next = 1;
          if (!numbered && number) *number = static_cast<LONG>(n);
        } else {
          FIX_ENTRY_FREE(e);
          rc = DK_MALFORMED;
          next = 0;
        }
      } else if (next == 1) {
        putField(entries[n - 1]->description, FIX_DESCRIPTION_LEN, line);
        next = 2;
      } else if (next == 2) {
        appendLongText(*entries[n - 1], line);
      }
    }
  }
  if (!numbered && number) *number = static_cast<LONG>(n);
  std::fclose(f);
  if (count) *count = n;
  return rc;
}

SHORT SAVEFIXLIST(FIX_ENTRY **entries, ULONG count, LONG number, CHAR *level, const CHAR *setName, const CHAR *fileName,
                  const CHAR *base, USHORT platformFlag) {
  std::string path;
  if (levelPath(platformFlag, true, base, fixSubdir(suiteMode()), path, fileName, level) != PathCode::Ok)
    return DK_NOT_CREATED;
  std::string head = std::string(setName ? setName : "") + ' ' + stamp() + ' ' + std::to_string(number) + '\n';
  bool ok = saveReplacing(path, [&](FILE *f) {
    if (std::fputs(head.c_str(), f) < 0) return false;
    for (ULONG i = 0; entries && i < count; ++i) {
      if (!entries[i]) continue;
      std::string s = entryText(*entries[i], platformFlag);
      if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) return false;
    }
    return true;
  });
  return ok ? DK_OK : DK_NOT_CREATED;
}

}  // extern "C"
