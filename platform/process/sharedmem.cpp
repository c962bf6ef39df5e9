// Shared memory: named, giveable and gettable blocks and module data shared by every
// process, all at the same address in every process. The layer reserves one address range
// below 4 GB at load; a table under $TARVEX_ROOT/run/shm/ (locked with flock) hands out the
// addresses and records which processes use each block; each block is a file there, mapped
// MAP_SHARED at its address. A block goes when no live process uses it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sharedtable.hpp"
#include "tarvex/txmem.h"
#include "tarvex/txthread.h"
#include "tvxcore.hpp"
#include "tvxprocess.hpp"
#include "tvxshared.hpp"

namespace tvx {
namespace {

// Shares memory blocks between processes using two levels of bookkeeping: a table in a mapped file
// records which blocks exist and which processes hold them, and the local State records what is
// mapped here and how often. A call typically takes State's lock, has ready() open the table,
// takes the file lock, changes an entry and maps the block's file over the reserved addresses.
// Freeing runs the other way: the last local use restores the reservation and gives up this
// process's hold, and the last holder's departure deletes the entry and its file. collect() does
// the same for processes that died.
constexpr uintptr_t kRangeBase = 0x50000000u;
constexpr uintptr_t kRangeSize = 0x20000000u;  // 512 MB
constexpr uint32_t kPage = 4096;
constexpr int kEntries = 1024;
// Processes that can hold one block at a time; addHolder fails for the next one and the callers
// return ERROR_NOT_ENOUGH_MEMORY.
constexpr int kHolders = 32;
// openTable wipes a table that has another value here. A layout change to Table or Entry without a
// new value would let old bytes be read in the new layout.
constexpr uint32_t kMagic = 0x54564D31;  // "TVM1"

// KindFree has to be 0, because a zeroed table or entry counts as free.
enum Kind : uint32_t { KindFree = 0, KindNamed = 1, KindUnnamed = 2, KindModule = 3 };

// One process's right to a block; pid 0 marks a free place. The flags are kept so that a process
// given the block can later map it with the access it was granted.
struct Holder {
  int32_t pid;
  uint32_t flags;
};

// Lives in memory shared between processes, hence the fixed-width fields and the absence of
// pointers.
struct Entry {
  uint32_t kind;
  uint32_t addr;
  uint32_t size;  // page-rounded
  // The size before rounding, against which later requests are checked: 5000 bytes asked gives
  // cbAsked 5000 and size 8192.
  uint32_t cbAsked;
  uint32_t flags;  // OBJ_*, PAG_* of the allocation
  uint32_t pad;
  // Also tells a block from a later one at the same address, since addresses are reused and
  // serials are not.
  uint64_t serial;  // names the backing file
  char name[264];   // upper case
  Holder holders[kHolders];
};

struct Table {
  uint32_t magic;
  uint32_t pad;
  uint64_t nextSerial;
  Entry entries[kEntries];
};

// This process's view of a mapped block. The table lists a process once per block, however often
// it obtained it; the repeats are counted in uses.
struct LocalBlock {
  uint64_t serial = 0;
  uint32_t size = 0;
  uint32_t uses = 0;
};

struct State {
  // Recursive because TxGetNamedSharedMem still holds it when it calls TxAllocSharedMem.
  std::recursive_mutex lock;
  bool reserved = false;
  std::string dir;   // run/shm of the root the table belongs to
  int tableFd = -1;  // FileLock(tableFd) guards *table between processes, taken under lock
  Table *table = nullptr;
  std::map<uintptr_t, LocalBlock> mapped;                     // shared blocks mapped here, by address
  std::map<uintptr_t, uint32_t> privateBlocks;                // TxAllocMem
  std::map<uintptr_t, std::pair<uint32_t, uint32_t>> ranges;  // registered by stand-ins
  std::map<std::string, uintptr_t> moduleData;                // module name -> address
  SharedMemProvider provider = nullptr;
};

State &st() {
  // Created on first use and never destroyed, so static constructors can use it and it stays valid
  // during process exit.
  static State *s = new State;
  return *s;
}

void reserveRange() {
  auto &s = st();
  // PROT_NONE with MAP_NORESERVE claims the addresses without committing memory.
  // MAP_FIXED_NOREPLACE fails instead of covering an existing mapping.
  void *p = ::mmap(reinterpret_cast<void *>(kRangeBase), kRangeSize, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return;
  // Kernels that don't know MAP_FIXED_NOREPLACE take the address as a mere hint and may map
  // elsewhere, so the result has to be compared.
  if (reinterpret_cast<uintptr_t>(p) != kRangeBase) {
    ::munmap(p, kRangeSize);
    return;
  }
  s.reserved = true;
}

// Puts the reservation back over a block's pages.
void unmapBlock(uintptr_t addr, uint32_t size) {
  ::mmap(reinterpret_cast<void *>(addr), size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
         0);
}

bool pidAlive(int32_t pid) {
  // Zero and negative values make kill() address process groups, so they are refused first.
  if (pid <= 0) return false;
  // Signal 0 only tests for existence; EPERM means the process exists but belongs to someone else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string upper(const char *s) {
  std::string out;
  for (; *s; ++s) out.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*s))));
  return out;
}

