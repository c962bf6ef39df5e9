// Queries, searches and walks over a names set: tags as records, caller numbers, searches
// by nickname and by tag with every flag, walks over tags and over runs of doubles.
#include <cctype>
#include <string>

#include "tgbtest.hpp"
#include "tvxtest.hpp"

using namespace tgbtest;

namespace {

class Query : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_F(Query, NickInfo) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"b", "1"}, {"c", "x.y"}, {"d", ""}, {"E", "V"}});
  struct Case {
    bool buffer;
    USHORT want;
    USHORT count;
    std::string copied;
  } cases[] = {
      {false, 3, 5, ""},                        // no buffer: the number of tags
      {true, 0, 5, ""},                         // count 0: the same
      {true, 2, 2, "nick=a b=1"},               // the first ones
      {true, 9, 5, "nick=a b=1 c=x.y d= e=V"},  // all it has
  };
  for (const auto &c : cases) {
    TAGINFO buf[9];
    std::memset(buf, 0x7F, sizeof buf);
    USHORT count = c.want;
    ASSERT_EQ(TgbQueryNickInfo(n, c.buffer ? buf : nullptr, &count), 0u);
    EXPECT_EQ(count, c.count);
    if (c.copied.empty()) continue;
    std::string got;
    for (USHORT i = 0; i < count; ++i)
      got += std::string(got.empty() ? "" : " ") + buf[i].szName + "=" + buf[i].szValue;
    EXPECT_EQ(got, c.copied);
    EXPECT_EQ(buf[count].szName[0], 0x7F) << "record behind the copied ones written";
  }
  // The stored tag is not touched by splitting it.
  TAGINFO ti{};
  PTAG c = TgbGetNextTag(TgbGetNextTag(TgbGetFirstTag(n)));
  ASSERT_EQ(TgbQueryTagInfo(c, &ti), 0u);
  EXPECT_STREQ(ti.szName, "c");
  EXPECT_STREQ(ti.szValue, "x.y");
  EXPECT_STREQ(c, "c.x.y");
  EXPECT_EQ(TgbQueryNickInfo(nullptr, nullptr, nullptr), 13u);
  EXPECT_EQ(TgbQueryNickInfo(n, nullptr, nullptr), 13u);
  EXPECT_EQ(TgbQueryTagInfo(nullptr, &ti), 13u);
  EXPECT_EQ(TgbQueryTagInfo(c, nullptr), 13u);
}

TEST_F(Query, CallerNumbers) {
  Names s;
  HNICK n = nick(s, "a");
  EXPECT_EQ(TgbQueryNickNamesID(n), 0);
  EXPECT_EQ(TgbQueryNickUserLong(n), 0u);
  ASSERT_EQ(TgbSetNickNamesID(n, -7), 0u);
  ASSERT_EQ(TgbSetNickUserLong(n, 0xDEADBEEFu), 0u);
  EXPECT_EQ(TgbQueryNickNamesID(n), -7);
  EXPECT_EQ(TgbQueryNickUserLong(n), 0xDEADBEEFu);
  EXPECT_EQ(TgbQueryNickNamesID(nullptr), 0);
  EXPECT_EQ(TgbQueryNickUserLong(nullptr), 0u);
}

TEST_F(Query, SearchNick) {
  Names s;
  HNICK alpha = nick(s, "alpha");
  nick(s, "alphabet");
  nick(s, "alp");
  HNICK under = nick(s, "_x");
  struct Case {
    const char *name;
    HNICK found;
  } cases[] = {
      {"ALPHA", alpha}, {"alpha", alpha}, {"alph", nullptr}, {"alphaz", nullptr},
      {"_X", under},    {"", nullptr},    {"zz", nullptr},   {"{", nullptr},
  };
  for (const auto &c : cases) EXPECT_EQ(TgbSearchNick(s, c.name), c.found) << c.name;
  EXPECT_EQ(TgbSearchNick(nullptr, "alpha"), nullptr);
  EXPECT_EQ(TgbSearchNick(s, nullptr), nullptr);
  EXPECT_EQ(TgbSearchNick(s, std::string(300, 'a').c_str()), nullptr);
  Names empty;
  EXPECT_EQ(TgbSearchNick(empty, "alpha"), nullptr);
}

