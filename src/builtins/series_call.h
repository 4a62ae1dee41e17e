// The common course of a built-in that gives a series.
//
// A routine reports nothing: what it cannot compute stays empty. The compiler has checked the
// number of its arguments. It is called in one of two ways:
//
// - In full. The result comes in empty, and the routine computes every bar from the first on which
//   its main input has a value. From there on, an empty or text element counts as 0.
// - For one bar, in an update or a bar-by-bar pass. The result comes in with the cells of the
//   earlier bars, which the routine may read, and with whatever this bar's cell held before.
#pragma once

#include <cmath>
#include <initializer_list>

#include "engine/formular.h"

namespace tovmir {

class SeriesCall {
 public:
  SeriesCall(CFormular& f, _qxresult& result, const FuncArgs& args)
      : m_formula(f), m_result(result), m_args(args), m_bars(f.m_barCount), m_bar(f.m_curBar) {}

  // Makes the result a series of numbers, provided that the listed arguments hold numbers.
  [[nodiscard]] bool AcceptsNumbers(std::initializer_list<int> indexes) {
    for (const int index : indexes) {
      if (m_args[index].subtype != Subtype::kNumber) return false;
    }
    Shape();
    return true;
  }

  void Shape() {
    m_result.SetKind(ResultKind::kSeries, Subtype::kNumber);
    m_result.Resize(m_bars, m_formula.m_valuePool);
    m_cells = m_result.cells.data();
  }

  // As Shape, and empties every cell whatever the mode: for a routine that computes all bars on
  // every call, since a value at one bar may depend on the others.
  void ShapeEmpty() {
    Shape();
    ClearCells({m_cells, static_cast<size_t>(m_bars)});
  }

  Elements Arg(int index) const { return m_args[index].View(); }
  bool IsSeries(int index) const { return m_args[index].IsSeries(); }

  // The integer reading of the argument's last value.
  int IntArg(int index) const { return m_args[index].Value().ToInt(); }

  // The first bar on which the argument has a value, or the bar count.
  int FirstBar(int index) const {
    const Elements elements = Arg(index);
    int bar = 0;
    while (bar < m_bars && elements[bar].IsEmpty()) ++bar;
    return bar;
  }

  // The first bar on which both arguments have a value, or the bar count.
  int FirstBarOfBoth(int index, int other) const {
    const Elements a = Arg(index);
    const Elements b = Arg(other);
    int bar = 0;
    while (bar < m_bars && (a[bar].IsEmpty() || b[bar].IsEmpty())) ++bar;
    return bar;
  }

  int BarCount() const { return m_bars; }
  bool IsFull() const { return m_bar == kAllBars; }

  // The one bar to compute, when the call is not a full one.
  int Bar() const { return m_bar; }

  // The bars to compute, either way.
  BarRange Bars() const { return m_formula.BarsToCompute(m_bars); }
  BarRange BarsFrom(int first) const { return Bars().From(first); }

  _qxvalue& operator[](int bar) const { return m_cells[bar]; }

  // The result's own cell before Bar(), or null when that has no value.
  const _qxvalue* Previous() const {
    return m_bar > 0 && !m_cells[m_bar - 1].IsEmpty() ? &m_cells[m_bar - 1] : nullptr;
  }

 private:
  CFormular& m_formula;
  _qxresult& m_result;
  const FuncArgs& m_args;
  const int m_bars;
  const int m_bar;
  _qxvalue* m_cells = nullptr;
};

// Where a window of `length` bars, at least 1, starts when it ends on `bar`. It may be negative.
// Unlike adding a length to a bar, this cannot overflow.
inline int WindowStart(int bar, int length) { return bar - (length - 1); }

// The sum of the numeric values of the elements `first` to `last`.
inline double SumOf(Elements x, int first, int last) {
  double sum = 0;
  for (int bar = first; bar <= last; ++bar) sum += x[bar].ToDouble();
  return sum;
}

// Calls `write(bar, sum)` for each bar of `bars` from `first + length - 1` on, with the sum of the
// `length` elements that end on it. The sum slides from bar to bar. Where every element from the
// first on holds a double, they are read from the cells' bytes.
template <class Write>
void SlideSums(Elements x, int first, int length, BarRange bars, Write write) {
  const auto slide = [&](auto element) {
    double sum = SumOf(x, first, first + length - 2);
    for (const int bar : bars.From(first + length - 1)) {
      const int start = WindowStart(bar, length);
      sum += element(bar);
      // An infinity cannot be subtracted out again when it leaves the window.
      if (!std::isfinite(sum)) [[unlikely]] {
        sum = SumOf(x, start, bar);
      }
      write(bar, sum);
      sum -= element(start);
    }
  };
  const _qxvalue* const cells = x.Cells();
  if (bars.End() > first && x.StepBefore(bars.End()) == 1 &&
      AllDoubles({cells + first, static_cast<size_t>(bars.End() - first)})) {
    slide([cells](int bar) { return DoubleIn(cells[bar]); });
  } else {
    slide([x](int bar) { return x[bar].ToDouble(); });
  }
}

// The length of a window that always holds the current bar.
inline int AtLeastOne(const _qxvalue& length) { return std::max(length.ToInt(), 1); }

// An offset or a count that cannot be negative; an empty or text one is 0.
inline int AtLeastZero(const _qxvalue& count) { return std::max(count.ToInt(), 0); }

// With a length of its own for each bar in argument 1: calls `each(bar, start, length)` for each
// bar to compute from the first value of argument 0 on. The window of a `length` above 0 begins at
// `start`, never before that first value; a length of 0 has no window. An update of a bar before
// the first value empties it, as a full calculation leaves it.
template <class Each>
void ForEachOwnWindow(const SeriesCall& call, Each each) {
  const Elements lengths = call.Arg(1);
  const int first = call.FirstBar(0);
  if (!call.IsFull() && call.Bar() < first) return call[call.Bar()].Clear();
  for (const int bar : call.BarsFrom(first)) {
    const int length = AtLeastZero(lengths[bar]);
    each(bar, length > 0 ? std::max(WindowStart(bar, length), first) : bar + 1, length);
  }
}

}  // namespace tovmir
