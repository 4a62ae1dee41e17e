#include "engine/statement.h"

#include "engine/formular.h"
#include "engine/scoped_value.h"

namespace tovmir {
namespace {

ExpressionPtr Copy(const ExpressionPtr& value) {
  return value ? std::make_unique<expression>(*value) : nullptr;
}

StatementPtr Copy(const StatementPtr& statement) {
  return statement ? statement->Clone() : nullptr;
}

const _qxvalue& ValueOf(expression& value, CFormular& f) {
  value.Execute(f);
  return value.Result().Value();
}

// Runs one pass of a loop. False when the loop is to end; only a RETURN is left for the caller.
bool RunPass(qxstatement& body, CFormular& f) {
  f.CountLoopWork(kLoopStepWork);
  body.Execute(f);
  if (f.m_endState == EndState::kReturn) return false;
  return std::exchange(f.m_endState, EndState::kNormal) != EndState::kBreak;
}

// A counter that wrapped round would never reach its limit, so beyond 32 bits it goes on as a
// double.
void Advance(_qxvalue& counter, const _qxvalue& step) {
  const double sum = counter.ToDouble() + step.ToDouble();
  if (!counter.IsNumber() || !step.IsNumber()) {
    counter.Clear();
  } else if (counter.IsInt() && step.IsInt() && sum >= INT32_MIN && sum <= INT32_MAX) {
    counter.SetInt(static_cast<int32_t>(sum));
  } else {
    counter.SetDouble(sum);
  }
}

}  // namespace

void expr_statement::Execute(CFormular& f) {
  if (m_expression) m_expression->Execute(f);
}

StatementPtr expr_statement::Clone() const {
  return std::make_unique<expr_statement>(Copy(m_expression));
}

void mult_statement::Execute(CFormular& f) {
  for (const StatementPtr& statement : m_statements) {
    statement->Execute(f);
    if (f.m_endState != EndState::kNormal) return;
  }
}

StatementPtr mult_statement::Clone() const {
  auto copy = std::make_unique<mult_statement>();
  for (const StatementPtr& statement : m_statements) copy->Add(statement->Clone());
  return copy;
}

if_statement::if_statement(ExpressionPtr condition, StatementPtr then, StatementPtr otherwise)
    : m_condition(std::move(condition)), m_then(std::move(then)), m_else(std::move(otherwise)) {}

void if_statement::Execute(CFormular& f) {
  const StatementPtr& branch = ValueOf(*m_condition, f).ToBool() ? m_then : m_else;
  const ScopedValue incremental(f.m_bIncremental,
                                f.m_bIncremental && !m_condition->Result().changed);
  if (branch) branch->Execute(f);
}

StatementPtr if_statement::Clone() const {
  return std::make_unique<if_statement>(Copy(m_condition), Copy(m_then), Copy(m_else));
}

for_statement::for_statement(ExpressionPtr start, ExpressionPtr limit, ExpressionPtr step,
                             StatementPtr body)
    : m_start(std::move(start)),
      m_limit(std::move(limit)),
      m_step(std::move(step)),
      m_body(std::move(body)) {}

void for_statement::Execute(CFormular& f) {
  const ScopedValue inLoop(f.m_bInLoop, true);
  m_start->Execute(f);
  const _qxvalue limit = ValueOf(*m_limit, f);
  _qxresult* const counter = m_start->FirstVariable();
  if (!counter) return;

  const _qxvalue step = m_step ? ValueOf(*m_step, f) : _qxvalue(limit > counter->Value() ? 1 : -1);
  if (step == _qxvalue(0)) return;
  const bool upwards = step > _qxvalue(0);
  while ((upwards ? counter->Value() <= limit : counter->Value() >= limit) && RunPass(*m_body, f)) {
    Advance(counter->Value(), step);
  }
}

StatementPtr for_statement::Clone() const {
  return std::make_unique<for_statement>(Copy(m_start), Copy(m_limit), Copy(m_step), Copy(m_body));
}

while_statement::while_statement(ExpressionPtr condition, StatementPtr body)
    : m_condition(std::move(condition)), m_body(std::move(body)) {}

// A CONTINUE tests the condition again too: a body that skipped it would run forever as soon as
// the CONTINUE were taken on every pass, and the host's thread with it.
void while_statement::Execute(CFormular& f) {
  const ScopedValue inLoop(f.m_bInLoop, true);
  while (ValueOf(*m_condition, f).ToBool() && RunPass(*m_body, f)) {
  }
}

StatementPtr while_statement::Clone() const {
  return std::make_unique<while_statement>(Copy(m_condition), Copy(m_body));
}

}  // namespace tovmir