std::string blockFile(const State &s, uint64_t serial) {
  char buf[32];
  // Always 16 hex digits, so serial 26 gives "/000000000000001a.blk". removeUnnamedFiles relies on
  // this width to recognise block files.
  std::snprintf(buf, sizeof buf, "/%016llx.blk", static_cast<unsigned long long>(serial));
  return s.dir + buf;
}

void collect(State &s);
void removeUnnamedFiles(State &s);

bool openTable(State &s) {
  if (s.table) return true;
  s.dir = runDir() + "/shm";
  ::mkdir(s.dir.c_str(), 0777);
  std::string path = s.dir + "/table";
  int fd = -1;
  void *p = mapTableFile(path, sizeof(Table), &fd);
  if (!p) return false;
  s.tableFd = fd;
  s.table = static_cast<Table *>(p);
  // Held over the magic test and the set-up, so that two processes starting together cannot both
  // wipe the table. It ends with this function; callers take their own lock afterwards.
  FileLock tl(fd);
  if (s.table->magic != kMagic) {
    std::memset(static_cast<void *>(s.table), 0, sizeof(Table));
    s.table->magic = kMagic;
    s.table->nextSerial = 1;
  }
  // What processes that died left behind goes as the table is first opened.
  collect(s);
  removeUnnamedFiles(s);
  return true;
}

void deleteEntry(State &s, Entry &e) {
  ::unlink(blockFile(s, e.serial).c_str());
  // Zeroing sets the kind to KindFree and gives the address back to findGap. The serial goes too,
  // which is why the file is unlinked first. Processes that still map the file keep their pages.
  std::memset(static_cast<void *>(&e), 0, sizeof e);
}

// Drops holders that no longer run and blocks that nobody holds.
void collect(State &s) {
  for (auto &e : s.table->entries) {
    if (e.kind == KindFree) continue;
    bool any = false;
    for (auto &h : e.holders) {
      if (h.pid && !pidAlive(h.pid)) h = Holder{0, 0};
      if (h.pid) any = true;
    }
    if (!any) deleteEntry(s, e);
  }
}

Holder *findHolder(Entry &e, int32_t pid) {
  // Free places hold pid 0, so the pid passed in must be a real one.
  for (auto &h : e.holders)
    if (h.pid == pid) return &h;
  return nullptr;
}

bool addHolder(Entry &e, int32_t pid, uint32_t flags) {
  if (Holder *h = findHolder(e, pid)) {
    // A process keeps a single place, and its rights add up: PAG_READ followed by PAG_WRITE leaves
    // both set.
    h->flags |= flags;
    return true;
  }
  for (auto &h : e.holders)
    if (!h.pid) {
      h = Holder{pid, flags};
      return true;
    }
  return false;
}

