// The set's own records: group slots, first and last, double flags and the changed flag,
// checked directly against a simple model while nicks come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tgbint.hpp"
#include "tvxtest.hpp"

namespace {

HNICK make(HNAMES s, const std::string &nickname, ULONG *rc = nullptr) {
  TAGINFO t{};
  std::strcpy(t.szName, "nick");
  std::strncpy(t.szValue, nickname.c_str(), TGB_MAX_VALUE);
  HNICK n = nullptr;
  ULONG r = TgbCreateNick(s, &t, 1, &n);
  if (rc) *rc = r;
  return n;
}

std::string lower(std::string s) {
  for (char &c : s) c = tgb::lowerC(c);
  return s;
}

// Checks every record of the set against the nicks a model holds in list order.
void checkRecords(HNAMES s, const std::vector<std::pair<std::string, HNICK>> &model) {
  ASSERT_EQ(s->cNicks, model.size());
  ASSERT_EQ(s->apNick[tgb::kFirstSlot], model.empty() ? nullptr : model.front().second);
  ASSERT_EQ(s->apNick[tgb::kLastSlot], model.empty() ? nullptr : model.back().second);
  HNICK heads[29] = {};
  for (size_t i = 0; i < model.size(); ++i) {
    HNICK n = model[i].second;
    ASSERT_EQ(std::string(tgb::nicknameOf(n)), model[i].first);
    ASSERT_EQ(n->owner, s);
    ASSERT_EQ(n->prev, i ? model[i - 1].second : nullptr);
    ASSERT_EQ(n->next, i + 1 < model.size() ? model[i + 1].second : nullptr);
    bool same = i && lower(model[i - 1].first) == lower(model[i].first);
    ASSERT_EQ(n->fDouble, same ? 1u : 0u) << model[i].first;
    ASSERT_EQ(tgb::blockOwner(n->pBlock), n);
    int g = tgb::groupOf(model[i].first.c_str());
    if (!heads[g]) heads[g] = n;
  }
  for (int g = 1; g <= 28; ++g) ASSERT_EQ(s->apNick[g], heads[g]) << "group " << g;
}

using Model = std::vector<std::pair<std::string, HNICK>>;

// After a load: the loaded nicks (null in the model) fill their places in list order, and
// every other place holds the nick it held.
void takeLoaded(HNAMES s, Model &model) {
  HNICK n = TgbGetFirstNick(s);
  for (auto &e : model) {
    ASSERT_NE(n, nullptr);
    if (!e.second) e.second = n;
    ASSERT_EQ(e.second, n) << e.first;
    n = TgbGetNextNick(n);
  }
}

TEST(Records, GroupSlotsPointAtTheFirstNickOfEachGroup) {
  tvxtest::EmulatedRoot root;
  HNAMES s = nullptr;
  ASSERT_EQ(TgbCreateNames(&s, 0), 0u);
  HNICK beta = make(s, "Beta"), alpha = make(s, "alpha"), x = make(s, "_x"), y = make(s, "{y");
  EXPECT_EQ(s->apNick[tgb::kFirstSlot], x);
  EXPECT_EQ(s->apNick[tgb::kLastSlot], y);
  EXPECT_EQ(s->apNick[1], x);
  EXPECT_EQ(s->apNick[2], alpha);
  EXPECT_EQ(s->apNick[3], beta);
  EXPECT_EQ(s->apNick[28], y);
  for (int g = 4; g < 28; ++g) EXPECT_EQ(s->apNick[g], nullptr) << g;
  checkRecords(s, {{"_x", x}, {"alpha", alpha}, {"Beta", beta}, {"{y", y}});
  // A nick that sorts before a group's head becomes the head; destroying a head hands the
  // slot to the next nick of the group, or empties it.
  HNICK b = make(s, "b");
  EXPECT_EQ(s->apNick[3], b);
  TgbDestroyNick(b);
  EXPECT_EQ(s->apNick[3], beta);
  TgbDestroyNick(beta);
  EXPECT_EQ(s->apNick[3], nullptr);
  TgbDestroyNames(s);
}

// Random nicks come and go (with and without doubles), one by one and by loads of small
// files; after every step the records must match a model that inserts nicks one by one:
// sorted, equal nicknames in creation order.
TEST(Records, RandomChangesKeepEveryRecord) {
  tvxtest::EmulatedRoot root;
  const char *pool[] = {"a", "A", "ab", "Ab", "b",  "_",    "0",     "{", "~x",
                        "z", "Z", "za", "m",  "M1", "\xC4", "\xE4x", "`", "["};
  for (ULONG flags : {0u, static_cast<ULONG>(TGB_DOUBLES)}) {
    std::mt19937 rng(1234 + flags);
    auto randomName = [&] {
      std::string name = pool[rng() % std::size(pool)];
      if (rng() % 4 == 0) name += static_cast<char>('a' + rng() % 3);
      return name;
    };
    // Where a new nick goes: behind every nick that sorts before or equal (unsigned bytes).
    auto slot = [](Model &m, const std::string &name) {
      std::string key = lower(name);
      return std::find_if(m.begin(), m.end(), [&](const auto &e) { return lower(e.first) > key; });
    };
    auto taken = [](const Model &m, const std::string &name) {
      return std::any_of(m.begin(), m.end(), [&](const auto &e) { return lower(e.first) == lower(name); });
    };
    HNAMES s = nullptr;
    ASSERT_EQ(TgbCreateNames(&s, flags), 0u);
    Model model;
    for (int step = 0; step < 3000; ++step) {
      unsigned what = rng() % 6;
      if (what == 0 && !model.empty()) {
        size_t i = rng() % model.size();
        ASSERT_EQ(TgbDestroyNick(model[i].second), 0u);
        model.erase(model.begin() + static_cast<long>(i));
      } else if (what == 1) {
        // A load of up to five entries.
        std::vector<std::string> names(rng() % 6);
        std::string file;
        for (auto &n : names) {
          n = randomName();
          file += ":nick." + n + "\r\n  :step." + std::to_string(step) + "\r\n";
        }
        root.write("C:\\R.NAM", file);
        Model next = model;
        bool fails = false;
        for (const auto &n : names) {
          if (!(flags & TGB_DOUBLES) && taken(next, n)) {
            fails = true;
            break;
          }
          next.insert(slot(next, n), {n, nullptr});
        }
        ULONG rc = TgbLoadNames(s, "C:\\R.NAM", 1);
        if (fails) {
          ASSERT_EQ(TGB_RC_CODE(rc), 11u);
        } else {
          ASSERT_EQ(rc, 0u);
          takeLoaded(s, next);
          if (HasFatalFailure()) return;
          model = next;
        }
      } else {
        std::string name = randomName();
        ULONG rc = 0;
        HNICK n = make(s, name, &rc);
        if (taken(model, name) && !(flags & TGB_DOUBLES)) {
          ASSERT_EQ(rc, 11u);
          ASSERT_EQ(n, nullptr);
        } else {
          ASSERT_EQ(rc, 0u);
          model.insert(slot(model, name), {name, n});
        }
      }
      checkRecords(s, model);
      if (HasFatalFailure()) return;
      // Searches agree with the model: the first of each run.
      std::string probe = lower(pool[step % std::size(pool)]);
      auto first = std::find_if(model.begin(), model.end(), [&](const auto &e) { return lower(e.first) == probe; });
      ASSERT_EQ(TgbSearchNick(s, probe.c_str()), first == model.end() ? nullptr : first->second);
    }
    TgbDestroyNames(s);
  }
}

// Every change of a nick or a tag raises the changed flag; caller numbers and reads do not.
TEST(Records, WhatRaisesTheChangedFlag) {
  tvxtest::EmulatedRoot root;
  struct Step {
    const char *what;
    ULONG raised;
    std::function<void(HNAMES, HNICK)> run;
  } steps[] = {
      {"set NamesID", 0, [](HNAMES, HNICK k) { TgbSetNickNamesID(k, 5); }},
      {"set user value", 0, [](HNAMES, HNICK k) { TgbSetNickUserLong(k, 5); }},
      {"queries, searches and walks", 0,
       [](HNAMES h, HNICK k) {
         TAGINFO ti[2];
         USHORT c = 2;
         TgbQueryNickInfo(k, ti, &c);
         TgbSearchNick(h, "k");
         TgbGetLastTag(k);
       }},
      {"refused tag", 0,
       [](HNAMES, HNICK k) {
         TAGINFO x{};
         std::strcpy(x.szName, "nick");
         PTAG t;
         TgbCreateTag(k, &t, &x);
       }},
      {"create nick", 1, [](HNAMES h, HNICK) { make(h, "other"); }},
      {"create tag", 1,
       [](HNAMES, HNICK k) {
         TAGINFO x{};
         std::strcpy(x.szName, "x");
         PTAG t;
         TgbCreateTag(k, &t, &x);
       }},
      {"change tag", 1,
       [](HNAMES, HNICK k) {
         TAGINFO x{};
         std::strcpy(x.szName, "y");
         PTAG t = TgbGetLastTag(k);
         TgbChangeTag(&t, &x);
       }},
      {"destroy tag", 1, [](HNAMES, HNICK k) { TgbDestroyTag(TgbGetLastTag(k)); }},
      {"destroy nick", 1, [](HNAMES, HNICK k) { TgbDestroyNick(k); }},
  };
  for (const auto &st : steps) {
    HNAMES h = nullptr;
    ASSERT_EQ(TgbCreateNames(&h, 0), 0u);
    TAGINFO t[2]{};
    std::strcpy(t[0].szName, "nick");
    std::strcpy(t[0].szValue, "k");
    std::strcpy(t[1].szName, "z");
    HNICK k = nullptr;
    ASSERT_EQ(TgbCreateNick(h, t, 2, &k), 0u);
    h->fChanged = 0;  // as if freshly loaded and saved
    st.run(h, k);
    EXPECT_EQ(h->fChanged, st.raised) << st.what;
    TgbDestroyNames(h);
  }
}

// Thousands of nicknames, so the index holds many blocks: one-by-one inserts that split
// them, destroys that empty and join them, and loads merged in, in random order. Every
// search finds the first nick of its nickname's run and only the nicknames the set holds.
TEST(Records, ManyNicknamesStayFoundThroughInsertsDestroysAndLoads) {
  tvxtest::EmulatedRoot root;
  for (ULONG flags : {0u, static_cast<ULONG>(TGB_DOUBLES)}) {
    std::mt19937 rng(77 + flags);
    auto name = [&](unsigned i) {
      // Long shared beginnings, so the order turns on bytes past the first 8; some upper case.
      char buf[32];
      std::snprintf(buf, sizeof buf, "%sServer%05u", i % 3 ? "lab." : "LAB.", i);
      return std::string(buf);
    };
    Model model;  // in list order
    auto place = [&](const std::string &n) {
      return std::upper_bound(model.begin(), model.end(), lower(n),
                              [](const std::string &k, const auto &e) { return k < lower(e.first); });
    };
    HNAMES s = nullptr;
    ASSERT_EQ(TgbCreateNames(&s, flags), 0u);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 1500; ++i) {
        std::string n = name(rng() % 4000);
        ULONG rc = 0;
        HNICK h = make(s, n, &rc);
        auto at = place(n);
        bool taken = at != model.begin() && lower(std::prev(at)->first) == lower(n);
        if (taken && !(flags & TGB_DOUBLES)) {
          ASSERT_EQ(rc, 11u) << n;
          continue;
        }
        ASSERT_EQ(rc, 0u) << n;
        model.insert(at, {n, h});
      }
      for (int i = 0; i < 30 && !model.empty(); ++i) {
        // Runs of neighbours go together, so blocks empty and join.
        size_t at = rng() % model.size();
        for (size_t k = 0; k < 1 + rng() % 40 && at < model.size(); ++k) {
          ASSERT_EQ(TgbDestroyNick(model[at].second), 0u);
          model.erase(model.begin() + static_cast<long>(at));
        }
      }
      // A load of nicknames not in the set (and doubles of its own, with doubles on).
      std::string file;
      std::vector<std::string> loaded;
      for (int i = 0; i < 700; ++i) {
        std::string n = name(4000 + round * 1000 + rng() % 1000);
        if ((flags & TGB_DOUBLES) && !model.empty() && i % 5 == 0) n = model[rng() % model.size()].first;
        if (!(flags & TGB_DOUBLES) && std::find(loaded.begin(), loaded.end(), n) != loaded.end()) continue;
        loaded.push_back(n);
        file += ":nick." + n + "\r\n";
      }
      root.write("C:\\MANY.NAM", file);
      ASSERT_EQ(TgbLoadNames(s, "C:\\MANY.NAM", 1), 0u);
      for (const std::string &n : loaded) model.insert(place(n), {n, nullptr});
      takeLoaded(s, model);
      if (HasFatalFailure()) return;
      checkRecords(s, model);
      if (HasFatalFailure()) return;
      for (size_t i = 0; i < model.size(); ++i) {
        if (i && lower(model[i - 1].first) == lower(model[i].first)) continue;  // not a run's first
        ASSERT_EQ(TgbSearchNick(s, model[i].first.c_str()), model[i].second) << model[i].first;
      }
      for (unsigned i = 7000; i < 7100; ++i) ASSERT_EQ(TgbSearchNick(s, name(i).c_str()), nullptr) << name(i);
    }
    TgbDestroyNames(s);
  }
}

}  // namespace
