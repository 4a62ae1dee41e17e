#include "ui/index_sel_dlg.h"

#include <commctrl.h>

#include "store/global_manage.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr int kIdTab = 140;
constexpr int kIdTree = 131;
constexpr int kIdComment = 139;

// As many as the manager holds, and a few more without growing.
constexpr int kInitialImages = 21;
constexpr int kImageGrowth = 2;
constexpr int kIconSize = 16;

}  // namespace

ImageList LoadTreeImages(int count) {
  ImageList images(
      ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, kInitialImages, kImageGrowth));
  if (!images) return images;
  for (int i = 0; i < count && i < kTreeImages; ++i) {
    const Icon icon(
        static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(kTreeIconIds[i]),
                                      IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR)));
    ImageList_AddIcon(images.get(), icon.get());
  }
  return images;
}

void InsertFormulaTabs(HWND tab) {
  for (int index = 0; index < kFormulaTabs; ++index) InsertTab(tab, index, kFormulaTabNames[index]);
  TabCtrl_SetCurSel(tab, kTabCategories);
}

uint32_t TreeValueOf(HWND tree, HTREEITEM item) {
  TVITEMW data = {};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return static_cast<uint32_t>(data.lParam);
}

void InsertFormulaRows(CXpTreeCtrl& tree, const std::vector<FormulaTreeRow>& rows) {
  TreeView_DeleteAllItems(tree.Handle());
  std::vector<HTREEITEM> items;
  items.reserve(rows.size());
  for (const FormulaTreeRow& row : rows) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = row.parent < 0 ? TVI_ROOT : items[row.parent];
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(row.text.c_str());
    insert.item.iImage = row.image;
    insert.item.iSelectedImage = row.image;
    insert.item.lParam = static_cast<LPARAM>(row.value);
    items.push_back(reinterpret_cast<HTREEITEM>(
        SendMessageW(tree.Handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
  }
}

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
