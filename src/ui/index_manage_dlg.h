// The formula manager: every formula of the catalogue in a tree of types and categories, with its
// comment, and the commands to create, modify, delete, export and import formulas and to manage
// functions.
#pragma once

#include <windows.h>

#include <string>

#include "ui/controls/xp_tree_ctrl.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

#include "tovmir/index_info.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CIndexManageDlg : public Dialog {
 public:
  static constexpr int kTemplate = 133;  // "公式管理器"

  CIndexManageDlg(QXGlobalManage& store, HWND parent);

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // Rebuilds the tree for the selected tab and selects the first type root.
  void FillTree();
  void OnSelchangedTree();
  void OnDblclkTree();
  void OnNewFormula();
  void OnModifyFormula();
  void OnDeleteFormula();
  void OnImport();
  void OnExport();
  void OnFuncManage();

  // Selects the record's item, by its type, its category (on the tabs that have them) and its
  // number; a record that is not found is not selected.
  void SelectRecord(const tag_INDEXINFO& rec);
  // Saves the store when a delete or an import has changed it, and ends the dialog.
  void Close(INT_PTR result);

  QXGlobalManage& m_store;
  Window m_tab;
  Window m_modifyButton;
  Window m_newButton;
  Window m_deleteButton;
  Window m_importButton;
  Window m_exportButton;
  CXpTreeCtrl m_tree;
  std::wstring m_comment;
  Window m_closeButton;
  Window m_cancelButton;  // hidden: Esc and the close box reach OnCancel through it
  int m_curType = -1;     // the type root above the selection
  tag_INDEXINFO* m_curIndex = nullptr;
  ImageList m_images;
  // A delete or an import has been run: the store is saved when the dialog closes. The editor
  // saves new and modified formulas itself.
  int m_changed = 0;
};

}  // namespace tovmir::ui
