// The host's snapshot of a security (quote, finance record, bond terms) as scalars, and its fund
// flow as a series. The library derives some quote fields; everything else is the host's.
//
// The host writes into buffers that the library zeroes first. Its texts are ended by the library,
// and its counts are held to the buffer they describe.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "builtins/host_calls.h"
#include "builtins/series_call.h"
#include "engine/text.h"

namespace tovmir {
namespace {

constexpr int kFinanceFields = 8;
constexpr int kCapitalField = 6;

constexpr int kBondText = 1;
// Not a query of its own: CONVERFACTOR asks for it.
constexpr int kBondConversionFactor = 45;
constexpr size_t kBondTextSize = 1024;

constexpr int kQuoteLevels = 10;

int FieldNumber(const _qxresult& arg) { return arg.Value().ToInt(); }

// Base of the changes: the reference price, or else the previous close.
std::optional<double> ChangeBase(const tag_DYNAINFO& q) {
  if (q.referencePrice >= kTolerance) return q.referencePrice;
  if (q.previousClose >= kTolerance) return q.previousClose;
  return std::nullopt;
}

std::optional<double> AveragePrice(const tag_DYNAINFO& q) {
  if (std::fabs(q.averagePrice) >= kTolerance) return q.averagePrice;
  // Below one unit of volume the quotient says nothing.
  if (q.volume - 1.0 > -kTolerance) return q.amount / q.volume;
  return std::nullopt;
}

// Field 15 (the balance of the order book in percent) or 16 (its difference in volume).
std::optional<double> OrderBalance(const tag_DYNAINFO& q, int n) {
  double buy = 0;
  double sell = 0;
  for (int level = 0; level < kQuoteLevels; ++level) {
    buy += q.buyVolumes[level];
    sell += q.sellVolumes[level];
  }
  if (n == 16) return buy - sell;
  if (buy + sell < kTolerance) return std::nullopt;
  return (buy - sell) / (buy + sell) * 100;
}

// Every field but 17, which needs the market's clock.
std::optional<double> QuoteField(const tag_DYNAINFO& q, int n) {
  switch (n) {
    case 2:
      return q.referencePrice;
    case 3:
      return q.previousClose;
    case 4:
      return q.open;
    case 5:
      return q.high;
    case 6:
      return q.low;
    case 7:
      return q.last;
    case 8:
      return q.volume;
    case 9:
      return q.field9;
    case 10:
      return q.amount;
    case 11:
      return AveragePrice(q);
    case 12:
    case 13:
    case 14: {
      const std::optional<double> base = ChangeBase(q);
      if (!base) return std::nullopt;
      if (n == 12) return q.last - *base;
      if (n == 13) return (q.high - q.low) / *base * 100;
      return (q.last - *base) / *base * 100;
    }
    case 15:
    case 16:
      return OrderBalance(q, n);
    case 22:
      return q.field22;
    case 23:
      return q.field23;
    case 24:
      return q.field24;
    case 25:
      return q.field25;
    case 26:
      return q.field26;
    case 27:
      return q.field27;
    default:
      break;
  }
  if (n >= 41 && n < 41 + kQuoteLevels) return q.buyVolumes[n - 41];
  if (n >= 51 && n < 51 + kQuoteLevels) return q.buyPrices[n - 51];
  if (n >= 61 && n < 61 + kQuoteLevels) return q.sellVolumes[n - 61];
  if (n >= 71 && n < 71 + kQuoteLevels) return q.sellPrices[n - 71];
  return std::nullopt;
}

void SetNumber(_qxresult& result, double number) { result.SetScalar(_qxvalue(number)); }

// The scalar words start from an empty number, so that whatever fails leaves it so.
void ShapeScalar(_qxresult& result) { result.SetScalar(_qxvalue()); }

using FieldReader = int (CFormular::*)(uint16_t market, const char* code, int n, _qxresult& result);

// Field `n` of the security, as a scalar that stays empty when the reader has no value.
void ReadField(CFormular& f, FieldReader read, _qxresult& result, const _qxresult& n,
               const Security& security) {
  ShapeScalar(result);
  (f.*read)(security.market, security.code.c_str(), FieldNumber(n), result);
}

// The conversion factor that the host gives for a contract and a bond.
void SetConversionFactor(CDataHost* host, _qxresult& result, intptr_t market,
                         const std::string& contract, const std::string& bond) {
  constexpr intptr_t kBondMarket = -1;
  ShapeScalar(result);
  if (!host) return;
  const std::optional<double> factor =
      AskValue(*host, QUERY_BOND, kBondConversionFactor, 0.0, market, contract.c_str(), kBondMarket,
               bond.c_str());
  if (factor) SetNumber(result, *factor);
}

// The fund flow of a security, one record for each own bar, marked missing where it has none; or
// no buffer when the host has no fund flow for it.
WorkBuffer LoadFundFlow(CFormular& f, uint16_t market, const char* code) {
  if (!f.m_pDataHost) return {};
  WorkBuffer buffer = BufferForBars(g_buffer172Pool, f);
  if (!buffer) return {};
  const int capacity = buffer.Capacity();
  auto* const records = buffer.As<tag_FLZJDATA>();
  // A recycled buffer still holds another security's records.
  std::memset(static_cast<void*>(records), 0, sizeof(tag_FLZJDATA) * capacity);

  int count = capacity;
  if (f.m_pDataHost->GetFundFlowData(market, code, f.m_period, f.m_codeExtra, records, &count,
                                     f.m_pHostContext, &f.m_indexInfo) == 0) {
    return {};
  }
  LineUpWithOwnBars(f, records, std::clamp(count, 0, capacity), f.m_period);
  return buffer;
}

// The second quantities of classes 0 and 1: side 0 less side 1.
double NetOfFirstClasses(const tag_FLZJDATA& record) {
  const auto& in = record.sides[0];
  const auto& out = record.sides[1];
  return (in[0].secondQuantity + in[1].secondQuantity) -
         (out[0].secondQuantity + out[1].secondQuantity);
}

// The fund-flow words compute every bar on every call, since the host's series may have changed
// anywhere.
void WriteNetFlow(CFormular& f, _qxresult& result, const FuncArgs& args, const Security& security) {
  const WorkBuffer buffer = LoadFundFlow(f, security.market, security.code.c_str());
  if (!buffer) return;
  SeriesCall call(f, result, args);
  call.ShapeEmpty();
  const auto* const records = buffer.As<tag_FLZJDATA>();
  for (int bar = 0; bar < call.BarCount(); ++bar) {
    if (!records[bar].missing) call[bar].SetDouble(NetOfFirstClasses(records[bar]));
  }
}

}  // namespace

void CFormular::Func_DYNAINFO(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetDynaInfoField, result, args[0], OwnSecurity(*this));
}

