#include "rows.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace fotolux {

ULONG ScanLineBytes(ULONG bitCount, LONG width) {
  if (width <= 0) return 0;
  return static_cast<ULONG>((static_cast<uint64_t>(bitCount) * static_cast<uint64_t>(width) + 31) / 32 * 4);
}

RowReader::RowReader(const ScreenCopy &copy) : copy_(copy), depth_(copy.bitCount() == 24 ? 24 : 8) {
  native_.resize(ScanLineBytes(copy.bitCount(), copy.width()) + 4);
}

const BYTE *RowReader::row(LONG y, LONG left, LONG count) {
  size_t bpp = depth_ / 8;
  out_.assign(static_cast<size_t>(count > 0 ? count : 0) * bpp + 4, 0);
  if (!copy_.scanLine(y, native_.data())) return out_.data();
  const ULONG bits = copy_.bitCount();
  const LONG w = copy_.width();
  if (bits == 24 || bits == 8) {
    // The pels inside the copy as they stand (one copy of the run); those outside stay 0.
    LONG from = std::max<LONG>(left, 0), to = std::min<LONG>(left + count, w);
    if (from < to)
      std::memcpy(out_.data() + static_cast<size_t>(from - left) * bpp,
                  native_.data() + static_cast<size_t>(from) * bpp, static_cast<size_t>(to - from) * bpp);
    return out_.data();
  }
  for (LONG i = 0; i < count; ++i) {
    LONG x = left + i;
    if (x < 0 || x >= w) continue;
    BYTE *o = out_.data() + static_cast<size_t>(i) * bpp;
    switch (bits) {
      case 24: std::memcpy(o, &native_[static_cast<size_t>(x) * 3], 3); break;
      case 8: *o = native_[static_cast<size_t>(x)]; break;
      case 4: *o = (native_[static_cast<size_t>(x) / 2] >> ((x & 1) ? 0 : 4)) & 0x0F; break;
      case 1: *o = (native_[static_cast<size_t>(x) / 8] >> (7 - (x & 7))) & 1; break;
      default: break;
    }
  }
  return out_.data();
}

namespace detail {

std::string TemporaryPath(const char *path) {
  std::string t = path ? path : "";
  if (t.empty()) return t;
  t.back() = t.back() == '~' ? '!' : '~';
  return t;
}

}  // namespace detail

bool BinaryOut::create(const char *path) {
  ULONG action = 0;
  path_ = path ? path : "";
  temp_ = detail::TemporaryPath(path);
  // A temporary file a killed capture of the same name left is written over.
  APIRET rc =
      TxOpen(temp_.c_str(), &hf_, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
             OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT);
  open_ = rc == NO_ERROR;
  ok_ = open_;
  used_ = 0;
  if (open_ && buf_.size() < kBuffer) buf_.resize(kBuffer);
  return open_;
}

bool BinaryOut::put(const void *p, size_t n) {
  ULONG done = 0;
  if (TxWrite(hf_, p, static_cast<ULONG>(n), &done) != NO_ERROR || done != n) ok_ = false;
  return ok_;
}

bool BinaryOut::flush() {
  if (used_ && ok_) put(buf_.data(), used_);
  used_ = 0;
  return ok_;
}

bool BinaryOut::write(const void *p, size_t n) {
  if (!open_ || !ok_) return false;
  if (n > kBuffer - used_ && !flush()) return false;
  if (n >= kBuffer) return put(p, n);  // too large to gain from the buffer
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
  return true;
}

bool BinaryOut::close() {
  if (!open_) return ok_;
  flush();
  // On the disk before it takes the name, so that no crash leaves a short file there.
  if (ok_ && TxResetBuffer(hf_) != NO_ERROR) ok_ = false;
  TxClose(hf_);
  open_ = false;
  if (ok_ && TxReplaceFile(temp_.c_str(), path_.c_str()) != NO_ERROR) ok_ = false;
  if (!ok_) TxDelete(temp_.c_str());
  return ok_;
}

void BinaryOut::discard() {
  if (!open_) return;
  used_ = 0;  // what is still buffered is not written
  TxClose(hf_);
  open_ = false;
  ok_ = false;
  TxDelete(temp_.c_str());
}

}  // namespace fotolux
