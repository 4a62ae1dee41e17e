// The mathematical functions. Each maps numbers to a number, a scalar from scalars and a series
// from a series, so that they serve in constant expressions as well as over the bars.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "builtins/series_call.h"

namespace tovmir {
namespace {

using Cell = const _qxvalue&;

// SGN takes a number this close to 0 for 0; a constant more loosely than the value of a bar.
constexpr double kScalarSignTolerance = 1e-5;
constexpr double kSeriesSignTolerance = 1e-6;

// The generator of the product's runtime gives 0 to 32767. Others are held to the same numbers,
// so that RAND never exceeds 32768 whatever its N.
constexpr int kRandomRange = 32768;

// Strictly between these, a number truncates to a 32-bit integer. NaN is between neither.
constexpr double kBelowInt32 = -2147483649.0;
constexpr double kAboveInt32 = 2147483648.0;

// What a one-argument function does with an element that has no value.
enum class OnEmpty { kKeep, kClear };

bool HasCells(const _qxresult& argument) { return argument.Count() > 0; }

// The integer reading of a number (2.99999999999 reads as 3), kept as a double: volumes and
// amounts exceed 32 bits.
double WholePart(double x) { return std::trunc(x > 0 ? x + kTolerance : x - kTolerance); }

// An integer where it fits, otherwise the same whole number as a double.
void SetWhole(_qxvalue& out, double whole) {
  if (whole > kBelowInt32 && whole < kAboveInt32) {
    out.SetInt(static_cast<int32_t>(whole));
  } else {
    out.SetDouble(whole);
  }
}

// A function of a number that gives a double.
template <class Real>
struct Plain {
  Real real;

  void operator()(Cell x, _qxvalue& out) const { out.SetDouble(real(x.ToDouble())); }
};

template <class Real>
Plain(Real) -> Plain<Real>;

// Defined where `inDomain` holds; elsewhere the cell is emptied, as for an argument without a
// value, rather than holding a NaN. NaN is in no domain.
template <class InDomain, class Real>
auto Partial(InDomain inDomain, Real real) {
  return [inDomain, real](Cell x, _qxvalue& out) {
    const double value = x.ToDouble();
    if (inDomain(value)) {
      out.SetDouble(real(value));
    } else {
      out.Clear();
    }
  };
}

void Sign(Cell x, _qxvalue& out, double tolerance) {
  const double value = x.ToDouble();
  if (std::fabs(value) < tolerance) {
    out.SetInt(0);
  } else if (value > 0 || value < 0) {
    out.SetInt(value > 0 ? 1 : -1);
  } else {
    out.Clear();  // NaN has no sign
  }
}

void Random(Cell x, _qxvalue& out) {
  // Drawn for every element with a value, so that the bars take their numbers in order.
  const int drawn = DrawRandom() % kRandomRange;
  const int32_t n = x.ToInt();
  if (n == 0) {
    out.Clear();
  } else {
    out.SetInt(drawn % n + 1);  // drawn is not negative: no overflow even for INT32_MIN
  }
}

void Modulo(Cell a, Cell b, _qxvalue& out) {
  const double dividend = a.ToDouble();
  if (b.IsInt() && b.ToInt() != 0) {
    // The remainder of whole numbers is exact in doubles, at any size and without the trap of
    // INT32_MIN by -1; adding 0.0 turns the -0.0 of a negative dividend into 0.0.
    out.SetDouble(std::fmod(WholePart(dividend), b.ToDouble()) + 0.0);
  } else if (b.IsDouble() && std::fabs(b.ToDouble()) >= kTolerance) {
    // The nudge only decides the quotient, so that a divisor that goes exactly leaves 0.
    const double divisor = b.ToDouble();
    const double quotient = dividend / divisor;
    out.SetDouble(dividend - divisor * WholePart(quotient));
  } else {
    out.Clear();
  }
}

// A one-argument function: the result is shaped like the argument, and each element with a value
// gives the cell at its place.
template <class Function>
void MapEach(CFormular& f, _qxresult& result, const _qxresult& x, OnEmpty onEmpty,
             Function function) {
  const auto apply = [&function, onEmpty](Cell in, _qxvalue& out) {
    if (!in.IsEmpty()) {
      function(in, out);
    } else if (onEmpty == OnEmpty::kClear) {
      out.Clear();
    }
  };
  result.SetKind(x.IsSeries() ? ResultKind::kSeries : ResultKind::kScalar, Subtype::kNumber);
  if (!HasCells(x)) return apply(x.scalar, result.scalar);

  result.Resize(x.Count(), f.m_valuePool);
  const Elements in = x.View();
  _qxvalue* const cells = result.cells.data();
  const BarRange bars = f.BarsToCompute(x.Count());
  if constexpr (requires { function.real; }) {
    const _qxvalue* const input = x.cells.data();
    return ByChunks(
        bars.First(), bars.End(), &input, 1, cells,
        [&](int bar) { PutDouble(cells[bar], function.real(DoubleIn(input[bar]))); },
        [&](int start, int end) {
          for (int bar = start; bar < end; ++bar) apply(in[bar], cells[bar]);
        });
  }
  for (const int bar : bars) apply(in[bar], cells[bar]);
}

// The arguments of MAX, MIN, MOD and POW, read by bar.
class Operands {
 public:
  explicit Operands(const FuncArgs& args)
      : m_views(ViewsOf(args, std::make_index_sequence<FuncArgs::kMaxCount>())),
        m_count(args.size()) {}

