// References to other bars, the signal filters and the window sums.
#include "support/series_cases.h"

namespace tovmir {
namespace {

using ReferencesTest = LibraryTest;

constexpr double E = kEmpty;

std::vector<tag_HISDAT> BarsOf(const SeriesCase& row) {
  std::vector<tag_HISDAT> bars = MakeBars(row.x);
  for (size_t bar = 0; bar < row.n.size(); ++bar) bars[bar].open = row.n[bar];
  return bars;
}

// A function that looks ahead is computed over all bars in an update, and over fewer bars it gives
// other values than over all of them. So the row's values hold for all its bars, and after each
// bar in turn has been made the last one, the update that brings its true price must give what a
// calculation of the same bars gives.
void CheckOnBars(const char* expression, const std::vector<tag_HISDAT>& bars,
                 const Values& expected) {
  SCOPED_TRACE(expression);
  const std::string text = std::string("X:=C/V; N:=O; R:") + expression;
  Chart chart;
  chart.bars = bars;
  ASSERT_TRUE(chart.Calc(text));
  EXPECT_THAT(chart.Line(), AreValues(expected));

  for (int last = 0; last < std::ssize(bars); ++last) {
    Chart fresh;
    fresh.bars.assign(bars.begin(), bars.begin() + last + 1);
    ASSERT_TRUE(fresh.Calc(text));
    chart.bars = fresh.bars;
    chart.bars[last].close += last % 2 ? 100 : -100;
    ASSERT_TRUE(chart.Calc(text));
    chart.bars[last] = bars[last];
    ASSERT_TRUE(chart.Update(text));
    EXPECT_THAT(chart.Line(), AreValues(fresh.Line())) << "after an update of bar " << last;
  }
}

void CheckLookingAhead(std::span<const SeriesCase> cases) {
  for (const SeriesCase& row : cases) CheckOnBars(row.expression, BarsOf(row), row.expected);
}

TEST_F(ReferencesTest, RefxLooksAhead) {
  const SeriesCase kCases[] = {
      // Also from the bars before the first value.
      {"REFX(X,1)", {E, 2, E, 4, 5}, {2, E, 4, 5, E}},
      {"REFX(X,N)", {1, 2, 3, 4, 5}, {1, 5, 3, E, E}, {0, 3, -1, 1e10, 1}},
      {"REFX(X,2147483647)", {1, 2}, {E, E}},
      // Reading its own target, an assignment goes bar by bar, each bar seeing only the bars up to
      // it; this one still sees the later elements of X.
      {"REFX(X,1)+0*(REF(R,1) OR 0)", {1, 2, 3}, {2, 3, E}},
  };
  CheckLookingAhead(kCases);

  Chart chart;
  ASSERT_TRUE(chart.Calc("REFX(C>1,1); REFX(C,1);"));
  EXPECT_TRUE(chart.out[0].values[0].IsInt() && chart.out[1].values[0].IsDouble());
}

TEST_F(ReferencesTest, RefdateTakesTheFirstBarOfTheDateOrTheLastBeforeIt) {
  // Two bars on 2 January, none on the 4th, 6th and 7th, and two on the 8th.
  std::vector<tag_HISDAT> bars = MakeBars({10, 11, 12, 13, 14, 15});
  const int days[] = {2, 2, 3, 5, 8, 8};
  const double dates[] = {1240102, 1240104, 1240108, 1231231, 1240109, 1240103};
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    bars[bar].day = static_cast<uint8_t>(days[bar]);
    bars[bar].hour = static_cast<uint8_t>(9 + bar);
    bars[bar].open = dates[bar];
  }
  // Before the first bar and after the last there is nothing.
  CheckOnBars("REFDATE(X,N)", bars, {10, 12, 14, E, E, 12});
  // Reading its own target, an assignment goes bar by bar, each bar seeing only the bars up to it.
  CheckOnBars("REFDATE(X,N)+0*(REF(R,1) OR 0)", bars, {10, 12, 14, E, E, 12});
  CheckOnBars("REFDATE(X,1240102)", bars, Values(6, 10));
  CheckOnBars("REFDATE(X,1240107)", bars, Values(6, 13));
  CheckOnBars("REFDATE(X,1240108.0)", bars, Values(6, 14));

