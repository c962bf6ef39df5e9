// The screen table (tvxscreen.hpp): the shared files, their composition into the screen and
// the sweep of processes that ended.
//
// $run/vw/screen holds the Table below under a robust, process-shared mutex. Surface files
// $run/vw/surf.<serial> have a 64-byte header with the size and a generation counter, then
// the pels: one per top-level window, made by its process and removed with its surface, one
// for the desktop background and one for the composed screen. Whichever process reads the
// composed screen composes it when something changed since the last composition (a window
// placed, restacked or drawn into, by any process); when only pels changed, only the
// changed windows' rectangles are composed again.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "tarvex/vw.h"
#include "tvxcore.hpp"
#include "tvxscreen.hpp"

namespace tvx {

namespace screenfile {

constexpr uint32_t kTableMagic = 0x53575654;  // "TVWS"
constexpr uint32_t kTableVersion = 1;
constexpr uint32_t kSurfMagic = 0x46535654;  // "TVSF"
constexpr uint32_t kMaxWindows = 4096;
constexpr int32_t kMaxPointer = wm::kMaxPointerSide;
constexpr size_t kSurfHeader = 64;

constexpr uint32_t kShown = 1, kEnabled = 2;  // Entry::flags

struct Entry {
  uint32_t hwnd;
  uint32_t flags;
  Proc proc;
  int32_t x, y, cx, cy;
  uint64_t surf;  // serial of its surface file (0: none other processes can read)
};

struct Holder {
  uint32_t hwnd;
  uint32_t pad;
  Proc proc;
};

struct Table {
  uint32_t magic, version;
  pthread_mutex_t mu;
  int32_t cx, cy, bits, pad0;
  uint64_t desktopSurf, screenSurf;
  // What the screen shows: a hash of the layers without their generations, the layers'
  // generations (desktop first, then the shown windows from the bottom) and their count.
  uint64_t composedShape;
  uint32_t composedLayers, pad1;
  uint64_t composedGens[kMaxWindows + 1];
  Holder lock, active, focus, capture;
  int32_t ptrX, ptrY, ptrHidden, ptrLevel;
  uint64_t ptrSerial;
  Proc ptrOwner;
  uint32_t ptrHandle;
  int32_t ptrSystemId;
  int32_t ptrCx, ptrCy, ptrXHot, ptrYHot, ptrIsPointer, pad2;
  uint32_t ptrPels[kMaxPointer * kMaxPointer];
  uint8_t ptrMask[kMaxPointer * kMaxPointer];
  uint32_t count, pad3;
  Entry entries[kMaxWindows];  // the top of the z-order first
};

struct SurfHeader {
  uint32_t magic;
  int32_t cx, cy;
  uint32_t pad;
  std::atomic<uint64_t> gen;
  uint8_t reserved[kSurfHeader - 24];
};
static_assert(sizeof(SurfHeader) == kSurfHeader);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

struct Mapping {
  void *addr = nullptr;
  size_t len = 0;
  Mapping(void *a, size_t n) : addr(a), len(n) {}
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  ~Mapping() { ::munmap(addr, len); }
  SurfHeader *header() const { return static_cast<SurfHeader *>(addr); }
  uint32_t *pels() const { return reinterpret_cast<uint32_t *>(static_cast<char *>(addr) + kSurfHeader); }
  // Whether the file holds the pels its header promises.
  bool whole() const {
    const SurfHeader *h = header();
    return len >= kSurfHeader && h->magic == kSurfMagic && h->cx >= 0 && h->cy >= 0 &&
           (len - kSurfHeader) / 4 / (h->cx ? static_cast<size_t>(h->cx) : 1) >= static_cast<size_t>(h->cy);
  }
};
}  // namespace screenfile

namespace {

using namespace screenfile;
using MappingPtr = std::shared_ptr<Mapping>;

std::string surfPath(const std::string &dir, uint64_t serial) { return dir + "/surf." + std::to_string(serial); }

MappingPtr mapFile(const std::string &path, bool write) {
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void *a = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kSurfHeader))
    a = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  ::close(fd);
  if (a == MAP_FAILED) return nullptr;
  auto m = std::make_shared<Mapping>(a, static_cast<size_t>(st.st_size));
  if (!m->whole()) return nullptr;
  return m;
}

