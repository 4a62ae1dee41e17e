/*
 * Runs table rows through a Chart and compares its output with the expected values, after a full
 * calculation and after updates of the last bar. CheckSeriesCases leaves the replay of bars to
 * CheckFullAndUpdates and only supplies the comparison; the other two checks drive a Chart
 * themselves.
 */
#include "support/series_cases.h"

namespace tovmir {

void CheckFullAndUpdates(const std::string& text, const Values& x, const Values& n, int updatesFrom,
                         const std::function<void(const Chart&, int)>& check) {
  Chart chart(x);
  for (size_t bar = 0; bar < n.size(); ++bar) chart.bars[bar].open = n[bar];
  ASSERT_TRUE(chart.Calc(text)) << "does not compile at " << chart.Formula().m_error.pos;
  check(chart, std::ssize(x));

  const std::vector<tag_HISDAT> bars = chart.bars;
  for (int last = updatesFrom; last < std::ssize(bars); ++last) {
    SCOPED_TRACE("after an update of bar " + std::to_string(last));
    // Each round starts from the true bars cut after `last`, so the full calculation sees a wrong
    // close on that bar only.
    chart.bars.assign(bars.begin(), bars.begin() + last + 1);
    // Too high on odd bars and too low on even ones, so a high or a low left over from it can
    // show.
    chart.bars[last].close += last % 2 ? 100 : -100;
    ASSERT_TRUE(chart.Calc(text));
    chart.bars[last] = bars[last];
    ASSERT_TRUE(chart.Update(text));
    check(chart, last + 1);
  }
}

void CheckSeriesCases(std::span<const SeriesCase> cases) {
  for (const SeriesCase& row : cases) {
    SCOPED_TRACE(row.expression);
    const std::string text = std::string("X:=C/V; N:=O; R:") + row.expression;
    CheckFullAndUpdates(text, row.x, row.n, row.updatesFrom, [&row](const Chart& chart, int bars) {
      // The chart ends at the updated bar, so only the first `bars` expected values count.
      EXPECT_THAT(chart.Line(), AreValues({row.expected.begin(), row.expected.begin() + bars}));
    });
  }
}

void CheckUpdateCases(std::span<const UpdateCase> cases) {
  for (const UpdateCase& row : cases) {
    Chart chart(row.before);
    ASSERT_TRUE(chart.Calc(row.text));
    chart.bars = MakeBars(row.after);
    ASSERT_TRUE(chart.Update(row.text));
    EXPECT_EQ(chart.Line().back(), row.last) << row.text;
  }
}

void CheckTextsAreNoInput(std::initializer_list<const char*> formulas) {
  for (const char* text : formulas) {
    Chart chart;
    ASSERT_TRUE(chart.Calc(text));
    EXPECT_EQ(chart.out[0].drawType, kDrawFailed) << text;
  }
}

}  // namespace tovmir
