#include "ui/index_scope_dlg.h"

#include "ui/bit_checks.h"

namespace tovmir::ui {
namespace {

constexpr BitCheck kScopeChecks[] = {
    {156, kScopeStocks},
    {185, kScopeFutures},
    {186, kScopeForex},
    {187, kScopeIndexes},
};

}  // namespace

CIndexScopeDlg::CIndexScopeDlg(HWND parent) : Dialog(kTemplateId, parent) {}

bool CIndexScopeDlg::OnInitDialog() {
  if (m_rec) ShowBits(*this, kScopeChecks, m_rec->scope);
  return Dialog::OnInitDialog();
}

void CIndexScopeDlg::OnOK() {
  if (m_rec) ReadBits(*this, kScopeChecks, m_rec->scope);
  Dialog::OnOK();
}

}  // namespace tovmir::ui
