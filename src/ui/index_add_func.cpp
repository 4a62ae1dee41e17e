#include "ui/index_add_func.h"

#include <commctrl.h>

#include <algorithm>

#include "store/global_manage.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr int kIdTab = 176;

// The tabs, in their order; the plug-in page has none.
enum Tab { kTabFunctions = 0, kTabCustFunction = 1, kTabDescription = 2 };

// A page's place in the tab control's client area: below the tabs, inside the border.
constexpr int kPageLeft = 1;
constexpr int kPageTop = 21;
constexpr int kPageWidthLess = 4;
constexpr int kPageHeightLess = 24;

}  // namespace

CIndexAddFunc::CIndexAddFunc(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent),
      m_store(store),
      m_manageForm(store, nullptr),
      m_dllForm(store, nullptr),
      m_custForm(store, nullptr),
      m_descForm(store, nullptr, nullptr) {}

void CIndexAddFunc::DoDataExchange(DataExchange& exchange) { exchange.Control(kIdTab, m_tab); }

bool CIndexAddFunc::OnInitDialog() {
  Dialog::OnInitDialog();
  RECT client;
  GetClientRect(Handle(), &client);
  const RECT ok = ChildRect(Handle(), Item(IDOK));
  const RECT cancel = ChildRect(Handle(), Item(IDCANCEL));
  const RECT tab = ChildRect(Handle(), m_tab.Handle());
  m_okRight = client.right - ok.left;
  m_okBottom = client.bottom - ok.top;
  m_cancelRight = client.right - cancel.left;
  m_cancelBottom = client.bottom - cancel.top;
  m_tabLeft = tab.left;
  m_tabTop = tab.top;
  m_tabRight = client.right - tab.right;
  m_tabBottom = client.bottom - tab.bottom;

  SetWindowTextW(Handle(), L"函数管理");
  const HWND tabs = m_tab.Handle();
  InsertTab(tabs, kTabFunctions, L"查看函数");
  InsertTab(tabs, kTabCustFunction, L"添加自定义函数");
  const bool editing = m_store.SysEditMode();
  if (editing) InsertTab(tabs, kTabDescription, L"添加系统函数说明");

  const RECT page = PageRect();
  const auto place = [&](Dialog& form, bool shown) {
    if (!form.Create(tabs)) return false;
    SetWindowPos(form.Handle(), nullptr, page.left, page.top, page.right - page.left,
                 page.bottom - page.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return true;
  };
  if (!place(m_manageForm, true) || !place(m_custForm, false) ||
      (editing && !place(m_descForm, false))) {
    EndDialog(-1);
    return false;
  }
  ShowItem(IDOK, editing);
  ShowMaximizeBox(false);
  return true;
}

RECT CIndexAddFunc::PageRect() const {
  RECT client;
  GetClientRect(m_tab.Handle(), &client);
  return {kPageLeft, kPageTop, kPageLeft + std::max(0L, client.right - kPageWidthLess),
          kPageTop + std::max(0L, client.bottom - kPageHeightLess)};
}

void CIndexAddFunc::ShowMaximizeBox(bool show) {
  const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
  const LONG wanted = show ? style | WS_MAXIMIZEBOX : style & ~WS_MAXIMIZEBOX;
  if (wanted == style) return;
  SetWindowLongW(Handle(), GWL_STYLE, wanted);
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CIndexAddFunc::OnSelchangeTab() {
  const int tab = TabCtrl_GetCurSel(m_tab.Handle());
  // A tab control that holds tabs always has one selected: only without one is the plug-in page,
  // which is never created, the one to show.
  Dialog* const shown = tab == kTabFunctions      ? static_cast<Dialog*>(&m_manageForm)
                        : tab == kTabCustFunction ? static_cast<Dialog*>(&m_custForm)
                        : tab == kTabDescription  ? static_cast<Dialog*>(&m_descForm)
                                                  : static_cast<Dialog*>(&m_dllForm);
  for (Dialog* page : {static_cast<Dialog*>(&m_manageForm), static_cast<Dialog*>(&m_dllForm),
                       static_cast<Dialog*>(&m_custForm), static_cast<Dialog*>(&m_descForm)}) {
    if (page->Handle()) ShowWindow(page->Handle(), page == shown ? SW_SHOW : SW_HIDE);
  }

  if (tab == kTabFunctions) {
    SetItemText(IDOK, L"保存");
    ShowItem(IDOK, m_store.SysEditMode());
  } else {
    SetItemText(IDOK, L"添加");
    ShowItem(IDOK, true);
  }
  // Only the user-function page grows with the dialog.
  ShowMaximizeBox(tab == kTabCustFunction);
  if (tab != kTabCustFunction && IsZoomed(Handle())) ShowWindow(Handle(), SW_RESTORE);
}

void CIndexAddFunc::Tell(const std::wstring& text) const {
  AskOwned(Handle(), text, L"提示", MB_OK);
}

bool CIndexAddFunc::TellOutcome(SaveOutcome outcome) const {
  switch (outcome) {
    case SaveOutcome::kSaved:
      return true;
    case SaveOutcome::kNotSaved:
      // What the user typed stays, to be added again.
      Tell(L"保存失败！");
      return false;
    case SaveOutcome::kRefused:
    default:
      return false;
  }
}

void CIndexAddFunc::OnOK() {
  // Enter reaches here while the button is hidden too.
  if (!IsWindowVisible(Item(IDOK))) return;
  switch (TabCtrl_GetCurSel(m_tab.Handle())) {
    case kTabFunctions:
      Tell(m_store.SaveFuncDesc() ? L"保存成功！" : L"保存失败！");
      break;
    case kTabCustFunction:
      if (TellOutcome(m_custForm.SaveCustFunc())) {
        m_custForm.ClearFields();
        Tell(L"添加成功！");
      }
      break;
    case kTabDescription:
      if (m_descForm.SaveToDesc()) {
        m_descForm.LoadFromDesc();
        Tell(L"添加成功！");
      }
      break;
    default:
      if (m_dllForm.Handle() && TellOutcome(m_dllForm.SaveDllFunc())) {
        m_dllForm.ClearFields();
        Tell(L"添加成功！");
      }
      break;
  }
}

void CIndexAddFunc::OnSize(int width, int height) {
  if (width <= 0 || height <= 0 || !m_tab.Handle()) return;
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(m_tab.Handle(), nullptr, m_tabLeft, m_tabTop,
               std::max(0, width - m_tabLeft - m_tabRight),
               std::max(0, height - m_tabTop - m_tabBottom), kFlags);
  SetWindowPos(Item(IDOK), nullptr, width - m_okRight, height - m_okBottom, 0, 0,
               kFlags | SWP_NOSIZE);
  SetWindowPos(Item(IDCANCEL), nullptr, width - m_cancelRight, height - m_cancelBottom, 0, 0,
               kFlags | SWP_NOSIZE);
  if (m_custForm.Handle()) {
    const RECT page = PageRect();
    SetWindowPos(m_custForm.Handle(), nullptr, page.left, page.top, page.right - page.left,
                 page.bottom - page.top, kFlags);
  }
  // A moved button keeps the picture it had, but lands where the dialog is still to paint its
  // background, which does not spare its controls: without this it vanishes once the dialog grows.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool CIndexAddFunc::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom != kIdTab || header.code != TCN_SELCHANGE) return false;
  OnSelchangeTab();
  result = 0;
  return true;
}

LRESULT CIndexAddFunc::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = Dialog::WindowProc(message, wParam, lParam);
  if (message == WM_SIZE) OnSize(LOWORD(lParam), HIWORD(lParam));
  return result;
}

}  // namespace tovmir::ui
