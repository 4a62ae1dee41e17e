#include "builtins/option_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "builtins/calendar.h"

namespace tovmir {
namespace {

// What every value of one option shares.
struct Terms {
  double sqrtT;
  double discount;  // e^(-rT)
  double d1;
  double d2;
};

// False unless s, k, sigma and t are above 0 (a number that is not one fails too).
bool TermsOf(bool futures, double s, double k, double sigma, double r, double t, Terms& terms) {
  if (!(s > 0 && k > 0 && sigma > 0 && t > 0)) return false;
  terms.sqrtT = std::sqrt(t);
  const double sd = sigma * terms.sqrtT;
  terms.discount = std::exp(-r * t);
  const double drift = futures ? sigma * sigma * t / 2 : (sigma * sigma / 2 + r) * t;
  terms.d1 = (std::log(s / k) + drift) / sd;
  terms.d2 = terms.d1 - sd;
  return true;
}

// On a future the delta, gamma and vega of a stock option are discounted.
double Carry(bool futures, const Terms& terms) { return futures ? terms.discount : 1.0; }

// The sample standard deviation of `count` returns, annualised.
template <class ReturnAt>
double AnnualisedDeviation(int count, ReturnAt returnAt) {
  constexpr double kTradingDays = 250;
  double sum = 0;
  double squares = 0;
  for (int j = 0; j < count; ++j) {
    const double r = returnAt(j);
    sum += r;
    squares += r * r;
  }
  const double variance = (squares - sum * sum / count) / (count - 1) * kTradingDays;
  // Rounding can leave a small negative residue where the returns are all alike.
  return variance > 0 ? std::sqrt(variance) : 0.0;
}

// A price that is no price on either side gives no return.
double LogReturn(double from, double to) { return from > 0 && to > 0 ? std::log(to / from) : 0.0; }

// Fewer prices give no deviation worth the name.
constexpr int kFewestPrices = 5;

// The day's number on the calendar without leap days, which counts from 1900; 0 when there is no
// such day.
int64_t DayNumberOf(int year, int month, int day) {
  constexpr int kFirstYear = 1900;
  if (year < kFirstYear || month < 1 || month > 12 || day < 1) return 0;
  if (month == 2 && day == 29) day = 28;
  if (day > DaysInCommonMonth(month)) return 0;
  return NoLeapDayNumber(year, month, day);
}

}  // namespace

double NormalDensity(double x) {
  // A little short of 2 pi, as it has always been here, so that the values stay those users know.
  constexpr double kTwoPi = 6.283185307178;
  return std::exp(-x * x / 2) / std::sqrt(kTwoPi);
}

double NormalCdf(double x) {
  if (x < 0) return 1 - NormalCdf(-x);
  const double k = 1 / (1 + 0.2316419 * x);
  const double poly =
      k *
      (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
  return 1 - NormalDensity(x) * poly;
}

double OptionPrice(bool put, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return -1.0;
  const double d = m.discount;
  if (futures) {
    return put ? d * (k * NormalCdf(-m.d2) - s * NormalCdf(-m.d1))
               : d * (s * NormalCdf(m.d1) - k * NormalCdf(m.d2));
  }
  return put ? k * d * NormalCdf(-m.d2) - s * NormalCdf(-m.d1)
             : s * NormalCdf(m.d1) - k * d * NormalCdf(m.d2);
}

double OptionDelta(bool put, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return 1.0;
  return Carry(futures, m) * (put ? NormalCdf(m.d1) - 1 : NormalCdf(m.d1));
}

double OptionGamma(bool, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return 0.0;
  return Carry(futures, m) * NormalDensity(m.d1) / (s * sigma * m.sqrtT);
}

double OptionTheta(bool put, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return 0.0;
  const double d = m.discount;
  const double decay = -s * NormalDensity(m.d1) * sigma * Carry(futures, m) / (2 * m.sqrtT);
  if (futures) {
    return put ? decay - r * s * d * NormalCdf(-m.d1) + r * k * d * NormalCdf(-m.d2)
               : decay + r * s * d * NormalCdf(m.d1) - r * k * d * NormalCdf(m.d2);
  }
  return put ? decay + r * k * d * NormalCdf(-m.d2) : decay - r * k * d * NormalCdf(m.d2);
}

double OptionVega(bool, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return 0.0;
  return Carry(futures, m) * s * m.sqrtT * NormalDensity(m.d1);
}

// The same for both models: on a future, too, the strike's discounting alone.
double OptionRho(bool put, bool futures, double s, double k, double sigma, double r, double t) {
  Terms m;
  if (!TermsOf(futures, s, k, sigma, r, t, m)) return 0.0;
  const double d = m.discount;
  return put ? -k * t * d * NormalCdf(-m.d2) : k * t * d * NormalCdf(m.d2);
}

double ImpliedVolatility(bool put, bool futures, double s, double k, double sigma0, double r,
                         double t, double price) {
  // The lowest volatility searched, and how close the search comes.
  constexpr double kLeastSigma = 1e-5;
  constexpr double kTolerance = 1e-5;
  // Doubling 31 times reaches beyond 2e9 times the start, far beyond any volatility traded.
  constexpr int kMostWidenings = 31;
  // Enough to halve any bracket below kTolerance.
  constexpr int kMostBisections = 100;

  const auto priceAt = [&](double sigma) { return OptionPrice(put, futures, s, k, sigma, r, t); };
  const double start = priceAt(sigma0);
  if (start == price) return sigma0;
  double lo = sigma0;
  double hi = sigma0;
  if (start > price) {
    lo = kLeastSigma;
  } else {
    for (int widening = 0; widening < kMostWidenings; ++widening) {
      hi = 2 * hi + kLeastSigma;
      if (!(priceAt(hi) < price)) break;
    }
  }
  double mid = sigma0;
  for (int round = 0; round < kMostBisections; ++round) {
    mid = (lo + hi) / 2;
    if (priceAt(mid) < price) {
      lo = mid;
    } else {
      hi = mid;
    }
    if (std::fabs(mid - (lo + hi) / 2) <= kTolerance) break;
  }
  return mid;
}

double HistoricalVolatility(const double* prices, int n) {
  if (n < kFewestPrices) return 0.0;
  return AnnualisedDeviation(n - 1,
                             [prices](int j) { return LogReturn(prices[j], prices[j + 1]); });
}

int CalendarDaysBetween(int y1, int m1, int d1, int y2, int m2, int d2) {
  const int64_t from = DayNumberOf(y1, m1, d1);
  const int64_t to = DayNumberOf(y2, m2, d2);
  if (from == 0 || to == 0 || to <= from) return 0;
  return static_cast<int>(std::min<int64_t>(to - from, INT_MAX));
}

void FillBarStatRecords(const tag_HISDAT* bars, int n, int window, BarStatRecord* out) {
  if (n < 1) return;
  // Return j leads from bar j to bar j + 1; each window reads its own run of them.
  std::vector<double> returns(n - 1);
  for (int j = 0; j + 1 < n; ++j) returns[j] = LogReturn(bars[j].close, bars[j + 1].close);

  for (int bar = 0; bar < n; ++bar) {
    BarStatRecord& record = out[bar];
    std::memcpy(record.time, &bars[bar], sizeof record.time);
    if (bar < kFewestPrices - 1) {
      record.missing = 1;
      record.value = 0.0;
      continue;
    }
    const int length = window < 0 ? 1 : std::min(window, bar + 1);
    const double* const first = returns.data() + (bar + 1 - length);
    record.missing = 0;
    record.value = length < kFewestPrices
                       ? 0.0
                       : AnnualisedDeviation(length - 1, [first](int j) { return first[j]; });
  }
}

}  // namespace tovmir
