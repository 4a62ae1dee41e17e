#include "engine/function.h"

#include "engine/formular.h"
#include "engine/scoped_value.h"

namespace tovmir {
namespace {

constexpr int kNestingOfCall = 2;

}  // namespace

qxfunction::qxfunction(const qxfunction& other)
    : m_name(other.m_name),
      m_params(other.m_params),
      m_variables(other.m_variables),
      m_body(other.m_body ? other.m_body->Clone() : nullptr),
      m_resultKind(other.m_resultKind),
      m_nesting(other.m_nesting) {}

void qxfunction::AddParam(const std::string& name, ResultKind type) {
  LocalValue& variable = m_variables[name];
  variable.kind = LocalValue::Kind::kParameter;
  variable.value.kind = type;
  m_params.push_back({name, type});
}

bool qxfunction::SetParamValue(int index, const _qxresult& argument) {
  if (index < 0 || index >= std::ssize(m_params)) return false;
  _qxresult& value = m_variables[m_params[index].name].value;
  if (m_params[index].type == ResultKind::kScalar) {
    value.subtype = argument.subtype;
    value.SetValue(argument.Value());
  } else {
    value = argument;
  }
  return true;
}

void qxfunction::InitLocals(CFormular& f, bool barsShrank) {
  for (auto& [name, variable] : m_variables) {
    _qxresult& value = variable.value;
    value.changed = false;
    if (!value.IsSeries()) continue;
    if (barsShrank || value.IsDrawing()) value.Free();
    if (value.IsDrawing()) value.subtype = Subtype::kUnset;
    if (value.subtype != Subtype::kUnset && value.Count() < f.m_barCount) {
      value.cells.SetCount(f.m_barCount, f.m_valuePool);
    }
  }
}

bool qxfunction::Execute(CFormular& f) {
  const ScopeGuard scope(f, m_variables);
  if (m_body) m_body->Execute(f);
  return std::exchange(f.m_endState, EndState::kNormal) == EndState::kReturn;
}

void qxfunction::Call(CFormular& f, _qxresult& result) {
  const ScopedValue nesting(f.m_callNesting, f.m_callNesting + m_nesting + kNestingOfCall);
  if (f.m_pMain->m_nesting + f.m_callNesting > kMaxRunNesting) f.m_bCallsCutOff = true;
  if (!f.m_bCallsCutOff && Execute(f) && !f.m_bCallsCutOff) std::swap(result, f.m_returnValue);
}

}  // namespace tovmir
