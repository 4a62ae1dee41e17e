#include "builtins/bond_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tovmir {
namespace {

BarTime Day(int date, int hours = 0) {
  BarTime time;
  time.Set(date, hours);
  return time;
}

tag_BONDINFO Bond(uint8_t type, uint32_t valueDate, uint32_t maturity, float coupon, int f = 2) {
  tag_BONDINFO bond = {};
  bond.valueDate = valueDate;
  bond.maturityDate = maturity;
  bond.faceValue = 100;
  bond.couponRate = coupon;
  bond.interestType = type;
  bond.paymentsPerYear = static_cast<uint8_t>(f);
  return bond;
}

// The true yield lies within the search's tolerance of the one found: the value, which falls as
// the rate rises, crosses the price between the two rates either side.
template <class Value>
void ExpectReprices(double yield, double price, Value value) {
  constexpr double kApart = 1e-6;
  EXPECT_GE(value(yield - kApart), price) << yield;
  EXPECT_LE(value(yield + kApart), price) << yield;
}

TEST(BondMathTest, BarTimePacksItsFieldsInOrder) {
  const BarTime time = BarTime::Of(2024, 3, 5, 6, 7);
  EXPECT_EQ(time.word, 2024u << 20 | 3u << 16 | 5u << 11 | 6u << 6 | 7u);
  EXPECT_EQ(time.Date(), 20240305);
  EXPECT_LT(BarTime::Of(2024, 3, 5, 6, 7), BarTime::Of(2024, 3, 5, 6, 8));
  EXPECT_LT(BarTime::Of(2023, 12, 31, 23, 59), BarTime::Of(2024, 1, 1));
  EXPECT_TRUE(BarTime::Of(2000, 1, 1).IsLeapYear());
  EXPECT_FALSE(BarTime::Of(1900, 1, 1).IsLeapYear());
  EXPECT_TRUE(BarTime::Of(2024, 1, 1).IsLeapYear());
  EXPECT_FALSE(BarTime::Of(2023, 1, 1).IsLeapYear());
}

TEST(BondMathTest, BarTimeStepsOverTheCalendar) {
  const struct {
    int date;
    void (BarTime::*step)();
    int expected;
  } kCases[] = {
      {20240229, &BarTime::NextDay, 20240301},   {20230301, &BarTime::PrevDay, 20230228},
      {20240301, &BarTime::PrevDay, 20240229},   {20231231, &BarTime::NextDay, 20240101},
      {20240101, &BarTime::PrevDay, 20231231},   {20240430, &BarTime::NextDay, 20240501},
      {20240131, &BarTime::NextMonth, 20240229}, {20230131, &BarTime::NextMonth, 20230228},
      {20231215, &BarTime::NextMonth, 20240115}, {20231231, &BarTime::NextMonth, 20240131},
      {20230229, &BarTime::NextDay, 20230229},   {20230229, &BarTime::PrevDay, 20230229},
      {20231300, &BarTime::NextMonth, 20231300}, {20240431, &BarTime::NextMonth, 20240431},
  };
  for (const auto& [date, step, expected] : kCases) {
    BarTime time = Day(date);
    (time.*step)();
    EXPECT_EQ(time.Date(), expected) << date;
  }
  EXPECT_TRUE(Day(20240229).IsValid());
  for (const int date : {20230229, 20240431, 20241301, 20240100, 0}) {
    EXPECT_FALSE(Day(date).IsValid()) << date;
  }
}

TEST(BondMathTest, BarTimeMovesByHours) {
  EXPECT_EQ(Day(20240101, -1), BarTime::Of(2023, 12, 31, 23));
  EXPECT_EQ(Day(20240131, 23), BarTime::Of(2024, 1, 31, 23));
  EXPECT_EQ(Day(20240228, 23).AddHours(5), BarTime::Of(2024, 2, 29, 4));
  EXPECT_EQ(BarTime::Of(2024, 3, 1, 2, 30).AddHours(-3), BarTime::Of(2024, 2, 29, 23, 30));
  EXPECT_FALSE(BarTime::Of(2024, 3, 1, 24).IsValid());
  EXPECT_FALSE(BarTime::Of(2024, 3, 1, 0, 60).IsValid());
}

TEST(BondMathTest, DaysBetweenDatesHaveNoLeapDays) {
  const int kCases[][3] = {
      {20240228, 20240301, 1},   {20240301, 20240228, 0},  {20240301, 20240301, 0},
      {20240101, 20250101, 365}, {20240131, 20240229, 28}, {20240229, 20240301, 1},
      {20240601, 20240915, 106}, {19991231, 20000101, 1},
  };
  for (const auto& [from, to, days] : kCases) {
    EXPECT_EQ(DaysBetweenDates(from, to), days) << from << " to " << to;
  }
}

TEST(BondMathTest, CouponDatesComeFromTheValueDate) {
  const struct {
    uint32_t valueDate;
    int f;
    int date;
    int last;
    int next;
  } kCases[] = {
      {20230831, 2, 20240301, 20240229, 20240831},
      // Not 31 August, which is still to come.
      {20230831, 2, 20240830, 20240229, 20240831},
      {20230831, 2, 20240901, 20240831, 20250228},
      {20230831, 2, 20250301, 20250228, 20250831},
      {20230831, 2, 20230831, 20230831, 20240229},
      {20230831, 2, 20240831, 20240229, 20240831},
      {20200229, 1, 20230301, 20230228, 20240229},
      {20240131, 12, 20240415, 20240331, 20240430},
      {20240131, 5, 20240415, 20240331, 20240531},
      {20240131, 24, 20240415, 20240331, 20240430},
  };
  for (const auto& [valueDate, f, date, last, next] : kCases) {
    const tag_BONDINFO bond = Bond(2, valueDate, 20991231, 4, f);
    EXPECT_EQ(GetLastCouponDate(&bond, Day(date), true), last) << valueDate << " " << date;
    EXPECT_EQ(GetLastCouponDate(&bond, Day(date), false), DaysBetweenDates(last, date));
    EXPECT_EQ(GetNextCouponDate(last, &bond, Day(date), true), next) << valueDate << " " << date;
    EXPECT_EQ(GetNextCouponDate(last, &bond, Day(date), false), DaysBetweenDates(date, next));
  }
}

TEST(BondMathTest, NoCouponDateWithoutASchedule) {
  const tag_BONDINFO before = Bond(2, 20230831, 20301231, 4);
  EXPECT_EQ(GetLastCouponDate(&before, Day(20230830), true), 0);
  const tag_BONDINFO never = Bond(2, 20230831, 20301231, 4, 0);
  EXPECT_EQ(GetLastCouponDate(&never, Day(20240101), true), 0);
  EXPECT_EQ(GetNextCouponDate(20230831, &never, Day(20240101), true), 0);
  // Once a search that never ended.
  for (const uint32_t valueDate : {20230230u, 0u, 20231301u, 20230100u}) {
    const tag_BONDINFO invalid = Bond(2, valueDate, 20301231, 4);
    EXPECT_EQ(GetLastCouponDate(&invalid, Day(20240101), true), 0) << valueDate;
    EXPECT_EQ(GetNextCouponDate(20240101, &invalid, Day(20240101), true), 0) << valueDate;
    EXPECT_EQ(BondYield(&invalid, 95, 20240101), 0.0) << valueDate;
  }
}

TEST(BondMathTest, PresentValuesOfHandWorkedBonds) {
  // At a rate of 0 the payments add up: the next coupon's share of the days, one coupon, and the
  // last with the face.
  EXPECT_DOUBLE_EQ(CouponBondPV(100, 4, 0, 73, 2, 3), 73 * 4 / 365.0 + 2 + 102);
  // At the coupon rate, on a coupon date, a bond is worth its face.
  EXPECT_NEAR(CouponBondPV(100, 4, 0.04, 0, 2, 3), 2 / 1.02 + 102 / (1.02 * 1.02), 1e-12);
  EXPECT_NEAR(CouponBondPV(100, 4, 0.04, 0, 2, 3), 100, 1e-12);
  EXPECT_NEAR(FixedBondPV(100, 3, 0.03), 100, 1e-12);
  EXPECT_DOUBLE_EQ(FixedBondPV(100, 3, 0), 115);
}

TEST(BondMathTest, CouponBondYieldsRepriceTheBond) {
  // From 1 June 2024 the next coupon is 106 days away, on 15 September; twelve are left.
  const tag_BONDINFO bond = Bond(2, 20200315, 20300315, 4);
  for (const double price : {60.0, 95.0, 100.0, 103.0, 110.0}) {
    const double yield = BondYield(&bond, price, 20240601);
    ExpectReprices(yield, price, [](double r) { return CouponBondPV(100, 4, r, 106, 2, 12); });
  }
  // Without coupons, below the face: a search that once doubled a rate of 0 for ever.
  const tag_BONDINFO zero = Bond(2, 20200315, 20300315, 0);
  const double yield = BondYield(&zero, 80, 20240601);
  EXPECT_GT(yield, 0.03);
  ExpectReprices(yield, 80, [](double r) { return CouponBondPV(100, 0, r, 106, 2, 12); });
  EXPECT_EQ(BondYield(&zero, 120, 20240601), 0.0);
}

TEST(BondMathTest, YieldsOfTheLastPeriodAndOfSinglePayments) {
  // One coupon left: the simple yield over the 106 days to it.
  const double t = 106 / 365.0;
  for (const uint32_t maturity : {20240915u, 20240801u}) {
    const tag_BONDINFO last = Bond(2, 20200315, maturity, 4);
    EXPECT_NEAR(BondYield(&last, 99, 20240601), std::pow((t * 4 + 100) / 99, 1 / t) - 1, 1e-12);
  }
  tag_BONDINFO discount = Bond(0, 20240101, 20260101, 0);
  discount.termDays = 730;
  EXPECT_NEAR(BondYield(&discount, 90, 20240601), std::sqrt(100 / 90.0) - 1, 1e-12);
  tag_BONDINFO atMaturity = Bond(1, 20240101, 20260101, 5);
  atMaturity.termDays = 730;
  EXPECT_NEAR(BondYield(&atMaturity, 100, 20000101), std::sqrt(110 / 100.0) - 1, 1e-7);
}

TEST(BondMathTest, WhatHasNoYieldGivesZero) {
  tag_BONDINFO noTerm = Bond(0, 20240101, 20260101, 0);  // once a division by zero
  tag_BONDINFO otherType = Bond(3, 20240101, 20260101, 4);
  otherType.termDays = 730;
  const tag_BONDINFO periodic = Bond(2, 20200315, 20300315, 4);
  const struct {
    const tag_BONDINFO* bond;
    double price;
    int date;
  } kCases[] = {
      {&noTerm, 90, 20240601},    {&otherType, 90, 20240601}, {&periodic, 0, 20240601},
      {&periodic, 95, 20200314},  {&periodic, 95, 20300316},  {&periodic, 1e-6, 20240601},
      {&periodic, NAN, 20240601}, {nullptr, 95, 20240601},
  };
  for (const auto& [bond, price, date] : kCases) {
    EXPECT_EQ(BondYield(bond, price, date), 0.0) << price << " " << date;
  }
  EXPECT_EQ(FixedBondYield(nullptr, 0), 0.0);
}

TEST(BondMathTest, FixedBondYieldsRepriceTheFixedBond) {
  EXPECT_NEAR(FixedBondYield(nullptr, 100), 0.03, 2e-7);
  for (const double price : {50.0, 80.0, 99.0, 101.0, 114.0}) {
    const double yield = FixedBondYield(nullptr, price);
    ExpectReprices(yield, price, [](double r) { return FixedBondPV(100, 3, r); });
  }
}

}  // namespace
}  // namespace tovmir
