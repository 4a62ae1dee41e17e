// The formula object: one formula, compiled, with the data and the results of its last run.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/buffer_pool.h"
#include "engine/function.h"
#include "engine/lexer.h"
#include "engine/output_line.h"
#include "engine/store_link.h"
#include "tovmir/data_host.h"

class CTradeHost;

namespace tovmir {

// As the current bar: compute the whole series.
constexpr int kAllBars = -1;

// What a formula is calculated on.
struct CalcInput {
  uint16_t market = 0;
  std::string_view code;
  uint32_t codeExtra = 0;
  uint16_t period = kPeriodDay;
  CDataHost* dataHost = nullptr;
  CTradeHost* tradeHost = nullptr;
  void* hostContext = nullptr;
  const tag_HISDAT* bars = nullptr;  // null: ask the data host
  int barCount = 0;                  // of those, at most DataCapacity()
  HWND__* window = nullptr;
  // The bars stay where they are, unchanged, until the run has ended: they are the host's, whose
  // call is calculating.
  bool barsOutliveRun = false;
};

// The work buffers of one calculation.
struct QXRawData {
  WorkBuffer bars;
  WorkBuffer indexBars;  // aligned to the bars; loaded on first use
  WorkBuffer capital;    // the host's share-capital records, aligned to the bars; likewise
};

// One thread at a time uses it. Its members throw nothing but std::bad_alloc and LoopLimitReached;
// call Forget then.
class CFormular {
 public:
  explicit CFormular(const tag_INDEXINFO* rec = nullptr, const char* text = nullptr);
  CFormular(const CFormular&) = delete;
  CFormular& operator=(const CFormular&) = delete;
  virtual ~CFormular();

  // Compiling (formular.cpp)

  // Copies the record; the source is `text`, or else the record's formula. Either may be null.
  void SetIndex(const tag_INDEXINFO* rec, const char* text);

  // Makes the record copy share the texts, name buffer and parameter set of `rec`, whose buffer
  // gets the names of the compiled lines.
  void ShareBlocks(const tag_INDEXINFO& rec);

  // These two give false with the reason in m_error. Compile writes what it finds into the record
  // copy, and leaves no program behind when it fails.
  bool Lex();
  bool Compile();
  void ClearCompiled();

  // Drops the record and the program, as after a run that broke off: no update may build on that.
  void Forget() noexcept;

  // Only the first of each is kept; `pos` is 1-based.
  void SetError(int pos, std::string_view text, int length) { m_error.Set(pos, text, length); }
  void SetWarning(int pos, std::string_view text, int length) { m_warning.Set(pos, text, length); }

  // From the innermost scope outwards.
  LocalValue* FindVariable(std::string_view name);
  const qxfunction* FindLocalFunction(std::string_view name) const;

  // Running (formular_run.cpp). Each clears m_bIncremental when more than the last bar may change.

  void SetData(const CalcInput& input);
  void SetParam(int index, const _qxvalue& value);

  // Runs the program and fills m_outputs. False when the data host claims an impossible bar count.
  bool Calculate();

  // Gives the bar buffers of this object and of its sub-formulas back to their pools, once the
  // outputs have been taken, so that a chart holds none between two runs. Bars() is then empty
  // until the next SetData.
  void ReleaseData();

  // Adds to what this run's loops have done; past m_maxLoopWork the run breaks off.
  void CountLoopWork(uint64_t work) {
    m_loopWork += work;
    if (m_loopWork > m_maxLoopWork) throw LoopLimitReached();
  }

  // The host's system colour; 0 without a host.
  uint32_t HostQuery(int index) const;

  std::span<const tag_HISDAT> Bars() const;

  // Of a series with `count` cells: the current bar alone, or all of them.
  BarRange BarsToCompute(int count) const {
    const bool oneBar = m_curBar != kAllBars && count >= m_barCount;
    return oneBar ? BarRange(m_curBar, m_curBar + 1) : BarRange(0, count);
  }

