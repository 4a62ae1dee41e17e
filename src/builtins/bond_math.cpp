#include "builtins/bond_math.h"

#include <algorithm>
#include <cmath>

#include "builtins/calendar.h"

namespace tovmir {
namespace {

constexpr int kYearShift = 20;
constexpr int kMonthShift = 16;
constexpr int kDayShift = 11;
constexpr int kHourShift = 6;
constexpr uint32_t kMonthMask = 0xF;
constexpr uint32_t kDayMask = 0x1F;
constexpr uint32_t kHourMask = 0x1F;
constexpr uint32_t kMinuteMask = 0x3F;
constexpr int kLastYear = 4095;  // of the word's 12 bits

// The word of these fields, each cut to its bits.
uint32_t Pack(int year, int month, int day, int hour, int minute) {
  return static_cast<uint32_t>(year) << kYearShift |
         (static_cast<uint32_t>(month) & kMonthMask) << kMonthShift |
         (static_cast<uint32_t>(day) & kDayMask) << kDayShift |
         (static_cast<uint32_t>(hour) & kHourMask) << kHourShift |
         (static_cast<uint32_t>(minute) & kMinuteMask);
}

// The day's number on the calendar without leap days that the yields count in, with the month
// held to 1 to 12 and the day to the month's length.
int64_t DayNumberOf(int date) {
  const int month = std::clamp(date / 100 % 100, 1, 12);
  return NoLeapDayNumber(date / 10000, month, std::min(date % 100, DaysInCommonMonth(month)));
}

// A schedule steps at least one month at a time, and the word holds 4096 years of months.
constexpr int kMostCoupons = (kLastYear + 1) * 12;

int StepOf(const tag_BONDINFO& bond) {
  constexpr int kMonthsInYear = 12;
  return bond.paymentsPerYear == 0 ? 0 : std::max(kMonthsInYear / bond.paymentsPerYear, 1);
}

// The bond's value date as a word: invalid when the bond has none.
BarTime ValueDateOf(const tag_BONDINFO& bond) {
  BarTime first;
  first.Set(static_cast<int>(bond.valueDate), 0);
  return first;
}

// The date `months` after `from` on the day `day`, or the last day of a shorter month. An invalid
// word beyond the word's last year.
BarTime MonthsAfter(BarTime from, int months, int day) {
  const int index = from.Year() * 12 + from.Month() - 1 + months;
  const int year = index / 12;
  const int month = index % 12 + 1;
  if (year > kLastYear) return {};
  return BarTime::Of(year, month, std::min(day, DaysInMonth(year, month)));
}

// A price at which nothing is worth computing.
constexpr double kLeastPrice = 1e-5;
// The lowest rate that a search halves to, and where one starts that has no rate to double.
constexpr double kLeastRate = 1e-4;
// Two rates this close are the same yield.
constexpr double kRateTolerance = 1e-7;
// A double doubles past its largest value, or halves from the largest coupon of a record to
// kLeastRate, within this many steps; a bracket that needs more holds no yield.
constexpr int kMostBracketSteps = 1100;

// Widens [lo, hi] from `start` until the price lies between the values at its ends, the value
// falling as the rate rises. False when no rate up to the largest double comes down to the price.
template <class Value>
bool Bracket(double price, double start, Value value, double& lo, double& hi) {
  hi = start;
  if (price < value(start)) {
    // Doubling never leaves a rate of 0, which a bond without coupons starts from.
    if (!(hi > 0)) hi = kLeastRate;
    for (int step = 0; price < value(hi); ++step) {
      if (step == kMostBracketSteps) return false;
      hi *= 2;
    }
  }
  lo = start;
  if (value(start) < price) {
    for (int step = 0; step < kMostBracketSteps && value(lo) < price && lo >= kLeastRate; ++step) {
      lo /= 2;
    }
  }
  return true;
}

}  // namespace

BarTime BarTime::Of(int year, int month, int day, int hour, int minute) {
  return {Pack(year, month, day, hour, minute)};
}

void BarTime::Set(int date, int hours) {
  *this = Of(date / 10000, date / 100 % 100, date % 100).AddHours(hours);
}

BarTime BarTime::AddHours(int hours) const {
  BarTime moved = *this;
  const int hour = Hour() + hours;
  if (hour >= 24) {
    moved = Of(Year(), Month(), Day(), hour - 24, Minute());
    moved.NextDay();
  } else if (hour >= 0) {
    moved = Of(Year(), Month(), Day(), hour, Minute());
  } else {
    moved.PrevDay();
    moved = Of(moved.Year(), moved.Month(), moved.Day(), hour + 24, Minute());
  }
  return moved;
}

bool BarTime::IsLeapYear() const { return tovmir::IsLeapYear(Year()); }

bool BarTime::IsValid() const {
  return Day() >= 1 && Day() <= DaysInMonth(Year(), Month()) && Hour() <= 23 && Minute() <= 59;
}

void BarTime::NextDay() {
  if (!IsValid()) return;
  if (Day() < DaysInMonth(Year(), Month())) {
    *this = Of(Year(), Month(), Day() + 1, Hour(), Minute());
  } else if (Month() < 12) {
    *this = Of(Year(), Month() + 1, 1, Hour(), Minute());
  } else {
    *this = Of(Year() + 1, 1, 1, Hour(), Minute());
  }
}

void BarTime::PrevDay() {
  if (!IsValid()) return;
  if (Day() > 1) {
    *this = Of(Year(), Month(), Day() - 1, Hour(), Minute());
  } else if (Month() > 1) {
    *this = Of(Year(), Month() - 1, DaysInMonth(Year(), Month() - 1), Hour(), Minute());
  } else {
    *this = Of(Year() - 1, 12, 31, Hour(), Minute());
  }
}

void BarTime::NextMonth() {
  if (!IsValid()) return;
  const int year = Month() == 12 ? Year() + 1 : Year();
  const int month = Month() % 12 + 1;
  *this = Of(year, month, std::min(Day(), DaysInMonth(year, month)), Hour(), Minute());
}

int DaysBetweenDates(int from, int to) {
  if (from >= to) return 0;
  return static_cast<int>(DayNumberOf(to) - DayNumberOf(from));
}

int GetLastCouponDate(const tag_BONDINFO* bond, BarTime date, bool wantDate) {
  if (!bond) return 0;
  const int step = StepOf(*bond);
  const BarTime first = ValueDateOf(*bond);
  if (step == 0 || !first.IsValid() || date < first) return 0;
  // Each coupon date is reckoned from the value date, so that a day that a short month cut comes
  // back in the months after it.
  BarTime last = first;
  for (int coupon = 1; coupon <= kMostCoupons; ++coupon) {
    const BarTime next = MonthsAfter(first, coupon * step, first.Day());
    if (!next.IsValid() || !(next < date)) break;
    last = next;
  }
  return wantDate ? last.Date() : DaysBetweenDates(last.Date(), date.Date());
}

int GetNextCouponDate(int lastCoupon, const tag_BONDINFO* bond, BarTime date, bool wantDate) {
  if (!bond) return 0;
  const int step = StepOf(*bond);
  const BarTime first = ValueDateOf(*bond);
  BarTime last;
  last.Set(lastCoupon, 0);
  if (step == 0 || !first.IsValid() || !last.IsValid()) return 0;
  const BarTime next = MonthsAfter(last, step, first.Day());
  if (!next.IsValid()) return 0;
  return wantDate ? next.Date() : DaysBetweenDates(date.Date(), next.Date());
}

double CouponBondPV(double face, double coupon, double r, int days, int f, int n) {
  const double base = 1 + r / f;
  const double t0 = days / 365.0;
  const double share = coupon / f;
  double value = (days * coupon / 365) / std::pow(base, f * t0);
  for (int k = 1; k <= n - 2; ++k)
    value += share / std::pow(base, f * (t0 + static_cast<double>(k) / f));
  return value + (share + face) / std::pow(base, f * (t0 + static_cast<double>(n - 1) / f));
}

double FixedBondPV(double face, double coupon, double r) {
  const double base = 1 + r;
  return coupon / base + coupon / std::pow(base, 2) + coupon / std::pow(base, 3) +
         coupon / std::pow(base, 4) + (face + coupon) / std::pow(base, 5);
}

double BondYield(const tag_BONDINFO* bond, double price, int date) {
  constexpr uint8_t kDiscount = 0;
  constexpr uint8_t kWithPrincipal = 1;
  constexpr uint8_t kPeriodic = 2;
  // A price that is not a number fails as well.
  if (!bond || !(price >= kLeastPrice)) return 0.0;
  const double face = bond->faceValue;
  const double coupon = bond->couponRate;

  if (bond->interestType == kDiscount || bond->interestType == kWithPrincipal) {
    const double years = bond->termDays / 365.0;
    if (years <= 0) return 0.0;
    const double repaid = bond->interestType == kDiscount ? face : coupon * years + face;
    return std::pow(repaid / price, 1 / years) - 1;
  }
  if (bond->interestType != kPeriodic) return 0.0;

  BarTime day;
  day.Set(date, 0);
  const int last = GetLastCouponDate(bond, day, true);
  if (last == 0) return 0.0;

  // The payments left: the coupon dates after the last one up to the first at or after maturity,
  // which counts only when it is the maturity date, or the one payment left.
  const int step = StepOf(*bond);
  const int valueDay = ValueDateOf(*bond).Day();
  BarTime payment;
  payment.Set(last, 0);
  BarTime maturity;
  maturity.Set(static_cast<int>(bond->maturityDate), 0);
  int n = 0;
  while (payment < maturity && n < kMostCoupons) {
    payment = MonthsAfter(payment, step, valueDay);
    if (!payment.IsValid()) return 0.0;
    ++n;
  }
  if (n > 1 && payment > maturity) --n;
  if (n == 0) return 0.0;

  const int days = GetNextCouponDate(last, bond, day, false);
  if (n == 1) {
    const double years = days / 365.0;
    if (years <= 0) return 0.0;
    return std::pow((years * coupon + face) / price, 1 / years) - 1;
  }

  const int f = bond->paymentsPerYear;
  const auto value = [&](double r) { return CouponBondPV(face, coupon, r, days, f, n); };
  constexpr double kPercent = 100;
  double lo = 0;
  double hi = 0;
  if (!Bracket(price, coupon / kPercent, value, lo, hi)) return 0.0;
  double mid = (lo + hi) / 2;
  if (std::fabs(mid) < kRateTolerance) return mid;
  constexpr int kMostBisections = 100;
  for (int round = 0; round < kMostBisections; ++round) {
    const double previous = mid;
    if (price > value(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
    mid = (lo + hi) / 2;
    if (std::fabs(mid - previous) < kRateTolerance) break;
  }
  return mid;
}

double FixedBondYield(const tag_BONDINFO*, double price) {
  constexpr double kFace = 100;
  constexpr double kCoupon = 3;
  constexpr double kStart = 0.03;
  if (!(price >= kLeastPrice)) return 0.0;
  const auto value = [](double r) { return FixedBondPV(kFace, kCoupon, r); };
  double lo = 0;
  double hi = 0;
  if (!Bracket(price, kStart, value, lo, hi)) return 0.0;
  double point = kStart;
  constexpr int kMostBisections = 101;
  for (int round = 0; round < kMostBisections; ++round) {
    const double previous = point;
    if (price > value(point)) {
      hi = point;
    } else {
      lo = point;
    }
    point = (lo + hi) / 2;
    if (std::fabs(point - previous) < kRateTolerance) break;
  }
  return point;
}

}  // namespace tovmir
