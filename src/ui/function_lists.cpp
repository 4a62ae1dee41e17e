#include "ui/function_lists.h"

#include <commctrl.h>

#include <iterator>

#include "engine/text.h"
#include "platform/platform.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"
#include "ui/framework/list_view.h"

namespace tovmir::ui {
namespace {

constexpr int kNameWidth = 120;
constexpr int kBriefWidth = 160;
constexpr int kCategoryWidth = 89;

// The first images of the formula trees.
constexpr int kCategoryImage = kImageType;
constexpr int kFunctionImage = kImageCategory;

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

// The first row from `start` on that holds `needle` (GBK, upper-case), or -1.
int FindFunctionRow(HWND functions, std::string_view needle, int start) {
  for (int row = start; row < ListView_GetItemCount(functions); ++row) {
    bool found = false;
    // User and plug-in functions keep their names as registered.
    ForRowDescs(functions, row, [&](const FuncDesc& desc) {
      found = found || ContainsText(UpperCase(FieldText(desc.name)), needle) ||
              ContainsText(FieldText(desc.brief), needle) || ContainsText(desc.text, needle);
    });
    if (found) return row;
  }
  return -1;
}

}  // namespace

int SelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

Id RowId(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<Id>(item.lParam);
}

std::string RowName(HWND list, int row) { return WideToGbk(ListCellText(list, row, 0)); }

void StartFunctionLists(HWND categories, HWND functions, HIMAGELIST images) {
  SetWindowLongW(categories, GWL_STYLE, GetWindowLongW(categories, GWL_STYLE) | LVS_NOCOLUMNHEADER);
  ListView_SetImageList(categories, images, LVSIL_SMALL);
  ListView_SetImageList(functions, images, LVSIL_SMALL);
  ListView_SetExtendedListViewStyle(functions, LVS_EX_FULLROWSELECT);

  InsertListColumn(functions, 0, L"名称", kNameWidth);
  InsertListColumn(functions, 1, L"说明", kBriefWidth);
  InsertListColumn(categories, 0, L"", kCategoryWidth);
  AddRow(categories, L"全部函数", kCategoryImage, 0);
  for (size_t i = 0; i < std::size(kCategoryNames); ++i) {
    AddRow(categories, kCategoryNames[i], kCategoryImage, static_cast<LPARAM>(i) + 1);
  }
  ListView_SetSelectionMark(categories, 0);
}

void FillFunctionRows(HWND functions, int category, bool allVisibilities) {
  ListView_DeleteAllItems(functions);
  // The map is ordered by the names' unsigned bytes, and keeps equal names in the order of adding.
  for (const auto& [name, desc] : g_funcDescMap) {
    if ((category != 0 && desc.category != category) ||
        (!allVisibilities && !(desc.visibility & kVisibleInTable))) {
      continue;
    }
    const int row =
        AddRow(functions, GbkToWideStd(name), kFunctionImage, static_cast<LPARAM>(desc.id));
    SetListCellText(functions, row, 1, GbkToWideStd(FieldText(desc.brief)));
  }
}

int SearchFunctions(HWND functions, HWND findNext, std::wstring_view text, int start,
                    const std::function<void(int)>& show) {
  if (text.empty()) return -1;
  std::wstring upper(text);
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  const int row = FindFunctionRow(functions, WideToGbk(upper), start);
  EnableWindow(findNext, row >= 0);
  if (row >= 0) {
    const UINT state = LVIS_SELECTED | LVIS_FOCUSED;
    ListView_SetItemState(functions, row, state, state);
    ListView_EnsureVisible(functions, row, FALSE);
    SetFocus(functions);
    show(row);
    return row;
  }
  AppMessageBox(Format(L"查找完毕，没有找到与“%ls”可匹配的函数", upper.c_str()),
                MB_ICONINFORMATION);
  SetFocus(functions);
  return -1;
}

}  // namespace tovmir::ui
