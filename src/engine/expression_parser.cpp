/*
 * Turns the tokens m_first to m_last of one statement into an expression, and records in the
 * formula what the statement adds: an output line, a variable, data needs. A first scan checks the
 * brackets and finds ":" and ":=", which decides whether the statement gets an output line. One
 * pass then takes token after token, each Take method checking its token against the one before it
 * and moving m_at on when it uses several. Modifiers after a top-level comma style the output line
 * and are not passed on. The target is declared last, so that its own statement can still tell a
 * first assignment from a later one.
 */
#include "engine/expression_parser.h"

#include <algorithm>

#include "engine/attributes.h"

namespace tovmir {
namespace {

constexpr const wchar_t* kUnbalanced = L"语法错误，括号缺少匹配符";
constexpr const wchar_t* kOperandMissing = L"语法错误，缺少运算参数";
constexpr const wchar_t* kOperatorMissing = L"语法错误，缺少运算符";
constexpr const wchar_t* kNameMissing = L"语法错误，缺少输出名称";
constexpr const wchar_t* kWrongArgCount = L"语法错误，函数参数个数不符";
constexpr const wchar_t* kBadModifier = L"逗号修饰符语法错误";

// The name of an unnamed output and its ":", which the parser puts before the expression.
constexpr int kImpliedTokens = 2;

// Classify turns an identifier into kVariable once it is taken. CheckContext sees a name before
// that and TakeAssignment after it, so both kinds count as names.
bool IsName(TokenKind kind) {
  return kind == TokenKind::kIdentifier || kind == TokenKind::kVariable;
}

bool IsCall(TokenKind kind) {
  return kind == TokenKind::kFunction || kind == TokenKind::kUserFunction;
}

bool IsDeclaration(Id context) { return context == Id::kVariable || context == Id::kGlobal; }

bool ReadsVisibleRange(Id id) {
  return id == Id::kVisBarCount || id == Id::kVisBarPos || id == Id::kVisBarStatus ||
         id == Id::kIsLastVisBar;
}

// Calls that name other securities, indicators, data or currencies, which the compiler checks.
bool ReachesOutside(Id id) {
  switch (id) {
    case Id::kDynaInfo2:
    case Id::kFinance2:
    case Id::kBondsInfo2:
    case Id::kOptionInfo2:
    case Id::kZljz2:
    case Id::kStkIndi:
    case Id::kStkData:
    case Id::kStkCalc:
    case Id::kVolatility:
    case Id::kFxToRmb:
    case Id::kRmbToFx:
    case Id::kFxToFx:
    case Id::kFxToUsd:
      return true;
    default:
      return false;
  }
}

// What the host must provide besides the bars for a call of `id`.
uint32_t DataNeedsOf(Id id) {
  if (id == Id::kFlzj) return kNeedsFundFlow;
  // Relies on the enumerators from kIndexA to kIndexV being contiguous, with no other function
  // between them.
  if (id >= Id::kIndexA && id <= Id::kIndexV) return kNeedsIndexBars;
  if (id == Id::kFinance || id == Id::kCapital) return kNeedsFinance;
  return id == Id::kDynaInfo ? uint32_t{kNeedsQuote} : 0;
}

}  // namespace

// An empty range skips all checks and gives an expression without tokens. On an error the result
// is null.
ExpressionPtr ExpressionParser::Parse() {
  if (m_first <= m_last) {
    // The scan has to come first: FindClosing, CountArguments and the loop in TakeStyleWord look
    // for a closing bracket and depend on there being one.
    if (!CheckContext() || !ScanStructure()) return nullptr;
    // The line must exist before the loop, since modifiers and drawing calls in the statement
    // write to it.
    if (m_context == Id::kNone && !m_hasAssignment && InMain()) AddOutputLine();

    for (m_at = m_first; m_at <= m_last; ++m_at) {
      // Commas inside brackets separate arguments and go to TakeToken. At depth 0 a comma starts a
      // modifier, whose tokens never reach m_accepted.
      const bool isModifier = IdAt(m_at) == Id::kComma && m_depth == 0;
      if (!(isModifier ? TakeModifier() : TakeToken())) return nullptr;
      if (!isModifier) m_accepted.push_back(Token(m_at));
    }
    DeclareTarget();

    // Counted only now because a call of a system function takes its statement's line away again,
    // so a count before the loop could be one too high.
    if (IsChecking() && m_formula.m_outputs.size() > kMaxOutputs) {
      m_formula.SetError(Word(m_first).start + 1,
                         FormatText(L"指标至多输出%d个结果", {std::to_string(kMaxOutputs)}), 0);
      return nullptr;
    }
  }
  return std::make_unique<expression>(m_context, std::move(m_accepted), SelfReference());
}

bool ExpressionParser::CheckContext() {
  const int count = m_last - m_first + 1;
  const bool assigns = Is(m_first + 1, m_last, Id::kColonEquals);
  switch (m_context) {
    case Id::kVariable:
    case Id::kGlobal:
      // A declaration needs a name, ":=" and at least one token of value, hence more than 2
      // tokens. A trading signal is of kind kVariable, not kIdentifier, and so cannot be declared.
      return (KindAt(m_first) == TokenKind::kIdentifier && assigns && count > 2) ||
             Fail(m_first, L"变量声明语法错误");
    case Id::kFor:
      return (IsName(KindAt(m_first)) && (assigns || count == 1)) ||
             Fail(m_first, L"FOR初始化语法错误");
    case Id::kBreak:
    case Id::kContinue:
      if (count > 1) return Fail(m_first, L"跳转语句语法错误");
      return m_inLoop || Fail(m_first, L"跳转语句只能存在于FOR循环体内");
    case Id::kReturn:
      return count == 1 || Fail(m_first, L"RETURN语法错误");
    case Id::kAutoFilter:
      return count == 1 || Fail(m_first, L"AUTOFILTER语法错误");
    default:
      return true;
  }
}

// Sees that the brackets match and hold only what they may, and finds ":" and ":=".
bool ExpressionParser::ScanStructure() {
  std::vector<Id> awaited;  // the closing bracket of each open one
  int indexDepth = 0;
  bool afterComma = false;
  for (int at = m_first; at <= m_last; ++at) {
    if (KindAt(at) != TokenKind::kOperator) continue;
    const Id id = IdAt(at);
    if (IsOpening(id)) {
      awaited.push_back(id == Id::kOpenParen ? Id::kCloseParen : Id::kCloseBracket);
      indexDepth += id == Id::kOpenBracket;
      if (awaited.size() > kMaxNesting) return Fail(at, kInvalidStatement);
    } else if (IsClosing(id)) {
      if (awaited.empty() || awaited.back() != id) return Fail(at, kUnbalanced);
      awaited.pop_back();
      indexDepth -= id == Id::kCloseBracket;
    } else if (awaited.empty()) {
      if (!ScanTopLevel(at, afterComma)) return false;
      // Set after the comma itself was scanned and never cleared: behind the first top-level comma
      // only modifiers may stand, so a later ":" or ":=" is refused.
      afterComma |= id == Id::kComma;
    } else if (IsAssignment(id) || id == Id::kSemicolon || (indexDepth > 0 && id < Id::kAdd)) {
      return Fail(at - 1, kUnbalanced);
    }
  }
  return awaited.empty() || Fail(m_last, kUnbalanced);
}

// Only the place of the sign is judged here. In "A:B:C" both colons pass, and TakeAssignment
// refuses the second because the name before it is not the first token.
bool ExpressionParser::ScanTopLevel(int at, bool afterComma) {
  if (IdAt(at) == Id::kColon) {
    m_hasOutputName = true;
    return (InMain() && !afterComma && m_context == Id::kNone) ||
           Fail(at, L"语法错误，非法输出结果");
  }
  if (IdAt(at) == Id::kColonEquals) {
    m_hasAssignment = true;
    const bool allowed =
        m_context == Id::kNone || m_context == Id::kFor || IsDeclaration(m_context);
    return (allowed && !afterComma) || Fail(at, L"语法错误，非法赋值:=操作");
  }
  return true;
}

void ExpressionParser::AddOutputLine() {
  std::vector<CaclOutPut>& outputs = m_formula.m_outputs;
  CaclOutPut output;
  output.sourcePos = Word(m_first).start;
  if (m_hasOutputName) {
    SetField(output.line.name, Word(m_first).text);
    if (const Id keyword = FindKeyword(Word(m_first).text); IsTradingSignal(keyword)) {
      // The offset from kEnterLong is carried over to the draw types, so both enumerations must
      // list the signals in the same order.
      const int signal = ToNumber(keyword) - ToNumber(Id::kEnterLong);
      output.SetCompiledDrawType(static_cast<uint8_t>(kDrawEnterLong + signal));
    }
  } else {
    // The number is the new line's position counted from 1: after two outputs the name is "#3".
    // The two tokens put in front make the statement read like a named output, and both point to
    // its first word for error messages.
    SetField(output.line.name, '#' + std::to_string(outputs.size() + 1));
    const int word = Token(m_first).word;
    m_accepted = {{TokenKind::kVariable, word, _qxvalue(output.line.name)},
                  _qxword::WithId(TokenKind::kOperator, Id::kColon, word)};
  }

  const auto nameOf = [](const CaclOutPut& line) { return FieldText(line.line.name); };
  // A name that already has a line reuses it. This matters for trading signals, which skip the
  // duplicate check in TakeIdentifier and may be output by several statements. Otherwise the index
  // found is the vector's size, which becomes valid with the push_back. An index also survives the
  // vector's growth, unlike a pointer.
  m_output = std::ranges::find(outputs, nameOf(output), nameOf) - outputs.begin();
  if (m_output == outputs.size()) outputs.push_back(std::move(output));
}

// Whatever a statement assigns is a variable of the function that the statement is in.
void ExpressionParser::DeclareTarget() {
  if (!m_hasAssignment && !m_output) return;
  // The first accepted token is the name in all cases: a written one, the "#n" of an unnamed
  // output, or the variable before an index.
  const auto [entry, isNew] =
      m_formula.m_scopes.back()->try_emplace(m_accepted.front().value.ToString());
  LocalValue& variable = entry->second;
  if (!isNew) {
    // A second assignment to a series in the main program, as in "X:=C" followed by "X:=X+1",
    // makes the whole formula recompute all bars.
    if (variable.value.IsSeries() && InMain()) m_formula.m_bRecomputesAll = true;
    return;
  }
  variable.kind = m_context == Id::kGlobal ? LocalValue::Kind::kGlobal
                  : m_output               ? LocalValue::Kind::kOutput
                                           : LocalValue::Kind::kVariable;
  // Only plain statements make a series. Names from a declaration or a FOR keep the default kind,
  // so assigning to them again does not by itself set m_bRecomputesAll.
  if (m_context == Id::kNone) variable.value.kind = ResultKind::kSeries;
}

expression::SelfReference ExpressionParser::SelfReference() const {
  using enum expression::SelfReference;
  // Only kEarlierBars is raised. With no earlier X, "X:=REF(X,1)+C" keeps it, while "X:=X+C"
  // becomes kWholeSeries. For kNone and kOnce the flag changes nothing.
  return m_selfReference == kEarlierBars && m_needsWholeSeries ? kWholeSeries : m_selfReference;
}

bool ExpressionParser::TakeToken() {
  switch (KindAt(m_at)) {
    case TokenKind::kIdentifier:
      return TakeIdentifier();
    case TokenKind::kVariable:  // a trading signal
      // TakeAssignment sets m_target after the name in front has been taken, so a match here is a
      // read on the right of the sign.
      if (Word(m_at).text == m_target) m_selfReference = expression::SelfReference::kOnce;
      return true;
    case TokenKind::kParameter:
    case TokenKind::kConstant:
      return TakeOperand();
    case TokenKind::kOperator:
      return TakeOperator();
    case TokenKind::kFunction:
      return TakeCall();
    case TokenKind::kUserFunction:
      return TakeLocalCall();
    case TokenKind::kKeyword:
      break;
  }
  // IF within an expression is the function form. The id must be replaced before TakeCall, which
  // looks up the function's data by it.
  if (IdAt(m_at) != Id::kIf) return Fail(m_at, L"语法错误，关键字使用不正确");
  Classify(m_at, TokenKind::kFunction, WordClass::kFunction);
  Token(m_at).value.SetInt(ToNumber(Id::kIfElse));
  return TakeCall();
}

bool ExpressionParser::TakeIdentifier() {
  const std::string& name = Word(m_at).text;
  // Attribute names win over functions and variables, and functions declared in the text win over
  // variables.
  if (const Id attribute = GetAttrKeyword(name); attribute != Id::kNone) {
    // Outside a modifier a colour is its number, and any other attribute a call without a value.
    const bool isColor = attribute == Id::kColor;
    Classify(m_at, isColor ? TokenKind::kConstant : TokenKind::kFunction, WordClass::kFunction);
    Token(m_at).value.SetInt(isColor ? static_cast<int>(AttrKeywordValue(name))
                                     : ToNumber(Id::kNoFunction));
    return true;
  }
  if (m_formula.FindLocalFunction(name)) {
    Classify(m_at, TokenKind::kUserFunction, WordClass::kUserFunction);
    return TakeLocalCall();
  }
  if (name.size() >= kOutputNameSize) return Fail(m_at, L"变量名过长，最多15个英文字符");

  const LocalValue* variable = m_formula.FindVariable(name);
  // A plain variable that exists already is read with the value it has, which is no
  // self-reference. Only a target without a value so far, or an output, is computed bar by bar.
  if (name == m_target && (!variable || variable->kind == LocalValue::Kind::kOutput)) {
    m_selfReference = expression::SelfReference::kEarlierBars;
    // In an update the target's last cell still holds what the previous tick left there.
    if (!IsReadOfEarlierBar(m_at)) m_needsWholeSeries = true;
  }
  if (!variable && name != m_target && !IsAssignedTo(m_at)) {
    return Fail(m_at, L"语法错误，变量未定义");
  }
  // After "X:=1", "X:C" is refused but "X:=2" is allowed. A global declaration may not mention an
  // existing variable even on its right side; a VARIABLE declaration only may not assign to one.
  if (variable && (Is(m_at + 1, m_last, Id::kColon) || m_context == Id::kGlobal ||
                   (m_context == Id::kVariable && Is(m_at + 1, m_last, Id::kColonEquals)))) {
    return Fail(m_at, L"语法错误，声明或输出变量名重复");
  }
  if (!TakeOperand()) return false;
  Classify(m_at, TokenKind::kVariable, WordClass::kVariable);
  return true;
}

bool ExpressionParser::TakeOperand() { return !AfterOperand() || Fail(m_at, kOperatorMissing); }

bool ExpressionParser::TakeOperator() {
  const Id id = IdAt(m_at);
  if (m_at == m_last && !IsClosing(id)) return Fail(m_at, kOperandMissing);
  // Adds 1 for an opening bracket, subtracts 1 for a closing one. Parse reads the depth to tell
  // modifiers from arguments.
  m_depth += IsOpening(id) - IsClosing(id);

  if (IsUnaryOperator(id)) return TakeOperand();
  if (IsAssignment(id)) return TakeAssignment();
  // Directly after a function's name the parenthesis belongs to the call. Anywhere else it starts
  // an operand, so "A (B)" lacks an operator.
  if (id == Id::kOpenParen) return (m_at > m_first && IsCall(KindAt(m_at - 1))) || TakeOperand();
  if (id == Id::kOpenBracket) {
    return (m_at > m_first && CanBeIndexed(m_at - 1)) || Fail(m_at, L"语法错误，非法操作符\"[]\"");
  }
  // Lets "F()" through, where ")" follows "(" and not an operand. A bare "()" still fails.
  const bool endsCallWithoutArguments = id == Id::kCloseParen && m_at - 2 >= m_first &&
                                        IdAt(m_at - 1) == Id::kOpenParen &&
                                        IsCall(KindAt(m_at - 2));
  return AfterOperand() || endsCallWithoutArguments || Fail(m_at, kOperandMissing);
}

bool ExpressionParser::TakeAssignment() {
  constexpr const wchar_t* kMisplaced = L"语法错误，非法输出或赋值操作";
  if (m_at == m_first) return Fail(m_at, kNameMissing);
  const int previous = m_at - 1;
  if (KindAt(previous) == TokenKind::kParameter) {
    return Fail(m_at, L"语法错误，指标参数禁止赋值操作");
  }
  if (IdAt(previous) == Id::kCloseBracket) {
    if (m_context != Id::kNone) return Fail(m_at, kNameMissing);
    // The index must belong to the first token and end right before the sign. "A[1]:=C" passes; in
    // "A[1]+B[2]:=C" the first index closes too early. m_target is not set on this path, so the
    // right side is not treated as reading its own target.
    const bool indexesFirstToken = IsName(KindAt(m_first)) &&
                                   IdAt(m_first + 1) == Id::kOpenBracket &&
                                   FindClosing(m_formula.m_tokens, m_first + 1) == previous;
    return indexesFirstToken || Fail(m_at, kMisplaced);
  }
  if (!IsName(KindAt(previous))) return Fail(m_at, kNameMissing);
  if (previous != m_first) return Fail(m_at, kMisplaced);
  m_target = Word(m_first).text;
  return true;
}

bool ExpressionParser::TakeCall() {
  if (!TakeOperand()) return false;
  const FuncData& data = GetFuncData(IdAt(m_at));
  if (data.flags != FuncFlags::kNone) m_needsWholeSeries = true;

  if (data.kind == FuncKind::kDrawing) {
    if (m_hasAssignment || m_hasOutputName) return Fail(m_at, L"绘图函数不可支持变量赋值");
    // Until a run has made the record that tells the real type.
    if (m_output) Output()->SetCompiledDrawType(kDrawFailed);
  }
  if (data.kind == FuncKind::kSystem) {
    if (m_hasOutputName) return Fail(m_at, L"系统函数不可支持结果输出");
    if (m_output) {
      // The line to remove is the last one: no name was written, so it was added as "#n" for this
      // statement. Its two implied tokens go as well, and with m_output empty DeclareTarget
      // declares nothing and later modifiers have no effect.
      m_formula.m_outputs.pop_back();
      m_output.reset();
      m_accepted.erase(m_accepted.begin(), m_accepted.begin() + kImpliedTokens);
    }
  }
  if (!data.Takes(CountArguments(m_at))) return Fail(m_at, kWrongArgCount);

  // The editor's parse only colours the words: it neither checks references nor records needs.
  if (IsChecking()) {
    const int open = m_at + 1;
    if (ReachesOutside(data.id) && Is(open, m_last, Id::kOpenParen) &&
        !m_formula.CheckRefCall(data.id, open, FindClosing(m_formula.m_tokens, open))) {
      return false;
    }
    m_formula.m_indexInfo.dataNeeds |= DataNeedsOf(data.id);
  }
  if (ReadsVisibleRange(data.id)) {
    m_formula.m_indexInfo.visibleRange |= kUsesVisibleRange;
    m_formula.m_bUsesVisBars = true;
  }
  return true;
}

bool ExpressionParser::TakeLocalCall() {
  if (!TakeOperand()) return false;
  const qxfunction* function = m_formula.FindLocalFunction(Word(m_at).text);
  if (!function) return Fail(m_at, L"非法变量");
  // Any call of a function declared in the text counts as needing all bars, whatever its body
  // does.
  m_needsWholeSeries = true;
  return CountArguments(m_at) == std::ssize(function->m_params) || Fail(m_at, kWrongArgCount);
}

// A modifier of a statement that computes no line is accepted and has no effect.
bool ExpressionParser::TakeModifier() {
  if (m_at == m_last) return Fail(m_at, kOperandMissing);
  if (m_context != Id::kNone || !AfterOperand()) return Fail(m_at, kBadModifier);

  // On success m_at is left on the modifier's last token, so that the loop in Parse steps to the
  // next comma or ends.
  ++m_at;
  if (KindAt(m_at) == TokenKind::kIdentifier && GetAttrKeyword(Word(m_at).text) != Id::kNone) {
    Word(m_at).wordClass = WordClass::kFunction;
    if (m_output) ApplyAttrKeyword(Word(m_at).text, *Output());
  } else if (GetFuncData(IdAt(m_at)).kind != FuncKind::kStyle) {
    return Fail(m_at, kBadModifier);
  } else if (!TakeStyleWord()) {
    return false;
  }
  return m_at == m_last || IdAt(m_at + 1) == Id::kComma || Fail(m_at + 1, kBadModifier);
}

bool ExpressionParser::TakeStyleWord() {
  constexpr const wchar_t* kWrongCount = L"参数个数不符";
  const int name = m_at;
  const FuncData& data = GetFuncData(IdAt(name));

  std::vector<_qxvalue> args;
  if (Is(name + 1, m_last, Id::kOpenParen)) {
    ++m_at;
    if (IdAt(m_at + 1) == Id::kCloseParen) ++m_at;
    // Each round starts on "(" or a comma and ends on the next separator. For "(1,2)" it takes 1,
    // stops at the comma, takes 2 and stops at ")". In "(1,)" the token after the comma is no
    // constant, which is an error.
    while (IdAt(m_at) != Id::kCloseParen) {
      if (KindAt(++m_at) != TokenKind::kConstant) return Fail(name, L"参数错误");
      if (std::ssize(args) == data.maxArgs) return Fail(name, kWrongCount);
      args.push_back(Token(m_at++).value);
      if (IdAt(m_at) != Id::kComma && IdAt(m_at) != Id::kCloseParen) {
        return Fail(name, L"函数语法错误");
      }
    }
  }
  if (std::ssize(args) < data.minArgs) return Fail(name, kWrongCount);
  if (m_output) ApplyStyleWord(m_formula, data.id, args, *Output());
  return true;
}

// True when the token before ends an operand: anything but an operator, or a closing bracket. At
// the first token it is false.
bool ExpressionParser::AfterOperand() const {
  return m_at > m_first && (KindAt(m_at - 1) != TokenKind::kOperator || IsClosing(IdAt(m_at - 1)));
}

// A closing bracket is an operator too, so neither "(A+B)[1]" nor "A[1][2]" can be indexed.
bool ExpressionParser::CanBeIndexed(int at) const {
  const TokenKind kind = KindAt(at);
  if (kind == TokenKind::kFunction) return GetFuncData(IdAt(at)).kind == FuncKind::kBarData;
  return kind != TokenKind::kOperator && kind != TokenKind::kConstant;
}

// Whether ":" or ":=" follows the name, directly or after an index.
bool ExpressionParser::IsAssignedTo(int at) const {
  if (Is(at + 1, m_last, Id::kOpenBracket)) at = FindClosing(m_formula.m_tokens, at + 1);
  return at < m_last && IsAssignment(IdAt(at + 1));
}

// Whether the name stands in REF(name, n) with a constant n of at least 1.
bool ExpressionParser::IsReadOfEarlierBar(int at) const {
  return at - 2 >= m_first && IdAt(at - 2) == Id::kRef && Is(at + 3, m_last, Id::kCloseParen) &&
         IdAt(at + 1) == Id::kComma && KindAt(at + 2) == TokenKind::kConstant &&
         Token(at + 2).value.ToInt() >= 1;
}

// Looks ahead in the formula's tokens, before the arguments are taken. Nested brackets are jumped
// over, so the loop ends at the call's own ")" and counts its own commas: "F(A,G(B,C),D)" has two,
// which makes 3 arguments. A name without parentheses has 0.
int ExpressionParser::CountArguments(int name) const {
  if (!Is(name + 1, m_last, Id::kOpenParen) || IdAt(name + 2) == Id::kCloseParen) return 0;
  int count = 1;
  for (int at = name + 2; !IsClosing(IdAt(at)); ++at) {
    count += IdAt(at) == Id::kComma;
    if (IsOpening(IdAt(at))) at = FindClosing(m_formula.m_tokens, at);
  }
  return count;
}

// Compares the innermost scope with the main program's variables, so it is false while a declared
// function's body is parsed, and also when there is no main program.
bool ExpressionParser::InMain() const {
  return m_formula.m_pMain && m_formula.m_scopes.back() == &m_formula.m_pMain->m_variables;
}

}  // namespace tovmir
