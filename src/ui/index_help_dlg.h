// A dialog around one text: a formula's comment or parameter-wizard text to edit, a comment to
// read, or the text to search for in a list of functions.
#pragma once

#include <string>

#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CIndexHelpDlg : public Dialog {
 public:
  static constexpr int kCommentTemplate = 182;  // "公式注释", editable
  static constexpr int kWizardTemplate = 138;   // "参数精灵", editable
  static constexpr int kViewTemplate = 5005;    // "公式用法注释", read-only, "关闭" only
  static constexpr int kSearchTemplate = 5010;  // "关键字查找", one line

  CIndexHelpDlg(int templateId, HWND parent);
  explicit CIndexHelpDlg(HWND parent) : CIndexHelpDlg(kCommentTemplate, parent) {}

  void SetText(const std::wstring& text) { m_text = text; }
  // After IDOK: what the user left in the text.
  const std::wstring& Text() const { return m_text; }
  // Replaces the template's caption unless it is empty.
  void SetTitle(const std::wstring& title) { m_title = title; }

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;

 private:
  std::wstring m_text;
  std::wstring m_title;
};

}  // namespace tovmir::ui
