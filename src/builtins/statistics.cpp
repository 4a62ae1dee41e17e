// The spread of a series over a moving window, its least-squares line, and how two series move
// together: covariance, correlation and beta.
//
// All of them but BETA read their windows on the same four roads, chosen by whether the call is in
// full or for one bar, and whether N is one length (a scalar) or a length for each bar:
//
// - In full with one N, bar i has a value once its whole window [i - N + 1, i] lies on or after
//   the first bar; a window is never clipped.
// - In full with a length for each bar, a window that would reach before the first bar is clipped
//   there, and a length below the smallest keeps the length of the bar before.
// - For one bar with a length for each bar, the window is clipped at bar 0 and then drops the empty
//   elements it starts with, so it may hold fewer bars than the smallest.
// - For one bar with one N, the window must start on a value.
//
// A function therefore gives only its smallest windows and its formula. BETA takes the two full
// roads over the returns of the close and of the index, since it always computes every bar.
//
// Inside a window an empty element counts as 0. Each formula reads the values of its window
// relative to the window's first value: spreads, slopes and covariances do not change under such a
// shift, and a window of equal values then reads as exact zeros. Without it, the cancellation in
// sums of large squares leaves a residue that gives a flat window a spread, a correlation and a
// beta.
//
// In full with one N, the spreads of one pass (STD, STDP, VAR, VARP) slide from window to window
// instead, and take the window's own first value wherever the slide might stray; see SlideSpreads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

// What a window gives its cell: a number, an empty cell, or nothing, so that the cell keeps what it
// held.
class Outcome {
 public:
  // Implicit, so that a formula may return its number.
  Outcome(double number) : m_kind(Kind::kNumber), m_number(number) {}

  static Outcome Empty() { return Outcome(Kind::kEmpty); }
  static Outcome Unwritten() { return Outcome(Kind::kUnwritten); }

  void WriteTo(_qxvalue& cell) const {
    if (m_kind == Kind::kNumber) {
      cell.SetDouble(m_number);
    } else if (m_kind == Kind::kEmpty) {
      cell.Clear();
    }
  }

 private:
  enum class Kind { kNumber, kEmpty, kUnwritten };

  explicit Outcome(Kind kind) : m_kind(kind) {}

  Kind m_kind;
  double m_number = 0;
};

// The smallest window that a function accepts: on three of the roads, and on the full road with a
// length for each bar.
struct Smallest {
  int window;
  int fullPerBar;
};

constexpr Smallest kOneBar = {1, 1};
constexpr Smallest kTwoBars = {2, 2};
constexpr Smallest kTwoBarsOrOnePerBar = {2, 1};

// The numeric values of an argument; an empty element reads as 0.
struct Numbers {
  Elements elements;

  double operator[](int bar) const { return elements[bar].ToDouble(); }
  bool IsEmpty(int bar) const { return elements[bar].IsEmpty(); }
};

// A series from bar `start` on, by position in the window, less the value at `start`.
template <class Values>
class FromStart {
 public:
  FromStart(Values values, int start) : m_values(values), m_start(start), m_base(values[start]) {}

  double operator[](int k) const { return m_values[m_start + k] - m_base; }
  double Base() const { return m_base; }

 private:
  Values m_values;
  int m_start;
  double m_base;
};

// Where `length` bars that end on `bar` start; 64 bits, since a length may be any integer.
int64_t StartOf(int bar, int length) { return int64_t{bar} - length + 1; }

// The four roads. `judge(start, n)` gives the outcome of the window of n bars from `start`, and
// `isEmpty(bar)` whether the inputs lack a value on that bar.

template <class Judge>
void OverFixedWindows(const SeriesCall& call, int first, int length, Judge judge) {
  for (int64_t bar = int64_t{first} + length - 1; bar < call.BarCount(); ++bar) {
    const int last = static_cast<int>(bar);
    judge(last - length + 1, length).WriteTo(call[last]);
  }
}

template <class Judge>
void OverWindowsOfEachBar(const SeriesCall& call, Elements lengths, int first, int smallest,
                          Judge judge) {
  int length = 0;
  for (int bar = first; bar < call.BarCount(); ++bar) {
    const int wanted = lengths[bar].ToInt();
    if (StartOf(bar, wanted) < first) {
      length = bar - first + 1;
    } else if (wanted >= smallest) {
      length = wanted;
    }
    if (length >= smallest) judge(bar - length + 1, length).WriteTo(call[bar]);
  }
}

