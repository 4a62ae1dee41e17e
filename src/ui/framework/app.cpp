#include "ui/framework/app.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdarg>
#include <cwchar>
#include <mutex>

namespace tovmir::ui {

HINSTANCE ModuleInstance() {
  static const HINSTANCE instance = [] {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
  }();
  return instance;
}

void StartControls() {
  static std::once_flag started;
  std::call_once(started, [] {
    // It stays loaded for the process: windows of its class may outlive any one dialog.
    if (!LoadLibraryW(L"riched20.dll")) AppMessageBox(L"Unable to load RichEdit2.0");
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  });
}

int AppMessageBox(const std::wstring& text, UINT type) {
  return MessageBoxW(nullptr, text.c_str(), L"提示", type);
}

int AskOwned(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
  return MessageBoxW(owner, text.c_str(), title.c_str(), type);
}

std::wstring WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

std::wstring AskFilePath(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension,
                         DWORD flags) {
  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = extension;
  dialog.Flags = flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  return chosen ? path : L"";
}

std::wstring Format(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list arguments;
  va_start(arguments, format);
  const int length = vswprintf(text, std::size(text), format, arguments);
  va_end(arguments);
  return length < 0 ? std::wstring(text) : std::wstring(text, length);
}

ModalOwner::ModalOwner(HWND parent) {
  HWND window = parent ? parent : GetActiveWindow();
  if (window) window = GetAncestor(window, GA_ROOT);
  m_owner = window;
  if (window && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    m_disabled = true;
  }
}

void ModalOwner::Release() {
  if (m_disabled) EnableWindow(m_owner, TRUE);
  m_disabled = false;
}

}  // namespace tovmir::ui
