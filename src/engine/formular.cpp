// The formula object's record, and the course of a compilation.
#include "engine/formular.h"

#include <algorithm>

#include "engine/statement_parser.h"
#include "engine/text.h"

namespace tovmir {

// The handle stays null when the store offers no remote library, or one without a create routine;
// the destructor tests the handle, so destroy runs only after a successful create.
CFormular::CFormular(const tag_INDEXINFO* rec, const char* text) {
  SetIndex(rec, text);
  const StoreLink* const store = GetStoreLink();
  if (store) m_remoteLibrary = store->RemoteClient();
  if (m_remoteLibrary.create) m_hRemoteClient = m_remoteLibrary.create(0, 0);
}

CFormular::~CFormular() {
  ClearCompiled();
  if (m_hRemoteClient) m_remoteLibrary.destroy(m_hRemoteClient);
}

void CFormular::SetIndex(const tag_INDEXINFO* rec, const char* text) {
  m_indexInfo = rec ? *rec : tag_INDEXINFO{};
  // Read after the record has been replaced, so without `text` the source comes from the new
  // record. The compiled program is left as it was until ClearCompiled or Compile.
  m_source = TextOrEmpty(text ? text : m_indexInfo.formula);
}

// Only pointers are copied: the blocks still belong to the owner of `rec` and must outlive their
// use here. The counts and flags that Compile found stay in this copy.
void CFormular::ShareBlocks(const tag_INDEXINFO& rec) {
  m_indexInfo.formula = rec.formula;
  m_indexInfo.wizard = rec.wizard;
  m_indexInfo.comment = rec.comment;
  m_indexInfo.outputNames = rec.outputNames;
  m_indexInfo.paraSet = rec.paraSet;
  WriteOutputNames();
}

bool CFormular::Lex() {
  m_words.clear();
  m_tokens.clear();
  m_error = m_warning = Diagnosis();
  Lexer::Lex(m_source, m_indexInfo, m_words, m_tokens, m_error);
  return m_error.pos == 0;
}

bool CFormular::Compile() {
  ClearCompiled();
  // Noted before anything can fail, so that a failed compilation also tells which function table
  // it read.
  m_tableGeneration = g_funcTableGeneration;
  if (!Lex() || !CompileTokens() || !CheckOutputs()) {
    ClearCompiled();
    return false;
  }
  // The field is one byte: 300 lines are recorded as 255, while m_outputs keeps all 300.
  m_indexInfo.outputCount = static_cast<uint8_t>(std::min<size_t>(m_outputs.size(), UINT8_MAX));
  WriteOutputNames();
  m_indexInfo.flags &= ~kFlagCompileError;
  // The tree's nodes hold copies of their tokens, so the program runs without this list.
  m_tokens.clear();
  return true;
}

bool CFormular::CompileTokens() {
  // Binding a call only ever raises this flag, so it must start false here, after ClearCompiled
  // has set it.
  m_bCallsOut = false;  // the compiler sets it for each call that may
  if (m_tokens.empty()) {
    SetError(1, FormatText(L"公式表达式不能为空！"), 0);
    return false;
  }
  m_indexInfo.dataNeeds = 0;
  m_indexInfo.visibleRange = 0;
  m_indexInfo.referenceCount = 0;
  m_indexInfo.outputCount = 0;
  return StatementParser(*this, ParseMode::kChecking).ParseMain();
}

bool CFormular::CheckOutputs() {
  const bool isTradingSystem = m_indexInfo.type == kTypeTradingSystem;
  if (m_outputs.empty() && !isTradingSystem) {
    SetError(1, FormatText(L"指标至少需要一个输出结果！"), 0);
    return false;
  }
  for (const CaclOutPut& output : m_outputs) {
    const std::string_view name = FieldText(output.line.name);
    if (isTradingSystem && !output.IsSignal()) {
      // sourcePos counts from 0 and error positions from 1, where 0 means no error.
      SetError(output.sourcePos + 1, FormatText(L"交易系统指标公式只能输出交易信号！"),
               static_cast<int>(name.size()));
      return false;
    }
    if (name.starts_with('#') && output.compiledDrawType == kDrawPlain) {
      // A warning does not stop the loop or the compilation, and only the first one is kept.
      SetWarning(output.sourcePos + 1, FormatText(L"有未命名的输出，是否赋值号书写错误？"), 0);
    }
  }
  return true;
}

void CFormular::WriteOutputNames() {
  for (size_t i = 0; i < m_outputs.size(); ++i) {
    const std::string_view name = FieldText(m_outputs[i].line.name);
    // The record itself has room for the first kInlineOutputNames names only; the shared buffer,
    // if there is one, takes them all.
    if (i < kInlineOutputNames) SetField(m_indexInfo.firstOutputNames[i], name);
    // The buffer is shared with a record that other threads may be reading: no needless writes.
    OutputName* const buffer = m_indexInfo.outputNames;
    if (buffer && FieldText(buffer[i]) != name) SetField(buffer[i], name);
  }
}

// Leaves m_error and m_source alone, so Compile can call it on failure and still report the
// reason.
void CFormular::ClearCompiled() {
  m_tokens.clear();
  // These entries are bare pointers to nodes of the main program, so they go before the nodes do.
  m_sharedCalls.clear();
  m_pMain.reset();
  m_functions.clear();
  m_outputs.clear();
  m_bUsesVisBars = m_bRecomputesAll = m_bAutoFilter = m_bIncremental = false;
  m_bCallsOut = true;  // until a compilation finds otherwise
  m_endState = EndState::kNormal;
  m_returnValue.SetNull();
  m_params.fill(_qxvalue());
  m_subFormulas.clear();
}

void CFormular::Forget() noexcept {
  ClearCompiled();
  SetIndex(nullptr, nullptr);
}

// An inner name hides an outer one. The tree stores the address of the value found, so the entry
// must stay in place as long as the program does.
LocalValue* CFormular::FindVariable(std::string_view name) {
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    if (const auto found = (*scope)->find(name); found != (*scope)->end()) return &found->second;
  }
  return nullptr;
}

const qxfunction* CFormular::FindLocalFunction(std::string_view name) const {
  const auto found = m_functions.find(name);
  return found == m_functions.end() ? nullptr : found->second.get();
}

}  // namespace tovmir