  // For the editor (formular_editor.cpp)

  // Parses as far as it can, without the compiler's checks, to classify the words.
  void ParseQuiet();

  // Replaces the words from the one at offset `from` on with those up to offset `to`.
  void RelexRange(int from, int to);

  // The first word that ends at or after the offset, or -1.
  int FindWordAtPos(int pos) const;
  bool GetNextWordItem(_worditem& item, int& index) const;

  // Gives an identifier the class that the last parse suggests.
  void ClassifyName(_worditem& item) const;

  // The TokenKind, as a number, of the token that starts at `pos`, or else of the name; or -1.
  int GetWordClass(std::string_view name, int pos) const;

  // Reads the text, once lexed, as the header of one user function and nothing more: FUNCTION, the
  // name, its parameter list, END_FUNCTION. A list that is opened must be closed. The function is
  // entered into the formula, which should hold none yet; null with the reason in m_error.
  const qxfunction* ParseFunctionDecl();

  // The routines of the operators (operators.cpp) and of the built-ins (builtins/)

  void ApplyOperator(_qxresult& result, const FuncArgs& args);

  // assignment.cpp
  void Func_ASSIGN(_qxresult& result, const FuncArgs& args);
  // As ASSIGN over all bars, when the value is a series of a cell for each bar that nothing reads
  // afterwards: the variable takes its cells over instead of copying them.
  void AssignTakingCells(_qxresult& variable, _qxresult& value);
  void Func_GETARRAYITEM(_qxresult& result, const FuncArgs& args);
  void Func_SETARRAYITEM(_qxresult& result, const FuncArgs& args);

  // averages.cpp
  void Func_MA(_qxresult& result, const FuncArgs& args);
  void Func_EMA(_qxresult& result, const FuncArgs& args);
  // Two full calls of EMA or SMA, with one length or pair of weights each, in one pass over the
  // bars, so that their chains of divisions overlap; false, with nothing done, for any other pair.
  bool RecurseTogether(_qxresult& first, const FuncArgs& firstArgs, _qxresult& second,
                       const FuncArgs& secondArgs);
  // As RecurseTogether, where the follower's input is the lead's result (`followerArgs[0]` is
  // `lead`), which it reads bar by bar as the lead writes it.
  bool RecurseFollowed(_qxresult& lead, const FuncArgs& leadArgs, _qxresult& follower,
                       const FuncArgs& followerArgs);
  // Two side by side, and a follower whose input is `bridge` (+, - or *) of their results, which
  // the operator will compute again; the follower's first argument is not read.
  bool RecurseTogetherFollowed(_qxresult& first, const FuncArgs& firstArgs, _qxresult& second,
                               const FuncArgs& secondArgs, Id bridge, _qxresult& follower,
                               const FuncArgs& followerArgs);
  void Func_MEMA(_qxresult& result, const FuncArgs& args);
  void Func_SMA(_qxresult& result, const FuncArgs& args);
  void Func_DMA(_qxresult& result, const FuncArgs& args);
  void Func_WMA(_qxresult& result, const FuncArgs& args);

  // bar_data.cpp
  void Func_HISDATA(_qxresult& result, const FuncArgs& args);
  void FillPlainFields(_qxresult& result, size_t field);
  void Func_INDEXDATA(_qxresult& result, const FuncArgs& args);
  void Func_DATACOUNT(_qxresult& result, const FuncArgs& args);
  void Func_VISBARCOUNT(_qxresult& result, const FuncArgs& args);

  // colors.cpp
  void Func_COLOR(_qxresult& result, const FuncArgs& args);

  // extremes.cpp
  void Func_HHV(_qxresult& result, const FuncArgs& args);
  void Func_LLV(_qxresult& result, const FuncArgs& args);
  void Func_HHVBARS(_qxresult& result, const FuncArgs& args);
  void Func_LLVBARS(_qxresult& result, const FuncArgs& args);

