// Helpers of the nicknames library's tests: sets that clean up after themselves, tags from
// strings, and a one-line picture of a set to compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tagbk32.h"

namespace tgbtest {

class Names {
 public:
  explicit Names(ULONG flags = 0) { EXPECT_EQ(TgbCreateNames(&h_, flags), 0u); }
  ~Names() {
    if (h_) TgbDestroyNames(h_);
  }
  Names(const Names &) = delete;
  Names &operator=(const Names &) = delete;
  operator HNAMES() const { return h_; }

 private:
  HNAMES h_ = nullptr;
};

inline TAGINFO tag(const std::string &name, const std::string &value) {
  TAGINFO t{};
  std::strncpy(t.szName, name.c_str(), sizeof t.szName - 1);
  std::strncpy(t.szValue, value.c_str(), sizeof t.szValue - 1);
  return t;
}

using Tags = std::vector<std::pair<std::string, std::string>>;

inline std::vector<TAGINFO> tags(const Tags &list) {
  std::vector<TAGINFO> v;
  for (const auto &p : list) v.push_back(tag(p.first, p.second));
  return v;
}

// Creates a nick; the result code goes to *rc when given, else it must be 0.
inline HNICK nick(HNAMES s, const Tags &list, ULONG *rc = nullptr) {
  auto v = tags(list);
  HNICK n = nullptr;
  ULONG r = TgbCreateNick(s, v.data(), static_cast<USHORT>(v.size()), &n);
  if (rc)
    *rc = r;
  else
    EXPECT_EQ(r, 0u) << "creating " << (list.empty() ? "" : list[0].second);
  return n;
}
inline HNICK nick(HNAMES s, const std::string &nickname) { return nick(s, {{"nick", nickname}}); }

// The tags of a nick as stored, separated by blanks: "nick.a host.h1".
inline std::string tagsOf(HNICK n) {
  std::string out;
  for (PTAG t = TgbGetFirstTag(n); t; t = TgbGetNextTag(t)) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// Every nick of a set in list order, one "[tags]" each; "*" marks a nick that carries the
// double flag (its nickname equals the previous nick's).
inline std::string picture(HNAMES s) {
  std::string out;
  for (HNICK n = TgbGetFirstNick(s); n; n = TgbGetNextNick(n)) {
    if (TgbGetPreviousDouble(n)) out += '*';
    out += '[' + tagsOf(n) + ']';
  }
  return out;
}

// Nicknames in list order, separated by blanks.
inline std::string order(HNAMES s) {
  std::string out;
  for (HNICK n = TgbGetFirstNick(s); n; n = TgbGetNextNick(n)) {
    if (!out.empty()) out += ' ';
    out += TgbGetFirstTag(n) + 5;
  }
  return out;
}

inline ULONG changed(HNAMES s) {
  NAMESINFO info{};
  EXPECT_EQ(TgbQueryNamesInfo(s, &info), 0u);
  return info.fChanged;
}
inline USHORT count(HNAMES s) {
  NAMESINFO info{};
  EXPECT_EQ(TgbQueryNamesInfo(s, &info), 0u);
  return info.cNicks;
}

// Load result as "code@line" for readable expectations.
inline std::string result(ULONG rc) { return std::to_string(TGB_RC_CODE(rc)) + "@" + std::to_string(TGB_RC_LINE(rc)); }

}  // namespace tgbtest