// A new surface file of cx x cy pels filled with fill; its serial goes to serial.
MappingPtr makeSurfFile(const std::string &dir, int32_t cx, int32_t cy, uint32_t fill, uint64_t &serial) {
  static std::atomic<uint32_t> counter{0};
  size_t len = kSurfHeader + static_cast<size_t>(cx) * static_cast<size_t>(cy) * sizeof(uint32_t);
  for (int tries = 0; tries < 64; ++tries) {
    serial = (static_cast<uint64_t>(::getpid()) << 32) | ++counter;
    std::string path = surfPath(dir, serial);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;  // a file of an earlier process with this id
    if (fd < 0) return nullptr;
    void *a = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(len)) == 0)
      a = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (a == MAP_FAILED) {
      ::unlink(path.c_str());
      return nullptr;
    }
    auto m = std::make_shared<Mapping>(a, len);
    SurfHeader *h = new (a) SurfHeader{};
    h->cx = cx;
    h->cy = cy;
    h->gen.store(1);
    if (fill) std::fill(m->pels(), m->pels() + static_cast<size_t>(cx) * static_cast<size_t>(cy), fill);
    h->magic = kSurfMagic;
    return m;
  }
  return nullptr;
}

// Pels in a surface file. A window's store removes its file when the surface lets it go.
class FileStore : public PelStore {
 public:
  FileStore(MappingPtr map, std::string path, uint64_t serial, bool removeAtEnd)
      : map_(std::move(map)), path_(std::move(path)), serial_(serial), remove_(removeAtEnd) {}
  ~FileStore() override {
    if (remove_) ::unlink(path_.c_str());
  }
  uint32_t *pels() override { return map_->pels(); }
  std::atomic<uint64_t> *sharedGeneration() override { return &map_->header()->gen; }
  uint64_t serial() const { return serial_; }
  const std::string &path() const { return path_; }

 private:
  MappingPtr map_;
  std::string path_;
  uint64_t serial_;
  bool remove_;
};

// The kernel's start time of a process (field 22 of /proc/<pid>/stat); 0 when it is gone
// or has exited (a zombie).
uint64_t startTimeOf(pid_t pid) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  const char *p = std::strrchr(buf, ')');
  if (!p) return 0;
  ++p;
  char state = 0;
  unsigned long long start = 0;
  // After the name: state, then fields 4..21, then the start time.
  if (std::sscanf(p, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &state,
                  &start) != 2)
    return 0;
  if (state == 'Z' || state == 'X') return 0;
  return start ? start : 1;
}

bool procAlive(const Proc &p) {
  if (p.none()) return false;
  uint64_t s = startTimeOf(p.pid);
  if (p.start) return s == p.start;
  return s != 0;
}

// FNV-1a over words.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
};

// Copies pels (cx x cy, rows from the bottom) to (x, y) of the screen, within clip.
void blitPels(Surface &dst, const uint32_t *src, int32_t scx, int32_t scy, int32_t x, int32_t y, int32_t cx, int32_t cy,
              const Region &clip) {
  Rect whole = Rect{x, y, x + std::min(cx, scx), y + std::min(cy, scy)}.intersect(dst.bounds());
  for (const Rect &c : clip.rects()) {
    Rect r = c.intersect(whole);
    for (int32_t yy = r.yb; yy < r.yt; ++yy)
      std::memcpy(dst.row(yy) + r.xl, src + static_cast<size_t>(yy - y) * static_cast<size_t>(scx) + (r.xl - x),
                  static_cast<size_t>(r.width()) * sizeof(uint32_t));
  }
}

// A surface over an existing file (the desktop or the screen: never resized).
std::shared_ptr<Surface> wrap(MappingPtr m, uint64_t serial, int32_t cx, int32_t cy, int bits) {
  auto first = std::make_shared<MappingPtr>(std::move(m));
  PelAllocator alloc = [first, serial](int32_t, int32_t, uint32_t) -> std::unique_ptr<PelStore> {
    if (!*first) return nullptr;
    auto st = std::make_unique<FileStore>(std::move(*first), std::string(), serial, false);
    first->reset();
    return st;
  };
  return std::make_shared<Surface>(cx, cy, bits, 0, std::move(alloc));
}

