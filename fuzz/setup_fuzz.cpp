// Setup strings: parse; the pairs joined again must parse to the same pairs, and a key
// looked up must give its last value.
#include <string>

#include "fuzzkit.hpp"
#include "tvxsetup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto pairs = tvx::setup::parse(text);
  const std::string joined = tvx::setup::join(pairs);
  const auto again = tvx::setup::parse(joined);
  tvxfuzz::check(again.size() == pairs.size(), "joining changed the number of pairs: " + joined);
  for (size_t i = 0; i < pairs.size(); ++i) {
    tvxfuzz::check(again[i].key == pairs[i].key && again[i].value == pairs[i].value,
                   "joining changed pair " + std::to_string(i) + ": " + joined);
    std::string last;
    for (const auto &p : pairs)
      if (tvx::setup::keyEquals(p.key, pairs[i].key)) last = p.value;
    const auto found = tvx::setup::find(text, pairs[i].key);
    tvxfuzz::check(found && *found == last, "find gives another value for " + pairs[i].key);
  }
  return 0;
}
