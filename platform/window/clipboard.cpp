// The clipboard: opening, data by format with its owners' free functions, the owner
// window and the text format.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

// Keeps the clipboard as values by format in wmState().clip and shares it between processes
// through one file. Opening it and asking for formats or the owner first call syncShared, which
// replaces the local data when the file's serial differs; changes stay local until VwCloseClipbrd
// calls publish, which writes the whole clipboard out. Text lives in clipTexts behind number
// handles, and other formats cross processes through registered codecs or as plain numbers.
// publish and syncShared lock wmState().mu themselves, and it is not recursive, so they must be
// called without it.
std::mutex g_freeMu;
std::map<ULONG, ClipboardFree> g_free;

// Releases one stored value. Text handles are erased from clipTexts, other formats go to the
// function registered for them, and a value without one is simply dropped. VwEmptyClipbrd and
// VwSetClipbrdData call this with wmState().mu held, so a registered function must not call back
// into functions that lock it.
void freeClipData(ULONG fmt, ULONG data) {
  if (!data) return;
  if (fmt == CF_TEXT || fmt == CF_DSPTEXT) {
    wmState().clipTexts.erase(data);
    return;
  }
  ClipboardFree fn = nullptr;
  {
    std::lock_guard<std::mutex> g(g_freeMu);
    auto it = g_free.find(fmt);
    if (it != g_free.end()) fn = it->second;
  }
  if (fn) fn(fmt, data);
}

bool clipOpenByMe() { return wmState().clip.open && wmState().clip.openBy == threadKey(); }

// ---- The clipboard shared by the processes of the root ----
// run/vw/clipboard holds the last closed clipboard: a serial, the owner, then per format
// its number, format information, kind (0 a plain value, 1 text, 2 bytes of a codec) and
// bytes. Read and written whole under an flock of the file. Each process keeps its own
// handles for the serial it last read or wrote.

struct Codec {
  // Either side may stay null: without out a format is published as its plain number, and without
  // in a received codec item is skipped.
  ClipboardExport out = nullptr;
  ClipboardImport in = nullptr;
};

std::mutex &codecMu() {
  static std::mutex mu;
  return mu;
}
std::map<ULONG, Codec> &codecs() {
  static std::map<ULONG, Codec> table;
  return table;
}
Codec codecOf(ULONG fmt) {
  std::lock_guard<std::mutex> g(codecMu());
  auto it = codecs().find(fmt);
  return it == codecs().end() ? Codec{} : it->second;
}

uint64_t g_clipSerial = 0;   // the shared serial this process's data reflects (under wmState().mu)
bool g_clipChanged = false;  // changed since the clipboard was opened (under wmState().mu)

std::string clipFile() { return runDir() + "/vw/clipboard"; }

// One format as stored in the file: four numbers (fmt, info, kind, byte count) and then the bytes.
// With the 16-byte file header, a single text item holding "hi" takes 16 + 16 + 2 = 34 bytes.
struct SharedItem {
  uint32_t fmt = 0, info = 0, kind = 0;
  std::string bytes;
};

void putU32(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }
bool getU32(const std::string &in, size_t &at, uint32_t &v) {
  if (in.size() - at < 4 || at > in.size()) return false;
  std::memcpy(&v, in.data() + at, 4);
  at += 4;
  return true;
}

