// Sets, nicks and tags: creation rules and limits, sorted order and doubles, editing tags
// in their block, and the changed flag.
#include <random>
#include <string>

#include "tgbtest.hpp"
#include "tvxtest.hpp"

using namespace tgbtest;

namespace {

class Edit : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

std::string rep(char c, size_t n) { return std::string(n, c); }

TEST_F(Edit, CreateNickRules) {
  struct Case {
    const char *what;
    Tags tags;
    ULONG rc;
    std::string stored;  // tags as stored when created
  } cases[] = {
      {"no tags", {}, 10, ""},
      {"first tag not NICK", {{"host", "h1"}, {"nick", "a"}}, 10, ""},
      {"empty nickname", {{"nick", ""}}, 10, ""},
      {"NICK in any case, names stored in lower case", {{"Nick", "a"}, {"HOST", "H1"}}, 0, "nick.a host.H1"},
      {"a second NICK tag", {{"nick", "a"}, {"NICK", "b"}}, 9, ""},
      {"largest name and value",
       {{"nick", "a"}, {rep('n', 32), rep('v', 255)}},
       0,
       "nick.a " + rep('n', 32) + "." + rep('v', 255)},
      {"name of 33", {{"nick", "a"}, {rep('n', 33), "v"}}, 18, ""},
      {"value of 256", {{"nick", "a"}, {"n", rep('v', 256)}}, 18, ""},
      {"nickname of 256", {{"nick", rep('v', 256)}}, 18, ""},
      {"size is checked before a later NICK tag", {{"nick", "a"}, {"nick", "b"}, {"n", rep('v', 256)}}, 18, ""},
      {"a dot in the name that would push the value past 255", {{"nick", "a"}, {"ab.cd", rep('v', 253)}}, 18, ""},
      {"a dot in the name that still fits",
       {{"nick", "a"}, {"ab.cd", rep('v', 252)}},
       0,
       "nick.a ab.cd." + rep('v', 252)},
      {"empty tag name", {{"nick", "a"}, {"", "v"}}, 0, "nick.a .v"},
  };
  for (const auto &c : cases) {
    Names s;
    ULONG rc = 99;
    // TAGINFO strings longer than the fields are made by hand.
    std::vector<TAGINFO> v;
    for (const auto &p : c.tags) {
      TAGINFO t{};
      std::memcpy(t.szName, p.first.data(), std::min(p.first.size(), sizeof t.szName));
      std::memcpy(t.szValue, p.second.data(), std::min(p.second.size(), sizeof t.szValue));
      v.push_back(t);
    }
    HNICK n = reinterpret_cast<HNICK>(1);
    rc = TgbCreateNick(s, v.empty() ? nullptr : v.data(), static_cast<USHORT>(v.size()), &n);
    EXPECT_EQ(rc, c.rc) << c.what;
    if (rc == 0) {
      EXPECT_EQ(tagsOf(n), c.stored) << c.what;
      EXPECT_EQ(count(s), 1) << c.what;
    } else {
      EXPECT_EQ(n, nullptr) << c.what;
      EXPECT_EQ(count(s), 0) << c.what;
      EXPECT_EQ(changed(s), 0u) << c.what;
    }
  }
}

TEST_F(Edit, CreateNickHasNoTagCountLimit) {
  Names s;
  Tags t{{"nick", "many"}};
  for (int i = 1; i < 40; ++i) t.push_back({"t" + std::to_string(i), "v"});
  HNICK n = nick(s, t);
  USHORT c = 0;
  ASSERT_EQ(TgbQueryNickInfo(n, nullptr, &c), 0u);
  EXPECT_EQ(c, 40);
  // More than 32 tags still take more: only exactly 32 is refused.
  TAGINFO more = tag("more", "1");
  PTAG p = nullptr;
  EXPECT_EQ(TgbCreateTag(n, &p, &more), 0u);
}

TEST_F(Edit, NullHandles) {
  Names s;
  HNICK n = nick(s, "a");
  TAGINFO ti = tag("x", "1");
  PTAG t = nullptr;
  HNICK out = nullptr;
  HNAMES hs = nullptr;
  EXPECT_EQ(TgbCreateNames(nullptr, 0), 13u);
  EXPECT_EQ(TgbDestroyNames(nullptr), 13u);
  EXPECT_EQ(TgbCreateNick(nullptr, &ti, 1, &out), 13u);
  EXPECT_EQ(TgbCreateNick(s, &ti, 1, nullptr), 13u);
  EXPECT_EQ(TgbDestroyNick(nullptr), 0u);
  EXPECT_EQ(TgbCreateTag(nullptr, &t, &ti), 13u);
  EXPECT_EQ(TgbCreateTag(n, nullptr, &ti), 13u);
  EXPECT_EQ(TgbCreateTag(n, &t, nullptr), 13u);
  EXPECT_EQ(TgbChangeTag(nullptr, &ti), 13u);
  EXPECT_EQ(TgbChangeTag(&t, &ti), 13u);  // t is null
  t = TgbGetFirstTag(n);
  EXPECT_EQ(TgbChangeTag(&t, nullptr), 13u);
  EXPECT_EQ(TgbDestroyTag(nullptr), 13u);
  EXPECT_EQ(TgbQueryNamesInfo(nullptr, nullptr), 13u);
  EXPECT_EQ(TgbQueryNamesInfo(s, nullptr), 13u);
  EXPECT_EQ(TgbSetNickNamesID(nullptr, 1), 13u);
  EXPECT_EQ(TgbSetNickUserLong(nullptr, 1), 13u);
  EXPECT_EQ(TgbCreateNames(&hs, 0), 0u);
  EXPECT_EQ(TgbDestroyNames(hs), 0u);
  EXPECT_EQ(tagsOf(n), "nick.a");
  EXPECT_EQ(changed(s), 1u);
}

TEST_F(Edit, SortedOrderAndGroups) {
  Names s;
  for (const char *name : {"Beta", "alpha", "_x", "{y", "b", "Alpha2", "0", "~z", "\xE9", "beta1", "ZZ", "a"})
    nick(s, name);
  // Lower-cased bytes compare unsigned: digits and "_" before letters, "{", "~" and
  // characters above 127 after them.
  EXPECT_EQ(order(s), "0 _x a alpha Alpha2 b Beta beta1 ZZ {y ~z \xE9");
  EXPECT_EQ(count(s), 12);
  // A walk backwards meets the same nicks.
  std::string back;
  for (HNICK n = TgbGetLastNick(s); n; n = TgbGetPreviousNick(n))
    back = std::string(TgbGetFirstTag(n) + 5) + (back.empty() ? "" : " ") + back;
  EXPECT_EQ(back, order(s));
  ULONG rc = 0;
  nick(s, {{"nick", "BETA"}}, &rc);
  EXPECT_EQ(rc, 11u);
  EXPECT_EQ(count(s), 12);
}

TEST_F(Edit, DoublesRunInCreationOrder) {
  {
    Names s;
    nick(s, "alpha");
    ULONG rc = 0;
    EXPECT_EQ(nick(s, {{"nick", "Alpha"}}, &rc), nullptr);
    EXPECT_EQ(rc, 11u);
    EXPECT_EQ(picture(s), "[nick.alpha]");
  }
  Names s(TGB_DOUBLES);
  HNICK b = nick(s, "b");
  HNICK first = nick(s, "alpha");
  HNICK second = nick(s, "Alpha");
  HNICK a = nick(s, "a");
  HNICK third = nick(s, "ALPHA");
  EXPECT_EQ(picture(s), "[nick.a][nick.alpha]*[nick.Alpha]*[nick.ALPHA][nick.b]");
  EXPECT_EQ(TgbGetNextNick(third), b);
  EXPECT_EQ(TgbGetPreviousNick(first), a);
  // Destroying the first of the run hands its place to the second.
  ASSERT_EQ(TgbDestroyNick(first), 0u);
  EXPECT_EQ(picture(s), "[nick.a][nick.Alpha]*[nick.ALPHA][nick.b]");
  EXPECT_EQ(TgbSearchNick(s, "alpha"), second);
  // Destroying the last of the run keeps the rest.
  ASSERT_EQ(TgbDestroyNick(third), 0u);
  EXPECT_EQ(picture(s), "[nick.a][nick.Alpha][nick.b]");
  EXPECT_EQ(TgbIsDouble(second), 0u);
  // A new member goes behind the run again.
  HNICK fourth = nick(s, "aLPHA");
  EXPECT_EQ(TgbGetNextNick(second), fourth);
  EXPECT_EQ(picture(s), "[nick.a][nick.Alpha]*[nick.aLPHA][nick.b]");
}

TEST_F(Edit, DestroyingNicksKeepsTheList) {
  Names s;
  HNICK a = nick(s, "a"), b = nick(s, "b"), c = nick(s, "c");
  ASSERT_EQ(TgbDestroyNick(a), 0u);
  EXPECT_EQ(TgbGetFirstNick(s), b);
  ASSERT_EQ(TgbDestroyNick(c), 0u);
  EXPECT_EQ(TgbGetLastNick(s), b);
  ASSERT_EQ(TgbDestroyNick(b), 0u);
  EXPECT_EQ(TgbGetFirstNick(s), nullptr);
  EXPECT_EQ(TgbGetLastNick(s), nullptr);
  EXPECT_EQ(count(s), 0);
  // The names are free again.
  nick(s, "b");
  EXPECT_EQ(order(s), "b");
}

TEST_F(Edit, CreateTagRules) {
  Names s;
  HNICK n = nick(s, "a");
  struct Case {
    const char *what;
    TAGINFO tag;
    ULONG rc;
  } cases[] = {
      {"NICK tag", tag("NICK", "b"), 9},
      {"name of 32", tag(rep('n', 32), "v"), 0},
      {"value of 255", tag("n", rep('v', 255)), 0},
      {"upper-case name", tag("HoSt", "VaL"), 0},
  };
  for (const auto &c : cases) {
    PTAG t = nullptr;
    EXPECT_EQ(TgbCreateTag(n, &t, &c.tag), c.rc) << c.what;
  }
  TAGINFO longName{};
  std::memset(longName.szName, 'n', sizeof longName.szName);  // 33 characters, no NUL
  TAGINFO longValue = tag("n", "");
  std::memset(longValue.szValue, 'v', sizeof longValue.szValue);
  PTAG t = nullptr;
  EXPECT_EQ(TgbCreateTag(n, &t, &longName), 18u);
  EXPECT_EQ(TgbCreateTag(n, &t, &longValue), 18u);
  EXPECT_EQ(tagsOf(n), "nick.a " + rep('n', 32) + ".v n." + rep('v', 255) + " host.VaL");
  // The handle given back is the new tag, the last one.
  TAGINFO x = tag("x", "1");
  ASSERT_EQ(TgbCreateTag(n, &t, &x), 0u);
  EXPECT_STREQ(t, "x.1");
  EXPECT_EQ(t, TgbGetLastTag(n));
  EXPECT_EQ(TgbGetNickFromTag(t), n);
}

TEST_F(Edit, ThirtyTwoTagsAreTheMostToAppendTo) {
  Names s;
  HNICK n = nick(s, "a");
  TAGINFO x = tag("x", "1");
  PTAG t = nullptr;
  for (int i = 1; i < 32; ++i) ASSERT_EQ(TgbCreateTag(n, &t, &x), 0u) << i;
  EXPECT_EQ(TgbCreateTag(n, &t, &x), 8u);
  USHORT c = 0;
  ASSERT_EQ(TgbQueryNickInfo(n, nullptr, &c), 0u);
  EXPECT_EQ(c, 32);
}

TEST_F(Edit, ChangeTagInItsBlock) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"one", "1"}, {"two", "2"}, {"three", "3"}});
  struct Case {
    const char *what;
    int index;  // tag to change
    TAGINFO to;
    std::string stored;
  } cases[] = {
      {"same length", 1, tag("uno", "9"), "nick.a uno.9 two.2 three.3"},
      {"longer, block grows", 2, tag("two", rep('L', 200)), "nick.a uno.9 two." + rep('L', 200) + " three.3"},
      {"shorter, block shrinks", 2, tag("t", ""), "nick.a uno.9 t. three.3"},
      {"last tag, name keeps its case", 3, tag("Host", "H"), "nick.a uno.9 t. Host.H"},
  };
  for (const auto &c : cases) {
    PTAG t = TgbGetFirstTag(n);
    for (int i = 0; i < c.index; ++i) t = TgbGetNextTag(t);
    ASSERT_EQ(TgbChangeTag(&t, &c.to), 0u) << c.what;
    // The handle given back addresses the changed tag in the (maybe moved) block.
    TAGINFO back{};
    ASSERT_EQ(TgbQueryTagInfo(t, &back), 0u);
    EXPECT_STREQ(back.szName, c.to.szName) << c.what;
    EXPECT_STREQ(back.szValue, c.to.szValue) << c.what;
    EXPECT_EQ(TgbGetNickFromTag(t), n) << c.what;
    EXPECT_EQ(tagsOf(n), c.stored) << c.what;
  }
}

