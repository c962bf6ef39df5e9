// Nicknames files: the reader (tagged text into nicks) and the writer (nicks into text).
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tarvex/txfile.h"
#include "tarvex/txsys.h"
#include "tgbint.hpp"

using namespace tgb;

namespace {

constexpr size_t kLineChars = 1023;                              // a longer line is taken as several lines
constexpr size_t kTextChars = TGB_MAX_NAME + 1 + TGB_MAX_VALUE;  // 288
constexpr ULONG kSlotCount = 33;
constexpr size_t kBytesPerNick = 32;  // for sizing the load's tables from the file size

// Of the 8 bytes at p, those equal to c: the high bit of each such byte is set, and bits
// above the lowest may be set for bytes that are not (the callers check the byte).
inline uint64_t bytesLike(const char *p, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  uint64_t w;
  std::memcpy(&w, p, 8);
  uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & kHighs;
}

// Where the first "\n" is among the n bytes at p, or null.
inline char *findNewline(char *p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (uint64_t hits = bytesLike(p + i, '\n'); hits; hits &= hits - 1) {
      size_t j = i + static_cast<size_t>(__builtin_ctzll(hits) >> 3);
      if (p[j] == '\n') return p + j;
    }
  for (; i < n; ++i)
    if (p[i] == '\n') return p + i;
  return nullptr;
}

// Hands out the file in lines of at most 1,023 characters; the line end, when it directly
// follows, belongs to the line. The file is read as it is on disk and its line ends are
// read as text mode reads them: CR LF as one "\n", a CR on its own as it stands.
class LineReader {
 public:
  explicit LineReader(FILE *f) : f_(f) {}

  // Reads the next line; false at the end of the file or when it cannot be read.
  bool next() {
    // Most lines lie whole in the buffer: they are read where they are, a CR LF at their
    // end turned into "\n" in place.
    if (pos_ < end_) {
      size_t avail = end_ - pos_;
      if (avail > kLineChars) avail = kLineChars;
      char *src = buf_.data() + pos_;
      if (const char *nl = findNewline(src, avail)) {
        size_t take = static_cast<size_t>(nl - src) + 1;
        pos_ += take;
        if (take >= 2 && src[take - 2] == '\r') src[--take - 1] = '\n';
        line_ = src;
        len_ = nul_ ? strnlen(src, take) : take;  // the line ends at a NUL byte
        ++count_;
        return true;
      }
    }
    // Otherwise character by character.
    len_ = 0;
    int c = 0;
    while (len_ < kLineChars && c != '\n' && (c = get()) >= 0) joined_[len_++] = static_cast<char>(c);
    if (!len_) return false;
    // A full line whose line end comes right behind it keeps the line end.
    if (c != '\n' && len_ == kLineChars && lineEndFollows()) joined_[len_++] = '\n';
    joined_[len_] = 0;
    if (nul_) len_ = std::strlen(joined_);
    line_ = joined_;
    ++count_;
    return true;
  }

  // The line's characters (not NUL-ended).
  const char *line() const { return line_; }
  size_t length() const { return len_; }
  ULONG count() const { return count_; }

 private:
  // The next character as text mode reads it, or -1 at the end.
  int get() {
    if (!have(1)) return -1;
    char c = buf_[pos_++];
    if (c == '\r' && have(1) && buf_[pos_] == '\n') c = buf_[pos_++];
    return static_cast<unsigned char>(c);
  }
  // Takes a line end ("\n" or CR LF) if it comes next.
  bool lineEndFollows() {
    if (!have(1)) return false;
    size_t n = buf_[pos_] == '\n' ? 1 : (buf_[pos_] == '\r' && have(2) && buf_[pos_ + 1] == '\n') ? 2 : 0;
    pos_ += n;
    return n != 0;
  }
  // Whether n more bytes are at hand; reads on when fewer are.
  bool have(size_t n) { return end_ - pos_ >= n || (fill() && end_ - pos_ >= n); }
  // Keeps the bytes not read yet and reads more behind them.
  bool fill() {
    if (eof_) return false;
    if (buf_.empty()) buf_.resize(1 << 16);
    size_t kept = end_ - pos_;
    std::memmove(buf_.data(), buf_.data() + pos_, kept);
    pos_ = 0;
    size_t got = std::fread(buf_.data() + kept, 1, buf_.size() - kept, f_);
    end_ = kept + got;
    if (got == 0) eof_ = true;  // an unreadable line counts as the end of the file
    if (!nul_ && std::memchr(buf_.data() + kept, 0, got)) nul_ = true;
    return got != 0;
  }

