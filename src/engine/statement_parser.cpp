/*
 * Turns the formula's tokens into a tree of executable statements by recursive descent. ParseMain
 * sets up the main function and gives ParseBlock its tokens; ParseBlock sets function definitions
 * aside and collects the other statements as the body. Token ranges include both ends, and a
 * method that takes the cursor by reference moves it past what it consumed, or, for a part of a
 * FOR header, onto the keyword that ended it. Failure travels up as false or null. m_function,
 * m_nesting, m_loopDepth and m_unconditional describe the place being parsed and are restored when
 * their scope ends.
 */
#include "engine/statement_parser.h"

#include <algorithm>

#include "engine/expression_parser.h"
#include "engine/index_record.h"
#include "engine/scoped_value.h"

namespace tovmir {
namespace {

constexpr const wchar_t* kColonMissing = L"语法错误，缺少\":\"";

}  // namespace

bool StatementParser::ParseMain() {
  m_formula.m_pMain = std::make_unique<qxfunction>("main");
  qxfunction& main = *m_formula.m_pMain;
  for (const tag_INDEXPARAM& param : ParamsOf(m_formula.m_indexInfo)) {
    main.AddParam(std::string(FieldText(param.name)), ResultKind::kScalar);
  }
  main.m_sourceEnd = static_cast<int>(m_formula.m_source.size()) - 1;
  return ParseBlock(0, static_cast<int>(m_formula.m_tokens.size()) - 1, main);
}

bool StatementParser::ParseBlock(int first, int last, qxfunction& function) {
  // Without any tokens `last` is -1, and the block fails with no message, since there is no word
  // to blame.
  if (first > last) return last >= 0 && Fail(last, L"函数体不能为空");

  const ScopeGuard scope(m_formula, function.m_variables);
  const ScopedValue current(m_function, &function);
  auto body = std::make_unique<mult_statement>();
  for (int cursor = first; cursor <= last;) {
    // A definition is accepted only in a block's own list, not inside IF, BEGIN or a loop. It adds
    // nothing to the body, because it is stored in m_functions.
    if (IdAt(cursor) == Id::kFunction) {
      if (!ParseFunction(cursor, last)) return false;
    } else if (StatementPtr statement = ParseStatement(cursor, last)) {
      body->Add(std::move(statement));
    } else {
      return false;
    }
  }
  function.m_body = std::move(body);
  return true;
}

bool StatementParser::ParseFunction(int& cursor, int last) {
  // A function inside a function costs a level, as a nested statement does, so that the recursion
  // through ParseBlock stays bounded.
  const ScopedValue nesting(m_nesting, m_nesting + 1);
  if (m_nesting > kMaxNesting) return Fail(cursor, kInvalidStatement);

  int first = cursor;
  int end = FindMatch(cursor, last, Id::kEndFunction);
  if (end > last) return Fail(cursor, L"FUNCTION 缺少 END_FUNCTION 匹配");
  cursor = end + 1;
  qxfunction* function = ParseFunctionDecl(first, end);
  // The header has moved `first` to the body's first token and `end` to its last. If nothing is
  // left between them, ParseBlock reports the empty body.
  return function && ParseBlock(first, end, *function);
}

qxfunction* StatementParser::ParseFunctionDecl(int& cursor, int& end) {
  const int name = cursor + 1;
  if (!CheckFunctionName(name)) return nullptr;
  auto function = std::make_unique<qxfunction>(Word(name).text);
  function->m_sourceStart = Word(name).start;
  function->m_sourceEnd = Word(end - 1).end;

  cursor = name + 1;
  // Leaves END_FUNCTION out of the range, for the parameters here and for the body in the caller.
  --end;
  if (!ParseParams(cursor, end, *function)) return nullptr;
  Classify(name, TokenKind::kUserFunction, WordClass::kUserFunction);

  // The lexer took a sign after the header's ")" for an infix operator.
  if (Is(cursor, end, Id::kAdd)) Token(cursor).value.SetInt(ToNumber(Id::kUnaryPlus));
  if (Is(cursor, end, Id::kSubtract)) Token(cursor).value.SetInt(ToNumber(Id::kUnaryMinus));
  // Entered before the body is parsed, so the name is already taken there. The map owns the
  // function, and the caller fills in the body through the pointer.
  return (m_formula.m_functions[Word(name).text] = std::move(function)).get();
}

bool StatementParser::CheckFunctionName(int at) {
  if (KindAt(at) != TokenKind::kIdentifier) return Fail(at, L"函数名错误，是否使用了保留字");
  if (m_formula.FindVariable(Word(at).text)) {
    return Fail(at, L"\"%s\"已被声明为变量或参数，不能用作函数名");
  }
  if (m_formula.FindLocalFunction(Word(at).text)) return Fail(at, L"\"%s\"函数已存在，不能重名");
  return true;
}

// A header that is still being typed may end anywhere.
bool StatementParser::ParseParams(int& cursor, int last, qxfunction& function) {
  // The empty list needs its own test, because the loop accepts ")" only after at least one
  // parameter.
  if (Is(cursor, last, Id::kOpenParen) && Is(cursor + 1, last, Id::kCloseParen)) {
    cursor += 2;
    return true;
  }
  // Each pass takes a separator and the parameter after it. For "(A,B)" the passes take "(" with
  // A, then "," with B; the third finds ")" and leaves the cursor on the first token of the body.
  for (Id separator = Id::kOpenParen; cursor <= last; separator = Id::kComma) {
    const Id id = IdAt(cursor++);
    if (id == Id::kCloseParen && separator == Id::kComma) return true;
    if (id != separator) return Fail(cursor - 1, L"函数声明语法错误");

    const bool isArray = Is(cursor, last, Id::kArray);
    if (isArray) ++cursor;
    const ResultKind type = isArray ? ResultKind::kSeries : ResultKind::kScalar;
    if (cursor <= last && !ParseParam(cursor++, type, function)) return false;
  }
  return true;
}

bool StatementParser::ParseParam(int at, ResultKind type, qxfunction& function) {
  if (KindAt(at) != TokenKind::kIdentifier) {
    return Fail(at, type == ResultKind::kSeries ? L"参数名错误" : L"参数为非法变量");
  }
  // The function's own scope opens only in ParseBlock, so this looks at the scopes around the
  // definition.
  if (m_formula.FindVariable(Word(at).text)) {
    return Fail(at, L"\"%s\"已被声明为变量或参数，不能用作参数名");
  }
  function.AddParam(Word(at).text, type);
  Classify(at, TokenKind::kVariable, WordClass::kVariable);
  return true;
}

StatementPtr StatementParser::ParseStatement(int& cursor, int last) {
  if (cursor > last) return Fail(last, kInvalidStatement);
  const ScopedValue nesting(m_nesting, m_nesting + 1);
  if (m_nesting > kMaxNesting) return Fail(cursor, kInvalidStatement);
  // Keeps the deepest level reached in the function; ParseExpression raises it further by the
  // depth of the expression itself.
  m_function->m_nesting = std::max(m_function->m_nesting, m_nesting);

  switch (const Id id = IdAt(cursor)) {
    case Id::kSemicolon:
      ++cursor;
      return std::make_unique<expr_statement>();
    case Id::kIf:
      return ParseIf(cursor, last);
    case Id::kFor:
      return ParseFor(cursor, last);
    case Id::kWhile:
      return ParseWhile(cursor, last);
    case Id::kBegin:
      return ParseBegin(cursor, last);
    case Id::kVariable:
    case Id::kGlobal:
      return ParseDeclarations(cursor, last);
    case Id::kRefLine:
      return ParseRefLine(cursor, last);
    case Id::kBreak:
    case Id::kContinue:
    case Id::kReturn:
    case Id::kAutoFilter:
      // The keyword is stepped over here and handed on as the context of its operand. The default
      // case leaves the cursor alone, because there the first token belongs to the expression.
      return ParseSimple(++cursor, last, id);
    default:
      return ParseSimple(cursor, last, Id::kNone);
  }
}

// An expression up to the next ";", alone or as the operand of a keyword.
StatementPtr StatementParser::ParseSimple(int& cursor, int last, Id keyword) {
  // Without a ";" this gives last + 1, so the expression runs to the end of the range. The cursor
  // then becomes last + 1 too, and not last + 2.
  const int end = Find(cursor, last, {Id::kSemicolon});
  ResultKind kind = ResultKind::kNone;
  // A statement of the main program's own list, outside every IF, loop and block.
  const ScopedValue unconditional(m_unconditional, keyword == Id::kNone && m_nesting == 1 &&
                                                       m_loopDepth == 0 &&
                                                       m_function == m_formula.m_pMain.get());
  ExpressionPtr value = ParseExpression(cursor, end - 1, keyword, kind);
  if (!value) return nullptr;
  // The kind is known only when checking. With several RETURNs, the one parsed last decides.
  if (keyword == Id::kReturn && IsChecking()) m_function->m_resultKind = kind;
  cursor = std::min(end, last) + 1;
  return std::make_unique<expr_statement>(std::move(value));
}

StatementPtr StatementParser::ParseIf(int& cursor, int last) {
  const int first = cursor + 1;
  // The search also stops at ";", so that the THEN of a later statement is not taken for this
  // one's.
  const int then = Find(first, last, {Id::kThen, Id::kSemicolon});
  // Without THEN it is the function IF(condition, a, b).
  if (!Is(then, last, Id::kThen)) return ParseSimple(cursor, last, Id::kNone);

  ExpressionPtr condition =
      ParseScalar(first, then - 1, Id::kIf, first, L"IF语句条件只能为常量或常变量");
  if (!condition) return nullptr;
  if (then == last) return Fail(last, L"IF条件语句缺少执行体");
  cursor = then + 1;
  StatementPtr thenBranch = ParseStatement(cursor, last);
  if (!thenBranch) return nullptr;

  StatementPtr elseBranch;
  // The first branch has already consumed its own ";", so ELSE must be the very next token. A
  // nested IF looks for it first, which binds an ELSE to the nearest IF.
  if (Is(cursor, last, Id::kElse)) {
    if (cursor == last) return Fail(last, L"ELSE语句缺少执行体");
    elseBranch = ParseStatement(++cursor, last);
    if (!elseBranch) return nullptr;
  }
  return std::make_unique<if_statement>(std::move(condition), std::move(thenBranch),
                                        std::move(elseBranch));
}

StatementPtr StatementParser::ParseFor(int& cursor, int last) {
  // Each part ends with the cursor on its closing keyword, and the next ++cursor steps over it.
  // With FOR at token 0, TO at 4 and DO at 6, the start is tokens 1 to 3 and the limit is token 5.
  ExpressionPtr start =
      ParseForPart(++cursor, last, Id::kFor, {Id::kTo}, L"FOR语句计数器只能为常量或常变量");
  if (!start) return nullptr;
  ExpressionPtr limit = ParseForPart(++cursor, last, Id::kTo, {Id::kStep, Id::kDo},
                                     L"FOR语句计数界限只能为常量或常变量");
  if (!limit) return nullptr;
  ExpressionPtr step;
  if (IdAt(cursor) == Id::kStep) {
    step = ParseForPart(++cursor, last, Id::kStep, {Id::kDo}, L"FOR语句计数步长只能为常量或常变量");
    if (!step) return nullptr;
  }

  if (cursor == last) return Fail(last, L"FOR循环语句缺少执行体");
  StatementPtr body = ParseLoopBody(++cursor, last);
  if (!body) return nullptr;
  return std::make_unique<for_statement>(std::move(start), std::move(limit), std::move(step),
                                         std::move(body));
}

ExpressionPtr StatementParser::ParseForPart(int& cursor, int last, Id context,
                                            std::initializer_list<Id> ends,
                                            const wchar_t* notScalar) {
  const int first = cursor;
  cursor = Find(first, last, ends);
  // A ";" before the closing keyword means that the keyword belongs to a later statement. If there
  // is none, Find gives `cursor` itself and the test passes.
  if (Find(first, cursor - 1, {Id::kSemicolon}) < cursor)
    return Fail(first, L"FOR循环语句语法错误");
  if (cursor > last) return Fail(last, L"FOR循环语句缺少执行体");
  return ParseScalar(first, cursor - 1, context, first, notScalar);
}

StatementPtr StatementParser::ParseWhile(int& cursor, int last) {
  const int first = cursor + 1;
  cursor = Find(first, last, {Id::kDo, Id::kSemicolon});
  if (Is(cursor, last, Id::kSemicolon)) return Fail(first, L"WHILE循环语句语法错误");

  ExpressionPtr condition;
  if (cursor <= last) {
    condition =
        ParseScalar(first, cursor - 1, Id::kWhile, first, L"WHILE语句条件只能为常量或常变量");
    if (!condition) return nullptr;
  }
  // Covers both a missing DO and a DO with nothing after it. Past this line the condition has been
  // parsed, which while_statement relies on, as it executes it without a null test.
  if (cursor >= last) return Fail(last, L"WHILE循环语句缺少执行体");
  StatementPtr body = ParseLoopBody(++cursor, last);
  if (!body) return nullptr;
  return std::make_unique<while_statement>(std::move(condition), std::move(body));
}

StatementPtr StatementParser::ParseLoopBody(int& cursor, int last) {
  // The body of any other function is computed over all bars anyway.
  if (m_function == m_formula.m_pMain.get()) m_formula.m_bRecomputesAll = true;
  const ScopedValue depth(m_loopDepth, m_loopDepth + 1);
  return ParseStatement(cursor, last);
}

StatementPtr StatementParser::ParseBegin(int& cursor, int last) {
  const int end = FindMatch(cursor, last, Id::kEnd);
  if (end > last) return Fail(cursor, L"BEGIN 缺少 END 匹配");
  if (end == cursor + 1) return Fail(cursor, L"BEGIN:END缺少过程执行体");

  auto block = std::make_unique<mult_statement>();
  for (++cursor; cursor < end;) {
    // The limit keeps END out of the last statement, which may therefore lack its ";": the cursor
    // then stops exactly at `end`.
    StatementPtr statement = ParseStatement(cursor, end - 1);
    if (!statement) return nullptr;
    block->Add(std::move(statement));
  }
  // A ";" after END is not consumed. In a list it becomes an empty statement, but between END and
  // ELSE it parts the ELSE from its IF.
  cursor = end + 1;
  return block;
}

StatementPtr StatementParser::ParseDeclarations(int& cursor, int last) {
  const Id keyword = IdAt(cursor);
  if (!Is(cursor + 1, last, Id::kColon)) return Fail(cursor, kColonMissing);

  auto declarations = std::make_unique<mult_statement>();
  for (cursor += 2; cursor <= last;) {
    int end = cursor;
    while (end <= last && IdAt(end) != Id::kComma && IdAt(end) != Id::kSemicolon) {
      // Jumps over bracketed text, so that the comma in MAX(1,2) does not split a declaration. An
      // unclosed bracket takes the rest of the range.
      if (IsOpening(IdAt(end))) end = std::min(FindClosing(m_formula.m_tokens, end), last);
      ++end;
    }
    ResultKind kind = ResultKind::kNone;
    ExpressionPtr declaration =
        keyword == Id::kGlobal
            ? ParseScalar(cursor, end - 1, keyword, end - 1, L"全局变量只能为常变量")
            : ParseExpression(cursor, end - 1, keyword, kind);
    if (!declaration) return nullptr;
    declarations->Add(std::make_unique<expr_statement>(std::move(declaration)));
    cursor = std::min(end, last) + 1;
    if (Is(end, last, Id::kSemicolon)) break;
  }
  return declarations;
}

StatementPtr StatementParser::ParseRefLine(int& cursor, int last) {
  constexpr const wchar_t* kMalformed = L"水平坐标线设置语法错误";
  if (!Is(cursor + 1, last, Id::kColon)) return Fail(cursor, kColonMissing);

  std::vector<double> heights;
  ++cursor;
  // On entry the cursor is on the colon; on each later pass it is on a comma. The increment inside
  // the loop therefore always lands where a number is due.
  do {
    if (++cursor > last) return Fail(last, kMalformed);
    const _qxword& number = Token(cursor);
    if (number.kind != TokenKind::kConstant || !number.value.IsNumber()) {
      return Fail(cursor, kMalformed);
    }
    if (heights.size() == kMaxRefLines) return Fail(cursor, L"水平坐标线最多7条");
    heights.push_back(number.value.ToDouble());
  } while (Is(++cursor, last, Id::kComma));
  if (cursor <= last && IdAt(cursor++) != Id::kSemicolon) return Fail(cursor - 1, kMalformed);

  if (IsChecking()) {
    // The count must be taken before the resize, which pads with zeros. Two heights give a count
    // of 2, and the slots after them are overwritten with 0.
    m_formula.m_indexInfo.refLineCount = static_cast<uint8_t>(heights.size());
    heights.resize(kMaxRefLines);
    for (int i = 0; i < kMaxRefLines; ++i) m_formula.m_indexInfo.refLines[i] = heights[i];
  }
  // The lines live in the record, so there is nothing to execute; the empty statement only tells
  // the caller that parsing succeeded.
  return std::make_unique<expr_statement>();
}

// Kept apart so that the expression parser is not on the stack at every level of the recursion.
[[gnu::noinline]] ExpressionPtr StatementParser::ParseExpression(int first, int last, Id context,
                                                                 ResultKind& kind) {
  ExpressionPtr value =
      ExpressionParser(m_formula, m_mode, first, last, context, m_loopDepth > 0).Parse();
  // When not checking, `kind` stays as the caller set it, so callers must test IsChecking before
  // they rely on it.
  if (!value || !IsChecking()) return value;

  if (m_unconditional) value->MarkUnconditional();
  // Statements and expressions share one depth limit: at statement level 3 the expression may use
  // only kMaxNesting - 3 levels.
  const expression::Shape shape = value->Prepare(m_formula, kMaxNesting - m_nesting);
  if (shape.fault != expression::Shape::Fault::kNone) {
    const bool tooDeep = shape.fault == expression::Shape::Fault::kTooDeep;
    return FailAtWord(shape.faultWord, tooDeep ? kInvalidStatement : L"变量类型与参数类型不符");
  }
  m_function->m_nesting = std::max(m_function->m_nesting, m_nesting + value->Nesting());
  kind = shape.kind;
  return value;
}

ExpressionPtr StatementParser::ParseScalar(int first, int last, Id context, int blame,
                                           const wchar_t* message) {
  ResultKind kind = ResultKind::kNone;
  ExpressionPtr value = ParseExpression(first, last, context, kind);
  if (value && IsChecking() && kind != ResultKind::kScalar) return Fail(blame, message);
  return value;
}

// Gives the position of the closing token that pairs with the one at `open`, or last + 1 if there
// is none. For BEGIN BEGIN END END the depth runs 1, 2, 1, 0, so the fourth token is the match.
int StatementParser::FindMatch(int open, int last, Id closing) const {
  int at = open;
  for (int depth = 0; at <= last; ++at) {
    depth += (IdAt(at) == IdAt(open)) - (IdAt(at) == closing);
    if (depth == 0) break;
  }
  return at;
}

}  // namespace tovmir