TEST_F(Edit, ChangeAndDestroyRefuseTheNickTag) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"host", "h"}});
  PTAG first = TgbGetFirstTag(n);
  PTAG second = TgbGetNextTag(first);
  TAGINFO x = tag("x", "1"), nickTag = tag("Nick", "b"), big = tag("x", "");
  std::memset(big.szValue, 'v', sizeof big.szValue);
  EXPECT_EQ(TgbChangeTag(&first, &x), 9u);
  EXPECT_EQ(TgbChangeTag(&second, &nickTag), 9u);
  EXPECT_EQ(TgbChangeTag(&second, &big), 18u);
  EXPECT_EQ(TgbDestroyTag(first), 9u);
  EXPECT_EQ(tagsOf(n), "nick.a host.h");
  EXPECT_EQ(changed(s), 1u);
}

TEST_F(Edit, DestroyTag) {
  Names s;
  HNICK n = nick(s, {{"nick", "a"}, {"one", "1"}, {"two", "2"}, {"three", "3"}});
  ASSERT_EQ(TgbDestroyTag(TgbGetNextTag(TgbGetFirstTag(n))), 0u);
  EXPECT_EQ(tagsOf(n), "nick.a two.2 three.3");
  ASSERT_EQ(TgbDestroyTag(TgbGetLastTag(n)), 0u);
  EXPECT_EQ(tagsOf(n), "nick.a two.2");
  USHORT c = 0;
  ASSERT_EQ(TgbQueryNickInfo(n, nullptr, &c), 0u);
  EXPECT_EQ(c, 2);
  EXPECT_STREQ(TgbGetLastTag(n), "two.2");
}

