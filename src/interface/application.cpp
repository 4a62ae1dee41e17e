#include "interface/application.h"

namespace tovmir {

// In this order, so that the formula objects that a host leaves behind go before the store.
CTovmirApp theApp;
OutputMap g_outputFormularMap;

CFormular& OutputMap::FormulaOf(const _outputdata* out) {
  const std::lock_guard lock(m_mutex);
  return m_formulas[out];
}

void OutputMap::Remove(const _outputdata* out) {
  const std::lock_guard lock(m_mutex);
  m_formulas.erase(out);
}

}  // namespace tovmir