int indexOf(const Table &t, HWND hwnd) {
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.entries[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

ScreenWindow describe(const Entry &e) {
  ScreenWindow w;
  w.hwnd = e.hwnd;
  w.pid = static_cast<PID>(e.proc.pid);
  w.rect = Rect{e.x, e.y, e.x + e.cx, e.y + e.cy};
  w.shown = (e.flags & kShown) != 0;
  w.enabled = (e.flags & kEnabled) != 0;
  return w;
}

}  // namespace

// The table locked: this process's mutex, then the table's (robust: a process that died
// holding it leaves it to the next one, which sweeps).
class ScreenTable::Held {
 public:
  explicit Held(ScreenTable &d) : d_(d), lk_(d.mu_) {
    if (d_.attachLocked()) {
      d_.lockTable();
      ok_ = true;
    }
  }
  ~Held() {
    if (ok_) ::pthread_mutex_unlock(&d_.t_->mu);
  }
  explicit operator bool() const { return ok_; }

 private:
  ScreenTable &d_;
  std::unique_lock<std::mutex> lk_;
  bool ok_ = false;
};

std::shared_ptr<Surface> ScreenTable::makeSurface(int32_t cx, int32_t cy, uint32_t fill) {
  std::string dir;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!attachLocked()) return std::make_shared<Surface>(cx, cy, screenInfo().bitCount, fill);
    dir = dir_;
  }
  PelAllocator alloc = [dir](int32_t w, int32_t h, uint32_t f) -> std::unique_ptr<PelStore> {
    uint64_t serial = 0;
    MappingPtr m = makeSurfFile(dir, w, h, f, serial);
    if (!m) return nullptr;
    return std::make_unique<FileStore>(std::move(m), surfPath(dir, serial), serial, true);
  };
  return std::make_shared<Surface>(cx, cy, screenInfo().bitCount, fill, std::move(alloc));
}

std::shared_ptr<Surface> ScreenTable::desktop() {
  Held h(*this);
  if (!h) return fallback();
  ensureScreenLocked(*t_);
  return desktop_;
}

std::shared_ptr<Surface> ScreenTable::composedScreen() {
  Held h(*this);
  if (!h) return fallback();
  ensureScreenLocked(*t_);
  sweepLocked(*t_);
  composeLocked(*t_);
  return screen_;
}

void ScreenTable::placeWindow(HWND hwnd, const Rect &rect, bool shown, bool enabled,
                              const std::shared_ptr<Surface> &surface) {
  Held h(*this);
  if (!h) return;
  Table &t = *t_;
  uint64_t serial = 0;
  if (surface) {
    std::lock_guard<std::mutex> sg(surface->mutex());
    if (auto *fs = dynamic_cast<FileStore *>(&surface->store())) serial = fs->serial();
    own_[hwnd] = surface;
  }
  int i = indexOf(t, hwnd);
  if (i < 0) {
    if (t.count >= kMaxWindows) return;  // the screen is full: the window stays off it
    std::memmove(&t.entries[1], &t.entries[0], sizeof(Entry) * t.count);
    ++t.count;
    i = 0;
    t.entries[0] = Entry{};
    t.entries[0].hwnd = hwnd;
    t.entries[0].proc = self_;
  }
  Entry &e = t.entries[i];
  e.flags = (shown ? kShown : 0) | (enabled ? kEnabled : 0);
  e.x = rect.xl;
  e.y = rect.yb;
  e.cx = rect.width();
  e.cy = rect.height();
  e.surf = serial;
}

void ScreenTable::restackWindow(HWND hwnd, HWND behind) {
  Held h(*this);
  if (!h) return;
  Table &t = *t_;
  int i = indexOf(t, hwnd);
  if (i < 0 || behind == hwnd) return;
  Entry e = t.entries[i];
  std::memmove(&t.entries[i], &t.entries[i + 1], sizeof(Entry) * (t.count - static_cast<uint32_t>(i) - 1));
  --t.count;
  uint32_t at = 0;
  if (behind == HWND_BOTTOM) {
    at = t.count;
  } else if (behind != HWND_TOP) {
    int j = indexOf(t, behind);
    at = j < 0 ? 0 : static_cast<uint32_t>(j) + 1;
  }
  std::memmove(&t.entries[at + 1], &t.entries[at], sizeof(Entry) * (t.count - at));
  t.entries[at] = e;
  ++t.count;
}

void ScreenTable::removeWindow(HWND hwnd) {
  Held h(*this);
  if (!h) return;
  Table &t = *t_;
  own_.erase(hwnd);
  int i = indexOf(t, hwnd);
  if (i >= 0) {
    std::memmove(&t.entries[i], &t.entries[i + 1], sizeof(Entry) * (t.count - static_cast<uint32_t>(i) - 1));
    --t.count;
  }
  if (t.capture.hwnd == hwnd) t.capture = Holder{};
}