// A tag block holds at most 65,535 bytes as the 32-bit system counts it: 7 plus, per tag,
// its length and a NUL. Changes past that are refused and change nothing.
TEST_F(Edit, TagBlockLimit) {
  // "nick.a" takes 7 bytes; each "t.<255 v>" 258; 253 of them bring the block to 65,288.
  auto build = [](size_t lastValue) {
    Tags t{{"nick", "a"}};
    for (int i = 0; i < 253; ++i) t.push_back({"t", rep('v', 255)});
    t.push_back({"t", rep('v', lastValue)});  // 3 + lastValue more
    return t;
  };
  {
    Names s;
    ULONG rc = 0;
    EXPECT_NE(nick(s, build(244), &rc), nullptr);  // exactly 65,535
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(nick(s, build(245), &rc), nullptr);  // 65,536
    EXPECT_EQ(rc, 18u);
    EXPECT_EQ(count(s), 1);
  }
  Names s;
  HNICK n = nick(s, build(243));  // 65,534: one byte left
  std::string before = tagsOf(n);
  TAGINFO small = tag("x", "");  // "x." and a NUL: 3 bytes
  PTAG t = nullptr;
  EXPECT_EQ(TgbCreateTag(n, &t, &small), 18u);
  // Growing a tag by one byte fits, by two does not.
  PTAG last = TgbGetLastTag(n);
  TAGINFO grow2 = tag("t", rep('v', 245)), grow1 = tag("t", rep('v', 244)), shrink = tag("t", "v");
  EXPECT_EQ(TgbChangeTag(&last, &grow2), 18u);
  EXPECT_EQ(tagsOf(n), before);
  EXPECT_EQ(TgbChangeTag(&last, &grow1), 0u);
  EXPECT_EQ(TgbChangeTag(&last, &shrink), 0u);
  EXPECT_EQ(TgbCreateTag(n, &t, &small), 0u);
}

