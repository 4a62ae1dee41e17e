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
};

// The work buffers of one calculation.
struct QXRawData {
  WorkBuffer bars;
  WorkBuffer indexBars;  // aligned to the bars; loaded on first use
};

// One thread at a time uses it. Its members throw nothing but std::bad_alloc; call Forget then.
class CFormular {
 public:
  explicit CFormular(const tag_INDEXINFO* rec = nullptr, const char* text = nullptr);
  CFormular(const CFormular&) = delete;
  CFormular& operator=(const CFormular&) = delete;
  virtual ~CFormular() = default;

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

  // The routines of the operators (operators.cpp) and of the built-ins (builtins/)

  void ApplyOperator(_qxresult& result, const FuncArgs& args);

  // assignment.cpp
  void Func_ASSIGN(_qxresult& result, const FuncArgs& args);
  void Func_GETARRAYITEM(_qxresult& result, const FuncArgs& args);
  void Func_SETARRAYITEM(_qxresult& result, const FuncArgs& args);

  // averages.cpp
  void Func_MA(_qxresult& result, const FuncArgs& args);
  void Func_EMA(_qxresult& result, const FuncArgs& args);
  void Func_MEMA(_qxresult& result, const FuncArgs& args);
  void Func_SMA(_qxresult& result, const FuncArgs& args);
  void Func_DMA(_qxresult& result, const FuncArgs& args);
  void Func_WMA(_qxresult& result, const FuncArgs& args);

  // bar_data.cpp
  void Func_HISDATA(_qxresult& result, const FuncArgs& args);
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

  // references.cpp
  void Func_REF(_qxresult& result, const FuncArgs& args);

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
  std::unique_ptr<qxfunction> m_pMain;
  std::map<std::string, std::unique_ptr<qxfunction>, std::less<>> m_functions;
  std::vector<CaclOutPut> m_outputs;
  std::vector<VariableMap*> m_scopes;  // of the functions being parsed or run; innermost last
  bool m_bUsesVisBars = false;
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
  int m_callNesting = 0;
  // A call went too deep: every call ends without a value until the main program's next statement.
  bool m_bCallsCutOff = false;
  std::map<Id, CacheResult> m_cache;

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

  // Which bars the previous run had.
  int m_previousBarCount = 0;
  uint64_t m_previousFirstBarTime = 0;
};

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
