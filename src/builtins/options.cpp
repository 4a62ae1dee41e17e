// The option words: the own security priced as an option on its underlying, with the option's
// terms and the underlying's bars from the host.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/host_calls.h"
#include "builtins/option_math.h"
#include "builtins/series_call.h"

namespace tovmir {
namespace {

// The last argument of CDataHost::GetHisData: which closes the host is to give.
constexpr int kPriceBars = 0;       // the prices of the underlying
constexpr int kVolatilityBars = 1;  // those whose historical volatility is wanted

// What the host tells of the own security as an option.
struct OptionTerms {
  std::string underlying;
  bool put = false;
  bool futures = false;
  double strike = 1.0;
  int expiry = 0;  // year * 10000 + month * 100 + day
};

// The term, or the preset when the host does not answer or writes nothing.
template <class Value>
Value AskItem(const CFormular& f, int item, Value preset) {
  return AskValue(*f.m_pDataHost, QUERY_OPTION, item, preset, QueryMarket(f.m_market),
                  f.m_code.c_str())
      .value_or(preset);
}

// False without a data host, or when it does not describe the security as an option or gives it no
// expiry date. The rate, in percent, is read between the first question and the others.
bool AskTerms(const CFormular& f, const _qxresult& ratePercent, OptionTerms& terms, double& rate) {
  constexpr int kUnderlying = 0;
  constexpr int kFutures = 1;
  constexpr int kPut = 3;
  constexpr int kStrike = 4;
  constexpr int kExpiry = 6;
  constexpr int kDaysToExpiry = 7;
  constexpr int kCodeSize = 1024;
  if (!f.m_pDataHost) return false;
  HostText<kCodeSize> code;
  if (!AskHost(*f.m_pDataHost, QUERY_OPTION, kUnderlying, QueryMarket(f.m_market), f.m_code.c_str(),
               code.bytes)) {
    return false;
  }
  code.bytes[kCodeSize - 1] = '\0';  // the host's text need not end within the buffer
  terms.underlying = code.Text();

  constexpr double kPercent = 100;
  rate = ratePercent.Value().ToDouble() / kPercent;
  terms.put = AskItem(f, kPut, 0) != 0;
  terms.futures = AskItem(f, kFutures, 0) != 0;
  terms.strike = AskItem(f, kStrike, 1.0);
  AskItem(f, kDaysToExpiry, 0);  // asked, but the years to expiry come from the expiry date
  terms.expiry = AskItem(f, kExpiry, 0);
  return terms.expiry != 0;
}

// The window of the historical volatility: the last bar's value of the first argument.
int WindowOf(const CFormular& f, const FuncArgs& args) {
  return args[0].GetAt(f.m_barCount - 1).ToInt();
}

// The years from a bar's date to the expiry, at least one day's worth. Bars come in date order, so
// the count is made again only when the date changes.
class YearsToExpiry {
 public:
  explicit YearsToExpiry(int expiry)
      : m_year(expiry / 10000), m_month(expiry % 10000 / 100), m_day(expiry % 100) {}

  double Of(const tag_HISDAT& bar) {
    const int64_t date = int64_t{bar.year} << 16 | bar.month << 8 | bar.day;
    if (date != m_date) {
      constexpr double kDaysInYear = 365;
      m_date = date;
      m_years = (CalendarDaysBetween(bar.year, bar.month, bar.day, m_year, m_month, m_day) + 1) /
                kDaysInYear;
    }
    return m_years;
  }

