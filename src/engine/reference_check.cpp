// What the compiler checks of calls that reach beyond the formula: the names they take must be
// constants, what those name must exist, and every other security they read is entered in the
// record's reference table, so that the host can provide its data.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/formular.h"
#include "engine/index_record.h"
#include "engine/periods.h"
#include "engine/text.h"

namespace tovmir {
namespace {

// A reference made here knows a security by its code alone; its period may be the formula's own.
constexpr uint16_t kAnyMarket = 0xFFFF;
constexpr uint16_t kOwnPeriod = 0xFFFF;
// Of a security's code, a reference keeps this many bytes.
constexpr size_t kMaxRefCodeLength = 16;

constexpr const wchar_t* kCodeNotText = L"引用品种代码请填入字符串！";

// One argument of the call, between two of its separators.
struct Argument {
  int first = 0;            // its first token; for an empty argument, the separator after it
  bool isConstant = false;  // a single constant token
};

class RefCallCheck {
 public:
  RefCallCheck(CFormular& f, int open, int close);

  bool Run(Id id);

 private:
  bool CheckCodeAt(size_t index);
  bool CheckIndicator();
  bool CheckData();
  bool CheckScript();
  bool CompileScript(const Argument& script);
  bool CheckConversion();

  // False after the error: a code given as a constant must be text.
  bool IsCodeText(const Argument& code) const;
  // Enters a non-empty code, upper-cased, with no market.
  bool AddCode(std::string_view code, uint16_t period) const;
  bool Add(uint16_t market, std::string_view code, uint16_t period) const;

  const _qxword& Token(int at) const { return m_formula.m_tokens[at]; }
  std::string_view Text(const Argument& arg) const;
  uint16_t PeriodOf(const Argument& arg) const;
  bool Fail(const Argument& arg, const wchar_t* message,
            std::initializer_list<std::string_view> subjects = {}) const;