bool anyHolder(const Entry &e) {
  for (auto &h : e.holders)
    if (h.pid) return true;
  return false;
}

void removeHolder(State &s, Entry &e, int32_t pid) {
  if (Holder *h = findHolder(e, pid)) *h = Holder{0, 0};
  // The entry may be zeroed here, so callers must not read it afterwards.
  if (!anyHolder(e)) deleteEntry(s, e);
}

Entry *findByName(State &s, const std::string &name, uint32_t kind) {
  // The kind is part of the key, so a module and a named block with the same text don't collide.
  for (auto &e : s.table->entries)
    if (e.kind == kind && name == e.name) return &e;
  return nullptr;
}

Entry *findByAddr(State &s, uintptr_t addr) {
  // Matches only the first address of a block, not one inside it.
  for (auto &e : s.table->entries)
    if (e.kind != KindFree && e.addr == addr) return &e;
  return nullptr;
}

// First gap of the range that holds size bytes.
uintptr_t findGap(State &s, uint32_t size) {
  // With blocks at 0x50000000 (size 0x2000) and 0x50003000 (size 0x1000), a request for 0x1000
  // moves past the first and fits exactly at 0x50002000. A request for 0x2000 does not fit there
  // and lands at 0x50004000.
  std::vector<std::pair<uintptr_t, uintptr_t>> used;
  for (auto &e : s.table->entries)
    if (e.kind != KindFree) used.emplace_back(e.addr, static_cast<uintptr_t>(e.addr) + e.size);
  std::sort(used.begin(), used.end());
  uintptr_t at = kRangeBase;
  for (auto &u : used) {
    if (u.first >= at + size) break;
    at = std::max(at, u.second);
  }
  // 0 means no room; it cannot be a block address because the range starts at kRangeBase.
  if (at + size > kRangeBase + kRangeSize) return 0;
  return at;
}

int protOf(uint32_t flags) {
  // Write and execute access both bring read access with them, and flags without any access bit
  // still give a readable mapping.
  int prot = 0;
  if (flags & PAG_READ) prot |= PROT_READ;
  if (flags & PAG_WRITE) prot |= PROT_READ | PROT_WRITE;
  if (flags & PAG_EXECUTE) prot |= PROT_READ | PROT_EXEC;
  return prot ? prot : PROT_READ;
}

