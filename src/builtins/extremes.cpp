// The highest and the lowest value of a window, and how many bars ago it was.
#include "builtins/series_call.h"

namespace tovmir {
namespace {

enum class Side { kHighest, kLowest };
enum class Answer { kValue, kDistance };

// Among values equal within the tolerance, the latest wins.
template <Side kSide>
struct Extreme {
  double value;
  int bar;

  static Extreme OfWindow(Elements x, int start, int last) {
    Extreme extreme = {x[start].ToDouble(), start};
    for (int at = start + 1; at <= last; ++at) extreme.Offer(x[at].ToDouble(), at);
    return extreme;
  }

  void Offer(double candidate, int at) {
    const double lead = kSide == Side::kHighest ? candidate - value : value - candidate;
    if (lead > -kTolerance) *this = {candidate, at};
  }
};

template <Side kSide, Answer kAnswer>
void FindExtremes(SeriesCall call) {
  using Best = Extreme<kSide>;
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const int first = call.FirstBar(0);
  const auto write = [&call](int bar, Best best) {
    if constexpr (kAnswer == Answer::kValue) {
      call[bar].SetDouble(best.value);
    } else {
      call[bar].SetInt(bar - best.bar);
    }
  };
  const auto scan = [x, first](int bar, int length) {
    return Best::OfWindow(x, std::max(WindowStart(bar, length), first), bar);
  };

  if (call.IsSeries(1)) {
    const Elements lengths = call.Arg(1);
    for (const int bar : call.BarsFrom(first)) write(bar, scan(bar, AtLeastOne(lengths[bar])));
    return;
  }

  if (call.IntArg(1) < 0) return;
  const bool sinceFirst = call.IntArg(1) == 0;
  const int length = sinceFirst ? call.BarCount() : call.IntArg(1);

  if (call.IsFull()) {
    // The window is scanned again only when the extreme has left it.
    Best best = {x[first].ToDouble(), first};
    for (const int bar : call.BarsFrom(first)) {
      if (best.bar < WindowStart(bar, length)) {
        best = scan(bar, length);
      } else {
        best.Offer(x[bar].ToDouble(), bar);
      }
      write(bar, best);
    }
    return;
  }

  // The extreme of all bars continues from the previous cell, if that holds its value.
  const int bar = call.Bar();
  const bool continues = sinceFirst && kAnswer == Answer::kValue;
  if (bar < first) {
    if (continues) call[bar].Clear();
  } else if (continues && call.Previous()) {
    Best best = {call.Previous()->ToDouble(), bar - 1};
    best.Offer(x[bar].ToDouble(), bar);
    write(bar, best);
  } else {
    write(bar, scan(bar, length));
  }
}

}  // namespace

void CFormular::Func_HHV(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kHighest, Answer::kValue>({*this, result, args});
}

void CFormular::Func_LLV(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kLowest, Answer::kValue>({*this, result, args});
}

void CFormular::Func_HHVBARS(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kHighest, Answer::kDistance>({*this, result, args});
}

void CFormular::Func_LLVBARS(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kLowest, Answer::kDistance>({*this, result, args});
}

}  // namespace tovmir
