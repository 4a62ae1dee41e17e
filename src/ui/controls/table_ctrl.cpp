/*
 * Turns a report list view into a grid whose cells are edited in place. One edit field and one
 * drop-down list, both children of the table, are moved over the cell in question; m_row and
 * m_column name that cell, and m_editActive and m_listActive tell which editor is open. Clicks and
 * keys lead to StartEdit, which closes the open editor through EndEdit before it opens another, so
 * that a field's text is stored on the way. Scrolling moves the open editor along with its cell.
 * The rows are painted here too, by the kind that each cell was given.
 */
#include "ui/controls/table_ctrl.h"

#include <commctrl.h>
#include <windowsx.h>

#include "ui/framework/app.h"
#include "ui/framework/list_view.h"

namespace tovmir::ui {
namespace {

// Both editors are children of the table with this id, so their notifications name no control of
// the dialog.
constexpr UINT kEditorId = 0;
// Only a size to create the editors with: they start without WS_VISIBLE, and Place gives them
// their cell before they are shown.
constexpr RECT kHiddenRect = {0, 0, 1, 1};
// The drop-down list's window reaches this far below its cell: room for its entries.
constexpr int kListDropHeight = 40;
// Narrower columns could no longer be found, let alone dragged wider again.
constexpr int kMinColumnWidth = 30;
// After a vertical scroll an edit field whose cell starts higher would cover the column header.
constexpr int kFieldLowestTop = 11;
// Cell texts stand clear of the grid line on their left.
constexpr int kTextIndent = 1;

// The row goes into the low 16 bits and the column into the high ones: row 3, column 2 gives
// 0x00020003. The same word is the key of m_kinds and the wParam of kTableEditDone, so a change of
// the layout reaches the parent's handler too. Rows stay distinct below 65536.
WPARAM CellWord(int row, int column) {
  return static_cast<WPARAM>(static_cast<uint32_t>(column) << 16 |
                             (static_cast<uint32_t>(row) & 0xFFFF));
}

// Leaves visibility and focus as they are; OnScroll relies on this to move an editor that stays
// hidden.
void Place(HWND window, const RECT& rect) {
  SetWindowPos(window, HWND_TOP, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_NOACTIVATE);
}

}  // namespace

CTableCtrl::~CTableCtrl() {
  // The editors are the table's own; a table window that outlives its object must not keep them.
  if (m_edit.Handle()) DestroyWindow(m_edit.Handle());
  if (m_combo.Handle()) DestroyWindow(m_combo.Handle());
}

bool CTableCtrl::Create(DWORD style, const RECT* rect, HWND parent, UINT id) {
  // The list view's type is a two-bit number, not a set of flags: LVS_LIST is 3, and clearing
  // LVS_SMALLICON (2) leaves 1, which is LVS_REPORT. LVS_EDITLABELS would bring up the list view's
  // own label editor beside these two.
  style = (style & ~(LVS_SMALLICON | LVS_EDITLABELS | LVS_NOSCROLL)) | LVS_REPORT | WS_CHILD |
          WS_VISIBLE | WS_HSCROLL | WS_VSCROLL;
  RECT area = {};
  if (rect) {
    area = *rect;
  } else {
    GetClientRect(parent, &area);
  }
  if (!Window::Create(0, WC_LISTVIEWW, L"", style, area, parent, id)) return false;
  // False here means that an editor is missing although the table window itself exists.
  return m_edit.Handle() && m_combo.Handle();
}

void CTableCtrl::PreSubclassWindow() { CreateEditors(); }

// An editor that exists is kept, so a further call makes no duplicate and only retries one that
// failed.
void CTableCtrl::CreateEditors() {
  const auto font = static_cast<WPARAM>(Send(WM_GETFONT));
  if (!m_edit.Handle() &&
      m_edit.Create(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL,
                    kHiddenRect, Handle(), kEditorId)) {
    m_edit.Send(WM_SETFONT, font, FALSE);
  }
  if (!m_combo.Handle() && m_combo.Create(0, WC_COMBOBOXW, L"",
                                          WS_CHILD | WS_BORDER | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL,
                                          kHiddenRect, Handle(), kEditorId)) {
    m_combo.Send(WM_SETFONT, font, FALSE);
  }
}

// Cells outside the present rows and columns are ignored, so both must be inserted before their
// kinds are set.
void CTableCtrl::SetCellType(int row, int column, CellKind kind) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  m_kinds[static_cast<uint32_t>(CellWord(row, column))] = kind;
  const RECT cell = CellRect(row, column);
  InvalidateRect(Handle(), &cell, TRUE);
}

