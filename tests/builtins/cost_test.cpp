// The spread of the holdings over the price range, and its reading as a price or a share.
#include <cstring>
#include <utility>

#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

using CostTest = LibraryTest;

constexpr double E = kEmpty;

struct Range {
  double low;
  double high;
  double volume;
};

// Each bar opens and closes at its low.
std::vector<tag_HISDAT> BarsOf(const std::vector<Range>& ranges) {
  std::vector<tag_HISDAT> bars = MakeBars(Values(ranges.size(), 1));
  for (size_t i = 0; i < ranges.size(); ++i) {
    bars[i].low = bars[i].open = bars[i].close = ranges[i].low;
    bars[i].high = ranges[i].high;
    bars[i].volume = ranges[i].volume;
  }
  return bars;
}

// One record a bar, dated as the bar, last bar first: the host aligns them.
std::vector<tag_CAPITALINFO> CapitalOf(const std::vector<tag_HISDAT>& bars,
                                       const std::vector<uint32_t>& shares) {
  std::vector<tag_CAPITALINFO> records(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    tag_CAPITALINFO& record = records[bars.size() - 1 - i];
    std::memcpy(&record, &bars[i], offsetof(tag_HISDAT, open));
    record.tradableShares = shares[i];
  }
  return records;
}

struct Case {
  const char* expression;
  Values expected;
};

void CheckCases(std::span<const Case> cases, const std::vector<tag_HISDAT>& bars,
                CDataHost* host = nullptr) {
  for (const Case& row : cases) {
    Chart chart;
    chart.bars = bars;
    chart.host = host;
    ASSERT_TRUE(chart.Calc(std::string("R:") + row.expression)) << row.expression;
    EXPECT_THAT(chart.LastLine(), AreValues(row.expected)) << row.expression;
  }
}

// From 100 to 1100 the grid has 1001 buckets of 1. Bar 0 puts 1 into each; bar 1 keeps 99 percent
// of that and puts 99 at 200, into bucket 100, for a total of 1089.99.
const std::vector<tag_HISDAT> kTwoBars = BarsOf({{100, 1100, 1001}, {200, 200, 99}});

TEST_F(CostTest, OnePercentChangesHandsOnEachBar) {
  const Case kCases[] = {
      // Half of 1001 is reached with bucket 500; half of 1089.99, 544.995, with bucket 450,
      // as 99 + 99.99 + 349 * 0.99 falls short by 0.495.
      {"COST(50)", {600, 550}},
      {"COST(0)", {100, 100}},
      {"COST(100)", {1100, 1100}},
      {"WINNER(600)", {500.0 / 1001 * 100, (500 * 0.99 + 99) / 1089.99 * 100}},
      // The top bucket is not below its own price.
      {"WINNER(1100)", {1000.0 / 1001 * 100, (1000 * 0.99 + 99) / 1089.99 * 100}},
      // Off the grid: below it, and more than half a bucket above it.
      {"WINNER(50)", {0, 0}},
      {"WINNER(1100.6)", {0, 0}},
      // The price of each bar: its low.
      {"WINNER(L)", {0, 100 * 0.99 / 1089.99 * 100}},
      {"WINNER('A')", {0, 0}},
  };
  CheckCases(kCases, kTwoBars);
}

TEST_F(CostTest, TheHostsShareCountSetsTheTurnover) {
  FakeHost host;
  // Bar 0 has no share count. Bar 1 trades 100 of 200 shares: half of the 1001 stays, and 100 go
  // to 200, for a total of 600.5.
  const std::vector<tag_HISDAT> bars = BarsOf({{100, 1100, 1001}, {200, 200, 100}});
  host.capital["600000"] = CapitalOf(bars, {0, 2});
  const Case kHalf[] = {
      {"COST(50)", {600, 500}},
      {"WINNER(600)", {500.0 / 1001 * 100, (500 * 0.5 + 100) / 600.5 * 100}},
  };
  CheckCases(kHalf, bars, &host);

  // 300 traded of 100 shares: all the holdings change hands, and none are left elsewhere.
  const std::vector<tag_HISDAT> monthly = BarsOf({{100, 1100, 1001}, {200, 200, 300}});
  host.capital["600000"] = CapitalOf(monthly, {0, 1});
  const Case kAll[] = {
      {"COST(50)", {600, 200}},
      {"WINNER(201)", {101.0 / 1001 * 100, 100}},
      {"WINNER(200.4)", {100.0 / 1001 * 100, 0}},
  };
  CheckCases(kAll, monthly, &host);
}

