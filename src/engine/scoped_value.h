#pragma once

#include <utility>

namespace tovmir {

// Gives a variable another value until the end of the scope.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value)
      : m_variable(variable), m_saved(std::exchange(variable, value)) {}
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  ~ScopedValue() { m_variable = m_saved; }

 private:
  T& m_variable;
  const T m_saved;
};

}  // namespace tovmir
