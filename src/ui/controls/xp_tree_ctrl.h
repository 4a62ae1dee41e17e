// A tree control with a mouse handling of its own: a click selects only on the item's icon or
// text, and a click on an item's check box checks or clears its whole subtree, and those of its
// ancestors whose children then all agree. It draws a one-pixel frame round itself.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "ui/framework/window.h"

namespace tovmir::ui {

class CXpTreeCtrl : public Window {
 public:
  // Sent to the parent after a left click on a check box changed the marks: an NMTREEVIEW whose
  // action is the new mark (1 checked, 0 clear) and whose new item is the item clicked.
  static constexpr UINT kCheckChanged = static_cast<UINT>(-445);

  // Marks the item and every item below it, then each ancestor whose children now all carry the
  // same mark.
  void SetCheckAll(HTREEITEM item, BOOL check);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnLButtonDown(POINT point);
  void OnLButtonDblClk(POINT point);
  void OnRButtonDown(POINT point);
  void OnRButtonUp(POINT point);
  void OnNcPaint();

  bool IsChecked(HTREEITEM item) const;
  void SetCheck(HTREEITEM item, bool check) const;
  // The item's text, and with `withIcon` its icon too.
  RECT ItemArea(HTREEITEM item, bool withIcon) const;
  void Toggle(HTREEITEM item) const;
  void NotifyParent(UINT code, HTREEITEM item = nullptr, UINT action = 0) const;
};

}  // namespace tovmir::ui