void CFormular::Func_DYNAINFO2(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetDynaInfoField, result, args[0], SecurityOf(*this, args[1]));
}

void CFormular::Func_FINANCE(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetFinanceField, result, args[0], OwnSecurity(*this));
}

void CFormular::Func_FINANCE2(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetFinanceField, result, args[0], SecurityOf(*this, args[1]));
}

void CFormular::Func_CAPITAL(_qxresult& result, const FuncArgs&) {
  ShapeScalar(result);
  GetFinanceField(m_market, m_code.c_str(), kCapitalField, result);
}

void CFormular::Func_BONDSINFO(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetBondInfo, result, args[0], OwnSecurity(*this));
}

void CFormular::Func_BONDSINFO2(_qxresult& result, const FuncArgs& args) {
  ReadField(*this, &CFormular::GetBondInfo, result, args[0], SecurityOf(*this, args[1]));
}

void CFormular::Func_CONVERFACTOR(_qxresult& result, const FuncArgs& args) {
  SetConversionFactor(m_pDataHost, result, m_market, m_code, UpperCase(args[0].Value().ToString()));
}

void CFormular::Func_CONVERFACTOR2(_qxresult& result, const FuncArgs& args) {
  SetConversionFactor(m_pDataHost, result, -1, UpperCase(args[0].Value().ToString()),
                      UpperCase(args[1].Value().ToString()));
}