std::vector<ScreenWindow> ScreenTable::windows() {
  std::vector<ScreenWindow> out;
  Held h(*this);
  if (!h) return out;
  sweepLocked(*t_);
  out.reserve(t_->count);
  for (uint32_t i = 0; i < t_->count; ++i) out.push_back(describe(t_->entries[i]));
  return out;
}

bool ScreenTable::findWindow(HWND hwnd, ScreenWindow &out) {
  Held h(*this);
  if (!h) return false;
  sweepLocked(*t_);
  int i = indexOf(*t_, hwnd);
  if (i < 0) return false;
  out = describe(t_->entries[i]);
  return true;
}

bool ScreenTable::lockUpdates(HWND by) {
  Held h(*this);
  if (!h) return false;
  Table &t = *t_;
  ensureScreenLocked(t);
  sweepLocked(t);
  if (t.lock.hwnd) return t.lock.hwnd == by && t.lock.proc == self_;
  composeLocked(t);  // the picture of this moment stays
  t.lock = Holder{by, 0, self_};
  return true;
}

bool ScreenTable::unlockUpdates() {
  Held h(*this);
  if (!h) return false;
  Table &t = *t_;
  if (!t.lock.hwnd || !(t.lock.proc == self_)) return false;
  t.lock = Holder{};
  t.composedShape = 0;  // composed again at the next read
  return true;
}

HWND ScreenTable::updatesLockedBy() {
  Held h(*this);
  if (!h) return 0;
  sweepLocked(*t_);
  return t_->lock.hwnd;
}

FocusState ScreenTable::focus() {
  Held h(*this);
  if (!h) return {};
  sweepLocked(*t_);
  return FocusState{t_->active.hwnd, t_->focus.hwnd};
}

FocusState ScreenTable::takeFocus(const FocusState &now) {
  Held h(*this);
  if (!h) return {};
  sweepLocked(*t_);
  FocusState before{t_->active.hwnd, t_->focus.hwnd};
  t_->active = Holder{now.active, 0, self_};
  t_->focus = Holder{now.focus, 0, self_};
  return before;
}

void ScreenTable::dropFocus() {
  Held h(*this);
  if (!h) return;
  if (t_->focus.proc == self_ || t_->active.proc == self_) t_->active = t_->focus = Holder{};
}

HWND ScreenTable::capture() {
  Held h(*this);
  if (!h) return 0;
  sweepLocked(*t_);
  return t_->capture.hwnd;
}

void ScreenTable::setCapture(HWND hwnd) {
  Held h(*this);
  if (!h) return;
  if (hwnd)
    t_->capture = Holder{hwnd, 0, self_};
  else if (t_->capture.proc == self_)
    t_->capture = Holder{};
}

PointerState ScreenTable::pointer() {
  PointerState p;
  Held h(*this);
  if (!h) return p;
  Table &t = *t_;
  p.pos = POINTL{t.ptrX, t.ptrY};
  p.hidden = t.ptrHidden != 0;
  p.level = t.ptrLevel;
  p.serial = t.ptrSerial;
  p.ownerPid = static_cast<PID>(t.ptrOwner.pid);
  p.ownerHandle = t.ptrOwner == self_ ? t.ptrHandle : 0;
  p.systemId = t.ptrSystemId;
  return p;
}

void ScreenTable::setPointerPos(POINTL pos) {
  Held h(*this);
  if (!h) return;
  t_->ptrX = pos.x;
  t_->ptrY = pos.y;
}

void ScreenTable::setPointerShape(HPOINTER handle, LONG systemId, const wm::PointerImage *image) {
  Held h(*this);
  if (!h) return;
  Table &t = *t_;
  if (!image) {
    t.ptrHidden = 1;
    return;
  }
  if (!t.ptrHidden && t.ptrSerial && t.ptrOwner == self_ && t.ptrHandle == handle) return;  // no change
  int32_t cx = std::clamp(image->cx, 0, kMaxPointer), cy = std::clamp(image->cy, 0, kMaxPointer);
  for (int32_t y = 0; y < cy; ++y)
    for (int32_t x = 0; x < cx; ++x) {
      size_t k = static_cast<size_t>(y) * static_cast<size_t>(image->cx) + static_cast<size_t>(x);
      size_t o = static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x);
      t.ptrPels[o] = k < image->pels.size() ? image->pels[k] : 0;
      t.ptrMask[o] = k < image->mask.size() ? image->mask[k] : 1;
    }
  t.ptrCx = cx;
  t.ptrCy = cy;
  t.ptrXHot = image->xHot;
  t.ptrYHot = image->yHot;
  t.ptrIsPointer = image->pointer ? 1 : 0;
  t.ptrHidden = 0;
  t.ptrOwner = self_;
  t.ptrHandle = handle;
  t.ptrSystemId = systemId;
  ++t.ptrSerial;
}

