// Reading and choosing the rows of a list view and the entries of a combo box, also of another
// thread.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/framework/list_view.h"

namespace tovmir {

// The texts of that column, row by row.
inline std::vector<std::wstring> Column(HWND list, int column) {
  std::vector<std::wstring> texts;
  for (int row = 0; row < ListView_GetItemCount(list); ++row) {
    texts.push_back(ui::ListCellText(list, row, column));
  }
  return texts;
}

// -1 for none.
inline int SelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// As a click on the row: it becomes the selection, and the list tells its parent.
inline void SelectRow(HWND list, int row) {
  const UINT state = LVIS_SELECTED | LVIS_FOCUSED;
  ListView_SetItemState(list, row, state, state);
}

// The row whose first column shows the name; a failure of the test when there is none.
inline void SelectRow(HWND list, const std::wstring& name) {
  const std::vector<std::wstring> names = Column(list, 0);
  const auto found = std::find(names.begin(), names.end(), name);
  ASSERT_NE(found, names.end()) << WideToGbk(name);
  SelectRow(list, static_cast<int>(found - names.begin()));
}

// Empty for no entry.
inline std::wstring ComboText(HWND combo, int entry) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, entry, 0);
  if (length < 0) return {};
  std::wstring text(length + 1, L'\0');
  const LRESULT copied =
      SendMessageW(combo, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::max<LRESULT>(copied, 0));
  return text;
}

// -1 for none.
inline int ComboSelection(HWND combo) {
  return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

}  // namespace tovmir
