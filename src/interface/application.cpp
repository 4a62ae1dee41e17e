#include "interface/application.h"

namespace tovmir {
namespace {

bool g_processEnding = false;

}  // namespace

// In this order, so that the formula objects that a host leaves behind go before the store.
CTovmirApp theApp;
OutputMap g_outputFormularMap;

void NoteProcessEnding() { g_processEnding = true; }

bool IsProcessEnding() { return g_processEnding; }

CFormular& OutputMap::FormulaOf(const _outputdata* out) {
  const std::lock_guard lock(m_mutex);
  return (*m_formulas)[out];
}

void OutputMap::Remove(const _outputdata* out) {
  const std::lock_guard lock(m_mutex);
  m_formulas->erase(out);
}

}  // namespace tovmir
