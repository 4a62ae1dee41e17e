// What every dialog shares: the module that holds the templates, the controls' libraries, message
// boxes and window texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tovmir::ui {

// The module that this code and the dialog templates are linked into.
HINSTANCE ModuleInstance();

// Loads the rich edit and registers the common controls, once for the process. The first dialog
// calls it: neither may happen while the system loads the library. When the rich edit cannot be
// loaded, the user is told once, and the dialogs that need it cannot open.
void StartControls();

// The application's own box: no owner window, the title "提示".
int AppMessageBox(const std::wstring& text, UINT type = MB_OK);

// A question of a dialog, owned by it.
int AskOwned(HWND owner, const std::wstring& text, const std::wstring& title, UINT type);

std::wstring WindowText(HWND window);

// The system's dialog that asks for the path of one file to open, or with `save` to save; empty
// when the user cancelled. `filter` is a list of pairs of NUL-terminated texts; the current
// directory stays as it was.
std::wstring AskFilePath(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension,
                         DWORD flags);

// swprintf into a string; the text is cut at 1,023 characters.
std::wstring Format(const wchar_t* format, ...);

// Disables the top-level window that was active on this thread, as a modal window does, and enables
// it again at the end. It gives no window when there was none, or it was disabled already.
class ModalOwner {
 public:
  explicit ModalOwner(HWND parent);
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  ~ModalOwner() { Release(); }

  HWND Window() const { return m_owner; }
  // Enables the owner again, before the modal window goes, so that activation returns to it.
  void Release();

 private:
  HWND m_owner = nullptr;
  bool m_disabled = false;
};

}  // namespace tovmir::ui
