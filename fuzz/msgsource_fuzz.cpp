// Message sources: the input is compiled; when it compiles, every message in the file made
// must be retrievable, E and W messages with their reference lead.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzkit.hpp"
#include "msgcompile.hpp"
#include "tarvex/tx.h"
#include "tarvex/txmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string binary;
  tvx::msgfile::CompileError error;
  if (!tvx::msgfile::compile(std::string_view(reinterpret_cast<const char *>(data), size), binary, error)) return 0;
  // Twenty bytes cover the last header byte read below, at offset 19; the size is tested first so
  // that those reads stay inside the string.
  tvxfuzz::check(binary.size() >= 20 && binary.compare(1, 6, "TXBANK") == 0, "compiled without the header");
  tvxfuzz::put("C:\\OUT.MSG", binary);
  // The numbers and types of the index, as the compiler wrote them.
  const uint32_t count = static_cast<uint8_t>(binary[12]) | static_cast<uint8_t>(binary[13]) << 8 |
                         static_cast<uint8_t>(binary[14]) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(binary[15])) << 24;
  // Low byte first: 20 0 0 0 gives 20. The top byte is widened to unsigned before its shift, since
  // 0x80 or more shifted by 24 does not fit an int.
  const uint32_t index = static_cast<uint8_t>(binary[16]) | static_cast<uint8_t>(binary[17]) << 8 |
                         static_cast<uint8_t>(binary[18]) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(binary[19])) << 24;
  // 12ull keeps the sum in 64 bits; in 32 bits a count of 0x40000000 times 12 would wrap to 0 and
  // pass. The loop relies on this bound for its reads of the index.
  tvxfuzz::check(index + 12ull * count <= binary.size(), "an index beyond the file");
  std::vector<char> buffer(70000);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = index + 12ull * i;
    // An entry takes 12 bytes, the number in its first two and the type letter in the third: E8 03
    // gives 1000.
    const ULONG number = static_cast<uint8_t>(binary[at]) | static_cast<uint8_t>(binary[at + 1]) << 8;
    ULONG length = 0;
    APIRET rc =
        TxGetMessage(nullptr, 0, buffer.data(), static_cast<ULONG>(buffer.size()), number, "C:\\OUT.MSG", &length);
    tvxfuzz::check(rc == NO_ERROR,
                   "message " + std::to_string(number) + " of a compiled file: rc " + std::to_string(rc));
    const char type = binary[at + 2];
    if (type == 'E' || type == 'W') {
      char lead[16];
      std::snprintf(lead, sizeof lead, "%.3s%04u: ", binary.c_str() + 8, static_cast<unsigned>(number));
      // Three characters from offset 8, four digits, a colon and a space make nine: "ABC" and 7
      // give "ABC0007: ". The length is tested too because the buffer still holds earlier
      // messages.
      tvxfuzz::check(length >= 9 && std::string(buffer.data(), 9) == lead, "an error message without its lead");
    }
  }
  return 0;
}
