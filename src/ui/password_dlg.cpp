#include "ui/password_dlg.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "store/cipher.h"
#include "ui/formula_tree.h"

namespace tovmir::ui {
namespace {

constexpr int kPasswordEdit = 196;
constexpr int kPromptText = 197;

}  // namespace

CPasswordDlg::CPasswordDlg(HWND parent) : Dialog(kTemplateId, parent) {}

void CPasswordDlg::SetPasswordDigest(const char (&digest)[kDigestSize]) {
  std::copy_n(digest, kDigestSize, m_storedDigest);
}

std::string CPasswordDlg::GetPassword() const { return WideToGbkStd(m_password); }

void CPasswordDlg::GetInputDigest(char (&digest)[kDigestSize]) const {
  std::copy_n(m_inputDigest, kDigestSize, digest);
}

void CPasswordDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kPasswordEdit, m_edit);
  exchange.Text(kPasswordEdit, m_password);
  exchange.Text(kPromptText, m_prompt);
}

void CPasswordDlg::OnOK() {
  if (!UpdateData(true)) return;
  GetMD5String(WideToGbkStd(m_password), m_inputDigest);
  if (std::memcmp(m_inputDigest, m_storedDigest, kDigestSize) == 0) {
    EndDialog(IDOK);
    return;
  }
  // Left open, so that the user can type the password again or give up.
  SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_edit.Handle()), TRUE);
  m_edit.Send(EM_SETSEL, 0, -1);
  m_edit.Send(EM_SCROLLCARET);
}

std::optional<std::string> AskFormulaPassword(HWND parent, const tag_INDEXINFO& rec) {
  if (!(rec.flags & kFlagPassword)) return std::string();
  CPasswordDlg prompt(parent);
  prompt.SetPrompt(FormulaName(rec));
  prompt.SetPasswordDigest(rec.passwordDigest);
  if (prompt.DoModal() != IDOK) return std::nullopt;
  return prompt.GetPassword();
}

}  // namespace tovmir::ui