TEST_F(Edit, ChangedFlagOnlyEverRises) {
  Names s;
  EXPECT_EQ(changed(s), 0u);
  HNICK n = nick(s, "a");
  EXPECT_EQ(changed(s), 1u);
  ASSERT_EQ(TgbSetNickNamesID(n, 2), 0u);
  ASSERT_EQ(TgbSetNickUserLong(n, 2), 0u);
  ASSERT_EQ(TgbDestroyNick(n), 0u);
  EXPECT_EQ(count(s), 0);
  EXPECT_EQ(changed(s), 1u);
  // A refused creation leaves a fresh set unchanged.
  Names t;
  ULONG rc = 0;
  nick(t, {{"host", "x"}}, &rc);
  EXPECT_EQ(rc, 10u);
  EXPECT_EQ(changed(t), 0u);
}

// The nick count is 16-bit: a set holds at most 65,535 nicks, and the one more is refused
// (by a load with its line, which is itself held to 16 bits).
TEST_F(Edit, NickCountLimit) {
  Names s;
  TAGINFO t = tag("nick", "");
  HNICK n = nullptr;
  for (unsigned i = 0; i < 65535; ++i) {
    std::snprintf(t.szValue, sizeof t.szValue, "n%05u", i);
    ASSERT_EQ(TgbCreateNick(s, &t, 1, &n), 0u) << i;
  }
  EXPECT_EQ(count(s), 65535);
  ULONG rc = 0;
  EXPECT_EQ(nick(s, {{"nick", "more"}}, &rc), nullptr);
  EXPECT_EQ(rc, 7u);
  root.write("C:\\ONE.NAM", ":nick.more\r\n");
  EXPECT_EQ(result(TgbLoadNames(s, "C:\\ONE.NAM", 0)), "7@1");
  ASSERT_EQ(TgbDestroyNick(TgbGetFirstNick(s)), 0u);
  EXPECT_EQ(TgbLoadNames(s, "C:\\ONE.NAM", 0), 0u);
  EXPECT_EQ(count(s), 65535);

  // A file of 65,536 nicks: the last one does not fit, on line 65,536.
  std::string file;
  for (unsigned i = 0; i < 65536; ++i) file += ":nick.f" + std::to_string(i) + "\n";
  root.write("C:\\MANY.NAM", file);
  Names fresh;
  EXPECT_EQ(result(TgbLoadNames(fresh, "C:\\MANY.NAM", 0)), "7@65535");
  EXPECT_EQ(count(fresh), 0);
}

