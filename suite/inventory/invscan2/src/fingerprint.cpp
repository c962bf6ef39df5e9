// Executable typing from the MZ/NE/LX headers and the sampled fingerprint key.
#include "inventory/fingerprint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "inventory/codes.h"
#include "tvxbytes.hpp"

namespace inv {
namespace {

constexpr ULONG kHeadRead = 256;
constexpr ULONG kNameRead = 256;
constexpr ULONG kImportEntryRoom = 260;
// Files up to this size are read whole with one call instead of a dozen small reads.
constexpr ULONG kWholeRead = 64 * 1024;

FingerprintIo g_io;

using tvx::le16;
using tvx::le32;

// Reads through a platform file handle, counting what it costs (the counters count the
// calls made on the file). A file of up to kWholeRead bytes is read at once when opened and
// its seeks and reads are then served from memory, as they would have been answered by
// the file; a larger one is read piece by piece, only where the fingerprint looks.
class Reader {
 public:
  ~Reader() {
    if (open_) TxClose(hf_);
  }
  bool open(const char *path, ULONG size) {
    ULONG action = 0;
    APIRET rc = TxOpen(path, &hf_, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                       OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT);
    open_ = rc == NO_ERROR;
    if (!open_) return false;
    ++g_io.opens;
    if (size <= kWholeRead) load(std::max(size, kHeadRead));
    return true;
  }
  // Seeks from the start of the file; offsets beyond the platform's signed range fail.
  bool seek(unsigned long long offset) {
    if (offset > static_cast<unsigned long long>(std::numeric_limits<LONG>::max())) {
      ++g_io.seeks;
      return false;
    }
    pos_ = offset;
    if (loaded_) {
      fileAt_ = false;  // the file's own position is set when it is read again
      return true;
    }
    return fileSeek();
  }
  // Reads up to cb bytes; *got says how many came. False on a read error.
  bool read(void *buf, ULONG cb, ULONG *got) {
    if (loaded_ && (atEnd_ || pos_ + cb <= data_.size())) {
      size_t have = pos_ < data_.size() ? data_.size() - static_cast<size_t>(pos_) : 0;
      size_t n = std::min<size_t>(cb, have);
      if (n) std::memcpy(buf, data_.data() + pos_, n);
      pos_ += n;
      *got = static_cast<ULONG>(n);
      return true;
    }
    if (!fileAt_ && !fileSeek()) {
      *got = 0;
      return false;
    }
    ++g_io.reads;
    ULONG n = 0;
    APIRET rc = TxRead(hf_, buf, cb, &n);
    g_io.bytesRead += n;
    pos_ += n;
    *got = n;
    return rc == NO_ERROR;
  }

 private:
  // The file's first `want` bytes in memory; fewer came when the file ends before.
  void load(ULONG want) {
    try {
      data_.resize(want);
    } catch (const std::bad_alloc &) {
      return;  // read piece by piece then
    }
    ++g_io.reads;
    ULONG n = 0;
    APIRET rc = TxRead(hf_, data_.data(), want, &n);
    g_io.bytesRead += n;
    if (rc != NO_ERROR) {
      // Read again where the fingerprint looks, so it meets the error as it would have.
      data_.clear();
      fileAt_ = false;
      return;
    }
    data_.resize(n);
    atEnd_ = n < want;
    loaded_ = true;
    fileAt_ = false;
  }
  bool fileSeek() {
    ++g_io.seeks;
    ULONG now = 0;
    fileAt_ = TxSetFilePtr(hf_, static_cast<LONG>(pos_), FILE_BEGIN, &now) == NO_ERROR;
    return fileAt_;
  }