bool ScreenTable::pointerShape(wm::PointerImage &out) {
  Held h(*this);
  if (!h) return false;
  Table &t = *t_;
  if (!t.ptrSerial || t.ptrHidden) return false;
  size_t n = static_cast<size_t>(t.ptrCx) * static_cast<size_t>(t.ptrCy);
  out.cx = t.ptrCx;
  out.cy = t.ptrCy;
  out.xHot = t.ptrXHot;
  out.yHot = t.ptrYHot;
  out.pointer = t.ptrIsPointer != 0;
  out.pels.assign(t.ptrPels, t.ptrPels + n);
  out.mask.assign(t.ptrMask, t.ptrMask + n);
  return true;
}

void ScreenTable::showPointer(bool show) {
  Held h(*this);
  if (!h) return;
  if (show) {
    if (t_->ptrLevel > 0) --t_->ptrLevel;
  } else {
    ++t_->ptrLevel;
  }
}

void ScreenTable::detach() {
  std::lock_guard<std::mutex> g(mu_);
  detachLocked();
}

// The process ends: its windows leave the screen now, and their files go, unless another
// thread is in the middle of a call (then the next process to look sweeps them).
void ScreenTable::leave() {
  std::unique_lock<std::mutex> lk(mu_, std::try_to_lock);
  if (!lk || !t_) return;
  int rc = ::pthread_mutex_trylock(&t_->mu);
  if (rc != 0 && rc != EOWNERDEAD) return;
  if (rc == EOWNERDEAD) {
    ::pthread_mutex_consistent(&t_->mu);
    if (t_->count > kMaxWindows) t_->count = 0;
  }
  for (auto &[hwnd, surface] : own_) {
    std::unique_lock<std::mutex> sg(surface->mutex(), std::try_to_lock);
    if (!sg) continue;
    if (auto *fs = dynamic_cast<FileStore *>(&surface->store())) ::unlink(fs->path().c_str());
  }
  ::pthread_mutex_unlock(&t_->mu);
  detachLocked();
}

// Takes this process's windows and holds off the table and forgets it (mu_ held).
void ScreenTable::detachLocked() {
  if (t_) {
    lockTable();
    Table &t = *t_;
    uint32_t n = 0;
    for (uint32_t i = 0; i < t.count; ++i)
      if (!(t.entries[i].proc == self_)) t.entries[n++] = t.entries[i];
    if (n != t.count) t.composedShape = 0;
    t.count = n;
    for (Holder *hd : {&t.lock, &t.active, &t.focus, &t.capture})
      if (hd->proc == self_) {
        if (hd == &t.lock) t.composedShape = 0;
        *hd = Holder{};
      }
    ::pthread_mutex_unlock(&t.mu);
  }
  t_ = nullptr;
  tableMap_.reset();
  dir_.clear();
  own_.clear();
  foreign_.clear();
  desktop_.reset();
  screen_.reset();
  desktopSerial_ = screenSerial_ = 0;
}

void ScreenTable::lockTable() {
  int rc = ::pthread_mutex_lock(&t_->mu);
  if (rc == EOWNERDEAD) {
    // The process that held it died: what it left must at least stay within the table.
    ::pthread_mutex_consistent(&t_->mu);
    if (t_->count > kMaxWindows) t_->count = 0;
    t_->composedShape = 0;
  }
}

