// The cells and columns of a list view in report view.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <string>

namespace tovmir::ui {

// A cell's text is read up to this many characters; the rest is cut.
constexpr int kMaxListCellText = 4096;

std::wstring ListCellText(HWND list, int row, int column);
void SetListCellText(HWND list, int row, int column, const std::wstring& text);
void InsertListColumn(HWND list, int column, const wchar_t* title, int width,
                      int format = LVCFMT_LEFT);

}  // namespace tovmir::ui