  FILE *f_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool nul_ = false;                  // a NUL byte has been read: lines are measured up to it
  char joined_[kLineChars + 2] = {};  // a line read character by character
  const char *line_ = joined_;
  size_t len_ = 0;
  ULONG count_ = 0;
};

constexpr size_t npos = static_cast<size_t>(-1);

// A ":" in column 1 or directly behind white space starts a tag.
// The lines are short: the colons are looked for 8 bytes at a time in place.
size_t findTagStart(const char *line, size_t len, size_t from) {
  auto tagAt = [&](size_t j) { return j == 0 || isWhite(line[j - 1]); };
  size_t i = from;
  for (; i + 8 <= len; i += 8) {
    uint64_t hits = bytesLike(line + i, ':');
    while (hits) {
      size_t j = i + static_cast<size_t>(__builtin_ctzll(hits) >> 3);
      if (line[j] == ':' && tagAt(j)) return j;
      hits &= hits - 1;
    }
  }
  for (; i < len; ++i)
    if (line[i] == ':' && tagAt(i)) return i;
  return npos;
}

bool isComment(const char *line, size_t len) {
  return len && (line[0] == '*' || (line[0] == '.' && len > 1 && line[1] == '*'));
}

// The tags of the entry being read, each put together from pieces where the nick's tag
// block has it: "name.value" and a NUL, the name in lower case, one tag behind the other.
// The text lies where the nick's block will lie in the load's arena, so the entry is read
// in place.
class EntryText {
 public:
  // Where the text goes: room for kSlotCount tags of kTagBytes each.
  void place(char *buf) { buf_ = buf; }

  // Starts the text of tag i, behind the tags before it.
  void begin(ULONG i) {
    slot_ = i;
    text_ = buf_ + start_[i];
    len_ = 0;
    blank_ = false;
  }
  // Leading white space of a piece is dropped and its trailing run becomes one blank; the
  // blank counts only once something follows it, since the last one is removed anyway.
  bool append(const char *p, size_t n) {
    while (n && isWhite(*p)) ++p, --n;
    if (!n) return true;
    size_t e = n;
    while (isWhite(p[e - 1])) --e;
    size_t add = (blank_ ? 1 : 0) + e;
    if (len_ + add > kTextChars) return false;
    if (blank_) text_[len_++] = ' ';
    std::memcpy(text_ + len_, p, e);
    len_ += e;
    blank_ = e < n;
    return true;
  }
  // Ends the tag: split at the first "." into name and value; false when either is too
  // long.
  bool finish() {
    // The name is lower-cased on the way to the dot.
    size_t nameLen = 0;
    while (nameLen < len_ && text_[nameLen] != '.') {
      if (nameLen == TGB_MAX_NAME) return false;
      text_[nameLen] = lowerC(text_[nameLen]);
      ++nameLen;
    }
    size_t valueLen = nameLen < len_ ? len_ - nameLen - 1 : 0;
    if (valueLen > TGB_MAX_VALUE) return false;
    text_[nameLen] = '.';
    text_[nameLen + 1 + valueLen] = 0;
    nameLen_[slot_] = nameLen;
    start_[slot_ + 1] = start_[slot_] + nameLen + valueLen + 2;
    return true;
  }

