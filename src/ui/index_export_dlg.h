// Export of formulas: the user checks formulas of the catalogue in a tree and writes them into a
// formula file.
#pragma once

#include <windows.h>

#include <string>

#include "tovmir/index_info.h"
#include "ui/controls/xp_tree_ctrl.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

// It reads the catalogue and changes nothing in it: a new password goes into the file only.
class CIndexExportDlg : public Dialog {
 public:
  static constexpr int kTemplate = 198;  // "导出公式"

  CIndexExportDlg(QXGlobalManage& store, HWND parent);

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  // Writes the checked formulas into a file that the user chooses.
  void OnOK() override;

 private:
  void FillTree();
  void OnSetPassword();
  void OnSelectAll();
  void OnSelchangedTree();

  QXGlobalManage& m_store;
  CXpTreeCtrl m_tree;
  int m_bSetPassword = 0;  // "未设定密码的公式均设定新密码："
  std::wstring m_strPassword;
  const tag_INDEXINFO* m_curIndex = nullptr;  // of the catalogue: the record shown
  ImageList m_images;
  int m_bSelectAll = 0;
};

}  // namespace tovmir::ui
