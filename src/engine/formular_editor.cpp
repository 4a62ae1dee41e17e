// What the editor asks of a formula object in order to colour a text.
#include <algorithm>

#include "engine/attributes.h"
#include "engine/formular.h"
#include "engine/index_record.h"
#include "engine/statement_parser.h"
#include "engine/text.h"

namespace tovmir {

void CFormular::ParseQuiet() {
  ClearCompiled();
  Lex();
  StatementParser(*this, ParseMode::kQuiet).ParseMain();
}

void CFormular::RelexRange(int from, int to) {
  if (m_words.empty() || from >= m_words.back().end) return ParseQuiet();

  // from lies before the last word's end here, so a word is found and first cannot be -1. With
  // words ending at 3, 8 and 12, a from of 5 keeps the first word and restarts at the second.
  const int first = FindWordAtPos(from);
  const int start = m_words[first].start;
  const int line = m_words[first].line;
  m_words.resize(first);
  // The text is cut at its end only, so start still counts from the beginning of m_source. A
  // negative to leaves nothing to lex.
  Lexer::LexWords(std::string_view(m_source).substr(0, std::max(to, 0)), start, line, m_indexInfo,
                  m_words);
}

// Needs the words in text order, as it searches their ends by halving. A pos between two words
// gives the later one, and a caller that wants an exact hit compares the start too.
int CFormular::FindWordAtPos(int pos) const {
  const auto word = std::ranges::lower_bound(m_words, pos, {}, &_worditem::end);
  return word == m_words.end() ? -1 : static_cast<int>(word - m_words.begin());
}

// index is the caller's cursor and moves on only when a word was copied into item.
bool CFormular::GetNextWordItem(_worditem& item, int& index) const {
  if (index < 0 || index >= std::ssize(m_words)) return false;
  item = m_words[index++];
  return true;
}

void CFormular::ClassifyName(_worditem& item) const {
  if (item.wordClass != WordClass::kIdentifier) return;
  item.text = UpperCase(item.text);
  if (GetAttrKeyword(item.text) != Id::kNone) {
    item.wordClass = WordClass::kFunction;
  } else if (FindLocalFunction(item.text)) {
    item.wordClass = WordClass::kUserFunction;
  } else if (IsVariable(item.text)) {
    item.wordClass = WordClass::kVariable;
  }
}

int CFormular::GetWordClass(std::string_view name, int pos) const {
  using enum TokenKind;
  const auto number = [](TokenKind kind) { return static_cast<int>(kind); };

  // A parsed token knows more than the bare name, so it decides first; the name lookup below
  // serves positions without one.
  if (const int word = FindWordAtPos(pos); word >= 0 && m_words[word].start == pos) {
    const auto token = std::ranges::lower_bound(m_tokens, word, {}, &_qxword::word);
    if (token != m_tokens.end() && token->word == word) {
      const bool isDrawNull = token->kind == kConstant && token->value.IsEmpty();
      return number(isDrawNull ? kKeyword : token->kind);
    }
  }

  const std::string upper = UpperCase(name);
  // Keywords come before functions, since IF is in both tables and counts as a keyword here.
  if (FindKeyword(upper) != Id::kNone) return number(kKeyword);
  if (FindFunction(upper) != Id::kNone || GetAttrKeyword(upper) != Id::kNone) {
    return number(kFunction);
  }
  if (FindParam(m_indexInfo, upper) >= 0) return number(kParameter);
  if (FindLocalFunction(upper)) return number(kUserFunction);
  return IsVariable(upper) ? number(kVariable) : -1;
}

const qxfunction* CFormular::ParseFunctionDecl() {
  constexpr wchar_t kSyntaxError[] = L"函数声明语法错误";
  const auto fail = [this](int token, const wchar_t* message) -> const qxfunction* {
    const _worditem& word = m_words[m_tokens[token].word];
    SetError(word.start + 1, FormatText(message), static_cast<int>(word.text.size()));
    return nullptr;
  };
  const int count = static_cast<int>(m_tokens.size());
  if (count == 0) {
    SetError(1, FormatText(kSyntaxError), 0);
    return nullptr;
  }
  if (m_tokens[0].id() != Id::kFunction) return fail(0, kSyntaxError);

  const int end = count - 1;
  if (end == 0 || m_tokens[end].id() != Id::kEndFunction) {
    return fail(0, L"FUNCTION 缺少 END_FUNCTION 匹配");
  }

  int cursor = 0;
  int last = end;
  const qxfunction* const function =
      StatementParser(*this, ParseMode::kChecking).ParseFunctionDecl(cursor, last);
  if (!function) return nullptr;

  // The statement parser lets a header end where its tokens do, as a body follows it there. Here
  // the text is the header alone, and one whose list is still open is not finished.
  const int name = 1;
  const bool opensList = name + 1 < end && m_tokens[name + 1].id() == Id::kOpenParen;
  const bool isClosed = m_tokens[cursor - 1].id() == Id::kCloseParen;
  // A cursor still within last points at a token that the header did not use.
  const int stray = cursor <= last ? cursor : -1;
  if (stray < 0 && (!opensList || isClosed)) return function;

  // The refused function leaves m_functions before the error is set, so a failed header declares
  // nothing.
  m_functions.erase(std::string(function->m_name));
  if (stray >= 0) return fail(stray, kSyntaxError);
  const _worditem& lastWord = m_words[m_tokens[cursor - 1].word];
  SetError(lastWord.end + 2, FormatText(kSyntaxError), 0);
  return nullptr;
}

// Looks through the main program and each function alike, so a name declared in another function
// counts too. The name must already have the case of the stored keys.
bool CFormular::IsVariable(std::string_view name) const {
  const auto declares = [name](const auto& entry) {
    return entry.second->m_variables.contains(name);
  };
  return (m_pMain && m_pMain->m_variables.contains(name)) ||
         std::ranges::any_of(m_functions, declares);
}

}  // namespace tovmir
