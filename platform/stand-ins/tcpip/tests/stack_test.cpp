// The TCP/IP stack stand-in: its shared memory and its socket libraries, loaded by name as
// the system loads them, answering from a scenario on the pinned clock or from the host.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tarvex/tx.h"
#include "tcpipstack.hpp"
#include "tvxtest.hpp"

namespace {

using tvx::tcpip::HostEntry;
using tvx::tcpip::HostEntry16;

// The three libraries and their entries, looked up by name.
class Stack {
 public:
  // The modules are loaded first because each lookup below needs its handle. An ASSERT that fails
  // in load() or entry() returns only from that helper, so construction goes on and an entry that
  // was not found keeps its null pointer.
  Stack() {
    load("TCP32DLL", tcp32_);
    load("SO32DLL", so32_);
    load("TCPIPDLL", tcpip_);
    entry(tcp32_, "LSWAP", lswap);
    entry(tcp32_, "GETHOSTBYADDR", gethostbyaddr);
    entry(so32_, "SOCK_INIT", sock_init);
    entry(so32_, "SOCLOSE", soclose);
    entry(so32_, "SOCKET", socket);
    entry(so32_, "GETHOSTID", gethostid);
    entry(so32_, "GETINETVERSION", getinetversion);
    entry(tcpip_, "_sock_init", sock_init16);
    entry(tcpip_, "_soclose", soclose16);
    entry(tcpip_, "_socket", socket16);
    entry(tcpip_, "_gethostid", gethostid16);
    entry(tcpip_, "_lswap", lswap16);
    entry(tcpip_, "_gethostbyaddr", gethostbyaddr16);
    entry(tcpip_, "_getinetversion", getinetversion16);
  }
  // Unloading does not close sockets: their table lives in the layer, so a socket still open here
  // outlasts this object.
  ~Stack() {
    for (HMODULE h : {tcp32_, so32_, tcpip_})
      if (h) TxFreeModule(h);
  }
  // A copy would hold the same three handles, and its destructor would free them a second time.
  Stack(const Stack &) = delete;
  Stack &operator=(const Stack &) = delete;

  // The buffer is filled with 'x' beforehand, so the returned string ends correctly only if the
  // call wrote the NUL itself; an empty answer must put it at byte 0.
  std::string version() {
    char buf[tvx::tcpip::kVersionAnswerSize];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(getinetversion(buf), 0);
    return buf;
  }
  std::string version16() {
    char buf[tvx::tcpip::kVersionAnswerSize];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(getinetversion16(TxFlatToFar16(buf)), 0);
    return buf;
  }
  // The own address in network order, as the callers build it.
  ULONG ownAddress() { return lswap(gethostid()); }

  ULONG (*lswap)(ULONG) = nullptr;
  HostEntry *(*gethostbyaddr)(const char *, LONG, LONG) = nullptr;
  LONG (*sock_init)(void) = nullptr;
  LONG (*soclose)(LONG) = nullptr;
  LONG (*socket)(LONG, LONG, LONG) = nullptr;
  ULONG (*gethostid)(void) = nullptr;
  LONG (*getinetversion)(char *) = nullptr;
  USHORT (*sock_init16)(void) = nullptr;
  USHORT (*soclose16)(USHORT) = nullptr;
  USHORT (*socket16)(USHORT, USHORT, USHORT) = nullptr;
  ULONG (*gethostid16)(void) = nullptr;
  ULONG (*lswap16)(ULONG) = nullptr;
  PTR16 (*gethostbyaddr16)(PTR16, USHORT, USHORT) = nullptr;
  USHORT (*getinetversion16)(PTR16) = nullptr;

