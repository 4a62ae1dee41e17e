// What the function picker and the function manager share: a list of the categories beside a list
// of the functions, each row of which stands for the descriptions of its name that have its id.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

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

// The first row from `start` on whose description holds `needle` (GBK; from a whole character on)
// in its name, brief or text. -1 when there is none.
int FindFunctionRow(HWND functions, std::string_view needle, int start);
// Selects and focuses a row that was found, and brings it into view.
void ShowFoundRow(HWND functions, int row);

template <class Visit>
void ForRowDescs(HWND list, int row, Visit visit) {
  const Id id = RowId(list, row);
  const auto [first, last] = g_funcDescMap.equal_range(RowName(list, row));
  for (auto desc = first; desc != last; ++desc) {
    if (desc->second.id == id) visit(desc->second);
  }
}

}  // namespace tovmir::ui