// The full road with one N, `fixed(first, length)`, window by window.
template <class Judge>
auto WindowByWindow(const SeriesCall& call, Judge judge) {
  return [&call, judge](int first, int length) { OverFixedWindows(call, first, length, judge); };
}

// The full roads, from the first bar on.
template <class Judge, class Fixed>
void InFull(const SeriesCall& call, int lengthArg, Smallest smallest, int first, Judge judge,
            Fixed fixed) {
  if (call.IsSeries(lengthArg)) {
    return OverWindowsOfEachBar(call, call.Arg(lengthArg), first, smallest.fullPerBar, judge);
  }
  const int length = call.IntArg(lengthArg);
  if (length >= smallest.window) fixed(first, length);
}

template <class Judge, class IsEmpty>
void ForOneBar(const SeriesCall& call, int lengthArg, Smallest smallest, Judge judge,
               IsEmpty isEmpty) {
  const int bar = call.Bar();
  if (call.IsSeries(lengthArg)) {
    const int wanted = call.Arg(lengthArg)[bar].ToInt();
    if (wanted < smallest.window) return;
    int start = static_cast<int>(std::max<int64_t>(StartOf(bar, wanted), 0));
    while (start <= bar && isEmpty(start)) ++start;
    if (start <= bar) judge(start, bar - start + 1).WriteTo(call[bar]);
    return;
  }
  const int length = call.IntArg(lengthArg);
  if (length < smallest.window || StartOf(bar, length) < 0) return;
  const int start = bar - length + 1;
  if (!isEmpty(start)) judge(start, length).WriteTo(call[bar]);
}

template <class Judge, class IsEmpty, class Fixed>
void OverWindows(const SeriesCall& call, int lengthArg, Smallest smallest, Judge judge,
                 IsEmpty isEmpty, Fixed fixed) {
  if (!call.IsFull()) return ForOneBar(call, lengthArg, smallest, judge, isEmpty);
  int first = 0;
  while (first < call.BarCount() && isEmpty(first)) ++first;
  InFull(call, lengthArg, smallest, first, judge, fixed);
}

