// The fields of the security's own bars and of its market's index, and the numbers of bars.
#include <algorithm>
#include <iterator>
#include <utility>

#include "builtins/bar_fields.h"

namespace tovmir {
namespace {

// An index word reads, from the index's bars, the field that its own word reads.
constexpr std::pair<Id, Id> kIndexWords[] = {
    {Id::kIndexC, Id::kClose},     {Id::kIndexO, Id::kOpen},     {Id::kIndexH, Id::kHigh},
    {Id::kIndexL, Id::kLow},       {Id::kIndexV, Id::kVol},      {Id::kIndexA, Id::kAmount},
    {Id::kIndexAdv, Id::kAdvance}, {Id::kIndexDec, Id::kDecline}};

Id OwnWordOf(Id id) {
  const auto found = std::ranges::find(kIndexWords, id, &std::pair<Id, Id>::first);
  return found == std::end(kIndexWords) ? id : found->second;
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
    return FillExpiry(*this, args.id(), m_market, m_code, Bars().data(), call.Bars(), call);
  }
  if (args.id() == Id::kBondYield) {
    return FillBondYields(*this, m_market, m_code, Bars().data(), call.Bars(), call);
  }
  WithPriceField(args.id(), [call, bars = Bars()](auto field) {
    for (const int bar : call.Bars()) Store(call[bar], field(bars[bar]));
  });
}

void CFormular::Func_INDEXDATA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  if (!m_rawData.indexBars) m_rawData.indexBars = LoadRefIndexData(m_market);
  if (!m_rawData.indexBars) return;
  const tag_HISDAT* const bars = m_rawData.indexBars.As<tag_HISDAT>();
  WithPriceField(OwnWordOf(args.id()), [call, bars](auto field) {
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
  // A recycled buffer still holds some other security's bars beyond those delivered.
  LineUpWithOwnBars(*this, buffer.As<tag_HISDAT>(), count, m_period);
  return buffer;
}

void CFormular::Func_DATACOUNT(_qxresult& result, const FuncArgs&) {
  result.SetScalar(_qxvalue(m_barCount));
}

void CFormular::Func_VISBARCOUNT(_qxresult& result, const FuncArgs&) {
  result.SetScalar(_qxvalue(m_visBarCount));
}

}  // namespace tovmir
