// The fields of the security's own bars and of its market's index, and the numbers of bars.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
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

// As many as PlainFieldOf knows.
constexpr size_t kPlainFields = 6;

}  // namespace

// Over a long history the bars do not stay in the cache from one field's pass to the next, so a
// full calculation that reads one such field fills, in the same pass, every other that the program
// names and this run has not yet computed, as each would be filled on its own.
void CFormular::FillPlainFields(_qxresult& result, size_t field) {
  struct Target {
    _qxvalue* cells;
    size_t field;
  };
  std::array<Target, kPlainFields> targets;
  size_t count = 0;
  const auto add = [&](_qxresult& series, size_t offset) {
    series.SetKind(ResultKind::kSeries, Subtype::kNumber);
    series.cells = Series(m_barCount, m_valuePool, Series::ToBeOverwritten());
    targets[count++] = {series.cells.data(), offset};
  };
  add(result, field);
  for (auto& [id, entry] : m_cache) {
    const std::optional<size_t> offset = PlainFieldOf(id);
    if (!offset || &entry.result == &result || !entry.stale || entry.result.Count() > 0) continue;
    add(entry.result, *offset);
    entry.stale = false;
  }
  // A block of bars at a time, which stays in the nearest cache while each field is read from it.
  constexpr int kBlock = 256;
  const tag_HISDAT* const bars = Bars().data();
  for (int start = 0; start < m_barCount; start += kBlock) {
    const int end = std::min(start + kBlock, m_barCount);
    for (const Target& target : std::span(targets).first(count)) {
      for (int bar = start; bar < end; ++bar) {
        PutDouble(target.cells[bar], PlainFieldAt(bars[bar], target.field));
      }
    }
  }
}

void CFormular::Func_HISDATA(_qxresult& result, const FuncArgs& args) {
  if (const std::optional<size_t> field = PlainFieldOf(args.id());
      field && m_curBar == kAllBars && m_barCount > 0) {
    return FillPlainFields(result, *field);
  }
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
