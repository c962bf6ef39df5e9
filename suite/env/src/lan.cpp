// LAN groups of the suite's server (MYGROUPS, ALLGROUPS) through the LAN workstation
// interface NETAPI, loaded by name for each request.
#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "milieu2_impl.hpp"
#include "tarvex/txnet.h"
#include "tarvex/vw.h"

namespace milieu2 {
namespace {

constexpr ULONG kIniPathBuffer = 511;
constexpr size_t kNameChars = 38;      // server and user names (39-byte buffers)
constexpr ULONG kAnswerBuffer = 2048;  // zeroed, announced one byte shorter
constexpr size_t kJoinedChars = 2047;  // the joined group names

enum Protocol { kNone = 0, kNetBios = 1, kNfs = 2, kNetWare = 3 };

// One value of the suite INI's "KELPUP", in an open-read-close of its own; empty when the
// suite INI cannot be reached.
std::string kelpupValue(const char *key) {
  char path[kIniPathBuffer];
  ULONG length = sizeof path;
  if (GETINFO("INIFILE", path, &length) != KLU_OK) return {};
  const HINI ini = VpOpenProfile(0, path);
  if (!ini) return {};
  char value[256] = "";
  VpQueryProfileString(ini, "KELPUP", key, "", value, sizeof value);
  VpCloseProfile(ini);
  return value;
}

Protocol accessProtocol() {
  const std::string access = kelpupValue("Access");
  if (strcasecmp(access.c_str(), "NETBIOS") == 0) return kNetBios;
  if (strcasecmp(access.c_str(), "NFS") == 0) return kNfs;
  if (strcasecmp(access.c_str(), "NETWARE") == 0) return kNetWare;
  return kNone;
}

// "\\SRV1" of a servers file path "\\SRV1\KELP\SERVERS.KLP", at most 38 characters; empty
// when the path does not name a server.
std::string serverName() {
  const std::string path = kelpupValue("SERVERSFILE");
  if (path.size() < 3 || path.compare(0, 2, "\\\\") != 0) return {};
  const size_t end = path.find('\\', 2);
  return path.substr(0, std::min(end, kNameChars));
}

// NETAPI loaded for one request and freed with it. A failed load is shown to the user.
class NetApi {
 public:
  NetApi() {
    const APIRET rc = TxLoadModule(nullptr, 0, NETAPI_MODULE, &module_);
    if (rc != NO_ERROR) {
      module_ = 0;
      char text[32];
      std::snprintf(text, sizeof text, "RC:  %u", static_cast<unsigned>(rc));
      VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "ERROR in TxLoadModule", 0,
                   MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    }
  }
  ~NetApi() {
    if (module_) TxFreeModule(module_);
  }
  NetApi(const NetApi &) = delete;
  NetApi &operator=(const NetApi &) = delete;

  template <typename Entry>
  Entry entry(const char *name) const {
    PFN pfn = nullptr;
    if (!module_ || TxQueryProcAddr(module_, 0, name, &pfn) != NO_ERROR) return nullptr;
    return TX_PFN_CAST(Entry, pfn);
  }

 private:
  HMODULE module_ = 0;
};

// The logged-on user's name (at most 38 characters), or empty on failure.
std::string userName() {
  NetApi net;
  auto getInfo = net.entry<PFN_NETWKSTAGETINFO>(NETAPI_WKSTAGETINFO);
  if (!getInfo) return {};
  char answer[kAnswerBuffer] = {};
  USHORT available = 0;
  if (getInfo(0, 10, TxFlatToFar16(answer), kAnswerBuffer - 1, TxFlatToFar16(&available)) != NETAPI_OK) return {};
  NETWKSTAINFO10 record;
  std::memcpy(&record, answer, sizeof record);
  const char *user = static_cast<const char *>(TxFar16ToFlat(record.userName));
  return user ? std::string(user, strnlen(user, kNameChars)) : std::string();
}

// The group names of an answer buffer joined with ", ", at most 2,047 characters. Only the
// records the service says it read and that fit the buffer are taken.
std::string joinGroups(const char *answer, USHORT read) {
  const size_t records = std::min<size_t>(read, (kAnswerBuffer - 1) / sizeof(NETGROUPINFO0));
  std::string joined;
  for (size_t i = 0; i < records; ++i) {
    const char *name = answer + i * sizeof(NETGROUPINFO0);
    if (i) joined += ", ";
    joined.append(name, strnlen(name, sizeof(NETGROUPINFO0)));
  }
  if (joined.size() > kJoinedChars) joined.resize(kJoinedChars);
  return joined;
}

}  // namespace

int lanGroups(bool mine, char *buffer, ULONG size) {
  if (buffer && size) buffer[0] = '\0';
  // A server name is known only for NetBIOS; every other protocol fails here.
  if (accessProtocol() != kNetBios) return 1;
  const std::string server = serverName();
  if (server.empty()) return 1;

  std::string user;
  if (mine) {
    user = userName();
    if (user.empty()) return 1;
  }

  char answer[kAnswerBuffer] = {};
  USHORT read = 0, available = 0;
  USHORT rc;
  {
    NetApi net;
    if (mine) {
      auto call = net.entry<PFN_NETUSERGETGROUPS>(NETAPI_USERGETGROUPS);
      if (!call) return 1;
      rc = call(TxFlatToFar16(server.c_str()), TxFlatToFar16(user.c_str()), 0, TxFlatToFar16(answer), kAnswerBuffer - 1,
                TxFlatToFar16(&read), TxFlatToFar16(&available));
    } else {
      auto call = net.entry<PFN_NETGROUPENUM>(NETAPI_GROUPENUM);
      if (!call) return 1;
      rc = call(TxFlatToFar16(server.c_str()), 0, TxFlatToFar16(answer), kAnswerBuffer - 1, TxFlatToFar16(&read),
                TxFlatToFar16(&available));
    }
  }
  if (rc != NETAPI_OK) return rc;

  const std::string joined = joinGroups(answer, read);
  if (!buffer || !size) return 0;
  const size_t n = std::min<size_t>(joined.size(), size - 1);
  std::memcpy(buffer, joined.data(), n);
  buffer[n] = '\0';
  return 0;
}

}  // namespace milieu2
