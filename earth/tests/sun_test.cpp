// Current UTC by the program's own time zone, the sun tables and the sun's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tarvex/txsys.h"
#include "terrion/geo.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

const double kPiSun = std::acos(-1.0);
double Rad(double d) { return d * kPiSun / 180.0; }
double Deg(double r) { return r * 180.0 / kPiSun; }

// The subsolar point by the almanac's low-precision solar formulas (mean longitude and
// anomaly, equation of centre, obliquity; right ascension by atan2): declination and
// longitude in degrees at a UTC time.
void ReferenceSun(std::int64_t utc, double &lat, double &lon) {
  const double n = utc / 86400.0 + 2440587.5 - 2451545.0;
  const double L = std::fmod(280.460 + 0.9856474 * n, 360.0);
  const double g = Rad(std::fmod(357.528 + 0.9856003 * n, 360.0));
  const double lambda = Rad(L + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g));
  const double eps = Rad(23.439 - 0.0000004 * n);
  const double alpha = Deg(std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda)));
  lat = Deg(std::asin(std::sin(eps) * std::sin(lambda)));
  double eot = std::fmod(L - alpha + 540.0, 360.0) - 180.0;  // degrees, apparent minus mean
  if (eot < -180) eot += 360;
  const double utcHours = std::fmod(utc / 3600.0, 24.0);
  lon = -(utcHours - 12.0) * 15.0 - eot;
  lon = std::fmod(lon + 540.0, 360.0) - 180.0;
}

double LonDiff(double a, double b) {
  double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
  return std::abs(d);
}

class Sun : public ::testing::Test {
 protected:
  void SetUp() override { CurrentSettings() = Settings{}; }
  tvxtest::EmulatedRoot root_{"", "2001-02-03T04:05:06"};
};

TEST_F(Sun, TablesRunOverTheYearFrom1990WithTheKnownEndsAndExtremes) {
  const SHORT *eot = EquationOfTimeTable();
  const SHORT *decl = DeclinationTable();
  EXPECT_NEAR(eot[0], -197, 3);
  EXPECT_NEAR(decl[0], -23050, 10);
  EXPECT_NEAR(*std::min_element(eot, eot + kSunDays), -855, 4);
  EXPECT_NEAR(*std::max_element(eot, eot + kSunDays), 985, 4);
  EXPECT_NEAR(*std::min_element(decl, decl + kSunDays), -23433, 10);
  EXPECT_NEAR(*std::max_element(decl, decl + kSunDays), 23443, 10);
  // Day 366 is 1991-01-02: the year comes round again.
  EXPECT_NEAR(eot[366], eot[0] - 28, 8);
  EXPECT_NEAR(decl[365], decl[0], 40);
  // Zero crossings of the equation of time fall in mid April, mid June, early September
  // and late December; the declination crosses zero at the equinoxes (days 78 and 265).
  EXPECT_LT(decl[78] * decl[80], 0);
  EXPECT_LT(decl[264] * decl[266], 0);
  EXPECT_LT(eot[103] * eot[106], 0);
}

TEST_F(Sun, CurrentUtcTakesTheWallClockLessTheProgramsOwnOffset) {
  // The pinned clock reads 2001-02-03 04:05:06 on the wall.
  const std::int64_t wall = 981173106;
  EXPECT_EQ(CurrentUtc(0), wall);
  EXPECT_EQ(CurrentUtc(3600), wall - 3600);     // an hour east of Greenwich
  EXPECT_EQ(CurrentUtc(-18000), wall + 18000);  // five hours west
  EXPECT_EQ(CurrentUtc(0), static_cast<std::int64_t>(TxTime(nullptr)));
  TxAdvanceClock(86400u * 1000u);
  EXPECT_EQ(CurrentUtc(0), wall + 86400);
}

TEST_F(Sun, CurrentUtcPastTheYear2038) {
  tvxtest::EmulatedRoot later("", "2040-07-01T12:00:00");
  EXPECT_EQ(CurrentUtc(0), 2224756800LL);
}

