// The calendar arithmetic, and the date and time words.
#include <chrono>
#include <climits>

#include "builtins/calendar.h"
#include "support/fake_host.h"
#include "support/series_cases.h"

namespace tovmir {
namespace {

using namespace std::chrono;

constexpr double E = kEmpty;

CivilDate CivilOf(const year_month_day& date) {
  return {int{date.year()}, static_cast<int>(unsigned{date.month()}),
          static_cast<int>(unsigned{date.day()})};
}

// This form has the full year, 20240210, as SolarToLunar takes it. The date numbers of the
// formulas count the year from 1900 and would have 1240210 for the same day.
int32_t Yyyymmdd(const year_month_day& date) {
  const CivilDate civil = CivilOf(date);
  return static_cast<int32_t>(civil.year * 10000 + civil.month * 100 + civil.day);
}

// The calendar

TEST(CalendarTest, DayNumbersAndWeekdaysAgreeWithTheStandardCalendar) {
  // The span of 801 years takes in each case of the leap year rule, including the leap centuries
  // 1600, 2000 and 2400. Day numbers count from 1 January 1970, and weekdays from Sunday as 0.
  // ASSERT stops at the first wrong day, since one error would otherwise be reported for hundreds
  // of thousands.
  for (sys_days day = 1600y / 1 / 1; day < sys_days(2401y / 1 / 1); day += days(1)) {
    const CivilDate date = CivilOf(year_month_day(day));
    const int64_t number = day.time_since_epoch().count();
    ASSERT_EQ(DayNumber(date), number) << date.year << "-" << date.month << "-" << date.day;
    ASSERT_EQ(DateOfDayNumber(number), date) << number;
    ASSERT_EQ(WeekdayOf(number), weekday(day).c_encoding()) << number;
  }
}

TEST(CalendarTest, FarDatesKeepTheFourHundredYearCycle) {
  // 400 years have 400 * 365 days and 97 leap days. That is 20871 whole weeks, so the weekday
  // repeats with the cycle as well.
  constexpr int64_t kCycle = 146097;
  // Multiples of 400 years, so that 29 February exists in both years. The last one goes far below
  // year 0, where a division that rounds toward zero would give wrong days.
  for (const int64_t years : {400 * 500, 400 * 100'000, -400 * 100'000}) {
    const CivilDate from = {2024, 2, 29};
    const CivilDate to = {2024 + years, 2, 29};
    EXPECT_EQ(DayNumber(to) - DayNumber(from), years / 400 * kCycle);
    EXPECT_EQ(DateOfDayNumber(DayNumber(to)), to);
    EXPECT_EQ(WeekdayOf(DayNumber(to)), 4);  // a Thursday, as in 2024
  }
}

TEST(CalendarTest, RealDates) {
  // The leap year rule holds for negative years too: -4 is a leap year, and -100 is a century that
  // is not.
  const std::tuple<int, int, int, bool> kCases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false}, {2023, 0, 1, false},
      {2023, 1, 0, false},  {2023, 2, 30, false}, {-4, 2, 29, true},    {-100, 2, 29, false},
  };
  for (const auto& [year, month, day, real] : kCases) {
    EXPECT_EQ(IsRealDate(year, month, day), real) << year << "-" << month << "-" << day;
  }
}

TEST(CalendarTest, DateNumbers) {
  // A date number is (year - 1900) * 10000 + month * 100 + day, so 1240305 has 124 for 2024.
  EXPECT_EQ(ReadDateNumber(1240305), (CivilDate{2024, 3, 5}));
  EXPECT_EQ(ReadDateNumber(991231), (CivilDate{1999, 12, 31}));
  // The last date that fits into 32 bits: 214748 * 10000 + 1231. INT_MAX itself would be month 36,
  // day 47.
  EXPECT_EQ(ReadDateNumber(2147481231), (CivilDate{216648, 12, 31}));
  for (const int32_t unreal : {1231301, 1230229, 1230100, 0, -1240305, INT_MIN, INT_MAX}) {
    EXPECT_EQ(ReadDateNumber(unreal), std::nullopt) << unreal;
  }
  EXPECT_EQ(MakeDateNumber({2024, 3, 5}), 1240305);
  // 1899 is year -1, and -10000 + 1231 is -8769. Dates before 1900 can thus be written as numbers,
  // although ReadDateNumber takes no negative one.
  EXPECT_EQ(MakeDateNumber({1899, 12, 31}), -8769);
  EXPECT_EQ(MakeDateNumber({216648, 12, 31}), 2147481231);
  // One day later than the last date that fits. The number would be 2147490101, which is beyond
  // INT_MAX, so there is no result instead of an overflow. The next line does the same below
  // INT_MIN.
  EXPECT_EQ(MakeDateNumber({216649, 1, 1}), std::nullopt);
  EXPECT_EQ(MakeDateNumber({-212850, 1, 1}), std::nullopt);
}

