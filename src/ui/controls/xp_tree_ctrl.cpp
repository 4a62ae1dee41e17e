/*
 * Answers the mouse messages by itself: a hit test gives the item and the part of it under the
 * pointer, and these decide whether the item is selected, expanded or marked. The marks live only
 * in the control's own item states, so SetCheckAll reads them back from there to settle the
 * ancestors. NotifyParent tells the parent by a sent WM_NOTIFY, after the tree has changed.
 * Messages without a case in WindowProc go on to the base class.
 */
#include "ui/controls/xp_tree_ctrl.h"

#include <windowsx.h>

#include "ui/framework/gdi.h"

namespace tovmir::ui {
namespace {

constexpr COLORREF kFrameColour = RGB(0x7F, 0x9D, 0xB9);

struct Hit {
  HTREEITEM item;
  UINT flags;
};

Hit HitTest(HWND tree, POINT point) {
  TVHITTESTINFO info = {};
  info.pt = point;
  const HTREEITEM item = TreeView_HitTest(tree, &info);
  return {item, info.flags};
}

// The macros keep the sign: left of or above the client area a coordinate is negative, and LOWORD
// would turn -1 into 65535.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

LRESULT CXpTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCPAINT:
      OnNcPaint();
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(PointOf(lParam));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(PointOf(lParam));
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(PointOf(lParam));
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(PointOf(lParam));
      return 0;
    // The tree's own handling of these would select, drag or toggle by its own rules.
    case WM_LBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

void CXpTreeCtrl::OnLButtonDown(POINT point) {
  // The base class never sees the press, so the focus is taken here, even when no item was hit.
  SetFocus(Handle());
  const Hit hit = HitTest(Handle(), point);
  if (!hit.item) return;
  if (const RECT area = ItemArea(hit.item, true);
      TreeView_GetSelection(Handle()) != hit.item && PtInRect(&area, point)) {
    TreeView_SelectItem(Handle(), hit.item);
  }
  if (hit.flags & TVHT_ONITEMBUTTON) Toggle(hit.item);
  if (hit.flags & TVHT_ONITEMSTATEICON) {
    // Read before SetCheckAll changes it, so that the subtree and the parent's notice get the same
    // new mark.
    const bool check = !IsChecked(hit.item);
    SetCheckAll(hit.item, check);
    NotifyParent(kCheckChanged, hit.item, check ? 1 : 0);
  }
}

void CXpTreeCtrl::OnLButtonDblClk(POINT point) {
  const Hit hit = HitTest(Handle(), point);
  if (!hit.item) return;
  // The first click of the pair came as WM_LBUTTONDOWN. A quick second one on a button or check
  // box falls outside this area and does nothing more.
  if (const RECT area = ItemArea(hit.item, true); !PtInRect(&area, point)) return;
  TreeView_SelectItem(Handle(), hit.item);
  Toggle(hit.item);
  NotifyParent(NM_DBLCLK);
}

void CXpTreeCtrl::OnRButtonDown(POINT point) {
  SetFocus(Handle());
  const Hit hit = HitTest(Handle(), point);
  if (!hit.item) return;
  if (const RECT label = ItemArea(hit.item, false); PtInRect(&label, point)) {
    TreeView_SelectItem(Handle(), hit.item);
  }
  if (hit.flags & TVHT_ONITEMBUTTON) Toggle(hit.item);
  if (hit.flags & TVHT_ONITEMSTATEICON) SetCheckAll(hit.item, !IsChecked(hit.item));
}

void CXpTreeCtrl::OnRButtonUp(POINT point) {
  const Hit hit = HitTest(Handle(), point);
  if (!hit.item) return;
  if (const RECT label = ItemArea(hit.item, false); PtInRect(&label, point)) {
    // The notice names no item: itemNew.hItem stays null.
    NotifyParent(NM_RCLICK);
  }
}

void CXpTreeCtrl::OnNcPaint() {
  Default();
  RECT frame;
  GetWindowRect(Handle(), &frame);
  // GetWindowRect answers in screen coordinates. Moved to the origin, a window at (300, 200) of
  // 150 by 400 pixels gives (0, 0, 150, 400).
  OffsetRect(&frame, -frame.left, -frame.top);
  const FrameDC dc(Handle());
  const Brush brush(CreateSolidBrush(kFrameColour));
  FrameRect(dc.Get(), &frame, brush.get());
}

void CXpTreeCtrl::SetCheckAll(HTREEITEM item, BOOL check) {
  if (!item) return;
  const bool mark = check != FALSE;
  SetCheck(item, mark);

  // The subtree, depth first, without recursion: a deep tree must not run out of stack.
  for (HTREEITEM next = TreeView_GetChild(Handle(), item); next;) {
    SetCheck(next, mark);
    if (HTREEITEM child = TreeView_GetChild(Handle(), next)) {
      next = child;
      continue;
    }
    // Climbs until a next sibling exists, but not past `item`, whose siblings lie outside the
    // subtree. If A holds B and D, and B holds C, the walk goes B, C, up to B, D, up to A, and
    // ends.
    while (next != item && !TreeView_GetNextSibling(Handle(), next)) {
      next = TreeView_GetParent(Handle(), next);
    }
    next = next == item ? nullptr : TreeView_GetNextSibling(Handle(), next);
  }

  for (HTREEITEM parent = TreeView_GetParent(Handle(), item); parent;
       parent = TreeView_GetParent(Handle(), parent)) {
    for (HTREEITEM child = TreeView_GetChild(Handle(), parent); child;
         child = TreeView_GetNextSibling(Handle(), child)) {
      // An ancestor with a differing child keeps its mark, so those above it have no reason to
      // change. Clearing one of two checked children leaves the parent as it was; clearing the
      // second clears it too.
      if (IsChecked(child) != mark) return;
    }
    SetCheck(parent, mark);
  }
}

bool CXpTreeCtrl::IsChecked(HTREEITEM item) const {
  // An item without a state image gives -1, which would pass for true in a plain test.
  return TreeView_GetCheckState(Handle(), item) == 1;
}

void CXpTreeCtrl::SetCheck(HTREEITEM item, bool check) const {
  TreeView_SetCheckState(Handle(), item, check);
}

RECT CXpTreeCtrl::ItemArea(HTREEITEM item, bool withIcon) const {
  RECT area = {};
  TreeView_GetItemRect(Handle(), item, &area, TRUE);
  if (HIMAGELIST images = TreeView_GetImageList(Handle(), TVSIL_NORMAL); withIcon && images) {
    IMAGEINFO info = {};
    // The images of a list share one size, so image 0 speaks for all. With icons 16 wide, text
    // from 40 to 100 becomes an area from 24 to 100.
    if (ImageList_GetImageInfo(images, 0, &info))
      area.left -= info.rcImage.right - info.rcImage.left;
  }
  return area;
}

void CXpTreeCtrl::Toggle(HTREEITEM item) const { TreeView_Expand(Handle(), item, TVE_TOGGLE); }

void CXpTreeCtrl::NotifyParent(UINT code, HTREEITEM item, UINT action) const {
  NMTREEVIEWW notice = {};
  notice.hdr.hwndFrom = Handle();
  notice.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(Handle()));
  notice.hdr.code = code;
  notice.action = action;
  notice.itemNew.hItem = item;
  SendMessageW(GetParent(Handle()), WM_NOTIFY, notice.hdr.idFrom,
               reinterpret_cast<LPARAM>(&notice));
}

}  // namespace tovmir::ui
