// Sets the periods a record is available in and its default period.
#pragma once

#include "store/global_manage.h"
#include "tovmir/index_info.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CPeriodEditDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 184;
  static constexpr int kDefaultCombo = 1010;

  CPeriodEditDlg(QXGlobalManage& store, HWND parent);

  // The record whose period states OK changes in place; without one the dialog changes nothing.
  void SetIndexInfo(tag_INDEXINFO* rec) { m_rec = rec; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The combo lists the checked periods and last "无"; it selects the default, whose box is the
  // disabled one, or "无".
  void FillDefaultCombo();
  void OnSelchangeDefaultPeriod();
  void AddComboItem(const wchar_t* name, int period);

  QXGlobalManage& m_store;
  tag_INDEXINFO* m_rec = nullptr;
};

}  // namespace tovmir::ui
