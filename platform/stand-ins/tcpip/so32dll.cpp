// SO32DLL stand-in: the socket calls of the 32-bit interface.
#include "tcpipstack.hpp"

extern "C" {

// 0 when the socket interface is ready.
LONG SOCK_INIT(void) { return tvx::tcpip::sockInit(); }

// 0, or -1 for a number that is not an open socket.
LONG SOCLOSE(LONG s) { return tvx::tcpip::closeSocket(s); }

// A socket (> 0) or -1.
LONG SOCKET(LONG domain, LONG type, LONG protocol) { return tvx::tcpip::openSocket(domain, type, protocol); }

// The own address as a number in host order.
ULONG GETHOSTID(void) { return tvx::tcpip::hostId(); }

// The stack's version text into a buffer of 100 bytes (empty while the stack starts).
LONG GETINETVERSION(char *version) { return tvx::tcpip::inetVersion(version, tvx::tcpip::kVersionAnswerSize); }

}  // extern "C"
