#include "ui/index_sel_dlg.h"

#include <commctrl.h>

#include "store/global_manage.h"

namespace tovmir::ui {
namespace {

constexpr int kIdTab = 140;
constexpr int kIdTree = 131;
constexpr int kIdComment = 139;

}  // namespace

CIndexSelDlg::CIndexSelDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_images(LoadTreeImages(kPickerImages)) {}

void CIndexSelDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(IDOK, m_okButton);
  exchange.Control(kIdTab, m_tab);
  exchange.Control(kIdTree, m_tree);
  exchange.Text(kIdComment, m_comment);
}

bool CIndexSelDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  InsertFormulaTabs(m_tab.Handle());
  TreeView_SetImageList(m_tree.Handle(), m_images.get(), TVSIL_NORMAL);
  FillTree();
  EnableWindow(m_okButton.Handle(), FALSE);
  return true;
}

bool CIndexSelDlg::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom == kIdTab && header.code == TCN_SELCHANGE) {
    FillTree();
  } else if (header.idFrom == kIdTree && header.code == TVN_SELCHANGEDW) {
    OnSelchangedTree();
  } else {
    return false;
  }
  result = 0;
  return true;
}

void CIndexSelDlg::FillTree() {
  InsertFormulaRows(
      m_tree, FormulaTreeRows(m_store, TabCtrl_GetCurSel(m_tab.Handle()), FormulaTreeUse::kPicker));
  // Whether or not the tree told us that its selection went, the choice of the old tree is gone.
  OnSelchangedTree();
}

void CIndexSelDlg::OnSelchangedTree() {
  m_selIndex = nullptr;
  const HWND tree = m_tree.Handle();
  HTREEITEM item = TreeView_GetSelection(tree);
  if (item) {
    const uint32_t value = TreeValueOf(tree, item);
    for (HTREEITEM root = item; root; root = TreeView_GetParent(tree, root)) {
      m_curType = TreeItemKey(TreeValueOf(tree, root));
    }
    if (TreeItemKindOf(value) == kItemFormula)
      m_selIndex = m_store.GetIndexInfo(TreeItemKey(value));
  }
  EnableWindow(m_okButton.Handle(), m_selIndex != nullptr);
  m_comment = m_selIndex ? FormulaComment(*m_selIndex) : std::wstring();
  UpdateData(false);
}

}  // namespace tovmir::ui
