// The page on which a user function is written in the formula language: its header, checked as it
// is typed, and its body; tested by compiling it inside a small indicator, and stored. It is a tab
// of the function manager, and the inside of the dialog that modifies a stored user function.
#pragma once

#include <windows.h>

#include <string>

#include "store/added_function.h"
#include "ui/controls/syntax_edit.h"
#include "ui/framework/dialog.h"
#include "ui/save_outcome.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CCustFuncForm : public Dialog {
 public:
  static constexpr int kTemplate = 5014;  // a page

  CCustFuncForm(QXGlobalManage& store, HWND parent);

  // Tests the function, asks before it replaces one of the same name, and stores it.
  SaveOutcome SaveCustFunc();
  void ClearFields();

  // Fills the fields from a stored user function, to modify it.
  void LoadFunction(const qxcustfuncinfo& info, const std::string& body);

  // Tab in the body only recolours it; a character typed into the header or the body is checked
  // once it stands in the editor. Every other key is the dialog's around the page.
  bool PreTranslateMessage(MSG& message) override;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnInsertFunc();
  // True when the function compiled; then the record holds its name, parameters and result type.
  bool OnTestFunc();
  void OnSize(int width, int height);

  // The live check of the header, on the editor's text as it stands.
  void CheckHeader();
  // Each colours its editor's text as the lexer sees it within the whole function.
  void ColorHeader();
  void ColorBody();
  // Colours the editor's text from the words of `formula`, in which it stands at byte `place`.
  void ColorizeSyntax(CSyntaxEditCtrl& edit, const CFormular& formula, int place);
  // The name and the count, without touching the editors.
  void ShowNameAndCount() const;
  // Offers the message to the windows around the page, as the dialog's loop would, and dispatches
  // it when none takes it.
  void PassOn(MSG& message) const;
  int Tell(const std::wstring& text, const wchar_t* title, UINT type = MB_OK) const;

  QXGlobalManage& m_store;
  CSyntaxEditCtrl m_bodyEdit;
  CSyntaxEditCtrl m_headerEdit;
  std::wstring m_strUsage;
  std::wstring m_strBrief;
  std::wstring m_strBody;  // its line breaks CR LF
  std::wstring m_strHeader;
  std::wstring m_strName;
  int m_nParamCount = 0;
  // The function being built: the test gives its compiled part, the save the rest.
  qxcustfuncinfo m_funcInfo = {};
  int m_bTested = 0;

  // Taken at initialisation, in pixels: the distances of the group box and the body from the
  // page's right and bottom edges, and the "END_FUNCTION" label's left and its top's distance from
  // the bottom.
  bool m_hasLayout = false;
  int m_bodyRight = 0;
  int m_bodyBottom = 0;
  int m_groupRight = 0;
  int m_groupBottom = 0;
  int m_endLeft = 0;
  int m_endBottom = 0;
};

// "修改自定义函数": the page around one stored user function.
class CCustFuncDlg : public Dialog {
 public:
  static constexpr int kTemplate = 5030;

  // `slot` is the function's place in the store's table of user functions.
  CCustFuncDlg(QXGlobalManage& store, size_t slot, HWND parent);

 protected:
  bool OnInitDialog() override;
  // Closes only when the function was stored and written; otherwise what was typed stays.
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnSize(int width, int height);

  QXGlobalManage& m_store;
  const size_t m_slot;
  CCustFuncForm m_form;
};

}  // namespace tovmir::ui
