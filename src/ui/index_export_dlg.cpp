#include "ui/index_export_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/cipher.h"
#include "store/global_manage.h"
#include "store/transfer.h"
#include "ui/formula_tree_view.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

// Controls of template 198; the import dialog's share the numbers of the tree, the texts and the
// select-all button.
enum ControlId : int {
  kPasswordEdit = 155,
  kSetPasswordCheck = 156,
  kTree = 199,
  kNameText = 216,
  kCommentText = 217,
  kWizardText = 218,
  kSelectAllButton = 221,
};

constexpr wchar_t kNothingChecked[] = L"没有选中任何指标，至少选中一项导入!";
constexpr wchar_t kPasswordPrefix[] = L"此公式已加密\r\n";

}  // namespace

CIndexExportDlg::CIndexExportDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_images(LoadTreeImages(kTreeImages)) {}

void CIndexExportDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kTree, m_tree);
  exchange.Check(kSetPasswordCheck, m_bSetPassword);
  exchange.Text(kPasswordEdit, m_strPassword);
}

bool CIndexExportDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  StartCheckBoxes(m_tree);
  TreeView_SetImageList(m_tree.Handle(), m_images.get(), TVSIL_NORMAL);
  FillTree();
  EnableItem(kPasswordEdit, false);
  return true;
}

bool CIndexExportDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kSetPasswordCheck:
        OnSetPassword();
        return true;
      case kSelectAllButton:
        OnSelectAll();
        return true;
      default:
        break;
    }
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CIndexExportDlg::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom != kTree || header.code != TVN_SELCHANGEDW) return false;
  OnSelchangedTree();
  result = 0;
  return true;
}

void CIndexExportDlg::FillTree() {
  InsertFormulaRows(m_tree, FormulaTreeRows(m_store, kTabCategories, FormulaTreeUse::kManager));
  ClearChecks(m_tree);
  if (HTREEITEM first = TreeView_GetRoot(m_tree.Handle())) {
    TreeView_Expand(m_tree.Handle(), first, TVE_EXPAND);
  }
}

void CIndexExportDlg::OnSetPassword() {
  EnableItem(kPasswordEdit,
             SendMessageW(Item(kSetPasswordCheck), BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void CIndexExportDlg::OnSelectAll() { FlipSelectAll(m_tree, Item(kSelectAllButton), m_bSelectAll); }

void CIndexExportDlg::OnSelchangedTree() {
  m_curIndex = nullptr;
  std::wstring name;
  std::wstring comment;
  std::wstring wizard;
  if (HTREEITEM item = TreeView_GetSelection(m_tree.Handle())) {
    if (const uint32_t value = TreeValueOf(m_tree.Handle(), item);
        TreeItemKindOf(value) == kItemFormula) {
      m_curIndex = m_store.GetIndexInfo(TreeItemKey(value));
    }
  }
  if (m_curIndex) {
    name = FormulaName(*m_curIndex);
    comment = GbkToWideStd(RecordText(m_curIndex->comment, m_curIndex->commentLength));
    if (m_curIndex->flags & kFlagPassword) comment.insert(0, kPasswordPrefix);
    wizard = GbkToWideStd(RecordText(m_curIndex->wizard, m_curIndex->wizardLength));
  }
  SetItemText(kNameText, name);
  SetItemText(kCommentText, comment);
  SetItemText(kWizardText, wizard);
}

void CIndexExportDlg::OnOK() {
  if (!UpdateData(true)) return;
  const std::vector<uint16_t> numbers = CheckedFormulaKeys(m_tree);
  if (numbers.empty()) {
    AppMessageBox(kNothingChecked, MB_ICONEXCLAMATION);
    return;
  }

  const std::wstring path =
      AskFilePath(Handle(), true, L"指标文件(*.idf)\0*.idf\0所有文件(*.*)\0*.*\0", L"idf",
                  OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
  if (path.empty()) return;

  // Formulas of their own password keep it; the others are given the new one, in the file only.
  std::string newDigest;
  if (m_bSetPassword == BST_CHECKED && !m_strPassword.empty()) {
    char digest[32];
    GetMD5String(WideToGbkStd(m_strPassword), digest);
    newDigest.assign(digest, sizeof digest);
  }
  std::vector<TransferEntry> entries;
  for (const uint16_t number : numbers) {
    const tag_INDEXINFO* rec = m_store.GetIndexInfo(number);
    if (!rec) continue;
    entries.push_back({rec, (rec->flags & kFlagPassword) ? std::string() : newDigest});
  }

  if (WriteTransferFile(WideToGbkStd(path), entries) != TransferResult::kDone) {
    AskOwned(nullptr, L"打开文件失败，请重试！", L"错误", MB_OK | MB_ICONERROR);
    return;
  }
  AskOwned(Handle(), Format(L"共导出 %d 项指标！", static_cast<int>(entries.size())), L"完成",
           MB_OK);
  EndDialog(IDOK);
}

}  // namespace tovmir::ui