TEST(CalendarTest, TheLunarTableHoldsThePublishedRowsAndItsYearsJoinUp) {
  // Entry 0 is the number of days before the lunar new year: 49 for 19 February 1901. Entries 1 to
  // 12 are the lengths of the months. A month with a leap month after it holds both together, and
  // entry 13 tells the length of the ordinary one: 59 with 30 in 2023 leaves 29 for the leap
  // month.
  EXPECT_EQ(*FindLunarYear(1901),
            (LunarYear{49, 29, 30, 29, 29, 30, 29, 30, 29, 30, 30, 30, 29, 0}));
  EXPECT_EQ(*FindLunarYear(1903),
            (LunarYear{28, 29, 30, 29, 30, 58, 30, 29, 29, 30, 30, 29, 30, 29}));
  EXPECT_EQ(*FindLunarYear(2023),
            (LunarYear{21, 29, 59, 29, 30, 30, 29, 30, 30, 29, 30, 29, 30, 30}));
  EXPECT_EQ(*FindLunarYear(2024),
            (LunarYear{40, 29, 30, 29, 29, 30, 29, 30, 30, 29, 30, 30, 29, 0}));
  EXPECT_EQ(FindLunarYear(1900), nullptr);
  EXPECT_EQ(FindLunarYear(2101), nullptr);

  for (int year = kFirstLunarYear; year <= kLastLunarYear; ++year) {
    const LunarYear& row = *FindLunarYear(year);
    int length = 0;
    // Counts the months that include a leap month. A lunar year has at most one, and entry 13 must
    // be 0 in a year without one.
    int pairs = 0;
    for (int month = 1; month <= 12; ++month) {
      length += row[month];
      if (row[month] > kLongestLunarMonth) {
        ++pairs;
        EXPECT_THAT(row[13], testing::AnyOf(29, 30)) << year;
        EXPECT_THAT(row[month] - row[13], testing::AnyOf(29, 30)) << year;
      } else {
        EXPECT_THAT(row[month], testing::AnyOf(29, 30)) << year << " month " << month;
      }
    }
    EXPECT_LE(pairs, 1) << year;
    if (pairs == 0) {
      EXPECT_EQ(row[13], 0) << year;
    }
    if (year < kLastLunarYear) {
      // Both sides count the days from 1 January to the next lunar new year. For 2023 that is 21 +
      // 384 on the left and 365 + 40 on the right. The last year has no next row to compare with.
      EXPECT_EQ(row[0] + length, DaysInYear(year) + (*FindLunarYear(year + 1))[0]) << year;
    }
  }
}

TEST(CalendarTest, SolarToLunar) {
  // A leap month has the same number as the month before it. 21 March 2023 is therefore day 30 of
  // month 2, and the next day is day 1 of month 2 again: the lunar numbers do not grow steadily.
  const std::pair<int32_t, std::optional<int32_t>> kCases[] = {
      {20240210, 20240101},
      {20240209, 20231230},
      {20230322, 20230201},
      {20230321, 20230230},
      {19010219, 19010101},
      {21001231, 21001201},
      // 2033 has a leap eleventh month, which runs into 2034.
      {20331221, 20331130},
      {20331222, 20331101},
      {20340101, 20331111},
      {20340119, 20331129},
      {20340120, 20331201},
      {20340218, 20331230},
      {20340219, 20340101},
      // Outside the table, or not a date.
      {19010218, std::nullopt},
      {19000601, std::nullopt},
      {21010101, std::nullopt},
      {20230229, std::nullopt},
      {20231301, std::nullopt},
      {0, std::nullopt},
      {-20240210, std::nullopt},
  };
  for (const auto& [solar, lunar] : kCases) EXPECT_EQ(SolarToLunar(solar), lunar) << solar;
}

