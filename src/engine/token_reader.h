// What the two parsers share: access to a formula's tokens, and the way they report.
#pragma once

#include <cstddef>

#include "engine/formular.h"
#include "engine/text.h"

namespace tovmir {

// The editor parses quietly: the same grammar, without the checks of types and limits.
enum class ParseMode : uint8_t { kQuiet, kChecking };

// Ranges of tokens are inclusive. A parse step that fails has set the formula's error.
class TokenReader {
 protected:
  TokenReader(CFormular& f, ParseMode mode) : m_formula(f), m_mode(mode) {}

  // What a failed step returns, whether it gives a pointer or a truth value.
  struct Failure {
    operator bool() const { return false; }
    template <class T>
    operator std::unique_ptr<T>() const {
      return nullptr;
    }
  };

  // Also for source that is nested too deeply.
  static constexpr const wchar_t* kInvalidStatement = L"语法错误，无效语句";

  bool IsChecking() const { return m_mode == ParseMode::kChecking; }
  _qxword& Token(int at) const { return m_formula.m_tokens[at]; }
  _worditem& Word(int at) const { return m_formula.m_words[Token(at).word]; }
  TokenKind KindAt(int at) const { return Token(at).kind; }
  Id IdAt(int at) const { return Token(at).id(); }
  bool Is(int at, int last, Id id) const { return at <= last && IdAt(at) == id; }

  // The first token in the range with one of the ids, or last + 1.
  int Find(int first, int last, std::initializer_list<Id> ids) const;

  // Settles what a token is, for the compiler and for the editor's colours.
  void Classify(int at, TokenKind kind, WordClass wordClass) const;

  // The error is at the token's word, whose text replaces a %s in the message.
  Failure Fail(int at, const wchar_t* message) const { return FailAtWord(Token(at).word, message); }
  Failure FailAtWord(int word, const wchar_t* message) const;

  CFormular& m_formula;
  const ParseMode m_mode;
};

}  // namespace tovmir
