/*
 * Builds the inputs of the topology tests and turns records into text that is easy to compare.
 * Test texts are written with bare line feeds and pass through crlf on their way to the emulated
 * disk. Records come from the library's own allocators and are wrapped at once in owning pointers,
 * whose deleters hand them back to the library.
 */
#include "fixtures.hpp"

#include <cstring>

#include "tarvex/tx.h"

namespace topotest {

std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    // Expects bare line feeds: text that already has CR LF would end up with two carriage returns.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string lf(const std::string &text) {
  std::string out;
  // Only a CR directly before a line feed goes; "a\rb\r\n" becomes "a\rb\n".
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

ServerPtr newServer() { return ServerPtr(Topology_NewServer(nullptr)); }
SetPtr newSet() { return SetPtr(Topology_NewServSet(nullptr)); }
CtlPtr newCtl() { return CtlPtr(Topology_NewCtlInfo(nullptr)); }

void put(char *field, size_t width, const std::string &text) {
  // Strictly less, so a terminating NUL always fits: a field of 16 takes 15 characters. A failure
  // leaves the field untouched and returns from this helper only, not from the calling test.
  ASSERT_LT(text.size(), width);
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size());
}

namespace {
template <typename Rec>
std::string extrasOf(const Rec *r) {
  std::string out;
  // The record keeps its count as text, so it is parsed before the loop.
  int n = std::atoi(r->tagCount);
  for (int i = 0; i < n; ++i) {
    if (i) out += '|';
    out += std::string(r->tagName[i] ? r->tagName[i] : "(null)") + "=" + (r->tagValue[i] ? r->tagValue[i] : "(null)");
  }
  return out;
}
}  // namespace

std::string extras(const SERVENTRY *s) { return extrasOf(s); }
std::string extras(const SERVSETENTRY *s) { return extrasOf(s); }

void setFileTime(const char *path, int year, int month, int day, int hour, int minute) {
  // The current status is read first so that only the last-write stamp changes when it is written
  // back.
  FILESTATUS3 fs;
  ASSERT_EQ(TxQueryPathInfo(path, FIL_STANDARD, &fs, sizeof fs), NO_ERROR) << path;
  // The date field counts years from 1980, so 1999 is stored as 19.
  fs.fdateLastWrite.year = static_cast<USHORT>(year - 1980);
  fs.fdateLastWrite.month = static_cast<USHORT>(month);
  fs.fdateLastWrite.day = static_cast<USHORT>(day);
  fs.ftimeLastWrite.hours = static_cast<USHORT>(hour);
  fs.ftimeLastWrite.minutes = static_cast<USHORT>(minute);
  fs.ftimeLastWrite.twosecs = 0;
  ASSERT_EQ(TxSetPathInfo(path, FIL_STANDARD, &fs, sizeof fs), NO_ERROR) << path;
}

// Tests rely on the order, the mixed case of Srv1 and which address tags each server has.
const char *const kSmallFile =
    "* servers of the test network\n"
    "\n"
    ":NICK.Srv1\n"
    "\t:TYPE.SERVER\n"
    "\t:ID.SRV1\n"
    "\t:INDOMAIN.Dom1\n"
    "\t:POOL.print\n"
    ":NICK.SRV2\n"
    "\t:TYPE.SERVER\n"
    "\t:NFS.srv2.example\n"
    "\t:POOL.print\n"
    "\t:POOL.files\n"
    ":NICK.SRV3\n"
    "\t:TYPE.SERVER\n"
    "\t:ID.SRV3\n"
    "\t:NWID.SRV3NW\n"
    ":NICK.DOM1\n"
    "\t:TYPE.DOMAIN\n"
    "\t:DSERVER.SRV1\n"
    "\t:SITE.North\n"
    "\t:SERVERS.SRV1 SRV3\n"
    "\t:TWIN.DOM2\n"
    ":NICK.DOM2\n"
    "\t:TYPE.DOMAIN\n"
    "\t:DSERVER.SRV2\n"
    "\t:SITE.South\n"
    "\t:NSERVERS.SRV2\n"
    ":NICK.!CONTROL\n"
    "\t:INVLAN.X:\\INV\n"
    "\t:INVTCP.Y:\\INV\n"
    "\t:SAVEPW.no\n";

}  // namespace topotest