TEST_F(Query, DoublesWalk) {
  Names s(TGB_DOUBLES);
  HNICK before = nick(s, "al");
  HNICK first = nick(s, "alpha");
  HNICK second = nick(s, "Alpha");
  HNICK third = nick(s, "ALPHA");
  HNICK after = nick(s, "b");
  EXPECT_EQ(TgbSearchNick(s, "ALPHA"), first);
  EXPECT_EQ(TgbGetNextDouble(first), second);
  EXPECT_EQ(TgbGetNextDouble(second), third);
  EXPECT_EQ(TgbGetNextDouble(third), nullptr);
  EXPECT_EQ(TgbGetPreviousDouble(third), second);
  EXPECT_EQ(TgbGetPreviousDouble(second), first);
  EXPECT_EQ(TgbGetPreviousDouble(first), nullptr);
  for (HNICK n : {first, second, third}) {
    EXPECT_EQ(TgbGetFirstDouble(n), first);
    EXPECT_EQ(TgbGetLastDouble(n), third);
    EXPECT_EQ(TgbIsDouble(n), 1u);
  }
  for (HNICK n : {before, after}) {
    EXPECT_EQ(TgbIsDouble(n), 0u);
    EXPECT_EQ(TgbGetFirstDouble(n), n);
    EXPECT_EQ(TgbGetLastDouble(n), n);
    EXPECT_EQ(TgbGetNextDouble(n), nullptr);
    EXPECT_EQ(TgbGetPreviousDouble(n), nullptr);
  }
  for (auto f : {TgbGetFirstDouble, TgbGetNextDouble, TgbGetPreviousDouble, TgbGetLastDouble})
    EXPECT_EQ(f(nullptr), nullptr);
  EXPECT_EQ(TgbIsDouble(nullptr), 0u);
}

TEST_F(Query, SearchTagFlags) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"host", "H1"}, {"host", "h1"}, {"port", "80"}, {"empty", ""}});
  PTAG nickTag = TgbGetFirstTag(n);
  PTAG upper = TgbGetNextTag(nickTag);
  PTAG lower = TgbGetNextTag(upper);
  PTAG empty = TgbGetLastTag(n);
  struct Case {
    const char *what;
    USHORT flags;
    const char *name;
    const char *value;
    PTAG found;
  } cases[] = {
      {"exact value", 0, "HOST", "h1", lower},
      {"exact value, other case", 0, "host", "H1", upper},
      {"value without case", TGB_VALUE_NOCASE, "host", "h1", upper},
      {"name only", TGB_TAG_ONLY, "Host", "whatever", upper},
      {"name only wins over value case", TGB_TAG_ONLY | TGB_VALUE_NOCASE, "HOST", "zz", upper},
      {"value must match whole", 0, "port", "8", nullptr},
      {"value must match whole without case", TGB_VALUE_NOCASE, "port", "800", nullptr},
      {"name must match whole", TGB_TAG_ONLY, "hos", "", nullptr},
      {"the NICK tag is searched too", 0, "NICK", "a", nickTag},
      {"empty value", 0, "empty", "", empty},
      {"missing name", TGB_TAG_ONLY, "user", "", nullptr},
  };
  for (const auto &c : cases) {
    SEARCHTAG cond{};
    cond.flSearch = c.flags;
    cond.tag = tag(c.name, c.value);
    EXPECT_EQ(TgbSearchTag(n, nullptr, &cond), c.found) << c.what;
  }
  // Going on behind a found tag; the nick may come from the tag.
  SEARCHTAG host{};
  host.flSearch = TGB_TAG_ONLY;
  host.tag = tag("host", "");
  EXPECT_EQ(TgbSearchTag(n, upper, &host), lower);
  EXPECT_EQ(TgbSearchTag(nullptr, upper, &host), lower);
  EXPECT_EQ(TgbSearchTag(nullptr, lower, &host), nullptr);
  EXPECT_EQ(TgbSearchTag(nullptr, nullptr, &host), nullptr);
  EXPECT_EQ(TgbSearchTag(n, nullptr, nullptr), nullptr);
  // A condition whose fields have no NUL matches nothing and reads nothing beyond them.
  SEARCHTAG full;
  std::memset(&full, 'h', sizeof full);
  full.flSearch = 0;
  EXPECT_EQ(TgbSearchTag(n, nullptr, &full), nullptr);
}

