// Stand-in of the memory-mapping driver "\DEV\MEMPEEK$": serves a kernel memory image that
// tests build (include/tvxmemdrv.h describes the device, the requests and the file).
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/tvxmemdrv.h"
#include "tarvex/txdev.h"
#include "tarvex/txfile.h"
#include "tarvex/txmem.h"
#include "tvxbytes.hpp"
#include "tvxcore.hpp"
#include "tvxprocess.hpp"

namespace {

constexpr uint64_t kPage = 4096;
constexpr ULONG kDataLength = 6;  // what the driver's callers pass for {status, address}

struct Image {
  ULONG anchor = 0;
  std::vector<TVXMEMDRV_RULE> rules;
  std::string bytes;                    // the whole file
  std::map<ULONG, const char *> pages;  // kernel page number -> its 4096 bytes
};

struct FileKey {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  struct timespec mtime {};
  bool operator==(const FileKey &o) const {
    return path == o.path && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct Mapping {
  void *host;     // page-aligned start of the host mapping
  size_t length;  // whole pages
};

struct State {
  std::mutex lock;
  FileKey key;
  std::shared_ptr<const Image> image;  // null: no readable image at key
  std::map<ULONG, Mapping> mappings;   // address handed out -> host mapping
  TVXMEMDRVSTATS stats{};
};

State &st() {
  static State *s = new State;
  return *s;
}

using tvx::le32;

// Host path of the image file.
std::string imagePath() {
  auto v = tvx::confValue("memdrv.image");
  if (!v || v->empty()) return tvx::rootDir() + "/memdrv.img";
  if ((*v)[0] == '/') return *v;
  tvx::Resolved r;
  if (tvx::resolvePath(v->c_str(), r)) return std::string();
  return r.host;
}

std::shared_ptr<const Image> parse(std::string bytes) {
  auto img = std::make_shared<Image>();
  img->bytes = std::move(bytes);
  const std::string &b = img->bytes;
  if (b.size() < 20 || b.compare(0, 8, TVXMEMDRV_MAGIC) != 0) return nullptr;
  img->anchor = le32(&b[8]);
  uint64_t nRules = le32(&b[12]), nRegions = le32(&b[16]);
  size_t pos = 20;
  if (nRules > (b.size() - pos) / sizeof(TVXMEMDRV_RULE)) return nullptr;
  for (uint64_t i = 0; i < nRules; ++i, pos += 20)
    img->rules.push_back({le32(&b[pos]), le32(&b[pos + 4]), le32(&b[pos + 8]), le32(&b[pos + 12]), le32(&b[pos + 16])});
  for (uint64_t i = 0; i < nRegions; ++i) {
    if (b.size() - pos < 8) return nullptr;
    uint64_t ka = le32(&b[pos]), cb = le32(&b[pos + 4]);
    pos += 8;
    if (ka % kPage || cb % kPage || cb > b.size() - pos || ka + cb > 0x100000000ull) return nullptr;
    for (uint64_t off = 0; off < cb; off += kPage) {
      auto page = static_cast<ULONG>((ka + off) / kPage);
      if (!img->pages.emplace(page, &b[pos + off]).second) return nullptr;  // overlap
    }
    pos += cb;
  }
  return pos == b.size() ? img : nullptr;
}

// The image as the file is now (null when there is none or it is not readable).
std::shared_ptr<const Image> currentImage(State &s) {
  FileKey k;
  k.path = imagePath();
  struct stat sb {};
  if (k.path.empty() || ::stat(k.path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    s.key = FileKey{};
    s.image = nullptr;
    return nullptr;
  }
  k.dev = sb.st_dev;
  k.ino = sb.st_ino;
  k.size = sb.st_size;
  k.mtime = sb.st_mtim;
  if (k == s.key) return s.image;
  std::ifstream in(k.path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  s.key = k;
  s.image = in ? parse(std::move(bytes)) : nullptr;
  return s.image;
}

bool imageFileExists() {
  std::string p = imagePath();
  struct stat sb {};
  return !p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Maps cb bytes of kernel memory at ka below 4 GB: committed pages readable with the
// image's bytes, the others inaccessible. Registers the committed length for TxQueryMem.
APIRET mapRange(State &s, const Image &img, ULONG ka, ULONG cb, ULONG *address) {
  *address = 0;
  if (cb == 0) return ERROR_INVALID_PARAMETER;
  uint64_t first = ka / kPage;
  uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(ka) + cb, 0x100000000ull);
  uint64_t last = (end + kPage - 1) / kPage;  // one past
  size_t length = static_cast<size_t>((last - first) * kPage);
  // Pages are filled in one go where the range is of a table's size (page faults one by
  // one cost more than the copying).
  const int populate = length <= (64u << 20) ? MAP_POPULATE : MAP_NORESERVE;
  void *host =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | populate, -1, 0);
  if (host == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  auto hostBase = reinterpret_cast<uintptr_t>(host);
  if (hostBase + length > 0x100000000ull) {
    ::munmap(host, length);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // Copy the committed pages, then protect each run of pages at once: committed runs
  // read-only, the others inaccessible.
  uint64_t committedPages = 0;
  bool contiguous = true;
  uint64_t runStart = first;
  bool runCommitted = false;
  auto closeRun = [&](uint64_t end) {
    if (end > runStart)
      ::mprotect(static_cast<char *>(host) + (runStart - first) * kPage, (end - runStart) * kPage,
                 runCommitted ? PROT_READ : PROT_NONE);
  };
  auto it = img.pages.lower_bound(static_cast<ULONG>(first));
  for (uint64_t p = first; p < last; ++p) {
    bool here = it != img.pages.end() && it->first == p;
    if (p == first) runCommitted = here;
    if (here != runCommitted) {
      closeRun(p);
      runStart = p;
      runCommitted = here;
    }
    if (!here) {
      contiguous = false;
      continue;
    }
    std::memcpy(static_cast<char *>(host) + (p - first) * kPage, it->second, kPage);
    ++it;
    if (contiguous) ++committedPages;
  }
  closeRun(last);
  auto addr = static_cast<ULONG>(hostBase + (ka % kPage));
  uint64_t committed = committedPages * kPage;
  committed = committed > ka % kPage ? std::min<uint64_t>(committed - ka % kPage, cb) : 0;
  if (committed)
    tvx::registerMemRange(reinterpret_cast<void *>(static_cast<uintptr_t>(addr)), static_cast<uint32_t>(committed),
                          PAG_READ);
  s.mappings[addr] = Mapping{host, length};
  *address = addr;
  return NO_ERROR;
}

APIRET unmapRange(State &s, ULONG address) {
  auto it = s.mappings.find(address);
  if (it == s.mappings.end()) return ERROR_INVALID_ADDRESS;
  tvx::unregisterMemRange(reinterpret_cast<void *>(static_cast<uintptr_t>(address)));
  ::munmap(it->second.host, it->second.length);
  s.mappings.erase(it);
  return NO_ERROR;
}

APIRET devOpen(PVOID, ULONG openMode, PVOID *ppInstance) {
  *ppInstance = nullptr;
  if (long rc = tvx::confInt("memdrv.open.rc", 0)) return static_cast<APIRET>(rc);
  if (!imageFileExists()) return ERROR_FILE_NOT_FOUND;
  auto &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.stats.cOpens;
  s.stats.ulLastOpenMode = openMode;
  return NO_ERROR;
}

APIRET devClose(PVOID) { return NO_ERROR; }

APIRET devIOCtl(PVOID, ULONG category, ULONG function, PVOID pParams, ULONG cbParamsMax, PULONG pcbParams, PVOID pData,
                ULONG cbDataMax, PULONG pcbData) {
  auto &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.stats.cRequests;
  if (category != TVXMEMDRV_CATEGORY) return ERROR_INVALID_FUNCTION;
  ULONG count;
  switch (function) {
    case TVXMEMDRV_MAP: count = 3; break;
    case TVXMEMDRV_QUERY: count = 2; break;
    case TVXMEMDRV_UNMAP: count = 1; break;
    default: return ERROR_INVALID_FUNCTION;
  }
  ULONG cbParams = pcbParams ? *pcbParams : cbParamsMax;
  ULONG cbData = pcbData ? *pcbData : cbDataMax;
  if (!pParams || !pData || cbParams != count || cbParamsMax < count || cbData != kDataLength ||
      cbDataMax < kDataLength)
    return ERROR_INVALID_PARAMETER;
  ULONG params[3] = {};
  std::memcpy(params, pParams, count * sizeof(ULONG));
  ULONG block[2] = {0, 0};  // status, address: both words go back
  auto answer = [&](APIRET rc) {
    std::memcpy(pData, block, sizeof block);
    return rc;
  };
  auto img = currentImage(s);
  if (!img) return answer(ERROR_NOT_READY);
  if (function == TVXMEMDRV_QUERY && params[0] != 0x70) return answer(ERROR_INVALID_PARAMETER);
  if (function == TVXMEMDRV_MAP && params[0] != 0) return answer(ERROR_INVALID_PARAMETER);

  auto carryOut = [&]() -> APIRET {
    switch (function) {
      case TVXMEMDRV_QUERY: block[1] = img->anchor; return NO_ERROR;
      case TVXMEMDRV_MAP: return mapRange(s, *img, params[1], params[2], &block[1]);
      default: return unmapRange(s, params[0]);
    }
  };
  for (const auto &r : img->rules) {
    if (r.function != function) continue;
    if (function == TVXMEMDRV_MAP && r.address != TVXMEMDRV_ANY_ADDRESS && r.address != params[1]) continue;
    if (r.grant) carryOut();
    block[0] = r.status;
    if (!r.grant) block[1] = 0;
    s.stats.cMappings = static_cast<ULONG>(s.mappings.size());
    return answer(r.rc);
  }
  APIRET rc = carryOut();
  s.stats.cMappings = static_cast<ULONG>(s.mappings.size());
  return answer(rc);
}

const TXDEVICEOPS kOps = {devOpen, devClose, nullptr, nullptr, devIOCtl};

// The layer's device registry is set up by the process family, whose sources come before
// the stand-ins' in the library, so it exists when this runs.
struct Registrar {
  Registrar() { TxRegisterDevice(TVXMEMDRV_DEVICE, &kOps, nullptr); }
} g_registrar;

}  // namespace

extern "C" void TxMemDrvQueryStats(TVXMEMDRVSTATS *stats) {
  if (!stats) return;
  auto &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  s.stats.cMappings = static_cast<ULONG>(s.mappings.size());
  *stats = s.stats;
}
