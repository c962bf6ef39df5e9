// Servers files: load; save what was read and load again, which must give the same servers,
// sets and control entry, but for what the file form changes by design: a set's type
// becomes the type of its last list line written, a server's type follows the addresses it
// has, empty pools are not written, and the control entry is written complete.
#include <string>

#include "fuzzkit.hpp"
#include "netmap2.h"

namespace {

std::string text(const char *t) { return t ? t : "(null)"; }

template <typename Rec>
std::string extras(const Rec &r) {
  std::string out = "#" + text(r.tagCount);
  int n = std::atoi(r.tagCount);
  for (int i = 0; i < n && i < TOP_MAX_EXTRA_TAGS; ++i) out += "|" + text(r.tagName[i]) + "=" + text(r.tagValue[i]);
  return out;
}

template <size_t N>
std::string pools(CHAR *const (&p)[N]) {
  std::string out;
  for (const CHAR *q : p)
    if (q && *q) out += "|" + text(q);
  return out;
}

// The type a set reads back with: that of the last list line the writer gives it.
NETTYPE setTypeAfterSave(NETTYPE t) {
  NETTYPE last = NET_ANY;
  for (NETTYPE k : {NET_NETBIOS, NET_NFS, NET_NETWARE})
    if (NetIncludes(t, k)) last = k;
  return last;
}

// A server's type is the union of the networks of the addresses it has.
NETTYPE serverTypeAfterSave(const SERVENTRY &s) {
  NETTYPE t = NET_ANY;
  if (*s.id) t = NetUnion(t, NET_NETBIOS);
  if (*s.nfs) t = NetUnion(t, NET_NFS);
  if (*s.nwid) t = NetUnion(t, NET_NETWARE);
  return t;
}

std::string picture(const Topology &t, bool asRead) {
  std::string out;
  for (LONG i = 0; i < t.serverCount; ++i) {
    const SERVENTRY &s = *t.servers[i];
    NETTYPE type = asRead ? serverTypeAfterSave(s) : s.type;
    out += "server " + text(s.nick) + "|" + text(s.id) + "|" + text(s.nfs) + "|" + text(s.nwid) + "|" + text(s.source) +
           "|" + text(s.target) + "|" + text(s.mbprofile) + "|" + text(s.indomain) + pools(s.pool) + extras(s) +
           " type " + std::to_string(type) + "\n";
  }
  for (LONG i = 0; i < t.setCount; ++i) {
    const SERVSETENTRY &s = *t.sets[i];
    NETTYPE type = asRead ? setTypeAfterSave(s.type) : s.type;
    out += "set " + text(s.nick) + "|" + text(s.dserver) + "|" + text(s.site) + "|" + text(s.twin) + "|" +
           text(s.servers) + pools(s.pool) + extras(s) + " type " + std::to_string(type) + "\n";
  }
  if (t.control) {
    const CTLENTRY &c = *t.control;
    out += "control " + text(c.tz) + "|" + text(c.logsnet) + "|" + text(c.logstcp) + "|" + text(c.logsnw) + "|" +
           text(c.invlan) + "|" + text(c.invtcp) + "|" + text(c.admlogs) + "|" + (c.savepw ? "yes" : "no") + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tvxfuzz::put("C:\\SERVERS.KLP", data, size);
  Topology first;
  int rc = first.Load("C:\\SERVERS.KLP");
  tvxfuzz::check(rc == TOP_OK || rc == TOP_ERR_FULL, "load failed: " + std::to_string(rc));
  tvxfuzz::check(first.Save("C:\\OUT.KLP") == TOP_OK, "save failed");
  Topology second;
  tvxfuzz::check(second.Load("C:\\OUT.KLP") == TOP_OK, "a saved file does not load");
  const std::string was = picture(first, true), is = picture(second, false);
  tvxfuzz::check(was == is, "saving and loading changed the servers file:\n" + was + "----\n" + is);
  if (first.control) tvxfuzz::check(second.controlStatus == 0, "the control entry reads back incomplete");
  return 0;
}