// Maps an entry's block at its address in this process (or counts one more use).
APIRET mapEntry(State &s, const Entry &e, uint32_t flags) {
  auto it = s.mapped.find(e.addr);
  // The serial must match too: another serial at this address means a different block, which is
  // then mapped afresh below.
  if (it != s.mapped.end() && it->second.serial == e.serial) {
    ++it->second.uses;
    // A later use with more access widens the mapping.
    ::mprotect(reinterpret_cast<void *>(static_cast<uintptr_t>(e.addr)), e.size, protOf(flags) | PROT_READ);
    return NO_ERROR;
  }
  int fd = ::open(blockFile(s, e.serial).c_str(), (flags & PAG_WRITE) ? O_RDWR | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  // MAP_FIXED replaces the reservation's pages at exactly the address other processes use, so
  // pointers into the block mean the same everywhere. The mapping outlives the descriptor closed
  // next.
  void *p = ::mmap(reinterpret_cast<void *>(static_cast<uintptr_t>(e.addr)), e.size, protOf(flags),
                   MAP_SHARED | MAP_FIXED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  s.mapped[e.addr] = LocalBlock{e.serial, e.size, 1};
  return NO_ERROR;
}

APIRET createEntry(State &s, Kind kind, const std::string &name, uint32_t cb, uint32_t flags, Entry **out) {
  // Rounds up to whole pages: 1 becomes 4096 and 4097 becomes 8192.
  uint32_t size = (cb + kPage - 1) / kPage * kPage;
  uintptr_t addr = findGap(s, size);
  if (!addr) return ERROR_NOT_ENOUGH_MEMORY;
  Entry *slot = nullptr;
  for (auto &e : s.table->entries)
    if (e.kind == KindFree) {
      slot = &e;
      break;
    }
  if (!slot) return ERROR_NOT_ENOUGH_MEMORY;
  // The slot names the block, with this process as its holder, before the block's file is
  // made: a process killed between the two steps leaves an entry that the next collection
  // reclaims with its file, never a file that no entry names.
  std::memset(static_cast<void *>(slot), 0, sizeof *slot);
  slot->addr = static_cast<uint32_t>(addr);
  slot->size = size;
  slot->cbAsked = cb;
  slot->flags = flags;
  slot->serial = s.table->nextSerial++;
  std::snprintf(slot->name, sizeof slot->name, "%s", name.c_str());
  addHolder(*slot, ::getpid(), flags);
  // Set last, so the slot counts as used only once its address, serial and holder are filled in. A
  // process killed earlier leaves it free, and the next user clears it.
  slot->kind = kind;
  std::string file = blockFile(s, slot->serial);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // The file must have its full length before it is mapped, since touching pages beyond its end
  // raises SIGBUS. The new bytes read as zero.
  if (fd < 0 || ::ftruncate(fd, size) != 0) {
    if (fd >= 0) ::close(fd);
    deleteEntry(s, *slot);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  ::close(fd);
  *out = slot;
  return NO_ERROR;
}

// Removes block files that no entry of the table names (left by a process that died
// before the layer ordered its steps so). Table lock held.
void removeUnnamedFiles(State &s) {
  std::set<uint64_t> named;
  for (const auto &e : s.table->entries)
    if (e.kind != KindFree) named.insert(e.serial);
  DIR *d = ::opendir(s.dir.c_str());
  if (!d) return;
  std::vector<std::string> orphans;
  while (struct dirent *e = ::readdir(d)) {
    const char *n = e->d_name;
    char *end = nullptr;
    unsigned long long serial = std::strtoull(n, &end, 16);
    // Accepts only names whose number ends after exactly 16 characters and is followed by ".blk".
    // The table file and the directory entries "." and ".." fail this and are left alone.
    if (end != n + 16 || std::strcmp(end, ".blk") != 0) continue;
    if (!named.count(serial)) orphans.push_back(s.dir + "/" + n);
  }
  ::closedir(d);
  // Unlinked only after the listing is finished, so the directory does not change while it is
  // being read.
  for (const auto &f : orphans) ::unlink(f.c_str());
}

// Common start of every call: the range is reserved and the table is open.
APIRET ready(State &s) {
  // reserved stays false for the life of the process if the range was taken at load, and the calls
  // that need the range then fail. Callers run this before taking the file lock, because openTable
  // sets tableFd and locks it itself.
  if (!s.reserved) return ERROR_NOT_ENOUGH_MEMORY;
  if (!openTable(s)) return ERROR_NOT_ENOUGH_MEMORY;
  return NO_ERROR;
}

bool inRange(uintptr_t a) { return a >= kRangeBase && a < kRangeBase + kRangeSize; }

APIRET releaseLocal(State &s, uintptr_t addr) {
  auto it = s.mapped.find(addr);
  if (it == s.mapped.end()) return ERROR_INVALID_ADDRESS;
  // Other uses in this process still need the mapping, so neither it nor the table entry changes
  // yet.
  if (--it->second.uses > 0) return NO_ERROR;
  uint64_t serial = it->second.serial;
  unmapBlock(addr, it->second.size);
  s.mapped.erase(it);
  // A module name left pointing here would make TxGetModuleSharedData hand out an address that is
  // no longer mapped.
  for (auto m = s.moduleData.begin(); m != s.moduleData.end();)
    m = m->second == addr ? s.moduleData.erase(m) : std::next(m);
  FileLock tl(s.tableFd);
  Entry *e = findByAddr(s, addr);
  // The entry at this address may by now be a newer block; the serial keeps this process from
  // giving up a hold on that one.
  if (e && e->serial == serial) removeHolder(s, *e, ::getpid());
  return NO_ERROR;
}

// A new emulation root (tests): every block of the old one is let go.
void reinitialize() {
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.table) {
    FileLock tl(s.tableFd);
    int32_t me = ::getpid();
    for (auto &kv : s.mapped) {
      Entry *e = findByAddr(s, kv.first);
      if (e && e->serial == kv.second.serial) removeHolder(s, *e, me);
    }
    // Catches blocks that were given to this process but never mapped here, which the loop over
    // s.mapped cannot see.
    for (auto &e : s.table->entries)
      if (e.kind != KindFree && findHolder(e, me)) removeHolder(s, e, me);
  }
  // The address range itself stays reserved, ready for blocks of the next root.
  for (auto &kv : s.mapped) unmapBlock(kv.first, kv.second.size);
  s.mapped.clear();
  s.moduleData.clear();
  if (s.table) {
    ::munmap(s.table, sizeof(Table));
    ::close(s.tableFd);
  }
  // With table null, the next ready() opens the table of the new root and sets dir again.
  s.table = nullptr;
  s.tableFd = -1;
}

struct Registrar {
  Registrar() {
    // Done at load, since a mapping made later by other code could already sit in the range.
    reserveRange();
    onReinitialize(&reinitialize);
  }
} g_registrar;

// The result is 0 when no access is asked for, which callers turn into ERROR_INVALID_PARAMETER.
uint32_t accessFlags(ULONG flags) { return flags & (PAG_READ | PAG_WRITE | PAG_EXECUTE); }

}  // namespace

void reclaimSharedMemFiles() {
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.table) {
    FileLock tl(s.tableFd);
    collect(s);
    removeUnnamedFiles(s);
    return;
  }
  // Opening the table reclaims; a root without one has nothing to reclaim.
  struct stat sb {};
  // The test comes first because ready() would otherwise create the directory in a root that never
  // used shared memory.
  if (::stat((rootDir() + "/run/shm/table").c_str(), &sb) == 0) ready(s);
}

