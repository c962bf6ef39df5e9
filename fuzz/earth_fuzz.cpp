// Earth viewer settings and window positions: a settings string applied over the defaults,
// formatted and applied again over the defaults must give the same settings but for the
// reserved angle, which is written as "+0" (and applying its own string changes nothing); a Position string parsed,
// formatted and parsed again gives the same positions. First byte: bit 0 picks the position reader.
#include <string>

#include "fuzzkit.hpp"
#include "terrion/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  if (data[0] & 1) {
    LONG pos[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    terrion::ParsePosition(text, pos);
    const std::string formatted = terrion::FormatPosition(pos);
    LONG again[8] = {};
    terrion::ParsePosition(formatted, again);
    for (int i = 0; i < 8; ++i)
      tvxfuzz::check(again[i] == pos[i], "position " + std::to_string(i) + " changed: " + formatted);
    return 0;
  }
  terrion::Settings first;
  terrion::ApplySettings(first, text);
  const std::string formatted = terrion::FormatSettings(first);
  terrion::Settings second;
  terrion::ApplySettings(second, formatted);
  tvxfuzz::check(second.reserved == 0, "the reserved angle is not written as +0");
  second.reserved = first.reserved;
  tvxfuzz::check(second == first, "settings changed by formatting: " + formatted +
                                      "\nformatted again: " + terrion::FormatSettings(second));
  terrion::Settings third = first;
  terrion::ApplySettings(third, formatted);
  third.reserved = first.reserved;
  tvxfuzz::check(third == first, "applying its own string changed the settings: " + formatted);
  return 0;
}