// X and N. `formula(x, n)` reads the n values of the window as x[0] to x[n - 1].
template <class Formula>
void OfOneSeries(CFormular& f, _qxresult& result, const FuncArgs& args, Smallest smallest,
                 Formula formula) {
  SeriesCall call(f, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Numbers x = {call.Arg(0)};
  const auto judge = [x, formula](int start, int n) {
    return formula(FromStart<Numbers>(x, start), n);
  };
  OverWindows(
      call, 1, smallest, judge, [x](int bar) { return x.IsEmpty(bar); },
      WindowByWindow(call, judge));
}

// X, Y and N, where a bar has a value only when both series have one.
template <class Formula>
void OfTwoSeries(CFormular& f, _qxresult& result, const FuncArgs& args, Formula formula) {
  SeriesCall call(f, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  const Numbers x = {call.Arg(0)};
  const Numbers y = {call.Arg(1)};
  const auto judge = [x, y, formula](int start, int n) {
    return formula(FromStart<Numbers>(x, start), FromStart<Numbers>(y, start), n);
  };
  OverWindows(
      call, 2, kOneBar, judge, [x, y](int bar) { return x.IsEmpty(bar) || y.IsEmpty(bar); },
      WindowByWindow(call, judge));
}

// The formulas.

template <class Values>
double SumOf(const Values& x, int n) {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += x[k];
  return sum;
}

template <class Values>
double MeanOf(const Values& x, int n) {
  return SumOf(x, n) / n;
}

// The sum of a window's values and that of their squares, in one pass from its first bar. Beside
// them, the sums of the magnitudes of the partial sums that each went through: since an addition
// errs by at most a rounding unit of its result, those bound what the pass lost, in units.
struct Sums {
  double sum = 0;
  double squares = 0;
  double sumPartials = 0;
  double squarePartials = 0;

  // n times the sum of the squares, less the square of the sum: n times the sum of the squared
  // deviations.
  double Spread(int n) const { return n * squares - sum * sum; }
};

template <class Values>
Sums SumsOf(const Values& x, int n) {
  Sums sums;
  for (int k = 0; k < n; ++k) {
    const double value = x[k];
    sums.sum += value;
    sums.squares += value * value;
    sums.sumPartials += std::fabs(sums.sum);
    sums.squarePartials += sums.squares;
  }
  return sums;
}

template <class Values>
double OnePassSpread(const Values& x, int n) {
  return SumsOf(x, n).Spread(n);
}

// A sliding spread is taken where a bound of its error, and of that of the one pass, lies below
// this share of the function's value: a tenth of the 1e-12 by which a value may move.
constexpr double kTrusted = 1e-13;

// The same as a share of the spread: a variance has the relative error of its spread; a deviation,
// its root, half of it.
constexpr double kVarianceTrust = kTrusted;
constexpr double kDeviationTrust = 2 * kTrusted;

// Sliding sums are formed afresh after this many windows, so that their rounding stays small.
constexpr int kSlidesBetweenFresh = 32;

// Smaller spreads are formed afresh: where squares underflow, a bound in rounding units fails.
constexpr double kSmallestSlid = 1e-200;

// The spreads of the windows of `length` bars from the one that starts on `first` on, for
// `write(bar, spread)`. Each is what OnePassSpread gives the window, or within `trust` of it,
// relative.
//
// The sums slide: each window adds the value that enters and drops the one that leaves, all
// relative to a base, the first value of the window where the sums were last formed afresh;
// n*Q - S^2 does not depend on the base in exact arithmetic. The sums are formed afresh after
// kSlidesBetweenFresh windows, and for every window whose spread is not finite, or not large beside
// the bound below. A window formed afresh is the one pass itself.
//
// The bound adds up, in rounding units and to first order, what either road can have lost against
// the exact spread of the window's values:
// - The one pass, over the window's values less its first one, whose squares sum to Q: those
//   differences, 4nQ; the sum of them, whose partial sums are at most sqrt(nQ), 2n * nQ; the
//   squares and their sum, n * nQ; the last three operations, 3nQ. nQ is the spread plus the square
//   of the sum of those differences, S - n*h, where h is the window's first value less the base.
// - The slide, over the values less the base, with the sums S and Q: those differences, 4nQ; their
//   squares, nQ; each change of a sum since they were formed afresh and its addition, n times its
//   rounding of Q and 2|S| times its rounding of S; the last three operations, 3nQ.
// Terms of second order are left to the margin between `trust` and the 1e-12.
template <class Write>
void SlideSpreads(Numbers x, int first, int length, int bars, double trust, Write write) {
  constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
  const double n = length;
  const double onePassUnits = kUnit * (3 * n + 7);
  double base = 0;
  Sums sums;
  double head = 0;  // the window's first value, less the base
  int slides = kSlidesBetweenFresh;
  for (int64_t last = int64_t{first} + length - 1; last < bars; ++last) {
    const int bar = static_cast<int>(last);
    const int start = bar - length + 1;
    if (slides < kSlidesBetweenFresh) {
      const double leaving = head;
      const double entering = x[bar] - base;
      head = x[start] - base;
      const double change = entering - leaving;
      const double squareChange = entering * entering - leaving * leaving;
      sums.sum += change;
      sums.squares += squareChange;
      sums.sumPartials += std::fabs(change) + std::fabs(sums.sum);
      sums.squarePartials += std::fabs(squareChange) + std::fabs(sums.squares);

      const double spread = sums.Spread(length);
      const double size = std::fabs(spread);
      const double ownSum = sums.sum - n * head;
      const double bound =
          onePassUnits * (size + ownSum * ownSum) +
          kUnit * (n * (8 * sums.squares + sums.squarePartials) +
                   sums.sumPartials * (2 * std::fabs(sums.sum) + kUnit * sums.sumPartials));
      if (size >= kSmallestSlid && size <= std::numeric_limits<double>::max() &&
          bound <= trust * size) {
        write(bar, spread);
        ++slides;
        continue;
      }
    }
    const FromStart<Numbers> window(x, start);
    base = window.Base();
    sums = SumsOf(window, length);
    head = 0;
    slides = 0;
    write(bar, sums.Spread(length));
  }
}

// X and N for a function of the one-pass spread, `value(spread, n)`.
// How a function of the one-pass spread reads it: over n(n - 1) or n², and whether as its root.
struct SpreadReading {
  bool sample;  // over n(n - 1)
  bool root;    // of the magnitude

  Outcome operator()(double spread, int n) const {
    if (sample && n < 2) return Outcome::Unwritten();
    const double variance = (root ? std::fabs(spread) : spread) / n / (sample ? n - 1 : n);
    return root ? std::sqrt(variance) : variance;
  }

  // The same for the full road with one length, by a factor made once instead of two divisions a
  // bar: it rounds once more, a few parts in 10^16, where a value may move by 1e-12. Spreads so
  // small that their quotient would lose digits below the normal doubles go the long way.
  auto ForLength(int n) const {
    const double factor = 1 / (static_cast<double>(n) * (sample ? n - 1 : n));
    return [reading = *this, n, factor](double spread) -> Outcome {
      if (!(std::fabs(spread) >= 1e-280)) return reading(spread, n);
      const double variance = (reading.root ? std::fabs(spread) : spread) * factor;
      return reading.root ? std::sqrt(variance) : variance;
    };
  }
};

void OfSpread(CFormular& f, _qxresult& result, const FuncArgs& args, Smallest smallest,
              double trust, SpreadReading reading) {
  SeriesCall call(f, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Numbers x = {call.Arg(0)};
  OverWindows(
      call, 1, smallest,
      [x, reading](int start, int n) {
        return reading(OnePassSpread(FromStart<Numbers>(x, start), n), n);
      },
      [x](int bar) { return x.IsEmpty(bar); },
      [&call, x, trust, reading](int first, int length) {
        const auto value = reading.ForLength(length);
        SlideSpreads(x, first, length, call.BarCount(), trust,
                     [&](int bar, double spread) { value(spread).WriteTo(call[bar]); });
      });
}

template <class Values>
double SquaredDeviations(const Values& x, int n) {
  const double mean = MeanOf(x, n);
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += (x[k] - mean) * (x[k] - mean);
  return sum;
}

template <class Values>
double CrossDeviations(const Values& x, const Values& y, int n) {
  const double meanX = MeanOf(x, n);
  const double meanY = MeanOf(y, n);
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += (x[k] - meanX) * (y[k] - meanY);
  return sum;
}

// The least-squares line through the window, by position. Positions are whole numbers and their
// mean a half at most, so that their deviations are exact.
struct Line {
  double slope;
  double valueAtLast;
};

template <class Values>
Line LineOf(const Values& y, int n) {
  const double meanPosition = (n - 1) / 2.0;
  double positions = 0;
  double cross = 0;
  for (int k = 0; k < n; ++k) {
    positions += (k - meanPosition) * (k - meanPosition);
    cross += (k - meanPosition) * y[k];
  }
  // Only a window of one bar has no spread in position.
  const double slope = positions == 0 ? 1 : cross / positions;
  return {slope, MeanOf(y, n) + slope * (n - 1 - meanPosition)};
}

// X's covariance with Y over Y's variance. Without spread in Y there is none.
template <class Values>
Outcome BetaOf(const Values& x, const Values& y, int n) {
  const double variance = SquaredDeviations(y, n);
  const double beta = CrossDeviations(x, y, n) / variance;
  if (variance == 0 || !std::isfinite(beta)) return Outcome::Empty();
  return beta;
}

// Relative to the previous close; none after a close of 0.
double ReturnOf(double previous, double close) {
  if (previous == 0) return std::numeric_limits<double>::quiet_NaN();
  return (close - previous) / previous;
}

}  // namespace

void CFormular::Func_AVEDEV(_qxresult& result, const FuncArgs& args) {
  OfOneSeries(*this, result, args, kOneBar, [](const auto& x, int n) -> Outcome {
    const double mean = MeanOf(x, n);
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += std::fabs(x[k] - mean);
    return sum / n;
  });
}

void CFormular::Func_DEVSQ(_qxresult& result, const FuncArgs& args) {
  OfOneSeries(*this, result, args, kOneBar, [](const auto& x, int n) -> Outcome {
    const double mean = MeanOf(x, n);
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += (x[k] - mean) * (x[k] + mean);
    return sum;
  });
}

void CFormular::Func_FORCAST(_qxresult& result, const FuncArgs& args) {
  const bool forecast = args.id() == Id::kForcast;
  OfOneSeries(*this, result, args, kTwoBarsOrOnePerBar, [forecast](const auto& y, int n) {
    const Line line = LineOf(y, n);
    return Outcome(forecast ? y.Base() + line.valueAtLast : line.slope);
  });
}

void CFormular::Func_STD(_qxresult& result, const FuncArgs& args) {
  OfSpread(*this, result, args, kTwoBars, kDeviationTrust, {.sample = true, .root = true});
}

void CFormular::Func_STDDEV(_qxresult& result, const FuncArgs& args) {
  OfOneSeries(*this, result, args, kOneBar, [](const auto& x, int n) -> Outcome {
    const double deviations = SquaredDeviations(x, n);
    if (!(deviations >= 0)) return Outcome::Empty();
    return std::sqrt(deviations / n);
  });
}

void CFormular::Func_STDP(_qxresult& result, const FuncArgs& args) {
  OfSpread(*this, result, args, kOneBar, kDeviationTrust, {.sample = false, .root = true});
}

void CFormular::Func_VAR(_qxresult& result, const FuncArgs& args) {
  OfSpread(*this, result, args, kTwoBars, kVarianceTrust, {.sample = true, .root = false});
}

void CFormular::Func_VARP(_qxresult& result, const FuncArgs& args) {
  OfSpread(*this, result, args, kTwoBarsOrOnePerBar, kVarianceTrust,
           {.sample = false, .root = false});
}

void CFormular::Func_COVAR(_qxresult& result, const FuncArgs& args) {
  OfTwoSeries(*this, result, args, [](const auto& x, const auto& y, int n) -> Outcome {
    // From the spreads of the sum and of the difference.
    double meanSum = 0;
    double meanDifference = 0;
    for (int k = 0; k < n; ++k) {
      meanSum += x[k] + y[k];
      meanDifference += x[k] - y[k];
    }
    meanSum /= n;
    meanDifference /= n;
    double sums = 0;
    double differences = 0;
    for (int k = 0; k < n; ++k) {
      const double sum = x[k] + y[k] - meanSum;
      const double difference = x[k] - y[k] - meanDifference;
      sums += sum * sum;
      differences += difference * difference;
    }
    return (sums - differences) / n * 0.25;
  });
}

void CFormular::Func_RELATE(_qxresult& result, const FuncArgs& args) {
  OfTwoSeries(*this, result, args, [](const auto& x, const auto& y, int n) -> Outcome {
    const double spreadX = std::sqrt(SquaredDeviations(x, n) / n);
    const double spreadY = std::sqrt(SquaredDeviations(y, n) / n);
    if (spreadX == 0 || spreadY == 0) return Outcome::Empty();
    return CrossDeviations(x, y, n) / (spreadX * spreadY * n);
  });
}

void CFormular::Func_BETAEX(_qxresult& result, const FuncArgs& args) {
  OfTwoSeries(*this, result, args,
              [](const auto& x, const auto& y, int n) { return BetaOf(x, y, n); });
}

void CFormular::Func_BETA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  // Every call computes every bar, whatever the current one.
  call.ShapeEmpty();
  if (!m_rawData.indexBars) m_rawData.indexBars = LoadRefIndexData(m_market);
  if (!m_rawData.indexBars) return;

  const tag_HISDAT* const index = m_rawData.indexBars.As<tag_HISDAT>();
  const std::span<const tag_HISDAT> own = Bars();
  int first = 0;
  while (first < m_barCount && index[first].missing) ++first;

  // The first return is that of the bar after the first; bars before it read as 0.
  std::vector<double> returns(m_barCount);
  std::vector<double> indexReturns(m_barCount);
  for (int bar = first + 1; bar < m_barCount; ++bar) {
    returns[bar] = ReturnOf(own[bar - 1].close, own[bar].close);
    indexReturns[bar] = ReturnOf(index[bar - 1].close, index[bar].close);
  }
  const double* const r = returns.data();
  const double* const q = indexReturns.data();
  const auto judge = [r, q](int start, int n) {
    return BetaOf(FromStart<const double*>(r, start), FromStart<const double*>(q, start), n);
  };
  InFull(call, 0, kOneBar, first + 1, judge, WindowByWindow(call, judge));
}

}  // namespace tovmir