  int size() const { return m_count; }
  const Elements& operator[](int index) const { return m_views[index]; }

  bool AllHaveValues(int bar) const {
    for (int index = 0; index < m_count; ++index) {
      if (m_views[index][bar].IsEmpty()) return false;
    }
    return true;
  }

 private:
  // The places beyond the arguments repeat the first one; they are never read.
  template <size_t... kIndexes>
  static std::array<Elements, sizeof...(kIndexes)> ViewsOf(const FuncArgs& args,
                                                           std::index_sequence<kIndexes...>) {
    return {
        args[static_cast<int>(kIndexes) < args.size() ? static_cast<int>(kIndexes) : 0].View()...};
  }

  std::array<Elements, FuncArgs::kMaxCount> m_views;
  int m_count;
};

// A function of several arguments: a scalar when none has cells, otherwise a series over the
// bars. Where any argument has no value, the cell is left as it was.
template <class Function>
void Combine(CFormular& f, _qxresult& result, const FuncArgs& args, Function function) {
  const Operands x(args);
  bool anyCells = false;
  for (int index = 0; index < args.size(); ++index) anyCells |= HasCells(args[index]);

  if (!anyCells) {
    result.SetKind(ResultKind::kScalar, Subtype::kNumber);
    if (x.AllHaveValues(0)) function(x, 0, result.scalar);
    return;
  }
  SeriesCall call(f, result, args);
  call.Shape();
  if constexpr (std::is_invocable_v<Function, Cell, Cell, _qxvalue&>) {
    // Two arguments, the commonest case, without a loop over them.
    if (args.size() == 2) {
      const Elements a = x[0];
      const Elements b = x[1];
      const auto each = [&](int start, int end) {
        for (int bar = start; bar < end; ++bar) {
          if (!a[bar].IsEmpty() && !b[bar].IsEmpty()) function(a[bar], b[bar], call[bar]);
        }
      };
      const BarRange bars = call.Bars();
      if constexpr (requires { function.Of(0.0, 0.0); }) {
        // A series and a series or a single number, as MAX(CLOSE-LC,0).
        const _qxvalue single = *b.Cells();
        const std::optional<int> step = b.StepBefore(bars.End());
        if (a.StepBefore(bars.End()) == 1 && (step == 1 || (step == 0 && single.IsNumber()))) {
          const bool both = step == 1;
          const _qxvalue* const inputs[] = {a.Cells(), b.Cells()};
          const double number = single.ToDouble();
          return ByChunks(
              bars.First(), bars.End(), inputs, both ? 2 : 1, &call[0],
              [&](int bar) {
                const double other = both ? DoubleIn(inputs[1][bar]) : number;
                PutDouble(call[bar], function.Of(DoubleIn(inputs[0][bar]), other));
              },
              each);
        }
      }
      return each(bars.First(), bars.End());
    }
  }
  for (const int bar : call.Bars()) {
    if (x.AllHaveValues(bar)) function(x, bar, call[bar]);
  }
}

// MAX and MIN compare plain doubles, without the tolerance.
template <class Beats>
struct Extreme {
  Beats beats;

  void operator()(const Operands& x, int bar, _qxvalue& out) const {
    double best = x[0][bar].ToDouble();
    for (int index = 1; index < x.size(); ++index) {
      const double candidate = x[index][bar].ToDouble();
      if (beats(candidate, best)) best = candidate;
    }
    out.SetDouble(best);
  }

