// The formula object's data, and the course of a run.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "engine/formular.h"
#include "engine/text.h"

namespace tovmir {
namespace {

// Stores the value, and says whether it was another before.
template <class T, class U>
bool Change(T& field, const U& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Packs the year and five bytes into one number, the year from bit 40 up, so that one comparison
// covers the whole date and time.
uint64_t TimeOf(const tag_HISDAT& bar) {
  uint64_t time = bar.year;
  for (const uint8_t part : {bar.month, bar.day, bar.hour, bar.minute, bar.second}) {
    time = time << 8 | part;
  }
  return time;
}

// The seed waiting on this thread, empty once a draw has used it.
thread_local std::optional<unsigned> t_pendingSeed;

}  // namespace

void SeedRandomSource(unsigned seed) { t_pendingSeed = seed; }

int DrawRandom() {
  // srand is called at the first draw after seeding, and exchange empties the seed so that later
  // draws continue the sequence.
  if (t_pendingSeed) std::srand(*std::exchange(t_pendingSeed, std::nullopt));
  return std::rand();
}

void CFormular::SetData(const CalcInput& input) {
  if (Change(m_market, input.market)) m_bIncremental = false;
  if (Change(m_code, input.code)) m_bIncremental = false;
  if (Change(m_codeExtra, input.codeExtra)) m_bIncremental = false;
  if (Change(m_period, input.period)) m_bIncremental = false;
  m_pDataHost = input.dataHost;
  m_pTradeHost = input.tradeHost;
  m_pHostContext = input.hostContext;
  m_hWnd = input.window;

  m_rawData = QXRawData();
  m_hostBars = nullptr;
  m_barCount = 0;
  // Without bars from the caller the count stays 0 and Calculate asks the host for them.
  if (!input.bars) return;
  // A program that calls out to nobody reads the host's bars where they are: nothing can change
  // them before the run ends, which is before the host's call returns.
  if (input.barsOutliveRun && !m_bCallsOut && !m_bUsesVisBars) {
    m_hostBars = input.bars;
    m_barCount = std::clamp(input.barCount, 0, DataCapacity());
    return;
  }
  m_rawData.bars = g_barBufferPool.Alloc();
  m_barCount = std::clamp(input.barCount, 0, m_rawData.bars.Capacity());
  std::copy_n(input.bars, m_barCount, m_rawData.bars.As<tag_HISDAT>());
}

void CFormular::SetParam(int index, const _qxvalue& value) {
  if (Change(m_params[index], value)) m_bIncremental = false;
}

bool CFormular::Calculate() {
  if (!m_hostBars && !m_rawData.bars && !FetchBars()) return false;
  // Compared before the next line overwrites the previous count.
  const bool barsShrank = m_barCount < m_previousBarCount;
  if (Change(m_previousBarCount, m_barCount)) m_bIncremental = false;
  // A host whose history is full drops the oldest bar for each new one, and the count stays.
  if (m_barCount > 0 && Change(m_previousFirstBarTime, TimeOf(Bars().front()))) {
    m_bIncremental = false;
  }
  if (m_bUsesVisBars) FetchVisibleRange();
  if (m_bRecomputesAll) m_bIncremental = false;

  // Comes after the tests above that may clear m_bIncremental, because that flag decides whether
  // cached results survive.
  ClearRunState();
  SeedRandomSource(static_cast<unsigned>(std::time(nullptr)));
  if (!m_pMain) return true;

  // The flag starts each run unset and is read again after Execute; its old value tells
  // CollectOutputs whether the last run's signals were filtered.
  const bool wasFiltered = std::exchange(m_bAutoFilter, false);
  m_pMain->InitLocals(*this, barsShrank);
  if (m_barCount > 0) m_pMain->Execute(*this);

  CollectOutputs(wasFiltered);
  if (m_bAutoFilter) FilterSignals(m_outputs, m_barCount);
  return true;
}

void CFormular::ReleaseData() {
  m_rawData = QXRawData();
  m_hostBars = nullptr;
  m_barCount = 0;
  for (const SubFormula& sub : m_subFormulas) sub.formula->ReleaseData();
}

bool CFormular::FetchBars() {
  m_rawData.bars = g_barBufferPool.Alloc();
  const int count = RequestBars(m_market, m_code.c_str(), m_period, m_rawData.bars);
  // The host writes the count, so one that does not fit the buffer is refused. A count of 0 passes
  // and gives a run without bars.
  if (count < 0 || count > m_rawData.bars.Capacity()) return false;
  m_barCount = count;
  return true;
}

int CFormular::RequestBars(uint16_t market, const char* code, uint16_t period,
                           const WorkBuffer& buffer) {
  if (!m_pDataHost || !buffer) return 0;
  // count goes out as the room in the buffer and comes back as the number of bars.
  int count = buffer.Capacity();
  const int answer =
      m_pDataHost->GetHisData(market, code, period, m_codeExtra, buffer.As<tag_HISDAT>(), &count,
                              m_pHostContext, &m_indexInfo, 0);
  return answer > 0 ? count : 0;
}

void CFormular::FetchVisibleRange() {
  // Without a host, or with one that writes nothing, the view is the whole history from bar 0.
  int count = m_barCount;
  int first = 0;
  if (m_pDataHost) {
    m_pDataHost->QueryInfo(QUERY_VIEW, 0, reinterpret_cast<intptr_t>(m_pHostContext),
                           reinterpret_cast<intptr_t>(&count), reinterpret_cast<intptr_t>(&first),
                           0, 0, 0);
  }
  if (Change(m_visBarCount, count)) m_bIncremental = false;
  if (Change(m_firstVisBar, first)) m_bIncremental = false;
}

void CFormular::ClearRunState() {
  ++m_runNumber;
  m_loopWork = 0;
  m_refIndis.clear();
  m_remoteResults.clear();
  for (auto& [id, entry] : m_cache) {
    entry.stale = true;
    // Entries stay in the cache but are stale, and only an incremental run keeps their results.
    if (!m_bIncremental) entry.result.SetNull();
  }
}

void CFormular::CollectOutputs(bool wasFiltered) {
  for (CaclOutPut& output : m_outputs) {
    const auto variable = m_pMain->m_variables.find(FieldText(output.line.name));
    // An output without a variable of its name in the main program keeps what it had.
    if (variable == m_pMain->m_variables.end()) continue;
    // The signals that the previous run's filter removed may count in this one.
    const bool lastBarOnly = m_bIncremental && !(wasFiltered && output.IsSignal());
    output.Collect(variable->second.value, Bars(), lastBarOnly, m_valuePool);
  }
}

uint32_t CFormular::HostQuery(int index) const {
  return m_pDataHost ? m_pDataHost->GetSysColor(index) : 0;
}

std::span<const tag_HISDAT> CFormular::Bars() const {
  // The host's own bars take precedence over the copy, and the span holds until SetData or
  // ReleaseData drops them.
  const tag_HISDAT* const bars = m_hostBars ? m_hostBars : m_rawData.bars.As<tag_HISDAT>();
  return {bars, static_cast<size_t>(m_barCount)};
}

}  // namespace tovmir