  // Cells before the first value of X have none.
  bars[0].volume = 0;
  CheckOnBars("REFDATE(X,1240103)", bars, {E, 12, 12, 12, 12, 12});
}

TEST_F(ReferencesTest, BacksetMarksTheBarsThatEndAtATrueBar) {
  const SeriesCase kCases[] = {
      {"BACKSET(X,3)", {E, 0, 0, 0, 7, 0, 0}, {E, 0, 1, 1, 1, 0, 0}},
      // Also before the first value.
      {"BACKSET(X,3)", {E, E, 5, 0}, {1, 1, 1, 0}},
      {"BACKSET(X,0)", {E, 3, 3}, {E, 0, 0}},
      {"BACKSET(X,N)", {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {9, 1, 2, 1, 0}},
      {"BACKSET(X,2147483647)", {0, 0, 4}, {1, 1, 1}},
      {"BACKSET(X,N)", {0, 4, 5}, {1, 1, 0}, {0, 1e10, -1e10}},
      // Bar by bar, a bar is marked only by the true bars up to it.
      {"BACKSET(X,2)+0*(REF(R,1) OR 0)", {0, 3, 0, 0, 3}, {1, 1, 0, 0, 1}},
  };
  CheckLookingAhead(kCases);
}

TEST_F(ReferencesTest, FilterKeepsATrueBarAndBlanksTheBarsAfterIt) {
  const SeriesCase kCases[] = {
      {"FILTER(X,2)", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
      {"FILTER(X,2)", {E, 0, 1, 1, 1, 1, 0}, {E, 0, 1, 0, 0, 1, 0}},
      {"FILTER(X,N)", {1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 1, 0}, {1, 5, 0, 0, 2, -3}},
      {"FILTER(X,1)", {1, E, 1}, {1, 0, 1}},
      {"FILTER(1,2147483647)", {1, 1, 1}, {1, 0, 0}},
      {"FILTER(X,1e10)", {E, 0, 2, 3}, {E, 0, 1, 0}},
      {"FILTER(X,N)", {2, 2, 2}, {1, 0, 0}, {1e10, 0, 0}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(ReferencesTest, FilterxKeepsATrueBarAndBlanksTheBarsBeforeIt) {
  const SeriesCase kCases[] = {
      {"FILTERX(X,2)", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
      // Blanks before the first value too, but leaves an empty element alone.
      {"FILTERX(X,2)", {E, E, 1, 0}, {0, 0, 1, 0}},
      {"FILTERX(X,0)", {E, 1, 1}, {E, 1, 1}},
      {"FILTERX(X,1)", {1, E, 0, 1}, {1, E, 0, 1}},
      {"FILTERX(X,N)", {1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 5, 1}},
      {"FILTERX(X,2147483647)", {1, 1, E, 1}, {0, 0, 0, 1}},
      // Bar by bar, a walk stops at a bar kept before, after blanking the bars before it.
      {"FILTERX(X,1)+0*(REF(R,1) OR 0)", {1, 1, 0, 1, 1}, {0, 1, 0, 1, 1}},
  };
  CheckLookingAhead(kCases);
}

TEST_F(ReferencesTest, TfilterAndAltfilterAlternateBuysAndSells) {
  // Buys on bars 3 and 5, a sell on bar 7.
  const Values buys = {0, 0, 0, 1, 0, 1, 0, 0, 0};
  const Values sells = {0, 0, 0, 0, 0, 0, 0, 1, 0};
  const SeriesCase kCases[] = {
      {"TFILTER(X,N,0)", buys, {0, 0, 0, 1, 0, 0, 0, 2, 0}, sells},
      {"TFILTER(X,N,1)", buys, {0, 0, 0, 1, 0, 0, 0, 0, 0}, sells},
      {"TFILTER(X,N,2)", buys, {0, 0, 0, 0, 0, 0, 0, 1, 0}, sells},
      {"TFILTER(X,N,7)", buys, {0, 0, 0, 1, 0, 1, 0, 2, 0}, sells},
      {"TFILTER(X,N,0)", {1, 1, 0, 1}, {1, 2, 0, 1}, {1, 1, 1, 0}},
      {"TFILTER(X,N,1.99999999999)", {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}},
      {"TFILTER(X,N,-1)", {1, 1, 0, 1}, {1, 1, 2, 1}, {1, 1, 1, 0}},
      {"TFILTER(X,N,0)", {E, 1, 1}, {E, 1, 2}, {1, 1, 1}},
      {"ALTFILTER(X,N)", {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}},
      {"ALTFILTER(X,N)", {E, 1, 1, 1}, {E, 1, 1, 1}, {1, 1, 1, 1}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(ReferencesTest, SumAddsTheLastNBars) {
  const SeriesCase kCases[] = {
      {"SUM(X,3)", {E, 1, 2, 3, 4}, {E, E, E, 6, 9}},
      {"SUM(X,0)", {E, 1, E, 3}, {E, 1, 1, 4}},
      {"SUM(X,-2)", {2, 3}, {2, 5}},
      // With a length for each bar, the first bars sum what there is, and 0 gives 0.
      {"SUM(X,N)", {E, 1, 2, 3, 4}, {E, 1, 0, 5, 10}, {3, 3, 0, 2, 9}},
      {"SUM(X,2147483647)", {1, 2}, {E, E}},
      {"SUM(X,N)", {E, 1, 2, 3}, {E, 1, 0, 6}, {1e10, 1e10, -1e10, 1e10}},
      {"SUM(X*1e308,2)=0", {9, 1, -1, 1}, {0, 0, 1, 1}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(ReferencesTest, SumbarsCountsBackUntilTheSumReachesA) {
  const SeriesCase kCases[] = {
      {"SUMBARS(X,5)", {E, 1, 2, 3, 1, 4}, {E, E, E, 2, 3, 2}},
      {"SUMBARS(X,2)", {E, 1, E, 1}, {E, E, E, 3}},
      // Negative values.
      {"SUMBARS(X,3)", {3, -5, 1, 1, 1}, {1, E, E, E, 3}},
      {"SUMBARS(X,5)", {1, -5, 6}, {E, E, 1}},
      {"SUMBARS(X,N)", {2, 2, 2, 2}, {1, 2, E, 1}, {0, 4, 9, -1}},
      {"SUMBARS(X,100)", {1, 2, 3}, {E, E, E}},
      {"SUMBARS(X,0.300000005)", {0.1, 0.1, 0.1}, {E, E, 3}},
      {"SUMBARS(X*1e308,1)", {9, -9, 1}, {1, E, 1}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(ReferencesTest, ATextIsNoInput) {
  CheckTextsAreNoInput({"REFX('A',1)", "REFDATE('A',1240101)", "BACKSET('A',1)", "FILTER('A',1)",
                        "FILTERX('A',1)", "SUM('A',1)", "SUMBARS('A',1)"});
}

// With N at the largest integer: no bars, one bar of close 5, and no values.
TEST_F(ReferencesTest, NoBarsOneBarAndNoValues) {
  const std::pair<const char*, double> kOneBar[] = {
      {"REFX(X,1)", E},    {"REFDATE(X,1240101)", 5}, {"BACKSET(X,2)", 1},   {"FILTER(X,2)", 1},
      {"FILTERX(X,2)", 1}, {"TFILTER(X,X,0)", 1},     {"ALTFILTER(X,X)", 1}, {"SUM(X,2)", E},
      {"SUM(X,0)", 5},     {"SUM(X,N)", 5},           {"SUMBARS(X,5)", 1},   {"REFX(X,N)", E},
      {"BACKSET(X,N)", 1}, {"FILTER(X,N)", 1},        {"FILTERX(X,N)", 1},   {"SUMBARS(X,N)", E},
  };
  for (const auto& [expression, oneBar] : kOneBar) {
    const std::string text = std::string("X:=C/V; N:=O*2147483647; R:") + expression;
    EXPECT_THAT(Calculate(text, {}), AreValues({})) << text;
    EXPECT_THAT(Calculate(text, {5}), AreValues({oneBar})) << text;
    EXPECT_THAT(Calculate(text, {E, E, E}), AreValues({E, E, E})) << text;
  }
}

}  // namespace
}  // namespace tovmir
