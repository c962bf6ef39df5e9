// Exports: the C interface, which answers one question from a temporary object, and the
// members of Topology as C functions that take the object first.
#include <cstdlib>
#include <cstring>

#include "netmap2.h"
#include "netmap2_impl.hpp"

using namespace netmap2;

namespace {

// Callers test self for null first, because the result is dereferenced at once.
TOPOLOGYDATA *data(Topology *self) { return static_cast<TOPOLOGYDATA *>(self); }

// A load that yielded records: the file was read (perhaps only up to the object's limits).
bool loaded(int rc) { return rc == TOP_OK || rc == TOP_ERR_FULL; }

// A topology object for the length of one call.
struct Scoped {
  // Destroyed on every return path of the function that holds it, so whatever is handed to the
  // caller must be a separate record or copied text, never a pointer into t.
  TOPOLOGYDATA t;
  Scoped() { construct(t); }
  ~Scoped() { destruct(t); }
  Scoped(const Scoped &) = delete;
  Scoped &operator=(const Scoped &) = delete;
};

}  // namespace

extern "C" {

// ---- C interface ----

SERVSETENTRY *TopGetServSetInfo(const char *file, char *name) {
  Scoped o;
  if (!loaded(load(o.t, file))) return nullptr;
  SERVSETENTRY *set = newServSet();
  // Only a result of 1 counts as found. Otherwise the unused record is released here, and the
  // caller gets null with nothing to free.
  if (set && findServSet(o.t, set, name) != 1) {
    freeServSet(set);
    set = nullptr;
  }
  return set;
}

CTLENTRY *TopGetCtlInfo(const char *file, int *code) {
  Scoped o;
  int rc = load(o.t, file);
  CTLENTRY *c = nullptr;
  if (!loaded(rc)) {
    // rc is the load's code
  } else if (!o.t.control) {
    // A file that loads but has no control entry gives the same code as one that can't be opened,
    // so the code alone doesn't tell the two apart.
    rc = TOP_ERR_OPEN;
  } else if (o.t.controlStatus != TOP_OK) {
    rc = TOP_CTL_INCOMPLETE;
  } else {
    // The entry in o.t goes away with o, so the caller gets a copy, to be released with
    // FreeCtlInfo.
    c = newCtl();
    if (c && copyCtl(o.t.control, c)) {
      rc = TOP_OK;
    } else {
      freeCtl(c);
      c = nullptr;
      // A failed allocation or copy is reported with the same code as a missing SAVEPW line.
      rc = TOP_CTL_INCOMPLETE;
    }
  }
  // Set on success and failure alike; callers that don't need the code may pass null.
  if (code) *code = rc;
  return c;
}

int TopGetRelationship(const char *file, char *serverA, char *serverB, int *relation) {
  Scoped o;
  if (!loaded(load(o.t, file))) return TOP_NO_RECORD;
  SERVENTRY *a = newServer();
  SERVENTRY *b = newServer();
  int result = TOP_NO_RECORD;
  if (a && b) {
    result = TOP_UNKNOWN_SERVER;
    // Both searches must come before the strcmp below: they upper-case the names in place, so
    // "srv1" and "SRV1" compare equal and give TOP_REL_SAME_SERVER. When serverA is unknown,
    // serverB is not searched for and keeps its case.
    if (findServer(o.t, a, serverA) == 1 && findServer(o.t, b, serverB) == 1) {
      int rel;
      result = TOP_OK;
      if (std::strcmp(serverA, serverB) == 0) {
        rel = TOP_REL_SAME_SERVER;
      } else {
        // From here the tests run from the closest relation to the loosest, and the first match
        // wins: same set, then twin sets, then the site. Twin sets on one site are therefore
        // reported as twins. It is enough that one of the two sets names the other as its twin.
        SERVSETENTRY *sa = querySet(o.t, a);
        SERVSETENTRY *sb = querySet(o.t, b);
        if (!sa || !sb) {
          result = TOP_NO_RECORD;
          rel = 0;
        } else if (std::strcmp(sa->nick, sb->nick) == 0) {
          rel = TOP_REL_SAME_SET;
        } else if ((*sb->nick && std::strstr(sa->twin, sb->nick)) || (*sa->nick && std::strstr(sb->twin, sa->nick))) {
          // An empty set name (a server in no set) is no twin of anything.
          rel = TOP_REL_TWIN_SETS;
        } else if (std::strcmp(sa->site, sb->site) != 0) {
          rel = TOP_REL_OTHER_SITE;
        } else {
          rel = TOP_REL_SAME_SITE;
        }
        // querySet hands over records that belong to this function, so both are released whichever
        // branch was taken, also when only one was obtained.
        freeServSet(sa);
        freeServSet(sb);
      }
      // On any result other than TOP_OK the caller's variable keeps its old value.
      if (result == TOP_OK && relation) *relation = rel;
    }
  }
  freeServer(a);
  freeServer(b);
  return result;
}

SERVENTRY *TopGetServerInfo(const char *file, char *name) {
  Scoped o;
  if (!loaded(load(o.t, file))) return nullptr;
  SERVENTRY *s = newServer();
  if (s && findServer(o.t, s, name) != 1) {
    freeServer(s);
    s = nullptr;
  }
  return s;
}

int TopExpandPool(const char *file, const char *pool, char *out) {
  if (!out) return TOP_NO_MATCH;
  *out = '\0';
  // out is already emptied at this point, so a failed load leaves an empty string and not stale
  // text.
  Scoped o;
  int rc = load(o.t, file);
  if (!loaded(rc)) return rc;
  return expandPool(o.t, pool, out);
}

int TopGetMySet(const char *file, char *setName, const char *server) {
  Scoped o;
  int rc = load(o.t, file);
  // A failed load returns before setName is touched; after a good load it is emptied first, so it
  // is empty when no set matches.
  if (!loaded(rc)) return rc;
  if (!setName) return TOP_NO_RECORD;
  *setName = '\0';
  // An empty server text would be found in every list.
  if (!server || !*server) return TOP_NO_RECORD;
  // Sets are tried in the order held, and the first whose list contains the text wins. The text is
  // matched as passed, without upper-casing.
  for (int i = 0, n = setCount(o.t); i < n; ++i) {
    const SERVSETENTRY *s = o.t.sets[i];
    if (s && s->servers && std::strstr(s->servers, server)) {
      // putText clears the rest of the buffer, so setName needs all SET_NICK_LEN bytes even for a
      // short name.
      putText(setName, SET_NICK_LEN, s->nick);
      return TOP_OK;
    }
  }
  return TOP_NO_RECORD;
}

void FreeServer(SERVENTRY *server) { freeServer(server); }
void FreeCtlInfo(CTLENTRY *control) { freeCtl(control); }
void FreeServSet(SERVSETENTRY *set) { freeServSet(set); }

// ---- Members ----

int Topology_Refresh(Topology *self) { return self ? refresh(*data(self)) : TOP_ERR_OPEN; }

Topology *Topology_Construct(Topology *storage) {
  // Storage comes from malloc because Topology_Destruct gives it back with free; the two must stay
  // paired.
  if (!storage) storage = static_cast<Topology *>(std::malloc(sizeof(TOPOLOGYDATA)));
  if (storage) construct(*data(storage));
  return storage;
}

void Topology_Destruct(Topology *self, ULONG deleteFlag) {
  if (!self) return;
  destruct(*data(self));
  // Only the low bit counts: 1 and 3 free the storage, 0 and 2 don't. The class destructor passes
  // 0, as its storage isn't from malloc here.
  if (deleteFlag & 1) std::free(self);
}

int Topology_Load(Topology *self, const char *file) { return self ? load(*data(self), file) : TOP_ERR_OPEN; }

int Topology_Save(Topology *self, const char *file) { return self ? save(*data(self), file) : TOP_ERR_WRITE; }

// The object is ignored, so a record isn't tied to the one it was requested from, and a null
// object works too.
SERVENTRY *Topology_NewServer(Topology *) { return newServer(); }
void Topology_FreeServer(Topology *, SERVENTRY *server) { freeServer(server); }
int Topology_AddServer(Topology *self, SERVENTRY *server) { return self ? addServer(*data(self), server) : 0; }
int Topology_CopyServer(Topology *, SERVENTRY *from, SERVENTRY *to) { return copyServer(from, to) ? 1 : 0; }

SERVSETENTRY *Topology_NewServSet(Topology *) { return newServSet(); }
void Topology_FreeServSet(Topology *, SERVSETENTRY *set) { freeServSet(set); }
int Topology_AddServerSet(Topology *self, SERVSETENTRY *set) { return self ? addServSet(*data(self), set) : 0; }
int Topology_CopyServerSet(Topology *, SERVSETENTRY *from, SERVSETENTRY *to) { return copyServSet(from, to) ? 1 : 0; }

CTLENTRY *Topology_NewCtlInfo(Topology *) { return newCtl(); }
void Topology_FreeCtlInfo(Topology *, CTLENTRY *control) { freeCtl(control); }
int Topology_AddCtlInfo(Topology *self, CTLENTRY *control) { return self ? addCtl(*data(self), control) : TOP_OK; }

int Topology_FindFirstServer(Topology *self, SERVENTRY *out, NETTYPE type) {
  return self ? findFirstServer(*data(self), out, type) : 0;
}
int Topology_FindNextServer(Topology *self, SERVENTRY *out, NETTYPE type) {
  return self ? findNextServer(*data(self), out, type) : 0;
}
int Topology_FindServer(Topology *self, SERVENTRY *out, char *name) {
  return self ? findServer(*data(self), out, name) : 0;
}
int Topology_FindServSet(Topology *self, SERVSETENTRY *out, char *name) {
  return self ? findServSet(*data(self), out, name) : 0;
}
int Topology_ExpandPool(Topology *self, const char *pool, char *out) {
  if (!self) {
    // Even without an object, out is left as a valid empty string.
    if (out) *out = '\0';
    return TOP_NO_MATCH;
  }
  return expandPool(*data(self), pool, out);
}
SERVSETENTRY *Topology_QuerySet(Topology *self, SERVENTRY *server) {
  // A null object still yields a new record, which the caller has to release like any other
  // result.
  return self ? querySet(*data(self), server) : newServSet();
}

}  // extern "C"
