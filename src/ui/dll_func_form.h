// The page that registers a function exported by a plug-in library: its module, name, result and
// argument types, and the texts that describe it.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "ui/framework/dialog.h"
#include "ui/save_outcome.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CDllFuncForm : public Dialog {
 public:
  static constexpr int kTemplate = 5012;  // a page

  CDllFuncForm(QXGlobalManage& store, HWND parent);

  SaveOutcome SaveDllFunc();
  void ClearFields();

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;

 private:
  // The arrows: down removes the last argument, up adds one, within 0 to 16.
  void OnDeltaposSpin(const NMUPDOWN& change);
  // A count typed in: more than 16 becomes 16; the boxes of the arguments that it counts come
  // alive, the others go dead.
  void OnChangeParamCount();
  // The count as the edit shows it, within 0 to 16.
  int ShownCount() const;
  void ShowCount(int count) const;
  // The item data of the box's selection, or of its first item.
  int SelectedData(int id) const;
  int Tell(const std::wstring& text, const wchar_t* title, UINT type = MB_OK) const;

  QXGlobalManage& m_store;
  std::wstring m_strFuncName;
  int m_nParamCount = 0;
  std::wstring m_strBrief;
  std::wstring m_strUsage;
  std::wstring m_strModuleName;
  int m_nSystemFolder = 0;  // "公共目录": the system directory's plug-ins, not the user's
};

}  // namespace tovmir::ui
