#include "ui/framework/window.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr wchar_t kObjectProperty[] = L"TovmirWindow";

}  // namespace

Window* Window::FromHandle(HWND window) {
  return window ? static_cast<Window*>(GetPropW(window, kObjectProperty)) : nullptr;
}

bool Window::Subclass(HWND window) {
  if (!window || m_hwnd || FromHandle(window)) return false;
  m_hwnd = window;
  PreSubclassWindow();
  SetPropW(window, kObjectProperty, this);
  m_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  return true;
}

bool Window::Create(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                    const RECT& rect, HWND parent, UINT id) {
  HWND window =
      CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top, parent,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>((style & WS_CHILD) ? id : 0)),
                      ModuleInstance(), nullptr);
  if (!window) return false;
  if (Subclass(window)) return true;
  DestroyWindow(window);
  return false;
}

void Window::Detach() {
  if (!m_hwnd) return;
  if (FromHandle(m_hwnd) == this) {
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    RemovePropW(m_hwnd, kObjectProperty);
  }
  m_hwnd = nullptr;
  m_original = nullptr;
}

bool Window::PreTranslateMessage(MSG&) { return false; }

bool Window::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(message, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_original ? CallWindowProcW(m_original, m_hwnd, message, wParam, lParam)
                    : DefWindowProcW(m_hwnd, message, wParam, lParam);
}

LRESULT Window::Default() {
  return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* const self = FromHandle(window);
  if (!self) return DefWindowProcW(window, message, wParam, lParam);

  const Message outer = self->m_current;
  self->m_current = {message, wParam, lParam};
  LRESULT result = 0;
  try {
    result = self->WindowProc(message, wParam, lParam);
  } catch (...) {
    // No exception may unwind through the system's frames. What met it (exhausted memory, in
    // practice) ends there, and the window goes on.
    result = 0;
  }
  self->m_current = outer;
  // The window is gone, and its own procedure has seen the message; the object may live on.
  if (message == WM_NCDESTROY && FromHandle(window) == self) self->Detach();
  return result;
}

const wchar_t* RegisterPlainClass(const wchar_t* name, UINT style) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = style;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = ModuleInstance();
  windowClass.lpszClassName = name;
  // Registering again fails harmlessly; the class stays until the module is unloaded.
  RegisterClassExW(&windowClass);
  return name;
}

RECT ChildRect(HWND parent, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void InsertTab(HWND tab, int index, const wchar_t* text) {
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(text);
  SendMessageW(tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

void CentreOnOwner(HWND window) {
  HWND owner = GetWindow(window, GW_OWNER);
  if (owner && (!IsWindowVisible(owner) || IsIconic(owner))) owner = nullptr;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY),
                       &monitor)) {
    return;
  }
  const RECT work = monitor.rcWork;
  RECT around = work;
  if (owner) GetWindowRect(owner, &around);
  RECT rect = {};
  GetWindowRect(window, &rect);
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  const LONG left = std::max(
      work.left,
      std::min(around.left + (around.right - around.left - width) / 2, work.right - width));
  const LONG top = std::max(
      work.top,
      std::min(around.top + (around.bottom - around.top - height) / 2, work.bottom - height));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tovmir::ui
