// TCPIPDLL stand-in: the seven calls of the 16-bit interface, with 16-bit numbers and far
// pointers (tarvex/tx16.h).
#include "tcpipstack.hpp"

extern "C" {

USHORT APIENTRY16 _sock_init(void) { return static_cast<USHORT>(tvx::tcpip::sockInit()); }

USHORT APIENTRY16 _soclose(USHORT s) { return static_cast<USHORT>(tvx::tcpip::closeSocket(static_cast<SHORT>(s))); }

// A socket (1..32767) or 0xFFFF (-1).
USHORT APIENTRY16 _socket(USHORT domain, USHORT type, USHORT protocol) {
  int s = tvx::tcpip::openSocket(static_cast<SHORT>(domain), static_cast<SHORT>(type), static_cast<SHORT>(protocol));
  if (s > 0x7FFF) {  // no 16-bit number for it
    tvx::tcpip::closeSocket(s);
    return 0xFFFFu;
  }
  return static_cast<USHORT>(s);
}

ULONG APIENTRY16 _gethostid(void) { return tvx::tcpip::hostId(); }

ULONG APIENTRY16 _lswap(ULONG value) { return __builtin_bswap32(value); }

// Far pointer to the 16-bit host entry, or 0.
PTR16 APIENTRY16 _gethostbyaddr(PTR16 address, USHORT length, USHORT type) {
  const void *p = TxFar16ToFlat(address);
  if (!p) return 0;
  return tvx::tcpip::hostByAddr16(p, static_cast<SHORT>(length), static_cast<SHORT>(type));
}

// The version text into a buffer of 100 bytes; 0xFFFF for a bad far pointer.
USHORT APIENTRY16 _getinetversion(PTR16 version) {
  char *p = static_cast<char *>(TxFar16ToFlat(version));
  if (!p) return 0xFFFFu;
  return static_cast<USHORT>(tvx::tcpip::inetVersion(p, tvx::tcpip::kVersionAnswerSize));
}

}  // extern "C"
