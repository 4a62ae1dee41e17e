// The function picker: the user finds a built-in function, keyword, user function or plug-in
// function by category or by searching the descriptions, reads its usage, and picks its name.
#pragma once

#include <windows.h>

#include <string>

#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

namespace tovmir::ui {

class CIndexFuncDlg : public Dialog {
 public:
  static constexpr int kTemplate = 183;  // "函数"

  explicit CIndexFuncDlg(HWND parent);

  // After IDOK: the name of the function picked, as the list shows it.
  const std::wstring& Result() const { return m_result; }

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  void OnOK() override;

 private:
  // 0 lists every category.
  void FillFuncList(int category);
  void ShowFuncDesc(int row);
  // The row found, or -1. Without `inclusive` the search starts after the selected row.
  int FindFunction(const std::wstring& text, bool inclusive);
  void OnFind();
  void OnFindNext();

  std::wstring m_result;
  Window m_findNextButton;
  Window m_funcList;
  Window m_typeList;
  Window m_okButton;
  std::wstring m_description;
  ImageList m_images;
  std::wstring m_searchText;
};

}  // namespace tovmir::ui
