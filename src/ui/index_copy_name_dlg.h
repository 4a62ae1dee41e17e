// Asks for the name under which the formula editor saves a copy of its formula.
#pragma once

#include <string>

#include "store/global_manage.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CIndexCopyNameDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 5029;

  CIndexCopyNameDlg(QXGlobalManage& store, HWND parent);

  // After IDOK: a well-formed name that fits a record and that no catalogue record has.
  const std::wstring& Name() const { return m_name; }

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  // Refuses, with a message, an empty, ill-formed, too long or existing name.
  void OnOK() override;

 private:
  QXGlobalManage& m_store;
  std::wstring m_name;
};

}  // namespace tovmir::ui