  // logic.cpp
  void Func_ALL(_qxresult& result, const FuncArgs& args);
  void Func_ANY(_qxresult& result, const FuncArgs& args);
  void Func_BETWEEN(_qxresult& result, const FuncArgs& args);
  void Func_RANGE(_qxresult& result, const FuncArgs& args);
  void Func_NOT(_qxresult& result, const FuncArgs& args);
  void Func_IF(_qxresult& result, const FuncArgs& args);
  void Func_IFS(_qxresult& result, const FuncArgs& args);

  // crossings.cpp
  void Func_CROSS(_qxresult& result, const FuncArgs& args);
  void Func_LONGCROSS(_qxresult& result, const FuncArgs& args);
  void Func_LASTCROSS(_qxresult& result, const FuncArgs& args);

  // counters.cpp
  void Func_COUNT(_qxresult& result, const FuncArgs& args);
  void Func_BARSCOUNT(_qxresult& result, const FuncArgs& args);
  void Func_BARSLAST(_qxresult& result, const FuncArgs& args);
  void Func_BARSSINCE(_qxresult& result, const FuncArgs& args);
  void Func_LAST(_qxresult& result, const FuncArgs& args);
  void Func_VALUEWHEN(_qxresult& result, const FuncArgs& args);

  // references.cpp
  void Func_REF(_qxresult& result, const FuncArgs& args);
  void Func_REFX(_qxresult& result, const FuncArgs& args);
  void Func_REFDATE(_qxresult& result, const FuncArgs& args);

  // filters.cpp
  void Func_BACKSET(_qxresult& result, const FuncArgs& args);
  void Func_FILTER(_qxresult& result, const FuncArgs& args);
  void Func_FILTERX(_qxresult& result, const FuncArgs& args);
  void Func_TFILTER(_qxresult& result, const FuncArgs& args);
  void Func_ALTFILTER(_qxresult& result, const FuncArgs& args);

  // sums.cpp
  void Func_SUM(_qxresult& result, const FuncArgs& args);
  void Func_SUMBARS(_qxresult& result, const FuncArgs& args);

  // drawing.cpp
  void Func_DRAWTEXT(_qxresult& result, const FuncArgs& args);
  void Func_DRAWBARLINE(_qxresult& result, const FuncArgs& args);
  void Func_DRAWBKBMP(_qxresult& result, const FuncArgs& args);
  void Func_DRAWBMP(_qxresult& result, const FuncArgs& args);
  void Func_DRAWGBK(_qxresult& result, const FuncArgs& args);
  void Func_DRAWICON(_qxresult& result, const FuncArgs& args);
  void Func_DRAWKLINE(_qxresult& result, const FuncArgs& args);
  void Func_DRAWKLINEEX(_qxresult& result, const FuncArgs& args);
  void Func_DRAWLINE(_qxresult& result, const FuncArgs& args);
  void Func_DRAWNUMBER(_qxresult& result, const FuncArgs& args);
  void Func_DRAWSL(_qxresult& result, const FuncArgs& args);
  void Func_FILLRGN(_qxresult& result, const FuncArgs& args);
  void Func_FILLRGN2(_qxresult& result, const FuncArgs& args);
  void Func_PARTLINE(_qxresult& result, const FuncArgs& args);
  void Func_PARTLINE2(_qxresult& result, const FuncArgs& args);
  void Func_POLYLINE(_qxresult& result, const FuncArgs& args);
  void Func_STICKLINE(_qxresult& result, const FuncArgs& args);
  void Func_VERTLINE(_qxresult& result, const FuncArgs& args);
  void Func_TEXTOUT(_qxresult& result, const FuncArgs& args);
  void Func_DRAWRGNGBK(_qxresult& result, const FuncArgs& args);

