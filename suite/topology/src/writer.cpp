// Writer of the servers file: one tag per line, every line but the NICK lines indented
// with a TAB, an empty first line and a final line feed.
#include <cstring>
#include <string>

#include "netmap2_impl.hpp"

namespace netmap2 {

namespace {

class Writer {
 public:
  explicit Writer(FILE *f) : f_(f) {}
  bool ok() const { return ok_; }

  // "\n\t:TAG.value" (indent false: "\n:TAG.value"). A line feed inside a value would start
  // a line of its own in the file, so it is written as a blank. A CR stays: the text mode
  // writes every line feed as CR LF, and reading takes only such a pair as a line end, so a
  // CR of the value, even its last character, reads back as it was.
  void tag(const char *name, const char *value, bool indent = true) {
    std::string line = indent ? "\n\t:" : "\n:";
    append(line, name);
    line += '.';
    append(line, value);
    put(line);
  }
  void tagIfSet(const char *name, const char *value) {
    if (value && *value) tag(name, value);
  }
  template <typename Rec>
  void extras(const Rec *r) {
    int n = tagCount(r->tagCount);
    for (int i = 0; i < n; ++i) tag(r->tagName[i] ? r->tagName[i] : "", r->tagValue[i]);
  }
  void put(const std::string &s) {
    if (ok_ && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) ok_ = false;
  }

 private:
  static void append(std::string &line, const char *text) {
    for (; text && *text; ++text) line += *text == '\n' ? ' ' : *text;
  }
  FILE *f_;
  bool ok_ = true;
};

void writeServer(Writer &w, const SERVENTRY *s) {
  w.tag("NICK", s->nick, false);
  w.tag("TYPE", "SERVER");
  w.tagIfSet("ID", s->id);
  w.tagIfSet("NFS", s->nfs);
  w.tagIfSet("NWID", s->nwid);
  w.tagIfSet("SOURCE", s->source);
  w.tagIfSet("TARGET", s->target);
  w.tagIfSet("MBPROFILE", s->mbprofile);
  w.tagIfSet("INDOMAIN", s->indomain);
  for (const CHAR *p : s->pool) w.tagIfSet("POOL", p);
  w.extras(s);
}

void writeServSet(Writer &w, const SERVSETENTRY *s) {
  w.tag("NICK", s->nick, false);
  w.tag("TYPE", "DOMAIN");
  w.tag("DSERVER", s->dserver);
  w.tagIfSet("SITE", s->site);
  if (NetIncludes(s->type, NET_NETBIOS)) w.tag("SERVERS", s->servers);
  if (NetIncludes(s->type, NET_NFS)) w.tag("NSERVERS", s->servers);
  if (NetIncludes(s->type, NET_NETWARE)) w.tag("NWSERVERS", s->servers);
  w.tagIfSet("TWIN", s->twin);
  for (const CHAR *p : s->pool) w.tagIfSet("POOL", p);
  w.extras(s);
}

void writeCtl(Writer &w, const CTLENTRY *c) {
  w.tag("NICK", "!CONTROL", false);
  w.tagIfSet("TZ", c->tz);
  w.tagIfSet("LOGSNET", c->logsnet);
  w.tagIfSet("LOGSTCP", c->logstcp);
  w.tagIfSet("LOGSNW", c->logsnw);
  w.tagIfSet("ADMLOGS", c->admlogs);
  w.tagIfSet("INVLAN", c->invlan);
  w.tagIfSet("INVTCP", c->invtcp);
  w.tag("SAVEPW", c->savepw ? "yes" : "no");
}

}  // namespace

bool writeTopology(FILE *f, const TOPOLOGYDATA &t) {
  Writer w(f);
  int servers = serverCount(t), sets = setCount(t);
  for (int i = 0; i < servers; ++i)
    if (t.servers[i]) writeServer(w, t.servers[i]);
  for (int i = 0; i < sets; ++i)
    if (t.sets[i]) writeServSet(w, t.sets[i]);
  if (t.control) writeCtl(w, t.control);
  w.put("\n");
  return w.ok();
}

}  // namespace netmap2
