#include "ui/index_func_dlg.h"

#include <commctrl.h>

#include <iterator>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/func_desc.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"
#include "ui/framework/list_view.h"
#include "ui/index_help_dlg.h"
#include "ui/index_sel_dlg.h"

namespace tovmir::ui {
namespace {

constexpr int kIdFind = 3;
constexpr int kIdFindNext = 4;
constexpr int kIdTypeList = 5048;
constexpr int kIdFuncList = 5049;
constexpr int kIdDescription = 155;

constexpr int kNameWidth = 120;
constexpr int kBriefWidth = 160;
constexpr int kCategoryWidth = 89;

// The picker's images, the first of the formula trees'.
constexpr int kCategoryImage = kImageType;
constexpr int kFunctionImage = kImageCategory;

int SelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// A row's name, in its first column.
std::wstring RowText(HWND list, int row) { return ListCellText(list, row, 0); }

Id RowId(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<Id>(item.lParam);
}

// The descriptions that a row stands for: those of its name with its id.
template <class Visit>
void ForRowDescs(HWND list, int row, Visit visit) {
  const Id id = RowId(list, row);
  const auto [first, last] = g_funcDescMap.equal_range(WideToGbk(RowText(list, row)));
  for (auto desc = first; desc != last; ++desc) {
    if (desc->second.id == id) visit(desc->second);
  }
}

// Whether `needle` occurs in `text` beginning on a whole character: the second byte of a GBK
// character may be a letter, which must not start a match.
bool ContainsText(std::string_view text, std::string_view needle) {
  for (size_t pos = 0; pos + needle.size() <= text.size(); pos += CharLength(text, pos)) {
    if (text.compare(pos, needle.size(), needle) == 0) return true;
  }
  return false;
}

// Gives the row.
int AddRow(HWND list, const std::wstring& text, int image, LPARAM value) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<wchar_t*>(text.c_str());
  item.iImage = image;
  item.lParam = value;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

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
  const HWND types = m_typeList.Handle();
  const HWND funcs = m_funcList.Handle();
  SetWindowLongW(types, GWL_STYLE, GetWindowLongW(types, GWL_STYLE) | LVS_NOCOLUMNHEADER);
  ListView_SetImageList(types, m_images.get(), LVSIL_SMALL);
  ListView_SetImageList(funcs, m_images.get(), LVSIL_SMALL);
  ListView_SetExtendedListViewStyle(funcs, LVS_EX_FULLROWSELECT);

  InsertListColumn(funcs, 0, L"名称", kNameWidth);
  InsertListColumn(funcs, 1, L"说明", kBriefWidth);
  InsertListColumn(types, 0, L"", kCategoryWidth);
  AddRow(types, L"全部函数", kCategoryImage, 0);
  for (size_t i = 0; i < std::size(kCategoryNames); ++i) {
    AddRow(types, kCategoryNames[i], kCategoryImage, static_cast<LPARAM>(i + 1));
  }
  ListView_SetSelectionMark(types, 0);

  FillFuncList(0);
  EnableWindow(m_okButton.Handle(), FALSE);
  EnableWindow(m_findNextButton.Handle(), FALSE);
  UpdateData(false);
  return true;
}

void CIndexFuncDlg::FillFuncList(int category) {
  const HWND list = m_funcList.Handle();
  ListView_DeleteAllItems(list);
  // The map is ordered by the names' unsigned bytes, and keeps equal names in the order of adding.
  for (const auto& [name, desc] : g_funcDescMap) {
    if ((category != 0 && desc.category != category) || !(desc.visibility & kVisibleInTable)) {
      continue;
    }
    const int row = AddRow(list, GbkToWideStd(name), kFunctionImage, static_cast<LPARAM>(desc.id));
    SetListCellText(list, row, 1, GbkToWideStd(FieldText(desc.brief)));
  }
}

void CIndexFuncDlg::ShowFuncDesc(int row) {
  ForRowDescs(m_funcList.Handle(), row,
              [this](const FuncDesc& desc) { m_description = GbkToWideStd(desc.text); });
  UpdateData(false);
}

int CIndexFuncDlg::FindFunction(const std::wstring& text, bool inclusive) {
  if (text.empty()) return -1;
  std::wstring upper = text;
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  const std::string needle = WideToGbk(upper);

  const HWND list = m_funcList.Handle();
  const int selected = SelectedRow(list);
  const int start = (selected < 0 ? 0 : selected) + (inclusive ? 0 : 1);
  for (int row = start; row < ListView_GetItemCount(list); ++row) {
    bool found = false;
    ForRowDescs(list, row, [&](const FuncDesc& desc) {
      found = found || ContainsText(FieldText(desc.name), needle) ||
              ContainsText(FieldText(desc.brief), needle) || ContainsText(desc.text, needle);
    });
    if (!found) continue;
    EnableWindow(m_findNextButton.Handle(), TRUE);
    const UINT state = LVIS_SELECTED | LVIS_FOCUSED;
    ListView_SetItemState(list, row, state, state);
    ListView_EnsureVisible(list, row, FALSE);
    SetFocus(list);
    ShowFuncDesc(row);
    return row;
  }
  EnableWindow(m_findNextButton.Handle(), FALSE);
  AppMessageBox(Format(L"查找完毕，没有找到与“%ls”可匹配的函数", upper.c_str()),
                MB_ICONINFORMATION);
  SetFocus(list);
  return -1;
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
  m_result = RowText(m_funcList.Handle(), row);
  EndDialog(IDOK);
}

}  // namespace tovmir::ui
