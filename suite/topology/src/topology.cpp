// A loaded servers file: load, refresh, save, add and search over the object's members.
#include <cstdio>
#include <cstring>
#include <string>

#include "netmap2.h"
#include "netmap2_impl.hpp"
#include "tarvex/tx.h"

namespace netmap2 {

namespace {

// With a max of 100, -3 gives 0 and 150 gives 100.
int clampCount(LONG n, int max) { return n < 0 ? 0 : (n > max ? max : static_cast<int>(n)); }

// Modification time of a file as the packed date (high word) and time (low word) of the
// file system; 1 when it cannot be read.
LONG fileTime(const char *file) {
  FILESTATUS3 fs;
  if (!file || TxQueryPathInfo(file, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return 1;
  USHORT d, t;
  // The date and time are bit-field structures; copying their bytes gives the packed words.
  std::memcpy(&d, &fs.fdateLastWrite, sizeof d);
  std::memcpy(&t, &fs.ftimeLastWrite, sizeof t);
  // A date word of 0x5A21 and a time word of 0x6000 give 0x5A216000. The result is only compared
  // for equality, so a negative value does no harm.
  return static_cast<LONG>((static_cast<ULONG>(d) << 16) | t);
}

// Frees the servers and sets but leaves the control entry and the cursors to the caller. The
// pointers and counts are zeroed, so a second call finds nothing to free.
void releaseRecords(TOPOLOGYDATA &t) {
  for (int i = 0; i < serverCount(t); ++i) freeServer(t.servers[i]);
  for (int i = 0; i < setCount(t); ++i) freeServSet(t.sets[i]);
  std::memset(t.servers, 0, sizeof t.servers);
  std::memset(t.sets, 0, sizeof t.sets);
  t.serverCount = t.setCount = 0;
}

// Takes over c and frees the entry held before, unless it is the same one. Null just drops the old
// entry.
void replaceControl(TOPOLOGYDATA &t, CTLENTRY *c) {
  if (t.control != c) freeCtl(t.control);
  t.control = c;
}

}  // namespace

// Loops and inserts go by this and setCount, not by the raw members, so a count out of range
// cannot lead past the arrays.
int serverCount(const TOPOLOGYDATA &t) { return clampCount(t.serverCount, TOP_MAX_SERVERS); }
int setCount(const TOPOLOGYDATA &t) { return clampCount(t.setCount, TOP_MAX_SETS); }

// For raw storage only: on an object that holds records their pointers would be lost. The status
// stays TOP_NO_CONTROL until load meets a control entry.
void construct(TOPOLOGYDATA &t) {
  std::memset(&t, 0, sizeof t);
  t.status = TOP_NO_CONTROL;
  t.controlStatus = TOP_CTL_INCOMPLETE;
}

void destruct(TOPOLOGYDATA &t) {
  replaceControl(t, nullptr);
  releaseRecords(t);
  t.serverCursor = t.setCursor = 0;
}

// Appends to the records t already holds, which is why refresh loads into an object of its own.
// With TOP_ERR_OPEN t is unchanged; with TOP_ERR_FULL it holds what fitted.
int load(TOPOLOGYDATA &t, const char *file) {
  // A name that would be cut is refused, since refresh later opens the file by the stored name.
  if (!file || std::strlen(file) >= TOP_FILE_NAME_LEN) return TOP_ERR_OPEN;
  FILE *f = TxFopen(file, "r");
  if (!f) return TOP_ERR_OPEN;
  // The caller may pass t.fileName itself, and putText must not copy a buffer onto itself.
  if (t.fileName != file) putText(t.fileName, TOP_FILE_NAME_LEN, file);
  // Taken before the reading, so a change made meanwhile can still show up as a new time at the
  // next refresh.
  t.fileTime = fileTime(file);

  bool full = false;
  // A return in here ends only the current entry. Reading goes on, so a control entry behind too
  // many servers is still taken.
  readEntries(f, [&](const Entry &e) {
    switch (entryKind(e)) {
      case Kind::Server: {
        int n = serverCount(t);
        if (n >= TOP_MAX_SERVERS) {
          full = true;
          return;
        }
        SERVENTRY *s = newServer();
        if (!s) return;
        fillServer(s, e);
        t.servers[n] = s;
        t.serverCount = n + 1;
        break;
      }
      case Kind::ServSet: {
        int n = setCount(t);
        if (n >= TOP_MAX_SETS) {
          full = true;
          return;
        }
        SERVSETENTRY *s = newServSet();
        if (!s) return;
        fillServSet(s, e);
        t.sets[n] = s;
        t.setCount = n + 1;
        break;
      }
      case Kind::Control: {
        CTLENTRY *c = newCtl();
        if (!c) return;
        bool complete = fillCtl(c, e);
        // With several control entries the last one stays, and controlStatus speaks of that one.
        replaceControl(t, c);
        t.controlStatus = complete ? TOP_OK : TOP_CTL_INCOMPLETE;
        t.status = TOP_OK;
        break;
      }
      case Kind::None: break;
    }
  });
  std::fclose(f);
  return full ? TOP_ERR_FULL : TOP_OK;
}

// Does nothing while the file time equals the stored one. The searches call this first, so any of
// them may replace the records, and pointers into t.servers or t.sets do not outlive such a call.
int refresh(TOPOLOGYDATA &t) {
  LONG now = fileTime(t.fileName);
  if (now == t.fileTime) return TOP_OK;
  // Stored before the reload, so a failed one is not repeated until the time changes again.
  t.fileTime = now;

  // Reload into a fresh object; take its records only when the file could be read, so a
  // failed reload keeps what the object holds and a good one does not duplicate it.
  TOPOLOGYDATA fresh;
  construct(fresh);
  char name[TOP_FILE_NAME_LEN];
  std::memcpy(name, t.fileName, sizeof name);
  name[sizeof name - 1] = '\0';
  int rc = load(fresh, name);
  if (rc == TOP_OK || rc == TOP_ERR_FULL) {
    releaseRecords(t);
    // Only the pointers move; the old records were freed just before.
    std::memcpy(t.servers, fresh.servers, sizeof t.servers);
    std::memcpy(t.sets, fresh.sets, sizeof t.sets);
    t.serverCount = fresh.serverCount;
    t.setCount = fresh.setCount;
    // With its counts at zero, destruct(fresh) below does not free the records t has just taken
    // over.
    fresh.serverCount = fresh.setCount = 0;
    // A file without a control entry leaves the old one and its status in place.
    if (fresh.control) {
      replaceControl(t, fresh.control);
      fresh.control = nullptr;
      t.controlStatus = fresh.controlStatus;
      t.status = TOP_OK;
    }
    t.fileTime = fresh.fileTime;
    // The new list may be shorter: a cursor of 7 over 3 servers becomes 3, the end of the list.
    if (t.serverCursor > t.serverCount) t.serverCursor = t.serverCount;
    if (t.setCursor > t.setCount) t.setCursor = t.setCount;
  }
  destruct(fresh);
  std::printf("\n %s is being refreshed ... rc = %d", name, rc);
  std::fflush(stdout);
  return rc;
}

int save(TOPOLOGYDATA &t, const char *file) {
  if (!file || !*file) return TOP_ERR_WRITE;
  // A read-only file or a directory is not replaced: refuse before writing anything.
  FILESTATUS3 fs;
  bool exists = TxQueryPathInfo(file, FIL_STANDARD, &fs, sizeof fs) == NO_ERROR;
  if (exists && (fs.attrFile & (FILE_READONLY | FILE_DIRECTORY))) return TOP_ERR_WRITE;

  // Write a new file beside the old one and put it in place only when it is complete, in
  // one step: the name always holds either the old file or the new one.
  const std::string fresh = std::string(file) + "~new";
  // Clears away what an interrupted save may have left under this name.
  TxDelete(fresh.c_str());
  FILE *f = TxFopen(fresh.c_str(), "w");
  if (!f) return TOP_ERR_WRITE;
  bool ok = writeTopology(f, t);
  // The error flag must be read before fclose, after which f is no longer valid.
  ok = !std::ferror(f) && ok;
  // fclose comes first in the expression so that it runs even after a failure. It also writes out
  // the buffer, so a full disk may show only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || TxReplaceFile(fresh.c_str(), file) != NO_ERROR) {
    TxDelete(fresh.c_str());
    return TOP_ERR_WRITE;
  }
  return TOP_OK;
}

// Stores a copy, so the caller keeps s. Returns 1 when added and 0 otherwise, not a TOP_ code.
int addServer(TOPOLOGYDATA &t, const SERVENTRY *s) {
  int n = serverCount(t);
  if (!s || n >= TOP_MAX_SERVERS) return 0;
  SERVENTRY *rec = newServer();
  if (!rec) return 0;
  if (!copyServer(s, rec)) {
    freeServer(rec);
    return 0;
  }
  t.servers[n] = rec;
  t.serverCount = n + 1;
  return 1;
}

int addServSet(TOPOLOGYDATA &t, const SERVSETENTRY *s) {
  int n = setCount(t);
  if (!s || n >= TOP_MAX_SETS) return 0;
  SERVSETENTRY *rec = newServSet();
  if (!rec) return 0;
  if (!copyServSet(s, rec)) {
    freeServSet(rec);
    return 0;
  }
  t.sets[n] = rec;
  t.setCount = n + 1;
  return 1;
}

int addCtl(TOPOLOGYDATA &t, const CTLENTRY *c) {
  if (!c) return TOP_OK;
  CTLENTRY *rec = newCtl();
  // Up to here t is untouched, so a failure keeps the old control entry; freeCtl accepts the null
  // of a failed newCtl.
  if (!rec || !copyCtl(c, rec)) {
    freeCtl(rec);
    return TOP_ERR_WRITE;
  }
  replaceControl(t, rec);
  return TOP_OK;
}

// The cursor is the index to look at next. With matches at 1 and 3 of five servers, the calls give
// 1 (cursor 2), 3 (cursor 4), then 0 (cursor 5). There is no refresh here, so a walk begun by
// findFirstServer stays on one list.
int findNextServer(TOPOLOGYDATA &t, SERVENTRY *out, NETTYPE type) {
  int n = serverCount(t);
  int i = clampCount(t.serverCursor, n);
  for (; i < n; ++i) {
    const SERVENTRY *s = t.servers[i];
    if (s && NetIncludes(s->type, type)) {
      copyServer(s, out);
      t.serverCursor = i + 1;
      return 1;
    }
  }
  t.serverCursor = n;
  return 0;
}

int findFirstServer(TOPOLOGYDATA &t, SERVENTRY *out, NETTYPE type) {
  t.serverCursor = 0;
  int rc = refresh(t);
  return findNextServer(t, out, type) ? 1 : rc;
}

// Returns 1 on a hit, otherwise the code of the refresh. The name is upper-cased in the caller's
// buffer.
int findServer(TOPOLOGYDATA &t, SERVENTRY *out, char *name) {
  t.serverCursor = 0;
  int rc = refresh(t);
  if (!name) return rc;
  upperInPlace(name);
  for (int i = 0, n = serverCount(t); i < n; ++i) {
    const SERVENTRY *s = t.servers[i];
    if (s && s->nick && upper(s->nick) == name) {
      // The cursor stays on the hit, not behind it, so a following findNextServer looks at this
      // server first.
      t.serverCursor = i;
      copyServer(s, out);
      return 1;
    }
  }
  return rc;
}

int findServSet(TOPOLOGYDATA &t, SERVSETENTRY *out, char *name) {
  t.setCursor = 0;
  int rc = refresh(t);
  if (!name) return rc;
  upperInPlace(name);
  for (int i = 0, n = setCount(t); i < n; ++i) {
    const SERVSETENTRY *s = t.sets[i];
    if (s && s->nick && upper(s->nick) == name) {
      t.setCursor = i;
      copyServSet(s, out);
      return 1;
    }
  }
  return rc;
}

// The caller owns the result and frees it with freeServSet. No match gives an empty record; null
// means only that there was no memory. A set named by the server itself goes before any list that
// mentions it.
SERVSETENTRY *querySet(TOPOLOGYDATA &t, const SERVENTRY *server) {
  int rc = refresh(t);
  SERVSETENTRY *set = newServSet();
  if (!set || !server) return set;
  if (server->indomain && *server->indomain) {
    char name[SERV_INDOMAIN_LEN];
    // findServSet upper-cases the name in place, and the server is const.
    putText(name, sizeof name, server->indomain);
    findServSet(t, set, name);
  } else if (rc == TOP_OK && server->nick && *server->nick) {
    // An empty name would be found in every list.
    for (int i = 0, n = setCount(t); i < n; ++i) {
      const SERVSETENTRY *s = t.sets[i];
      // Matches any part of the list, with its case: SRV1 is found in "SRV10 SRV2". The first such
      // set in file order is taken.
      if (s && s->servers && std::strstr(s->servers, server->nick)) {
        copyServSet(s, set);
        break;
      }
    }
  }
  return set;
}

// Writes the nicks of the matching servers, each followed by a blank, as in "A1 A2 ". The length
// of out is not passed, so it must have room for up to SERV_NICK_LEN characters per matching slot
// and a closing NUL.
int expandPool(TOPOLOGYDATA &t, const char *pool, char *out) {
  refresh(t);
  if (!out) return TOP_NO_MATCH;
  *out = '\0';
  // Empty pool slots are empty names: an empty pool matches no server.
  if (!pool || !*pool) return TOP_NO_MATCH;
  size_t len = 0;
  for (int i = 0, n = serverCount(t); i < n; ++i) {
    const SERVENTRY *s = t.servers[i];
    if (!s) continue;
    for (const CHAR *p : s->pool) {
      // The comparison is exact, case included. The loop goes on after a hit, so a server with the
      // pool in two slots is named twice.
      if (!p || std::strcmp(p, pool) != 0) continue;
      size_t k = s->nick ? strnlen(s->nick, SERV_NICK_LEN - 1) : 0;
      if (k) std::memcpy(out + len, s->nick, k);
      len += k;
      out[len++] = ' ';
      out[len] = '\0';
    }
  }
  return len ? TOP_OK : TOP_NO_MATCH;
}

}  // namespace netmap2
