// Gregorian and Chinese lunar calendar arithmetic on plain numbers, for the date words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tovmir {

// A date of the Gregorian calendar, extended to every year before and after its introduction.
struct CivilDate {
  int64_t year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31

  bool operator==(const CivilDate&) const = default;
};

bool IsLeapYear(int64_t year);

// 0 for a month outside 1 to 12.
int DaysInMonth(int64_t year, int month);
int DaysInYear(int64_t year);

bool IsRealDate(int64_t year, int month, int day);

// Interest and option terms count days on a calendar whose years have no leap day. The days of
// `month` on it; 0 for a month outside 1 to 12.
int DaysInCommonMonth(int month);

// The day's number on that calendar, 1 January 1900 being day 1. The month must be 1 to 12; the
// day is taken as it is.
int64_t NoLeapDayNumber(int64_t year, int month, int day);

// The day within its year, 1 for 1 January. The date must be real.
int DayOfYear(const CivilDate& date);

// Days since 1 January 1970, negative before it. The date must be real.
int64_t DayNumber(const CivilDate& date);
CivilDate DateOfDayNumber(int64_t dayNumber);

// 0 Sunday to 6 Saturday.
int WeekdayOf(int64_t dayNumber);

// The language writes a date as (year - 1900) x 10000 + month x 100 + day. Reading one gives
// nothing unless it names a real date.
std::optional<CivilDate> ReadDateNumber(int32_t number);

// Nothing when the number would not fit in 32 bits.
std::optional<int32_t> MakeDateNumber(const CivilDate& date);

// The lunar years whose new year falls in these Gregorian years are known.
constexpr int kFirstLunarYear = 1901;
constexpr int kLastLunarYear = 2100;

// One lunar year, keyed by the Gregorian year in which it begins:
// [0]      the days of the Gregorian year before the lunar new year;
// [1..12]  the lengths of months 1 to 12; a month followed by a leap month holds the length of
//          both, the only entries above kLongestLunarMonth;
// [13]     in a year with a leap month, the length of the ordinary month of that pair, else 0.
using LunarYear = std::array<int32_t, 14>;

constexpr int kLongestLunarMonth = 30;

// Null outside kFirstLunarYear to kLastLunarYear.
const LunarYear* FindLunarYear(int64_t gregorianYear);

// From the Gregorian date YYYYMMDD to the lunar date YYYYMMDD; a leap month is given the number of
// the month it follows. Nothing for a date that is not real or lies outside the known lunar years
// (before the new year of the first, after the last Gregorian year).
std::optional<int32_t> SolarToLunar(int32_t yyyymmdd);

}  // namespace tovmir
