#include "engine/lexer.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/func_table.h"
#include "engine/index_record.h"
#include "engine/text.h"

namespace tovmir {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kBlanks = "\t\n\r ";
constexpr size_t kNotFound = std::string_view::npos;

// Any nine digits fit 32 bits; a longer number is a double.
constexpr size_t kMaxIntDigits = 9;

bool IsUpperCased(WordClass wordClass) {
  using enum WordClass;
  return wordClass == kIdentifier || wordClass == kParameter || wordClass == kFunction ||
         wordClass == kKeyword || wordClass == kReference;
}

constexpr CharType TypeOf(unsigned char c) {
  const auto isOneOf = [c](std::string_view any) {
    return any.find(static_cast<char>(c)) != kNotFound;
  };
  if (isOneOf("{}")) return CharType::kBrace;
  if (isOneOf(kBlanks)) return CharType::kBlank;
  if (isOneOf(kDigits) || c == '.') return CharType::kDigit;
  if (isOneOf("!&()*+,-/:;<=>[]|")) return CharType::kOperator;
  if (c == '"') return CharType::kDoubleQuote;
  if (c == '\'') return CharType::kSingleQuote;
  if (isOneOf("#$@~")) return CharType::kIllegal;
  return CharType::kLetter;
}

// Every character's type, looked up once for all of them.
constexpr auto kCharTypes = [] {
  std::array<CharType, 256> types = {};
  for (int c = 0; c < 256; ++c) types[c] = TypeOf(static_cast<unsigned char>(c));
  return types;
}();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CharType GetCharType(unsigned char c) { return kCharTypes[c]; }

int FindClosing(const std::vector<_qxword>& tokens, int open) {
  int at = open;
  for (int depth = 0; at < std::ssize(tokens); ++at) {
    depth += IsOpening(tokens[at].id()) - IsClosing(tokens[at].id());
    if (depth == 0) break;
  }
  return at;
}

void Diagnosis::Set(int at, std::string_view message, int span) {
  if (pos == 0) *this = {at, std::string(CutText(message, kMaxTextLength)), span};
}

void Lexer::Lex(std::string_view text, const tag_INDEXINFO& rec, std::vector<_worditem>& words,
                std::vector<_qxword>& tokens, Diagnosis& error) {
  Lexer(text, rec, words, &tokens, &error).Run();
}

void Lexer::LexWords(std::string_view text, int start, int line, const tag_INDEXINFO& rec,
                     std::vector<_worditem>& words) {
  Lexer lexer(text, rec, words, nullptr, nullptr);
  lexer.m_pos = start;
  lexer.m_line = line;
  lexer.Run();
}

void Lexer::Run() {
  while (!AtEnd()) {
    m_start = m_pos;
    const WordClass wordClass = TakeLexeme();
    const std::string_view lexeme = Lexeme();
    m_words.push_back({IsUpperCased(wordClass) ? UpperCase(lexeme) : std::string(lexeme),
                       static_cast<int>(m_start), static_cast<int>(m_pos) - 1, wordClass, m_line});
    m_line += static_cast<int>(std::ranges::count(lexeme, '\n'));
  }
}

WordClass Lexer::TakeLexeme() {
  switch (GetCharType(m_text[m_pos])) {
    case CharType::kBrace:
      if (m_text[m_pos++] == '{') return TakeComment("}");
      Report(L"\"}\"缺少匹配符", 1);
      return WordClass::kBlank;
    case CharType::kBlank:
      m_pos = std::min(m_text.find_first_not_of(kBlanks, m_pos), m_text.size());
      return WordClass::kBlank;
    case CharType::kDigit:
      return TakeNumber();
    case CharType::kLetter:
      return TakeName();
    case CharType::kOperator:
      return TakeOperator();
    case CharType::kDoubleQuote:
      return TakeReference();
    case CharType::kSingleQuote:
      return TakeString();
    case CharType::kIllegal:
      break;
  }
  ++m_pos;
  Report(L"非法字符", 1);
  return WordClass::kInvalid;
}

WordClass Lexer::TakeComment(std::string_view closing) {
  const size_t end = FindChar(m_text, closing, m_pos);
  m_pos = end == kNotFound ? m_text.size() : end + 1;
  return WordClass::kComment;
}

WordClass Lexer::TakeNumber() {
  size_t points = 0;
  while (TakeIf("0123456789.")) {
    if (Lexeme().back() == '.' && ++points > 1) {
      Report(L"数值表达有错误，多小数点", Lexeme().size());
    }
  }
  if (Lexeme().size() > points && TakeIf("eE")) TakeExponent();

  const std::string text(Lexeme());
  const bool isInt = text.size() <= kMaxIntDigits && text.find_first_not_of(kDigits) == kNotFound;
  AddNumber(isInt ? _qxvalue(std::atoi(text.c_str())) : _qxvalue(std::atof(text.c_str())));
  return WordClass::kNumber;
}

void Lexer::TakeExponent() {
  TakeIf("+-");
  const size_t digitsStart = m_pos;
  while (TakeIf("0123456789.")) {
    if (Lexeme().back() == '.') Report(L"数值表达有错误，指数不能为小数", Lexeme().size());
  }
  if (m_pos == digitsStart) Report(L"数值表达有错误，缺少指数", Lexeme().size());
}

// A unary sign before a number becomes part of it, as one token and one word.
void Lexer::AddNumber(_qxvalue number) {
  if (m_tokens && !m_tokens->empty() && IsUnaryOperator(m_tokens->back().id())) {
    const _qxword& sign = m_tokens->back();
    if (sign.id() == Id::kUnaryMinus) number.Negate(number);
    m_start = m_words[sign.word].start;
    m_line = m_words[sign.word].line;
    m_words.resize(sign.word);
    m_tokens->pop_back();
  }
  AddToken(TokenKind::kConstant, number);
}

WordClass Lexer::TakeName() {
  while (!AtEnd() && (GetCharType(m_text[m_pos]) == CharType::kLetter || IsDigit(m_text[m_pos]))) {
    m_pos += CharLength(m_text, m_pos);
  }
  const std::string name = UpperCase(Lexeme());

  if (const Id keyword = FindKeyword(name); keyword != Id::kNone) {
    if (keyword == Id::kDrawNull) {
      AddToken(TokenKind::kConstant, _qxvalue());
    } else if (IsTradingSignal(keyword)) {
      AddText(TokenKind::kVariable, name);
    } else {
      AddToken(TokenKind::kKeyword, keyword);
    }
    return WordClass::kKeyword;
  }
  if (const Id id = FindFunction(name); id != Id::kNone) {
    AddToken(id > Id::kNoFunction ? TokenKind::kFunction : TokenKind::kOperator, id);
    return WordClass::kFunction;
  }
  if (const int index = FindParam(m_rec, name); index >= 0) {
    AddToken(TokenKind::kParameter, _qxvalue(index));
    return WordClass::kParameter;
  }
  AddText(TokenKind::kIdentifier, name);
  return WordClass::kIdentifier;
}

WordClass Lexer::TakeOperator() {
  constexpr std::string_view kPairs[] = {
      "//", "!=", "&&", "||", ":=", "==", "<=", "<>", ">=", "><"};
  m_pos += std::ranges::count(kPairs, m_text.substr(m_pos, 2)) > 0 ? 2 : 1;
  if (Lexeme() == "//") return TakeComment("\n");

  Id id = FindFunction(Lexeme());
  if (id == Id::kNone) {
    Report(L"非法操作符\"%s\"", Lexeme().size() == 1 ? 1 : 0, Lexeme());
    return WordClass::kOperator;
  }
  if (id == Id::kAdd && SignIsUnary()) id = Id::kUnaryPlus;
  if (id == Id::kSubtract && SignIsUnary()) id = Id::kUnaryMinus;
  AddToken(TokenKind::kOperator, id);
  return WordClass::kOperator;
}

bool Lexer::SignIsUnary() const {
  if (!m_tokens || m_tokens->empty()) return true;
  const _qxword& previous = m_tokens->back();
  if (previous.kind == TokenKind::kKeyword) return true;
  return previous.kind == TokenKind::kOperator && !IsClosing(previous.id()) &&
         !IsUnaryOperator(previous.id());
}

WordClass Lexer::TakeString() {
  if (!TakeQuoted()) {
    Report(L"\"'\"缺少匹配符", 1);
    return WordClass::kBlank;
  }
  AddText(TokenKind::kConstant, Unquoted());
  return WordClass::kString;
}

// "MODULE@NAME" is a plug-in or stored function, and "CODE$FIELD" is STKDATA('CODE', 0, 'FIELD').
WordClass Lexer::TakeReference() {
  if (!TakeQuoted()) {
    Report(L"\"缺少匹配符", 1);
    return WordClass::kBlank;
  }
  const std::string inner = UpperCase(Unquoted());
  const size_t mark = FindChar(inner, "@$");
  if (mark == kNotFound) {
    Report(L"无效引用 %s ", inner.size(), inner);
  } else if (inner[mark] == '$') {
    AddToken(TokenKind::kFunction, Id::kStkData);
    AddToken(TokenKind::kOperator, Id::kOpenParen);
    AddText(TokenKind::kConstant, inner.substr(0, mark));
    AddToken(TokenKind::kOperator, Id::kComma);
    AddToken(TokenKind::kConstant, _qxvalue(0));
    AddToken(TokenKind::kOperator, Id::kComma);
    AddText(TokenKind::kConstant, inner.substr(mark + 1));
    AddToken(TokenKind::kOperator, Id::kCloseParen);
  } else if (const Id id = FindFunction(inner); id != Id::kNone) {
    AddToken(TokenKind::kFunction, id);
  } else {
    Report(L"不存在外部函数 %s ", inner.size(), inner);
  }
  return WordClass::kReference;
}

// False when the line or the text ends before the closing quote.
bool Lexer::TakeQuoted() {
  const char stops[] = {m_text[m_pos], '\n', '\0'};
  const size_t end = FindChar(m_text, stops, m_pos + 1);
  m_pos = end == kNotFound ? m_text.size() : end + 1;
  return end != kNotFound && m_text[end] != '\n';
}

bool Lexer::TakeIf(std::string_view any) {
  if (AtEnd() || any.find(m_text[m_pos]) == kNotFound) return false;
  ++m_pos;
  return true;
}

void Lexer::AddToken(TokenKind kind, const _qxvalue& value) {
  if (m_tokens) m_tokens->push_back({kind, static_cast<int>(m_words.size()), value});
}

// The text is made in its token, so that its share is neither taken nor given back on the way.
void Lexer::AddText(TokenKind kind, std::string_view text) {
  if (!m_tokens) return;
  m_tokens->push_back({kind, static_cast<int>(m_words.size()), _qxvalue()});
  m_tokens->back().value.SetString(text.data(), text.size());
}

void Lexer::Report(std::wstring_view message, size_t length, std::string_view subject) {
  if (!m_error || m_error->pos != 0) return;
  m_error->Set(static_cast<int>(m_start) + 1, FormatText(message, {subject}),
               static_cast<int>(length));
}

}  // namespace tovmir
