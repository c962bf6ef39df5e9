// Profiles: open the input as a private profile; when it is a readable profile, one write
// (or deletion) must change that entry alone, and reopening the file must give the same
// entries again. First byte: which entry the write goes to and what it does.
#include <map>
#include <string>
#include <vector>

#include "fuzzkit.hpp"
#include "tarvex/vp.h"

namespace {

// A NUL-separated name list as VpQueryProfileData gives it.
std::vector<std::string> names(HINI h, const char *app) {
  ULONG size = 0;
  if (!VpQueryProfileSize(h, app, nullptr, &size) || size == 0) return {};
  std::string buf(size, '\0');
  tvxfuzz::check(VpQueryProfileData(h, app, nullptr, buf.data(), &size), "a name list of its size does not fit");
  std::vector<std::string> out;
  for (size_t i = 0; i < size && buf[i];) {
    std::string n(buf.c_str() + i);
    i += n.size() + 1;
    out.push_back(n);
  }
  return out;
}

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

Entries entries(HINI h) {
  Entries out;
  for (const auto &app : names(h, nullptr)) {
    for (const auto &key : names(h, app.c_str())) {
      ULONG size = 0;
      std::string value;
      if (VpQueryProfileSize(h, app.c_str(), key.c_str(), &size)) {
        value.assign(size, '\0');
        tvxfuzz::check(VpQueryProfileData(h, app.c_str(), key.c_str(), value.data(), &size) && size == value.size(),
                       "a value of its size cannot be read");
      }
      out[{app, key}] = value;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  tvxfuzz::put("C:\\P.INI", data + 1, size - 1);
  HINI h = VpOpenProfile(0, "C:\\P.INI");
  if (!h) return 0;  // not a readable profile
  Entries before = entries(h);

  // Bits 0-1: write a string, write data, delete the key, delete the application; bits
  // 2-7: the entry, counted through the existing ones and then two new names.
  const int what = data[0] & 3;
  const size_t pick = data[0] >> 2;
  std::string app = "NEWAPP", key = "NEWKEY";
  if (!before.empty() && pick < before.size() * 2) {
    auto it = before.begin();
    std::advance(it, pick % before.size());
    app = it->first.first;
    if (pick < before.size()) key = it->first.second;
  }
  Entries expected = before;
  bool ok = false;
  switch (what) {
    case 0:
      ok = VpWriteProfileString(h, app.c_str(), key.c_str(), "fuzz value");
      expected[{app, key}] = std::string("fuzz value", 11);
      break;
    case 1:
      ok = VpWriteProfileData(h, app.c_str(), key.c_str(), "\0\1\2", 3);
      expected[{app, key}] = std::string("\0\1\2", 3);
      break;
    case 2:
      ok = VpWriteProfileString(h, app.c_str(), key.c_str(), nullptr);
      expected.erase({app, key});
      break;
    default:
      ok = VpWriteProfileString(h, app.c_str(), nullptr, nullptr);
      for (auto it = expected.begin(); it != expected.end();) it = it->first.first == app ? expected.erase(it) : ++it;
      break;
  }
  tvxfuzz::check(ok, "a write to a readable profile failed");
  tvxfuzz::check(entries(h) == expected, "a write changed other entries");
  VpCloseProfile(h);
  HINI again = VpOpenProfile(0, "C:\\P.INI");
  tvxfuzz::check(again != 0, "a written profile does not open");
  tvxfuzz::check(entries(again) == expected, "reopening gives other entries");
  VpCloseProfile(again);
  return 0;
}
