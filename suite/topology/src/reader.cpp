// Reader of the servers file: lines, tag lines, entries and the records they fill.
#include <cstdlib>
#include <cstring>

#include "netmap2_impl.hpp"

namespace netmap2 {

// Takes exactly one line off the stream per call, whatever its length, and hands it back without
// its line feed. An empty line is a true result with an empty text; a last line without a line
// feed is still delivered.
bool readLine(FILE *f, std::string &line) {
  // One more than a kept line holds, so a line of exactly kMaxLine characters still brings
  // its line feed along.
  char buf[kMaxLine + 2];
  if (!std::fgets(buf, sizeof buf, f)) return false;  // also a read fault: the file ends there
  size_t n = std::strlen(buf);
  if (n && buf[n - 1] == '\n') {
    buf[--n] = '\0';
  } else if (n == sizeof buf - 1) {
    // Too long: keep the first kMaxLine characters and drop the rest of the line.
    n = kMaxLine;
    // Without this the next call would return the tail of the long line as a line of its own.
    for (int c = std::getc(f); c != EOF && c != '\n'; c = std::getc(f)) {}
  }
  line.assign(buf, n);
  return true;
}

// The marks count only at the very start of the line: a '*' after a blank or TAB does not make the
// line skipped.
bool isSkipped(const std::string &line) {
  return line.empty() || line[0] == '*' || (line.size() >= 2 && line[0] == '.' && line[1] == '*');
}

// Splits ":TAG.value" after optional blanks and TABs. The tag keeps its case, so the callers
// compare it through upper(). On false, out is left as it was.
bool isTagLine(const std::string &line, Line &out) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != ':') return false;
  // Only the first dot divides, so a value may hold dots itself: ":SOURCE.C:\A.B" gives the tag
  // SOURCE and the value "C:\A.B".
  size_t dot = line.find('.', i + 1);
  if (dot == std::string::npos) {
    out.tag = line.substr(i + 1);
    // A Line used before would otherwise keep the value of its previous tag.
    out.value.clear();
  } else {
    out.tag = line.substr(i + 1, dot - i - 1);
    out.value = line.substr(dot + 1);
  }
  return true;
}

// Decides which record load builds from the entry. SERVER outranks DOMAIN in whatever order the
// TYPE lines come, and either outranks the name, which is compared with its case: "!Control" is no
// control entry.
Kind entryKind(const Entry &e) {
  bool server = false, set = false;
  for (const auto &l : e.lines) {
    if (upper(l.tag) != "TYPE") continue;
    std::string v = upper(l.value);
    if (v == "SERVER") server = true;
    if (v == "DOMAIN") set = true;
  }
  if (server) return Kind::Server;
  if (set) return Kind::ServSet;
  if (e.name == "!CONTROL") return Kind::Control;
  return Kind::None;
}

namespace {

// Puts an unknown tag into the record's next extra slot while there is one.
template <typename Rec>
void addExtra(Rec *r, const std::string &tagUpper, const std::string &value) {
  // The count read here is already capped, so below the limit it is a valid index. The slot must
  // still be null, as newServer and newServSet leave it, because its pointers are overwritten
  // without being freed.
  int n = tagCount(r->tagCount);
  if (n >= TOP_MAX_EXTRA_TAGS) return;
  r->tagName[n] = static_cast<CHAR *>(std::calloc(TOP_EXTRA_NAME_LEN, 1));
  r->tagValue[n] = static_cast<CHAR *>(std::calloc(TOP_EXTRA_VALUE_LEN, 1));
  // Half a pair is given back and the count stays, so a counted slot has both its buffers.
  if (!r->tagName[n] || !r->tagValue[n]) {
    std::free(r->tagName[n]);
    std::free(r->tagValue[n]);
    r->tagName[n] = r->tagValue[n] = nullptr;
    return;
  }
  putText(r->tagName[n], TOP_EXTRA_NAME_LEN, tagUpper);
  putText(r->tagValue[n], TOP_EXTRA_VALUE_LEN, value);
  // Raised last, when both texts are in place.
  setTagCount(r->tagCount, n + 1);
}

}  // namespace

