// Option pricing on plain numbers: Black-Scholes for options on stocks, Black-76 for options on
// futures, the implied and the historical volatility, and the day count to an expiry.
//
// The model inputs come in one order everywhere: put (false a call), futures (false Black-Scholes,
// true Black-76), s the underlying's price, k the strike, sigma the volatility per year, r the rate
// per year as a fraction, t the years to expiry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tovmir/bar.h"

namespace tovmir {

double NormalDensity(double x);

// The cumulative normal distribution, to within 7.5e-8.
double NormalCdf(double x);

// Each needs s, k, sigma and t above 0. Otherwise the price is -1.0, the delta 1.0 and every other
// value 0.0. Theta is per year, vega per unit of sigma and rho per unit of r.
double OptionPrice(bool put, bool futures, double s, double k, double sigma, double r, double t);
double OptionDelta(bool put, bool futures, double s, double k, double sigma, double r, double t);
double OptionGamma(bool put, bool futures, double s, double k, double sigma, double r, double t);
double OptionTheta(bool put, bool futures, double s, double k, double sigma, double r, double t);
double OptionVega(bool put, bool futures, double s, double k, double sigma, double r, double t);
double OptionRho(bool put, bool futures, double s, double k, double sigma, double r, double t);

// The sigma at which OptionPrice gives `price`, searched from `sigma0`.
double ImpliedVolatility(bool put, bool futures, double s, double k, double sigma0, double r,
                         double t, double price);

// The standard deviation of the log returns of the prices, annualised with 250 trading days; 0.0
// for fewer than 5 prices.
double HistoricalVolatility(const double* prices, int n);

// The days from the first date to the second on a calendar without leap days: 29 February counts
// as the 28th. 0 when the second does not lie after the first, or either is no date.
int CalendarDaysBetween(int y1, int m1, int d1, int y2, int m2, int d2);

// One bar's historical volatility, in the form in which the host aligns records with bars.
#pragma pack(push, 1)
struct BarStatRecord {
  uint8_t time[7];  // the bar's first seven bytes: its date and time
  uint8_t missing;  // nonzero: no value
  double value;
};
#pragma pack(pop)

TOVMIR_PIN_SIZE(BarStatRecord, 16);
TOVMIR_PIN_OFFSET(BarStatRecord, missing, 7);
TOVMIR_PIN_OFFSET(BarStatRecord, value, 8);

// Record i for bar i, from the closes of the window of `window` bars that ends on it (all bars up
// to it when fewer, one bar when `window` is negative). The first four bars have no value.
void FillBarStatRecords(const tag_HISDAT* bars, int n, int window, BarStatRecord* out);

}  // namespace tovmir
