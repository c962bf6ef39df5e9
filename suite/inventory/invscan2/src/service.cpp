// Software-database service: reads the product dictionary, answers with executable records
// and writes the report and the new dictionary from the found files.
#include "inventory/service.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/settings.h"

namespace inv {
namespace {

// Turns the '|'-separated dictionary lines into g_dict and serves two requests that SdbCall picks
// by name. SDB_GETEXECS reads the dictionary and answers with a record per entry, each carrying
// the entry's index as text. SDB_ADDINSTALLPROD uses that text to attach found files to their
// entries, then writes the report and the new dictionary and empties g_dict. It therefore needs
// the entries an earlier read left behind, except in the all-files mode, which lists the found
// files without them. The path strings of found files are freed here as they are used.
constexpr int kLineBuffer = 250;

// Own copy of a found file, so the request's path can be freed as soon as the file is attached.
struct FoundExe {
  std::string key;  // kept only when the entry has no key
  SHORT type = 0;
  ULONG size = 0;
  std::string path;
  char date[DATE_ROOM] = {};
};

// Rooms include the terminator, so a vendor has at most 50 characters. The key is the exception
// and must be read through keyText.
struct DictEntry {
  char vendor[51] = {};
  char product[51] = {};
  char version[21] = {};
  char exeName[36] = {};
  ULONG size = 0;
  // Set once the entry is written, so an entry found several times is reported once and the pass
  // for missing entries skips it.
  USHORT reported = 0;
  char key[KEY_ROOM] = {};  // may use all 71 characters
  UCHAR hasKey = 0;
  SHORT type = 0;
  // Index in g_dict as decimal text; it goes out with the record and comes back in the found file.
  char entry[ENTRY_ROOM] = {};
  std::vector<FoundExe> found;
};

std::vector<DictEntry> g_dict;

// Splits like the C library's strtok: leading separators are skipped, so separators in a
// row count as one. Returns nullptr when no token is left.
char *nextToken(char *&cursor, const char *seps) {
  char *p = cursor;
  while (*p && std::strchr(seps, *p)) ++p;
  if (!*p) {
    // The cursor rests on the terminator, so further calls keep returning nullptr.
    cursor = p;
    return nullptr;
  }
  char *start = p;
  while (*p && !std::strchr(seps, *p)) ++p;
  // Steps over a separator only if there is one; at the end of the text the cursor must not pass
  // the terminator.
  if (*p) *p++ = '\0';
  cursor = p;
  return start;
}

int fieldError(const char *field, int line) {
  Log("\nINVSCAN2: Error reading %s from dictionary file (line %d)\n", field, line);
  return RC_READ_FAILED;
}

// Copies a text field into its room; a longer field is refused.
bool putField(char *dst, size_t room, const char *src) {
  size_t n = std::strlen(src);
  if (n >= room) return false;
  std::memcpy(dst, src, n + 1);
  return true;
}

// The length is bounded because a key of 71 characters has no terminator.
std::string_view keyText(const char *key) { return std::string_view(key, strnlen(key, KEY_ROOM)); }

int parseLine(char *line, int lineNo, DictEntry &e) {
  char *cur = line;
  struct Text {
    const char *name;
    char *dst;
    size_t room;
  } texts[] = {{"Vendor", e.vendor, sizeof e.vendor},
               {"Product Name", e.product, sizeof e.product},
               {"Version", e.version, sizeof e.version},
               {"EXE name", e.exeName, sizeof e.exeName}};
  for (const Text &t : texts) {
    // The newline is no separator here: "V|P\n" gives the product "P\n", and the error then names
    // the version, the first field with no token.
    char *tok = nextToken(cur, "|");
    if (!tok || !putField(t.dst, t.room, tok)) return fieldError(t.name, lineNo);
  }

  char *size = nextToken(cur, "|");
  if (!size) return fieldError("EXE Size", lineNo);
  // One blank stands for "no size" and is kept as 0. A written 0 is refused below, so 0 has just
  // this meaning.
  if (std::strcmp(size, " ") == 0) {
    e.size = 0;
  } else {
    unsigned long long v = 0;
    bool ok = *size != '\0';
    for (const char *p = size; *p && ok; ++p) {
      // The limit is checked after each digit, so v cannot wrap however long the number is:
      // 4294967295 passes, 4294967296 fails at its last digit.
      if (*p < '0' || *p > '9')
        ok = false;
      else if ((v = v * 10 + static_cast<unsigned>(*p - '0')) > 0xFFFFFFFFULL)
        ok = false;
    }
    if (!ok || v == 0) return fieldError("EXE Size", lineNo);
    e.size = static_cast<ULONG>(v);
  }

  char *type = nextToken(cur, "|");
  if (!type) return fieldError("EXE Type", lineNo);
  // Just a single blank means unknown; two blanks go to the token lookup like other text.
  int code = std::strcmp(type, " ") == 0 ? EXE_UNKNOWN : TypeCodeFromToken(type);
  if (code < 0) {
    Log("\nINVSCAN2: Error, Invalid EXE Type (line %d)\n", lineNo);
    return RC_READ_FAILED;
  }
  e.type = static_cast<SHORT>(code);

  // The key also ends at a newline or tab, so a line ending in "COM|\n" has no key token at all.
  char *key = nextToken(cur, "|\n\t");
  // Only the first 71 characters are kept, so they alone decide whether there is a key: a
  // field whose kept part is all blanks would otherwise be written back as a blank key that
  // reads as none.
  const size_t n = key ? strnlen(key, KEY_ROOM) : 0;
  if (!key) {
    // The key stays empty, so the entry is written back ending in "||"; a blank key field keeps
    // one blank and ends in "| |".
    e.hasKey = 0;
  } else if (std::strspn(key, " ") >= n) {
    e.hasKey = 0;
    std::strcpy(e.key, " ");
  } else {
    e.hasKey = 1;
    // The whole field, NUL-padded; a key that fills it has no terminator.
    std::memcpy(e.key, key, n);
    std::memset(e.key + n, 0, KEY_ROOM - n);
  }
  return RC_OK;
}

int getExecs(SdbBlock **response) {
  int rc = ReadDictionary();
  if (rc) return rc;
  SdbBlock *resp = nullptr;
  rc = SdbNewBlock(&resp);
  if (rc) return rc;
  for (const DictEntry &e : g_dict) {
    SdbItem *item = nullptr;
    rc = SdbAddData(resp, sizeof(ExeFingerprint), &item);
    if (rc) {
      // Entries added so far are dropped with the block, so the caller gets no partial answer.
      SdbFreeBlock(&resp);
      return rc;
    }
    item->code = SDB_DATA_EXERECORD;
    auto *rec = static_cast<ExeFingerprint *>(item->data);
    rec->size = e.size;
    std::memcpy(rec->key, e.key, KEY_ROOM);
    rec->type = e.type;
    rec->hasKey = e.hasKey;
    // Dictionary entries have no date, so the field is filled with the character '0', without a
    // terminator.
    std::memset(rec->date, '0', DATE_ROOM);
    std::memcpy(rec->name, e.exeName, sizeof e.exeName);
    std::memcpy(rec->entry, e.entry, ENTRY_ROOM);
  }
  // A caller that passes no response still gets the dictionary read and kept for the report.
  if (response)
    *response = resp;
  else
    SdbFreeBlock(&resp);
  return RC_OK;
}

void rule(FILE *f) {
  static const std::string line = std::string(79, '=') + "\n";
  std::fputs(line.c_str(), f);
}

void writeAll(const SdbBlock *request, FILE *report) {
  rule(report);
  for (SdbItem *item = request->firstData; item; item = item->next) {
    // Items of another code or too small for a FoundFile are passed over, as the cast below would
    // misread them.
    if (item->code != SDB_DATA_FOUNDFILE || !item->data || item->size < sizeof(FoundFile)) continue;
    auto *ff = static_cast<FoundFile *>(item->data);
    std::fprintf(report, "EXE Path: %s\n", ff->path ? ff->path : "");
    std::fprintf(report, "EXE Size: %lu\n", static_cast<unsigned long>(ff->size));
    std::fprintf(report, "EXE Date and Time: %s\n", FormatExeDate(ff->date));
    std::fprintf(report, "EXE Type: %s\n", TypeTokenFromCode(ff->type));
    std::string_view key = keyText(ff->key);
    std::fprintf(report, "EXE Key: %.*s\n", static_cast<int>(key.size()), key.data());
    rule(report);
    std::free(ff->path);
    // Cleared so that a later pass over the same items frees nothing twice.
    ff->path = nullptr;
  }
}

void writeDictLine(FILE *f, const DictEntry &e, unsigned long size, const char *type, std::string_view key) {
  std::fprintf(f, "%s|%s|%s|%s|%lu|%s|%.*s|\n", e.vendor, e.product, e.version, e.exeName, size, type,
               static_cast<int>(key.size()), key.data());
}

// Needs at least one found file, as it takes the first one. With verbose on, a size or type that
// was compared is printed once for the entry; one that was not is printed for each file.
void reportEntry(DictEntry &e, FILE *report, FILE *newDict) {
  const RunSettings &s = Settings();
  const FoundExe &first = e.found.front();
  // A keyed entry matched only files whose key equals its own, so the entry's key is the
  // key of each of its found files.
  std::string_view firstKey = e.hasKey ? keyText(e.key) : std::string_view(first.key);

  std::fprintf(report, "Vendor: %s\n", e.vendor);
  std::fprintf(report, "Product Name: %s\n", e.product);
  std::fprintf(report, "Version: %s\n", e.version);
  if (s.verbose) {
    std::fprintf(report, "EXE File Name: %s\n", e.exeName);
    if (s.compareSize) std::fprintf(report, "EXE Size: %lu\n", static_cast<unsigned long>(e.size));
    for (const FoundExe &f : e.found) {
      std::fprintf(report, "EXE Path: %s\n", f.path.c_str());
      std::fprintf(report, "EXE Date and Time: %s\n", FormatExeDate(f.date));
      if (!s.compareSize) std::fprintf(report, "EXE Size: %lu\n", static_cast<unsigned long>(f.size));
      if (!s.compareType) std::fprintf(report, "EXE Type: %s\n", TypeTokenFromCode(f.type));
      if (!e.hasKey) std::fprintf(report, "EXE Key: %s\n", f.key.c_str());
    }
    if (s.compareType) std::fprintf(report, "EXE Type: %s\n", TypeTokenFromCode(first.type));
    if (e.hasKey) std::fprintf(report, "EXE Key: %.*s\n", static_cast<int>(firstKey.size()), firstKey.data());
  }
  rule(report);

  if (newDict) {
    // Otherwise each found file gets its own line: two files found for an entry without a key give
    // two lines, each with that file's size, type and key.
    if (s.compareType && s.compareSize && e.hasKey) {
      writeDictLine(newDict, e, e.size, TypeTokenFromCode(first.type), firstKey);
    } else {
      for (const FoundExe &f : e.found)
        writeDictLine(newDict, e, f.size, TypeTokenFromCode(f.type), e.hasKey ? firstKey : std::string_view(f.key));
    }
  }
  // Must come after the last use of first and firstKey, which can refer to data inside found.
  e.found.clear();
  e.found.shrink_to_fit();
  e.reported = 1;
}

// Releases the path copies of the found files that are still held.
void releasePaths(SdbBlock *request) {
  for (SdbItem *item = request->firstData; item; item = item->next) {
    if (item->code != SDB_DATA_FOUNDFILE || !item->data || item->size < sizeof(FoundFile)) continue;
    auto *ff = static_cast<FoundFile *>(item->data);
    std::free(ff->path);
    ff->path = nullptr;
  }
}

int addInstalledProducts(SdbBlock *request) {
  RunSettings &s = Settings();
  FILE *report = s.report ? s.report : TheConsole().out;
  if (s.allFiles) {
    writeAll(request, report);
    return RC_OK;
  }

  // Maps the index text back to the position in g_dict, so each found file is placed without a
  // search through the entries.
  std::unordered_map<std::string, size_t> byEntry;
  for (size_t i = 0; i < g_dict.size(); ++i) byEntry.emplace(g_dict[i].entry, i);

  // Attach every found file to its entry, in queue order.
  int rc = RC_OK;
  std::vector<size_t> order;
  // After a failed allocation the loop still runs to the end, attaching nothing more but freeing
  // the remaining paths.
  for (SdbItem *item = request->firstData; item; item = item->next) {
    if (item->code != SDB_DATA_FOUNDFILE || !item->data || item->size < sizeof(FoundFile)) continue;
    auto *ff = static_cast<FoundFile *>(item->data);
    auto it = byEntry.find(std::string(ff->entry, strnlen(ff->entry, ENTRY_ROOM)));
    if (it != byEntry.end() && rc == RC_OK) {
      DictEntry &e = g_dict[it->second];
      try {
        FoundExe f;
        if (!e.hasKey) f.key.assign(keyText(ff->key));
        f.type = ff->type;
        f.size = ff->size;
        f.path = ff->path ? ff->path : "";
        std::memcpy(f.date, ff->date, DATE_ROOM);
        e.found.push_back(std::move(f));
        // An index is added per file, so it can repeat; the reported flag sorts that out later.
        order.push_back(it->second);
      } catch (const std::bad_alloc &) {
        rc = RC_NO_MEMORY;
      }
    }
    std::free(ff->path);
    ff->path = nullptr;
  }
  if (rc) {
    ReleaseDictionary();
    return rc;
  }

  rule(report);
  // Entries come out in the order of their first found file: indexes 3, 1, 3 report entry 3 with
  // both files, then entry 1.
  for (size_t idx : order) {
    DictEntry &e = g_dict[idx];
    if (!e.reported) reportEntry(e, report, s.newDict);
  }
  // Missing entries follow the found ones, so the new dictionary need not keep the order of the
  // old.
  if (!s.dropMissing && s.newDict) {
    for (const DictEntry &e : g_dict) {
      if (e.reported) continue;
      std::fprintf(s.newDict, "%s|%s|%s|%s|", e.vendor, e.product, e.version, e.exeName);
      // Size 0 goes out as a blank, since parseLine refuses a written 0.
      if (e.size)
        std::fprintf(s.newDict, "%lu|", static_cast<unsigned long>(e.size));
      else
        std::fputs(" |", s.newDict);
      std::string_view key = keyText(e.key);
      std::fprintf(s.newDict, "%s|%.*s|\n", TypeTokenFromCode(e.type), static_cast<int>(key.size()), key.data());
    }
  }
  ReleaseDictionary();
  return RC_OK;
}

}  // namespace

size_t DictionarySize() { return g_dict.size(); }

void ReleaseDictionary() {
  // clear alone would keep the vector's storage; the next call asks for that to be given back.
  g_dict.clear();
  g_dict.shrink_to_fit();
}

// Replaces the entries in g_dict and uses up the stream: every return after the null check has
// closed it and cleared the setting. A failure leaves no entries, even if earlier lines were good.
int ReadDictionary() {
  RunSettings &s = Settings();
  ReleaseDictionary();
  if (!s.dict) {
    Log("\nINVSCAN2: Error reading dictionary file\n");
    return RC_READ_FAILED;
  }
  char line[kLineBuffer];
  int lineNo = 0;
  for (;;) {
    // Takes at most 249 characters at a time; the rest of a longer line is read as the next line,
    // with its own number.
    if (!std::fgets(line, sizeof line, s.dict)) {
      // fgets gives null for both end and error, and the stream can be asked which only before it
      // is closed.
      bool failed = std::ferror(s.dict) != 0;
      std::fclose(s.dict);
      s.dict = nullptr;
      if (failed) {
        Log("\nINVSCAN2: Error reading dictionary file\n");
        ReleaseDictionary();
        return RC_READ_FAILED;
      }
      return RC_OK;
    }
    ++lineNo;
    try {
      DictEntry e;
      int rc = parseLine(line, lineNo, e);
      if (rc) {
        std::fclose(s.dict);
        s.dict = nullptr;
        ReleaseDictionary();
        return rc;
      }
      // The size before the push is the index the entry is about to get.
      std::snprintf(e.entry, sizeof e.entry, "%zu", g_dict.size());
      g_dict.push_back(std::move(e));
    } catch (const std::bad_alloc &) {
      std::fclose(s.dict);
      s.dict = nullptr;
      ReleaseDictionary();
      return RC_NO_MEMORY;
    }
  }
}

int SdbCall(void * /*context*/, SdbBlock *request, SdbBlock **response) {
  // Cleared first, so a refused call leaves no stale pointer with the caller.
  if (response) *response = nullptr;
  if (!request) return RC_BAD_PARAMETER;
  if (request->type == 0) request->type = SDB_REQUEST_TYPE;
  SdbItem *fn = nullptr;
  if (SdbFindParam(SDB_FIND_FIRST, request, SDB_PARAM_FUNCTION, &fn, nullptr) != RC_OK || !fn->data)
    return RC_BAD_PARAMETER;
  // Bounded by the item's size, so the name needs no terminator.
  std::string_view name(static_cast<const char *>(fn->data), strnlen(static_cast<const char *>(fn->data), fn->size));
  try {
    if (name == "SDB_GETEXECS") return getExecs(response);
    if (name == "SDB_ADDINSTALLPROD") return addInstalledProducts(request);
  } catch (const std::bad_alloc &) {
    // Reached when memory runs out outside the inner handler, such as while byEntry is built;
    // paths already freed are null and do no harm.
    releasePaths(request);
    ReleaseDictionary();
    return RC_NO_MEMORY;
  }
  return RC_BAD_PARAMETER;
}

}  // namespace inv
