// A formula's main program, or a function written in the formula language.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/statement.h"

namespace tovmir {

// The levels that the main program and all running calls may take together; at about 260 bytes a
// level, under 600 KB of stack. Each is charged what it could use at worst, so a plain function
// recurses over 200 times and a deeply nested one less often. A referenced formula's run counts as
// a call.
constexpr int kMaxRunNesting = 2200;

struct LocalValue {
  enum class Kind : uint8_t { kParameter = 0, kVariable = 1, kOutput = 2, kGlobal = 3 };

  Kind kind = Kind::kVariable;
  _qxresult value;
};

using VariableMap = std::map<std::string, LocalValue, std::less<>>;

class qxfunction {
 public:
  struct Param {
    std::string name;
    ResultKind type;  // a series for an ARRAY parameter
  };

  explicit qxfunction(std::string name) : m_name(std::move(name)) {}

  // Every call runs on a copy of the declared function, and so starts with fresh variables.
  qxfunction(const qxfunction& other);

  void AddParam(const std::string& name, ResultKind type);

  // A number parameter takes the argument's last value, an array parameter all of it. False when
  // there is no such parameter.
  bool SetParamValue(int index, const _qxresult& argument);

  // Fits the variables, which keep their values from run to run, to the formula's bar count.
  void InitLocals(CFormular& f, bool barsShrank);

  // Leaves what a RETURN gave in the formula's m_returnValue, and says whether there was one.
  bool Execute(CFormular& f);

  // Executes it within the limit on nested calls. `result` is left as it is unless a RETURN gave a
  // value and no call below it went past the limit.
  void Call(CFormular& f, _qxresult& result);

  // Filled in by the compiler.
  std::string m_name;
  std::vector<Param> m_params;
  VariableMap m_variables;  // the parameters, and whatever the body declares or assigns
  StatementPtr m_body;
  ResultKind m_resultKind = ResultKind::kScalar;  // of the last RETURN in its text
  int m_nesting = 0;                              // of its deepest statement
  int m_sourceStart = 0;
  int m_sourceEnd = 0;  // inclusive
};

}  // namespace tovmir
