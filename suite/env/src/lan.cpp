// LAN groups of the suite's server (MYGROUPS, ALLGROUPS).
#include "milieu2_impl.hpp"

namespace milieu2 {

// The LAN workstation service is not reached yet: the groups cannot be determined, which
// GETINFO answers with 11 and an empty buffer.
int lanGroups(bool /*mine*/, char *buffer, ULONG size) {
  if (buffer && size) buffer[0] = '\0';
  return 1;
}

}  // namespace milieu2
