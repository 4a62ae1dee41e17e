// From tokens to functions and their statements.
#pragma once

#include "engine/token_reader.h"

namespace tovmir {

class StatementParser : private TokenReader {
 public:
  StatementParser(CFormular& f, ParseMode mode) : TokenReader(f, mode) {}

  // Makes the formula's main function from all its tokens.
  bool ParseMain();

  // Makes the range the body of `function`.
  bool ParseBlock(int first, int last, qxfunction& function);

  // Reads the header between a FUNCTION token at `cursor` and its END_FUNCTION at `end`, enters the
  // function into the formula and leaves the two on the first and the last token of its body.
  qxfunction* ParseFunctionDecl(int& cursor, int& end);

 private:
  bool ParseFunction(int& cursor, int last);
  bool CheckFunctionName(int at);
  bool ParseParams(int& cursor, int last, qxfunction& function);
  bool ParseParam(int at, ResultKind type, qxfunction& function);

  // Each starts on the statement's first token and leaves `cursor` behind the statement.
  StatementPtr ParseStatement(int& cursor, int last);
  StatementPtr ParseIf(int& cursor, int last);
  StatementPtr ParseFor(int& cursor, int last);
  StatementPtr ParseWhile(int& cursor, int last);
  StatementPtr ParseBegin(int& cursor, int last);
  StatementPtr ParseDeclarations(int& cursor, int last);
  StatementPtr ParseRefLine(int& cursor, int last);
  StatementPtr ParseSimple(int& cursor, int last, Id keyword);
  StatementPtr ParseLoopBody(int& cursor, int last);

  // Parses and, when checking, prepares an expression; `kind` gets its shape.
  ExpressionPtr ParseExpression(int first, int last, Id context, ResultKind& kind);

  // The same for one that must be a scalar; `message` is reported at token `blame` when it is not.
  ExpressionPtr ParseScalar(int first, int last, Id context, int blame, const wchar_t* message);

  // The part of a FOR header from `cursor` up to one of `ends`, on which it leaves `cursor`.
  ExpressionPtr ParseForPart(int& cursor, int last, Id context, std::initializer_list<Id> ends,
                             const wchar_t* notScalar);

  // The token that closes the one at `open`, or last + 1.
  int FindMatch(int open, int last, Id closing) const;

  qxfunction* m_function = nullptr;  // whose body is being parsed
  int m_loopDepth = 0;
  bool m_unconditional = false;  // the expression parsed is of such a statement
  int m_nesting = 0;
};

}  // namespace tovmir
