// Nicknames files: load; when the load succeeds, save and load again, which must give the
// same nicks with the same tags in the same order. First byte: bit 0 loads into a set that
// allows doubles.
#include <string>

#include "fuzzkit.hpp"
#include "tagbk32.h"

namespace {

// Every nick with its stored tags, in list order.
std::string picture(HNAMES s) {
  std::string out;
  for (HNICK n = TgbGetFirstNick(s); n; n = TgbGetNextNick(n)) {
    for (PTAG t = TgbGetFirstTag(n); t; t = TgbGetNextTag(t)) {
      out += t;
      out += '\x01';
    }
    out += '\n';
  }
  return out;
}

// Whether a nick of more than 32 tags stands before another nick: the reader takes such a
// nick only as the last entry of a file.
bool bigNickBeforeAnother(HNAMES s) {
  for (HNICK n = TgbGetFirstNick(s); n && TgbGetNextNick(n); n = TgbGetNextNick(n)) {
    USHORT count = 0;
    TgbQueryNickInfo(n, nullptr, &count);
    if (count > 32) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const ULONG flags = (data[0] & 1) ? TGB_DOUBLES : 0;
  tvxfuzz::put("C:\\IN.NAM", data + 1, size - 1);
  tvxfuzz::put("C:\\OUT.NAM", "old");

  HNAMES first = nullptr;
  TgbCreateNames(&first, flags);
  ULONG rc = TgbLoadNames(first, "C:\\IN.NAM", 1);
  if (rc) {
    tvxfuzz::check(TgbGetFirstNick(first) == nullptr, "a failed load left nicks in the set");
  } else {
    ULONG saved = TgbSaveNames(first, "C:\\OUT.NAM", 0);
    if (saved == TGB_ERR_MAX_TAGS) {
      tvxfuzz::check(bigNickBeforeAnother(first), "save refused a set the reader takes back");
      tvxfuzz::check(tvxfuzz::get("C:\\OUT.NAM") == "old", "a refused save changed the file");
    } else {
      tvxfuzz::check(saved == 0, "save failed");
      HNAMES second = nullptr;
      TgbCreateNames(&second, flags);
      ULONG again = TgbLoadNames(second, "C:\\OUT.NAM", 1);
      tvxfuzz::check(again == 0, "a saved file does not load: rc " + std::to_string(again));
      tvxfuzz::check(picture(first) == picture(second), "saving and loading changed the nicks");
      TgbDestroyNames(second);
    }
  }
  TgbDestroyNames(first);
  return 0;
}