// A cell that was given no kind, or a value outside the known range, counts as plain and cannot be
// edited.
CellKind CTableCtrl::GetCellType(int row, int column) const {
  const auto found = m_kinds.find(static_cast<uint32_t>(CellWord(row, column)));
  if (found == m_kinds.end() || found->second < kCellEdit || found->second > kCellGreyed) {
    return kCellPlain;
  }
  return static_cast<CellKind>(found->second);
}

int CTableCtrl::RowCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }

HWND CTableCtrl::Header() const { return reinterpret_cast<HWND>(Send(LVM_GETHEADER)); }

int CTableCtrl::ColumnCount() const {
  HWND header = Header();
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

RECT CTableCtrl::CellRect(int row, int column) const {
  RECT cell = {};
  // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: the column in top, the wanted
  // part in left.
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  Send(LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
  // The bounds of the first column are those of the whole row.
  if (column == 0) cell.right = cell.left + static_cast<int>(Send(LVM_GETCOLUMNWIDTH, 0));
  return cell;
}

int CTableCtrl::ColumnAlignment(int column) const {
  if (GetWindowLongW(Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER) return LVCFMT_LEFT;
  LVCOLUMNW format = {};
  format.mask = LVCF_FMT;
  if (!Send(LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&format))) return LVCFMT_LEFT;
  return format.fmt & LVCFMT_JUSTIFYMASK;
}

std::wstring CTableCtrl::CellText(int row, int column) const {
  return ListCellText(Handle(), row, column);
}

bool CTableCtrl::ListDropped() const { return m_combo.Send(CB_GETDROPPEDSTATE) != FALSE; }

// Posted, so the parent handles it after the current step is over. The cell travels in the message
// because m_row and m_column are reset by then; call this before the reset.
void CTableCtrl::NotifyParent(LPARAM what) const {
  PostMessageW(GetParent(Handle()), kTableEditDone, CellWord(m_row, m_column), what);
}

// StartList closes any other editor even when it then declines the cell. If the cell's own field
// is open already, its text is stored there and StartField opens it anew.
bool CTableCtrl::StartEdit(int row, int column) {
  return StartList(row, column) || StartField(row, column);
}

bool CTableCtrl::StartList(int row, int column) {
  if (m_listActive && m_row == row && m_column == column) return true;
  // Comes before the kind is checked, so that a click on a plain cell also closes the open editor.
  EndEdit(true, false);
  if (GetCellType(row, column) != kCellChoice) return false;
  RECT cell = CellRect(row, column);
  // A cell above the top edge gets no editor; the key handlers scroll its row into view first.
  if (cell.top < 0) return false;
  cell.bottom += kListDropHeight;
  Place(m_combo.Handle(), cell);
  // Set after EndEdit, which resets both to -1.
  m_row = row;
  m_column = column;
  // A cell that matches no entry shows none, rather than what another cell chose.
  const std::wstring text = CellText(row, column);
  LRESULT entry = CB_ERR;
  if (!text.empty()) {
    entry = m_combo.Send(CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (entry == CB_ERR) {
      entry = m_combo.Send(CB_FINDSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  // CB_ERR is -1, which CB_SETCURSEL takes as no selection. An empty or unmatched cell so clears
  // the list, and EndEdit then has nothing to commit.
  m_combo.Send(CB_SETCURSEL, static_cast<WPARAM>(entry));
  ShowWindow(m_combo.Handle(), SW_SHOW);
  SetFocus(m_combo.Handle());
  m_combo.Send(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  m_listActive = true;
  return true;
}

bool CTableCtrl::StartField(int row, int column) {
  if (m_editActive && m_row == row && m_column == column) return true;
  EndEdit(true, false);
  if (GetCellType(row, column) != kCellEdit) return false;
  const RECT cell = CellRect(row, column);
  if (cell.top < 0) return false;
  m_row = row;
  m_column = column;
  HWND edit = m_edit.Handle();
  DWORD align = ES_LEFT;
  switch (ColumnAlignment(column)) {
    case LVCFMT_CENTER:
      align = ES_CENTER;
      break;
    case LVCFMT_RIGHT:
      align = ES_RIGHT;
      break;
    default:
      break;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE));
  // The one field serves all columns, so the last column's alignment bits are cleared before the
  // new ones go in. ES_LEFT is 0 and needs no bit.
  SetWindowLongW(edit, GWL_STYLE,
                 static_cast<LONG>((style & ~static_cast<DWORD>(ES_CENTER | ES_RIGHT)) | align));
  Place(edit, cell);
  SetWindowTextW(edit, CellText(row, column).c_str());
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  // With the whole text selected, typing replaces it, and the first Left or Right only drops the
  // selection.
  m_edit.Send(EM_SETSEL, 0, -1);
  m_edit.Send(EM_SCROLLCARET);
  m_editActive = true;
  return true;
}

// Stores or discards what is open, hides it and forgets the cell; with nothing open it does no
// more than reset the position. An entry picked in the list is stored by its own CBN_SELENDOK,
// which is why callers that merely move on pass false for `commitList`.
void CTableCtrl::EndEdit(bool commitEdit, bool commitList) {
  if (m_editActive) {
    if (commitEdit) {
      SetListCellText(Handle(), m_row, m_column, WindowText(m_edit.Handle()));
      NotifyParent(kTableTextStored);
    }
    ShowWindow(m_edit.Handle(), SW_HIDE);
    m_editActive = false;
  }
  if (m_listActive) {
    // Nothing is committed while the list shows no entry: no choice was made.
    if (commitList && m_combo.Send(CB_GETCURSEL) != CB_ERR) {
      // Takes the same path as a pick by the user: WindowProc stores the entry's text. It is sent
      // rather than posted because that code needs m_row and m_column, which are reset below.
      Send(WM_COMMAND, MAKEWPARAM(kEditorId, CBN_SELENDOK),
           reinterpret_cast<LPARAM>(m_combo.Handle()));
      NotifyParent(kTableChoiceMade);
    }
    ShowWindow(m_combo.Handle(), SW_HIDE);
    m_listActive = false;
  }
  m_row = -1;
  m_column = -1;
}

bool CTableCtrl::EditNextCell() {
  // Copied because EndEdit clears the members on the first step. In a table of 3 columns the step
  // from row 0, column 2 leads to row 1, column 1.
  const int startRow = m_row;
  const int startColumn = m_column;
  const int rows = RowCount();
  const int columns = ColumnCount();
  int row = startRow;
  int column = startColumn;
  for (;;) {
    // Wrapping skips the first column, which holds the rows' numbers.
    if (++column >= columns) {
      column = 1;
      if (++row >= rows) break;
    }
    EndEdit(true, false);
    // Must come before StartEdit, which takes the cell's rectangle as it is after the scroll.
    Send(LVM_ENSUREVISIBLE, row, FALSE);
    if (StartEdit(row, column)) return true;
  }
  // Past the last editable cell: the one being edited keeps its editor, with its text stored.
  Send(LVM_ENSUREVISIBLE, startRow, FALSE);
  StartEdit(startRow, startColumn);
  return false;
}

// Unlike the way forward, this one includes the first column: from row 1, column 0 it goes to the
// last column of row 0. From row 0, column 0 the loop does not run and the editor stays; if no
// earlier cell can be edited, the text is stored and no editor remains open.
void CTableCtrl::EditPreviousCell() {
  const int columns = ColumnCount();
  int row = m_row;
  int column = m_column;
  while (row > 0 || column > 0) {
    if (--column < 0) {
      column = columns - 1;
      --row;
    }
    EndEdit(true, false);
    Send(LVM_ENSUREVISIBLE, row, FALSE);
    if (StartEdit(row, column)) return;
  }
}

// `step` is 1 or -1; 0 would not end the loop. In the outermost row nothing is closed and false
// lets the key go on to the editor.
bool CTableCtrl::EditInColumn(int step) {
  const int rows = RowCount();
  const int column = m_column;
  for (int row = m_row + step; row >= 0 && row < rows; row += step) {
    EndEdit(true, false);
    Send(LVM_ENSUREVISIBLE, row, FALSE);
    if (StartEdit(row, column)) return true;
  }
  return false;
}

bool CTableCtrl::PreTranslateMessage(MSG& message) {
  if ((message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN) &&
      message.hwnd == Header()) {
    // A click on the header may resize a column under the editor. The text is stored, and the
    // header still receives its click.
    EndEdit(true, false);
    return false;
  }
  if (message.message != WM_KEYDOWN) return false;
  const bool editing = IsEditing();
  // Without an open editor only Right has a meaning: it opens the first editable cell of the
  // selected row.
  if (!editing && message.wParam != VK_RIGHT) return false;

  switch (message.wParam) {
    case VK_TAB:
      // Behind the last editable cell this is false, so Tab is left to the windows around the
      // table.
      return EditNextCell();
    case VK_RETURN:
      EndEdit(true, true);
      return true;
    case VK_ESCAPE:
      // The first Escape closes the dropped list, the next one gives up the edit without storing.
      if (m_listActive && ListDropped()) {
        m_combo.Send(CB_SHOWDROPDOWN, FALSE);
      } else {
        EndEdit(false, false);
      }
      return true;
    case VK_LEFT:
      if (m_editActive) {
        DWORD start = 0;
        DWORD end = 0;
        m_edit.Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // Left leaves the cell only from a caret at the very start; otherwise the field uses the
        // key itself.
        if (start != 0 || end != 0) return false;
      }
      EditPreviousCell();
      return true;
    case VK_RIGHT:
      if (!editing) {
        const int row = static_cast<int>(
            Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
        if (row < 0) return false;
        const int columns = ColumnCount();
        for (int column = 0; column < columns; ++column) {
          if (StartEdit(row, column)) return true;
        }
        return false;
      }
      if (m_editActive) {
        DWORD start = 0;
        DWORD end = 0;
        m_edit.Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const auto length = static_cast<DWORD>(GetWindowTextLengthW(m_edit.Handle()));
        // The counterpart at the end: in "120" the caret must stand at 3 with nothing selected. A
        // field just opened has 0 to 3 selected, so the first Right moves to the end and the
        // second to the next cell.
        if (start != end || end != length) return false;
      }
      EditNextCell();
      return true;
    case VK_UP:
      // While the list is dropped, Up moves among its entries instead of the rows.
      if (m_listActive && ListDropped()) return false;
      return EditInColumn(-1);
    case VK_DOWN:
      if (m_editActive) return EditInColumn(1);
      // Down opens the list rather than moving to the next row, and the key still reaches the list
      // box.
      if (!ListDropped()) m_combo.Send(CB_SHOWDROPDOWN, TRUE);
      return false;
    default:
      return false;
  }
}

LRESULT CTableCtrl::OnScroll(UINT message) {
  // Read before the editors are hidden, since hiding one moves the focus.
  HWND focus = GetFocus();
  ShowWindow(m_edit.Handle(), SW_HIDE);
  ShowWindow(m_combo.Handle(), SW_HIDE);
  const LRESULT result = Default();
  if (message != WM_MOUSEWHEEL) InvalidateRect(Handle(), nullptr, TRUE);
  if (!IsEditing()) return result;

  RECT cell = CellRect(m_row, m_column);
  HWND editor = m_editActive ? m_edit.Handle() : m_combo.Handle();
  // An editor that would cover the header or start left of the window stays hidden, but the edit
  // remains open with its text, and a later scroll can show it again. With its cell at top = 5 a
  // field is hidden and a list is shown.
  bool show = true;
  if (message == WM_HSCROLL) {
    show = cell.left >= 0;
  } else if (message == WM_VSCROLL) {
    show = cell.top >= (m_editActive ? kFieldLowestTop : 0);
  }
  if (m_listActive) cell.bottom += kListDropHeight;
  Place(editor, cell);
  if (show) {
    ShowWindow(editor, SW_SHOW);
    // Hiding took the focus away; the user goes on typing where he was.
    if (focus == editor) SetFocus(editor);
  }
  return result;
}

LRESULT CTableCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      LVHITTESTINFO hit = {};
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      Send(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.iItem < 0 || hit.iSubItem < 0) {
        // Beside the columns or below the rows: closed as a click on a plain cell closes it.
        EndEdit(true, false);
      } else if (StartEdit(hit.iItem, hit.iSubItem)) {
        // Swallowed so that the list view does not take the focus back from the editor just
        // opened.
        return 0;
      }
      return Default();
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      EndEdit(true, false);
      return Default();
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      return OnScroll(message);
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELENDOK && reinterpret_cast<HWND>(lParam) == m_combo.Handle()) {
        const LRESULT entry = m_combo.Send(CB_GETCURSEL);
        if (m_row >= 0 && entry != CB_ERR) {
          // CB_GETLBTEXT also writes the terminating null, which the length leaves out: "OK" needs
          // 3 characters, and the returned 2 cuts the string back.
          std::wstring text(static_cast<size_t>(m_combo.Send(CB_GETLBTEXTLEN, entry)) + 1, L'\0');
          text.resize(static_cast<size_t>(
              m_combo.Send(CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text.data()))));
          SetListCellText(Handle(), m_row, m_column, text);
        }
        // Passed on after the cell has its new text, so that the parent can read it there. The
        // sender is now the table, since the parent does not know the list inside it.
        SendMessageW(GetParent(Handle()), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(Handle()));
      }
      return Default();
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      // The header may send either form. The ANSI and wide item structures hold the width at the
      // same place, so one cast serves both.
      if (header.hwndFrom == Header() &&
          (header.code == HDN_ITEMCHANGINGW || header.code == HDN_ITEMCHANGINGA)) {
        const auto& change = *reinterpret_cast<const NMHEADERW*>(lParam);
        // TRUE refuses the change, and the column keeps the width it had.
        if (change.pitem && change.pitem->cxy < kMinColumnWidth) return TRUE;
      }
      return Default();
    }
    default:
      return Default();
  }
}

bool CTableCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message != WM_DRAWITEM) return false;
  const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // The parent's other owner-drawn controls send the same message, so type and id must both match.
  if (item.CtlType != ODT_LISTVIEW || item.CtlID != static_cast<UINT>(GetDlgCtrlID(Handle()))) {
    return false;
  }
  DrawItem(item);
  result = TRUE;
  return true;
}

