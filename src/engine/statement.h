// The statements of a program. Each executes once for all bars; a condition is judged by its value
// on the last bar.
#pragma once

#include <memory>
#include <vector>

#include "engine/expression.h"

namespace tovmir {

// Travels from the expression that sets it up to the loop or the function that consumes it.
enum class EndState : uint8_t { kNormal = 0, kBreak = 1, kContinue = 2, kReturn = 3 };

class qxstatement;
using StatementPtr = std::unique_ptr<qxstatement>;
using ExpressionPtr = std::unique_ptr<expression>;

class qxstatement {
 public:
  virtual ~qxstatement() = default;
  virtual void Execute(CFormular& f) = 0;
  virtual StatementPtr Clone() const = 0;
};

class expr_statement final : public qxstatement {
 public:
  // Without an expression it does nothing.
  explicit expr_statement(ExpressionPtr value = nullptr) : m_expression(std::move(value)) {}
  void Execute(CFormular& f) override;
  StatementPtr Clone() const override;

 private:
  ExpressionPtr m_expression;
};

class mult_statement final : public qxstatement {
 public:
  void Add(StatementPtr statement) { m_statements.push_back(std::move(statement)); }
  void Execute(CFormular& f) override;
  StatementPtr Clone() const override;

 private:
  std::vector<StatementPtr> m_statements;
};

class if_statement final : public qxstatement {
 public:
  if_statement(ExpressionPtr condition, StatementPtr then, StatementPtr otherwise);
  void Execute(CFormular& f) override;
  StatementPtr Clone() const override;

 private:
  ExpressionPtr m_condition;
  StatementPtr m_then;
  StatementPtr m_else;  // may be null
};

class for_statement final : public qxstatement {
 public:
  for_statement(ExpressionPtr start, ExpressionPtr limit, ExpressionPtr step, StatementPtr body);
  void Execute(CFormular& f) override;
  StatementPtr Clone() const override;

 private:
  ExpressionPtr m_start;  // its first token is the counter
  ExpressionPtr m_limit;
  ExpressionPtr m_step;  // may be null
  StatementPtr m_body;
};

class while_statement final : public qxstatement {
 public:
  while_statement(ExpressionPtr condition, StatementPtr body);
  void Execute(CFormular& f) override;
  StatementPtr Clone() const override;

 private:
  ExpressionPtr m_condition;
  StatementPtr m_body;
};

}  // namespace tovmir