  HFILE hf_ = 0;
  bool open_ = false;
  std::vector<unsigned char> data_;
  bool loaded_ = false;  // data_ holds the file's bytes from offset 0
  bool atEnd_ = false;   // ... and the file ends where they end
  unsigned long long pos_ = 0;
  bool fileAt_ = true;  // the handle's position is pos_
};

bool isModuleOfInterest(const unsigned char *name8) {
  return std::memcmp(name8, "QRDVCERT", 8) == 0 || std::memcmp(name8, "DOSCALLS", 8) == 0;
}

bool containsCom(const char *path) {
  std::string up = path;
  UpperCase(up);
  return up.find(".COM") != std::string::npos;
}

// Module-name search over a new-style header's module reference table.
int searchNewStyle(Reader &r, ULONG hdr, const unsigned char *h, ULONG *hit) {
  ULONG count = le16(h + 30);
  ULONG refTable = le16(h + 40);
  ULONG namesTable = le16(h + 42);
  if (count == 0) return RC_OK;
  if (!r.seek(static_cast<unsigned long long>(hdr) + refTable)) return RC_SEEK_FAILED;
  std::vector<unsigned char> refs;
  try {
    refs.resize(count * 2);
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
  ULONG got = 0;
  if (!r.read(refs.data(), count * 2, &got) || got < count * 2) return RC_READ_FAILED;
  unsigned char name[kNameRead];
  for (ULONG i = 0; i < count; ++i) {
    unsigned long long at = static_cast<unsigned long long>(hdr) + namesTable + le16(&refs[i * 2]);
    if (!r.seek(at)) return RC_SEEK_FAILED;
    if (!r.read(name, kNameRead, &got) || got < kNameRead) return RC_READ_FAILED;
    if (isModuleOfInterest(name + 1)) {
      *hit = static_cast<ULONG>(at + 1);
      return RC_OK;
    }
  }
  return RC_OK;
}

// Module-name search over a linear header's import module name table. The table offset
// is taken as a file offset, as stored keys were made that way.
int searchLinear(Reader &r, const unsigned char *h, ULONG *hit) {
  ULONG count = le16(h + 116);
  ULONG table = le32(h + 112);
  if (count == 0) return RC_OK;
  if (!r.seek(table)) return RC_SEEK_FAILED;
  std::vector<unsigned char> names;
  try {
    names.resize(static_cast<size_t>(count) * kImportEntryRoom);
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
  ULONG got = 0;
  r.read(names.data(), static_cast<ULONG>(names.size()), &got);
  if (got == 0) return RC_READ_FAILED;
  size_t pos = 0;
  for (ULONG i = 0; i < count && pos < got; ++i) {
    size_t len = names[pos];
    if (pos + 1 + 8 <= got && isModuleOfInterest(&names[pos + 1])) {
      *hit = static_cast<ULONG>(table + pos + 1);
      return RC_OK;
    }
    pos += 1 + len;
  }
  return RC_OK;
}

}  // namespace

FingerprintIo &FingerprintCounters() { return g_io; }

void UpperCase(char *text) {
  if (!text) return;
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void UpperCase(std::string &text) {
  for (auto &c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

const char *TypeTokenFromCode(int code) {
  static const char *const kTokens[] = {"UNKNOWN", "COM", "DOS_16", "WIN_16", "TVX_16", "TVX_32"};
  if (code < 0 || code > 5) return kTokens[0];
  return kTokens[code];
}

int TypeCodeFromToken(const char *token) {
  if (!token) return -1;
  for (int c = 0; c <= 5; ++c)
    if (std::strcmp(token, TypeTokenFromCode(c)) == 0) return c;
  return -1;
}

const char *FormatExeDate(const char *date) {
  static thread_local char buf[32];
  char year[5] = {}, month[3] = {}, day[3] = {}, hours[3] = {}, minutes[3] = {}, seconds[3] = {};
  if (date) {
    size_t n = strnlen(date, DATE_ROOM);
    auto take = [&](char *dst, size_t from, size_t len) {
      for (size_t i = 0; i < len && from + i < n; ++i) dst[i] = date[from + i];
    };
    take(year, 0, 4);
    take(month, 4, 2);
    take(day, 6, 2);
    take(hours, 8, 2);
    take(minutes, 10, 2);
    take(seconds, 12, 2);
  }
  std::snprintf(buf, sizeof buf, "%s/%s/%s  %s:%s:%s", day, month, year, hours, minutes, seconds);
  return buf;
}

const char *BaseName(const char *path) {
  if (!path) return "";
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == ':' || *p == '\\') base = p + 1;
  return base;
}

int MakeFingerprint(const char *path, const FileStamp *stamp, ULONG size, ExeFingerprint *out) {
  if (!out) return RC_BAD_PARAMETER;
  std::memset(out, 0, sizeof *out);
  if (!stamp || !path || size < 8) return RC_BAD_PARAMETER;

  Reader r;
  if (!r.open(path, size)) return RC_OPEN_FAILED;

  // Bytes beyond what was read stay zero, so a short MZ header reads its offset as 0.
  unsigned char head[kHeadRead] = {};
  ULONG got = 0;
  bool ok = r.read(head, kHeadRead, &got);
  if (got < kHeadRead && (!ok || got < 2)) return RC_READ_FAILED;

  SHORT type;
  ULONG hit = 0;
  if (got >= 48 && head[0] == 'M' && head[1] == 'Z') {
    ULONG hdr = le32(head + 60);
    type = EXE_DOS_16;
    if ((hdr & 0xFFFF) != 0 && r.seek(hdr)) {
      unsigned char h[kHeadRead] = {};
      ULONG hgot = 0;
      r.read(h, kHeadRead, &hgot);
      if (hgot >= 64) {
        if (h[0] == 'N' && h[1] == 'E') {
          switch (h[54]) {
            case 0: type = EXE_UNKNOWN; break;
            case 1: type = EXE_TVX_16; break;
            case 2: type = EXE_WIN_16; break;
            case 3: type = EXE_DOS_16; break;
            case 4: type = EXE_WIN_16; break;
            default: type = EXE_TVX_16; break;
          }
          if (type == EXE_TVX_16) {
            int rc = searchNewStyle(r, hdr, h, &hit);
            if (rc) return rc;
          }
        } else if (hgot >= 196 && h[0] == 'L' && h[1] == 'X') {
          type = EXE_TVX_32;
          int rc = searchLinear(r, h, &hit);
          if (rc) return rc;
        }
      }
    }
  } else if (containsCom(path)) {
    type = EXE_COM;
  } else {
    return RC_NOT_EXECUTABLE;
  }

  // Up to eight double words sampled across the file; samples next to the module name
  // found above carry its offset instead.
  ULONG samples[8];
  int count = 0;
  if (size > 8) {
    unsigned long long span = size - 4ULL;
    unsigned long long step = std::max<unsigned long long>(span / 8, 4);
    unsigned long long stride = step + 4;
    unsigned long long planned = 4;
    while (count < 8 && planned < span) {
      unsigned long long offset = count == 7 ? span : planned;
      ULONG value;
      if (hit >= 4 && offset + 4 > hit && offset < hit + 8ULL) {
        value = hit;
      } else {
        if (!r.seek(offset)) return RC_SEEK_FAILED;
        unsigned char dw[4] = {};
        ULONG n = 0;
        bool readOk = r.read(dw, 4, &n);
        if (n == 0) {
          if (!readOk) return RC_READ_FAILED;
          break;
        }
        value = le32(dw);
      }
      samples[count++] = value;
      planned += stride;
    }
  }

  out->size = size;
  out->reserved = 0;
  char key[KEY_ROOM] = {};
  int len = std::snprintf(key, sizeof key, "%04d", count);
  for (int i = 0; i < count; ++i)
    len += std::snprintf(key + len, sizeof key - static_cast<size_t>(len), "%08lx",
                         static_cast<unsigned long>(samples[i]));
  UpperCase(key);
  std::memcpy(out->key, key, sizeof key);
  out->type = type;
  out->hasKey = 0;
  std::snprintf(out->date, sizeof out->date, "%04u%02u%02u%02u%02u%02u", 1980u + stamp->date.year,
                static_cast<unsigned>(stamp->date.month), static_cast<unsigned>(stamp->date.day),
                static_cast<unsigned>(stamp->time.hours), static_cast<unsigned>(stamp->time.minutes),
                static_cast<unsigned>(stamp->time.twosecs));
  const char *base = BaseName(path);
  std::strncpy(out->name, base, sizeof out->name - 1);
  UpperCase(out->name);
  return RC_OK;
}

}  // namespace inv