// Counts the lunar days on, one by one, from the first lunar new year of the table.
TEST(CalendarTest, SolarToLunarAgreesWithCountingTheDays) {
  sys_days day = 1901y / 2 / 19;
  for (int year = kFirstLunarYear; year <= kLastLunarYear; ++year) {
    const LunarYear& row = *FindLunarYear(year);
    for (int month = 1; month <= 12; ++month) {
      const bool leapFollows = row[month] > kLongestLunarMonth;
      // A month that includes a leap month is walked as two runs of days, first the ordinary month
      // and then the leap month. Both start at day 1 and have the same month number.
      for (const int length :
           leapFollows ? std::vector{row[13], row[month] - row[13]} : std::vector{row[month]}) {
        for (int lunarDay = 1; lunarDay <= length; ++lunarDay, day += days(1)) {
          // This is how the test succeeds. The last lunar year runs on into 2101, for which
          // SolarToLunar has no answer, so the count ends with the last day of 2100.
          if (day > sys_days(2100y / 12 / 31)) return;
          ASSERT_EQ(SolarToLunar(Yyyymmdd(year_month_day(day))),
                    year * 10000 + month * 100 + lunarDay)
              << Yyyymmdd(year_month_day(day));
        }
      }
    }
  }
  FAIL() << "the table ends before 2100 does";
}

// The words

class DatesTest : public LibraryTest {
 protected:
  DatesTest() { chart.host = &host; }

  // The fields are stored without a check, so tests can also build bars with impossible dates,
  // such as month 112. Close and volume are 1, which lets formulas use C as a small number.
  static tag_HISDAT At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    tag_HISDAT bar = {};
    bar.year = static_cast<uint16_t>(year);
    bar.month = static_cast<uint8_t>(month);
    bar.day = static_cast<uint8_t>(day);
    bar.hour = static_cast<uint8_t>(hour);
    bar.minute = static_cast<uint8_t>(minute);
    bar.second = static_cast<uint8_t>(second);
    bar.close = bar.volume = 1;
    return bar;
  }

  Values Full(const std::string& text) {
    // The function returns a value, so it can't use ASSERT. A failed calculation is reported here,
    // and the caller goes on with whatever the line holds.
    EXPECT_TRUE(chart.Calc(text)) << text;
    return chart.Line();
  }

  // Calculates each shorter chart in full, and then through an update of its last bar after a
  // calculation with another price there, and expects the same.
  void ExpectUpdatesAgree(const std::string& text) {
    const std::vector<tag_HISDAT> bars = chart.bars;
    for (size_t count = 1; count <= bars.size(); ++count) {
      chart.bars.assign(bars.begin(), bars.begin() + count);
      const Values full = Full(text);
      // The changed close makes the stored calculation differ from the true one, as a last bar
      // does that is still moving. The update after it has to come to the same values as the full
      // calculation.
      chart.bars.back().close += 100;
      ASSERT_TRUE(chart.Calc(text));
      chart.bars.back() = bars[count - 1];
      ASSERT_TRUE(chart.Update(text));
      EXPECT_THAT(chart.Line(), AreValues(full)) << text << " on " << count << " bars";
    }
    // The caller gets its full set of bars back and can go on with the next formula.
    chart.bars = bars;
  }

  FakeHost host;
  Chart chart;
};

