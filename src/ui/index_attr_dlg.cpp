#include "ui/index_attr_dlg.h"

#include "ui/bit_checks.h"

namespace tovmir::ui {
namespace {

constexpr BitCheck kFlagChecks[] = {
    {5079, kFlagSystem},
    {5080, kFlagHidden},
    {5081, kFlagProtected},
};

}  // namespace

CIndexAttrDlg::CIndexAttrDlg(HWND parent) : Dialog(kTemplateId, parent) {}

bool CIndexAttrDlg::OnInitDialog() {
  if (m_rec) ShowBits(*this, kFlagChecks, m_rec->flags);
  return Dialog::OnInitDialog();
}

void CIndexAttrDlg::OnOK() {
  if (m_rec) ReadBits(*this, kFlagChecks, m_rec->flags);
  Dialog::OnOK();
}

}  // namespace tovmir::ui