void setSharedMemProvider(SharedMemProvider fn) {
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.provider = fn;
}

// Maps a block for which another process has already entered this one as a holder. Without such an
// entry the address is refused, even if the block exists.
APIRET mapGivenBlock(const void *pb) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  if (!inRange(a)) return ERROR_INVALID_ADDRESS;
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  // A repeated call adds no use, so one TxFreeMem undoes any number of these calls.
  if (s.mapped.count(a)) return NO_ERROR;
  FileLock tl(s.tableFd);
  Entry *e = findByAddr(s, a);
  if (!e) return ERROR_INVALID_ADDRESS;
  Holder *h = findHolder(*e, ::getpid());
  if (!h) return ERROR_INVALID_ADDRESS;
  return mapEntry(s, *e, h->flags ? h->flags : PAG_READ);
}

void registerMemRange(const void *base, uint32_t cb, uint32_t flags) {
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Only TxQueryMem reads these ranges; nothing is mapped. Registering the same base again
  // replaces the earlier size and flags.
  s.ranges[reinterpret_cast<uintptr_t>(base)] = {cb, flags};
}

void unregisterMemRange(const void *base) {
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.ranges.erase(reinterpret_cast<uintptr_t>(base));
}

}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxAllocSharedMem(PVOID *ppb, PCSZ name, ULONG cb, ULONG flags) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  if (cb == 0 || !accessFlags(flags)) return ERROR_INVALID_PARAMETER;
  std::string n;
  if (name) {
    if (strncasecmp(name, TX_SHAREMEM_PREFIX, sizeof TX_SHAREMEM_PREFIX - 1) != 0 ||
        !name[sizeof TX_SHAREMEM_PREFIX - 1] || std::strlen(name) >= 260)
      return ERROR_INVALID_NAME;
    n = upper(name);
  } else if (!(flags & (OBJ_GIVEABLE | OBJ_GETTABLE))) {
    // A block with neither a name nor one of these flags could not be reached by another process.
    return ERROR_INVALID_PARAMETER;
  }
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  FileLock tl(s.tableFd);
  // Run before the name check, so a name or address held only by dead processes becomes available
  // again.
  collect(s);
  if (!n.empty() && findByName(s, n, KindNamed)) return ERROR_ALREADY_EXISTS;
  Entry *e = nullptr;
  if (APIRET rc = createEntry(s, n.empty() ? KindUnnamed : KindNamed, n, cb, flags, &e)) return rc;
  APIRET rc = mapEntry(s, *e, flags);
  if (rc) {
    // Takes back the new entry and its file, which would otherwise occupy addresses while this
    // process lives.
    deleteEntry(s, *e);
    return rc;
  }
  *ppb = reinterpret_cast<void *>(static_cast<uintptr_t>(e->addr));
  return NO_ERROR;
}

