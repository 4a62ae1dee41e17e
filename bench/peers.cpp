// The peers' calls for the rows of the benchmark, with the nearest settings each library offers.
// Where their definitions differ from the language's, docs/performance.md says how.
#include "peers.h"

#include <indicators.h>
#include <ta_func.h>

#include <array>

namespace peers {
namespace {

int LastBar(const Prices& prices) { return static_cast<int>(prices.close.size()) - 1; }

// TA-Lib reports the first bar that it wrote and how many values. `call(last, begin, count)` makes
// the call over the bars 0 to `last`.
template <class Call>
int TaLib(const Prices& p, Call call) {
  int begin = 0;
  int count = 0;
  const TA_RetCode code = call(LastBar(p), &begin, &count);
  return code == TA_SUCCESS && begin + count == LastBar(p) + 1 ? count : 0;
}

int TaLibMacd(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_MACD(0, last, p.close.data(), 12, 26, 9, begin, count, out[0].data(), out[1].data(),
                   out[2].data());
  });
}

int TaLibBoll(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_BBANDS(0, last, p.close.data(), 20, 2, 2, TA_MAType_SMA, begin, count, out[0].data(),
                     out[1].data(), out[2].data());
  });
}

// K and D smoothed exponentially over 5 bars: a weight of 1/3 for the newest value, as in
// SMA(X,3,1).
int TaLibKdj(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_STOCH(0, last, p.high.data(), p.low.data(), p.close.data(), 9, 5, TA_MAType_EMA, 5,
                    TA_MAType_EMA, begin, count, out[0].data(), out[1].data());
  });
}

int TaLibHhv(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_MAX(0, last, p.high.data(), 60, begin, count, out[0].data());
  });
}

int TaLibRsi(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_RSI(0, last, p.close.data(), 14, begin, count, out[0].data());
  });
}

int TaLibMa(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_SMA(0, last, p.close.data(), 20, begin, count, out[0].data());
  });
}

int TaLibStd(const Prices& p, Lines& out) {
  return TaLib(p, [&](int last, int* begin, int* count) {
    return TA_STDDEV(0, last, p.close.data(), 20, 1, begin, count, out[0].data());
  });
}

// Tulip Indicators: inputs, options and outputs are arrays; the first value stands at the bar that
// the indicator's start function gives.
using TulipIndicator = int (*)(int, const TI_REAL* const*, const TI_REAL*, TI_REAL* const*);
using TulipStart = int (*)(const TI_REAL*);

template <size_t kInputs, size_t kOptions>
int Tulip(TulipIndicator indicator, TulipStart start, const std::array<const double*, kInputs>& in,
          const std::array<double, kOptions>& options, const Prices& p, Lines& out) {
  const std::array<double*, kMostLines> outputs = {out[0].data(), out[1].data(), out[2].data()};
  const int size = LastBar(p) + 1;
  if (indicator(size, in.data(), options.data(), outputs.data()) != TI_OKAY) return 0;
  return size - start(options.data());
}

int TulipMacd(const Prices& p, Lines& out) {
  return Tulip<1, 3>(ti_macd, ti_macd_start, {p.close.data()}, {12, 26, 9}, p, out);
}

int TulipBoll(const Prices& p, Lines& out) {
  return Tulip<1, 2>(ti_bbands, ti_bbands_start, {p.close.data()}, {20, 2}, p, out);
}

// K over 9 bars, slowed by a mean of 3, and D a mean of 3 of it.
int TulipKdj(const Prices& p, Lines& out) {
  return Tulip<3, 3>(ti_stoch, ti_stoch_start, {p.high.data(), p.low.data(), p.close.data()},
                     {9, 3, 3}, p, out);
}

int TulipHhv(const Prices& p, Lines& out) {
  return Tulip<1, 1>(ti_max, ti_max_start, {p.high.data()}, {60}, p, out);
}

int TulipRsi(const Prices& p, Lines& out) {
  return Tulip<1, 1>(ti_rsi, ti_rsi_start, {p.close.data()}, {14}, p, out);
}

int TulipMa(const Prices& p, Lines& out) {
  return Tulip<1, 1>(ti_sma, ti_sma_start, {p.close.data()}, {20}, p, out);
}

int TulipStd(const Prices& p, Lines& out) {
  return Tulip<1, 1>(ti_stddev, ti_stddev_start, {p.close.data()}, {20}, p, out);
}

struct Counterparts {
  std::string_view row;
  Call taLib;
  Call tulip;
};

const Counterparts kRows[] = {
    {"MACD", TaLibMacd, TulipMacd}, {"BOLL", TaLibBoll, TulipBoll}, {"KDJ", TaLibKdj, TulipKdj},
    {"HHV", TaLibHhv, TulipHhv},    {"RSI", TaLibRsi, TulipRsi},    {"MA", TaLibMa, TulipMa},
    {"STD", TaLibStd, TulipStd},
};

}  // namespace

Call CallFor(Library library, std::string_view row) {
  // TA-Lib wants its globals set up once before any call.
  static const bool kTaLibReady = TA_Initialize() == TA_SUCCESS;
  if (library == Library::kTaLib && !kTaLibReady) return nullptr;
  for (const Counterparts& counterparts : kRows) {
    if (counterparts.row == row) {
      return library == Library::kTaLib ? counterparts.taLib : counterparts.tulip;
    }
  }
  return nullptr;
}

}  // namespace peers
