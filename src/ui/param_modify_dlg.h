// The parameter dialog: the user adjusts one indicator's parameter values for one period, in edits
// placed within the text of its parameter wizard, while the chart recalculates with each value as
// it is typed. OK keeps the values, Cancel puts the record back as it was.
#pragma once

#include <windows.h>

#include "ui/desc_form_dlg.h"
#include "ui/framework/dialog.h"

#include "tovmir/index_info.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CParamModify : public Dialog {
 public:
  static constexpr int kTemplate = 5006;

  CParamModify(QXGlobalManage& store, HWND parent);

  // Before DoModal: a record of the catalogue that is not deleted, and a period code below 20.
  void SetIndexInfo(tag_INDEXINFO* rec, int period);

 protected:
  // Ends the dialog at once for a record or period that it cannot show.
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnDefault();

  QXGlobalManage& m_store;
  CDescFormDlg m_form;
  tag_INDEXINFO* m_rec = nullptr;
  int m_period = 0;
};

}  // namespace tovmir::ui
