// Bond yields on plain numbers, with the packed date-time word and the coupon schedule they rest
// on.
//
// Dates outside the word are year * 10000 + month * 100 + day with the full year. Yields are per
// year as fractions (0.035 for 3.5 percent); 0.0 stands for no yield.
#pragma once

#include <compare>
#include <cstdint>

#include "tovmir/data_host.h"

namespace tovmir {

// A date and time in one word: year in bits 20 to 31, month 16 to 19, day 11 to 15, hour 6 to 10,
// minute 0 to 5. A later moment is a larger word.
struct BarTime {
  uint32_t word = 0;

  static BarTime Of(int year, int month, int day, int hour = 0, int minute = 0);

  // The date at midnight, moved by `hours`. Month and day keep their low 4 and 5 bits.
  void Set(int date, int hours);

  // A copy moved by `hours`, which must be less than a day either way.
  [[nodiscard]] BarTime AddHours(int hours) const;

  bool IsLeapYear() const;
  // A month 1 to 12, a day within it, an hour up to 23 and a minute up to 59.
  bool IsValid() const;

  // These three leave an invalid word as it is.
  void NextDay();
  void PrevDay();
  // On the same day, or on the last day of a shorter month.
  void NextMonth();

  int Year() const { return static_cast<int>(word >> 20); }
  int Month() const { return static_cast<int>((word >> 16) & 0xF); }
  int Day() const { return static_cast<int>((word >> 11) & 0x1F); }
  int Hour() const { return static_cast<int>((word >> 6) & 0x1F); }
  int Minute() const { return static_cast<int>(word & 0x3F); }

  // year * 10000 + month * 100 + day.
  int Date() const { return Year() * 10000 + Month() * 100 + Day(); }

  auto operator<=>(const BarTime&) const = default;
};

// The days from `from` to `to` on a calendar without leap days, where a day beyond its month's
// length counts as its last; 0 unless `to` is the later date.
int DaysBetweenDates(int from, int to);

// The coupon schedule steps 12 / f whole months at a time (at least one) from the value date, and
// each coupon falls on the value date's day or on the last day of a shorter month. Both give 0 when
// the bond pays no coupons (f = 0) or its value date is no date.

// The last coupon date before `date` (the value date on the value date itself), or with `wantDate`
// false the days since it; 0 for a date before the value date.
int GetLastCouponDate(const tag_BONDINFO* bond, BarTime date, bool wantDate);

// The coupon date after `lastCoupon`, or with `wantDate` false the days from `date` to it.
int GetNextCouponDate(int lastCoupon, const tag_BONDINFO* bond, BarTime date, bool wantDate);

// The present value at the rate `r` of `n` payments, at least 2, of a bond of face `face` and
// yearly coupon `coupon` paid `f` times a year, the next due in `days` days.
double CouponBondPV(double face, double coupon, double r, int days, int f, int n);

// The present value at the rate `r` of five yearly coupons and the face.
double FixedBondPV(double face, double coupon, double r);

// The yield to maturity at `price` on `date`.
double BondYield(const tag_BONDINFO* bond, double price, int date);

// The yield at `price` of a five-year bond of face 100 and coupon 3; the record is not read.
double FixedBondYield(const tag_BONDINFO* bond, double price);

}  // namespace tovmir