 private:
  // The handle comes back through a reference because ASSERT_EQ needs a function returning void,
  // which also rules it out in the constructor itself.
  static void load(const char *name, HMODULE &h) { ASSERT_EQ(TxLoadModule(nullptr, 0, name, &h), NO_ERROR) << name; }
  // F is deduced from the member passed as fn, so the cast takes the signature declared there.
  // That declaration has to match the exported function, since nothing checks it at run time.
  template <typename F>
  static void entry(HMODULE h, const char *name, F &fn) {
    PFN p = nullptr;
    ASSERT_EQ(TxQueryProcAddr(h, 0, name, &p), NO_ERROR) << name;
    fn = TX_PFN_CAST(F, p);
  }
  HMODULE tcp32_ = 0, so32_ = 0, tcpip_ = 0;
};

// Asking for the block can itself be the stack's first question and so start its count. On success
// the block is released at once, so a probe keeps nothing.
bool sharedMemExists(const char *name) {
  PVOID p = nullptr;
  if (TxGetNamedSharedMem(&p, name, PAG_READ) != NO_ERROR) return false;
  TxFreeMem(p);
  return true;
}

const char *const kInet = "\\SHAREMEM\\INETXXX";
const char *const kMailbox = "\\SHAREMEM\\MAILBOX";

// ---- The stack's shared memory ----

TEST(TcpipSharedMemory, ExistsAsTheScenarioSaysAndAppearsOnTheClock) {
  // Expected presence of both blocks at 0 and 5 seconds after the first probe. A key that leaves
  // out tcpip.stack keeps the ring-0 default, so the mailbox stays absent in those cases whatever
  // the time.
  struct Case {
    const char *conf;
    bool inetAt0, mailboxAt0, inetAt5, mailboxAt5;
  } cases[] = {
      {"", true, false, true, false},  // the host: a ring-0 stack
      {"tcpip.stack = ring0", true, false, true, false},
      {"tcpip.stack = ring3", true, true, true, true},
      {"tcpip.stack = none", false, false, false, false},
      {"tcpip.stack = ring3\ntcpip.stack.after = 5", false, false, true, true},
      {"tcpip.stack.after = 6", false, false, false, false},
      {"tcpip.stack.after = never", false, false, false, false},
      {"tcpip.stack.after = soon", false, false, false, false},  // a mistyped time never comes
  };
  // Each case needs a root of its own, as its two columns hold only if the count starts again from
  // zero.
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    EXPECT_EQ(sharedMemExists(kInet), c.inetAt0) << c.conf;
    EXPECT_EQ(sharedMemExists(kMailbox), c.mailboxAt0) << c.conf;
    // The scenario counts in seconds and this sleep in milliseconds. A delay of 5 is met exactly
    // here, since the comparison is elapsed >= after, while a delay of 6 is not.
    TxSleep(5000);
    EXPECT_EQ(sharedMemExists(kInet), c.inetAt5) << c.conf;
    EXPECT_EQ(sharedMemExists(kMailbox), c.mailboxAt5) << c.conf;
    // Other names are not the stack's.
    EXPECT_FALSE(sharedMemExists("\\SHAREMEM\\INETXXY")) << c.conf;
  }
}

TEST(TcpipSharedMemory, TheCountStartsWithTheFirstQuestion) {
  tvxtest::EmulatedRoot root("tcpip.stack.after = 3");
  TxSleep(10000);  // time before the stack is first asked does not count
  // This probe fixes the start, so it sees 0 seconds elapsed despite the long sleep. The next two
  // see 2 and 3 seconds against a delay of 3.
  EXPECT_FALSE(sharedMemExists(kInet));
  TxSleep(2000);
  EXPECT_FALSE(sharedMemExists(kInet));
  TxSleep(1000);
  EXPECT_TRUE(sharedMemExists(kInet));
}

// ---- Socket interface ----

TEST(TcpipSockets, InitialisationResultFromTheScenario) {
  {
    tvxtest::EmulatedRoot root("tcpip.sock_init = 10106");
    Stack s;
    EXPECT_EQ(s.sock_init(), 10106);
    // The value fits in 16 bits, so narrowing it to USHORT leaves it unchanged.
    EXPECT_EQ(s.sock_init16(), 10106);
  }
  {
    tvxtest::EmulatedRoot root("tcpip.stack = ring0");
    Stack s;
    EXPECT_EQ(s.sock_init(), 0);
    EXPECT_EQ(s.sock_init16(), 0);
  }
}

TEST(TcpipSockets, SocketsComeAfterTheirTimeAndCloseOnce) {
  tvxtest::EmulatedRoot root("tcpip.socket.after = 3");
  Stack s;
  // The first request starts the count at 0, below the delay of 3, and is refused. The 16-bit call
  // reports the same -1 as 0xFFFF.
  EXPECT_EQ(s.socket(2, 2, 0), -1);
  EXPECT_EQ(s.socket16(2, 2, 0), 0xFFFF);
  TxSleep(3000);
  // Scripted sockets take the lowest free number from 0x4000 and have no host descriptor. Both
  // interfaces share one table, so these two get 0x4000 and 0x4001.
  LONG a = s.socket(2, 2, 0);
  USHORT b = s.socket16(2, 1, 0);
  EXPECT_GT(a, 0);
  // Read as signed, a failure value of 0xFFFF would be -1 and fail this check.
  EXPECT_GT(static_cast<SHORT>(b), 0);
  EXPECT_NE(a, static_cast<LONG>(b));
  EXPECT_EQ(tvx::tcpip::openSocketCount(), 2u);
  EXPECT_EQ(s.soclose(a), 0);
  EXPECT_EQ(s.soclose(a), -1) << "closed once";
  EXPECT_EQ(s.soclose16(b), 0);
  EXPECT_EQ(tvx::tcpip::openSocketCount(), 0u);
  // Only internet sockets of the three types.
  EXPECT_EQ(s.socket(1, 2, 0), -1);
  // Sockets are due by now, so the refusal comes from the argument check: types 1 to 3 pass, and 4
  // and 0 lie just outside.
  EXPECT_EQ(s.socket(2, 4, 0), -1);
  EXPECT_EQ(s.socket(2, 0, 0), -1);
}