  const char *tag(ULONG i) const { return buf_ + start_[i]; }
  size_t nameLength(ULONG i) const { return nameLen_[i]; }
  bool isNick(ULONG i) const { return isNickName(tag(i), nameLen_[i]); }
  // Bytes of the first count tags.
  size_t bytes(ULONG count) const { return start_[count]; }
  // Tag i (the next entry's NICK tag) into keep[kTagBytes]; its length.
  size_t copyTag(ULONG i, char *keep) const {
    size_t n = start_[i + 1] - start_[i];
    std::memcpy(keep, buf_ + start_[i], n);
    return n;
  }
  // Makes the kept tag i, of n bytes, the first, for the next entry (placed anew).
  void startWith(const char *keep, size_t n, ULONG i) {
    std::memcpy(buf_, keep, n);
    start_[1] = n;
    nameLen_[0] = nameLen_[i];
  }

  static constexpr size_t kTagBytes = kTextChars + 2;

 private:
  char *buf_ = nullptr;
  size_t start_[kSlotCount + 1] = {};
  size_t nameLen_[kSlotCount] = {};
  ULONG slot_ = 0;
  char *text_ = nullptr;
  size_t len_ = 0;
  bool blank_ = false;
};

class Loader {
 public:
  Loader(FILE *f, HNAMES s, size_t fileSize) : in_(f), batch_(s) {
    // A nick takes a few dozen bytes of the file at the least; its record and block about
    // one and a half times its text.
    batch_.expect(fileSize / kBytesPerNick, fileSize + fileSize / 2);
    placeText();
  }

  // Reads the head and every entry; 0 or line x 65,536 + code.
  ULONG run(HNAMES s, SHORT namesID) {
    ULONG rc = readTag(0, false);
    if (rc) return fault(rc);
    if (text_.nameLength(0)) return fault(TGB_ERR_FILE_FORMAT);
    if (tagAt_ == npos) return 0;  // comments, white space and "." text only
    rc = readTag(0, true);
    if (rc) return fault(rc);
    if (!text_.isNick(0)) return fault(TGB_ERR_FILE_FORMAT);
    key_ = batch_.prefetch(text_.tag(0) + 5, text_.bytes(1) - 6);
    ULONG i = 1;
    for (;;) {
      if (tagAt_ == npos) {
        rc = createEntry(s, i, namesID);
        if (!rc) rc = batch_.commit();
        return rc ? fault(rc) : 0;
      }
      if (i == kSlotCount) return fault(TGB_ERR_MAX_TAGS);
      rc = readTag(i, true);
      if (rc) return fault(rc);
      if (text_.isNick(i)) {
        // The next entry's NICK tag lies where this entry's block ends: kept aside while
        // the nick is made, then the first tag of the next entry's place.
        char keep[EntryText::kTagBytes];
        size_t n = text_.copyTag(i, keep);
        rc = createEntry(s, i, namesID);
        if (rc) return fault(rc);
        placeText();
        text_.startWith(keep, n, i);
        key_ = batch_.prefetch(text_.tag(0) + 5, text_.bytes(1) - 6);
        i = 1;
      } else {
        ++i;
      }
    }
  }

 private:
  ULONG fault(ULONG code) const {
    ULONG line = in_.count();
    if (line > 0xFFFF) line = 0xFFFF;  // the result has 16 bits for the line
    return line * 65536u + code;
  }

  // The entry's text goes where the arena puts the next nick's block.
  void placeText() {
    constexpr size_t kMost = sizeof(_TGBNICK) + kHeadSize + kSlotCount * EntryText::kTagBytes + 1;
    char *at = batch_.arena()->reserve(kMost);
    if (!at) throw std::bad_alloc();
    text_.place(chunkBlock(reinterpret_cast<HNICK>(at)) + kHeadSize);
  }

  // Builds the nick of an entry; the batch checks it against the set and the nicks
  // before it and keeps it until the whole file has been read.
  ULONG createEntry(HNAMES s, ULONG count, SHORT namesID) {
    HNICK n = nullptr;
    ULONG rc = buildLoadedNick(s, text_.tag(0), text_.bytes(count), static_cast<USHORT>(count), batch_.arena(), &n);
    if (rc) return rc;
    n->sNamesID = namesID;
    return batch_.add(n, key_);
  }

