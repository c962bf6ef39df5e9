// The resource layer: menu and dialog templates from the program's own resources or from a
// resource file found along NLSPATH, and the readers of the two template formats.
//
// Nothing is read outside the bytes that are there: a resource file whose names are longer
// than 255 characters, or whose data size runs past the end of the file, ends the search; a
// template whose lengths, counts or offsets point outside it, whose item text is longer than
// 255 characters, or that nests deeper than kMaxDepth, is refused as a whole.
#include <cstdio>
#include <cstring>

#include "tvxbytes.hpp"
#include "zfint.hpp"

namespace zf::res {

namespace {

constexpr size_t kMaxName = 255;
constexpr int kMaxDepth = 16;
constexpr size_t kMenuHeader = 10;
constexpr size_t kDialogItem = 30;

const char *env(const char *name) {
  PCSZ value = nullptr;
  return TxScanEnv(name, &value) == NO_ERROR && value ? value : "";
}

// The file name itself, then NLSPATH's entries with %L (LANG) and %N (the file name).
std::vector<std::string> searchList(const std::string &file) {
  std::vector<std::string> out{file};
  const std::string lang = env("LANG");
  std::string entry;
  for (const char *p = env("NLSPATH"); *p; ++p) {
    if (*p == ':' || *p == ';') {
      if (!entry.empty()) out.push_back(entry);
      entry.clear();
    } else if (*p == '%') {
      if (!p[1]) break;
      ++p;
      if (*p == 'L' || *p == 'l') {
        entry += lang;
      } else if (*p == 'N' || *p == 'n') {
        entry += file;
      } else {
        entry += *p;
      }
    } else {
      entry += *p;
    }
  }
  if (!entry.empty()) out.push_back(entry);
  return out;
}

// The type or name of a resource header: 0xFF and a number, or a NUL-ended name.
bool readId(FILE *f, bool &numeric, uint16_t &number) {
  int c = std::fgetc(f);
  if (c == EOF) return false;
  if (c == 0xFF) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    numeric = true;
    number = tvx::le16(b);
    return true;
  }
  numeric = false;
  for (size_t length = 0; c != 0; c = std::fgetc(f))
    if (c == EOF || ++length > kMaxName) return false;
  return true;
}

bool fromFile(FILE *f, uint16_t type, uint16_t id, std::vector<uint8_t> &out) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  for (;;) {
    bool numType = false, numName = false;
    uint16_t t = 0, n = 0;
    uint8_t rest[6];
    if (!readId(f, numType, t) || !readId(f, numName, n) || std::fread(rest, 1, 6, f) != 6) return false;
    const uint32_t dataSize = tvx::le32(rest + 2);
    const long at = std::ftell(f);
    if (at < 0 || dataSize > static_cast<unsigned long>(size - at)) return false;
    if (numType && numName && t == type && n == id) {
      out.resize(dataSize);
      return dataSize == 0 || std::fread(out.data(), 1, dataSize, f) == dataSize;
    }
    if (std::fseek(f, static_cast<long>(dataSize), SEEK_CUR) != 0) return false;
  }
}

bool fromProgram(uint16_t type, uint16_t id, std::vector<uint8_t> &out) {
  PVOID pb = nullptr;
  ULONG cb = 0;
  if (TxGetResource(0, type, id, &pb) != NO_ERROR || !pb) return false;
  const bool ok = TxQueryResourceSize(0, type, id, &cb) == NO_ERROR;
  if (ok) out.assign(static_cast<const uint8_t *>(pb), static_cast<const uint8_t *>(pb) + cb);
  TxFreeResource(pb);
  return ok;
}

// ---- Menu templates ----

bool parseMenuAt(const uint8_t *p, size_t avail, int depth, Menu &out, size_t &length) {
  if (depth > kMaxDepth || avail < kMenuHeader) return false;
  const size_t len = tvx::le16(p);
  out.version = tvx::le16(p + 2);
  if (out.version > 1 || len < kMenuHeader || len > avail) return false;
  out.word4 = tvx::le16(p + 4);
  out.count = tvx::le16(p + 8);
  size_t pos = out.version == 0 ? 10 : 12;
  while (pos < len) {
    if (len - pos < 6) return false;
    MenuItem item;
    const uint16_t style = tvx::le16(p + pos);
    item.id = tvx::le16(p + pos + 4);
    item.separator = (style & MIS_SEPARATOR) != 0;
    pos += 6;
    if (!item.separator) {
      const size_t n = strnlen(reinterpret_cast<const char *>(p + pos), len - pos);
      if (n == len - pos || n > kMaxName) return false;
      item.text.assign(reinterpret_cast<const char *>(p + pos), n);
      item.mnemonic = mnemonicOf(item.text);
      pos += n + 1;
    }
    if (style & MIS_SUBMENU) {
      Menu sub;
      size_t subLength = 0;
      if (!parseMenuAt(p + pos, len - pos, depth + 1, sub, subLength)) return false;
      item.hasSubmenu = true;
      item.subCount = sub.count;
      item.items = std::move(sub.items);
      pos += subLength;
    }
    out.items.push_back(std::move(item));
  }
  length = len;
  return true;
}

