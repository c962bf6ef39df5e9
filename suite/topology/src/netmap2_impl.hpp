// Internals of the topology library: records, the servers-file reader and writer, and the
// operations of a topology object on its member layout.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "topology_records.h"

namespace netmap2 {

// ---- Records (records.cpp) ----
SERVENTRY *newServer();
SERVSETENTRY *newServSet();
CTLENTRY *newCtl();
void freeServer(SERVENTRY *s);
void freeServSet(SERVSETENTRY *s);
void freeCtl(CTLENTRY *c);
bool copyServer(const SERVENTRY *from, SERVENTRY *to);
bool copyServSet(const SERVSETENTRY *from, SERVSETENTRY *to);
bool copyCtl(const CTLENTRY *from, CTLENTRY *to);

// Copies src (null reads as empty) into a buffer of width bytes: at most width - 1
// characters, the rest of the buffer cleared. A null buffer is left alone.
void putText(char *buf, size_t width, const char *src);
void putText(char *buf, size_t width, const std::string &src);
// Extra-tag count of a record's count text, clamped to 0..TOP_MAX_EXTRA_TAGS.
int tagCount(const char *countText);
void setTagCount(char *countText, int n);
// ASCII upper case (the files are plain text; no locale).
std::string upper(std::string s);
void upperInPlace(char *s);

// ---- Reader (reader.cpp) ----
struct Line {
  std::string tag;    // text between ":" and the first "." (empty for a line that is no tag)
  std::string value;  // everything after that "."
};
struct Entry {
  std::string name;         // value of the NICK line
  std::vector<Line> lines;  // kept lines after the NICK line, in order
};
enum class Kind { None, Server, ServSet, Control };

// Longest line kept; the rest of a longer line is dropped. Longer than the 255 characters a
// line of the file holds: the writer puts a TAB and the tag before a value of up to 255
// characters, and every line it writes must read back whole.
constexpr size_t kMaxLine = 1023;
// Kept lines of one entry, its NICK line included; the next kept line starts a further entry
// under the same name.
constexpr size_t kMaxEntryLines = 50;

// Reads the entries of an open servers file in order and hands each to sink.
template <typename Sink>
void readEntries(FILE *f, Sink &&sink);
bool readLine(FILE *f, std::string &line);
bool isTagLine(const std::string &line, Line &out);
bool isSkipped(const std::string &line);
Kind entryKind(const Entry &e);
void fillServer(SERVENTRY *s, const Entry &e);
void fillServSet(SERVSETENTRY *s, const Entry &e);
// Returns whether the entry had a SAVEPW line.
bool fillCtl(CTLENTRY *c, const Entry &e);

// ---- Writer (writer.cpp) ----
// Writes the servers, the sets and the control entry (when there is one); false when a
// write failed.
bool writeTopology(FILE *f, const TOPOLOGYDATA &t);

// ---- Object (topology.cpp) ----
void construct(TOPOLOGYDATA &t);
void destruct(TOPOLOGYDATA &t);
int load(TOPOLOGYDATA &t, const char *file);
int save(TOPOLOGYDATA &t, const char *file);
int refresh(TOPOLOGYDATA &t);
int addServer(TOPOLOGYDATA &t, const SERVENTRY *s);
int addServSet(TOPOLOGYDATA &t, const SERVSETENTRY *s);
int addCtl(TOPOLOGYDATA &t, const CTLENTRY *c);
int findFirstServer(TOPOLOGYDATA &t, SERVENTRY *out, NETTYPE type);
int findNextServer(TOPOLOGYDATA &t, SERVENTRY *out, NETTYPE type);
int findServer(TOPOLOGYDATA &t, SERVENTRY *out, char *name);
int findServSet(TOPOLOGYDATA &t, SERVSETENTRY *out, char *name);
SERVSETENTRY *querySet(TOPOLOGYDATA &t, const SERVENTRY *server);
int expandPool(TOPOLOGYDATA &t, const char *pool, char *out);
// Counts as the object holds them, clamped to the arrays (callers may write them).
int serverCount(const TOPOLOGYDATA &t);
int setCount(const TOPOLOGYDATA &t);

// ---- readEntries ----
template <typename Sink>
void readEntries(FILE *f, Sink &&sink) {
  std::string raw;
  Entry entry;
  bool inEntry = false;
  while (readLine(f, raw)) {
    if (isSkipped(raw)) continue;
    Line line;
    bool tag = isTagLine(raw, line);
    if (tag && upper(line.tag) == "NICK") {
      if (inEntry) sink(entry);
      entry = Entry{};
      entry.name = line.value;
      inEntry = true;
      continue;
    }
    if (!inEntry) continue;  // before the first NICK line
    if (entry.lines.size() + 1 >= kMaxEntryLines) {
      sink(entry);
      entry.lines.clear();  // a further entry under the same name
    }
    if (!tag) line = Line{};  // a kept line that is no tag reads as an empty tag
    entry.lines.push_back(std::move(line));
  }
  if (inEntry) sink(entry);
}

}  // namespace netmap2
