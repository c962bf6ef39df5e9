// NETAPI stand-in: the LAN workstation service's three entries (tarvex/txnet.h) with the
// answers of the "netapi." keys of tarvex.conf, read afresh on every call.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarvex/txnet.h"
#include "tvxcore.hpp"

namespace {

std::string upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A value may be quoted to keep blanks at its ends or to be empty.
std::string unquote(const std::string &v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

std::string text(const char *key, const char *dflt) {
  auto v = tvx::confValue(key);
  return v ? unquote(*v) : std::string(dflt);
}

// A list "A, B C" (commas and blanks separate) in its order.
std::vector<std::string> list(const std::string &value) {
  std::vector<std::string> items;
  std::string item;
  for (char c : value + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return items;
}

// A scripted result or count: a number (decimal or 0x...), else nothing.
std::optional<USHORT> number(const std::string &key) {
  auto v = tvx::confValue(key);
  if (!v || v->empty()) return std::nullopt;
  char *end = nullptr;
  const unsigned long n = std::strtoul(v->c_str(), &end, 0);
  if (!end || *end) return std::nullopt;
  return static_cast<USHORT>(n);
}

USHORT scriptedResult(const char *entry) { return number(std::string("netapi.rc.") + entry).value_or(NETAPI_OK); }

bool putUShort(PTR16 p, USHORT value) {
  void *flat = TxFar16ToFlat(p);
  if (!flat) return false;
  std::memcpy(flat, &value, sizeof value);
  return true;
}

// A text of a far pointer, at most limit characters; nothing for a null pointer.
std::optional<std::string> farText(PTR16 p, size_t limit) {
  const char *flat = static_cast<const char *>(TxFar16ToFlat(p));
  if (!flat) return std::nullopt;
  return std::string(flat, strnlen(flat, limit));
}

// Whether a server name "\\NAME" is one of the servers that answer (any, when the
// scenario names none).
bool knownServer(const std::optional<std::string> &server) {
  if (!server || server->size() < 3 || server->compare(0, 2, "\\\\") != 0) return false;
  const std::string name = upper(server->substr(2));
  auto configured = tvx::confValue("netapi.servers");
  if (!configured) return true;
  for (std::string s : list(*configured)) {
    while (!s.empty() && s.front() == '\\') s.erase(0, 1);
    if (upper(s) == name) return true;
  }
  return false;
}

// Writes the level-0 records of a group list and the counts.
USHORT groupAnswer(const std::vector<std::string> &groups, USHORT level, PTR16 buffer, USHORT cbBuffer, PTR16 pcRead,
                   PTR16 pcAvail) {
  if (level != 0) return NETAPI_BAD_LEVEL;
  char *out = static_cast<char *>(TxFar16ToFlat(buffer));
  if (!TxFar16ToFlat(pcRead) || !TxFar16ToFlat(pcAvail) || (!out && cbBuffer)) return NETAPI_BAD_PARAMETER;
  const size_t fit = cbBuffer / sizeof(NETGROUPINFO0);
  const size_t read = std::min(fit, groups.size());
  for (size_t i = 0; i < read; ++i) {
    NETGROUPINFO0 record{};
    std::strncpy(record.name, groups[i].c_str(), NETAPI_GROUP_CHARS);
    std::memcpy(out + i * sizeof record, &record, sizeof record);
  }
  // The counts may be scripted to misreport, as a faulty service would.
  putUShort(pcRead, number("netapi.entries.read").value_or(static_cast<USHORT>(read)));
  putUShort(pcAvail, number("netapi.entries.available").value_or(static_cast<USHORT>(groups.size())));
  if (read == groups.size()) return NETAPI_OK;
  return read ? NETAPI_MORE_DATA : NETAPI_BUFFER_SMALL;
}

}  // namespace

extern "C" {

USHORT APIENTRY16 NETWKSTAGETINFO(PTR16 server, USHORT level, PTR16 buffer, USHORT cbBuffer, PTR16 pcbAvail) {
  if (USHORT rc = scriptedResult("wkstagetinfo")) return rc;
  if (level != 10) return NETAPI_BAD_LEVEL;
  if (!TxFar16ToFlat(pcbAvail)) return NETAPI_BAD_PARAMETER;
  // Only the local workstation answers.
  if (auto name = farText(server, 0xFFFF); name && !name->empty()) return NETAPI_NO_SERVER;

  const std::string texts[] = {text("netapi.computername", "TARVEX"), text("netapi.username", "USER"),
                               text("netapi.langroup", "DOMAIN"), text("netapi.logondomain", "DOMAIN"),
                               text("netapi.otherdomains", "")};
  size_t need = sizeof(NETWKSTAINFO10);
  for (const auto &t : texts) need += t.size() + 1;
  putUShort(pcbAvail, static_cast<USHORT>(std::min<size_t>(need, 0xFFFF)));
  char *out = static_cast<char *>(TxFar16ToFlat(buffer));
  if (!out || need > cbBuffer) return NETAPI_BUFFER_SMALL;

  // The texts follow the record; its fields point at them.
  PTR16 at[5];
  size_t used = sizeof(NETWKSTAINFO10);
  for (size_t i = 0; i < 5; ++i) {
    std::memcpy(out + used, texts[i].c_str(), texts[i].size() + 1);
    at[i] = TxFlatToFar16(out + used);
    used += texts[i].size() + 1;
  }
  NETWKSTAINFO10 record{};
  record.computerName = at[0];
  record.userName = at[1];
  record.lanGroup = at[2];
  record.versionMajor = 4;
  record.versionMinor = 0;
  record.logonDomain = at[3];
  record.otherDomains = at[4];
  std::memcpy(out, &record, sizeof record);
  return NETAPI_OK;
}

USHORT APIENTRY16 NETGROUPENUM(PTR16 server, USHORT level, PTR16 buffer, USHORT cbBuffer, PTR16 pcEntriesRead,
                               PTR16 pcTotalAvail) {
  if (USHORT rc = scriptedResult("groupenum")) return rc;
  if (!knownServer(farText(server, 0xFFFF))) return NETAPI_NO_SERVER;
  return groupAnswer(list(text("netapi.groups", "")), level, buffer, cbBuffer, pcEntriesRead, pcTotalAvail);
}

USHORT APIENTRY16 NETUSERGETGROUPS(PTR16 server, PTR16 user, USHORT level, PTR16 buffer, USHORT cbBuffer,
                                   PTR16 pcEntriesRead, PTR16 pcTotalAvail) {
  if (USHORT rc = scriptedResult("usergetgroups")) return rc;
  if (!knownServer(farText(server, 0xFFFF))) return NETAPI_NO_SERVER;
  const auto name = farText(user, 0xFFFF);
  if (!name || name->empty()) return NETAPI_NO_USER;
  const auto groups = tvx::confValue("netapi.usergroups." + *name);
  if (!groups) return NETAPI_NO_USER;
  return groupAnswer(list(unquote(*groups)), level, buffer, cbBuffer, pcEntriesRead, pcTotalAvail);
}

}  // extern "C"
