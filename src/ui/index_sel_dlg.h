// The formula picker: the user chooses one formula of the catalogue from a tree of types and
// categories. The editor's reference-formula command uses it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/controls/xp_tree_ctrl.h"
#include "ui/formula_tree.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

// What the dialogs with a formula tree share: the first `count` images of the manager's list, and
// the insertion of the rows of FormulaTreeRows into a tree that is emptied first.
ImageList LoadTreeImages(int count);
void InsertFormulaRows(CXpTreeCtrl& tree, const std::vector<FormulaTreeRow>& rows);
// The four tabs of a formula tree, the first selected.
void InsertFormulaTabs(HWND tab);
// The value that an item of a formula tree carries; see TreeItemValue.
uint32_t TreeValueOf(HWND tree, HTREEITEM item);

class CIndexSelDlg : public Dialog {
 public:
  static constexpr int kTemplate = 162;  // "引用指标"

  CIndexSelDlg(QXGlobalManage& store, HWND parent);

  // After IDOK: the record of the catalogue that was chosen; null when none was.
  tag_INDEXINFO* GetSelIndex() const { return m_selIndex; }

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  void OnOK() override { EndDialog(IDOK); }

 private:
  void FillTree();
  void OnSelchangedTree();

  QXGlobalManage& m_store;
  Window m_okButton;
  Window m_tab;
  CXpTreeCtrl m_tree;
  std::wstring m_comment;
  tag_INDEXINFO* m_selIndex = nullptr;
  int m_curType = -1;  // the type root above the selection
  ImageList m_images;
};

}  // namespace tovmir::ui
