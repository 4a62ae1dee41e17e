/*
 * Each function reads whole series, sizes the caller's `out` to match and overwrites it, so
 * results chain by passing one function's `out` as the next one's input. The functions that run
 * over a window or an average skip the leading NaN run with FirstOf, count their warm-up from
 * there and read later gaps through At as 0. The bar-by-bar ones let NaN pass through instead.
 * Nothing is kept between calls.
 */
#include "plain_loops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plain {
namespace {

constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
constexpr double kTolerance = 1e-8;

// Past the first value an empty element reads as 0, as the library reads it.
double At(const Series& x, size_t bar) { return std::isnan(x[bar]) ? 0 : x[bar]; }

// Gives x.size() when the series is empty or all NaN, so callers must compare it with the count
// before they read x[first].
size_t FirstOf(const Series& x) {
  size_t bar = 0;
  while (bar < x.size() && std::isnan(x[bar])) ++bar;
  return bar;
}

// `b` must be at least as long as `a`, whose length sets that of the result.
template <class Combine>
void EachBar(const Series& a, const Series& b, Series& out, Combine combine) {
  out.resize(a.size());
  for (size_t bar = 0; bar < a.size(); ++bar) out[bar] = combine(a[bar], b[bar]);
}

// The latest of equal extremes wins.
template <bool kHighest>
void Extremes(const Series& x, int n, Series& out) {
  const size_t count = x.size();
  const size_t first = FirstOf(x);
  out.resize(count);
  std::fill_n(out.begin(), std::min(first, count), kEmpty);
  if (first >= count) return;
  // A candidate short of the best by less than the tolerance still takes over: with a best of 10,
  // Hhv moves to 9.999999995 and outputs that value.
  const auto leads = [](double candidate, double value) {
    return (kHighest ? candidate - value : value - candidate) > -kTolerance;
  };
  double best = x[first];
  size_t where = first;
  for (size_t bar = first; bar < count; ++bar) {
    // The window is shorter until n bars exist. With first = 2 and n = 3, bars 2 to 4 start at 2
    // and bar 5 starts at 3. Comparing sums keeps the unsigned subtraction from wrapping.
    const size_t start = bar + 1 >= first + n ? bar + 1 - n : first;
    if (where < start) {
      best = At(x, start);
      where = start;
      for (size_t at = start + 1; at <= bar; ++at) {
        if (leads(At(x, at), best)) best = At(x, at), where = at;
      }
    } else if (leads(At(x, bar), best)) {
      best = At(x, bar);
      where = bar;
    }
    out[bar] = best;
  }
}

}  // namespace

void Field(std::span<const tag_HISDAT> bars, double tag_HISDAT::*field, Series& out) {
  out.resize(bars.size());
  for (size_t bar = 0; bar < bars.size(); ++bar) out[bar] = bars[bar].*field;
}

void Add(const Series& a, const Series& b, Series& out) {
  EachBar(a, b, out, [](double x, double y) { return x + y; });
}

void Subtract(const Series& a, const Series& b, Series& out) {
  EachBar(a, b, out, [](double x, double y) { return x - y; });
}

void Divide(const Series& a, const Series& b, Series& out) {
  EachBar(a, b, out, [](double x, double y) {
    // The negated comparison is also true for a NaN divisor, so that gives an empty bar too.
    return std::isnan(x) || !(std::fabs(y) > kTolerance) ? kEmpty : x / y;
  });
}

void Times(double factor, const Series& x, Series& out) {
  out.resize(x.size());
  for (size_t bar = 0; bar < x.size(); ++bar) out[bar] = factor * x[bar];
}

void Ref(const Series& x, int n, Series& out) {
  out.assign(x.size(), kEmpty);
  for (size_t bar = n; bar < x.size(); ++bar) out[bar] = x[bar - n];
}

void Max(const Series& x, double c, Series& out) {
  out.resize(x.size());
  // The operand order matters: `c > NaN` is false, so the NaN is kept rather than replaced by c.
  for (size_t bar = 0; bar < x.size(); ++bar) out[bar] = c > x[bar] ? c : x[bar];
}

