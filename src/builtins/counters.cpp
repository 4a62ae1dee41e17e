// Counting bars: how many were true, how long ago something was, and what a value was then.
#include "builtins/series_call.h"

namespace tovmir {
namespace {

int Truth(const _qxvalue& element) { return element.ToBool() ? 1 : 0; }

// COUNT with a length for each bar counts each window afresh; a length of 0 counts nothing.
void CountEachWindow(const SeriesCall& call) {
  const Elements x = call.Arg(0);
  ForEachOwnWindow(call, [&](int bar, int start, int) {
    int count = 0;
    for (int at = start; at <= bar; ++at) count += Truth(x[at]);
    call[bar].SetInt(count);
  });
}

// COUNT with one length slides its window; a length of 0 counts every bar from the first.
void CountSliding(const SeriesCall& call, int length) {
  const Elements x = call.Arg(0);
  if (call.IsFull()) {
    const int first = call.FirstBar(0);
    int count = 0;
    for (const int bar : call.BarsFrom(first)) {
      count += Truth(x[bar]);
      if (length > 0 && bar - first >= length) count -= Truth(x[bar - length]);
      call[bar].SetInt(count);
    }
    return;
  }

  const int bar = call.Bar();
  const _qxvalue* previous = call.Previous();
  if (!previous) {
    if (x[bar].IsEmpty()) return call[bar].Clear();
    return call[bar].SetInt(Truth(x[bar]));
  }
  int count = previous->ToInt() + Truth(x[bar]);
  if (length > 0 && bar >= length) count -= Truth(x[bar - length]);
  call[bar].SetInt(count);
}

enum class Since { kLastTrue, kFirstTrue };

template <Since kSince>
void CountSinceTrue(SeriesCall call) {
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);

  if (call.IsFull()) {
    // An empty element is not true, so the count starts after the first bar anyway.
    int counted = -1;
    for (const int bar : call.Bars()) {
      if (x[bar].ToBool() && (kSince == Since::kLastTrue || counted < 0)) counted = bar;
      if (counted >= 0) call[bar].SetInt(bar - counted);
    }
    return;
  }

  const int bar = call.Bar();
  const _qxvalue* previous = call.Previous();
  const bool restarts = kSince == Since::kLastTrue && x[bar].ToBool();
  if (previous && !restarts) return call[bar].SetInt(previous->ToInt() + 1);
  if (x[bar].ToBool()) return call[bar].SetInt(0);
  call[bar].Clear();
}

}  // namespace

void CFormular::Func_COUNT(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsSeries(1)) return CountEachWindow(call);
  if (call.IntArg(1) >= 0) CountSliding(call, call.IntArg(1));
}

void CFormular::Func_BARSCOUNT(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  if (call.IsFull()) {
    const int first = call.FirstBar(0);
    for (const int bar : call.BarsFrom(first)) call[bar].SetInt(bar - first);
    return;
  }

  // One bar counts on from the bar before, provided that this had a value.
  const int bar = call.Bar();
  const _qxvalue* previous = call.Previous();
  if (previous && !x[bar - 1].IsEmpty()) return call[bar].SetInt(previous->ToInt() + 1);
  if (x[bar].IsEmpty()) return call[bar].Clear();
  call[bar].SetInt(0);
}

void CFormular::Func_BARSLAST(_qxresult& result, const FuncArgs& args) {
  CountSinceTrue<Since::kLastTrue>({*this, result, args});
}

void CFormular::Func_BARSSINCE(_qxresult& result, const FuncArgs& args) {
  CountSinceTrue<Since::kFirstTrue>({*this, result, args});
}

void CFormular::Func_LAST(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  if (call.IsFull()) {
    int run = 0;
    for (const int bar : call.BarsFrom(call.FirstBar(0))) {
      run = x[bar].ToBool() ? run + 1 : 0;
      call[bar].SetInt(run);
    }
    return;
  }

  const int bar = call.Bar();
  if (x[bar].IsEmpty()) return;
  const _qxvalue* previous = call.Previous();
  call[bar].SetInt(x[bar].ToBool() ? (previous ? previous->ToInt() : 0) + 1 : 0);
}

// Each cell copies X, tag and all, from the latest bar on which COND was true.
void CFormular::Func_VALUEWHEN(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements condition = call.Arg(0);
  const Elements x = call.Arg(1);

  if (call.IsFull()) {
    const int first = call.FirstBarOfBoth(0, 1);
    for (const int bar : call.BarsFrom(first)) {
      if (condition[bar].ToBool()) {
        call[bar] = x[bar];
      } else if (bar > first) {
        call[bar] = call[bar - 1];
      }
    }
    return;
  }

  const int bar = call.Bar();
  if (condition[bar].IsEmpty() || x[bar].IsEmpty()) return;
  if (condition[bar].ToBool()) {
    call[bar] = x[bar];
  } else if (bar > 0) {
    call[bar] = call[bar - 1];
  }
}

}  // namespace tovmir