  // statistics.cpp
  void Func_AVEDEV(_qxresult& result, const FuncArgs& args);
  void Func_DEVSQ(_qxresult& result, const FuncArgs& args);
  void Func_FORCAST(_qxresult& result, const FuncArgs& args);
  void Func_STD(_qxresult& result, const FuncArgs& args);
  void Func_STDDEV(_qxresult& result, const FuncArgs& args);
  void Func_STDP(_qxresult& result, const FuncArgs& args);
  void Func_VAR(_qxresult& result, const FuncArgs& args);
  void Func_VARP(_qxresult& result, const FuncArgs& args);
  void Func_COVAR(_qxresult& result, const FuncArgs& args);
  void Func_RELATE(_qxresult& result, const FuncArgs& args);
  void Func_BETA(_qxresult& result, const FuncArgs& args);
  void Func_BETAEX(_qxresult& result, const FuncArgs& args);

  // math.cpp
  void Func_MATH(_qxresult& result, const FuncArgs& args);

  // trend.cpp
  void Func_SAR(_qxresult& result, const FuncArgs& args);
  void Func_SARTURN(_qxresult& result, const FuncArgs& args);
  void Func_SAR_VESK(_qxresult& result, const FuncArgs& args);
  void Func_ZIG(_qxresult& result, const FuncArgs& args);
  void Func_PEAKTROUGH(_qxresult& result, const FuncArgs& args);

  // cost.cpp
  void Func_COST(_qxresult& result, const FuncArgs& args);
  // Applies one bar to the distribution, one cell a bucket of `width` from `lowest` up, and gives
  // its new total. `highest` is not used.
  double UpdateChipDistribution(std::span<double> distribution, int bar, double lowest,
                                double highest, double width);

  // dates.cpp
  void Func_CURRENTDATETIME(_qxresult& result, const FuncArgs& args);
  void Func_BARINFO(_qxresult& result, const FuncArgs& args);
  void Func_DATEPART(_qxresult& result, const FuncArgs& args);
  void Func_TIMETOT0(_qxresult& result, const FuncArgs& args);
  void Func_T0TOTIME(_qxresult& result, const FuncArgs& args);
  void Func_DATEDIFF(_qxresult& result, const FuncArgs& args);
  void Func_PREVNEXTDATE(_qxresult& result, const FuncArgs& args);
  void Func_LUNARDATE(_qxresult& result, const FuncArgs& args);

  // strings.cpp
  void Func_LOWERSTR(_qxresult& result, const FuncArgs& args);
  void Func_UPPERSTR(_qxresult& result, const FuncArgs& args);
  void Func_TRIM(_qxresult& result, const FuncArgs& args);
  void Func_LTRIM(_qxresult& result, const FuncArgs& args);
  void Func_RTRIM(_qxresult& result, const FuncArgs& args);
  void Func_STRCMP(_qxresult& result, const FuncArgs& args);
  void Func_STRFIND(_qxresult& result, const FuncArgs& args);
  void Func_LIKE(_qxresult& result, const FuncArgs& args);
  void Func_STRLEN(_qxresult& result, const FuncArgs& args);
  void Func_STRTONUM(_qxresult& result, const FuncArgs& args);
  void Func_NUMTOSTR(_qxresult& result, const FuncArgs& args);
  static int MatchLike(const char* text, const char* pattern);