  CFormular& m_formula;
  const int m_open;
  std::vector<Argument> m_args;
};

RefCallCheck::RefCallCheck(CFormular& f, int open, int close) : m_formula(f), m_open(open) {
  const int tokenCount = static_cast<int>(f.m_tokens.size());
  if (open < 0 || close >= tokenCount || close - open < 2) return;
  int start = open + 1;
  int depth = 0;
  for (int at = start; at <= close; ++at) {
    const Id id = Token(at).id();
    if (at == close || (depth == 0 && id == Id::kComma)) {
      m_args.push_back({start, at - start == 1 && Token(start).kind == TokenKind::kConstant});
      start = at + 1;
    } else {
      depth += IsOpening(id) - IsClosing(id);
    }
  }
}

// The parser has checked the argument counts; an argument that a call lacks is not checked.
bool RefCallCheck::Run(Id id) {
  switch (id) {
    case Id::kDynaInfo2:
      return CheckCodeAt(1);
    case Id::kZljz2:
      return CheckCodeAt(0);
    case Id::kVolatility:
      return m_args.size() != 2 || CheckCodeAt(1);
    case Id::kStkIndi:
      return CheckIndicator();
    case Id::kStkData:
      return CheckData();
    case Id::kStkCalc:
      return CheckScript();
    case Id::kFxToRmb:
    case Id::kRmbToFx:
    case Id::kFxToFx:
    case Id::kFxToUsd:
      return CheckConversion();
    default:  // the other securities' finance, bond and option data take any code
      return true;
  }
}

// A code that is no constant is known only at run time, and adds nothing.
bool RefCallCheck::CheckCodeAt(size_t index) {
  if (index >= m_args.size() || !m_args[index].isConstant) return true;
  return IsCodeText(m_args[index]) && AddCode(Text(m_args[index]), kOwnPeriod);
}

// STKINDI(code, period, "indicator[.line]", parameters ...)
bool RefCallCheck::CheckIndicator() {
  if (m_args.size() < 3) return true;
  const Argument& named = m_args[2];
  if (!named.isConstant) return Fail(named, L"引用指标名称必须为常量！");

  const std::string text = UpperCase(Text(named));
  const size_t dot = FindChar(text, ".");
  const std::string_view name = std::string_view(text).substr(0, dot);
  const StoreLink* const store = GetStoreLink();
  const tag_INDEXINFO* const rec = store ? store->FindIndex(name) : nullptr;
  if (!rec) return Fail(named, L"被引用的指标 %s 不存在！", {name});
  if (dot != std::string::npos) {
    const std::string_view line = std::string_view(text).substr(dot + 1);
    if (!FindOutputLine(*rec, line)) return Fail(named, L"指标 %s 无输出线 %s！", {name, line});
  }

  if (m_args[0].isConstant && m_args[1].isConstant) {
    if (!IsCodeText(m_args[0])) return false;
    // On the formula's own security, the host must provide what the indicator needs.
    if (Text(m_args[0]).empty()) m_formula.m_indexInfo.dataNeeds |= rec->dataNeeds;
    if (!AddCode(Text(m_args[0]), PeriodOf(m_args[1]))) return false;
  }
  // The indicator's copy of what it read when it was compiled last.
  const int count = std::min<int>(rec->referenceCount, kMaxReferences);
  for (int i = 0; i < count; ++i) {
    const tag_INDEXREF& reference = rec->references[i];
    if (!Add(reference.market, FieldText(reference.code), reference.period)) return false;
  }
  return true;
}

// STKDATA(code, period, "bar data name"), which the reference "code$name" stands for too.
bool RefCallCheck::CheckData() {
  if (m_args.size() < 3) return true;
  const Argument& field = m_args[2];
  if (!field.isConstant) return Fail(field, L"引用数据名称必须为常量！");
  const std::string name = UpperCase(Text(field));
  const Id id = FindFunction(name);
  if (id == Id::kNone || GetFuncData(id).kind != FuncKind::kBarData) {
    return Fail(field, L"不存在 %s 数据引用", {name});
  }
  if (!m_args[0].isConstant) return true;
  return IsCodeText(m_args[0]) && AddCode(Text(m_args[0]), PeriodOf(m_args[1]));
}

// STKCALC(code, period, "script")
bool RefCallCheck::CheckScript() {
  if (m_args.size() < 3) return true;
  const Argument& script = m_args[2];
  if (!script.isConstant) return Fail(script, L"跨合约周期计算脚本必须为常量！");
  if (!CompileScript(script)) return false;
  if (!m_args[0].isConstant || !m_args[1].isConstant) return true;
  return IsCodeText(m_args[0]) && AddCode(Text(m_args[0]), PeriodOf(m_args[1]));
}

// The script is compiled as a formula of its own that knows this formula's parameters. Its first
// error is reported where it stands inside the quotes.
bool RefCallCheck::CompileScript(const Argument& script) {
  const std::string_view text = Text(script);
  tag_INDEXINFO rec = {};
  rec.formula = text.data();
  rec.formulaLength = static_cast<uint16_t>(std::min<size_t>(text.size(), kMaxTextLength));
  rec.paramCount = m_formula.m_indexInfo.paramCount;
  std::ranges::copy(m_formula.m_indexInfo.params, rec.params);

  const auto formula = std::make_unique<CFormular>(&rec);
  if (formula->Compile()) return true;
  const Diagnosis& inner = formula->m_error;
  const int start = m_formula.m_words[Token(script.first).word].start;
  m_formula.SetError(start + 1 + inner.pos, inner.text, inner.length);
  return false;
}

// FXTORMB, RMBTOFX, FXTOFX, FXTOUSD: the currencies and the amount are known when compiling.
bool RefCallCheck::CheckConversion() {
  const auto variable = std::ranges::find(m_args, false, &Argument::isConstant);
  return variable == m_args.end() || Fail(*variable, L"汇率转换函数参数必须为常量！");
}

bool RefCallCheck::IsCodeText(const Argument& code) const {
  return Token(code.first).value.IsText() || Fail(code, kCodeNotText);
}

bool RefCallCheck::AddCode(std::string_view code, uint16_t period) const {
  return code.empty() || Add(kAnyMarket, UpperCase(code), period);
}

bool RefCallCheck::Add(uint16_t market, std::string_view code, uint16_t period) const {
  if (m_formula.AddRefData(market, code, period)) return true;
  const int start = m_formula.m_words[Token(m_open).word].start;
  m_formula.SetError(
      start + 1, FormatText(L"跨品种引用超过最大数%d限制", {std::to_string(kMaxReferences)}), 0);
  return false;
}

std::string_view RefCallCheck::Text(const Argument& arg) const {
  return arg.isConstant ? Token(arg.first).value.ToString() : "";
}

// The period that the argument's first token names. A period that only the run knows (a variable
// or a parameter) is entered as the formula's own.
uint16_t RefCallCheck::PeriodOf(const Argument& arg) const {
  const _qxword& token = Token(arg.first);
  if (token.kind != TokenKind::kConstant) return kOwnPeriod;
  return HostPeriodOf(token.value.ToInt(), kOwnPeriod);
}

bool RefCallCheck::Fail(const Argument& arg, const wchar_t* message,
                        std::initializer_list<std::string_view> subjects) const {
  const _worditem& word = m_formula.m_words[Token(arg.first).word];
  m_formula.SetError(word.start + 1, FormatText(message, subjects),
                     static_cast<int>(word.text.size()));
  return false;
}

}  // namespace

bool CFormular::CheckRefCall(Id id, int open, int close) {
  return RefCallCheck(*this, open, close).Run(id);
}

// A code is compared as the entry keeps it, so that a long code is entered once.
bool CFormular::AddRefData(uint16_t market, std::string_view code, uint16_t period) {
  code = CutText(code.substr(0, code.find('\0')), kMaxRefCodeLength);
  tag_INDEXREF* const entries = m_indexInfo.references;
  const int count = std::min<int>(m_indexInfo.referenceCount, kMaxReferences);
  const auto isSame = [&](const tag_INDEXREF& entry) {
    return entry.market == market && entry.period == period && FieldText(entry.code) == code;
  };
  if (std::any_of(entries, entries + count, isSame)) return true;
  if (count == kMaxReferences) return false;

  tag_INDEXREF& entry = entries[count];
  entry.market = market;
  SetField(entry.code, code);
  entry.period = period;
  m_indexInfo.referenceCount = static_cast<uint8_t>(count + 1);
  return true;
}

}  // namespace tovmir
