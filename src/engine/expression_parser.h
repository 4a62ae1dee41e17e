// Checks the tokens of one expression, settles what each name is, and makes the output line of an
// output statement. The order of evaluation is the expression's own business.
#pragma once

#include <optional>

#include "engine/token_reader.h"

namespace tovmir {

class ExpressionParser : private TokenReader {
 public:
  // `context` is the keyword of the statement that the range is part of, or Id::kNone.
  ExpressionParser(CFormular& f, ParseMode mode, int first, int last, Id context, bool inLoop)
      : TokenReader(f, mode), m_first(first), m_last(last), m_context(context), m_inLoop(inLoop) {}

  ExpressionPtr Parse();

 private:
  bool CheckContext();
  bool ScanStructure();
  bool ScanTopLevel(int at, bool afterComma);
  void AddOutputLine();
  void DeclareTarget();
  expression::SelfReference SelfReference() const;

  // Each checks the token at m_at against those before it.
  bool TakeToken();
  bool TakeIdentifier();
  bool TakeOperand();
  bool TakeOperator();
  bool TakeAssignment();
  bool TakeCall();
  bool TakeLocalCall();

  // These start on a comma and leave m_at on the modifier's last token.
  bool TakeModifier();
  bool TakeStyleWord();

  bool AfterOperand() const;
  bool CanBeIndexed(int at) const;
  bool IsAssignedTo(int at) const;
  bool IsReadOfEarlierBar(int at) const;
  int CountArguments(int name) const;
  bool InMain() const;
  CaclOutPut* Output() const { return m_output ? &m_formula.m_outputs[*m_output] : nullptr; }

  const int m_first;
  const int m_last;
  const Id m_context;
  const bool m_inLoop;

  int m_at = 0;
  int m_depth = 0;  // of the brackets around m_at
  bool m_hasAssignment = false;
  bool m_hasOutputName = false;
  std::optional<size_t> m_output;  // the line that the statement computes
  std::string_view m_target;       // the variable assigned as a whole
  expression::SelfReference m_selfReference = expression::SelfReference::kNone;
  bool m_needsWholeSeries = false;
  std::vector<_qxword> m_accepted;
};

}  // namespace tovmir
