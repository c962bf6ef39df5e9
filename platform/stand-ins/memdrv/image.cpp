// Raw kernel memory images in the memory driver stand-in's file form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tvxmemimage.hpp"

namespace memimg {

namespace {

constexpr ULONG kPage = 4096;

void appendLe32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void KernelImage::commit(ULONG ka, ULONG cb) {
  if (cb == 0) return;
  // The sum is 64-bit so that a range ending exactly at 4 GB does not wrap to 0. Partly covered
  // pages count whole: ka 0x1FFF with cb 2 commits pages 1 and 2.
  uint64_t end = static_cast<uint64_t>(ka) + cb;
  for (uint64_t p = ka / kPage; p * kPage < end; ++p) {
    auto page = static_cast<ULONG>(p);
    // Pages already present keep their bytes.
    if (!pages_.count(page)) pages_[page].fill(0);
  }
}

void KernelImage::decommit(ULONG ka, ULONG cb) {
  if (cb == 0) return;
  uint64_t end = static_cast<uint64_t>(ka) + cb;
  // A page the range only touches is dropped whole, including its bytes outside the range.
  for (uint64_t p = ka / kPage; p * kPage < end; ++p) pages_.erase(static_cast<ULONG>(p));
}

bool KernelImage::committed(ULONG ka) const { return pages_.count(ka / kPage) != 0; }

void KernelImage::write(ULONG ka, const void *p, size_t cb) {
  const auto *src = static_cast<const uint8_t *>(p);
  uint64_t a = ka;
  // Checked before the loop, so a rejected write changes no page.
  if (a + cb > 0x100000000ull) throw std::out_of_range("kernel image write beyond 4 GB");
  while (cb > 0) {
    auto page = static_cast<ULONG>(a / kPage);
    auto it = pages_.find(page);
    if (it == pages_.end()) {
      it = pages_.emplace(page, std::array<uint8_t, 4096>{}).first;
      it->second.fill(0);
    }
    // Splits at page ends: 8 bytes at 0x3FFC put 4 at offset 0xFFC of page 3, then 4 at the start
    // of page 4.
    size_t off = static_cast<size_t>(a % kPage), n = std::min<size_t>(cb, kPage - off);
    std::memcpy(it->second.data() + off, src, n);
    src += n, a += n, cb -= n;
  }
}

void KernelImage::put16(ULONG ka, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  write(ka, b, 2);
}

void KernelImage::put32(ULONG ka, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  write(ka, b, 4);
}

uint8_t KernelImage::get8(ULONG ka) const {
  auto it = pages_.find(ka / kPage);
  // An uncommitted page reads as 0, so only committed() tells it from a zeroed one.
  return it == pages_.end() ? 0 : it->second[ka % kPage];
}

uint16_t KernelImage::get16(ULONG ka) const { return static_cast<uint16_t>(get8(ka) | get8(ka + 1) << 8); }

uint32_t KernelImage::get32(ULONG ka) const {
  return static_cast<uint32_t>(get16(ka)) | static_cast<uint32_t>(get16(ka + 2)) << 16;
}

void KernelImage::answer(ULONG function, ULONG ka, ULONG rc, ULONG status, bool grant) {
  // Appending keeps call order, which decides the answer because the first matching rule applies.
  rules_.push_back({function, ka, rc, status, grant ? 1u : 0u});
}

std::string KernelImage::bytes() const {
  std::string out(TVXMEMDRV_MAGIC, 8);
  appendLe32(out, anchor_);
  appendLe32(out, static_cast<uint32_t>(rules_.size()));
  // Runs of consecutive pages make one region each.
  std::vector<std::pair<ULONG, ULONG>> runs;  // first page, page count
  for (const auto &kv : pages_) {
    // Relies on the map's ascending keys: pages 5, 6 and 8 give runs {5, 2} and {8, 1}.
    if (!runs.empty() && runs.back().first + runs.back().second == kv.first)
      ++runs.back().second;
    else
      runs.push_back({kv.first, 1});
  }
  appendLe32(out, static_cast<uint32_t>(runs.size()));
  for (const auto &r : rules_) {
    appendLe32(out, r.function);
    appendLe32(out, r.address);
    appendLe32(out, r.rc);
    appendLe32(out, r.status);
    appendLe32(out, r.grant);
  }
  for (const auto &run : runs) {
    appendLe32(out, run.first * kPage);
    appendLe32(out, run.second * kPage);
    for (ULONG i = 0; i < run.second; ++i) {
      const auto &page = pages_.at(run.first + i);
      out.append(reinterpret_cast<const char *>(page.data()), page.size());
    }
  }
  return out;
}

bool KernelImage::save(const std::string &hostPath) const {
  std::string b = bytes();
  // Written under another name and renamed, so a reader never sees half a file.
  std::string tmp = hostPath + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose comes first in the expression so the file is closed even after a short write; its
  // result counts because buffered data may fail only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), hostPath.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace memimg
