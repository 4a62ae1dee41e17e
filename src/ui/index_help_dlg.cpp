#include "ui/index_help_dlg.h"

#include <richedit.h>

#include "tovmir/index_info.h"

namespace tovmir::ui {
namespace {

constexpr int kTextControl = 155;

}  // namespace

CIndexHelpDlg::CIndexHelpDlg(int templateId, HWND parent) : Dialog(templateId, parent) {}

void CIndexHelpDlg::DoDataExchange(DataExchange& exchange) { exchange.Text(kTextControl, m_text); }

bool CIndexHelpDlg::OnInitDialog() {
  // A rich edit takes no more than 32,767 characters unless told; a record's text may be longer.
  if (TemplateId() != kSearchTemplate) {
    SendDlgItemMessageW(Handle(), kTextControl, EM_EXLIMITTEXT, 0, kMaxTextLength);
  }
  Dialog::OnInitDialog();
  if (!m_title.empty()) SetWindowTextW(Handle(), m_title.c_str());
  return true;
}

}  // namespace tovmir::ui