  // Reads one tag: from behind the ":" at tagAt_ in the current line, or (for the text
  // before the first tag) from the next line on. Leaves tagAt_ at the next tag start.
  ULONG readTag(ULONG slot, bool fromPosition) {
    text_.begin(slot);
    size_t ts = npos;
    if (fromPosition) {
      size_t from = tagAt_ + 1;
      ts = findTagStart(in_.line(), in_.length(), from);
      if (!text_.append(in_.line() + from, (ts == npos ? in_.length() : ts) - from)) return TGB_ERR_TAG_TOO_BIG;
    }
    while (ts == npos) {
      if (!in_.next()) break;
      if (isComment(in_.line(), in_.length())) continue;
      ts = findTagStart(in_.line(), in_.length(), 0);
      if (!text_.append(in_.line(), ts == npos ? in_.length() : ts)) return TGB_ERR_TAG_TOO_BIG;
    }
    tagAt_ = ts;
    return text_.finish() ? 0 : TGB_ERR_TAG_TOO_BIG;
  }

  LineReader in_;
  EntryText text_;
  size_t tagAt_ = npos;
  LoadBatch::KeyInfo key_{};  // of the nickname of the entry being read
  LoadBatch batch_;           // the nicks created so far; freed unless committed
};

}  // namespace

extern "C" ULONG APIENTRY TgbLoadNames(HNAMES hNames, PCSZ pszFile, SHORT sNamesID) {
  if (!hNames) return TGB_ERR_INVALID_HANDLE;
  FILE *f = pszFile ? TxFopen(pszFile, "rb") : nullptr;
  if (!f) return TGB_ERR_OPEN_FILE;
  FILESTATUS3 fs{};
  size_t size = TxQueryPathInfo(pszFile, FIL_STANDARD, &fs, sizeof fs) == NO_ERROR ? fs.cbFile : 0;
  ULONG rc;
  try {
    Loader loader(f, hNames, size);
    rc = loader.run(hNames, sNamesID);
  } catch (const std::bad_alloc &) {
    rc = TGB_ERR_NO_MEMORY;
  }
  std::fclose(f);
  return rc;
}

// ---- Writer ----

namespace {

// Directory part of a platform path, with its separator ("" for a bare name).
std::string dirOf(const std::string &path) {
  size_t k = path.find_last_of("\\/:");
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

// The writer's temporary files are "TGBxxxxx.TMP" (five hex digits) beside the target. A
// save holds its temporary open from the moment it makes it until the save is over, so one
// that no process holds is a leftover of a writer that died.
bool isTempName(const char *name, ULONG len) {
  if (len != 12 || std::strncmp(name, "TGB", 3) != 0 || std::strncmp(name + 8, ".TMP", 4) != 0) return false;
  for (int i = 3; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// Removes the leftover temporaries in dir, so they neither pile up nor use up the names.
void removeLeftoverTemps(const std::string &dir) {
  std::string pattern = dir + "TGB*.TMP";
  std::vector<std::string> names;
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found{};
  ULONG count = 1;
  APIRET rc = TxFindFirst(pattern.c_str(), &hdir, FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED, &found, sizeof found,
                          &count, FIL_STANDARD);
  while (rc == NO_ERROR && count == 1) {
    if (isTempName(found.achName, found.cchName)) names.emplace_back(found.achName, found.cchName);
    count = 1;
    rc = TxFindNext(hdir, &found, sizeof found, &count);
  }
  if (hdir != HDIR_CREATE) TxFindClose(hdir);
  for (const std::string &name : names) {
    std::string path = dir + name;
    // Only a file nobody holds can be opened denying every other use.
    HFILE hf = 0;
    ULONG action = 0;
    if (TxOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
               OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE) != NO_ERROR)
      continue;
    TxClose(hf);
    TxDelete(path.c_str());
  }
}

// A new empty file with a name of its own in dir, held open (hold) until the save is over.
struct TempFile {
  std::string path;
  HFILE hold = 0;
  TempFile() = default;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile() {
    if (hold) TxClose(hold);
  }
};

bool makeTempFile(const std::string &dir, TempFile &out) {
  static std::atomic<ULONG> counter{TxMsCount()};
  removeLeftoverTemps(dir);
  for (int attempt = 0; attempt < 4096; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "TGB%05X.TMP", static_cast<unsigned>(counter++ & 0xFFFFF));
    std::string path = dir + name;
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc =
        TxOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
               OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    if (rc == NO_ERROR) {
      out.path = path;
      out.hold = hf;
      return true;
    }
    if (rc != ERROR_OPEN_FAILED && rc != ERROR_ACCESS_DENIED && rc != ERROR_SHARING_VIOLATION) break;
  }
  return false;
}

bool written(HNICK n, USHORT namesID) { return !namesID || static_cast<USHORT>(n->sNamesID) == namesID; }

// The reader has 33 tag slots and fails with 8 when a tag follows the 33rd, even the NICK
// tag of another entry: a nick of 33 tags reads back only as the last entry of a file, one
// of more tags never.
bool readsBack(HNAMES s, USHORT namesID) {
  bool full = false;  // a nick of 33 tags has been written
  for (HNICK n = s->apNick[kFirstSlot]; n; n = n->next) {
    if (!written(n, namesID)) continue;
    if (full || n->cTags > kSlotCount) return false;
    full = n->cTags == kSlotCount;
  }
  return true;
}

// Writes the nicks of one NamesID (all for 0) to an open text stream.
bool writeNicks(FILE *f, HNAMES s, USHORT namesID) {
  std::string out;
  out.reserve(1 << 16);
  for (HNICK n = s->apNick[kFirstSlot]; n; n = n->next) {
    if (!written(n, namesID)) continue;
    bool first = true;
    for (const CHAR *t = firstTag(n->pBlock); *t; t += std::strlen(t) + 1) {
      out += first ? ":" : "  :";  // name "." value, as stored
      out += t;
      out += '\n';
      first = false;
    }
    if (out.size() >= (1u << 16)) {
      if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) return false;
      out.clear();
    }
  }
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), f) != out.size()) return false;
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

