// Binary message files: the input is a message file; a message is retrieved from it with
// inserts into a buffer of exactly the size asked for (so the sanitizer sees a byte written
// past it). First byte: the message number (low 4 bits, plus 10) and the buffer size
// (high 4 bits: 0 to 15, then times 16).
#include <string>
#include <vector>

#include "fuzzkit.hpp"
#include "tarvex/tx.h"
#include "tarvex/txmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  tvxfuzz::put("C:\\KLU.MSG", data + 1, size - 1);
  const ULONG number = 10 + (data[0] & 15);
  const ULONG room = (data[0] >> 4) * ((data[0] >> 4) > 8 ? 16 : 1);
  std::vector<char> buffer(room);
  char one[] = "one", two[] = "%2";  // an insert holding a marker is not expanded again
  PCHAR table[] = {one, two, nullptr};
  ULONG length = 0xDEAD;
  APIRET rc = TxGetMessage(table, 3, buffer.data(), room, number, "C:\\KLU.MSG", &length);
  if (rc == NO_ERROR)
    tvxfuzz::check(length <= room, "a message longer than its buffer");
  else if (rc == ERROR_MSG_TOO_LONG)
    tvxfuzz::check(length == room, "a cut message without the buffer's length");
  else
    tvxfuzz::check(length == 0, "a failure with a length");
  return 0;
}