// The shared serial and, when want is set, the items and owner. False without a file.
bool readShared(uint64_t &serial, std::vector<SharedItem> *items, HWND *owner) {
  int fd = ::open(clipFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::flock(fd, LOCK_SH);
  std::string all;
  char buf[65536];
  // The serial needs only the first 8 bytes, so a check without items stops at 12 instead of
  // reading all the data.
  for (ssize_t n; (n = ::read(fd, buf, items ? sizeof buf : 12)) > 0;) {
    all.append(buf, static_cast<size_t>(n));
    if (!items && all.size() >= 12) break;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  size_t at = 0;
  uint32_t lo = 0, hi = 0, own = 0, count = 0;
  if (!getU32(all, at, lo) || !getU32(all, at, hi)) return false;
  serial = (static_cast<uint64_t>(hi) << 32) | lo;
  if (!items) return true;
  if (!getU32(all, at, own) || !getU32(all, at, count)) return false;
  if (owner) *owner = own;
  for (uint32_t i = 0; i < count; ++i) {
    SharedItem it;
    uint32_t len = 0;
    // A record cut short makes the whole read fail, so syncShared keeps its present data rather
    // than taking in part of a clipboard.
    if (!getU32(all, at, it.fmt) || !getU32(all, at, it.info) || !getU32(all, at, it.kind) || !getU32(all, at, len) ||
        all.size() - at < len)
      return false;
    it.bytes.assign(all, at, len);
    at += len;
    items->push_back(std::move(it));
  }
  return true;
}

// Writes the items as the next serial; returns it (0 when the file cannot be written).
uint64_t writeShared(const std::vector<SharedItem> &items, HWND owner) {
  std::string dir = runDir() + "/vw";
  ::mkdir(dir.c_str(), 0777);
  int fd = ::open(clipFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::flock(fd, LOCK_EX);
  // A serial no other writer (of this root or one before it in this process) has used.
  static std::atomic<uint64_t> next{(static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  uint64_t serial = next.fetch_add(1) | 1;
  std::string out;
  putU32(out, static_cast<uint32_t>(serial));
  putU32(out, static_cast<uint32_t>(serial >> 32));
  putU32(out, owner);
  putU32(out, static_cast<uint32_t>(items.size()));
  for (const SharedItem &it : items) {
    putU32(out, it.fmt);
    putU32(out, it.info);
    putU32(out, it.kind);
    putU32(out, static_cast<uint32_t>(it.bytes.size()));
    out += it.bytes;
  }
  // A partial write counts as failure and gives 0, which publish does not record.
  bool ok = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size());
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok ? serial : 0;
}

// Publishes this process's clipboard (called without the lock, after a change was closed).
void publish() {
  std::map<ULONG, std::pair<ULONG, ULONG>> data;
  HWND owner = 0;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    // Copied under the lock and worked on after it is released, because VwQueryClipbrdText locks
    // the same mutex.
    data = wmState().clip.data;
    owner = wmState().clip.owner;
  }
  std::vector<SharedItem> items;
  for (auto &[fmt, d] : data) {
    SharedItem it;
    it.fmt = fmt;
    it.info = d.second;
    if (fmt == CF_TEXT || fmt == CF_DSPTEXT) {
      it.kind = 1;
      PCSZ text = VwQueryClipbrdText(d.first);
      it.bytes = text ? text : "";
    } else if (Codec c = codecOf(fmt); c.out && d.first) {
      it.kind = 2;
      it.bytes = c.out(fmt, d.first);
      if (it.bytes.empty()) continue;
    } else {
      // Without an exporter, or for a value of 0, the number itself is stored as kind 0.
      putU32(it.bytes, d.first);
    }
    items.push_back(std::move(it));
  }
  uint64_t serial = writeShared(items, owner);
  std::lock_guard<std::mutex> g(wmState().mu);
  if (serial) g_clipSerial = serial;
}

// Takes in what another process put on the clipboard since this one last looked (called
// without the lock).
void syncShared() {
  uint64_t serial = 0;
  if (!readShared(serial, nullptr, nullptr)) return;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    // Either nothing is new, or a thread here has the clipboard open and may be changing it, so
    // the local data is left alone.
    if (serial == g_clipSerial || wmState().clip.open) return;
  }
  std::vector<SharedItem> items;
  HWND owner = 0;
  // The second read takes serial, items and owner together under one file lock, so a write made
  // since the first check is taken in as a whole.
  if (!readShared(serial, &items, &owner)) return;
  std::map<ULONG, std::pair<ULONG, ULONG>> fresh;
  for (const SharedItem &it : items) {
    ULONG value = 0;
    if (it.kind == 1) {
      value = VwAllocClipbrdText(it.bytes.c_str());
    } else if (it.kind == 2) {
      if (Codec c = codecOf(it.fmt); c.in) value = c.in(it.fmt, it.bytes);
      if (!value) continue;
    } else {
      size_t at = 0;
      uint32_t v = 0;
      if (getU32(it.bytes, at, v)) value = v;
    }
    fresh[it.fmt] = {value, it.info};
  }
  std::map<ULONG, std::pair<ULONG, ULONG>> old;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    old = std::move(wmState().clip.data);
    wmState().clip.data = std::move(fresh);
    wmState().clip.owner = owner;
    g_clipSerial = serial;
  }
  for (auto &[fmt, d] : old) freeClipData(fmt, d.first);
}

}  // namespace

void setClipboardCodec(ULONG fmt, ClipboardExport exportFn, ClipboardImport importFn) {
  std::lock_guard<std::mutex> g(codecMu());
  codecs()[fmt] = Codec{exportFn, importFn};
}

