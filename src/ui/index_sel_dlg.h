// The formula picker: the user chooses one formula of the catalogue from a tree of types and
// categories. The editor's reference-formula command uses it.
#pragma once

#include <windows.h>

#include <string>

#include "ui/formula_tree_view.h"
#include "ui/framework/dialog.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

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
