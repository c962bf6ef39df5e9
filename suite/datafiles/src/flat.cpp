// The servers file as flat arrays of records, through topology objects this library
// reserves itself, and the symmetric network-type comparison.
#include <cstring>
#include <string>

#include "datakit_impl.hpp"
#include "netmap2.h"

using namespace datakit;

namespace {

// A topology object in storage of our own for the length of one call: constructed and
// destroyed through the topology library, the storage never handed to it to release.
class Scoped {
 public:
  Scoped() {
    std::memset(storage_, 0, sizeof storage_);
    obj_ = Topology_Construct(reinterpret_cast<Topology *>(storage_));
  }
  ~Scoped() {
    if (obj_) Topology_Destruct(obj_, 0);
  }
  Scoped(const Scoped &) = delete;
  Scoped &operator=(const Scoped &) = delete;
  Topology *get() const { return obj_; }
  // The members the data-file library reads directly.
  const TOPOLOGYDATA &data() const { return *reinterpret_cast<const TOPOLOGYDATA *>(storage_); }

 private:
  alignas(TOPOLOGYDATA) unsigned char storage_[sizeof(TOPOLOGYDATA)];
  Topology *obj_ = nullptr;
};

std::string serversFile(const CHAR *base) { return std::string(base ? base : "") + "\\LOCAL\\COMPLEX\\SERVERS.KLP"; }

ULONG bounded(ULONG n, ULONG max) { return n < max ? n : max; }

}  // namespace

