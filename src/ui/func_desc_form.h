// The form of one function description: name, associated function, category, visibility, brief
// and long text. A page of the function manager for a new description, and the inside of the dialog
// "修改函数" for an existing one.
#pragma once

#include <windows.h>

#include <string>

#include "store/func_desc.h"
#include "ui/framework/dialog.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CFuncDescForm : public Dialog {
 public:
  static constexpr int kTemplate = 5020;  // a page

  // `desc`: the description of the map to modify, or null for a new one.
  CFuncDescForm(QXGlobalManage& store, FuncDesc* desc, HWND parent);

  void LoadFromDesc();
  // True when the description was stored in the map.
  bool SaveToDesc();

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;

 private:
  // Where `text` goes among the associated functions first..last (-1: the final one), as a sorted
  // list keeps equal texts in the order of their insertion.
  int FindSortedInsertPos(const std::wstring& text, int first, int last) const;
  // The entry with that id among those whose text begins with `name`, or 0.
  int FindFunctionEntry(const std::wstring& name, Id id) const;

  QXGlobalManage& m_store;
  FuncDesc* m_desc;
  Window m_visibility;
  Window m_function;
  Window m_category;
  std::wstring m_text;
  std::wstring m_brief;
  std::wstring m_name;
};

class CFuncDescDlg : public Dialog {
 public:
  static constexpr int kTemplate = 5022;  // "修改函数"

  CFuncDescDlg(QXGlobalManage& store, FuncDesc* desc, HWND parent);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CFuncDescForm m_form;
};

}  // namespace tovmir::ui
