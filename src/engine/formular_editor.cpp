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

  const int first = FindWordAtPos(from);
  const int start = m_words[first].start;
  const int line = m_words[first].line;
  m_words.resize(first);
  Lexer::LexWords(std::string_view(m_source).substr(0, std::max(to, 0)), start, line, m_indexInfo,
                  m_words);
}

int CFormular::FindWordAtPos(int pos) const {
  const auto word = std::ranges::lower_bound(m_words, pos, {}, &_worditem::end);
  return word == m_words.end() ? -1 : static_cast<int>(word - m_words.begin());
}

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

  if (const int word = FindWordAtPos(pos); word >= 0 && m_words[word].start == pos) {
    const auto token = std::ranges::lower_bound(m_tokens, word, {}, &_qxword::word);
    if (token != m_tokens.end() && token->word == word) {
      const bool isDrawNull = token->kind == kConstant && token->value.IsEmpty();
      return number(isDrawNull ? kKeyword : token->kind);
    }
  }

  const std::string upper = UpperCase(name);
  if (FindKeyword(upper) != Id::kNone) return number(kKeyword);
  if (FindFunction(upper) != Id::kNone || GetAttrKeyword(upper) != Id::kNone) {
    return number(kFunction);
  }
  if (FindParam(m_indexInfo, upper) >= 0) return number(kParameter);
  if (FindLocalFunction(upper)) return number(kUserFunction);
  return IsVariable(upper) ? number(kVariable) : -1;
}

bool CFormular::IsVariable(std::string_view name) const {
  const auto declares = [name](const auto& entry) {
    return entry.second->m_variables.contains(name);
  };
  return (m_pMain && m_pMain->m_variables.contains(name)) ||
         std::ranges::any_of(m_functions, declares);
}

}  // namespace tovmir
