/*
 * Builds the byte images, files and captured output that the tests check the scanner against.
 * Every image starts from a counting fill; the MZ builder lays its header over that fill, and the
 * NE, LX, PE and LE builders overwrite further bytes at kHeaderAt. The finished bytes go through
 * place(), which writes them below an emulated root and then stamps date, time and attributes.
 * Separate helper classes redirect the console, collect stream text and own a block of found
 * files, giving each back when they are destroyed.
 */
#include "fixtures.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "inventory/fingerprint.h"
#include "inventory/settings.h"

namespace invtest {

// Stores the low byte first and grows the string with zeros if the field reaches past its end, so
// a header field can lengthen an image beyond its requested size.
void put16(std::string &b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string &b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Bytes past the end count as zero, so a double word cut off by the end of the image still yields
// a value.
uint32_t dwordAt(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// A double word at a multiple of 4 holds its own offset, so a sampled value tells where it was
// read. Elsewhere it mixes two neighbours: with n = 1003, offset 999 reads 00 E8 03 00, which is
// 0x0003E800.
std::string counting(size_t n) {
  std::string b(n, '\0');
  for (size_t o = 0; o < n; o += 4)
    for (size_t i = 0; i < 4 && o + i < n; ++i) b[o + i] = static_cast<char>((o >> (8 * i)) & 0xFF);
  return b;
}

std::string headerless(size_t n) { return counting(n); }

std::string mz(size_t n, uint32_t hdr) {
  // The fill has at least 64 bytes so that the offset field at 60 fits; the resize below then cuts
  // the image to n, and with it part or all of that field when n is under 64.
  std::string b = counting(std::max<size_t>(n, 64));
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 60, hdr);
  b.resize(n);
  return b;
}

namespace {
constexpr uint32_t kNeRefTable = 0x40;
constexpr uint32_t kNeNames = 0x60;
}  // namespace

uint32_t neNameOffset(const NeShape &def, size_t index) {
  // For {KBDCALLS, DOSCALLS} and index 1, ref is 1 + 9 = 10, and the result 0xE0 + 10 + 1 = 235 is
  // the first character, just after the length byte.
  uint32_t ref = 1;  // the names table begins with an empty name
  for (size_t i = 0; i < index; ++i) ref += 1 + static_cast<uint32_t>(def.modules[i].size());
  return kHeaderAt + kNeNames + ref + 1;
}

std::string ne(const NeShape &def) {
  std::string b = mz(def.size, kHeaderAt);
  b[kHeaderAt] = 'N';
  b[kHeaderAt + 1] = 'E';
  b[kHeaderAt + 54] = static_cast<char>(def.target);
  put16(b, kHeaderAt + 30, static_cast<uint16_t>(def.modules.size()));
  put16(b, kHeaderAt + 40, kNeRefTable);
  put16(b, kHeaderAt + 42, kNeNames);
  size_t at = kHeaderAt + kNeNames;
  b[at++] = '\0';
  for (size_t i = 0; i < def.modules.size(); ++i) {
    // References are relative to the names table, not to the file. The reference table has 32
    // bytes before the names begin, so a fixture can hold at most 16 modules.
    put16(b, kHeaderAt + kNeRefTable + 2 * i, static_cast<uint16_t>(at - (kHeaderAt + kNeNames)));
    b[at++] = static_cast<char>(def.modules[i].size());
    for (char c : def.modules[i]) b[at++] = c;
  }
  if (b.size() > def.size) throw std::logic_error("ne fixture larger than its size");
  return b;
}

uint32_t lxNameOffset(const LxShape &def, size_t index) {
  uint32_t at = def.tableAt;
  for (size_t i = 0; i < index; ++i) at += 1 + static_cast<uint32_t>(def.modules[i].size());
  return at + 1;
}

std::string lx(const LxShape &def) {
  std::string b = mz(def.size, kHeaderAt);
  b[kHeaderAt] = 'L';
  b[kHeaderAt + 1] = 'X';
  put32(b, kHeaderAt + 112, def.tableAt);
  // A count of 0xFFFF stands for the real number of modules. Other values are stored as given, so
  // a test can make the count disagree with the names, such as 1 with two names present.
  put16(b, kHeaderAt + 116, def.count == 0xFFFF ? static_cast<uint16_t>(def.modules.size()) : def.count);
  size_t at = def.tableAt;
  for (const std::string &m : def.modules) {
    // Growing before each name keeps the writes in bounds; a name that does not fit then shows up
    // in the size check below. Without modules nothing grows, so tableAt may point past the end.
    if (at + 1 + m.size() > b.size()) b.resize(at + 1 + m.size(), '\0');
    b[at++] = static_cast<char>(m.size());
    for (char c : m) b[at++] = c;
  }
  if (b.size() > def.size) throw std::logic_error("lx fixture larger than its size");
  return b;
}

std::string peStub(size_t n) {
  std::string b = mz(n, kHeaderAt);
  // The explicit length keeps the two zero bytes, which a plain C string would drop.
  b.replace(kHeaderAt, 4, std::string("PE\0\0", 4));
  return b;
}

std::string leStub(size_t n) {
  std::string b = mz(n, kHeaderAt);
  b[kHeaderAt] = 'L';
  b[kHeaderAt + 1] = 'E';
  return b;
}

FDATE packedDate(const Stamp &s) {
  FDATE d{};
  d.year = static_cast<USHORT>(s.year - 1980);
  d.month = static_cast<USHORT>(s.month);
  d.day = static_cast<USHORT>(s.day);
  return d;
}

FTIME packedTime(const Stamp &s) {
  FTIME t{};
  t.hours = static_cast<USHORT>(s.hours);
  t.minutes = static_cast<USHORT>(s.minutes);
  // The field counts two-second steps: 58 becomes 29, and so does 59.
  t.twosecs = static_cast<USHORT>(s.seconds / 2);
  return t;
}

void place(const tvxtest::EmulatedRoot &root, const std::string &path, const std::string &bytes, const Stamp &stamp,
           ULONG attributes) {
  // The stamp is set after the write, since writing the file would change its last-write time
  // again.
  root.write(path, bytes);
  FILESTATUS3 fs{};
  fs.fdateLastWrite = packedDate(stamp);
  fs.ftimeLastWrite = packedTime(stamp);
  fs.attrFile = attributes;
  if (TxSetPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) != NO_ERROR)
    throw std::runtime_error("cannot set the stamp of " + path);
}

void placeDir(const tvxtest::EmulatedRoot &root, const std::string &path, ULONG attributes) {
  std::filesystem::create_directories(root.host(path));
  if (attributes) {
    FILESTATUS3 fs{};
    fs.attrFile = attributes;
    if (TxSetPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) != NO_ERROR)
      throw std::runtime_error("cannot set the attributes of " + path);
  }
}