APIRET TxGetNamedSharedMem(PVOID *ppb, PCSZ name, ULONG flags) {
  if (!ppb || !name) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  if (strncasecmp(name, TX_SHAREMEM_PREFIX, sizeof TX_SHAREMEM_PREFIX - 1) != 0) return ERROR_INVALID_NAME;
  if (!accessFlags(flags)) return ERROR_INVALID_PARAMETER;
  std::string n = upper(name);
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  SharedMemProvider provider = s.provider;
  {
    FileLock tl(s.tableFd);
    collect(s);
    if (Entry *e = findByName(s, n, KindNamed)) {
      if (!addHolder(*e, ::getpid(), flags)) return ERROR_NOT_ENOUGH_MEMORY;
      if (APIRET rc = mapEntry(s, *e, flags)) return rc;
      *ppb = reinterpret_cast<void *>(static_cast<uintptr_t>(e->addr));
      return NO_ERROR;
    }
  }
  // A stand-in may make the block on demand.
  uint32_t cb = 0;
  // The file lock has been released by now, though State's lock is still held while the provider
  // runs. The provider's size in cb decides how large the new block is.
  if (!provider || !provider(n, &cb) || cb == 0) return ERROR_FILE_NOT_FOUND;
  return TxAllocSharedMem(ppb, name, cb, PAG_READ | PAG_WRITE | PAG_COMMIT);
}

APIRET TxGetSharedMemAt(ULONG address, ULONG cbNeeded, ULONG flags, PVOID *ppb) {
  if (ppb) *ppb = nullptr;
  if (!accessFlags(flags)) return ERROR_INVALID_PARAMETER;
  uintptr_t a = address;
  if (!inRange(a)) return ERROR_INVALID_ADDRESS;
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  FileLock tl(s.tableFd);
  collect(s);
  Entry *e = findByAddr(s, a);
  if (!e || !(e->flags & OBJ_GETTABLE)) return ERROR_INVALID_ADDRESS;
  // Compared with the size asked for at creation, not the rounded one: a 5000-byte block refuses a
  // request for 6000 although 8192 bytes are mapped.
  if (e->cbAsked < cbNeeded) return ERROR_BUFFER_OVERFLOW;
  if (!addHolder(*e, ::getpid(), flags)) return ERROR_NOT_ENOUGH_MEMORY;
  if (APIRET rc = mapEntry(s, *e, flags)) return rc;
  if (ppb) *ppb = reinterpret_cast<void *>(a);
  return NO_ERROR;
}