void Abs(const Series& x, Series& out) {
  out.resize(x.size());
  for (size_t bar = 0; bar < x.size(); ++bar) out[bar] = std::fabs(x[bar]);
}

void Ema(const Series& x, int n, Series& out) {
  const size_t count = x.size();
  const size_t first = FirstOf(x);
  out.resize(count);
  std::fill_n(out.begin(), std::min(first + 1, count), kEmpty);
  if (first >= count) return;
  // The first value only seeds the average and its own bar stays empty. With n = 3, values 10 and
  // 14 give 10 + 4 * 2 / 4 = 12 on the second bar.
  double average = x[first];
  for (size_t bar = first + 1; bar < count; ++bar) {
    average = average + (At(x, bar) - average) * 2 / (n + 1.0);
    out[bar] = average;
  }
}

void Sma(const Series& x, int n, int m, Series& out) {
  const size_t count = x.size();
  const size_t first = FirstOf(x);
  const size_t firstWritten = first + n - 1;
  out.resize(count);
  std::fill_n(out.begin(), std::min(firstWritten, count), kEmpty);
  if (first >= count) return;
  double average = x[first];
  // True only for n = 1, when no warm-up bars hide the seed.
  if (first >= firstWritten) out[first] = average;
  for (size_t bar = first + 1; bar < count; ++bar) {
    // With n = 3 and m = 1, an average of 9 and a new value of 12 give (9 * 2 + 12) / 3 = 10.
    average = (average * (n - m) + At(x, bar) * m) / n;
    if (bar >= firstWritten) out[bar] = average;
  }
}

void Ma(const Series& x, int n, Series& out) {
  const size_t count = x.size();
  const size_t first = FirstOf(x);
  out.assign(count, kEmpty);
  if (first + n > count) return;
  double sum = 0;
  // Primes the sum with n - 1 values; each later bar adds its newest value, writes, then drops the
  // oldest.
  for (size_t bar = first; bar + 1 < first + n; ++bar) sum += At(x, bar);
  for (size_t bar = first + n - 1; bar < count; ++bar) {
    const size_t start = bar + 1 - n;
    sum += At(x, bar);
    // Subtracting an infinity from an infinite sum leaves NaN for good, so the window is summed
    // again until the infinity has left it.
    if (!std::isfinite(sum)) {
      sum = 0;
      for (size_t at = start; at <= bar; ++at) sum += At(x, at);
    }
    out[bar] = sum / n;
    sum -= At(x, start);
  }
}

void Hhv(const Series& x, int n, Series& out) { Extremes<true>(x, n, out); }
void Llv(const Series& x, int n, Series& out) { Extremes<false>(x, n, out); }

void Std(const Series& x, int n, Series& out) {
  const size_t count = x.size();
  const size_t first = FirstOf(x);
  out.assign(count, kEmpty);
  for (size_t bar = first + n - 1; bar < count; ++bar) {
    const size_t start = bar + 1 - n;
    // Deviations from the window's first value keep the squares small and lose less precision.
    // Values 1, 2, 3 give sum 3 and squares 5, so (3 * 5 - 9) / 3 / 2 = 1.
    const double base = At(x, start);
    double sum = 0;
    double squares = 0;
    for (int k = 0; k < n; ++k) {
      const double deviation = At(x, start + k) - base;
      sum += deviation;
      squares += deviation * deviation;
    }
    // fabs keeps a difference rounded just below 0 from turning the root into NaN. For n = 1 this
    // is 0 / 0, an empty bar.
    out[bar] = std::sqrt(std::fabs(n * squares - sum * sum) / n / (n - 1));
  }
}

void Smoothed(const Series& close, Series& out) {
  out.resize(close.size());
  for (size_t bar = 0; bar < close.size(); ++bar) {
    out[bar] = bar == 0 ? close[0] : out[bar - 1] * 0.9 + close[bar] * 0.1;
  }
}

}  // namespace plain
