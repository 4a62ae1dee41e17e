// A grid on a report list view whose cells are edited in place: in a one-line edit field, in a
// drop-down list, or not at all. It does not know what its cells mean: the owner sets their kinds,
// fills the list's entries, reads the texts and listens to what the table posts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "ui/framework/window.h"

namespace tovmir::ui {

enum CellKind : uint16_t {
  kCellPlain = 1,   // also every kind not set, and every kind above kCellGreyed
  kCellEdit = 2,    // in the edit field
  kCellChoice = 3,  // from the drop-down list
  kCellGreyed = 4,  // grey, without text
};

// Posted to the parent after a cell changed: wParam column << 16 | row, lParam one of these.
constexpr UINT kTableEditDone = WM_USER + 100;
constexpr LPARAM kTableTextStored = 1;
constexpr LPARAM kTableChoiceMade = 2;

class CTableCtrl : public Window {
 public:
  CTableCtrl() = default;
  ~CTableCtrl() override;

  // A table of its own, over the parent's client area when `rect` is null; true when the table and
  // both editors exist.
  bool Create(DWORD style, const RECT* rect, HWND parent, UINT id);

  // Ignored for a cell outside the table.
  void SetCellType(int row, int column, CellKind kind);
  CellKind GetCellType(int row, int column) const;

  void EndEdit(bool commitEdit, bool commitList);
  bool IsEditing() const { return m_editActive || m_listActive; }
  // The cell being edited, or -1.
  int EditRow() const { return m_row; }
  int EditColumn() const { return m_column; }

  // The drop-down list; its owner fills it.
  HWND ComboBox() const { return m_combo.Handle(); }

  bool PreTranslateMessage(MSG& message) override;
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Tries the drop-down list, then the edit field, on that cell; true when one of them is active
  // there. Each closes the editor that was active first, keeping an edit field's text.
  bool StartEdit(int row, int column);
  bool StartList(int row, int column);
  bool StartField(int row, int column);

  // Moves the editor to the next or previous editable cell, or up or down its column; each gives
  // true when an editor started on another cell.
  bool EditNextCell();
  void EditPreviousCell();
  bool EditInColumn(int step);

  LRESULT OnScroll(UINT message);
  void DrawItem(const DRAWITEMSTRUCT& item);
  void CreateEditors();
  // Tells the parent that the cell being edited changed.
  void NotifyParent(LPARAM what) const;

  int RowCount() const;
  int ColumnCount() const;
  HWND Header() const;
  // The whole cell, in the table's client coordinates.
  RECT CellRect(int row, int column) const;
  // LVCFMT_LEFT, LVCFMT_CENTER or LVCFMT_RIGHT.
  int ColumnAlignment(int column) const;
  std::wstring CellText(int row, int column) const;
  bool ListDropped() const;

  Window m_edit;
  bool m_editActive = false;
  Window m_combo;
  bool m_listActive = false;
  int m_row = -1;
  int m_column = -1;
  std::map<uint32_t, uint16_t> m_kinds;  // by column << 16 | row
};

}  // namespace tovmir::ui
