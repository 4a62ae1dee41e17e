#include "ui/index_manage_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <memory>
#include <optional>

#include "engine/read_write_lock.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/global_manage.h"
#include "ui/formula_tree_view.h"
#include "ui/framework/app.h"
#include "ui/index_add_func.h"
#include "ui/index_edit_dlg.h"
#include "ui/index_export_dlg.h"
#include "ui/index_import_dlg.h"
#include "ui/password_dlg.h"

namespace tovmir::ui {
namespace {

constexpr int kIdTab = 140;
constexpr int kIdModify = 133;
constexpr int kIdNew = 132;
constexpr int kIdDelete = 134;
constexpr int kIdImport = 136;
constexpr int kIdExport = 135;
constexpr int kIdTree = 131;
constexpr int kIdComment = 139;
constexpr int kIdFuncManage = 173;

// What a new trading system starts with: one line for each signal.
constexpr wchar_t kTradingTemplate[] =
    L"{多头买入} ENTERLONG: ;\n{多头卖出} EXITLONG: ;\n{空头买入} ENTERSHORT: ;\n{空头卖出} "
    L"EXITSHORT: ;";

// The first item below `parent` (TVI_ROOT for the roots) with that key; null when none has it.
HTREEITEM FindChild(HWND tree, HTREEITEM parent, int key) {
  HTREEITEM item = parent == TVI_ROOT ? TreeView_GetRoot(tree) : TreeView_GetChild(tree, parent);
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    if (TreeItemKey(TreeValueOf(tree, item)) == key) return item;
  }
  return nullptr;
}

}  // namespace

CIndexManageDlg::CIndexManageDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_images(LoadTreeImages(kTreeImages)) {}

void CIndexManageDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kIdTab, m_tab);
  exchange.Control(kIdModify, m_modifyButton);
  exchange.Control(kIdNew, m_newButton);
  exchange.Control(kIdDelete, m_deleteButton);
  exchange.Control(kIdImport, m_importButton);
  exchange.Control(kIdExport, m_exportButton);
  exchange.Control(kIdTree, m_tree);
  exchange.Text(kIdComment, m_comment);
  exchange.Control(IDOK, m_closeButton);
  exchange.Control(IDCANCEL, m_cancelButton);
}

bool CIndexManageDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  InsertFormulaTabs(m_tab.Handle());
  TreeView_SetImageList(m_tree.Handle(), m_images.get(), TVSIL_NORMAL);
  FillTree();
  EnableWindow(m_deleteButton.Handle(), FALSE);
  EnableWindow(m_modifyButton.Handle(), FALSE);
  ShowItem(kIdFuncManage, true);
  return true;
}

bool CIndexManageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED) return Dialog::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case kIdNew:
      OnNewFormula();
      return true;
    case kIdModify:
      OnModifyFormula();
      return true;
    case kIdDelete:
      OnDeleteFormula();
      return true;
    case kIdImport:
      OnImport();
      return true;
    case kIdExport:
      OnExport();
      return true;
    case kIdFuncManage:
      OnFuncManage();
      return true;
    default:
      return Dialog::OnCommand(wParam, lParam);
  }
}

bool CIndexManageDlg::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom == kIdTab && header.code == TCN_SELCHANGE) {
    FillTree();
  } else if (header.idFrom == kIdTree && header.code == TVN_SELCHANGEDW) {
    OnSelchangedTree();
  } else if (header.idFrom == kIdTree && header.code == NM_DBLCLK) {
    OnDblclkTree();
  } else {
    return false;
  }
  result = 0;
  return true;
}

void CIndexManageDlg::OnOK() { Close(IDOK); }

void CIndexManageDlg::OnCancel() { Close(IDCANCEL); }

void CIndexManageDlg::Close(INT_PTR result) {
  // A failed save has told the user; the dialog closes all the same.
  if (m_changed) (void)m_store.SaveAll();
  EndDialog(result);
}

void CIndexManageDlg::FillTree() {
  const HWND tree = m_tree.Handle();
  m_curIndex = nullptr;
  InsertFormulaRows(m_tree, FormulaTreeRows(m_store, TabCtrl_GetCurSel(m_tab.Handle()),
                                            FormulaTreeUse::kManager));
  if (HTREEITEM root = TreeView_GetRoot(tree)) {
    // The tree tells us of the new selection, which sets the type and the buttons.
    TreeView_SelectItem(tree, root);
    TreeView_Expand(tree, root, TVE_EXPAND);
  } else {
    OnSelchangedTree();
  }
}

void CIndexManageDlg::OnSelchangedTree() {
  m_curIndex = nullptr;
  const HWND tree = m_tree.Handle();
  if (HTREEITEM item = TreeView_GetSelection(tree)) {
    for (HTREEITEM root = item; root; root = TreeView_GetParent(tree, root)) {
      m_curType = TreeItemKey(TreeValueOf(tree, root));
    }
    const uint32_t value = TreeValueOf(tree, item);
    if (TreeItemKindOf(value) == kItemFormula) {
      m_curIndex = m_store.GetIndexInfo(TreeItemKey(value));
    }
  }
  const bool deletable =
      m_curIndex && (!(m_curIndex->flags & kFlagSystem) || m_store.SysEditMode());
  EnableWindow(m_modifyButton.Handle(), m_curIndex != nullptr);
  EnableWindow(m_deleteButton.Handle(), deletable);
  m_comment = m_curIndex ? FormulaComment(*m_curIndex) : std::wstring();
  UpdateData(false);
}