  // quotes.cpp: the host's snapshot of a security, and its fund flow. Each reader gives 1 when it
  // set a value.
  void Func_DYNAINFO(_qxresult& result, const FuncArgs& args);
  void Func_DYNAINFO2(_qxresult& result, const FuncArgs& args);
  void Func_FINANCE(_qxresult& result, const FuncArgs& args);
  void Func_FINANCE2(_qxresult& result, const FuncArgs& args);
  void Func_CAPITAL(_qxresult& result, const FuncArgs& args);
  void Func_BONDSINFO(_qxresult& result, const FuncArgs& args);
  void Func_BONDSINFO2(_qxresult& result, const FuncArgs& args);
  void Func_CONVERFACTOR(_qxresult& result, const FuncArgs& args);
  void Func_CONVERFACTOR2(_qxresult& result, const FuncArgs& args);
  void Func_FLZJ(_qxresult& result, const FuncArgs& args);
  void Func_ZLJZ(_qxresult& result, const FuncArgs& args);
  void Func_ZLJZ2(_qxresult& result, const FuncArgs& args);
  int GetDynaInfoField(uint16_t market, const char* code, int n, _qxresult& result);
  int GetFinanceField(uint16_t market, const char* code, int n, _qxresult& result);
  int GetBondInfo(uint16_t market, const char* code, int n, _qxresult& result);

  // currency.cpp
  void Func_FXCONVERT(_qxresult& result, const FuncArgs& args);
  void Func_KGTOUNIT(_qxresult& result, const FuncArgs& args);

  // market_info.cpp
  void Func_GETINFO(_qxresult& result, const FuncArgs& args);
  void Func_MARKETINFO(_qxresult& result, const FuncArgs& args);
  void Func_OPTIONINFO(_qxresult& result, const FuncArgs& args);
  void Func_OPTIONINFO2(_qxresult& result, const FuncArgs& args);
  void Func_OPTIONLIST(_qxresult& result, const FuncArgs& args);
  void Func_LISTSIZE(_qxresult& result, const FuncArgs& args);
  int GetOptionInfoField(uint16_t market, const char* code, int n, _qxresult& result);

  // other_securities.cpp
  void Func_STKDATA(_qxresult& result, const FuncArgs& args);
  void Func_STKINDI(_qxresult& result, const FuncArgs& args);
  void Func_STKCALC(_qxresult& result, const FuncArgs& args);

  // options.cpp
  void Func_VOLATILITY(_qxresult& result, const FuncArgs& args);
  void Func_IMPLIEDVOLATILITY(_qxresult& result, const FuncArgs& args);
  void Func_OPTIONGREEKVALUE(_qxresult& result, const FuncArgs& args);

  // trading.cpp
  void Func_TRADE(_qxresult& result, const FuncArgs& args);

  // remote.cpp
  void Func_REMOTETACTICS(_qxresult& result, const FuncArgs& args);

  // calls.cpp: functions that users added, and the message box
  void CallCustFunc(_qxresult& result, const FuncArgs& args);
  void CallDllFunc(_qxresult& result, const FuncArgs& args);
  void Func_MESSAGEBOX(_qxresult& result, const FuncArgs& args);

  // What the compiler checks of calls that reach beyond the formula (reference_check.cpp). The
  // arguments are token indexes; false after SetError.
  bool CheckRefCall(Id id, int open, int close);
  // False when the table is full.
  bool AddRefData(uint16_t market, std::string_view code, uint16_t period);

  // State shared by the compiler, the program tree and the built-ins

  // First, so that it outlives every series.
  ValuePool m_valuePool;

  // The formula.
  tag_INDEXINFO m_indexInfo = {};
  std::string m_source;
  std::vector<_worditem> m_words;
  std::vector<_qxword> m_tokens;  // emptied by a compilation
  Diagnosis m_error;
  Diagnosis m_warning;

  // The program.
  // Of the function table that the last compilation, failed or not, read.
  uint64_t m_tableGeneration = 0;
  std::unique_ptr<qxfunction> m_pMain;
  std::map<std::string, std::unique_ptr<qxfunction>, std::less<>> m_functions;
  std::vector<CaclOutPut> m_outputs;
  std::vector<VariableMap*> m_scopes;  // of the functions being parsed or run; innermost last
  bool m_bUsesVisBars = false;
  // The compiled program calls the host, a plug-in, the remote client or another formula, any of
  // which might change the host's bars while it runs.
  bool m_bCallsOut = false;
  // Nodes and variables keep one history each, which a loop or a second assignment overwrites.
  bool m_bRecomputesAll = false;

