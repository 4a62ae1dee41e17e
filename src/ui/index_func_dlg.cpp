#include "ui/index_func_dlg.h"

#include <commctrl.h>

#include <iterator>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/func_desc.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"
#include "ui/framework/list_view.h"
#include "ui/function_lists.h"
#include "ui/index_help_dlg.h"
#include "ui/index_sel_dlg.h"

namespace tovmir::ui {
namespace {

constexpr int kIdFind = 3;
constexpr int kIdFindNext = 4;
constexpr int kIdTypeList = 5048;
constexpr int kIdFuncList = 5049;
constexpr int kIdDescription = 155;

}  // namespace

CIndexFuncDlg::CIndexFuncDlg(HWND parent)
    : Dialog(kTemplate, parent), m_images(LoadTreeImages(kPickerImages)) {}

void CIndexFuncDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kIdFindNext, m_findNextButton);
  exchange.Control(kIdFuncList, m_funcList);
  exchange.Control(kIdTypeList, m_typeList);
  exchange.Control(IDOK, m_okButton);
  exchange.Text(kIdDescription, m_description);
}

bool CIndexFuncDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  StartFunctionLists(m_typeList.Handle(), m_funcList.Handle(), m_images.get());
  FillFuncList(0);
  EnableWindow(m_okButton.Handle(), FALSE);
  EnableWindow(m_findNextButton.Handle(), FALSE);
  UpdateData(false);
  return true;
}

void CIndexFuncDlg::FillFuncList(int category) {
  FillFunctionRows(m_funcList.Handle(), category, false);
}

void CIndexFuncDlg::ShowFuncDesc(int row) {
  ForRowDescs(m_funcList.Handle(), row,
              [this](const FuncDesc& desc) { m_description = GbkToWideStd(desc.text); });
  UpdateData(false);
}

int CIndexFuncDlg::FindFunction(const std::wstring& text, bool inclusive) {
  const HWND list = m_funcList.Handle();
  const int selected = SelectedRow(list);
  // Without a selection the next match is looked for from row 1.
  return SearchFunctions(list, m_findNextButton.Handle(), text,
                         (selected < 0 ? 0 : selected) + (inclusive ? 0 : 1),
                         [this](int row) { ShowFuncDesc(row); });
}

void CIndexFuncDlg::OnFind() {
  CIndexHelpDlg prompt(CIndexHelpDlg::kSearchTemplate, Handle());
  if (prompt.DoModal() != IDOK) return;
  m_searchText = prompt.Text();
  FindFunction(m_searchText, true);
}

void CIndexFuncDlg::OnFindNext() {
  if (m_searchText.empty()) {
    EnableWindow(m_findNextButton.Handle(), FALSE);
    return;
  }
  FindFunction(m_searchText, false);
}

bool CIndexFuncDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kIdFind:
        OnFind();
        return true;
      case kIdFindNext:
        OnFindNext();
        return true;
      default:
        break;
    }
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CIndexFuncDlg::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.code != LVN_ITEMCHANGED) return false;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  if (change.iItem < 0 || change.uNewState == 0) return false;
  if (header.idFrom == kIdTypeList) {
    FillFuncList(change.iItem);
  } else if (header.idFrom == kIdFuncList) {
    ShowFuncDesc(change.iItem);
    EnableWindow(m_okButton.Handle(), TRUE);
  } else {
    return false;
  }
  result = 0;
  return true;
}

void CIndexFuncDlg::OnOK() {
  const int row = SelectedRow(m_funcList.Handle());
  if (row < 0) {
    AppMessageBox(L"请选择函数！");
    return;
  }
  m_result = ListCellText(m_funcList.Handle(), row, 0);
  EndDialog(IDOK);
}

}  // namespace tovmir::ui