 private:
  int m_year;
  int m_month;
  int m_day;
  int64_t m_date = -1;
  double m_years = 0;
};

// What the option words compute from on each own bar.
struct OptionInputs {
  OptionTerms terms;
  double rate = 0;
  WorkBuffer underlying;                  // one bar for each own bar
  std::vector<BarStatRecord> volatility;  // likewise; none when the formula gives the volatility
};

// Asks the host for everything; false when it gives no option, expiry or buffer. Without a
// volatility of the formula's, the underlying's historical volatility comes first.
bool LoadInputs(CFormular& f, const FuncArgs& args, bool givesSigma, OptionInputs& in) {
  const int window = WindowOf(f, args);
  if (!AskTerms(f, args[1], in.terms, in.rate)) return false;
  in.underlying = BufferForBars(g_barBufferPool, f);
  if (!in.underlying) return false;
  tag_HISDAT* const bars = in.underlying.As<tag_HISDAT>();
  if (!givesSigma) {
    const int count = FetchHostBars(f, kAnyMarket, in.terms.underlying.c_str(), f.m_period,
                                    in.underlying, kVolatilityBars);
    in.volatility.resize(std::max(count, f.m_barCount));
    FillBarStatRecords(bars, count, window, in.volatility.data());
    LineUpWithOwnBars(f, in.volatility.data(), count, f.m_period);
  }
  const int count = FetchHostBars(f, kAnyMarket, in.terms.underlying.c_str(), f.m_period,
                                  in.underlying, kPriceBars);
  LineUpWithOwnBars(f, bars, count, f.m_period);
  return true;
}

// Calls `price(bar, s, sigma, t)` for each of `bars` on which the own and the underlying's bar and
// a volatility are there.
template <class Price>
void ForEachPricedBar(CFormular& f, const OptionInputs& in, const _qxresult* sigmas, BarRange bars,
                      Price price) {
  const std::span<const tag_HISDAT> own = f.Bars();
  const tag_HISDAT* const underlying = in.underlying.As<tag_HISDAT>();
  const Elements sigma = sigmas ? sigmas->View() : Elements(nullptr, 0);
  YearsToExpiry years(in.terms.expiry);
  for (const int bar : bars) {
    const bool there = !own[bar].missing && !underlying[bar].missing &&
                       (sigmas ? !sigma[bar].IsEmpty() : !in.volatility[bar].missing);
    if (!there) continue;
    price(bar, underlying[bar].close, sigmas ? sigma[bar].ToDouble() : in.volatility[bar].value,
          years.Of(own[bar]));
  }
}

using Greek = double (*)(bool put, bool futures, double s, double k, double sigma, double r,
                         double t);

Greek GreekOf(int type) {
  constexpr int kGamma = 2;
  constexpr int kTheta = 3;
  constexpr int kVega = 4;
  if (type <= 1) return OptionDelta;
  if (type == kGamma) return OptionGamma;
  if (type == kTheta) return OptionTheta;
  if (type == kVega) return OptionVega;
  return OptionRho;
}

}  // namespace

void CFormular::Func_VOLATILITY(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  // Every bar on every call: its window reaches into the underlying's history.
  if (args[0].subtype != Subtype::kNumber) return;
  call.ShapeEmpty();

  const bool ofOther = args.size() > 1 && args[1].Value().IsText();
  const Security security = ofOther ? SecurityOf(*this, args[1]) : OwnSecurity(*this);
  const int window = WindowOf(*this, args);
  if (!m_pDataHost) return;
  const WorkBuffer buffer = BufferForBars(g_barBufferPool, *this);
  if (!buffer) return;
  const int count = FetchHostBars(*this, security.market, security.code.c_str(), m_period, buffer,
                                  kVolatilityBars);
  std::vector<BarStatRecord> records(std::max(count, m_barCount));
  FillBarStatRecords(buffer.As<tag_HISDAT>(), count, window, records.data());
  if (args.size() > 1 || count != m_barCount) {
    LineUpWithOwnBars(*this, records.data(), count, m_period);
  }
  for (int bar = 0; bar < m_barCount; ++bar) {
    if (!records[bar].missing) call[bar].SetDouble(records[bar].value);
  }
}

void CFormular::Func_IMPLIEDVOLATILITY(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  // In an update the bar's cell holds the value of another price.
  for (const int bar : call.Bars()) call[bar].Clear();
  const _qxresult* const sigmas = args.size() > 2 ? &args[2] : nullptr;
  OptionInputs in;
  if (!LoadInputs(*this, args, sigmas != nullptr, in)) return;
  const std::span<const tag_HISDAT> own = Bars();
  const OptionTerms& terms = in.terms;
  ForEachPricedBar(*this, in, sigmas, call.Bars(), [&](int bar, double s, double sigma, double t) {
    call[bar].SetDouble(ImpliedVolatility(terms.put, terms.futures, s, terms.strike, sigma, in.rate,
                                          t, own[bar].close));
  });
}

void CFormular::Func_OPTIONGREEKVALUE(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const _qxresult* const sigmas = args.size() > 3 ? &args[3] : nullptr;
  OptionInputs in;
  if (!LoadInputs(*this, args, sigmas != nullptr, in)) return;
  const Greek greek = GreekOf(args[2].Value().ToInt());
  const OptionTerms& terms = in.terms;
  ForEachPricedBar(
      *this, in, sigmas, BarRange(0, m_barCount), [&](int bar, double s, double sigma, double t) {
        call[bar].SetDouble(greek(terms.put, terms.futures, s, terms.strike, sigma, in.rate, t));
      });
}

}  // namespace tovmir
