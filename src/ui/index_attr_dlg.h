// Sets a record's system, hidden and protected flags.
#pragma once

#include "tovmir/index_info.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CIndexAttrDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 5015;

  explicit CIndexAttrDlg(HWND parent);

  // The record that OK changes in place; without one the dialog changes nothing.
  void SetIndexInfo(tag_INDEXINFO* rec) { m_rec = rec; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  tag_INDEXINFO* m_rec = nullptr;
};

}  // namespace tovmir::ui