// The new text goes to a file of its own beside the old one, which is replaced only once
// the new one is completely written; a failed save leaves the old file as it was. A set
// whose file would not load back (8) is not written at all.
extern "C" ULONG APIENTRY TgbSaveNames(HNAMES hNames, PCSZ pszFile, USHORT usNamesID) {
  if (!hNames) return TGB_ERR_INVALID_HANDLE;
  if (!pszFile || !*pszFile) return TGB_ERR_OPEN_FILE;
  if (!readsBack(hNames, usNamesID)) return TGB_ERR_MAX_TAGS;
  try {
    std::string target = pszFile;
    FILESTATUS3 old{};
    bool exists = TxQueryPathInfo(pszFile, FIL_STANDARD, &old, sizeof old) == NO_ERROR;
    if (exists) {
      if (old.attrFile & (FILE_READONLY | FILE_DIRECTORY)) return TGB_ERR_OPEN_FILE;
      char full[CCHMAXPATH];
      if (TxQueryPathName(pszFile, full, sizeof full) == NO_ERROR) target = full;  // keeps the stored case
    }
    std::string dir = dirOf(target);
    TempFile tempFile;
    if (!makeTempFile(dir, tempFile)) return TGB_ERR_OPEN_FILE;
    const std::string &temp = tempFile.path;
    FILE *f = TxFopen(temp.c_str(), "w");
    bool ok = f && writeNicks(f, hNames, usNamesID);
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && exists) {
      // The new file takes over the old one's hidden, system and archived attributes.
      FILESTATUS3 attrs{};
      attrs.attrFile = old.attrFile & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
      TxSetPathInfo(temp.c_str(), FIL_STANDARD, &attrs, sizeof attrs);
    }
    if (!ok) {
      TxDelete(temp.c_str());
      return TGB_ERR_OPEN_FILE;
    }
    // One step: the target name holds the old file until it holds the new one.
    if (TxReplaceFile(temp.c_str(), target.c_str()) != NO_ERROR) {
      TxDelete(temp.c_str());
      return TGB_ERR_OPEN_FILE;
    }
    return TGB_NO_ERROR;
  } catch (const std::bad_alloc &) {
    return TGB_ERR_NO_MEMORY;
  }
}
