// A window with a C++ object behind it: a control from a template that is subclassed, or a window
// that the object creates. Messages reach WindowProc; what it does not handle goes to
// DefWindowProc, the procedure that the window had before. An exception that leaves WindowProc ends
// the handling of that message, which then gives 0.
#pragma once

#include <windows.h>

#include <string>

namespace tovmir::ui {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Gives the window back its own procedure; the window itself stays.
  virtual ~Window() { Detach(); }

  HWND Handle() const { return m_hwnd; }
  static Window* FromHandle(HWND window);

  // Takes over a window that exists, after PreSubclassWindow. False when it is taken already.
  bool Subclass(HWND window);
  // Creates a window of a class that exists and takes it over.
  bool Create(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
              const RECT& rect, HWND parent, UINT id);
  void Detach();

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(m_hwnd, message, wParam, lParam);
  }

  // Offered each queued message for this window or a window inside it, from the innermost window
  // out, before it is dispatched. True: handled, not dispatched.
  virtual bool PreTranslateMessage(MSG& message);

  // A message that the window sent its parent about itself (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
  // WM_MEASUREITEM), offered back to it first. True: handled, with `result`; the parent does not
  // see it.
  virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 protected:
  virtual void PreSubclassWindow() {}
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message that is being handled.
  LRESULT Default();

 private:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hwnd = nullptr;
  WNDPROC m_original = nullptr;
  Message m_current = {};
};

// Registers a class whose windows a Window creates and takes over; it gives the class's name.
const wchar_t* RegisterPlainClass(const wchar_t* name, UINT style = 0);

// Where a child window stands, in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child);

// Inserts a tab with that text at `index` of a tab control.
void InsertTab(HWND tab, int index, const wchar_t* text);

// Puts a top-level window in the middle of its owner, or of the work area when it has no owner on
// the screen, and then moves it as little as it takes to lie inside that work area: its top-left
// corner stays inside when it is larger.
void CentreOnOwner(HWND window);

}  // namespace tovmir::ui
