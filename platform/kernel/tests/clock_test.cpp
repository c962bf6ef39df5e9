// The pinned clock: stands still, advances on sleeps and on request.
#include <gtest/gtest.h>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks the emulated clock when it is pinned to a given moment and when it follows real time. A
// pinned clock moves only by sleeps and explicit advances, and the date, the seconds count and the
// millisecond count must move together.
TEST(Clock, PinnedClockStandsStillAndAdvancesOnSleep) {
  tvxtest::EmulatedRoot root("", "1995-03-17T09:05:07");
  ASSERT_TRUE(TxClockPinned());
  DATETIME dt{};
  ASSERT_EQ(TxGetDateTime(&dt), NO_ERROR);
  EXPECT_EQ(dt.year, 1995);
  EXPECT_EQ(dt.month, 3);
  EXPECT_EQ(dt.day, 17);
  EXPECT_EQ(dt.hours, 9);
  EXPECT_EQ(dt.minutes, 5);
  EXPECT_EQ(dt.seconds, 7);
  EXPECT_EQ(dt.hundredths, 0);
  EXPECT_EQ(dt.weekday, 5);  // a Friday
  time_t t0 = TxTime(nullptr);
  EXPECT_EQ(t0, 795431107);
  ULONG ms0 = TxMsCount();
  EXPECT_EQ(TxTime(nullptr), t0);  // time stands still

  for (int i = 0; i < 300; ++i) TxSleep(1000);  // costs nothing on the pinned clock
  EXPECT_EQ(TxTime(nullptr), t0 + 300);
  // 300 sleeps of 1000 ms make five minutes, so 09:05:07 becomes 09:10:07; the further 250 ms show
  // as 25 hundredths.
  EXPECT_EQ(TxMsCount() - ms0, 300000u);
  TxAdvanceClock(250);
  ASSERT_EQ(TxGetDateTime(&dt), NO_ERROR);
  EXPECT_EQ(dt.minutes, 10);
  EXPECT_EQ(dt.seconds, 7);
  EXPECT_EQ(dt.hundredths, 25);
  struct tm tm {};
  time_t t = TxTime(nullptr);
  ASSERT_NE(TxLocalTime(&t, &tm), nullptr);
  EXPECT_EQ(tm.tm_min, 10);
}

TEST(Clock, PinnedFromConfAndRealOtherwise) {
  {
    // The inner scope ends this root before the next one is set up.
    tvxtest::EmulatedRoot root("clock = 2020-01-01T00:00:00\n", "");
    EXPECT_TRUE(TxClockPinned());
    EXPECT_EQ(TxTime(nullptr), 1577836800);
  }
  tvxtest::EmulatedRoot root("", "");
  EXPECT_FALSE(TxClockPinned());
  EXPECT_GT(TxTime(nullptr), 1700000000);
  ULONG a = TxMsCount();
  TxSleep(20);
  EXPECT_GE(TxMsCount() - a, 15u);
}

}  // namespace