void setClipboardFree(ULONG fmt, ClipboardFree fn) {
  std::lock_guard<std::mutex> g(g_freeMu);
  // A later registration replaces the earlier one, and a null function means values of the format
  // are not freed.
  g_free[fmt] = fn;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

BOOL APIENTRY VwOpenClipbrd(HAB) {
  syncShared();
  std::unique_lock<std::mutex> lk(wmState().mu);
  // Opening again in the same thread succeeds but is not counted, so a single close ends it.
  if (clipOpenByMe()) return TRUE;
  // wait_for releases the mutex while it waits up to 200 ms, so the thread that has the clipboard
  // open can close it.
  if (!wmState().clip.open ||
      wmState().clipCv.wait_for(lk, std::chrono::milliseconds(200), [] { return !wmState().clip.open; })) {
    wmState().clip.open = true;
    wmState().clip.openBy = threadKey();
    g_clipChanged = false;
    return TRUE;
  }
  setError(VWERR_CLIPBOARD_BUSY);
  return FALSE;
}

BOOL APIENTRY VwCloseClipbrd(HAB) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    if (!clipOpenByMe()) {
      setError(VWERR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    wmState().clip.open = false;
    wmState().clip.openBy = 0;
    changed = g_clipChanged;
    g_clipChanged = false;
    wmState().clipCv.notify_all();
  }
  if (changed) publish();
  return TRUE;
}

BOOL APIENTRY VwEmptyClipbrd(HAB) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  auto data = std::move(wmState().clip.data);
  wmState().clip.data.clear();
  wmState().clip.owner = 0;
  g_clipChanged = true;
  for (auto &[fmt, d] : data) freeClipData(fmt, d.first);
  return TRUE;
}

BOOL APIENTRY VwSetClipbrdData(HAB, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  if (!fmt) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // A text value must be a handle still present in clipTexts; 0 passes and stores the format
  // without data.
  if ((fmt == CF_TEXT || fmt == CF_DSPTEXT) && ulData && !wmState().clipTexts.count(ulData)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  auto &slot = wmState().clip.data[fmt];
  // Replacing handle 5 with 6 frees 5, while setting 5 again keeps it, since freeing would destroy
  // the value being stored.
  if (slot.first && slot.first != ulData) freeClipData(fmt, slot.first);
  slot = {ulData, rgfFmtInfo};
  g_clipChanged = true;
  return TRUE;
}

ULONG APIENTRY VwQueryClipbrdData(HAB, ULONG fmt) {
  syncShared();
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().clip.data.find(fmt);
  return it == wmState().clip.data.end() ? 0 : it->second.first;
}

BOOL APIENTRY VwQueryClipbrdFmtInfo(HAB, ULONG fmt, PULONG prgfFmtInfo) {
  syncShared();
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().clip.data.find(fmt);
  if (it == wmState().clip.data.end()) return FALSE;
  if (prgfFmtInfo) *prgfFmtInfo = it->second.second;
  return TRUE;
}

ULONG APIENTRY VwEnumClipbrdFmts(HAB, ULONG fmt) {
  syncShared();
  std::lock_guard<std::mutex> g(wmState().mu);
  // upper_bound finds the next higher format, so with formats 1 and 5 the calls 0, 1 and 5 give 1,
  // 5 and 0. Format 0 thus serves as both start and end, and VwSetClipbrdData refuses it as a real
  // format.
  auto it = wmState().clip.data.upper_bound(fmt);
  return it == wmState().clip.data.end() ? 0 : it->first;
}

BOOL APIENTRY VwSetClipbrdOwner(HAB, HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  // 0 is accepted and clears the owner.
  if (hwnd && !findWindow(hwnd)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  wmState().clip.owner = hwnd;
  g_clipChanged = true;
  return TRUE;
}

HWND APIENTRY VwQueryClipbrdOwner(HAB) {
  syncShared();
  std::lock_guard<std::mutex> g(wmState().mu);
  return wmState().clip.owner;
}

ULONG APIENTRY VwAllocClipbrdText(PCSZ pszText) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ULONG h = wmState().nextClipText++;
  wmState().clipTexts[h] = pszText ? pszText : "";
  return h;
}

PCSZ APIENTRY VwQueryClipbrdText(ULONG ulData) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().clipTexts.find(ulData);
  // The pointer leads into the stored string and is good only until that text is freed, for
  // example by VwEmptyClipbrd.
  return it == wmState().clipTexts.end() ? nullptr : it->second.c_str();
}

}  // extern "C"
