// Server, server-set and control-entry records: each text a heap buffer of its own width.
#include <cstdlib>
#include <cstring>

#include "netmap2_impl.hpp"

namespace netmap2 {

namespace {

// Widths of the fixed text fields of a server, in member order.
struct ServField {
  // A pointer to member lets one loop make, copy or free a field in any record.
  CHAR *SERVENTRY::*member;
  size_t width;
};
// newServer, freeServer and copyServer all run over this table. A new text member must be added
// here with its width, or it stays null, is not copied and is not freed. The pools and extra tags
// are arrays and are handled apart.
const ServField kServFields[] = {
    {&SERVENTRY::nick, SERV_NICK_LEN},
    {&SERVENTRY::id, SERV_ID_LEN},
    {&SERVENTRY::nfs, SERV_NFS_LEN},
    {&SERVENTRY::nwid, SERV_NWID_LEN},
    {&SERVENTRY::source, SERV_SOURCE_LEN},
    {&SERVENTRY::target, SERV_TARGET_LEN},
    {&SERVENTRY::mbprofile, SERV_MBPROFILE_LEN},
    {&SERVENTRY::indomain, SERV_INDOMAIN_LEN},
    {&SERVENTRY::tagCount, TOP_COUNT_LEN},
};

struct SetField {
  CHAR *SERVSETENTRY::*member;
  size_t width;
};
// The same contract for newServSet, freeServSet and copyServSet; the pools and extras are again
// left to their own loops.
const SetField kSetFields[] = {
    {&SERVSETENTRY::nick, SET_NICK_LEN},       {&SERVSETENTRY::dserver, SET_DSERVER_LEN},
    {&SERVSETENTRY::site, SET_SITE_LEN},       {&SERVSETENTRY::twin, SET_TWIN_LEN},
    {&SERVSETENTRY::servers, SET_SERVERS_LEN}, {&SERVSETENTRY::text1, SET_TEXT_LEN},
    {&SERVSETENTRY::text2, SET_TEXT_LEN},      {&SERVSETENTRY::tagCount, TOP_COUNT_LEN},
};

// No widths here: each of these texts is CTL_TEXT_LEN wide.
CHAR *CTLENTRY::*const kCtlFields[] = {
    &CTLENTRY::tz,     &CTLENTRY::logsnet, &CTLENTRY::logstcp, &CTLENTRY::logsnw,
    &CTLENTRY::invlan, &CTLENTRY::invtcp,  &CTLENTRY::admlogs,
};

// Makes *slot a cleared buffer of the width when it is still null.
bool ensure(CHAR *&slot, size_t width) {
  // A buffer already there is kept with its contents and taken to have the full width, since its
  // real size cannot be asked for.
  if (!slot) slot = static_cast<CHAR *>(std::calloc(width, 1));
  return slot != nullptr;
}

// Nulling the slot makes a second release harmless and lets ensure fill it again.
void release(CHAR *&slot) {
  std::free(slot);
  slot = nullptr;
}

// Copies the extra tags of from (count text included) into to's slots, making buffers
// where needed and dropping to's extras beyond from's count.
template <typename Rec>
bool copyExtras(const Rec *from, Rec *to) {
  // The capped count keeps both loops inside the slot arrays, even when the count text holds a
  // larger number.
  int n = tagCount(from->tagCount);
  for (int i = 0; i < n; ++i) {
    if (!ensure(to->tagName[i], TOP_EXTRA_NAME_LEN) || !ensure(to->tagValue[i], TOP_EXTRA_VALUE_LEN)) return false;
    putText(to->tagName[i], TOP_EXTRA_NAME_LEN, from->tagName[i]);
    putText(to->tagValue[i], TOP_EXTRA_VALUE_LEN, from->tagValue[i]);
  }
  // Slots past the new count would otherwise keep texts of the record that was overwritten.
  for (int i = n; i < TOP_MAX_EXTRA_TAGS; ++i) {
    release(to->tagName[i]);
    release(to->tagValue[i]);
  }
  // Written from the number, not copied as text, so an empty count arrives as "0".
  setTagCount(to->tagCount, n);
  return true;
}

template <typename Rec>
void freeExtras(Rec *r) {
  // Every slot, not only those up to the count: a caller may have lowered the count.
  for (int i = 0; i < TOP_MAX_EXTRA_TAGS; ++i) {
    release(r->tagName[i]);
    release(r->tagValue[i]);
  }
}

}  // namespace

// The width includes the closing NUL: "SERVER" into a width of 4 gives "SER". The rest of the
// buffer is cleared, so nothing of a longer old text remains, and a null src empties the field.
// The source must not overlap the buffer.
void putText(char *buf, size_t width, const char *src) {
  if (!buf || width == 0) return;
  size_t n = src ? strnlen(src, width - 1) : 0;
  if (n) std::memcpy(buf, src, n);
  std::memset(buf + n, 0, width - n);
}

void putText(char *buf, size_t width, const std::string &src) {
  // The text up to an embedded NUL, as the C string it becomes.
  putText(buf, width, src.c_str());
}

// Reads the leading digits and stops at the first other character or at the width of the field, so
// the text need not be terminated. "1x" gives 1; null, an empty text or "x" gives 0.
int tagCount(const char *countText) {
  if (!countText) return 0;
  int n = 0;
  for (size_t i = 0; i < TOP_COUNT_LEN && countText[i] >= '0' && countText[i] <= '9'; ++i) {
    n = n * 10 + (countText[i] - '0');
    // Stopping at the limit keeps a long row of digits from overflowing n, and callers may use the
    // result as a loop bound over the slots.
    if (n > TOP_MAX_EXTRA_TAGS) return TOP_MAX_EXTRA_TAGS;
  }
  return n;
}

void setTagCount(char *countText, int n) {
  char buf[TOP_COUNT_LEN];
  std::snprintf(buf, sizeof buf, "%d", n);
  putText(countText, TOP_COUNT_LEN, buf);
}

// Changes only a to z, whatever the locale; letters beyond ASCII stay as they are and so must
// match exactly in a search.
std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Follows the same rule as upper(), which findServer and findServSet rely on when they compare the
// two results. The text must be writable; null is accepted.
void upperInPlace(char *s) {
  for (; s && *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// Gives a record with every fixed text and pool buffer present and empty, and the extra slots
// null. It is all or nothing: null means that nothing is left allocated. The caller frees the
// record with freeServer.
SERVENTRY *newServer() {
  // Zeroed memory matters: ensure and release read a null pointer as "no buffer yet".
  auto *s = static_cast<SERVENTRY *>(std::calloc(1, sizeof(SERVENTRY)));
  if (!s) return nullptr;
  bool ok = true;
  // A failure does not stop the loop; ok remembers it, and freeServer copes with the slots that
  // stayed null.
  for (const auto &f : kServFields) ok = ensure(s->*f.member, f.width) && ok;
  for (auto &p : s->pool) ok = ensure(p, SERV_POOL_LEN) && ok;
  if (!ok) {
    freeServer(s);
    return nullptr;
  }
  putText(s->tagCount, TOP_COUNT_LEN, "0");
  s->type = NET_ANY;
  return s;
}

SERVSETENTRY *newServSet() {
  auto *s = static_cast<SERVSETENTRY *>(std::calloc(1, sizeof(SERVSETENTRY)));
  if (!s) return nullptr;
  bool ok = true;
  for (const auto &f : kSetFields) ok = ensure(s->*f.member, f.width) && ok;
  for (auto &p : s->pool) ok = ensure(p, SET_POOL_LEN) && ok;
  if (!ok) {
    freeServSet(s);
    return nullptr;
  }
  putText(s->tagCount, TOP_COUNT_LEN, "0");
  s->type = NET_ANY;
  return s;
}

CTLENTRY *newCtl() {
  auto *c = static_cast<CTLENTRY *>(std::calloc(1, sizeof(CTLENTRY)));
  if (!c) return nullptr;
  bool ok = true;
  for (auto m : kCtlFields) {
    CHAR *p = nullptr;
    ok = ensure(p, CTL_TEXT_LEN) && ok;
    c->*m = p;  // packed member: no reference to it
  }
  if (!ok) {
    freeCtl(c);
    return nullptr;
  }
  // The value that stands when the entry has no SAVEPW line.
  c->savepw = 1;
  return c;
}

void freeServer(SERVENTRY *s) {
  if (!s) return;
  for (const auto &f : kServFields) release(s->*f.member);
  for (auto &p : s->pool) release(p);
  freeExtras(s);
  std::free(s);
}

void freeServSet(SERVSETENTRY *s) {
  if (!s) return;
  for (const auto &f : kSetFields) release(s->*f.member);
  for (auto &p : s->pool) release(p);
  freeExtras(s);
  std::free(s);
}

void freeCtl(CTLENTRY *c) {
  if (!c) return;
  for (auto m : kCtlFields) std::free(c->*m);
  std::free(c);
}

// A deep copy: the two records share no buffer. The pointers in to must be null or own buffers of
// full width. False means a null record or no memory, and in the second case to may be partly
// overwritten. Copying a record onto itself changes nothing and succeeds.
bool copyServer(const SERVENTRY *from, SERVENTRY *to) {
  if (!from || !to || from == to) return from && to;
  for (const auto &f : kServFields) {
    if (f.member == &SERVENTRY::tagCount) continue;  // with the extras below
    if (!ensure(to->*f.member, f.width)) return false;
    putText(to->*f.member, f.width, from->*f.member);
  }
  for (int i = 0; i < SERV_POOLS; ++i) {
    if (!ensure(to->pool[i], SERV_POOL_LEN)) return false;
    putText(to->pool[i], SERV_POOL_LEN, from->pool[i]);
  }
  // The count buffer must exist before copyExtras runs, since putText silently skips a null buffer
  // and the count would be lost.
  if (!ensure(to->tagCount, TOP_COUNT_LEN) || !copyExtras(from, to)) return false;
  to->type = from->type;
  return true;
}

bool copyServSet(const SERVSETENTRY *from, SERVSETENTRY *to) {
  if (!from || !to || from == to) return from && to;
  for (const auto &f : kSetFields) {
    if (f.member == &SERVSETENTRY::tagCount) continue;
    if (!ensure(to->*f.member, f.width)) return false;
    putText(to->*f.member, f.width, from->*f.member);
  }
  for (int i = 0; i < SET_POOLS; ++i) {
    if (!ensure(to->pool[i], SET_POOL_LEN)) return false;
    putText(to->pool[i], SET_POOL_LEN, from->pool[i]);
  }
  if (!ensure(to->tagCount, TOP_COUNT_LEN) || !copyExtras(from, to)) return false;
  to->type = from->type;
  return true;
}

bool copyCtl(const CTLENTRY *from, CTLENTRY *to) {
  if (!from || !to || from == to) return from && to;
  for (auto m : kCtlFields) {
    // The pointer goes through a local because the member is packed and cannot be bound to the
    // reference ensure takes. It is stored back at once, so that a new buffer belongs to to.
    CHAR *p = to->*m;
    if (!ensure(p, CTL_TEXT_LEN)) return false;
    to->*m = p;
    putText(p, CTL_TEXT_LEN, from->*m);
  }
  to->savepw = from->savepw;
  return true;
}

}  // namespace netmap2
