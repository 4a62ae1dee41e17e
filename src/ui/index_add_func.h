// The function manager: a tab control whose pages browse and search the descriptions of every
// function and keyword, add user functions and, in system-edit mode, add descriptions.
#pragma once

#include <windows.h>

#include "ui/cust_func_form.h"
#include "ui/dll_func_form.h"
#include "ui/framework/dialog.h"
#include "ui/func_desc_form.h"
#include "ui/func_manage_form.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CIndexAddFunc : public Dialog {
 public:
  static constexpr int kTemplate = 5011;  // "函数管理"

  CIndexAddFunc(QXGlobalManage& store, HWND parent);

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  // Saves or adds on the page that is shown; the dialog stays open.
  void OnOK() override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnSelchangeTab();
  void OnSize(int width, int height);
  // Where the pages go: the tab control's client area, less the tabs and the border.
  RECT PageRect() const;
  void ShowMaximizeBox(bool show);
  // A message of the dialog's own, with the application's title and no icon.
  void Tell(const std::wstring& text) const;
  // Tells the user what a page's save came to; true when the page is to be emptied.
  bool TellOutcome(SaveOutcome outcome) const;

  QXGlobalManage& m_store;
  Window m_tab;
  CFuncManageForm m_manageForm;
  CDllFuncForm m_dllForm;
  CCustFuncForm m_custForm;
  CFuncDescForm m_descForm;

  // Taken at initialisation, in pixels: each button's top-left corner from the client area's right
  // and bottom edges; the tab control's position and its distances from those edges.
  int m_okRight = 0;
  int m_okBottom = 0;
  int m_cancelRight = 0;
  int m_cancelBottom = 0;
  int m_tabLeft = 0;
  int m_tabTop = 0;
  int m_tabRight = 0;
  int m_tabBottom = 0;
};

}  // namespace tovmir::ui