void CTableCtrl::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const int row = static_cast<int>(item.itemID);
  // Takes both states: in a multiple selection only the row with the focus is highlighted.
  const bool highlighted = (item.itemState & ODS_SELECTED) && (item.itemState & ODS_FOCUS);
  const bool fullRow = (Send(LVM_GETEXTENDEDLISTVIEWSTYLE) & LVS_EX_FULLROWSELECT) != 0;

  FillRect(dc, &item.rcItem,
           GetSysColorBrush(highlighted && fullRow ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // Without full-row selection only the first column's label is highlighted; the loop below picks
  // its text colour by the same rule.
  if (highlighted && !fullRow) {
    RECT label = {};
    label.left = LVIR_LABEL;
    Send(LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&label));
    FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
  }

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = GetTextColor(dc);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(Send(WM_GETFONT));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  const int columns = ColumnCount();
  for (int column = 0; column < columns; ++column) {
    RECT label = {};
    label.top = column;
    label.left = LVIR_LABEL;
    Send(LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&label));
    // The grey covers the highlight as well, and the cell's text is not drawn.
    if (GetCellType(row, column) == kCellGreyed) {
      FillRect(dc, &label, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      continue;
    }
    const bool onHighlight = highlighted && (fullRow || column == 0);
    SetTextColor(dc, GetSysColor(onHighlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX keeps an ampersand in a cell's text from becoming an underline.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    switch (ColumnAlignment(column)) {
      case LVCFMT_CENTER:
        format |= DT_CENTER;
        break;
      case LVCFMT_RIGHT:
        format |= DT_RIGHT;
        break;
      default:
        format |= DT_LEFT;
        break;
    }
    OffsetRect(&label, kTextIndent, 0);
    const std::wstring text = CellText(row, column);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, format);
  }
  // The device context belongs to the list view, so it gets its font, colour and mode back.
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace tovmir::ui