APIRET TxGetSharedMem(PVOID pb, ULONG flags) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  if (!inRange(a)) return ERROR_INVALID_ADDRESS;
  // A needed size of 0 passes the size check for every block. The range is tested before the cast,
  // so a pointer cannot be cut down to a value that happens to lie inside it.
  return TxGetSharedMemAt(static_cast<ULONG>(a), 0, flags, nullptr);
}

APIRET TxGiveSharedMem(PVOID pb, PID pid, ULONG flags) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  if (!accessFlags(flags)) return ERROR_INVALID_PARAMETER;
  if (!inRange(a)) return ERROR_INVALID_ADDRESS;
  if (!pidAlive(static_cast<int32_t>(pid))) return ERROR_INVALID_PROCID;
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  FileLock tl(s.tableFd);
  Entry *e = findByAddr(s, a);
  // Only a current holder may give a block away, and only if it was allocated OBJ_GIVEABLE.
  if (!e || !(e->flags & OBJ_GIVEABLE) || !findHolder(*e, ::getpid())) return ERROR_INVALID_ADDRESS;
  // Nothing is mapped in the receiver yet; it does that itself with TxGetGivenSharedMem. It counts
  // as a holder from here on, so the block survives even if the giver frees it first.
  if (!addHolder(*e, static_cast<int32_t>(pid), flags)) return ERROR_NOT_ENOUGH_MEMORY;
  return NO_ERROR;
}

APIRET TxGetGivenSharedMem(PVOID pb) { return mapGivenBlock(pb); }

APIRET TxFreeMem(PVOID pb) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Private blocks are looked up by their exact start address and need no table, so they can be
  // freed even when the shared range is unavailable.
  auto priv = s.privateBlocks.find(a);
  if (priv != s.privateBlocks.end()) {
    ::munmap(pb, priv->second);
    s.privateBlocks.erase(priv);
    return NO_ERROR;
  }
  if (!inRange(a)) return ERROR_INVALID_ADDRESS;
  if (APIRET rc = ready(s)) return rc;
  if (s.mapped.count(a)) return releaseLocal(s, a);
  // Given to this process but never mapped here: only the right to it goes.
  FileLock tl(s.tableFd);
  Entry *e = findByAddr(s, a);
  if (!e || !findHolder(*e, ::getpid())) return ERROR_INVALID_ADDRESS;
  removeHolder(s, *e, ::getpid());
  return NO_ERROR;
}

ULONG TxSharedMemValue(const void *pb) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  return inRange(a) ? static_cast<ULONG>(a) : 0;
}

APIRET TxAllocMem(PVOID *ppb, ULONG cb, ULONG flags) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  if (cb == 0 || !accessFlags(flags)) return ERROR_INVALID_PARAMETER;
  uint32_t size = (cb + kPage - 1) / kPage * kPage;
  void *p = ::mmap(nullptr, size, protOf(flags), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.privateBlocks[reinterpret_cast<uintptr_t>(p)] = size;
  *ppb = p;
  return NO_ERROR;
}

