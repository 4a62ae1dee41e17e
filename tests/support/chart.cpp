/*
 * Turns lists of closes into daily bars, runs formulas over them and reads the result cells back
 * as plain doubles. kEmpty marks a gap both in the closes that go in and in the values that come
 * out. Calculate joins the steps: it builds a chart, runs the text and returns its last line, or
 * records a test failure and returns no values.
 */
#include "support/chart.h"

#include <chrono>

#include "engine/text.h"
#include "interface/application.h"

namespace tovmir {

Values ValuesOf(std::span<const _qxvalue> cells) {
  Values values;
  for (const _qxvalue& cell : cells) values.push_back(cell.IsEmpty() ? kEmpty : cell.ToDouble());
  return values;
}

std::vector<tag_HISDAT> MakeBars(const Values& closes, int firstDay) {
  using namespace std::chrono;
  std::vector<tag_HISDAT> bars;
  bars.reserve(closes.size() + 1);  // so that even no bars have an address
  for (const double close : closes) {
    // The index is the number of bars so far, so the date is worked out before emplace_back adds
    // one: firstDay 31 gives 31 January, then 1 February.
    const year_month_day date = sys_days(2024y / 1 / 1) + days(firstDay - 1 + std::ssize(bars));
    tag_HISDAT& bar = bars.emplace_back();
    bar.year = static_cast<uint16_t>(int{date.year()});
    bar.month = static_cast<uint8_t>(unsigned{date.month()});
    bar.day = static_cast<uint8_t>(unsigned{date.day()});
    bar.open = 1;
    bar.close = close == kEmpty ? 0 : close;
    bar.high = bar.close + 1;
    bar.low = bar.close - 1;
    bar.volume = close == kEmpty ? 0 : 1;
  }
  return bars;
}

std::unique_ptr<OwnedRecord> MakeRecord(const std::string& formula, IndexType type) {
  auto record = std::make_unique<OwnedRecord>();
  EXPECT_TRUE(record->SetTexts(formula, "", ""));
  tag_INDEXINFO& rec = record->Info();
  SetField(rec.name, "TEST");
  rec.type = type;
  rec.paramCount = 1;
  SetField(rec.params[0].name, "N");
  rec.params[0].number.defaultValue = 2;
  return record;
}

CalcInterface& Chart::Input() {
  // Every Calc and Update comes through here, so a field changed between two runs takes effect.
  // With passesBars off the pointer is null, but the count is still that of bars.
  m_calc.InputData(market, code.c_str(), codeExtra, period, host, tradeHost, this,
                   passesBars ? bars.data() : nullptr, static_cast<int>(bars.size()), nullptr);
  return m_calc;
}

Values Chart::Line(int index) const {
  return ValuesOf({out[index].values, static_cast<size_t>(out[index].valueCount)});
}

CFormular& Chart::Formula() const { return g_outputFormularMap.FormulaOf(out); }

Values Calculate(const std::string& text, const Values& closes) {
  Chart chart(closes);
  if (chart.Calc(text)) return chart.LastLine();
  ADD_FAILURE() << "does not compile at " << chart.Formula().m_error.pos << ": " << text;
  return {};
}

}  // namespace tovmir
