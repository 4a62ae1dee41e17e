#include "ui/framework/list_view.h"

#include <algorithm>

namespace tovmir::ui {

std::wstring ListCellText(HWND list, int row, int column) {
  std::wstring text(kMaxListCellText, L'\0');
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = kMaxListCellText;
  const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
  return text;
}

void SetListCellText(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void InsertListColumn(HWND list, int column, const wchar_t* title, int width, int format) {
  LVCOLUMNW info = {};
  info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  info.fmt = format;
  info.cx = width;
  info.pszText = const_cast<wchar_t*>(title);
  SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
}

}  // namespace tovmir::ui