TEST_F(DatesTest, EachBarsDateTimeAndPlace) {
  chart.bars = {At(2024, 3, 5, 9, 30), At(2023, 2, 28, 14, 5, 9), At(1999, 12, 31, 23, 59, 59)};
  // TIME0 is the time in seconds: 9:30 is 9 * 3600 + 30 * 60 = 34200. PREVDATE(366) from 5 March
  // 2024 gives 5 March 2023, as 29 February lies between. A span just below 1 counts as 1, and a
  // negative one goes the other way.
  const std::pair<const char*, Values> kCases[] = {
      {"DATE", {1240305, 1230228, 991231}},
      {"TIME", {93000, 140509, 235959}},
      {"YEAR", {2024, 2023, 1999}},
      {"MONTH", {3, 2, 12}},
      {"DAY", {5, 28, 31}},
      {"WEEKDAY", {2, 2, 5}},
      {"HOUR", {9, 14, 23}},
      {"MINUTE", {30, 5, 59}},
      {"TIME0", {34200, 50709, 86399}},
      {"BARPOS", {0, 1, 2}},
      {"BARSTATUS", {1, 0, 2}},
      {"ISLASTBAR", {0, 0, 1}},
      {"ISLASTPERIOD", {0, 0, 1}},
      {"NEXTDATE(1)", {1240306, 1230301, 1000101}},
      {"PREVDATE(1)", {1240304, 1230227, 991230}},
      {"PREVDATE(-1)", {1240306, 1230301, 1000101}},
      {"PREVDATE(366)", {1230305, 1220227, 981230}},
      {"PREVWEEK(1)", {1240227, 1230221, 991224}},
      {"NEXTWEEK(2)", {1240319, 1230314, 1000114}},
      {"NEXTDATE(0.99999999999)", {1240306, 1230301, 1000101}},
      {"LYEAR*10000+LMONTH*100+LDAY", {1240125, 1230209, 991124}},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(Full(text), AreValues(expected)) << text;
    ExpectUpdatesAgree(text);
  }
  // The span is the last value of N.
  EXPECT_THAT(Full("NEXTDATE(C*7)"), AreValues({1240312, 1230307, 1000107}));
  ASSERT_TRUE(chart.Calc("DATE; PREVWEEK(1); LDAY; BARSTATUS; ISLASTBAR;"));
  // The cells are looked at directly, because the comparison of values does not show whether a
  // number is stored as an integer.
  for (int line = 0; line < 5; ++line) EXPECT_TRUE(chart.out[line].values[0].IsInt()) << line;
}