APIRET TxQueryMem(const void *pb, PULONG pcb, PULONG pflags) {
  if (!pcb || !pflags) return ERROR_INVALID_PARAMETER;
  uintptr_t a = reinterpret_cast<uintptr_t>(pb);
  uint64_t asked = *pcb;
  // Limits the length to what is left of the region: asking for 10000 bytes from 0x1000 into an
  // 8192-byte block answers 4096. PAG_BASE is added only when the pointer is the region's first
  // byte.
  auto answer = [&](uintptr_t base, uint64_t end, ULONG flags) {
    uint64_t n = std::min<uint64_t>(asked, end - a);
    *pcb = static_cast<ULONG>(n);
    *pflags = flags | (a == base ? PAG_BASE : 0);
    return NO_ERROR;
  };
  auto &s = st();
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The process's own records come first, because the kernel's list knows only page permissions
    // and may join or split blocks.
    for (auto &r : s.ranges)
      if (a >= r.first && a < r.first + r.second.first)
        return answer(r.first, r.first + r.second.first, r.second.second | PAG_COMMIT);
    for (auto &m : s.mapped)
      if (a >= m.first && a < m.first + m.second.size)
        return answer(m.first, m.first + m.second.size, PAG_READ | PAG_WRITE | PAG_COMMIT | PAG_SHARED);
    for (auto &p : s.privateBlocks)
      if (a >= p.first && a < p.first + p.second)
        return answer(p.first, p.first + p.second, PAG_READ | PAG_WRITE | PAG_COMMIT);
  }
  // Any other mapping of the process.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  uintptr_t nextStart = UINTPTR_MAX;
  while (std::getline(maps, line)) {
    unsigned long long lo = 0, hi = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &lo, &hi, perms) != 3) continue;
    if (a >= lo && a < hi) {
      ULONG f = 0;
      if (perms[0] == 'r') f |= PAG_READ;
      if (perms[1] == 'w') f |= PAG_WRITE;
      if (perms[2] == 'x') f |= PAG_EXECUTE;
      if (perms[3] == 's') f |= PAG_SHARED;
      // Pages without any access are reported as free, which is how unused parts of the reserved
      // range appear.
      if (f & (PAG_READ | PAG_WRITE | PAG_EXECUTE))
        f |= PAG_COMMIT;
      else
        f |= PAG_FREE;
      return answer(lo, hi, f);
    }
    // Remembers the nearest mapping above the address, where the free area ends.
    if (lo > a && lo < nextStart) nextStart = lo;
  }
  // In unmapped space the answer runs up to the next mapping, or over the whole length asked for
  // if nothing lies above.
  return answer(a, nextStart == UINTPTR_MAX ? a + asked : nextStart, PAG_FREE);
}

APIRET TxGetModuleSharedData(PCSZ module, ULONG cb, PVOID *ppb) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  if (!module || !*module || cb == 0) return ERROR_INVALID_PARAMETER;
  std::string n = upper(module);
  // Leaves room for the name and its terminator in Entry::name.
  if (n.size() > 200) return ERROR_INVALID_NAME;
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (APIRET rc = ready(s)) return rc;
  FileLock tl(s.tableFd);
  collect(s);
  Entry *e = findByName(s, n, KindModule);
  if (e) {
    // Every process must ask for the same size, as they all share the one block created by the
    // first.
    if (e->cbAsked != cb) return ERROR_INVALID_PARAMETER;
    // A repeated call returns the known address without adding a use, so one
    // TxReleaseModuleSharedData is enough to let go of it.
    auto known = s.moduleData.find(n);
    if (known != s.moduleData.end()) {  // this process has it already
      *ppb = reinterpret_cast<void *>(known->second);
      return NO_ERROR;
    }
    if (!addHolder(*e, ::getpid(), PAG_READ | PAG_WRITE)) return ERROR_NOT_ENOUGH_MEMORY;
  } else if (APIRET rc = createEntry(s, KindModule, n, cb, PAG_READ | PAG_WRITE, &e)) {
    return rc;
  }
  if (APIRET rc = mapEntry(s, *e, PAG_READ | PAG_WRITE)) return rc;
  // Recorded only after the mapping succeeded, so a known name always has an address that can be
  // used.
  s.moduleData[n] = e->addr;
  *ppb = reinterpret_cast<void *>(static_cast<uintptr_t>(e->addr));
  return NO_ERROR;
}

APIRET TxReleaseModuleSharedData(PCSZ module) {
  if (!module) return ERROR_INVALID_PARAMETER;
  std::string n = upper(module);
  auto &s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Works from the local record alone, so a module this process has not obtained is refused even
  // if others share its data.
  auto it = s.moduleData.find(n);
  if (it == s.moduleData.end()) return ERROR_INVALID_PARAMETER;
  uintptr_t a = it->second;
  s.moduleData.erase(it);
  return releaseLocal(s, a);
}

}  // extern "C"
