#include "ui/index_copy_name_dlg.h"

#include "platform/platform.h"
#include "ui/editor_rules.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr int kNameEdit = 155;
constexpr int kMaxNameChars = 16;
constexpr size_t kMaxNameBytes = sizeof(tag_INDEXINFO::name) - 1;  // GBK, and its terminator

}  // namespace

CIndexCopyNameDlg::CIndexCopyNameDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplateId, parent), m_store(store) {}

void CIndexCopyNameDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Text(kNameEdit, m_name, kMaxNameChars);
}

bool CIndexCopyNameDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  return true;
}

void CIndexCopyNameDlg::OnOK() {
  if (!UpdateData(true)) return;
  HWND edit = Item(kNameEdit);
  // Gives the edit the focus with its whole text selected.
  const auto focusEdit = [&] {
    SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  };

  if (m_name.empty()) {
    AppMessageBox(L"请输入公式名称！");
    focusEdit();
    return;
  }
  if (const int bad = CheckFormulaName(m_name); bad >= 0) {
    AppMessageBox(L"公式名称命名不合规则\n请重新输入！");
    focusEdit();
    SendMessageW(edit, EM_SETSEL, bad, bad);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    return;
  }
  // Sixteen characters may need up to 32 bytes; a record keeps 16.
  if (const std::wstring refusal = CheckFieldLength(L"公式名称", m_name, kMaxNameBytes);
      !refusal.empty()) {
    AppMessageBox(refusal);
    focusEdit();
    return;
  }
  if (m_store.FindIndexByName(WideToGbkStd(m_name))) {
    AppMessageBox(m_name + L"指标公式已存在，请重新选择!");
    focusEdit();
    return;
  }
  EndDialog(IDOK);
}

}  // namespace tovmir::ui