TEST(TcpipSockets, NeverMeansNoSocketAtAll) {
  tvxtest::EmulatedRoot root("tcpip.socket.after = never");
  Stack s;
  TxSleep(60000);
  // The never value is tested before the elapsed time is looked at, so no amount of waiting
  // changes the answer.
  EXPECT_EQ(s.socket(2, 2, 0), -1);
}

TEST(TcpipSockets, HostSocketsAreRealAndOnlyTheStacksOwnAreClosed) {
  // With no "tcpip." keys the socket number is the host descriptor itself, which is why fstat and
  // getsockopt can be used on it below.
  tvxtest::EmulatedRoot root;
  Stack s;
  LONG sock = s.socket(2, 2, 0);
  ASSERT_GT(sock, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(sock, &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  int type = 0;
  socklen_t len = sizeof type;
  ASSERT_EQ(::getsockopt(sock, SOL_SOCKET, SO_TYPE, &type, &len), 0);
  EXPECT_EQ(type, SOCK_DGRAM);
  EXPECT_EQ(s.soclose(sock), 0);
  EXPECT_EQ(::fcntl(sock, F_GETFD), -1) << "the host socket is closed";

  // A descriptor the stack did not open is left alone.
  int fds[2];
  // The pipe may receive the number just freed. Closing erased that number from the stack's table,
  // so the calls below find no entry and return before touching the descriptor.
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(s.soclose(fds[0]), -1);
  EXPECT_EQ(s.soclose16(static_cast<USHORT>(fds[1])), 0xFFFF);
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
  EXPECT_NE(::fcntl(fds[1], F_GETFD), -1);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(s.soclose(0), -1);
}

TEST(TcpipSockets, ANewMachineClosesTheOldMachinesSockets) {
  LONG sock;
  {
    tvxtest::EmulatedRoot root;
    Stack s;
    // Left open on purpose, with its number kept outside the block for the check under the next
    // root.
    sock = s.socket(2, 1, 0);
    ASSERT_GT(sock, 0);
  }
  tvxtest::EmulatedRoot root;
  // This has to run before anything opens another descriptor, which could reuse the number and
  // make it look open.
  EXPECT_EQ(::fcntl(sock, F_GETFD), -1);
  EXPECT_EQ(tvx::tcpip::openSocketCount(), 0u);
}

// ---- Version text ----

TEST(TcpipVersion, TextFromTheScenarioOnceItIsDue) {
  // Expected texts at 0 and 4 seconds. A version that is not yet due is a successful call with an
  // empty text. One pair of enclosing quotes is stripped, which is how blanks at the ends or an
  // empty text can be configured.
  struct Case {
    const char *conf;
    const char *at0, *at4;
  } cases[] = {
      {"", "2.0.0", "2.0.0"},
      {"tcpip.version = 2.05.1 beta", "2.05.1 beta", "2.05.1 beta"},
      {"tcpip.version = VRAX transport 1.3\ntcpip.version.after = 4", "", "VRAX transport 1.3"},
      {"tcpip.version = \"\"", "", ""},
      {"tcpip.version = \" 1.2 \"", " 1.2 ", " 1.2 "},
      {"tcpip.version.after = never", "", ""},
  };
  for (const Case &c : cases) {
    tvxtest::EmulatedRoot root(c.conf);
    Stack s;
    // This call starts the count, so the sleep below reaches a delay of 4 exactly.
    EXPECT_EQ(s.version(), c.at0) << c.conf;
    EXPECT_EQ(s.version16(), c.at0) << c.conf;
    TxSleep(4000);
    EXPECT_EQ(s.version(), c.at4) << c.conf;
    EXPECT_EQ(s.version16(), c.at4) << c.conf;
  }
}

TEST(TcpipVersion, ALongTextStaysWithinTheHundredBytes) {
  std::string longText(150, 'v');
  tvxtest::EmulatedRoot root("tcpip.version = " + longText);
  Stack s;
  // Larger than the 100 bytes the call may use, so a write past the limit lands where the test can
  // see it. Of 150 characters min(150, 99) are copied, the NUL goes to index 99, and index 100
  // must keep its '#'.
  char buf[160];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(s.getinetversion(buf), 0);
  EXPECT_EQ(std::string(buf), std::string(99, 'v'));
  EXPECT_EQ(buf[100], '#');
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(s.getinetversion16(TxFlatToFar16(buf)), 0);
  EXPECT_EQ(std::string(buf), std::string(99, 'v'));
  EXPECT_EQ(buf[100], '#');
  EXPECT_EQ(s.getinetversion16(0), 0xFFFF) << "a null far pointer is refused";
}

// ---- Host id and address lookup ----

TEST(TcpipHost, OwnAddressResolvesWhenTheScenarioSays) {
  tvxtest::EmulatedRoot root("tcpip.hostid = 10.1.2.3\ntcpip.hostname = pc42\ntcpip.resolve.after = 2");
  Stack s;
  EXPECT_EQ(s.gethostid(), 0x0A010203u);
  EXPECT_EQ(s.gethostid16(), 0x0A010203u);
  EXPECT_EQ(s.lswap(0x0A010203u), 0x0302010Au);
  EXPECT_EQ(s.lswap16(0x0A010203u), 0x0302010Au);
  ULONG own = s.ownAddress();
  EXPECT_EQ(std::memcmp(&own, "\x0A\x01\x02\x03", 4), 0) << "network order in memory";

  // Still 0 seconds into a delay of 2, so even the own address has no name yet.
  EXPECT_EQ(s.gethostbyaddr(reinterpret_cast<const char *>(&own), 4, 2), nullptr);
  EXPECT_EQ(s.gethostbyaddr16(TxFlatToFar16(&own), 4, 2), 0u);
  TxSleep(2000);
  // The entry is the stack's own storage and the next successful lookup refills it, so its fields
  // are checked before the 16-bit lookup below.
  HostEntry *e = s.gethostbyaddr(reinterpret_cast<const char *>(&own), 4, 2);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->h_name, "pc42");
  EXPECT_EQ(e->h_addrtype, 2);
  EXPECT_EQ(e->h_length, 4);
  ASSERT_NE(e->h_addr_list[0], nullptr);
  EXPECT_EQ(std::memcmp(e->h_addr_list[0], &own, 4), 0);
  EXPECT_EQ(e->h_addr_list[1], nullptr);
  EXPECT_EQ(e->h_aliases[0], nullptr);

  PTR16 p = s.gethostbyaddr16(TxFlatToFar16(&own), 4, 2);
  ASSERT_NE(p, 0u);
  // The entry, its name, its address list and the list's elements are all far pointers, so each
  // level is converted before it is read.
  auto *e16 = static_cast<HostEntry16 *>(TxFar16ToFlat(p));
  ASSERT_NE(e16, nullptr);
  EXPECT_STREQ(static_cast<char *>(TxFar16ToFlat(e16->h_name)), "pc42");
  EXPECT_EQ(e16->h_length, 4);
  auto *list = static_cast<PTR16 *>(TxFar16ToFlat(e16->h_addr_list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::memcmp(TxFar16ToFlat(list[0]), &own, 4), 0);
  EXPECT_EQ(list[1], 0u);

  // Wrong length or family, or another machine's address: no answer.
  ULONG other = s.lswap(0x0A010204u);
  // Length and family are checked before the address is read, so the 4-byte variable is not
  // overrun by a claimed length of 16.
  EXPECT_EQ(s.gethostbyaddr(reinterpret_cast<const char *>(&own), 16, 2), nullptr);
  EXPECT_EQ(s.gethostbyaddr(reinterpret_cast<const char *>(&own), 4, 24), nullptr);
  EXPECT_EQ(s.gethostbyaddr(reinterpret_cast<const char *>(&other), 4, 2), nullptr);
  EXPECT_EQ(s.gethostbyaddr(nullptr, 4, 2), nullptr);
  EXPECT_EQ(s.gethostbyaddr16(0, 4, 2), 0u);
}

TEST(TcpipHost, HostIdIsTheFirstNonLoopbackAddress) {
  tvxtest::EmulatedRoot root;
  Stack s;
  ULONG id = s.gethostid();
  EXPECT_EQ(s.gethostid16(), id);
  ifaddrs *list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  bool anyOther = false, found = false;
  // Walks the interfaces with the same filter as the stack does, so both should settle on the same
  // address.
  for (ifaddrs *i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    ULONG a = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
    if ((a >> 24) == 127) continue;
    // Only the first address that passes the filter is compared; later ones must not change the
    // result.
    if (!anyOther) found = a == id;
    anyOther = true;
  }
  ::freeifaddrs(list);
  // A host with nothing but loopback addresses is valid too, and there the id has to be 0.
  if (anyOther)
    EXPECT_TRUE(found) << std::hex << id;
  else
    EXPECT_EQ(id, 0u);
}

}  // namespace
