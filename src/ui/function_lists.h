// What the function picker and the function manager share: a list of the categories beside a list
// of the functions, each row of which stands for the descriptions of its name that have its id.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>

#include "engine/ids.h"
#include "store/func_desc.h"

namespace tovmir::ui {

// -1 when no row is selected.
int SelectedRow(HWND list);
Id RowId(HWND list, int row);
// As the description map holds it, in GBK.
std::string RowName(HWND list, int row);

// Gives the columns, the images and the category rows: "全部函数" (row 0), then a row for each
// category, so that row k stands for category k.
void StartFunctionLists(HWND categories, HWND functions, HIMAGELIST images);

// The descriptions of the category (0: of all) that are shown in the function table, or with
// `allVisibilities` all of them, by name.
void FillFunctionRows(HWND functions, int category, bool allVisibilities);

// The search of the function lists, for `text` upper-cased: the first row from `start` on whose
// description holds it (from a whole character on) in its name, whatever the case of the name's
// letters, or as it stands in its brief or text, is selected, brought into view and given to
// `show`, and "查找下一个" (`findNext`) is enabled; without one that button is disabled and the
// user told. The row, or -1; an empty text finds nothing and says nothing.
int SearchFunctions(HWND functions, HWND findNext, std::wstring_view text, int start,
                    const std::function<void(int row)>& show);

template <class Visit>
void ForRowDescs(HWND list, int row, Visit visit) {
  const Id id = RowId(list, row);
  const auto [first, last] = g_funcDescMap.equal_range(RowName(list, row));
  for (auto desc = first; desc != last; ++desc) {
    if (desc->second.id == id) visit(desc->second);
  }
}

}  // namespace tovmir::ui
