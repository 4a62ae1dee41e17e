#include "engine/token_reader.h"

#include <algorithm>

namespace tovmir {

int TokenReader::Find(int first, int last, std::initializer_list<Id> ids) const {
  int at = first;
  while (at <= last && std::ranges::find(ids, IdAt(at)) == ids.end()) ++at;
  return at;
}

void TokenReader::Classify(int at, TokenKind kind, WordClass wordClass) const {
  Token(at).kind = kind;
  Word(at).wordClass = wordClass;
}

TokenReader::Failure TokenReader::FailAtWord(int word, const wchar_t* message) const {
  const _worditem& item = m_formula.m_words[word];
  m_formula.SetError(item.start + 1, FormatText(message, {item.text}),
                     static_cast<int>(item.text.size()));
  return {};
}

}  // namespace tovmir