// B picks the class (0 to 3), A the side (0, or any other number for the
// second), C the quantity (0 the first, 1 the second, anything else the count of the class).
void CFormular::Func_FLZJ(_qxresult& result, const FuncArgs& args) {
  constexpr int kLastClass = 3;
  const WorkBuffer buffer = LoadFundFlow(*this, m_market, m_code.c_str());
  if (!buffer) return;
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();

  const int side = call.IntArg(0) == 0 ? 0 : 1;
  const int flowClass = std::clamp(call.IntArg(1), 0, kLastClass);
  const int quantity = call.IntArg(2);
  const auto* const records = buffer.As<tag_FLZJDATA>();
  for (int bar = 0; bar < call.BarCount(); ++bar) {
    if (records[bar].missing) continue;
    const tag_FLOWCLASS& flow = records[bar].sides[side][flowClass];
    if (quantity == 0) {
      call[bar].SetDouble(flow.firstQuantity);
    } else if (quantity == 1) {
      call[bar].SetDouble(flow.secondQuantity);
    } else {
      call[bar].SetInt(flow.count);
    }
  }
}

void CFormular::Func_ZLJZ(_qxresult& result, const FuncArgs& args) {
  WriteNetFlow(*this, result, args, OwnSecurity(*this));
}

void CFormular::Func_ZLJZ2(_qxresult& result, const FuncArgs& args) {
  WriteNetFlow(*this, result, args, SecurityOf(*this, args[0]));
}

int CFormular::GetDynaInfoField(uint16_t market, const char* code, int n, _qxresult& result) {
  constexpr int kTimeShareVolume = 17;
  if (!m_pDataHost) return 0;
  tag_DYNAINFO quote{};
  if (m_pDataHost->GetDynaQuote(market, code, &quote) == 0) return 0;

  std::optional<double> value;
  if (n != kTimeShareVolume) {
    value = QuoteField(quote, n);
  } else if (quote.field26 >= kTolerance) {
    // The volume divided by field 26, scaled by the share of the market's time points gone.
    const uint16_t current = static_cast<uint16_t>(m_pDataHost->GetCurTimePoint(market));
    const uint16_t total = static_cast<uint16_t>(m_pDataHost->GetTotalTimePoints(market));
    if (total >= 1) value = current * quote.volume / quote.field26 / total;
  }
  if (!value) return 0;
  SetNumber(result, *value);
  return 1;
}

int CFormular::GetFinanceField(uint16_t market, const char* code, int n, _qxresult& result) {
  if (!m_pDataHost) return 0;
  // The finance record is the host's, and may have grown beyond the eight fields read here.
  HostRecord<tag_FINANCEINFO> buffer = {};
  if (m_pDataHost->GetFinanceInfo(market, code, &buffer.record) == 0) return 0;
  if (n < 1 || n > kFinanceFields) return 0;
  double value = buffer.record.fields[n - 1];
  // These two are shown as percentages.
  if (n == 5 || n == 6) value *= 100.0;
  SetNumber(result, value);
  return 1;
}

int CFormular::GetBondInfo(uint16_t market, const char* code, int n, _qxresult& result) {
  if (n == kBondConversionFactor) return 1;
  if (!m_pDataHost) return 0;
  const intptr_t hostMarket = QueryMarket(market);
  switch (n) {
    case kBondText: {
      HostText<kBondTextSize> text;
      if (AskHost(*m_pDataHost, QUERY_BOND, n, hostMarket, code, text.bytes) == 0) return 0;
      text.bytes[kBondTextSize - 1] = '\0';
      result.SetScalar(_qxvalue(text.bytes));
      return 1;
    }
    case 2:
    case 3:
    case 4:
    case 10:
    case 11: {
      const std::optional<int32_t> number =
          AskValue(*m_pDataHost, QUERY_BOND, n, int32_t{0}, hostMarket, code);
      if (!number) return 0;
      result.SetScalar(_qxvalue(*number));
      return 1;
    }
    default: {
      const std::optional<double> number =
          AskValue(*m_pDataHost, QUERY_BOND, n, 0.0, hostMarket, code);
      if (!number) return 0;
      SetNumber(result, *number);
      return 1;
    }
  }
}

}  // namespace tovmir