void CIndexManageDlg::OnDblclkTree() {
  // The tree has already toggled the item; a formula also opens in the editor.
  if (IsWindowEnabled(m_modifyButton.Handle())) {
    PostMessageW(Handle(), WM_COMMAND, MAKEWPARAM(kIdModify, BN_CLICKED),
                 reinterpret_cast<LPARAM>(m_modifyButton.Handle()));
  }
}

void CIndexManageDlg::SelectRecord(const tag_INDEXINFO& rec) {
  const HWND tree = m_tree.Handle();
  HTREEITEM item = FindChild(tree, TVI_ROOT, rec.type);
  if (item && TabCtrl_GetCurSel(m_tab.Handle()) != kTabAll && m_store.GetGroupNum(rec.type) > 0) {
    item = FindChild(tree, item, rec.groupId);
  }
  if (item) item = FindChild(tree, item, rec.number);
  if (item) TreeView_SelectItem(tree, item);
}

void CIndexManageDlg::OnNewFormula() {
  // The editor is large, and the host's stack may be small.
  auto editor = std::make_unique<CIndexEditDlg>(m_store, Handle());
  editor->SetIndexInfo(static_cast<unsigned short>(m_curType), nullptr, 0, {});
  if (m_curType == kTypeTradingSystem) editor->m_strFormula = kTradingTemplate;
  if (editor->DoModal() != IDOK) return;

  FillTree();
  // The editor has inserted it last, and the store numbers a new record by the count.
  if (const tag_INDEXINFO* added = m_store.GetIndexInfo(m_store.GetIndexCount())) {
    SelectRecord(*added);
  }
}

void CIndexManageDlg::OnModifyFormula() {
  tag_INDEXINFO* const rec = m_curIndex;
  if (!rec) return;
  if ((rec->flags & kFlagProtected) && !m_store.SysEditMode()) {
    AskOwned(nullptr, Format(L"系统保护指标'%ls'不可修改！", FormulaName(*rec).c_str()),
             L"系统指标", MB_OK);
    return;
  }
  const std::optional<std::string> password = AskFormulaPassword(Handle(), *rec);
  if (!password) return;

  auto editor = std::make_unique<CIndexEditDlg>(m_store, Handle());
  editor->SetIndexInfo(rec->type, rec, (rec->flags & kFlagPassword) ? 1 : 0, *password);
  editor->DoModal();

  const HWND tree = m_tree.Handle();
  HTREEITEM selected = TreeView_GetSelection(tree);
  if (editor->m_pIndexInfo == rec && selected) {
    std::wstring text = FormulaItemText(*rec);
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = selected;
    item.pszText = text.data();
    item.iImage = item.iSelectedImage = GetIndexImage(*rec);
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The comment may have changed too.
    OnSelchangedTree();
  } else if (tag_INDEXINFO* const other = editor->m_pIndexInfo) {
    FillTree();
    SelectRecord(*other);
  }
}

void CIndexManageDlg::OnDeleteFormula() {
  // Whatever the user answers below, the store is saved at the close.
  m_changed = 1;
  tag_INDEXINFO* const rec = m_curIndex;
  if (!rec) return;
  if (!AskFormulaPassword(Handle(), *rec)) return;
  if (AskOwned(Handle(), L"指标删除后不可恢复，确定删除？", L"警告",
               MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
    return;
  }
  {
    const WriteGuard guard(m_store.Lock());
    m_store.DeleteIndex(rec->number);
  }
  m_curIndex = nullptr;
  if (HTREEITEM selected = TreeView_GetSelection(m_tree.Handle())) {
    TreeView_DeleteItem(m_tree.Handle(), selected);
  }
  // The tree has selected another item and told us; whether it did or not, the record is gone.
  OnSelchangedTree();
}

void CIndexManageDlg::OnImport() {
  const std::wstring path = AskFilePath(
      Handle(), false, L"指标文件(*.idf)\0*.idf\0指标文件(*.nuo)\0*.nuo\0所有文件(*.*)\0*.*\0",
      L"idf", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  if (path.empty()) return;

  CIndexImportDlg import(m_store, Handle());
  // A file that cannot be read has been reported, and leaves the dialog's list empty.
  (void)import.LoadFile(WideToGbkStd(path));
  import.DoModal();
  FillTree();
  m_changed = 1;
}

void CIndexManageDlg::OnExport() {
  CIndexExportDlg exporter(m_store, Handle());
  exporter.DoModal();
}

void CIndexManageDlg::OnFuncManage() {
  // Four pages, one of them with a formula object of its own: not for the host's stack.
  auto manager = std::make_unique<CIndexAddFunc>(m_store, Handle());
  manager->DoModal();
}

}  // namespace tovmir::ui