// Maps the table of the current root, making it when it is new (mu_ held). A new root
// comes with the layer's reinitialisation, which detaches first.
bool ScreenTable::attachLocked() {
  if (t_) return true;
  std::string dir = runDir() + "/vw";
  ::mkdir(dir.c_str(), 0777);
  std::string path = dir + "/screen";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);
  struct stat st {};
  bool fresh = ::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(sizeof(Table));
  uint32_t head[2] = {0, 0};
  if (!fresh)
    fresh = ::pread(fd, head, sizeof head, 0) != sizeof head || head[0] != kTableMagic || head[1] != kTableVersion;
  if (fresh && (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, sizeof(Table)) != 0)) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return false;
  }
  void *a = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (a != MAP_FAILED && fresh) {
    Table *t = static_cast<Table *>(a);
    pthread_mutexattr_t at;
    ::pthread_mutexattr_init(&at);
    ::pthread_mutexattr_setpshared(&at, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&at, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&t->mu, &at);
    ::pthread_mutexattr_destroy(&at);
    t->version = kTableVersion;
    t->magic = kTableMagic;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (a == MAP_FAILED) return false;
  tableMap_ = std::make_shared<Mapping>(a, sizeof(Table));
  t_ = static_cast<Table *>(a);
  dir_ = dir;
  self_ = Proc{static_cast<int32_t>(::getpid()), 0, startTimeOf(::getpid())};
  return true;
}

// The desktop and screen surfaces of the configured size (table held).
void ScreenTable::ensureScreenLocked(Table &t) {
  ScreenInfo si = screenInfo();
  bool remake = t.cx != si.cx || t.cy != si.cy || t.bits != si.bitCount || !t.desktopSurf || !t.screenSurf;
  MappingPtr dm, sm;
  if (!remake && desktopSerial_ != t.desktopSurf) remake = !(dm = mapFile(surfPath(dir_, t.desktopSurf), true));
  if (!remake && screenSerial_ != t.screenSurf) remake = !(sm = mapFile(surfPath(dir_, t.screenSurf), true));
  if (remake) {
    uint32_t bg = 0;
    standardColor(SYSCLR_BACKGROUND, bg);
    uint64_t ds = 0, ss = 0;
    dm = makeSurfFile(dir_, si.cx, si.cy, bg, ds);
    sm = makeSurfFile(dir_, si.cx, si.cy, bg, ss);
    if (!dm || !sm) {
      if (dm) ::unlink(surfPath(dir_, ds).c_str());
      if (sm) ::unlink(surfPath(dir_, ss).c_str());
      return;
    }
    if (t.desktopSurf) ::unlink(surfPath(dir_, t.desktopSurf).c_str());
    if (t.screenSurf) ::unlink(surfPath(dir_, t.screenSurf).c_str());
    t.cx = si.cx;
    t.cy = si.cy;
    t.bits = si.bitCount;
    t.desktopSurf = ds;
    t.screenSurf = ss;
    t.composedShape = 0;
  }
  if (dm) {
    desktop_ = wrap(dm, t.desktopSurf, t.cx, t.cy, t.bits);
    desktopSerial_ = t.desktopSurf;
  }
  if (sm) {
    screen_ = wrap(sm, t.screenSurf, t.cx, t.cy, t.bits);
    screenSerial_ = t.screenSurf;
  }
}

// Without a table (no run directory): a screen of this process alone.
std::shared_ptr<Surface> ScreenTable::fallback() {
  std::lock_guard<std::mutex> g(mu_);
  if (!lone_) {
    ScreenInfo si = screenInfo();
    uint32_t bg = 0;
    standardColor(SYSCLR_BACKGROUND, bg);
    lone_ = std::make_shared<Surface>(si.cx, si.cy, si.bitCount, bg);
  }
  return lone_;
}

// Drops the windows and holds of processes that have ended (table held).
void ScreenTable::sweepLocked(Table &t) {
  std::vector<std::pair<Proc, bool>> seen;
  auto alive = [&](const Proc &p) {
    if (p.none() || p == self_) return true;
    for (const auto &s : seen)
      if (s.first == p) return s.second;
    bool a = procAlive(p);
    seen.emplace_back(p, a);
    return a;
  };
  bool changed = false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    const Entry &e = t.entries[i];
    if (alive(e.proc)) {
      if (n != i) t.entries[n] = e;
      ++n;
    } else {
      if (e.surf) ::unlink(surfPath(dir_, e.surf).c_str());
      changed = true;
    }
  }
  t.count = n;
  for (Holder *h : {&t.lock, &t.active, &t.focus, &t.capture})
    if (!h->proc.none() && !alive(h->proc)) {
      *h = Holder{};
      changed = true;
    }
  if (!t.ptrOwner.none() && !alive(t.ptrOwner)) t.ptrOwner = Proc{};
  if (changed) t.composedShape = 0;
  if (!seen.empty() || changed) pruneForeign(t);
}

