// The setup string that runitems hands the OBLAUNCH server object, and that object: the one
// place both sides take the names from.
#pragma once

#include <cstddef>

#include "tvxdefs.h"

namespace startup::launch {

// The server object runitems makes (replacing one that exists) when the shell has none.
inline constexpr const char kClassName[] = "OBLAUNCH";
inline constexpr const char kModuleName[] = "OBLAUNCH";
inline constexpr const char kServerId[] = "<KELP_OBLAUNCH_SERV>";
inline constexpr const char kServerTitle[] = "OBLAUNCH Server";
inline constexpr const char kServerSetup[] = "OBJECTID=<KELP_OBLAUNCH_SERV>;";
inline constexpr const char kServerLocation[] = "<DK_NOWHERE>";

// Keys, in the order runitems writes them; QDESKTOP is for other askers.
inline constexpr const char kOpenObject[] = "OPENOBJECT";
inline constexpr const char kOpenContents[] = "OPENCONTENTS";
inline constexpr const char kWaitForTcpip[] = "WAITFORTCPIP";
inline constexpr const char kOpenSettings[] = "OPENSETTINGS";
inline constexpr const char kTimeout[] = "TIMEOUT";
inline constexpr const char kQueryDesktop[] = "QDESKTOP";
inline constexpr const char kYes[] = "YES";
inline constexpr const char kNo[] = "NO";

// The setup string's size, NUL included, and the size each value is read into.
inline constexpr size_t kSetupSize = 256;
inline constexpr size_t kValueSize = 256;
// Seconds of the TCP/IP wait when TIMEOUT is not given.
inline constexpr LONG kDefaultTimeout = 300;

// A decimal number as both sides read it: leading blanks, an optional sign, then digits up
// to the first other character (none: 0). Values beyond 32 bits are clamped to LONG's range.
inline LONG decimalValue(const char *s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v <= 0x80000000LL) v = v * 10 + (*s - '0');
  if (negative) return v > 0x80000000LL ? static_cast<LONG>(-0x7FFFFFFF - 1) : static_cast<LONG>(-v);
  return v > 0x7FFFFFFFLL ? 0x7FFFFFFF : static_cast<LONG>(v);
}

}  // namespace startup::launch