extern "C" {

SERVENTRY *SERV_INIT(void) {
  Scoped t;
  return t.get() ? Topology_NewServer(t.get()) : nullptr;
}

SERVSETENTRY *DOM_INIT(void) {
  Scoped t;
  return t.get() ? Topology_NewServSet(t.get()) : nullptr;
}

SHORT SERV_FREE(SERVENTRY *server) {
  if (!server) return 0;
  Scoped t;
  if (t.get()) Topology_FreeServer(t.get(), server);
  return 0;
}

SHORT DOM_FREE(SERVSETENTRY *set) {
  if (!set) return 0;
  Scoped t;
  if (t.get()) Topology_FreeServSet(t.get(), set);
  return 0;
}

SHORT CTL_FREE(CTLENTRY *control) {
  if (!control) return 0;
  Scoped t;
  if (t.get()) Topology_FreeCtlInfo(t.get(), control);
  return 0;
}

SHORT FREETOPOLOGY(SERVENTRY **servers, ULONG serverCount, SERVSETENTRY **sets, ULONG setCount, CTLENTRY *control) {
  Scoped t;
  if (!t.get()) return 0;
  for (ULONG i = 0; servers && i < bounded(serverCount, TOP_MAX_SERVERS); ++i) {
    if (servers[i]) Topology_FreeServer(t.get(), servers[i]);
    servers[i] = nullptr;
  }
  for (ULONG i = 0; sets && i < bounded(setCount, TOP_MAX_SETS); ++i) {
    if (sets[i]) Topology_FreeServSet(t.get(), sets[i]);
    sets[i] = nullptr;
  }
  if (control) Topology_FreeCtlInfo(t.get(), control);
  return 0;
}

SHORT LOADTOPOLOGY(SERVENTRY **servers, ULONG *serverCount, SERVSETENTRY **sets, ULONG *setCount, CTLENTRY **control,
                   const CHAR *base) {
  Scoped t;
  if (serverCount) *serverCount = 0;
  if (setCount) *setCount = 0;
  if (control) *control = nullptr;
  if (!t.get()) return DK_TOPOLOGY_FAILED;
  Topology *obj = t.get();
  const TOPOLOGYDATA &d = t.data();

  // A file with more servers or sets than the arrays hold is refused as a whole: handing
  // out part of it would let a later save drop the rest from the file.
  int rc = Topology_Load(obj, serversFile(base).c_str());
  bool ok = rc == TOP_OK && servers && sets && serverCount && setCount && d.setCount >= 0 &&
            d.setCount <= TOP_MAX_SETS && d.serverCount >= 0 && d.serverCount <= TOP_MAX_SERVERS;

  ULONG nSets = 0, nServers = 0;
  for (LONG i = 0; ok && i < d.setCount; ++i) {
    SERVSETENTRY *rec = Topology_NewServSet(obj);
    if (!rec || !Topology_CopyServerSet(obj, d.sets[i], rec)) {
      if (rec) Topology_FreeServSet(obj, rec);
      ok = false;
      break;
    }
    // The set's domain server belongs in its server list.
    if (STRCMPBLANK(rec->dserver) && !ISWORD(rec->servers, rec->dserver)) ADDWORD(rec->servers, rec->dserver);
    sets[nSets++] = rec;
  }
  for (LONG i = 0; ok && i < d.serverCount; ++i) {
    SERVENTRY *rec = Topology_NewServer(obj);
    if (!rec || !Topology_CopyServer(obj, d.servers[i], rec)) {
      if (rec) Topology_FreeServer(obj, rec);
      ok = false;
      break;
    }
    servers[nServers++] = rec;
  }
  if (!ok) {
    for (ULONG i = 0; i < nSets; ++i) {
      Topology_FreeServSet(obj, sets[i]);
      sets[i] = nullptr;
    }
    for (ULONG i = 0; i < nServers; ++i) {
      Topology_FreeServer(obj, servers[i]);
      servers[i] = nullptr;
    }
    nSets = nServers = 0;
  }

  CTLENTRY *ctl = Topology_NewCtlInfo(obj);
  if (ok && ctl && d.status == TOP_OK && d.control) {
    const CTLENTRY &from = *d.control;
    const std::pair<CHAR *, const CHAR *> texts[] = {{ctl->tz, from.tz},           {ctl->logsnet, from.logsnet},
                                                     {ctl->logstcp, from.logstcp}, {ctl->logsnw, from.logsnw},
                                                     {ctl->admlogs, from.admlogs}, {ctl->invlan, from.invlan},
                                                     {ctl->invtcp, from.invtcp}};
    for (auto [to, src] : texts) putField(to, CTL_TEXT_LEN, field(src, CTL_TEXT_LEN));
    ctl->savepw = from.savepw;
  }
  if (control)
    *control = ctl;
  else if (ctl)
    Topology_FreeCtlInfo(obj, ctl);
  if (serverCount) *serverCount = nServers;
  if (setCount) *setCount = nSets;
  return ok ? DK_OK : DK_TOPOLOGY_FAILED;
}

SHORT SAVETOPOLOGY(SERVENTRY **servers, ULONG serverCount, SERVSETENTRY **sets, ULONG setCount, CTLENTRY *control,
                   const CHAR *base) {
  SHORT rc = DK_TOPOLOGY_FAILED;
  {
    Scoped t;
    Topology *obj = t.get();
    // Counts above what the object holds would be cut silently: save nothing then.
    bool ok = obj && serverCount <= TOP_MAX_SERVERS && setCount <= TOP_MAX_SETS;
    for (ULONG i = 0; ok && sets && i < setCount; ++i)
      if (sets[i] && !Topology_AddServerSet(obj, sets[i])) ok = false;
    for (ULONG i = 0; ok && servers && i < serverCount; ++i)
      if (servers[i] && !Topology_AddServer(obj, servers[i])) ok = false;
    if (ok && control && Topology_AddCtlInfo(obj, control) != TOP_OK) ok = false;
    if (ok) rc = Topology_Save(obj, serversFile(base).c_str()) == TOP_OK ? DK_OK : DK_TOPOLOGY_FAILED;
  }
  // The caller's records are gone afterwards, whatever the result.
  FREETOPOLOGY(servers, serverCount, sets, setCount, control);
  return rc;
}

LONG NETCMP(NETTYPE a, NETTYPE b) {
  if (a == b || a == NET_ANY || b == NET_ANY || a == NET_ALL || b == NET_ALL) return 1;
  if (a > NET_ALL || b > NET_ALL) return 0;
  return (NetTypeBits(a) & NetTypeBits(b)) ? 1 : 0;
}

}  // extern "C"
