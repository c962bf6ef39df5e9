// The TCP/IP stack stand-in inside the layer: the answers behind the socket libraries
// TCP32DLL, SO32DLL and TCPIPDLL, and the stack's named shared memory ("\SHAREMEM\INETXXX",
// "\SHAREMEM\MAILBOX", made on demand through the shared-memory provider).
//
// With "tcpip." keys in tarvex.conf the answers follow that scenario on the layer's clock,
// counted from the first question put to the stack in this process (since the layer started
// or was reinitialised). Without them the answers come from the host: a stack is present,
// sockets are real host sockets, the host id is the first non-loopback IPv4 address and
// addresses resolve through the host's resolver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex/tx16.h"
#include "tvxdefs.h"

namespace tvx::tcpip {

// Numbers of the stack's socket interface.
constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr int kSockDgram = 2;
constexpr int kSockRaw = 3;
// The largest version answer, NUL included: callers hand a buffer of this size.
constexpr size_t kVersionAnswerSize = 100;

// Host entry of the 32-bit interface.
struct HostEntry {
  char *h_name;
  char **h_aliases;    // empty list
  LONG h_addrtype;     // kAfInet
  LONG h_length;       // 4
  char **h_addr_list;  // one address, network byte order
};

// Host entry of the 16-bit interface: the same with far pointers.
struct HostEntry16 {
  PTR16 h_name;
  PTR16 h_aliases;
  SHORT h_addrtype;
  SHORT h_length;
  PTR16 h_addr_list;
};

// 0 when the socket interface is ready, else the scenario's failure code.
int sockInit();
// A socket (> 0) or -1: af must be kAfInet and type one of kSock*.
int openSocket(int af, int type, int protocol);
// 0, or -1 for a number that is not an open socket of the stack.
int closeSocket(int s);
// The own IPv4 address as a number in host order (a.b.c.d = a << 24 | ...), 0 when none.
uint32_t hostId();
// Writes the version text (possibly empty) with its NUL into buffer, at most cb bytes in all.
int inetVersion(char *buffer, size_t cb);
// The host entry of a 4-byte internet address in network order, or null when it does not
// resolve. The entry is the stack's own storage, valid until the next lookup.
const HostEntry *hostByAddr(const void *address, int length, int type);
// The same for the 16-bit interface: a far pointer to the 16-bit entry, or 0.
PTR16 hostByAddr16(const void *address, int length, int type);

// Test hook: sockets open now.
size_t openSocketCount();

}  // namespace tvx::tcpip
