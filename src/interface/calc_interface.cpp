#include "tovmir/calc_interface.h"

#include <utility>

#include "engine/formula_box.h"
#include "engine/text.h"
#include "interface/application.h"
#include "interface/calculation.h"
#include "interface/guarded.h"

using namespace tovmir;

namespace {

CalcInput InputOf(const CalcInterface& obj) {
  return {.market = obj.m_market,
          .code = FieldText(obj.m_code),
          .codeExtra = obj.m_codeExtra,
          .period = obj.m_period,
          .dataHost = obj.m_pDataHost,
          .tradeHost = obj.m_pTradeHost,
          .hostContext = obj.m_pHostContext,
          .bars = obj.m_pBars,
          .barCount = obj.m_barCount,
          .window = obj.m_hWnd,
          .barsOutliveRun = true};
}

// The host's message loop may ask for a calculation while a formula's box waits on this thread;
// it gets 0 before the lock is taken, and the waiting program stays as it is.
bool CalcByRecord(const CalcInterface& obj, tag_INDEXINFO* rec, CalcMode mode, _outputdata* out,
                  int* outputCount = nullptr) {
  if (IsFormulaBoxOpen()) return false;
  return rec && Guarded(false, [&] {
           const ReadGuard lock(theApp.store.Lock());
           return CalcRecord(*rec, InputOf(obj), mode, out, outputCount);
         });
}

bool CalcByNumber(const CalcInterface& obj, int indexNo, CalcMode mode, _outputdata* out) {
  if (IsFormulaBoxOpen()) return false;
  return Guarded(false, [&] {
    const ReadGuard lock(theApp.store.Lock());
    tag_INDEXINFO* const rec = theApp.store.GetIndexInfo(indexNo);
    return rec && CalcRecord(*rec, InputOf(obj), mode, out, nullptr);
  });
}

bool CalcByText(const CalcInterface& obj, const char* text, CalcMode mode, _outputdata* out,
                int* outputCount) {
  if (!text) return false;
  OutputName names[kMaxOutputs] = {};
  tag_INDEXINFO rec = {};
  rec.formula = text;
  rec.formulaLength = static_cast<uint16_t>(std::strlen(text));
  rec.outputNames = names;
  return CalcByRecord(obj, &rec, mode, out, outputCount);
}

}  // namespace

CalcInterface::CalcInterface() = default;
CalcInterface::CalcInterface(const CalcInterface&) = default;
CalcInterface& CalcInterface::operator=(const CalcInterface&) = default;
CalcInterface::~CalcInterface() = default;

int CalcInterface::Init(int nBars, const char* sysDir, const char* userDir, int sysEditMode,
                        unsigned long features) {
  return Guarded(0, [&] {
    SetDataCapacity(nBars);
    return theApp.store.Init(sysDir, userDir, sysEditMode != 0, static_cast<uint32_t>(features));
  });
}

// The formula that waits for its box on this thread would go on with a freed store, or a freed
// program of its own: both wait until the box is closed, and the host may ask again.
void CalcInterface::UnInit() {
  if (IsFormulaBoxOpen()) return;
  FreeBufferPools();
  theApp.store.Release();
}

unsigned int CalcInterface::GetSysVersion() { return CALC_SYS_VERSION; }

void CalcInterface::SetCallbackFunc(HostCallback fn) { theApp.store.SetCallbackFunc(fn); }

int CalcInterface::GetIndexCount() { return theApp.store.GetIndexCount(); }

tag_INDEXINFO* CalcInterface::GetIndexInfo(int indexNo) {
  return theApp.store.GetIndexInfo(indexNo);
}

tag_INDEXINFO* CalcInterface::GetIndexInfo(char* name) {
  return name ? theApp.store.FindIndexByName(name) : nullptr;
}

int CalcInterface::GetIndexNo(char* name) { return name ? theApp.store.GetIndexNo(name) : -1; }

char* CalcInterface::GetIndexCode(int indexNo) { return theApp.store.GetIndexCode(indexNo); }

int CalcInterface::GetGroupNum(unsigned short type) { return theApp.store.GetGroupNum(type); }

int CalcInterface::GetGroupID(unsigned short type, int n) {
  return theApp.store.GetGroupID(type, n);
}

const char* CalcInterface::GetGroupName(unsigned short type, int n) {
  return theApp.store.GetGroupName(type, n);
}

_outputdata* CalcInterface::CreateOutObject() {
  return Guarded<_outputdata*>(nullptr, [] {
    auto out = std::make_unique<_outputdata[]>(kMaxOutputs);
    // An array of the host's own may once have stood at this address.
    g_outputFormularMap.FormulaOf(out.get()).Forget();
    return out.release();
  });
}

int CalcInterface::DestroyOutObject(_outputdata** ppOut) {
  if (!ppOut || IsFormulaBoxOpen()) return 0;
  const std::unique_ptr<_outputdata[]> out(std::exchange(*ppOut, nullptr));
  g_outputFormularMap.Remove(out.get());
  for (int i = 0; out && i < kMaxOutputs; ++i) FreeOutputArrays(out[i]);
  return 1;
}

int CalcInterface::InputData(unsigned short market, const char* code, unsigned int codeExtra,
                             unsigned short period, void* pDataHost, void* pTradeHost,
                             void* pHostContext, tag_HISDAT* pBars, int barCount, HWND__* hWnd) {
  m_market = market;
  SetField(m_code, TextOrEmpty(code));
  m_codeExtra = codeExtra;
  m_period = period;
  m_pDataHost = static_cast<CDataHost*>(pDataHost);
  m_pTradeHost = static_cast<CTradeHost*>(pTradeHost);
  m_pHostContext = pHostContext;
  m_pBars = pBars;
  m_barCount = barCount;
  m_hWnd = hWnd;
  return 1;
}

int CalcInterface::Calc(tag_INDEXINFO* rec, _outputdata* out) {
  return CalcByRecord(*this, rec, CalcMode::kFull, out);
}

int CalcInterface::Calc(int indexNo, _outputdata* out) {
  return CalcByNumber(*this, indexNo, CalcMode::kFull, out);
}

int CalcInterface::Calc(const char* text, _outputdata* out, int* pOutCount) {
  return CalcByText(*this, text, CalcMode::kFull, out, pOutCount);
}

int CalcInterface::UpdateCalc(tag_INDEXINFO* rec, _outputdata* out) {
  return CalcByRecord(*this, rec, CalcMode::kUpdate, out);
}

int CalcInterface::UpdateCalc(int indexNo, _outputdata* out) {
  return CalcByNumber(*this, indexNo, CalcMode::kUpdate, out);
}

int CalcInterface::UpdateCalc(const char* text, _outputdata* out, int* pOutCount) {
  return CalcByText(*this, text, CalcMode::kUpdate, out, pOutCount);
}
