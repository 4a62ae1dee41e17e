// The window sums. An empty element counts as 0 inside a window.
#include <algorithm>
#include <cmath>
#include <vector>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

// SUM with one length for all bars: from the first bar with that many bars behind it, or for 0 the
// total from the first bar on.
void SumOverFixedLength(const SeriesCall& call, int length) {
  const Elements x = call.Arg(0);
  const int first = call.FirstBar(0);
  if (!call.IsFull()) {
    const int bar = call.Bar();
    if (length == 0) {
      if (bar < first) return call[bar].Clear();
      const _qxvalue* previous = call.Previous();
      return call[bar].SetDouble((previous ? previous->ToDouble() : 0) + x[bar].ToDouble());
    }
    const int start = WindowStart(bar, length);
    if (start < first) return call[bar].Clear();
    return call[bar].SetDouble(SumOf(x, start, bar));
  }

  if (length == 0) {
    double total = 0;
    for (const int bar : call.BarsFrom(first)) call[bar].SetDouble(total += x[bar].ToDouble());
    return;
  }
  if (length > call.BarCount() - first) return;
  SlideSums(x, first, length, call.Bars(),
            [&call](int bar, double sum) { PutDouble(call[bar], sum); });
}

// SUM with a length for each bar sums the bars there are; a length of 0 gives 0.
void SumOfEachWindow(const SeriesCall& call) {
  const Elements x = call.Arg(0);
  ForEachOwnWindow(call, [&](int bar, int start, int length) {
    call[bar].SetDouble(length == 0 ? 0 : SumOf(x, start, bar));
  });
}

// A sum has reached its target when it falls short by less than the tolerance.
bool Reaches(double sum, double target) { return target - sum < kTolerance; }

// How many bars, counting back from `bar`, it takes for their sum to reach the target; 0 when the
// bars from `first` on do not.
int CountBack(Elements x, int first, int bar, double target) {
  double sum = 0;
  for (int start = bar; start >= first; --start) {
    sum += x[start].ToDouble();
    if (Reaches(sum, target)) return bar - start + 1;
  }
  return 0;
}

// SUMBARS over all bars, with X of either sign. The window [start, bar] sums to the total up to
// `bar` less the total before `start`, and the answer is the latest start whose window reaches the
// target. A start is never that when a later one has no greater total before it, so only starts
// with rising totals before them are kept; their windows' sums fall, and halving finds the last
// one that reaches.
void CountBackOverAll(const SeriesCall& call) {
  struct Start {
    double before;  // the total of the bars before it
    int bar;
  };
  const Elements x = call.Arg(0);
  const Elements targets = call.Arg(1);
  const int first = call.FirstBar(0);
  std::vector<Start> starts;
  starts.reserve(call.BarCount() - first);
  double total = 0;
  for (int bar = first; bar < call.BarCount(); ++bar) {
    while (!starts.empty() && starts.back().before >= total) starts.pop_back();
    starts.push_back({total, bar});
    total += x[bar].ToDouble();
    const double target = targets[bar].ToDouble();
    int count = 0;
    if (!std::isfinite(total)) [[unlikely]] {
      // An infinity cannot be subtracted out again.
      count = CountBack(x, first, bar, target);
    } else {
      const auto reaching = std::partition_point(
          starts.begin(), starts.end(),
          [total, target](const Start& start) { return Reaches(total - start.before, target); });
      if (reaching != starts.begin()) count = bar - std::prev(reaching)->bar + 1;
    }
    if (count > 0) call[bar].SetInt(count);
  }
}

}  // namespace

void CFormular::Func_SUM(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsSeries(1)) return SumOfEachWindow(call);
  SumOverFixedLength(call, std::max(call.IntArg(1), 0));
}

void CFormular::Func_SUMBARS(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsFull()) return CountBackOverAll(call);
  const int bar = call.Bar();
  call[bar].Clear();
  const double target = call.Arg(1)[bar].ToDouble();
  if (const int count = CountBack(call.Arg(0), call.FirstBar(0), bar, target)) {
    call[bar].SetInt(count);
  }
}

}  // namespace tovmir
