#include "ui/formula_tree_view.h"

#include <commctrl.h>

#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

// As many as the manager holds, and a few more without growing.
constexpr int kInitialImages = 21;
constexpr int kImageGrowth = 2;
constexpr int kIconSize = 16;

// The item after `item` in the order of the tree: an item, the items below it, then its next
// sibling. Null after the last.
HTREEITEM NextItem(HWND tree, HTREEITEM item) {
  if (HTREEITEM child = TreeView_GetChild(tree, item)) return child;
  while (item && !TreeView_GetNextSibling(tree, item)) item = TreeView_GetParent(tree, item);
  return item ? TreeView_GetNextSibling(tree, item) : nullptr;
}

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

void StartCheckBoxes(CXpTreeCtrl& tree) {
  const HWND window = tree.Handle();
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | TVS_CHECKBOXES);
}

void ClearChecks(CXpTreeCtrl& tree) {
  const HWND window = tree.Handle();
  for (HTREEITEM item = TreeView_GetRoot(window); item; item = NextItem(window, item)) {
    TreeView_SetCheckState(window, item, FALSE);
  }
}

std::vector<uint16_t> CheckedFormulaKeys(const CXpTreeCtrl& tree) {
  const HWND window = tree.Handle();
  std::vector<uint16_t> keys;
  for (HTREEITEM item = TreeView_GetRoot(window); item; item = NextItem(window, item)) {
    const uint32_t value = TreeValueOf(window, item);
    if (TreeItemKindOf(value) == kItemFormula && TreeView_GetCheckState(window, item) == 1) {
      keys.push_back(TreeItemKey(value));
    }
  }
  return keys;
}

void FlipSelectAll(CXpTreeCtrl& tree, HWND button, int& state) {
  state = !state;
  for (HTREEITEM root = TreeView_GetRoot(tree.Handle()); root;
       root = TreeView_GetNextSibling(tree.Handle(), root)) {
    tree.SetCheckAll(root, state);
  }
  SetWindowTextW(button, state ? L"全不选" : L"全选");
}

}  // namespace tovmir::ui