  void operator()(Cell a, Cell b, _qxvalue& out) const {
    out.SetDouble(Of(a.ToDouble(), b.ToDouble()));
  }

  // b when it beats a, else a, as std::max and std::min choose. The compiler may make a branch of
  // those, which on prices that wander goes either way; the instruction gives its first operand
  // where that beats the second, and the second otherwise, also for a NaN, and has none.
  double Of(double a, double b) const {
    static constexpr bool kMax = std::is_same_v<Beats, std::greater<double>>;
    static_assert(kMax || std::is_same_v<Beats, std::less<double>>);
#if defined(__SSE2__)
    const __m128d first = _mm_set_sd(b);
    const __m128d second = _mm_set_sd(a);
    return _mm_cvtsd_f64(kMax ? _mm_max_sd(first, second) : _mm_min_sd(first, second));
#else
    return kMax ? std::max(a, b) : std::min(a, b);
#endif
  }
};

template <class Function>
struct OfTwo {
  Function function;

  void operator()(const Operands& x, int bar, _qxvalue& out) const {
    function(x[0][bar], x[1][bar], out);
  }
  void operator()(Cell a, Cell b, _qxvalue& out) const { function(a, b, out); }
};

template <class Function>
OfTwo(Function) -> OfTwo<Function>;

}  // namespace

void CFormular::Func_MATH(_qxresult& result, const FuncArgs& args) {
  for (int index = 0; index < args.size(); ++index) {
    if (args[index].subtype != Subtype::kNumber) return;
  }
  const _qxresult& x = args[0];
  const auto each = [&](auto function, OnEmpty onEmpty = OnEmpty::kKeep) {
    MapEach(*this, result, x, onEmpty, function);
  };
  const auto positive = [](double value) { return value > 0; };

  switch (args.id()) {
    case Id::kAbs:
      return each(Plain{[](double v) { return std::fabs(v); }});
    case Id::kAcos:
      return each(Plain{[](double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }});
    case Id::kAsin:
      return each(Plain{[](double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }});
    case Id::kAtan:
      return each(Plain{[](double v) { return std::atan(v); }});
    case Id::kCeiling:
      return each(Plain{[](double v) { return std::ceil(v); }});
    case Id::kCos:
      return each(Plain{[](double v) { return std::cos(v); }});
    case Id::kExp:
      return each(Plain{[](double v) { return std::exp(v); }});
    case Id::kFloor:
      return each(Plain{[](double v) { return std::floor(v); }});
    case Id::kFracPart:
      return each(Plain{[](double v) { return v - WholePart(v); }});
    case Id::kIntPart:
      return each([](Cell in, _qxvalue& out) {
        if (in.IsInt()) {
          out.SetInt(in.ToInt());
        } else {
          SetWhole(out, WholePart(in.ToDouble()));
        }
      });
    case Id::kLn:
      return each(Partial(positive, [](double v) { return std::log(v); }), OnEmpty::kClear);
    case Id::kLog:
      return each(Partial(positive, [](double v) { return std::log10(v); }), OnEmpty::kClear);
    case Id::kSqrt:
      return each(Partial([](double v) { return v >= 0; }, [](double v) { return std::sqrt(v); }),
                  OnEmpty::kClear);
    case Id::kRand:
      return each(Random);
    case Id::kReverse:
      return each([](Cell in, _qxvalue& out) { in.Negate(out); });
    case Id::kRound:
      return each([](Cell in, _qxvalue& out) {
        const double v = in.ToDouble();
        SetWhole(out, std::trunc(v >= 0 ? v + 0.5 : v - 0.5));
      });
    case Id::kSin:
      return each(Plain{[](double v) { return std::sin(v); }});
    case Id::kSgn: {
      const double tolerance = HasCells(x) ? kSeriesSignTolerance : kScalarSignTolerance;
      return each([tolerance](Cell in, _qxvalue& out) { Sign(in, out, tolerance); });
    }
    case Id::kTan:
      return each(Plain{[](double v) { return std::tan(v); }});
    case Id::kMax:
      return Combine(*this, result, args, Extreme<std::greater<double>>{});
    case Id::kMin:
      return Combine(*this, result, args, Extreme<std::less<double>>{});
    case Id::kMod:
      return Combine(*this, result, args, OfTwo{Modulo});
    case Id::kPow:
      return Combine(*this, result, args, OfTwo{[](Cell a, Cell b, _qxvalue& out) {
        out.SetDouble(std::pow(a.ToDouble(), b.ToDouble()));
      }});
    default:
      return;
  }
}

}  // namespace tovmir
