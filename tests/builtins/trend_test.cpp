// The stop and reverse, and the zig-zag with its peaks and troughs, over the chart's own bars.
#include "support/chart.h"

namespace tovmir {
namespace {

using TrendTest = LibraryTest;

constexpr double E = kEmpty;

struct Prices {
  double high;
  double low;
  double close;
};

// Each bar opens half a point above its low.
std::vector<tag_HISDAT> BarsOf(const std::vector<Prices>& prices) {
  std::vector<tag_HISDAT> bars = MakeBars(Values(prices.size(), 1));
  for (size_t i = 0; i < prices.size(); ++i) {
    bars[i].high = prices[i].high;
    bars[i].low = prices[i].low;
    bars[i].close = prices[i].close;
    bars[i].open = prices[i].low + 0.5;
  }
  return bars;
}

// A rise to bar 3, a fall to bar 6 and a rise again.
const std::vector<tag_HISDAT> kSwings = BarsOf({{10, 8, 9},
                                                {11, 9, 10},
                                                {13, 11, 12},
                                                {14, 12, 13},
                                                {14, 10, 11},
                                                {13, 9, 10},
                                                {11, 7, 8},
                                                {14, 12, 13},
                                                {15, 13, 14}});

Values LineOf(const std::string& expression, const std::vector<tag_HISDAT>& bars) {
  Chart chart;
  chart.bars = bars;
  EXPECT_TRUE(chart.Calc("R:" + expression)) << expression;
  return chart.LastLine();
}

struct Case {
  const char* expression;
  Values expected;
};

void CheckCases(std::span<const Case> cases, const std::vector<tag_HISDAT>& bars) {
  for (const Case& row : cases) {
    EXPECT_THAT(LineOf(row.expression, bars), AreValues(row.expected)) << row.expression;
  }
}

TEST_F(TrendTest, StopAndReverse) {
  const Case kCases[] = {
      // Rising from the lowest low of two bars; the low of bar 4 reaches the stop, which jumps to
      // the extreme at bar 5, and the high of bar 7 turns it back to the low of bar 6.
      {"SAR(2,10,30)", {E, 8, 8, 9, 10.5, 14, 14, 13, 7}},
      {"SARTURN(2,10,30)", {E, 1, 0, 0, 0, -1, 0, 0, 1}},
      // The factor stops at 20 percent at bar 3.
      {"SAR(2,10,20)", {E, 8, 8, 9, 10, 14, 14, 13, 7}},
      // Without a step the stop moves by its clamps and reversals alone.
      {"SAR(2,0,30)", {E, 8, 8, 8, 8, 8, 8, 13, 14}},
      // One bar: no change of the close, so falling from the bar's high.
      {"SAR(1,10,20)", {10, 10, 9, 9, 9.5, 9.95, 13, 13, 12}},
      {"SARTURN(1,10,20)", {-1, 0, 1, 0, 0, 0, -1, 0, 1}},
      // The window of all bars gives the last one alone.
      {"SAR(9,10,30)", {E, E, E, E, E, E, E, E, 7}},
      {"SARTURN(8.99999999999,10,30)", {E, E, E, E, E, E, E, E, 1}},

      // The second rule forms each stop at its own bar, from the two bars before.
      {"SAR_VESK(2,10,30)", {E, E, 8.3, 9.24, 10.192, 10.9536, 13.5, 12.85, 7.7}},
      {"SAR_VESK(8,10,30)", {E, E, E, E, E, E, E, E, 7.7}},
  };
  CheckCases(kCases, kSwings);
}

TEST_F(TrendTest, StopArgumentsOutOfRangeWriteNothing) {
  const Values none(kSwings.size(), E);
  for (const char* expression :
       {"SAR(2,3,2)", "SAR(2,-1,30)", "SAR(0,10,30)", "SAR(10,10,30)", "SAR(2147483647,10,30)",
        "SAR(1e300,10,30)", "SAR(-2147483648,10,30)", "SARTURN(2,30,20)", "SARTURN(-1,10,30)",
        "SAR_VESK(9,10,30)", "SAR_VESK(0,10,30)", "SAR_VESK(1e300,10,30)", "SAR_VESK(2,5,4)"}) {
    EXPECT_THAT(LineOf(expression, kSwings), AreValues(none)) << expression;
  }
}

TEST_F(TrendTest, ZigZag) {
  // Turns are confirmed by a reversal of 5 percent: a trough at bar 0, a peak at bar 1, a trough
  // at bar 2; the peak at bar 3 counts at the last bar, whatever the fall.
  const Values swings = {100, 110, 103, 112, 100};
  const Case kCases[] = {
      {"ZIG(3,5)", {100, 110, 103, 112, 100}},
      {"ZIG(7,5)", {100, 110, 103, 112, 100}},
      // 6.5 percent of 110 is more than the fall to 103, but 6.5 points are not.
      {"ZIG(3,6.5)", {100, 104, 108, 112, 100}},
      {"ZIG(3,6.5,0)", {100, 104, 108, 112, 100}},
      {"ZIG(3,6.5,1)", {100, 110, 103, 112, 100}},
      // Opens are all 1.
      {"ZIG(-2,5)", {1, 1, 1, 1, 1}},
      // Nothing is confirmed: from the first price to the last.
      {"ZIG(3,1e300)", {100, 100, 100, 100, 100}},

      {"PEAK(3,5,1)", {100, 110, 110, 110, 110}},
      {"PEAKBARS(3,5,1)", {0, 0, 1, 2, 3}},
      {"PEAK(3,5,2)", {E, 100, 100, 100, 100}},
      {"TROUGH(3,5,1)", {100, 100, 103, 103, 103}},
      {"TROUGHBARS(3,5,1)", {0, 1, 0, 1, 2}},
      {"TROUGH(3,5,2)", {E, E, 100, 100, 100}},
      // With the turns of 6.5 percent the only peak left is the start.
      {"PEAKBARS(3,6.5,1)", {0, 1, 2, 3, 4}},
      {"PEAKBARS(3,6.5,1,1)", {0, 0, 1, 2, 3}},
      {"PEAK(3,5,0)", {E, E, E, E, E}},
      {"PEAK(3,5,2147483647)", {E, E, E, E, E}},
      {"TROUGHBARS(3,5,1e300)", {E, E, E, E, E}},
  };
  CheckCases(kCases, MakeBars(swings));
}

TEST_F(TrendTest, ZigZagOfOtherShapes) {
  // A series that only rises: one straight line, from the first low with K = 4.
  CheckCases(
      std::vector<Case>{{"ZIG(3,5)", {10, 11, 12, 13}}, {"ZIG(4,5)", {9, 32.0 / 3, 37.0 / 3, 14}}},
      MakeBars({10, 11, 12, 13}));
  // Only the start and the end: too few turns for a peak.
  CheckCases(std::vector<Case>{{"ZIG(3,5)", {100, 100, 100}}, {"PEAK(3,5,1)", {E, E, E}}},
             MakeBars({100, 101, 100}));
  // A zero extreme makes any move from it a turn.
  CheckCases(std::vector<Case>{{"ZIG(3,5)", {0, 5, 0, 5}}, {"PEAK(3,5,1)", {0, 5, 5, 5}}},
             MakeBars({0, 5, 0, 5}));
  // A percentage of a negative extreme is never exceeded; a distance is.
  CheckCases(std::vector<Case>{{"ZIG(3,5)", {-10, -25.0 / 3, -20.0 / 3, -5}},
                               {"ZIG(3,3,1)", {-10, -5, -10, -5}}},
             MakeBars({-10, -5, -10, -5}));
}

TEST_F(TrendTest, NoBarsOrOneBar) {
  const char* const kAll[] = {"SAR(1,10,20)",    "SARTURN(1,10,20)", "SAR_VESK(1,10,20)",
                              "ZIG(3,5)",        "PEAK(3,5,1)",      "PEAKBARS(4,5,1)",
                              "TROUGH(3,5,1,1)", "TROUGHBARS(3,5,1)"};
  for (const char* expression : kAll) {
    EXPECT_THAT(LineOf(expression, {}), AreValues({})) << expression;
  }
  const std::vector<tag_HISDAT> one = BarsOf({{11, 9, 10}});
  const Values ofOne[] = {{11}, {-1}, {E}, {E}, {E}, {E}, {E}, {E}};
  for (size_t i = 0; i < std::size(kAll); ++i) {
    EXPECT_THAT(LineOf(kAll[i], one), AreValues(ofOne[i])) << kAll[i];
  }
}

// Each bar in turn is the last one, first with other prices; the update that brings the true
// prices must give what a full calculation of the same bars gives, at every bar.
TEST_F(TrendTest, AnUpdateGivesTheFullCalculation) {
  for (const char* expression :
       {"SAR(2,10,30)", "SARTURN(1,10,20)", "SAR_VESK(2,10,30)", "ZIG(4,5)", "PEAK(3,5,1)",
        "PEAKBARS(4,5,1)", "TROUGH(2,5,2)", "TROUGHBARS(3,5,1)", "ZIG(3,5)+SAR(2,10,30)"}) {
    SCOPED_TRACE(expression);
    const std::string text = std::string("R:") + expression;
    for (size_t count = 1; count <= kSwings.size(); ++count) {
      const std::vector<tag_HISDAT> bars(kSwings.begin(), kSwings.begin() + count);
      Chart chart;
      chart.bars = bars;
      tag_HISDAT& last = chart.bars.back();
      last.open -= 5;
      last.high -= 5;
      last.low -= 5;
      last.close -= 5;
      ASSERT_TRUE(chart.Calc(text));
      chart.bars = bars;
      ASSERT_TRUE(chart.Update(text));
      EXPECT_THAT(chart.LastLine(), AreValues(LineOf(expression, bars))) << count << " bars";
    }
  }
}

}  // namespace
}  // namespace tovmir
