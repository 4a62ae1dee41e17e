// The formula editor: name, shortcut, description, category, drawing style, parameters, extra
// Y-axis bounds, reference lines, password, periods and the formula text of one formula. It works
// on a copy of the record, with its own output names and no parameter values, and changes the
// catalogue only on OK and Save-As.
#pragma once

#include <memory>
#include <string>

#include "engine/formular.h"
#include "store/global_manage.h"
#include "ui/controls/syntax_edit.h"
#include "ui/controls/table_ctrl.h"
#include "ui/editor_rules.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CIndexEditDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 131;

  CIndexEditDlg(QXGlobalManage& store, HWND parent);
  ~CIndexEditDlg() override;

  // Before DoModal. With a record the editor changes that catalogue record; without one it makes
  // a new formula of `type`. `encrypt` is the record's password flag and `password` what the user
  // typed for it (GBK), or empty. Returns 1.
  int SetIndexInfo(unsigned short type, tag_INDEXINFO* record, int encrypt,
                   const std::string& password);

  bool PreTranslateMessage(MSG& message) override;

  // A caller may preset the text of a new formula before DoModal.
  std::wstring m_strFormula;
  // After DoModal: the catalogue record the editor ended on (after Save-As, the copy); null for a
  // new formula stored by OK.
  tag_INDEXINFO* m_pIndexInfo = nullptr;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // How the last test ended.
  // kStopped: a parameter row or a field was refused, and nothing may be stored.
  enum class TestResult { kPassed, kFailed, kStopped };

  void InitParamTable();
  void InitTypeControls();
  void UpdateAxisControls();
  void LoadRecord();

  // The parameter table's cells, and the kinds of a row's range cells.
  ParamTable ReadParamTable() const;
  void WriteParamTable(const ParamTable& table);
  void SetRangeKinds(int row, bool isNumber);
  void FillParamTable();
  void CollectParamNames();
  void OnParamEdited(WPARAM cell, LPARAM what);

  void OnEncrypt();
  void OnShowDraw();
  void OnSelchangeDrawStyle();
  void OnFormulaHelp();
  void OnParamWizard();
  void OnPeriods();
  void OnAttrSet();
  void OnScope();
  void OnTestFormula() { RunTest(); }
  TestResult RunTest();
  // CheckParams on the table, then the table shows what was stored; false with the message in the
  // status line.
  bool CheckParamTable();
  // The questions after a test; false when the user stopped. Sets or clears the error flag.
  bool ConfirmTest(TestResult result, const wchar_t* failedQuestion);
  // True when a copy was stored in the catalogue.
  bool OnSaveAs();
  void OnRefFormula();
  void OnInsertColor();
  void OnInsertFunc();

  void SetStatus(const std::wstring& text);
  // Selects the bytes [from, from + length) of the compiled text in the formula control.
  void SelectCompiledSpan(int from, int length);
  // Refuses, with a message, a field whose GBK form does not fit the record.
  bool CheckFieldLengths(const std::wstring& name);
  EditorFields Fields() const;
  // Upper-cases the formula, adds the wizard lines, sets bounds and reference lines and points the
  // texts of `target` into this dialog's own buffers. False, with a message and nothing changed,
  // for a text too long for a record.
  bool FillTexts(tag_INDEXINFO& target);
  void ShowNameError(int id, int position);

  QXGlobalManage& m_store;

  Window m_cbDrawStyle;
  CSyntaxEditCtrl m_editFormula;
  Window m_cbGroup;
  CTableCtrl m_tableParam;

  int m_bEncrypt = 0;
  std::wstring m_strPassword;
  int m_bShowDraw = 0;
  std::wstring m_strShortcut;
  std::wstring m_strRefLines;
  std::wstring m_strName;
  std::wstring m_strDescription;
  std::string m_strParamWizard;
  std::string m_strComment;
  std::string m_strReserved;

  int m_nErrorPos = -1;
  int m_nWarningPos = -1;

  tag_INDEXINFO m_IndexInfo = {};
  // The record copy as the parameter table last showed it: a cell that still shows a value of it
  // keeps that value exactly.
  tag_INDEXINFO m_shownParams = {};
  int m_bNewIndex = 1;
  CFormular m_Formular;

  // The record copy's own names, so that nothing the editor does before OK or Save-As reaches the
  // catalogue: a test compile writes its output names here.
  std::unique_ptr<OutputName[]> m_outputNames;
  // The GBK texts that a record filled from the controls points to until it is stored.
  std::string m_formulaText;
  std::string m_wizardText;
  std::string m_commentText;
};

}  // namespace tovmir::ui
