// Truth over a window, range tests, negation, and the choice between two values.
#include <limits>

#include "builtins/series_call.h"
#include "engine/value.h"

namespace tovmir {
namespace {

bool HoldNumbers(const FuncArgs& args) {
  for (int index = 0; index < args.size(); ++index) {
    if (args[index].subtype != Subtype::kNumber) return false;
  }
  return true;
}

bool AreScalars(const FuncArgs& args) {
  for (int index = 0; index < args.size(); ++index) {
    if (args[index].IsSeries()) return false;
  }
  return true;
}

// A call whose arguments are all scalars gives a scalar, computed as a series of one cell; any
// other gives a series over the bars. Either way from bar 0, not from a first bar.
struct Elementwise {
  _qxvalue* cells;
  BarRange bars;
};

Elementwise ShapeElementwise(CFormular& f, _qxresult& result, const FuncArgs& args,
                             Subtype subtype) {
  if (AreScalars(args)) {
    result.SetKind(ResultKind::kScalar, subtype);
    return {&result.scalar, BarRange(0, 1)};
  }
  result.SetKind(ResultKind::kSeries, subtype);
  result.Resize(f.m_barCount, f.m_valuePool);
  return {result.cells.data(), f.BarsToCompute(f.m_barCount)};
}

enum class Quantifier { kAll, kAny };

// ALL is disproved by an element that is not true, ANY proved by one that is.
template <Quantifier kQuantifier>
bool Decides(const _qxvalue& element) {
  return element.ToBool() == (kQuantifier == Quantifier::kAny);
}

template <Quantifier kQuantifier>
void TestWindows(SeriesCall call) {
  constexpr bool kDecidedMeans = kQuantifier == Quantifier::kAny;
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);

  if (call.IsFull()) {
    // A window holds a deciding element when the latest one so far is not before its start. An
    // empty element is not true. No window reaches before the first bar.
    int decided = std::numeric_limits<int>::min();
    for (const int bar : call.BarsFrom(call.FirstBar(0))) {
      if (Decides<kQuantifier>(x[bar])) decided = bar;
      const bool found = decided >= WindowStart(bar, AtLeastOne(lengths[bar]));
      call[bar].SetBool(found == kDecidedMeans);
    }
    return;
  }

  // One bar: empty elements of the window are passed over.
  const int bar = call.Bar();
  if (x[bar].IsEmpty()) return;
  const int start = std::max(WindowStart(bar, AtLeastOne(lengths[bar])), 0);
  bool found = false;
  for (int at = bar; at >= start && !found; --at) {
    found = !x[at].IsEmpty() && Decides<kQuantifier>(x[at]);
  }
  call[bar].SetBool(found == kDecidedMeans);
}

using RangeTest = bool (*)(const _qxvalue&, const _qxvalue&, const _qxvalue&);

// The bounds may come in either order, and both belong to the range.
bool IsBetween(const _qxvalue& a, const _qxvalue& b, const _qxvalue& c) {
  return (a >= b && a <= c) || (a >= c && a <= b);
}

bool IsInsideRange(const _qxvalue& a, const _qxvalue& low, const _qxvalue& high) {
  return a > low && a < high;
}

// A bar on which any of the three is empty is left as it was.
void TestRanges(CFormular& f, _qxresult& result, const FuncArgs& args, RangeTest test) {
  if (!HoldNumbers(args)) return;
  const Elements a = args[0].View();
  const Elements b = args[1].View();
  const Elements c = args[2].View();
  const auto [cells, bars] = ShapeElementwise(f, result, args, Subtype::kNumber);
  for (const int bar : bars) {
    if (a[bar].IsEmpty() || b[bar].IsEmpty() || c[bar].IsEmpty()) continue;
    cells[bar].SetBool(test(a[bar], b[bar], c[bar]));
  }
}

// IF gives numbers, so a text becomes 0; IFS gives texts, so anything else becomes "".
template <Subtype kGives>
void CopyChosen(const _qxvalue& chosen, _qxvalue& cell) {
  if constexpr (kGives == Subtype::kText) {
    if (chosen.IsText()) {
      cell = chosen;
    } else {
      cell.SetString("");
    }
  } else {
    if (chosen.IsText()) {
      cell.SetDouble(0);
    } else {
      cell = chosen;
    }
  }
}

// A bar whose condition is empty is left as it was.
template <Subtype kGives>
void Choose(CFormular& f, _qxresult& result, const FuncArgs& args) {
  if (args[0].subtype != Subtype::kNumber) return;
  const Elements condition = args[0].View();
  const Elements whenTrue = args[1].View();
  const Elements otherwise = args[2].View();
  const auto [cells, bars] = ShapeElementwise(f, result, args, kGives);
  for (const int bar : bars) {
    if (condition[bar].IsEmpty()) continue;
    CopyChosen<kGives>(condition[bar].ToBool() ? whenTrue[bar] : otherwise[bar], cells[bar]);
  }
}

}  // namespace

void CFormular::Func_ALL(_qxresult& result, const FuncArgs& args) {
  TestWindows<Quantifier::kAll>({*this, result, args});
}

void CFormular::Func_ANY(_qxresult& result, const FuncArgs& args) {
  TestWindows<Quantifier::kAny>({*this, result, args});
}

void CFormular::Func_BETWEEN(_qxresult& result, const FuncArgs& args) {
  TestRanges(*this, result, args, IsBetween);
}

void CFormular::Func_RANGE(_qxresult& result, const FuncArgs& args) {
  TestRanges(*this, result, args, IsInsideRange);
}

// The result has the shape of X: a scalar, or as many cells as X has.
void CFormular::Func_NOT(_qxresult& result, const FuncArgs& args) {
  const _qxresult& x = args[0];
  if (x.subtype != Subtype::kNumber) return;
  result.SetKind(x.kind, Subtype::kNumber);
  const int count = x.Count();
  if (count == 0) return result.scalar.SetBool(!x.scalar.ToBool());

  result.Resize(count, m_valuePool);
  _qxvalue* const cells = result.cells.data();
  const Elements elements = x.View();
  if (m_curBar == kAllBars) {
    int first = 0;
    while (first < count && elements[first].IsEmpty()) ++first;
    for (int bar = first; bar < count; ++bar) cells[bar].SetBool(!elements[bar].ToBool());
  } else if (m_curBar < result.Count() && !elements[m_curBar].IsEmpty()) {
    cells[m_curBar].SetBool(!elements[m_curBar].ToBool());
  }
}

void CFormular::Func_IF(_qxresult& result, const FuncArgs& args) {
  Choose<Subtype::kNumber>(*this, result, args);
}

void CFormular::Func_IFS(_qxresult& result, const FuncArgs& args) {
  Choose<Subtype::kText>(*this, result, args);
}

}  // namespace tovmir
