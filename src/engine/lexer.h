// From formula text to words, for the editor's colours, and to tokens, for the compiler. All
// positions and lengths are in bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ids.h"
#include "engine/value.h"
#include "tovmir/index_info.h"

namespace tovmir {

enum class CharType : uint8_t {
  kBrace = 1,
  kBlank = 2,
  kDigit = 3,   // and the point
  kLetter = 4,  // and every byte of no other type
  kOperator = 5,
  kDoubleQuote = 6,
  kSingleQuote = 7,
  kIllegal = 8,
};

CharType GetCharType(unsigned char c);

enum class WordClass : uint8_t {
  kBlank = 0,
  kIdentifier = 1,
  kNumber = 2,
  kOperator = 3,
  kVariable = 4,
  kParameter = 5,
  kFunction = 6,
  kKeyword = 7,
  kString = 8,
  kReference = 9,
  kComment = 10,
  kUserFunction = 11,
  kInvalid = 255,
};

// One lexeme. The words of a text cover all of it, blanks and comments included.
struct _worditem {
  std::string text;  // names and references in upper case
  int start = 0;
  int end = 0;  // inclusive
  WordClass wordClass = WordClass::kBlank;
  int line = 0;
};

enum class TokenKind : uint8_t {
  kOperator = 0,      // value: the id
  kFunction = 1,      // the id
  kVariable = 2,      // the name
  kParameter = 3,     // the index
  kConstant = 4,      // the constant
  kKeyword = 5,       // the id
  kUserFunction = 6,  // the name
  kIdentifier = 255,  // the name; the compiler finds out what it is
};

struct _qxword {
  static _qxword WithId(TokenKind kind, Id id, int word) {
    return {kind, word, _qxvalue(ToNumber(id))};
  }

  Id id() const {
    const bool hasId =
        kind == TokenKind::kOperator || kind == TokenKind::kFunction || kind == TokenKind::kKeyword;
    return hasId ? static_cast<Id>(value.ToId()) : Id::kNone;
  }

  TokenKind kind = TokenKind::kIdentifier;
  int word = 0;  // the index of the word it came from
  _qxvalue value;
};

// The index of the token that closes the parenthesis or bracket at `open`, or the number of tokens.
int FindClosing(const std::vector<_qxword>& tokens, int open);

// The first error, or the first warning, of a compilation.
struct Diagnosis {
  static constexpr size_t kMaxTextLength = 61;

  // Does nothing when there is one already.
  void Set(int at, std::string_view message, int span);

  int pos = 0;  // 1-based; 0 = none
  std::string text;
  int length = 0;  // of the span to select
};

// An error does not end a pass: the rest of the text still gets its words and tokens.
class Lexer {
 public:
  // Appends to `words` and `tokens`.
  static void Lex(std::string_view text, const tag_INDEXINFO& rec, std::vector<_worditem>& words,
                  std::vector<_qxword>& tokens, Diagnosis& error);

  // Appends the words from `start` on, which lies on `line`. A sign stays a word of its own.
  static void LexWords(std::string_view text, int start, int line, const tag_INDEXINFO& rec,
                       std::vector<_worditem>& words);

 private:
  Lexer(std::string_view text, const tag_INDEXINFO& rec, std::vector<_worditem>& words,
        std::vector<_qxword>* tokens, Diagnosis* error)
      : m_text(text), m_rec(rec), m_words(words), m_tokens(tokens), m_error(error) {}

  void Run();

  // Each takes the lexeme at m_start, leaves m_pos behind it and gives its class.
  WordClass TakeLexeme();
  WordClass TakeComment(std::string_view closing);
  WordClass TakeNumber();
  WordClass TakeName();
  WordClass TakeOperator();
  WordClass TakeString();
  WordClass TakeReference();

  void TakeExponent();
  bool TakeQuoted();
  bool TakeIf(std::string_view any);
  bool SignIsUnary() const;
  void AddNumber(_qxvalue number);
  void AddToken(TokenKind kind, const _qxvalue& value);
  void AddToken(TokenKind kind, Id id) { AddToken(kind, _qxvalue(ToNumber(id))); }
  void AddText(TokenKind kind, std::string_view text);
  void Report(std::wstring_view message, size_t length, std::string_view subject = {});

  bool AtEnd() const { return m_pos >= m_text.size(); }
  std::string_view Lexeme() const { return m_text.substr(m_start, m_pos - m_start); }
  std::string_view Unquoted() const { return Lexeme().substr(1, Lexeme().size() - 2); }

  const std::string_view m_text;
  const tag_INDEXINFO& m_rec;
  std::vector<_worditem>& m_words;
  std::vector<_qxword>* const m_tokens;  // null, like m_error, when only words are wanted
  Diagnosis* const m_error;
  size_t m_start = 0;
  size_t m_pos = 0;
  int m_line = 0;
};

}  // namespace tovmir