TEST_F(DatesTest, TheVisibleRange) {
  chart.bars = MakeBars({1, 2, 3, 4, 5});
  struct Case {
    int first;
    int count;
    Values position;
    Values status;
    Values isLast;
  };
  // The position is the bar's index less the first visible index. The status is 3 before the
  // range, 1 on its first bar, 0 inside, 2 on its last bar and 4 after it. With 3 and 10 the range
  // would end at bar 12, so no bar is marked as the last one.
  const Case kCases[] = {
      {1, 3, {-1, 0, 1, 2, 3}, {3, 1, 0, 2, 4}, {0, 0, 0, 1, 0}},
      {0, 5, {0, 1, 2, 3, 4}, {1, 0, 0, 0, 2}, {0, 0, 0, 0, 1}},
      {0, 2, {0, 1, 2, 3, 4}, {1, 2, 4, 4, 4}, {0, 1, 0, 0, 0}},
      // Reaching beyond the bars on either side.
      {3, 10, {-3, -2, -1, 0, 1}, {3, 3, 3, 1, 0}, {0, 0, 0, 0, 0}},
      {-2, 4, {2, 3, 4, 5, 6}, {0, 2, 4, 4, 4}, {0, 1, 0, 0, 0}},
      {7, 2, {-7, -6, -5, -4, -3}, {3, 3, 3, 3, 3}, {0, 0, 0, 0, 0}},
      {-9, 3, {9, 10, 11, 12, 13}, {4, 4, 4, 4, 4}, {0, 0, 0, 0, 0}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(testing::Message() << row.first << "+" << row.count);
    host.firstVisible = row.first;
    host.visibleCount = row.count;
    EXPECT_THAT(Full("VISBARPOS"), AreValues(row.position));
    EXPECT_THAT(Full("VISBARSTATUS"), AreValues(row.status));
    EXPECT_THAT(Full("ISLASTVISBAR"), AreValues(row.isLast));
    for (const char* text : {"VISBARPOS", "VISBARSTATUS", "ISLASTVISBAR"}) ExpectUpdatesAgree(text);
  }

  // A new range is a new calculation.
  host.firstVisible = 1;
  host.visibleCount = 3;
  ASSERT_TRUE(chart.Calc("VISBARSTATUS"));
  // The range now ends at bar 4 instead of bar 3. The status of bar 3 changes from 2 to 0, so an
  // update that touched only the last bar would leave a wrong value there.
  host.visibleCount = 4;
  ASSERT_TRUE(chart.Update("VISBARSTATUS"));
  EXPECT_THAT(chart.Line(), AreValues({3, 1, 0, 0, 2}));
}

// A range of a single bar is its first bar to an update, and its last to a full calculation.
TEST_F(DatesTest, ARangeOfOneBar) {
  chart.bars = MakeBars({1, 2, 3});
  host.firstVisible = 2;
  host.visibleCount = 1;
  EXPECT_THAT(Full("VISBARSTATUS"), AreValues({3, 3, 2}));
  ASSERT_TRUE(chart.Update("VISBARSTATUS"));
  EXPECT_THAT(chart.Line(), AreValues({3, 3, 1}));
  ASSERT_TRUE(chart.Update("ISLASTVISBAR; VISBARPOS;"));
  EXPECT_THAT(chart.Line(0), AreValues({0, 0, 1}));
  EXPECT_THAT(chart.Line(1), AreValues({-2, -1, 0}));

  // The visible bar is now the middle one. The update has no new value to give it, so it keeps the
  // 2 of the full calculation.
  host.firstVisible = 1;
  EXPECT_THAT(Full("VISBARSTATUS"), AreValues({3, 2, 4}));
  ASSERT_TRUE(chart.Update("VISBARSTATUS"));
  EXPECT_THAT(chart.Line(), AreValues({3, 2, 4}));
}

TEST_F(DatesTest, AnAbsurdRangeDoesNoHarm) {
  chart.bars = MakeBars({1, 2});
  // First index and count together can exceed the range of int, and counts can be zero or
  // negative. Here it matters only that both kinds of calculation come to an end.
  for (const auto& [first, count] :
       {std::pair{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {0, 0}, {1, -5}}) {
    host.firstVisible = first;
    host.visibleCount = count;
    for (const char* text : {"VISBARPOS", "VISBARSTATUS", "ISLASTVISBAR"}) {
      ASSERT_TRUE(chart.Calc(text));
      ASSERT_TRUE(chart.Update(text));
    }
  }
  // Bar 0 less INT_MIN is 2147483648, one more than an int can hold, so the position is empty.
  // With INT_MIN + 1 bar 0 just fits as INT_MAX, and bar 1 is the first without a value.
  host.firstVisible = INT_MIN;
  EXPECT_THAT(Full("VISBARPOS"), AreValues({E, E}));
  host.firstVisible = INT_MIN + 1;
  EXPECT_THAT(Full("VISBARPOS"), AreValues({INT_MAX, E}));
  host.firstVisible = 0;
  host.visibleCount = 0;
  // A range without bars has no first or last bar, and every bar counts as lying after it.
  EXPECT_THAT(Full("VISBARSTATUS"), AreValues({4, 4}));
}

TEST_F(DatesTest, PartsOfADateOrATimeNumber) {
  // The parts are cut off toward zero, so a negative date number has negative parts: -1240305
  // gives day -5, month -3 and year 1900 - 124 = 1776. Nothing checks whether the number is a real
  // date. A text has no parts.
  const std::pair<const char*, double> kCases[] = {
      {"YEAROFDATE(1240305)", 2024},  {"MONTHOFDATE(1240305)", 3},  {"DAYOFDATE(1240305)", 5},
      {"YEAROFDATE(991231)", 1999},   {"MONTHOFDATE(991231)", 12},  {"DAYOFDATE(991231)", 31},
      {"HOUROFTIME(140509)", 14},     {"MINUTEOFTIME(140509)", 5},  {"SECONDOFTIME(140509)", 9},
      {"HOUROFTIME(93000)", 9},       {"DAYOFDATE(-1240305)", -5},  {"MONTHOFDATE(-1240305)", -3},
      {"YEAROFDATE(-1240305)", 1776}, {"DAYOFDATE(1240305.99)", 5}, {"YEAROFDATE(C)", 2024},
      {"YEAROFDATE('1240305')", E},
  };
  for (const auto& [text, value] : kCases) {
    // The close of the last bar is a date number; the one before it has none.
    EXPECT_THAT(Calculate(std::string("X:=C/V;") + text, {1, E, 1240305}),
                AreValues(Values(3, value)))
        << text;
  }
  // A part of nothing is nothing.
  EXPECT_THAT(Calculate("X:=C/V; MINUTEOFTIME(X)", {140509, E}), AreValues({E, E}));
}

TEST_F(DatesTest, SecondsAndClockTimes) {
  // 2147483647 reads as 214748 hours, 36 minutes and 47 seconds, which makes 773095007 seconds;
  // 1e300 is held to the same largest integer. The way back gives a value for 773095007, but none
  // for 2147483647 seconds, whose clock number would not fit. An empty bar counts as 0.
  const SeriesCase kCases[] = {
      {"TIMETOT0(X)", {93000, E, 235959, -13000}, {34200, 0, 86399, -5400}},
      {"TIMETOT0(X)", {2147483647, 1e300}, {773095007, 773095007}},
      {"T0TOTIME(X)", {34200, E, 86399, 3599}, {93000, 0, 235959, 5959}},
      {"T0TOTIME(X)", {-5400, 2147483647, 773095007}, {-13000, E, 2147483647}},
      {"T0TOTIME(TIMETOT0(X))", {93000, 140509}, {93000, 140509}},
      {"TIMETOT0(93000)", {1, 2}, {34200, 34200}},
      {"T0TOTIME(34200)", {1, 2}, {93000, 93000}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(DatesTest, DaysBetweenDates) {
  // 28 February to 1 March is two days in 2024 and one in 2023. The far date is 200000 years
  // later, 500 cycles of 146097 days. The bars themselves are dated from 1 January 2024 on, so
  // DATE on bar 2 is 3 January, 58 days before 1 March. A number that is no date gives an empty
  // bar.
  const SeriesCase kCases[] = {
      {"DATEDIFF(1240228,1240301)", {1}, {2}},
      {"DATEDIFF(1240301,1240228)", {1}, {-2}},
      {"DATEDIFF(1230228,1230301)", {1}, {1}},
      {"DATEDIFF(991231,1000101)", {1}, {1}},
      {"DATEDIFF(1240101,2001240101)", {1}, {500 * 146097}},
      {"DATEDIFF(1230229,1240101)", {1}, {E}},
      {"DATEDIFF(0,1240101)", {1}, {E}},
      {"DATEDIFF(X,DATE)", {E, 1240102, 1240301, 1231332}, {E, 0, -58, E}},
      {"DATEDIFF(DATE,X)", {1240101, E, 1240102}, {0, E, -1}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(DatesTest, DaysFarAway) {
  chart.bars = {At(2024, 1, 1)};
  // 73048500 days are 500 cycles of 400 years, and 10435500 weeks are the same number of days.
  // Five cycles back lead to the year 24, which is written as -1876. The larger spans lead to
  // dates whose numbers do not fit and so have no value.
  const std::pair<const char*, double> kCases[] = {
      {"NEXTDATE(73048500)", 2001240101},  // 200000 years later
      {"NEXTWEEK(10435500)", 2001240101},
      {"PREVDATE(730485)", -18760000 + 101},  // 2000 years earlier
      {"NEXTDATE(2147483647)", E},
      {"PREVWEEK(2147483647)", E},
      {"PREVDATE(1e20)", E},
  };
  for (const auto& [text, value] : kCases) EXPECT_THAT(Full(text), AreValues({value})) << text;
}

TEST_F(DatesTest, TheLunarCalendarOfEachBar) {
  // The bars are not in order of time, as each is converted by itself. They take in a leap month
  // in 2023 and 2033, the first and last day of the table, and three dates outside it, which stay
  // empty. LYEAR counts from 1900, so 1901 is 1 and 2100 is 200.
  chart.bars = {At(2024, 2, 10), At(2024, 2, 9),   At(2023, 3, 22), At(2034, 1, 1), At(2034, 1, 19),
                At(1901, 2, 19), At(2100, 12, 31), At(1901, 2, 18), At(2101, 1, 1), At(1800, 6, 1)};
  EXPECT_THAT(Full("LYEAR"), AreValues({124, 123, 123, 133, 133, 1, 200, E, E, E}));
  EXPECT_THAT(Full("LMONTH"), AreValues({1, 12, 2, 11, 11, 1, 12, E, E, E}));
  EXPECT_THAT(Full("LDAY"), AreValues({1, 30, 1, 11, 29, 1, 1, E, E, E}));
  for (const char* text : {"LYEAR", "LMONTH", "LDAY"}) ExpectUpdatesAgree(text);
}

// Fields that name no day give the calendar words nothing to work on.
TEST_F(DatesTest, BarsWithoutARealDate) {
  chart.bars = {At(2023, 2, 30),  At(2023, 13, 1), At(2023, 112, 5),
                At(2023, 1, 105), At(0, 0, 0),     At(2024, 2, 29, 25, 61, 61)};
  // DATE only puts the fields together: month 112 adds 11200, so 1230000 + 11200 + 5 is 1241205.
  // TIME does the same with 25:61:61. Words that need a place in the calendar check the date first
  // and have no value for the first five bars, while the impossible time of the last bar does not
  // disturb them.
  const std::pair<const char*, Values> kCases[] = {
      {"DATE", {1230230, 1231301, 1241205, 1230205, -19000000, 1240229}},
      {"TIME", {0, 0, 0, 0, 0, 256161}},
      {"WEEKDAY", {E, E, E, E, E, 4}},
      {"NEXTDATE(1)", {E, E, E, E, E, 1240301}},
      {"PREVWEEK(1)", {E, E, E, E, E, 1240222}},
      {"LDAY", {E, E, E, E, E, 20}},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(Full(text), AreValues(expected)) << text;
    ExpectUpdatesAgree(text);
  }
}

TEST_F(DatesTest, TheLocalClock) {
  // The compiler refuses arguments.
  EXPECT_FALSE(chart.Calc("CURRENTDATE(1)"));
  // The day is read before and after the calculation, so the test also holds when midnight passes
  // in between.
  const auto before = floor<days>(system_clock::now());
  ASSERT_TRUE(chart.Calc("CURRENTDATE; CURRENTTIME; CURRENTWEEKDAY;"));
  const auto after = floor<days>(system_clock::now());
  const int date = chart.out[0].values[0].ToInt();
  const std::optional<CivilDate> today = ReadDateNumber(date);
  ASSERT_TRUE(today) << date;
  // Local time is within a day of universal time.
  const int64_t day = DayNumber(*today);
  EXPECT_GE(day, before.time_since_epoch().count() - 1);
  EXPECT_LE(day, after.time_since_epoch().count() + 1);
  EXPECT_TRUE(chart.out[0].values[0].IsInt());

  const int time = chart.out[1].values[0].ToInt();
  // A second of 60 is let through, as a clock may show a leap second.
  EXPECT_TRUE(time >= 0 && time / 10000 < 24 && time % 10000 / 100 < 60 && time % 100 < 61) << time;
  // Unless midnight passed between the two readings.
  if (before == after) {
    EXPECT_EQ(chart.out[2].values[0].ToInt(), WeekdayOf(day));
  }
}

TEST_F(DatesTest, NoBarsOneBarAndNoValues) {
  const std::string text =
      "X:=C/V; DATE; TIME; YEAR; MONTH; DAY; WEEKDAY; HOUR; MINUTE; BARPOS; BARSTATUS; TIME0;"
      "VISBARPOS; VISBARSTATUS; ISLASTBAR; ISLASTVISBAR; LYEAR; LMONTH; LDAY; PREVDATE(X);"
      "NEXTWEEK(X); DATEDIFF(X,X); DATEDIFF(X,1240101); TIMETOT0(X); T0TOTIME(X); YEAROFDATE(X);"
      "SECONDOFTIME(X); CURRENTDATE; CURRENTWEEKDAY;";
  // No bars at all, one and three bars without a value, and a single ordinary bar. Each line must
  // still have as many cells as there are bars, and an update must work even with none.
  for (const Values& closes : {Values{}, Values{E}, Values{E, E, E}, Values{3}}) {
    chart.bars = MakeBars(closes);
    ASSERT_TRUE(chart.Calc(text));
    ASSERT_EQ(chart.lineCount, 28);
    for (int line = 0; line < chart.lineCount; ++line) {
      EXPECT_EQ(chart.Line(line).size(), closes.size()) << line;
    }
    ASSERT_TRUE(chart.Update(text));
  }
  chart.bars = MakeBars({E, E});
  // With an empty argument the difference of dates and the parts of a date stay empty. T0TOTIME
  // takes it as 0 seconds and NEXTDATE as a span of 0 days, which gives each bar's own date.
  EXPECT_THAT(Full("X:=C/V; DATEDIFF(X,X)"), AreValues({E, E}));
  EXPECT_THAT(Full("X:=C/V; T0TOTIME(X)"), AreValues({0, 0}));
  EXPECT_THAT(Full("X:=C/V; YEAROFDATE(X)"), AreValues({E, E}));
  EXPECT_THAT(Full("X:=C/V; NEXTDATE(X)"), AreValues({1240101, 1240102}));
  EXPECT_THAT(Full("BARSTATUS"), AreValues({1, 2}));
  chart.bars.resize(1);
  // A single bar is both the first and the last, and the status of the last one, 2, wins over 1.
  EXPECT_THAT(Full("BARSTATUS"), AreValues({2}));
  ExpectUpdatesAgree("BARSTATUS");
}

}  // namespace
}  // namespace tovmir