// A record that the host does not line up with a bar gives that bar no share count, whatever it
// holds. Those here would turn 99 percent over on the second bar; without them 1 percent changes
// hands, as the first test has it.
TEST_F(CostTest, RecordsThatTheHostDoesNotLineUpHaveNoShareCount) {
  const Case kOnePercent[] = {{"COST(50)", {600, 550}}};
  FakeHost host;
  host.capital["600000"] = CapitalOf(kTwoBars, {1, 0});
  host.alignAnswer = 0;
  CheckCases(kOnePercent, kTwoBars, &host);

  // The host has no record for the second bar, and leaves in its place the one for a day of no
  // bar.
  host.alignAnswer.reset();
  std::vector<tag_CAPITALINFO> records = CapitalOf(kTwoBars, {0, 0});
  records[0].reserved[offsetof(tag_HISDAT, day)] = 20;
  records[0].tradableShares = 1;
  std::swap(records[0], records[1]);
  host.capital["600000"] = records;
  CheckCases(kOnePercent, kTwoBars, &host);
}

TEST_F(CostTest, TheShareCountIsAskedForOncePerCalculation) {
  FakeHost host;
  Chart chart;
  chart.bars = kTwoBars;
  chart.host = &host;
  // Without records each call asks again.
  ASSERT_TRUE(chart.Calc("A:COST(50); B:WINNER(600);"));
  EXPECT_EQ(host.capitalRequests, 2);

  host.capital["600000"] = CapitalOf(kTwoBars, {1000, 1000});
  host.capitalRequests = 0;
  ASSERT_TRUE(chart.Calc("A:COST(50); B:WINNER(600);"));
  EXPECT_EQ(host.capitalRequests, 1);
  ASSERT_TRUE(chart.Calc("A:COST(50); B:WINNER(600);"));
  EXPECT_EQ(host.capitalRequests, 2);
}

TEST_F(CostTest, WithoutHoldingsABarHasNoValue) {
  const Case kCases[] = {
      {"COST(50)", {E, 200}},
      {"WINNER(600)", {E, 100}},
  };
  CheckCases(kCases, BarsOf({{100, 1100, 0}, {200, 200, 99}}));
}

TEST_F(CostTest, TheGridFollowsTheRange) {
  // A range of 0.5 gets buckets of 0.001: 501 of them, each holding 1/501 of one bar.
  const Case kNarrow[] = {
      {"COST(100)", {10.5}},
      {"COST(50)", {10.25}},
      {"WINNER(10.5)", {500.0 / 501 * 100}},
  };
  CheckCases(kNarrow, BarsOf({{10, 10.5, 1}}));

  // A range of 10: 1001 buckets of 0.01, of which 501 hold half.
  CheckCases(std::vector<Case>{{"COST(50)", {105}}}, BarsOf({{100, 110, 10}}));

  const Case kFlat[] = {{"COST(50)", {E, E}}, {"WINNER(100)", {E, E}}};
  CheckCases(kFlat, BarsOf({{100, 100, 5}, {100, 100, 5}}));
  CheckCases(kFlat, BarsOf({{100, 100.0000005, 5}, {100, 100, 5}}));
  CheckCases(std::vector<Case>{{"COST(50)", {}}, {"WINNER(1)", {}}}, {});
}

TEST_F(CostTest, PricesBeyondReasonDoNoHarm) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A low that is no number counts from the bottom of the grid.
  const std::vector<tag_HISDAT> odd = BarsOf({{100, 110, 10}, {nan, 110, 10}});
  const Case kOdd[] = {
      {"WINNER(1e300)", {0, 0}},
      {"WINNER(-1e300)", {0, 0}},
      {"COST(0)", {100, 100}},
  };
  CheckCases(kOdd, odd);
  // A range beyond the doubles has no grid.
  const Case kEndless[] = {{"COST(50)", {E, E}}, {"WINNER(C)", {E, E}}};
  CheckCases(kEndless, BarsOf({{-kHuge, 0, 1}, {0, kHuge, 1}}));
}

// Each bar in turn is the last one, first with another range and volume; the update that brings
// the true bar must give what a full calculation gives, at every bar, although the grid moved.
TEST_F(CostTest, AnUpdateGivesTheFullCalculation) {
  const std::vector<tag_HISDAT> bars =
      BarsOf({{100, 120, 10}, {105, 130, 20}, {95, 110, 15}, {110, 125, 30}, {100, 140, 25}});
  FakeHost host;
  host.capital["600000"] = CapitalOf(bars, {0, 10, 20, 0, 5});
  for (const char* expression : {"COST(50)", "WINNER(L+5)", "COST(90)+1"}) {
    SCOPED_TRACE(expression);
    const std::string text = std::string("R:") + expression;
    for (size_t count = 1; count <= bars.size(); ++count) {
      Chart full;
      full.bars.assign(bars.begin(), bars.begin() + count);
      full.host = &host;
      ASSERT_TRUE(full.Calc(text));

      Chart chart;
      chart.bars = full.bars;
      chart.host = &host;
      chart.bars.back().high += 50;
      chart.bars.back().low -= 20;
      chart.bars.back().volume *= 3;
      ASSERT_TRUE(chart.Calc(text));
      chart.bars = full.bars;
      ASSERT_TRUE(chart.Update(text));
      EXPECT_THAT(chart.LastLine(), AreValues(full.LastLine())) << count << " bars";
    }
  }
}

}  // namespace
}  // namespace tovmir
