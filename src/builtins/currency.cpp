// Conversion factors between currencies, from the host's live quotes, and between units of weight.
// Currencies and units are given by number, as integer constants; any other value names none.
#include <array>
#include <cmath>
#include <optional>

#include "engine/formular.h"

namespace tovmir {
namespace {

// The class of the market in which the host quotes currency pairs.
constexpr int kForeignExchange = 19;

constexpr int kCny = 0;
constexpr int kUsd = 1;

// How the host quotes a currency against the US dollar. A rate is in units of the currency per
// dollar: the last price of a pair that starts with the dollar, the inverse of the others.
struct DollarPair {
  const char* code;  // null for the dollar itself
  bool dollarFirst;
};

constexpr std::array<DollarPair, 10> kCurrencies = {{
    {"USDCNY", true},
    {nullptr, true},
    {"EURUSD", false},
    {"USDJPY", true},
    {"GBPUSD", false},
    {"USDCHF", true},
    {"USDCAD", true},
    {"AUDUSD", false},
    {"USDHKD", true},
    {"NZDUSD", false},
}};

// Units of a currency per US dollar. None for a number that is no currency, and none without a
// usable quote: a missing quote, or a last price of 0 or one that is no number, would give a factor
// of 0 or an infinity on which a trader could act.
std::optional<double> RateOf(CDataHost& host, uint16_t market, int currency) {
  if (currency < 0 || currency >= std::ssize(kCurrencies)) return std::nullopt;
  const DollarPair& pair = kCurrencies[currency];
  if (!pair.code) return 1.0;
  tag_DYNAINFO quote{};
  if (host.GetDynaQuote(market, pair.code, &quote) == 0) return std::nullopt;
  if (!std::isfinite(quote.last) || quote.last == 0) return std::nullopt;
  return pair.dollarFirst ? quote.last : 1.0 / quote.last;
}

// Units of weight per kilogram: the kilogram, the pound, the ounce.
constexpr std::array<double, 3> kUnitsPerKilogram = {1.0, 2.20462, 35.2739};

}  // namespace

void CFormular::Func_FXCONVERT(_qxresult& result, const FuncArgs& args) {
  result.SetScalar(_qxvalue());
  if (!m_pDataHost) return;
  const int a = args[0].Value().ToId();
  int from = a;
  int to = kCny;
  switch (args.id()) {
    case Id::kFxToRmb:
      break;
    case Id::kRmbToFx:
      from = kCny;
      to = a;
      break;
    case Id::kFxToFx:
      to = args[1].Value().ToId();
      break;
    case Id::kFxToUsd:
      to = kUsd;
      break;
    default:
      return;
  }

  const auto market = static_cast<uint16_t>(m_pDataHost->GetMarketByType(kForeignExchange));
  const std::optional<double> fromRate = RateOf(*m_pDataHost, market, from);
  if (!fromRate) return;
  const std::optional<double> toRate = RateOf(*m_pDataHost, market, to);
  if (!toRate) return;
  result.SetScalar(_qxvalue(*toRate / *fromRate));
}

void CFormular::Func_KGTOUNIT(_qxresult& result, const FuncArgs& args) {
  result.SetScalar(_qxvalue());
  const int unit = args[0].Value().ToId();
  if (unit < 0 || unit >= std::ssize(kUnitsPerKilogram)) return;
  const double perKilogram = kUnitsPerKilogram[unit];
  result.SetScalar(_qxvalue(args.id() == Id::kKgToUnit ? perKilogram : 1.0 / perKilogram));
}

}  // namespace tovmir