namespace {
// The count is shared by all captures and restarts at zero whenever one is constructed.
int g_keyWaits = 0;
void countKey() { ++g_keyWaits; }
}  // namespace

CapturedConsole::CapturedConsole() {
  inv::Console &c = inv::TheConsole();
  oldOut_ = c.out;
  oldErr_ = c.err;
  oldWait_ = c.waitKey;
  out_ = open_memstream(&outBuf_, &outLen_);
  err_ = open_memstream(&errBuf_, &errLen_);
  c.out = out_;
  c.err = err_;
  c.waitKey = countKey;
  g_keyWaits = 0;
}

CapturedConsole::~CapturedConsole() {
  inv::ResetSettings();
  inv::Console &c = inv::TheConsole();
  // The console gets its old streams back before the capture streams are closed, so it is not left
  // pointing at a closed one. The buffers are freed last because fclose still writes to them.
  c.out = oldOut_;
  c.err = oldErr_;
  c.waitKey = oldWait_;
  std::fclose(out_);
  std::fclose(err_);
  std::free(outBuf_);
  std::free(errBuf_);
}

std::string CapturedConsole::out() {
  // A memory stream brings its buffer pointer and length up to date only on a flush or close. The
  // text returned is everything written since construction.
  std::fflush(out_);
  return std::string(outBuf_, outLen_);
}

std::string CapturedConsole::err() {
  std::fflush(err_);
  return std::string(errBuf_, errLen_);
}

int CapturedConsole::keyWaits() const { return g_keyWaits; }

FILE *readText(const std::string &text) {
  // An anonymous temporary file holds the text for as long as the stream is open.
  FILE *f = std::tmpfile();
  if (!f) throw std::runtime_error("no temporary file");
  std::fwrite(text.data(), 1, text.size(), f);
  // Besides returning to the start, the rewind is the repositioning C requires between writing and
  // reading one stream. The caller has to close the stream.
  std::rewind(f);
  return f;
}

MemoryStream::MemoryStream() { f_ = open_memstream(&buf_, &len_); }

MemoryStream::~MemoryStream() {
  std::fclose(f_);
  std::free(buf_);
}

std::string MemoryStream::text() {
  std::fflush(f_);
  return std::string(buf_ ? buf_ : "", len_);
}

FoundFiles::FoundFiles() { inv::SdbNewBlock(&block_); }

FoundFiles::~FoundFiles() { release(); }

void FoundFiles::release() {
  if (!block_) return;
  // The paths are freed first, while the items that lead to them still exist. They must therefore
  // come from malloc or a relative of it.
  for (inv::SdbItem *i = block_->firstData; i; i = i->next) std::free(static_cast<inv::FoundFile *>(i->data)->path);
  inv::SdbFreeBlock(&block_);
}

// Copies the paths in list order, so the result outlives the block. It needs a live block: after
// release(), call reset() first.
std::vector<std::string> FoundFiles::paths() const {
  std::vector<std::string> out;
  for (inv::SdbItem *i = block_->firstData; i; i = i->next) out.push_back(static_cast<inv::FoundFile *>(i->data)->path);
  return out;
}

void FoundFiles::reset() {
  release();
  inv::SdbNewBlock(&block_);
}

}  // namespace invtest