TEST_F(Query, SearchNickWithTags) {
  Names s;
  HNICK a = nick(s, {{"nick", "a"}, {"type", "server"}, {"os", "x"}});
  nick(s, {{"nick", "b"}, {"type", "client"}, {"os", "x"}});
  HNICK c = nick(s, {{"nick", "c"}, {"os", "X"}, {"type", "Server"}});
  HNICK d = nick(s, {{"nick", "d"}, {"type", "server"}});
  SEARCHTAG cond[2]{};
  cond[0].flSearch = TGB_VALUE_NOCASE;
  cond[0].tag = tag("type", "server");
  cond[1].flSearch = 0;
  cond[1].tag = tag("os", "x");
  struct Case {
    const char *what;
    USHORT count;
    std::vector<HNICK> found;  // successive results, each search going on behind the last
  } cases[] = {
      {"one condition", 1, {a, c, d}},
      {"both conditions, the value of one exact", 2, {a}},
  };
  for (const auto &k : cases) {
    std::vector<HNICK> got;
    for (HNICK n = TgbSearchNickWithTags(s, nullptr, cond, k.count); n; n = TgbSearchNickWithTags(s, n, cond, k.count))
      got.push_back(n);
    EXPECT_EQ(got, k.found) << k.what;
  }
  // Without a set handle the set comes from after; no conditions match the next nick.
  EXPECT_EQ(TgbSearchNickWithTags(nullptr, a, cond, 1), c);
  EXPECT_EQ(TgbSearchNickWithTags(s, nullptr, cond, 0), a);
  EXPECT_EQ(TgbSearchNickWithTags(s, c, nullptr, 0), d);
  EXPECT_EQ(TgbSearchNickWithTags(s, d, cond, 0), nullptr);
  EXPECT_EQ(TgbSearchNickWithTags(nullptr, nullptr, cond, 1), nullptr);
  EXPECT_EQ(TgbSearchNickWithTags(s, nullptr, nullptr, 1), nullptr);
  Names empty;
  EXPECT_EQ(TgbSearchNickWithTags(empty, nullptr, cond, 0), nullptr);
}

TEST_F(Query, TagWalks) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"x", "1"}, {"y", ""}, {"z", "3.3"}});
  HNICK other = nick(s, {{"nick", "b"}, {"q", "9"}});
  std::vector<std::string> forward, backward;
  for (PTAG t = TgbGetFirstTag(n); t; t = TgbGetNextTag(t)) forward.push_back(t);
  for (PTAG t = TgbGetLastTag(n); t; t = TgbGetPreviousTag(t)) backward.insert(backward.begin(), t);
  EXPECT_EQ(forward, (std::vector<std::string>{"nick.a", "x.1", "y.", "z.3.3"}));
  EXPECT_EQ(backward, forward);
  for (PTAG t = TgbGetFirstTag(n); t; t = TgbGetNextTag(t)) EXPECT_EQ(TgbGetNickFromTag(t), n) << t;
  EXPECT_EQ(TgbGetNickFromTag(TgbGetLastTag(other)), other);
  EXPECT_EQ(TgbGetPreviousTag(TgbGetNextTag(TgbGetFirstTag(n))), TgbGetFirstTag(n));
  EXPECT_EQ(TgbGetPreviousTag(TgbGetFirstTag(n)), nullptr);
  EXPECT_EQ(TgbGetNextTag(TgbGetLastTag(n)), nullptr);
  // A nick of one tag: first and last are its NICK tag.
  HNICK lone = nick(s, "c");
  EXPECT_EQ(TgbGetLastTag(lone), TgbGetFirstTag(lone));
  EXPECT_EQ(TgbGetNickFromTag(TgbGetFirstTag(lone)), lone);
  for (auto f : {TgbGetNextTag, TgbGetPreviousTag}) EXPECT_EQ(f(nullptr), nullptr);
  for (auto f : {TgbGetFirstTag, TgbGetLastTag}) EXPECT_EQ(f(nullptr), nullptr);
  EXPECT_EQ(TgbGetNickFromTag(nullptr), nullptr);
}

TEST_F(Query, NickWalksOnNullAndEmpty) {
  Names empty;
  for (auto f : {TgbGetFirstNick, TgbGetLastNick}) {
    EXPECT_EQ(f(empty), nullptr);
    EXPECT_EQ(f(nullptr), nullptr);
  }
  for (auto f : {TgbGetNextNick, TgbGetPreviousNick}) EXPECT_EQ(f(nullptr), nullptr);
  Names s;
  HNICK only = nick(s, "x");
  EXPECT_EQ(TgbGetFirstNick(s), only);
  EXPECT_EQ(TgbGetLastNick(s), only);
  EXPECT_EQ(TgbGetNextNick(only), nullptr);
  EXPECT_EQ(TgbGetPreviousNick(only), nullptr);
}