// Expects a record fresh from newServer. The entry name serves as nick until a NICK line replaces
// it, and where a single-valued tag is repeated the last line wins.
void fillServer(SERVENTRY *s, const Entry &e) {
  putText(s->nick, SERV_NICK_LEN, e.name);
  s->type = NET_ANY;
  int pools = 0;
  for (const auto &l : e.lines) {
    std::string tag = upper(l.tag);
    const std::string &v = l.value;
    if (tag == "NICK") {
      putText(s->nick, SERV_NICK_LEN, v);
    } else if (tag == "ID") {
      putText(s->id, SERV_ID_LEN, v);
      // The presence of the tag counts, not its value. Types add up: an entry with ID and NFS
      // lines ends as the union of NET_NETBIOS and NET_NFS.
      s->type = NetUnion(s->type, NET_NETBIOS);
    } else if (tag == "NFS") {
      putText(s->nfs, SERV_NFS_LEN, v);
      s->type = NetUnion(s->type, NET_NFS);
    } else if (tag == "NWID") {
      putText(s->nwid, SERV_NWID_LEN, v);
      s->type = NetUnion(s->type, NET_NETWARE);
    } else if (tag == "SOURCE") {
      putText(s->source, SERV_SOURCE_LEN, v);
    } else if (tag == "TARGET") {
      putText(s->target, SERV_TARGET_LEN, v);
    } else if (tag == "MBPROFILE") {
      putText(s->mbprofile, SERV_MBPROFILE_LEN, v);
    } else if (tag == "INSET" || tag == "INDOMAIN") {
      putText(s->indomain, SERV_INDOMAIN_LEN, v);
    } else if (tag == "POOL") {
      // Pools fill the slots in file order; those beyond SERV_POOLS are dropped and do not become
      // extra tags.
      if (pools < SERV_POOLS) putText(s->pool[pools++], SERV_POOL_LEN, v);
    } else if (tag != "TYPE") {
      // TYPE is kept out of the extras because writeServer writes that line itself; as an extra it
      // would be written twice.
      addExtra(s, tag, v);
    }
  }
}

// Unlike a server, a set has one list and one type. With several list lines the last one decides
// both: SERVERS followed by NWSERVERS leaves the second list and NET_NETWARE.
void fillServSet(SERVSETENTRY *s, const Entry &e) {
  putText(s->nick, SET_NICK_LEN, e.name);
  s->type = NET_ANY;
  int pools = 0;
  for (const auto &l : e.lines) {
    std::string tag = upper(l.tag);
    const std::string &v = l.value;
    NETTYPE listType = NET_ANY;
    if (tag == "SERVERS")
      listType = NET_NETBIOS;
    else if (tag == "NFSSERVERS" || tag == "NSERVERS")
      listType = NET_NFS;
    else if (tag == "NWSERVERS")
      listType = NET_NETWARE;
    // NET_ANY doubles as the mark for a tag that is no server list.
    if (listType != NET_ANY) {
      putText(s->servers, SET_SERVERS_LEN, v);
      s->type = listType;
    } else if (tag == "NICK") {
      putText(s->nick, SET_NICK_LEN, v);
    } else if (tag == "DSERVER") {
      putText(s->dserver, SET_DSERVER_LEN, v);
    } else if (tag == "SITE") {
      putText(s->site, SET_SITE_LEN, v);
    } else if (tag == "TWIN") {
      putText(s->twin, SET_TWIN_LEN, v);
    } else if (tag == "POOL" || tag == "GROUP") {
      if (pools < SET_POOLS) putText(s->pool[pools++], SET_POOL_LEN, v);
    } else if (tag != "TYPE") {
      addExtra(s, tag, v);
    }
  }
}

// True only when a SAVEPW line was met; load turns that into controlStatus. Unknown tags are
// ignored, as a control entry has no slots for extras.
bool fillCtl(CTLENTRY *c, const Entry &e) {
  bool complete = false;
  for (const auto &l : e.lines) {
    std::string tag = upper(l.tag);
    const std::string &v = l.value;
    CHAR *dst = nullptr;
    // clang-format off
    if (tag == "TZ") dst = c->tz;
    else if (tag == "LOGSNET" || tag == "LOGS") dst = c->logsnet;
    else if (tag == "LOGSTCP") dst = c->logstcp;
    else if (tag == "LOGSNW") dst = c->logsnw;
    else if (tag == "ADMLOGS") dst = c->admlogs;
    else if (tag == "INVLAN") dst = c->invlan;
    else if (tag == "INVTCP") dst = c->invtcp;
    // clang-format on
    if (dst) {
      putText(dst, CTL_TEXT_LEN, v);
    } else if (tag == "SAVEPW") {
      // Only "no", in any case, gives 0. Every other value, an empty one included, gives 1, which
      // is also the default of newCtl.
      c->savepw = upper(v) == "NO" ? 0 : 1;
      complete = true;
    }
  }
  return complete;
}

}  // namespace netmap2
