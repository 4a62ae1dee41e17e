// The statements of a program. Each executes once for all bars; a condition is judged by its value
// on the last bar.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "engine/expression.h"

namespace tovmir {

// The work that the loops of one run may do, in cells: a call within a loop counts the cells that
// it computes and kLoopStepWork more, and a pass counts kLoopStepWork. Counted, not timed, so that
// whether a formula has a value never depends on the machine. The loops that traders write do far
// less: 250 passes that each add a moving average over 100,000 bars do a twentieth of it. Yet a
// loop that never ends stops within two or three seconds of an optimised build, whether it computes
// series or single values, at a nanosecond or two a cell and some 20 a call or a pass.
constexpr uint64_t kMaxLoopWork = 1'000'000'000;
constexpr uint64_t kLoopStepWork = 16;

// Thrown when a run's loops have done kMaxLoopWork. The calculation then fails, as one for which
// memory ran out: it gives 0 and keeps nothing.
class LoopLimitReached : public std::exception {
 public:
  const char* what() const noexcept override { return "loop work limit reached"; }
};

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