  // The data.
  uint16_t m_market = 0;
  std::string m_code;
  uint32_t m_codeExtra = 0;
  uint16_t m_period = kPeriodDay;
  CDataHost* m_pDataHost = nullptr;
  CTradeHost* m_pTradeHost = nullptr;
  void* m_pHostContext = nullptr;
  HWND__* m_hWnd = nullptr;
  int m_barCount = 0;
  int m_visBarCount = 0;
  int m_firstVisBar = 0;
  std::array<_qxvalue, kMaxParams> m_params;

  // The run.
  uint64_t m_runNumber = 0;
  bool m_bIncremental = false;  // nothing but the last bar differs from the previous run
  int m_curBar = kAllBars;
  EndState m_endState = EndState::kNormal;
  _qxresult m_returnValue;
  bool m_bAutoFilter = false;
  expression::SharedCalls m_sharedCalls;  // of the compiled main program
  int m_callNesting = 0;
  bool m_bInLoop = false;  // a FOR or a WHILE is running, in this program or in a call within it
  uint64_t m_loopWork = 0;
  uint64_t m_maxLoopWork = kMaxLoopWork;  // tests lower it, to reach it quickly
  // A call went too deep: every call ends without a value until the main program's next statement.
  bool m_bCallsCutOff = false;
  std::map<Id, CacheResult> m_cache;
  // A word that acts on the world (an order, a message box) acts only while this holds: in the
  // pass that gives the last bar its final values.
  bool m_bActsNow = true;

  // Beyond the formula. Requests of one run are kept until the next run starts.
  struct RefIndiInfo;          // other_securities.cpp
  struct RemoteTacitcsResult;  // remote.cpp
  std::vector<std::shared_ptr<RefIndiInfo>> m_refIndis;
  // What STKINDI computes, kept across runs with the record that each was compiled from.
  struct SubFormula {
    tag_INDEXINFO source;
    std::unique_ptr<CFormular> formula;
  };
  std::vector<SubFormula> m_subFormulas;
  std::vector<std::shared_ptr<RemoteTacitcsResult>> m_remoteResults;
  RemoteClientLibrary m_remoteLibrary;
  void* m_hRemoteClient = nullptr;

 private:
  bool CompileTokens();
  bool CheckOutputs();
  void WriteOutputNames();

  bool FetchBars();
  void FetchVisibleRange();
  void ClearRunState();
  void CollectOutputs(bool wasFiltered);

  // The count that the host reports for the bars it put into `buffer`; 0 when it has none.
  int RequestBars(uint16_t market, const char* code, uint16_t period, const WorkBuffer& buffer);

  // One bar of the market's index for each own bar; none without a host or a buffer.
  WorkBuffer LoadRefIndexData(uint16_t market);

  bool IsVariable(std::string_view name) const;

  QXRawData m_rawData;
  // The host's own bars, for the length of a run whose program calls out to nobody (SetData).
  const tag_HISDAT* m_hostBars = nullptr;

  // Which bars the previous run had.
  int m_previousBarCount = 0;
  uint64_t m_previousFirstBarTime = 0;
};

// The random source of RAND is seeded at the start of every run, as if then: the seed waits for the
// first number drawn after it, so that a run that draws none costs nothing. Like the C library's
// source on Windows, the seed is the thread's own.
void SeedRandomSource(unsigned seed);
int DrawRandom();

// Makes a function's variables the innermost scope for as long as it lives.
class ScopeGuard {
 public:
  ScopeGuard(CFormular& f, VariableMap& variables) : m_scopes(f.m_scopes) {
    m_scopes.push_back(&variables);
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { m_scopes.pop_back(); }

 private:
  std::vector<VariableMap*>& m_scopes;
};

}  // namespace tovmir
