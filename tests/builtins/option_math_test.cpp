/*
 * Checks the option pricing functions against independent calculations: a Black-Scholes price
 * built on erfc, finite differences of the price, put-call parity and a two-pass standard
 * deviation. One table of sample options feeds the price, parity, greek and implied volatility
 * tests, so a row added there runs through all four. The remaining tests fix the results for
 * inputs outside the model, the day count without leap days, and the volatility records of a
 * series of bars. Tolerances are chosen by the accuracy of the approximated normal distribution,
 * so they differ from test to test.
 */
#include "builtins/option_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tovmir {
namespace {

// Uses the identity N(x) = erfc(-x / sqrt(2)) / 2, which gives 0.5 at 0 and keeps its precision
// far into the lower tail.
double ExactCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The textbook price, with the exact normal distribution.
double TextbookPrice(bool put, bool futures, double s, double k, double sigma, double r, double t) {
  const double sd = sigma * std::sqrt(t);
  // A futures price already is the forward, so the rate drops out of d1. For s 42, k 40, sigma
  // 0.2, r 0.1 and t 0.5 on a spot, d1 is (0.0488 + 0.05 + 0.01) / 0.1414 = 0.769 and d2 is 0.628.
  const double d1 = (std::log(s / k) + (futures ? 0 : r) * t + sigma * sigma * t / 2) / sd;
  const double d2 = d1 - sd;
  // Working with the forward lets one formula serve both kinds: a spot of 42 grows to 42 *
  // exp(0.05) = 44.15, and the common discount below brings it back.
  const double forward = futures ? s : s * std::exp(r * t);
  const double call = std::exp(-r * t) * (forward * ExactCdf(d1) - k * ExactCdf(d2));
  const double put_ = std::exp(-r * t) * (k * ExactCdf(-d2) - forward * ExactCdf(-d1));
  return put ? put_ : call;
}

// The sample standard deviation of the returns, in two passes, annualised.
double Deviation(const std::vector<double>& returns) {
  double mean = 0;
  for (const double r : returns) mean += r / returns.size();
  double squares = 0;
  for (const double r : returns) squares += (r - mean) * (r - mean);
  // The divisor is the number of returns less one, so a caller has to pass at least two. The 250
  // scales the variance, inside the root.
  return std::sqrt(squares / (returns.size() - 1) * 250);
}

// The members stand in the order of the pricing functions' arguments, and the tests unpack them by
// position. Moving one would silently swap inputs, since s, k, sigma, r and t are all doubles.
struct Option {
  bool put;
  bool futures;
  double s, k, sigma, r, t;
};

// Covers calls and puts, on spot and on futures, in and out of the money, and one rate of 0. Each
// t is well above the step of 1e-5 that the greeks test subtracts from it, so the shifted prices
// stay inside the model.
const Option kOptions[] = {
    {false, false, 42, 40, 0.2, 0.1, 0.5},  {true, false, 42, 40, 0.2, 0.1, 0.5},
    {false, true, 42, 40, 0.2, 0.1, 0.5},   {true, true, 42, 40, 0.2, 0.1, 0.5},
    {false, false, 95, 100, 0.35, 0.03, 2}, {true, true, 3050, 3000, 0.15, 0.025, 0.1},
    {true, false, 10, 12, 0.6, 0, 0.25},    {false, true, 10, 9, 0.6, 0.05, 30 / 365.0},
};

TEST(OptionMathTest, NormalCdfAgreesWithTheErrorFunction) {
  for (const double x : {-6.0, -2.5, -1.0, -0.3, 0.0, 0.3, 1.0, 2.5, 6.0}) {
    EXPECT_NEAR(NormalCdf(x), ExactCdf(x), 1e-7) << x;
    // At 0 itself the approximation is half its error away from 0.5 on either side.
    if (x != 0) {
      // Holds to a few units in the last place although the values themselves are only good to
      // 1e-7. The parity test relies on this symmetry.
      EXPECT_DOUBLE_EQ(NormalCdf(-x), 1 - NormalCdf(x)) << x;
    }
  }
  EXPECT_NEAR(NormalCdf(0), 0.5, 1e-7);
  // The comparison allows 4 units in the last place, so the density has to use this shortened
  // constant; a fully precise 2 pi would differ too much.
  EXPECT_DOUBLE_EQ(NormalDensity(0), 1 / std::sqrt(6.283185307178));
}

TEST(OptionMathTest, PricesAgreeWithTheTextbook) {
  EXPECT_NEAR(OptionPrice(false, false, 42, 40, 0.2, 0.1, 0.5), 4.759422, 1e-4);
  EXPECT_NEAR(OptionPrice(true, false, 42, 40, 0.2, 0.1, 0.5), 0.808599, 1e-4);
  for (const auto& [put, futures, s, k, sigma, r, t] : kOptions) {
    // The error of the distribution is multiplied by the price level, so the tolerance grows with
    // s: 0.00305 for the option at 3050.
    EXPECT_NEAR(OptionPrice(put, futures, s, k, sigma, r, t),
                TextbookPrice(put, futures, s, k, sigma, r, t), 1e-6 * s)
        << s << " " << put << futures;
  }
}

TEST(OptionMathTest, CallsAndPutsKeepParity) {
  for (const auto& [put, futures, s, k, sigma, r, t] : kOptions) {
    const double d = std::exp(-r * t);
    // On a spot, call less put is 42 - 40 * exp(-0.05) = 3.9508, which is also 4.759422 -
    // 0.808599. The tolerance can be far tighter than that of the prices, because the
    // approximation errors of N(x) and N(-x) cancel.
    const double parity = futures ? d * (s - k) : s - k * d;
    EXPECT_NEAR(OptionPrice(false, futures, s, k, sigma, r, t) -
                    OptionPrice(true, futures, s, k, sigma, r, t),
                parity, 1e-9 * s)
        << s << " " << futures;
  }
}

// Each greek but the futures' rho is the slope of the price in its input.
TEST(OptionMathTest, GreeksAreSlopesOfThePrice) {
  for (const auto& [put, futures, s, k, sigma, r, t] : kOptions) {
    const auto price = [&, put = put, futures = futures](double ds, double dsigma, double dr,
                                                         double dt) {
      return OptionPrice(put, futures, s + ds, k, sigma + dsigma, r + dr, t + dt);
    };
    // The spot needs a larger step than the other inputs, since gamma divides by its square and a
    // tiny step would magnify the rounding of the prices.
    const double hs = 1e-3 * s;
    const double h = 1e-5;
    const double delta = (price(hs, 0, 0, 0) - price(-hs, 0, 0, 0)) / (2 * hs);
    const double gamma =
        (price(hs, 0, 0, 0) - 2 * price(0, 0, 0, 0) + price(-hs, 0, 0, 0)) / (hs * hs);
    const double vega = (price(0, h, 0, 0) - price(0, -h, 0, 0)) / (2 * h);
    // t is the time left, which shrinks as the days pass, hence the minus sign.
    const double theta = -(price(0, 0, 0, h) - price(0, 0, 0, -h)) / (2 * h);
    const double rho = (price(0, 0, h, 0) - price(0, 0, -h, 0)) / (2 * h);
    // The tolerance is relative above 1 and absolute below: 1e-4 for a slope of 0.5, but 0.02 for
    // one of 200.
    const auto near = [](double value) { return 1e-4 * std::max(1.0, std::fabs(value)); };
    EXPECT_NEAR(OptionDelta(put, futures, s, k, sigma, r, t), delta, near(delta)) << s;
    EXPECT_NEAR(OptionGamma(put, futures, s, k, sigma, r, t), gamma, near(gamma)) << s;
    EXPECT_NEAR(OptionVega(put, futures, s, k, sigma, r, t), vega, near(vega)) << s;
    EXPECT_NEAR(OptionTheta(put, futures, s, k, sigma, r, t), theta, near(theta)) << s;
    if (!futures) {
      EXPECT_NEAR(OptionRho(put, futures, s, k, sigma, r, t), rho, near(rho)) << s;
    }
  }
}

// With the rate only in the discount, the slope of a futures option's price would be -t times the
// price, negative even for a call. OptionRho instead gives k * t * discount * N(d2), positive for
// a call, so the finite differences cannot check it.
TEST(OptionMathTest, FuturesRhoDiscountsTheStrikeAlone) {
  const double sd = 0.2 * std::sqrt(0.5);
  const double d2 = (std::log(42 / 40.0) + 0.02 * 0.5) / sd - sd;
  const double discount = std::exp(-0.05);
  EXPECT_NEAR(OptionRho(false, true, 42, 40, 0.2, 0.1, 0.5), 40 * 0.5 * discount * ExactCdf(d2),
              1e-5);
  EXPECT_NEAR(OptionRho(true, true, 42, 40, 0.2, 0.1, 0.5), -40 * 0.5 * discount * ExactCdf(-d2),
              1e-5);
}

// Each row spoils one input. The fixed delta is 1 even for a put, and the price is -1, which no
// real price can be. A NaN is a case of its own, because it fails every comparison and would slip
// past a plain test for sigma <= 0.
TEST(OptionMathTest, InputsOutsideTheModelGiveFixedValues) {
  const double kCases[][4] = {
      {0, 40, 0.2, 0.5}, {42, -1, 0.2, 0.5}, {42, 40, 0, 0.5}, {42, 40, 0.2, 0}, {42, 40, NAN, 1},
  };
  for (const auto& [s, k, sigma, t] : kCases) {
    for (const bool futures : {false, true}) {
      EXPECT_EQ(OptionPrice(true, futures, s, k, sigma, 0.1, t), -1.0);
      EXPECT_EQ(OptionDelta(true, futures, s, k, sigma, 0.1, t), 1.0);
      EXPECT_EQ(OptionGamma(true, futures, s, k, sigma, 0.1, t), 0.0);
      EXPECT_EQ(OptionTheta(true, futures, s, k, sigma, 0.1, t), 0.0);
      EXPECT_EQ(OptionVega(true, futures, s, k, sigma, 0.1, t), 0.0);
      EXPECT_EQ(OptionRho(true, futures, s, k, sigma, 0.1, t), 0.0);
    }
  }
}

TEST(OptionMathTest, ImpliedVolatilityRecoversTheSigmaOfAPrice) {
  for (const auto& [put, futures, s, k, sigma, r, t] : kOptions) {
    const double price = TextbookPrice(put, futures, s, k, sigma, r, t);
    // From below, from above, and from nothing: a price of -1 at sigma 0 is below any price.
    for (const double start : {0.0, 0.01, 0.3, 3.0}) {
      EXPECT_NEAR(ImpliedVolatility(put, futures, s, k, start, r, t, price), sigma, 1e-4)
          << s << " " << put << futures << " from " << start;
    }
  }
  const double exact = OptionPrice(false, false, 42, 40, 0.25, 0.1, 0.5);
  // When the starting sigma already reproduces the price, it must come back unchanged, so this
  // compares exactly.
  EXPECT_EQ(ImpliedVolatility(false, false, 42, 40, 0.25, 0.1, 0.5, exact), 0.25);
}

TEST(OptionMathTest, HistoricalVolatilityOfTheReturns) {
  const std::vector<double> five = {100, 102, 101, 105, 104};
  const double expected = Deviation(
      {std::log(1.02), std::log(101 / 102.0), std::log(105 / 101.0), std::log(104 / 105.0)});
  EXPECT_NEAR(HistoricalVolatility(five.data(), 5), expected, 1e-12);
  // Five prices, hence four returns, are the least that give a volatility; four prices give 0.
  EXPECT_EQ(HistoricalVolatility(five.data(), 4), 0.0);
  const double equal[] = {7, 7, 7, 7, 7};
  EXPECT_EQ(HistoricalVolatility(equal, 5), 0.0);

  // A price of 0 or below, on either side, gives a return of 0.
  const double gaps[] = {100, 0, 101, 105, -3, 104};
  // The 0 spoils the returns into and out of it, and so does the -3, which leaves the step from
  // 101 to 105 as the one real return of five.
  EXPECT_NEAR(HistoricalVolatility(gaps, 6), Deviation({0, 0, std::log(105 / 101.0), 0, 0}), 1e-12);

  // Returns that are all alike leave a rounding residue below 0 under the root.
  double growing[6] = {100};
  for (int i = 1; i < 6; ++i) growing[i] = growing[i - 1] * 1.003;
  const double flat = HistoricalVolatility(growing, 6);
  EXPECT_FALSE(std::isnan(flat));
  EXPECT_NEAR(flat, 0.0, 1e-6);
}

TEST(OptionMathTest, CalendarDaysHaveNoLeapDays) {
  const struct {
    int from[3];
    int to[3];
    int days;
  } kCases[] = {
      {{2024, 2, 28}, {2024, 3, 1}, 1},  {{2024, 2, 29}, {2024, 3, 1}, 1},
      {{2024, 1, 1}, {2025, 1, 1}, 365}, {{1900, 1, 1}, {1900, 1, 2}, 1},
      {{2024, 3, 1}, {2024, 2, 28}, 0},  {{2024, 3, 1}, {2024, 3, 1}, 0},
      {{1899, 12, 31}, {1900, 1, 2}, 0}, {{2024, 13, 1}, {2025, 1, 1}, 0},
      {{2024, 1, 0}, {2024, 1, 2}, 0},   {{2024, 4, 31}, {2024, 5, 2}, 0},
      {{2024, 1, 1}, {2024, 2, 30}, 0},  {{2023, 12, 31}, {2024, 12, 31}, 365},
  };
  for (const auto& [from, to, days] : kCases) {
    EXPECT_EQ(CalendarDaysBetween(from[0], from[1], from[2], to[0], to[1], to[2]), days)
        << from[0] << "-" << from[1] << "-" << from[2] << " to " << to[0] << "-" << to[1] << "-"
        << to[2];
  }
}

TEST(OptionMathTest, BarStatRecordsHoldTheVolatilityOfEachWindow) {
  const double closes[] = {10, 11, 10.5, 12, 11.5, 13, 12.5};
  std::vector<tag_HISDAT> bars(std::size(closes));
  for (size_t i = 0; i < bars.size(); ++i) {
    // The day and the hour differ from each other on the bars, except where they could not be told
    // apart by the checks of time[3] and time[4] below.
    bars[i].year = 2024, bars[i].month = 5, bars[i].day = static_cast<uint8_t>(i + 1);
    bars[i].hour = 9, bars[i].close = closes[i];
  }
  const auto records = [&](int window) {
    std::vector<BarStatRecord> out(bars.size());
    FillBarStatRecords(bars.data(), static_cast<int>(bars.size()), window, out.data());
    return out;
  };
  const struct {
    int window;
    double values[3];  // of bars 4 to 6
  } kCases[] = {
      {5,
       {HistoricalVolatility(closes, 5), HistoricalVolatility(closes + 1, 5),
        HistoricalVolatility(closes + 2, 5)}},
      {100,
       {HistoricalVolatility(closes, 5), HistoricalVolatility(closes, 6),
        HistoricalVolatility(closes, 7)}},
      {4, {0, 0, 0}},
      {-1, {0, 0, 0}},
  };
  for (const auto& [window, values] : kCases) {
    const std::vector<BarStatRecord> out = records(window);
    for (int bar = 0; bar < 7; ++bar) {
      EXPECT_EQ(out[bar].time[3], bar + 1);
      EXPECT_EQ(out[bar].time[4], 9);
      // The first four bars are marked missing whatever the window. From bar 4 on a record counts
      // as present even when a short window makes its value 0.
      EXPECT_EQ(out[bar].missing, bar < 4) << window << " " << bar;
      EXPECT_DOUBLE_EQ(out[bar].value, bar < 4 ? 0 : values[bar - 4]) << window << " " << bar;
    }
  }
  EXPECT_GT(HistoricalVolatility(closes + 2, 5), 0);
  // With no bars nothing is written, so a null output is allowed.
  FillBarStatRecords(bars.data(), 0, 5, nullptr);
}

}  // namespace
}  // namespace tovmir
