// The fields of the security's own bars and of its market's index, and the numbers of bars.
#include <cmath>

#include "builtins/bond_math.h"
#include "builtins/series_call.h"

namespace tovmir {
namespace {

using Bar = const tag_HISDAT&;

// Calls `use` with a function that reads the word's field, as a double or a truth value, from a
// bar.
template <class Use>
void WithField(Id id, Use use) {
  switch (id) {
    case Id::kClose:
    case Id::kIndexC:
      return use([](Bar bar) { return bar.close; });
    case Id::kOpen:
    case Id::kIndexO:
      return use([](Bar bar) { return bar.open; });
    case Id::kHigh:
    case Id::kIndexH:
      return use([](Bar bar) { return bar.high; });
    case Id::kLow:
    case Id::kIndexL:
      return use([](Bar bar) { return bar.low; });
    case Id::kVol:
    case Id::kIndexV:
      return use([](Bar bar) { return bar.volume; });
    case Id::kAmount:
    case Id::kIndexA:
      return use([](Bar bar) { return bar.amount; });
    case Id::kAdvance:
    case Id::kIndexAdv:
      return use([](Bar bar) -> double { return bar.breadth.advancing; });
    case Id::kDecline:
    case Id::kIndexDec:
      return use([](Bar bar) -> double { return bar.breadth.declining; });
    case Id::kTurnover:
      return use([](Bar bar) { return bar.turnover; });
    case Id::kIsUp:
      return use([](Bar bar) { return bar.close - bar.open >= kTolerance; });
    case Id::kIsEqual:
      return use([](Bar bar) { return std::fabs(bar.close - bar.open) < kTolerance; });
    case Id::kIsDown:
      return use([](Bar bar) { return bar.close - bar.open <= -kTolerance; });
    case Id::kZbs:
      return use([](Bar bar) -> double { return bar.tradeCount; });
    case Id::kSettlePrice:
      return use([](Bar bar) { return bar.settlePrice; });
    case Id::kBuyVol:
      return use([](Bar bar) { return bar.buyVolume; });
    case Id::kSellVol:
      return use([](Bar bar) { return bar.sellVolume; });
    default:
      return;
  }
}

void Store(_qxvalue& cell, double number) { cell.SetDouble(number); }
void Store(_qxvalue& cell, bool truth) { cell.SetBool(truth); }

void QueryExpiry(const CFormular& f, Id id, const SeriesCall& call) {
  constexpr int kDaysOfEachBar = 3;
  constexpr int kDateOfEachBar = 4;
  if (!f.m_pDataHost) return;
  std::vector<int32_t> answers(f.m_barCount);
  const int answered = f.m_pDataHost->QueryInfo(
      QUERY_EXPIRY, id == Id::kHisExpDays ? kDaysOfEachBar : kDateOfEachBar,
      f.m_market == kAnyMarket ? -1 : f.m_market, reinterpret_cast<intptr_t>(f.m_code.c_str()),
      reinterpret_cast<intptr_t>(f.Bars().data()), f.m_barCount,
      reinterpret_cast<intptr_t>(answers.data()), 0);
  if (!answered) return;
  for (const int bar : call.Bars()) call[bar].SetInt(answers[bar]);
}

// One host question for all the bars to compute.
void BondYields(const CFormular& f, const SeriesCall& call) {
  // In an update the bar's cell holds the yield of another price.
  for (const int bar : call.Bars()) call[bar].Clear();
  tag_BONDINFO bond = {};
  if (!f.m_pDataHost || !f.m_pDataHost->GetBondInfo(f.m_market, f.m_code.c_str(), &bond)) return;
  const std::span<const tag_HISDAT> bars = f.Bars();
  for (const int bar : call.Bars()) {
    const tag_HISDAT& b = bars[bar];
    const int date = b.year * 10000 + b.month * 100 + b.day;
    call[bar].SetDouble(bond.yieldMode == 0 ? BondYield(&bond, b.close, date)
                                            : FixedBondYield(&bond, b.close));
  }
}

const char* IndexCode(int marketType) {
  switch (marketType) {
    case 1:
      return "000001";
    case 2:
      return "399001";
    case 4:
      return "HSI";
    default:
      return "";
  }
}

}  // namespace

void CFormular::Func_HISDATA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  if (args.id() == Id::kHisExpDays || args.id() == Id::kHisExpDate) {
    return QueryExpiry(*this, args.id(), call);
  }
  if (args.id() == Id::kBondYield) return BondYields(*this, call);
  WithField(args.id(), [call, bars = Bars()](auto field) {
    for (const int bar : call.Bars()) Store(call[bar], field(bars[bar]));
  });
}

void CFormular::Func_INDEXDATA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  if (!m_rawData.indexBars) m_rawData.indexBars = LoadRefIndexData(m_market);
  if (!m_rawData.indexBars) return;
  WithField(args.id(), [call, bars = m_rawData.indexBars.As<tag_HISDAT>()](auto field) {
    for (const int bar : call.Bars()) {
      if (!bars[bar].missing) Store(call[bar], field(bars[bar]));
    }
  });
}

WorkBuffer CFormular::LoadRefIndexData(uint16_t market) {
  WorkBuffer buffer = g_barBufferPool.Alloc();
  if (!m_pDataHost || buffer.Capacity() < m_barCount) return {};

  int count = RequestBars(market, IndexCode(m_pDataHost->GetMarketType(market)), m_period, buffer);
  if (count < 0 || count > buffer.Capacity()) count = 0;
  // A recycled buffer still holds some other security's bars.
  tag_HISDAT* const bars = buffer.As<tag_HISDAT>();
  for (int bar = count; bar < m_barCount; ++bar) bars[bar].missing = 1;

  constexpr int kSize = sizeof(tag_HISDAT);
  m_pDataHost->AlignData(Bars().data(), m_barCount, kSize, m_period, bars, count, kSize, m_period,
                         0);
  return buffer;
}

void CFormular::Func_DATACOUNT(_qxresult& result, const FuncArgs&) {
  result.SetScalar(_qxvalue(m_barCount));
}

void CFormular::Func_VISBARCOUNT(_qxresult& result, const FuncArgs&) {
  result.SetScalar(_qxvalue(m_visBarCount));
}

}  // namespace tovmir
