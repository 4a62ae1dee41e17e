#include "support/series_cases.h"

namespace tovmir {

void CheckSeriesCases(std::span<const SeriesCase> cases) {
  for (const SeriesCase& row : cases) {
    SCOPED_TRACE(row.expression);
    const std::string text = std::string("X:=C/V; N:=O; R:") + row.expression;
    Chart chart(row.x);
    for (size_t bar = 0; bar < row.n.size(); ++bar) chart.bars[bar].open = row.n[bar];
    ASSERT_TRUE(chart.Calc(text));
    EXPECT_THAT(chart.Line(), AreValues(row.expected));

    const std::vector<tag_HISDAT> bars = chart.bars;
    for (int last = row.updatesFrom; last < std::ssize(bars); ++last) {
      chart.bars.assign(bars.begin(), bars.begin() + last + 1);
      chart.bars[last].close += last % 2 ? 100 : -100;
      ASSERT_TRUE(chart.Calc(text));
      chart.bars[last] = bars[last];
      ASSERT_TRUE(chart.Update(text));
      EXPECT_THAT(chart.Line(), AreValues({row.expected.begin(), row.expected.begin() + last + 1}))
          << "after an update of bar " << last;
    }
  }
}

}  // namespace tovmir