TEST_F(Sun, NoPositionWithoutATimeZone) {
  LONG lat = 12345, lon = 678;
  EXPECT_FALSE(SUNPOS(0, &lat, &lon));
  EXPECT_EQ(lat, 12345);
  EXPECT_EQ(lon, 678);
}

TEST_F(Sun, FollowsTheStandardSolarPositionOverAYear) {
  Settings &s = CurrentSettings();
  s.gmtOffset = 0;
  s.dayOffset = 0;
  // Weekly steps with a few hours more each time, so every time of day comes round.
  const ULONG step = (7 * 86400 + 3 * 3600 + 17 * 60 + 23) * 1000u;
  for (int k = 0; k < 53; ++k) {
    LONG lat = 0, lon = 0;
    ASSERT_TRUE(SUNPOS(s.TimeOffset(), &lat, &lon));
    double rlat, rlon;
    ReferenceSun(static_cast<std::int64_t>(TxTime(nullptr)), rlat, rlon);
    EXPECT_NEAR(lat / 1000.0, rlat, 0.1) << "week " << k;
    EXPECT_LE(LonDiff(lon / 1000.0, rlon), 0.1) << "week " << k;
    TxAdvanceClock(step);
  }
}

TEST_F(Sun, TheProgramsZoneDecidesWhatUtcIs) {
  // 14:00 on the wall in central Europe in summer (+1:00, one hour of daylight saving) is
  // noon UTC: the sun stands near Greenwich's meridian.
  tvxtest::EmulatedRoot summer("", "2001-06-21T14:00:00");
  Settings &s = CurrentSettings();
  s.gmtOffset = 3600;
  s.dayOffset = 3600;
  LONG lat, lon;
  ASSERT_TRUE(SUNPOS(s.TimeOffset(), &lat, &lon));
  double rlat, rlon;
  ReferenceSun(993124800, rlat, rlon);  // 2001-06-21 12:00 UTC
  EXPECT_NEAR(lat / 1000.0, rlat, 0.1);
  EXPECT_LE(LonDiff(lon / 1000.0, rlon), 0.1);
  EXPECT_NEAR(lat, 23440, 20);
  EXPECT_NEAR(lon, 400, 200);  // the equation of time is -1.7 minutes: 0.4 degrees east

  // USEROFFSET moves the result forward: six hours later the sun is 90 degrees further west.
  s.userOffset = 6 * 3600;
  LONG lat2, lon2;
  ASSERT_TRUE(SUNPOS(s.TimeOffset(), &lat2, &lon2));
  EXPECT_NEAR(lon2, lon - 90000, 100);
}

TEST_F(Sun, TimesBeforeTheTablesEpochStayInsideTheTables) {
  // Before 1990 the year position would be negative; it counts back from the year's end.
  const std::int64_t times[] = {0, 500000000, 631151999, -86400 * 365LL, 631152000 - 31556925};
  for (std::int64_t t : times) {
    LONG lat = 0, lon = 0;
    SunAt(t, &lat, &lon);
    double rlat, rlon;
    ReferenceSun(t, rlat, rlon);
    EXPECT_NEAR(lat / 1000.0, rlat, 0.3) << t;
    EXPECT_LE(LonDiff(lon / 1000.0, rlon), 0.3) << t;
  }
}

TEST_F(Sun, LastSecondOfTheTropicalYearUsesTheTablesLastDay) {
  const std::int64_t last = 631152000 + 31556925 - 1;
  LONG lat, lon;
  SunAt(last, &lat, &lon);
  double rlat, rlon;
  ReferenceSun(last, rlat, rlon);
  EXPECT_NEAR(lat / 1000.0, rlat, 0.1);
  EXPECT_LE(LonDiff(lon / 1000.0, rlon), 0.1);
}

}  // namespace