// Forgets mappings of surfaces no window uses any more.
void ScreenTable::pruneForeign(const Table &t) {
  for (auto it = foreign_.begin(); it != foreign_.end();) {
    bool used = false;
    for (uint32_t i = 0; i < t.count && !used; ++i) used = t.entries[i].surf == it->first;
    it = used ? std::next(it) : foreign_.erase(it);
  }
}

const Mapping *ScreenTable::foreignSurface(uint64_t serial) {
  auto it = foreign_.find(serial);
  if (it != foreign_.end()) return it->second.get();
  MappingPtr m = mapFile(surfPath(dir_, serial), false);
  if (!m) return nullptr;
  return (foreign_[serial] = std::move(m)).get();
}

// Brings the screen up to date unless updates are locked (table held).
void ScreenTable::composeLocked(Table &t) {
  if (t.lock.hwnd || !screen_ || !desktop_) return;
  struct Layer {
    const Entry *e;
    std::shared_ptr<Surface> own;
    const Mapping *foreign = nullptr;
  };
  std::vector<Layer> layers;
  std::vector<uint64_t> gens;
  Hash shape;
  shape.add(t.desktopSurf);
  shape.add(t.screenSurf);
  gens.push_back(desktop_->generation());
  for (uint32_t i = t.count; i-- > 0;) {
    const Entry &e = t.entries[i];
    if (!(e.flags & kShown) || e.cx <= 0 || e.cy <= 0) continue;
    Layer l{&e, nullptr, nullptr};
    uint64_t gen = 0;
    if (e.proc == self_) {
      auto it = own_.find(e.hwnd);
      if (it == own_.end() || !it->second) continue;
      l.own = it->second;
      gen = l.own->generation();
    } else {
      if (!e.surf || !(l.foreign = foreignSurface(e.surf))) continue;
      gen = l.foreign->header()->gen.load(std::memory_order_acquire);
    }
    shape.add(e.hwnd);
    shape.add(static_cast<uint32_t>(e.x));
    shape.add(static_cast<uint32_t>(e.y));
    shape.add(static_cast<uint32_t>(e.cx));
    shape.add(static_cast<uint32_t>(e.cy));
    shape.add(e.surf);
    gens.push_back(gen);
    layers.push_back(std::move(l));
  }
  uint64_t key = shape.h | 1;
  Region area;
  if (key == t.composedShape && gens.size() == t.composedLayers) {
    // The same layers: only those that drew since need composing again.
    if (gens[0] != t.composedGens[0]) {
      area = Region(screen_->bounds());
    } else {
      for (size_t i = 1; i < gens.size(); ++i)
        if (gens[i] != t.composedGens[i]) {
          const Entry &e = *layers[i - 1].e;
          area.add(Rect{e.x, e.y, e.x + e.cx, e.y + e.cy});
        }
    }
    if (area.empty()) return;
  } else {
    area = Region(screen_->bounds());
  }
  {
    std::lock_guard<std::mutex> sg(screen_->mutex());
    {
      std::lock_guard<std::mutex> dg(desktop_->mutex());
      for (const Rect &r : area.rects()) screen_->copyFrom(*desktop_, r, r.xl, r.yb);
    }
    for (const Layer &l : layers) {
      const Entry &e = *l.e;
      if (l.own) {
        std::lock_guard<std::mutex> wg(l.own->mutex());
        screen_->copyFrom(*l.own, Rect{0, 0, std::min(e.cx, l.own->width()), std::min(e.cy, l.own->height())}, e.x, e.y,
                          &area);
      } else {
        const SurfHeader *hd = l.foreign->header();
        blitPels(*screen_, l.foreign->pels(), hd->cx, hd->cy, e.x, e.y, e.cx, e.cy, area);
      }
    }
    screen_->touch();
  }
  t.composedShape = key;
  t.composedLayers = static_cast<uint32_t>(gens.size());
  std::copy(gens.begin(), gens.end(), t.composedGens);
}

ScreenTable &screenTable() {
  static ScreenTable *t = new ScreenTable;  // lives for the process: threads may still draw at exit
  return *t;
}

namespace {

struct Registrar {
  Registrar() {
    onReinitialize([] { screenTable().detach(); });
    std::atexit([] { screenTable().leave(); });
  }
} g_registrar;

}  // namespace

}  // namespace tvx
