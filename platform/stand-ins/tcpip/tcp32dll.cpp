// TCP32DLL stand-in: the byte swap and the address lookup of the 32-bit interface.
#include "tcpipstack.hpp"

extern "C" {

// Swaps the bytes of a 32-bit value (host order to network order and back).
ULONG LSWAP(ULONG value) { return __builtin_bswap32(value); }

// The host entry of a 4-byte internet address in network order, or null.
tvx::tcpip::HostEntry *GETHOSTBYADDR(const char *address, LONG length, LONG type) {
  return const_cast<tvx::tcpip::HostEntry *>(tvx::tcpip::hostByAddr(address, length, type));
}

}  // extern "C"
