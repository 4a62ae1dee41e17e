// Import of formulas: the formulas of a formula file in a tree, to be renamed, checked and merged
// into the catalogue; and the question before a user formula of the same name is replaced.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "store/owned_record.h"
#include "ui/controls/xp_tree_ctrl.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

// The catalogue receives copies of the records read; the dialog writes no file, the manager saves
// the store when it closes.
class CIndexImportDlg : public Dialog {
 public:
  static constexpr int kTemplate = 159;  // "导入公式"

  CIndexImportDlg(QXGlobalManage& store, HWND parent);

  // Before DoModal. A file that cannot be read has been reported to the user, and leaves the list
  // with what could be read of it, perhaps nothing.
  bool LoadFile(const std::string& gbkPath);

  bool PreTranslateMessage(MSG& message) override;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  // Merges the checked formulas into the catalogue.
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillTree();
  void OnSelectAll();
  void OnIgnoreSameName();
  void OnSelchangedTree();
  void OnRclickTree();
  void OnEndLabelEdit(const NMTVDISPINFOW& info);
  // False when the user ended the whole import.
  bool ImportRecord(const tag_INDEXINFO& rec, int& imported);
  tag_INDEXINFO* RecordOf(HTREEITEM item) const;

  QXGlobalManage& m_store;
  std::vector<std::unique_ptr<OwnedRecord>> m_records;
  CXpTreeCtrl m_tree;
  const tag_INDEXINFO* m_curIndex = nullptr;  // of m_records: the record shown
  ImageList m_images;
  int m_bSelectAll = 0;
  int m_bIgnoreSameName = 0;
  bool m_yesToAll = false;     // for the rest of the dialog's life
  HWND m_labelEdit = nullptr;  // of a label edit that runs
  std::wstring m_refusal;      // of the last new name, to be shown
};

// Asks whether a formula of the same name is to be replaced. DoModal gives IDOK ("是"), kYesToAll,
// kNo or IDCANCEL.
class CConfirmDlg : public Dialog {
 public:
  static constexpr int kTemplate = 160;  // "覆盖确认"
  static constexpr int kYesToAll = 222;
  static constexpr int kNo = 223;

  explicit CConfirmDlg(HWND parent);
  void SetText(std::wstring question) { m_question = std::move(question); }

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring m_question;
};

}  // namespace tovmir::ui
