// Crossings of two series.
#include <limits>

#include "builtins/series_call.h"
#include "engine/value.h"

namespace tovmir {
namespace {

// Below any start of a window, however long.
constexpr int kNoBar = std::numeric_limits<int>::min();

bool EitherIsEmpty(Elements a, Elements b, int bar) { return a[bar].IsEmpty() || b[bar].IsEmpty(); }

}  // namespace

void CFormular::Func_CROSS(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  const Elements a = call.Arg(0);
  const Elements b = call.Arg(1);
  const auto crosses = [a, b](int bar) { return a[bar - 1] <= b[bar - 1] && a[bar] > b[bar]; };

  if (call.IsFull()) {
    const int first = call.FirstBarOfBoth(0, 1);
    for (const int bar : call.BarsFrom(first + 1)) call[bar].SetBool(crosses(bar));
    return;
  }
  const int bar = call.Bar();
  if (bar > 0 && !EitherIsEmpty(a, b, bar - 1)) call[bar].SetBool(crosses(bar));
}

// LONGCROSS and SLOWUPCROSS: A rises above B after N bars on which it was not above. SLOWDOWNCROSS:
// A falls below B after N bars on which it was not below.
void CFormular::Func_LONGCROSS(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1, 2})) return;
  const bool falls = args.id() == Id::kSlowDownCross;
  const Elements upper = call.Arg(falls ? 1 : 0);
  const Elements lower = call.Arg(falls ? 0 : 1);
  const Elements lengths = call.Arg(2);
  const bool perBar = call.IsSeries(2);
  const int length = AtLeastOne(args[2].Value());
  const auto above = [upper, lower](int bar) { return upper[bar] > lower[bar]; };

  if (call.IsFull()) {
    // The bars before `first` lack a value, so none of them is above.
    const int first = call.FirstBarOfBoth(0, 1);
    int lastAbove = kNoBar;
    for (const int bar : call.BarsFrom(first)) {
      // One length: the first window tested begins at `first`. A length for each bar: a window
      // that would begin before `first` is shortened to begin there.
      const bool tested = perBar ? bar > first : bar - first >= length;
      const int start = perBar ? std::max(bar - AtLeastOne(lengths[bar]), first) : bar - length;
      if (tested) call[bar].SetBool(above(bar) && lastAbove < start);
      if (above(bar)) lastAbove = bar;
    }
    return;
  }

  const int bar = call.Bar();
  int start = bar - (perBar ? AtLeastOne(lengths[bar]) : length);
  if (perBar) {
    start = std::max(start, 0);
    while (start < bar && EitherIsEmpty(upper, lower, start)) ++start;
    if (start >= bar) return;
  } else if (start < 0 || EitherIsEmpty(upper, lower, start)) {
    return;
  }
  bool rises = above(bar);
  for (int at = start; at < bar && rises; ++at) rises = !above(at);
  call[bar].SetBool(rises);
}

// 1 on the bars where A crossed above B exactly N bars before and has not been below it since.
void CFormular::Func_LASTCROSS(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1, 2})) return;
  const Elements a = call.Arg(0);
  const Elements b = call.Arg(1);
  const Elements offsets = call.Arg(2);
  const bool perBar = call.IsSeries(2);
  const int offset = AtLeastZero(args[2].Value());
  // Nothing crosses on bar 0: there is no bar before it to cross from.
  const auto crossed = [a, b](int bar) {
    return bar > 0 && a[bar - 1] <= b[bar - 1] && a[bar] > b[bar];
  };
  const auto below = [a, b](int bar) { return a[bar] < b[bar]; };

  if (call.IsFull()) {
    const int first = call.FirstBarOfBoth(0, 1);
    int lastBelow = kNoBar;
    for (const int bar : call.BarsFrom(first)) {
      if (below(bar)) lastBelow = bar;
      // One offset: tested once the crossing can lie after `first`. An offset for each bar: from
      // the bar after `first` on, 0 where the crossing would not.
      if (bar - first <= (perBar ? 0 : offset)) continue;
      const int crossing = bar - (perBar ? AtLeastZero(offsets[bar]) : offset);
      call[bar].SetBool(crossing > first && crossed(crossing) && lastBelow <= crossing);
    }
    return;
  }

  const int bar = call.Bar();
  int crossing = bar - offset;
  if (perBar) {
    // As in the full calculation, from the first bar of both on.
    const int first = call.FirstBarOfBoth(0, 1);
    if (bar <= first) return;
    crossing = bar - AtLeastZero(offsets[bar]);
    if (crossing <= first) return call[bar].SetBool(false);
  } else if (crossing < 0 || EitherIsEmpty(a, b, crossing)) {
    return;
  }
  bool holds = crossed(crossing);
  for (int at = crossing + 1; at <= bar && holds; ++at) holds = !below(at);
  call[bar].SetBool(holds);
}

}  // namespace tovmir
