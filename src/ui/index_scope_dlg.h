// Sets the kinds of security that a record applies to.
#pragma once

#include "tovmir/index_info.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CIndexScopeDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 5008;

  explicit CIndexScopeDlg(HWND parent);

  // The record that OK changes in place; without one the dialog changes nothing.
  void SetIndexInfo(tag_INDEXINFO* rec) { m_rec = rec; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  tag_INDEXINFO* m_rec = nullptr;
};

}  // namespace tovmir::ui