// ---- Dialog templates ----

struct DialogBytes {
  const uint8_t *p;
  size_t size;
  size_t first;  // offset of the first item
  size_t count;  // items that fit between it and the end
};

bool textAt(const DialogBytes &b, size_t offset, size_t length, std::string &out) {
  if (offset > b.size || length > b.size - offset) return false;
  out.assign(reinterpret_cast<const char *>(b.p + offset),
             strnlen(reinterpret_cast<const char *>(b.p + offset), length));
  return true;
}

bool parseItem(const DialogBytes &b, size_t &index, int depth, DialogItem &out) {
  if (depth > kMaxDepth || index >= b.count) return false;
  const uint8_t *q = b.p + b.first + index * kDialogItem;
  const uint16_t children = tvx::le16(q + 2), classLength = tvx::le16(q + 4), classOffset = tvx::le16(q + 6);
  const uint16_t textLength = tvx::le16(q + 8), textOffset = tvx::le16(q + 10);
  const uint32_t style = tvx::le32(q + 12);
  out.styleLow = static_cast<uint16_t>(style & 0xFFFF);
  out.styleHigh = static_cast<uint16_t>(style >> 16);
  out.x = static_cast<int16_t>(tvx::le16(q + 16));
  out.y = static_cast<int16_t>(tvx::le16(q + 18));
  out.cx = static_cast<int16_t>(tvx::le16(q + 20));
  out.cy = static_cast<int16_t>(tvx::le16(q + 22));
  out.id = tvx::le16(q + 24);
  if (classLength == 0) {
    out.classNumber = classOffset;
  } else if (!textAt(b, classOffset, classLength, out.className)) {
    return false;
  }
  out.hasText = textLength > 0;
  if (out.hasText && !textAt(b, textOffset, textLength, out.text)) return false;
  ++index;
  if (children > b.count - index) return false;  // more children than items left
  out.children.resize(children);
  for (DialogItem &child : out.children)
    if (!parseItem(b, index, depth + 1, child)) return false;
  return true;
}

}  // namespace

char mnemonicOf(const std::string &text) {
  const size_t tilde = text.find('~');
  return tilde != std::string::npos && tilde + 1 < text.size() ? text[tilde + 1] : 0;
}

bool find(const char *file, uint16_t type, uint16_t id, std::vector<uint8_t> &out) {
  std::string name;
  if (file) {
    name = file;
  } else {
    if (fromProgram(type, id, out)) return true;
    name = std::string(applicationName()) + ".res";
  }
  FILE *f = nullptr;
  for (const std::string &path : searchList(name))
    if ((f = TxFopen(path.c_str(), "rb"))) break;
  if (!f) {
    const std::string line = "[ZF]: Cannot open resource file '" + name + "'.\n";
    writeError(line.c_str());
    return false;
  }
  const bool found = fromFile(f, type, id, out);
  std::fclose(f);
  if (!found) out.clear();
  return found;
}

bool parseMenu(const std::vector<uint8_t> &bytes, Menu &out) {
  size_t length = 0;
  out = Menu{};
  return parseMenuAt(bytes.data(), bytes.size(), 0, out, length);
}

bool parseDialog(const std::vector<uint8_t> &bytes, Dialog &out) {
  out = Dialog{};
  if (bytes.size() < 10) return false;
  const uint8_t *p = bytes.data();
  DialogBytes b{p, bytes.size(), tvx::le16(p + 6), 0};
  if (b.first > b.size) return false;
  b.count = (b.size - b.first) / kDialogItem;
  out.word2 = tvx::le16(p + 2);
  out.word4 = tvx::le16(p + 4);
  out.focus = tvx::le16(p + 8);
  size_t index = 0;
  return parseItem(b, index, 0, out.root);
}

}  // namespace zf::res
