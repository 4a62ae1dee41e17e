// The page "查看函数" of the function manager: the categories, the functions of the chosen one with
// their brief texts, the description of the chosen function, a search, and the commands to modify
// and delete a description.
#pragma once

#include <windows.h>

#include <string>

#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CFuncManageForm : public Dialog {
 public:
  static constexpr int kTemplate = 5016;  // a page

  CFuncManageForm(QXGlobalManage& store, HWND parent);

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;

 private:
  // 0 lists every category.
  void FillFunctionList(int category);
  void ShowFunctionDesc(int row);
  // The row found, or -1. Without `inclusive` the search starts after the selected row.
  int FindFunction(const std::wstring& text, bool inclusive);
  void OnSearch();
  void OnFindNext();
  void OnDelete();
  void OnModify();
  void ShowCommands(bool modify, bool remove) const;

  QXGlobalManage& m_store;
  Window m_funcList;
  Window m_typeList;
  Window m_findNextButton;
  std::wstring m_description;
  ImageList m_images;
  std::string m_searchText;  // GBK
};

}  // namespace tovmir::ui
