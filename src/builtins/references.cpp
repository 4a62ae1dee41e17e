// Looking at other bars than the current one.
#include <algorithm>
#include <span>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

enum class Direction { kBack = -1, kAhead = 1 };

// Copies, tag and all, the element of X that lies N bars away, where there is such a bar. An
// element before the first value of X is empty, so looking back that far leaves the cell empty.
void CopyFromOffset(const SeriesCall& call, Direction direction) {
  const Elements x = call.Arg(0);
  const Elements offsets = call.Arg(1);
  const int count = call.BarCount();
  if (call.IsFull() && !call.IsSeries(1) && x.StepBefore(count) == 1) {
    // One offset for all bars: a run of cells moves as a whole.
    const int offset = static_cast<int>(std::min<int64_t>(AtLeastZero(offsets[0]), count));
    const std::span<const _qxvalue> cells(x.Cells(), static_cast<size_t>(count));
    if (direction == Direction::kBack) {
      CopyCells(cells.first(count - offset), &call[offset]);
    } else {
      CopyCells(cells.subspan(offset), &call[0]);
    }
    return;
  }
  for (const int bar : call.Bars()) {
    // In 64 bits, so that an offset near the largest integer cannot wrap round to a bar.
    const int64_t source = bar + static_cast<int64_t>(direction) * AtLeastZero(offsets[bar]);
    if (source >= 0 && source < call.BarCount()) call[bar] = x[static_cast<int>(source)];
  }
}

// A language date turned into the year x 10000 + month x 100 + day of a bar.
constexpr int64_t kLanguageYearOffset = 19000000;

int64_t DateOf(const tag_HISDAT& bar) { return bar.year * 10000 + bar.month * 100 + bar.day; }

// The first bar of `date`; without one, the last bar before it. Nothing (-1) when the date lies
// before the first bar or after the last one. The host delivers bars in time order.
int FindDateBar(std::span<const tag_HISDAT> bars, int64_t date) {
  size_t low = 0;
  size_t high = bars.size();
  while (low < high) {  // the first bar not before the date
    const size_t middle = low + (high - low) / 2;
    if (DateOf(bars[middle]) < date) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == bars.size()) return -1;
  if (DateOf(bars[low]) == date) return static_cast<int>(low);
  return static_cast<int>(low) - 1;
}

}  // namespace

void CFormular::Func_REF(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  CopyFromOffset(call, Direction::kBack);
}

// In full, also the bars before the first value of X look ahead.
void CFormular::Func_REFX(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  CopyFromOffset(call, Direction::kAhead);
}

// Both ways take the same bar, so that a date with several bars gives its first one either way.
void CFormular::Func_REFDATE(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const Elements dates = call.Arg(1);
  const std::span<const tag_HISDAT> bars = Bars();
  const BarRange range = call.IsFull() ? call.BarsFrom(call.FirstBar(0)) : call.Bars();

  // A date given once, or the same on successive bars, is looked up once.
  int64_t seen = INT64_MIN;
  int found = -1;
  for (const int bar : range) {
    const int64_t date = dates[bar].ToInt() + kLanguageYearOffset;
    if (date != seen) {
      seen = date;
      found = FindDateBar(bars, date);
    }
    if (found >= 0) call[bar] = x[found];
  }
}

}  // namespace tovmir