// Nicknames alike in their first 8 characters: one of exactly 8 and longer ones sharing
// them, one a prefix of another, case that differs only behind the 8th. Loaded in order or
// out of it, each stands where lower-cased unsigned bytes put it, is found in any case and
// is refused when made or loaded again; one not in the set is not found until it is made
// or loaded into the set.
TEST_F(Query, NicknamesAlikeInTheirFirst8Characters) {
  struct Case {
    const char *nickname;
    bool loaded;  // first; the others are made or loaded after them
  } cases[] = {
      // In list order.
      // clang-format off
      {"HOSTNAM", true},
      {"HOSTNAME", false},            // exactly 8, a prefix of the next ones
      {"hostname1", true},
      {"HostName12", true},
      {"HOSTNAME123", false},
      {"HOSTNAME2", false},
      {"HOSTNAMEs", false},           // a prefix of the next
      {"HOSTNAMESERVER", true},
      {"hostnameT", true},
      {"HOSTNAMEu", true},
      {"HOSTNAMEUV", false},
      {"HOSTNAMEZZZZZZZZ", false},    // a prefix of the next
      {"HOSTNAMEZZZZZZZZ1", true},
      {"hostnamezzzzzzzz12", true},
      {"HOSTNAME\xE9", true},
      {"HOSTNAMF", true},
      // clang-format on
  };
  auto swapCase = [](std::string n) {
    for (char &c : n) {
      const int u = static_cast<unsigned char>(c);
      c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return n;
  };
  auto listed = [&](bool all) {
    std::string out;
    for (const Case &c : cases)
      if (all || c.loaded) out += (out.empty() ? "" : " ") + std::string(c.nickname);
    return out;
  };
  // Each nickname in the set is found in the other case and refused when made again.
  auto expectFoundAndRefused = [&](HNAMES s, bool all) {
    for (const Case &c : cases) {
      HNICK n = TgbSearchNick(s, swapCase(c.nickname).c_str());
      if (!all && !c.loaded) {
        EXPECT_EQ(n, nullptr) << c.nickname;
        continue;
      }
      ASSERT_NE(n, nullptr) << c.nickname;
      EXPECT_STREQ(TgbGetFirstTag(n) + 5, c.nickname);
      ULONG rc = 0;
      EXPECT_EQ(nick(s, {{"nick", swapCase(c.nickname)}}, &rc), nullptr) << c.nickname;
      EXPECT_EQ(rc, 11u) << c.nickname;
    }
  };
  // Loads the nicknames marked so (or the others) into s, in list order or the reverse.
  auto load = [&](HNAMES s, bool loaded, bool reversed) {
    std::string file;
    for (const Case &c : cases) {
      if (c.loaded != loaded) continue;
      const std::string line = ":nick." + std::string(c.nickname) + "\r\n";
      file = reversed ? line + file : file + line;
    }
    root.write("C:\\ALIKE.NAM", file);
    return TgbLoadNames(s, "C:\\ALIKE.NAM", 1);
  };
  // First in order, the others made one by one; then in reverse order, the others loaded
  // into the set.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reverse order" : "in order");
    Names s;
    ASSERT_EQ(load(s, true, reversed), 0u);
    EXPECT_EQ(order(s), listed(false));
    expectFoundAndRefused(s, false);
    if (reversed)
      ASSERT_EQ(load(s, false, reversed), 0u);
    else
      for (const Case &c : cases)
        if (!c.loaded) nick(s, c.nickname);
    EXPECT_EQ(order(s), listed(true));
    expectFoundAndRefused(s, true);
    // Loaded again in the other case, they are refused and the set stays as it was.
    std::string again;
    for (const Case &c : cases) again += ":nick." + swapCase(c.nickname) + "\r\n";
    root.write("C:\\AGAIN.NAM", again);
    EXPECT_EQ(TGB_RC_CODE(TgbLoadNames(s, "C:\\AGAIN.NAM", 2)), 11u);
    EXPECT_EQ(order(s), listed(true));
  }
  // So is a file that holds one nickname twice in cases that differ behind the 8th character.
  root.write("C:\\TWICE.NAM", ":nick.HOSTNAMEu\r\n:nick.hostnameT\r\n:nick.HOSTNAMEU\r\n");
  Names s;
  EXPECT_EQ(result(TgbLoadNames(s, "C:\\TWICE.NAM", 1)), "11@3");
  EXPECT_EQ(count(s), 0);
}

}  // namespace