TEST_F(Edit, CreationFlagsAreKept) {
  Names s(0xF0F0F0F1u);
  NAMESINFO info{};
  ASSERT_EQ(TgbQueryNamesInfo(s, &info), 0u);
  // Packed fields: read them into values before comparing.
  ULONG flags = info.flCreation, changedFlag = info.fChanged;
  USHORT nicks = info.cNicks;
  EXPECT_EQ(flags, 0xF0F0F0F1u);
  EXPECT_EQ(nicks, 0);
  EXPECT_EQ(changedFlag, 0u);
  // Bit 0 is the only one with a meaning: doubles are allowed.
  nick(s, "a");
  nick(s, "A");
  EXPECT_EQ(count(s), 2);
}

// Loaded nicks are edited, destroyed and created again like created ones: a set loaded from
// a file and one built nick by nick from the same content take the same random edits, with
// the same results, and end with the same nicks and the same saved bytes. Destroying every
// loaded nick and loading again, and destroying the sets at the end, free what they held
// (checked by the sanitizer build).
TEST_F(Edit, LoadedNicksEditLikeCreatedOnes) {
  for (ULONG flags : {0u, static_cast<ULONG>(TGB_DOUBLES)}) {
    std::mt19937 rng(77 + flags);
    auto text = [&](size_t most) {
      std::string v(rng() % (most + 1), 'x');
      for (char &c : v) c = "abcXYZ019-_"[rng() % 11];
      return v;
    };
    auto entry = [&](const std::string &nickname) {
      Tags t{{"nick", nickname}};
      for (unsigned k = rng() % 6; k; --k) t.push_back({"t" + std::to_string(rng() % 40), text(60)});
      return t;
    };
    auto fileOf = [](const std::vector<Tags> &entries) {
      std::string f;
      for (const auto &e : entries) {
        for (const auto &t : e) f += "  :" + t.first + (t.second.empty() ? "" : "." + t.second) + "\r\n";
      }
      return f;
    };
    Names loaded(flags), built(flags);
    auto loadBoth = [&](size_t n, const char *file) {
      std::vector<Tags> entries;
      for (size_t i = 0; i < n; ++i) entries.push_back(entry("n" + std::to_string(rng() % (flags ? 50 : 100000))));
      if (!flags) {
        std::sort(entries.begin(), entries.end(),
                  [](const Tags &a, const Tags &b) { return a[0].second < b[0].second; });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const Tags &a, const Tags &b) { return a[0].second == b[0].second; }),
                      entries.end());
        std::shuffle(entries.begin(), entries.end(), rng);
      }
      root.write(file, fileOf(entries));
      ULONG rc = TgbLoadNames(loaded, file, 0);
      ULONG expected = 0;
      for (const auto &e : entries) {
        ULONG r = 0;
        nick(built, e, &r);
        if (r && !expected) expected = r;
      }
      ASSERT_EQ(TGB_RC_CODE(rc), expected);
      if (rc) {
        // The load changed nothing: take the nicks the built set took out again.
        for (const auto &e : entries) {
          HNICK k = TgbSearchNick(built, e[0].second.c_str());
          if (k && !TgbSearchNick(loaded, e[0].second.c_str())) TgbDestroyNick(k);
        }
      }
    };
    // The nick of a random nickname in both sets (the same place in its run of doubles).
    auto pick = [&](HNICK *a, HNICK *b) {
      *a = TgbGetFirstNick(loaded);
      *b = TgbGetFirstNick(built);
      for (unsigned k = rng() % (count(loaded) ? count(loaded) : 1); k && *a; --k) {
        *a = TgbGetNextNick(*a);
        *b = TgbGetNextNick(*b);
      }
      return *a != nullptr;
    };
    auto tagAt = [](HNICK n, unsigned i) {
      PTAG t = TgbGetFirstTag(n);
      while (i--) t = TgbGetNextTag(t);
      return t;
    };
    loadBoth(300, "C:\\A.NAM");
    for (int round = 0; round < 3; ++round) {
      for (int step = 0; step < 2000; ++step) {
        HNICK a, b;
        if (!pick(&a, &b)) break;
        USHORT tags = 0;
        ASSERT_EQ(TgbQueryNickInfo(a, nullptr, &tags), 0u);
        unsigned what = rng() % 5;
        if (what == 0) {
          TAGINFO t = tag("t" + std::to_string(rng() % 40), text(200));
          PTAG ta = nullptr, tb = nullptr;
          ASSERT_EQ(TgbCreateTag(a, &ta, &t), TgbCreateTag(b, &tb, &t));
        } else if (what == 1 && tags > 1) {
          unsigned i = 1 + rng() % (tags - 1);
          PTAG ta = tagAt(a, i), tb = tagAt(b, i);
          TAGINFO t = tag("c" + std::to_string(rng() % 9), text(120));
          ASSERT_EQ(TgbChangeTag(&ta, &t), TgbChangeTag(&tb, &t));
          ASSERT_STREQ(ta, tb);
        } else if (what == 2 && tags > 1) {
          unsigned i = 1 + rng() % (tags - 1);
          ASSERT_EQ(TgbDestroyTag(tagAt(a, i)), TgbDestroyTag(tagAt(b, i)));
        } else {
          // Destroyed, and (mostly) created again with new tags.
          std::string nickname = TgbGetFirstTag(a) + 5;
          ASSERT_EQ(TgbDestroyNick(a), 0u);
          ASSERT_EQ(TgbDestroyNick(b), 0u);
          if (rng() % 4) {
            auto e = entry(nickname);
            nick(loaded, e);
            nick(built, e);
          }
        }
      }
      ASSERT_EQ(picture(loaded), picture(built)) << "round " << round;
      ASSERT_EQ(TgbSaveNames(loaded, "C:\\L.NAM", 0), 0u);
      ASSERT_EQ(TgbSaveNames(built, "C:\\B.NAM", 0), 0u);
      ASSERT_EQ(root.read("C:\\L.NAM"), root.read("C:\\B.NAM")) << "round " << round;
      if (round == 1) {
        // Every nick goes, then a new file comes into the emptied set.
        while (HNICK k = TgbGetFirstNick(loaded)) ASSERT_EQ(TgbDestroyNick(k), 0u);
        while (HNICK k = TgbGetFirstNick(built)) ASSERT_EQ(TgbDestroyNick(k), 0u);
        loadBoth(200, "C:\\C.NAM");
      } else {
        loadBoth(100, "C:\\D.NAM");  // more nicks into the edited set
      }
    }
  }
}

}  // namespace
