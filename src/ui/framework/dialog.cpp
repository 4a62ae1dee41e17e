#include "ui/framework/dialog.h"

#include <algorithm>
#include <cstring>

#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

// The dialog that DoModal is creating on this thread. Its controls are made, and may send their
// parent messages, before the system hands the dialog its own pointer.
thread_local Dialog* t_creating = nullptr;

// Reads a dialog template, plain or extended, as CreateDialogIndirect does.
class TemplateReader {
 public:
  explicit TemplateReader(const DLGTEMPLATE* form)
      : m_start(reinterpret_cast<const BYTE*>(form)), m_at(m_start) {}

  WORD Word() { return Read<WORD>(); }
  DWORD Dword() { return Read<DWORD>(); }
  void Skip(size_t bytes) { m_at += bytes; }
  // Nothing (0), an ordinal (0xFFFF and a number) or a name that ends in 0.
  void SkipNameOrOrdinal() {
    const WORD first = Word();
    if (first == 0xFFFF) {
      Word();
      return;
    }
    for (WORD c = first; c != 0; c = Word()) {
    }
  }
  void SkipString() {
    while (Word() != 0) {
    }
  }
  // Each control begins on a double word.
  void AlignDword() { m_at = m_start + ((m_at - m_start + 3) & ~3); }

 private:
  template <class T>
  T Read() {
    T value;
    std::memcpy(&value, m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }

  const BYTE* m_start;
  const BYTE* m_at;
};

std::optional<DWORD> ItemStyle(const DLGTEMPLATE* form, int id) {
  TemplateReader signature(form);
  const bool extended = signature.Word() == 1 && signature.Word() == 0xFFFF;
  TemplateReader read(form);
  DWORD style = 0;
  if (extended) {
    read.Skip(3 * sizeof(DWORD));  // version and signature, help id, extended style
    style = read.Dword();
  } else {
    style = read.Dword();
    read.Skip(sizeof(DWORD));  // extended style
  }
  const WORD count = read.Word();
  read.Skip(4 * sizeof(short));  // x, y, width, height
  read.SkipNameOrOrdinal();      // menu
  read.SkipNameOrOrdinal();      // window class
  read.SkipString();             // caption
  if (style & DS_SETFONT) {
    // The point size; an extended template adds weight, italic and character set.
    read.Skip(extended ? 3 * sizeof(WORD) : sizeof(WORD));
    read.SkipString();
  }
  for (WORD item = 0; item < count; ++item) {
    read.AlignDword();
    DWORD itemStyle = 0;
    DWORD itemId = 0;
    if (extended) {
      read.Skip(2 * sizeof(DWORD));  // help id, extended style
      itemStyle = read.Dword();
      read.Skip(4 * sizeof(short));
      itemId = read.Dword();
    } else {
      itemStyle = read.Dword();
      read.Skip(sizeof(DWORD) + 4 * sizeof(short));
      itemId = read.Word();
    }
    // Both ids are 16 bits to a dialog.
    if (LOWORD(itemId) == LOWORD(id)) return itemStyle;
    read.SkipNameOrOrdinal();  // window class
    read.SkipNameOrOrdinal();  // text
    // Creation data: an extended template counts the bytes after the count, a plain one the
    // count's own too.
    const WORD data = read.Word();
    read.Skip(extended ? data : std::max(data, WORD{2}) - 2);
  }
  return std::nullopt;
}

}  // namespace

HWND DataExchange::Item(int id) { return m_failed ? nullptr : m_dialog.Item(id); }

void DataExchange::Text(int id, std::wstring& value, int maxChars) {
  HWND item = Item(id);
  if (!item) return;
  if (!m_saving) {
    if (maxChars >= 0) SendMessageW(item, EM_LIMITTEXT, maxChars, 0);
    SetWindowTextW(item, value.c_str());
    return;
  }
  std::wstring text = WindowText(item);
  if (maxChars >= 0 && static_cast<int>(text.size()) > maxChars) {
    AppMessageBox(Format(L"请输入不超过%d个字符。", maxChars), MB_ICONEXCLAMATION);
    SetFocus(item);
    m_failed = true;
    return;
  }
  value = std::move(text);
}

void DataExchange::Check(int id, int& value) {
  HWND item = Item(id);
  if (!item) return;
  if (m_saving) {
    value = static_cast<int>(SendMessageW(item, BM_GETCHECK, 0, 0));
  } else {
    SendMessageW(item, BM_SETCHECK, value, 0);
  }
}

void DataExchange::Control(int id, Window& control) {
  HWND item = Item(id);
  if (item && !control.Handle()) control.Subclass(item);
}

INT_PTR Dialog::DoModal() {
  StartControls();
  ModalOwner owner(m_parent);

  m_running = true;
  t_creating = this;
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  HWND window = m_memoryTemplate
                    ? CreateDialogIndirectParamW(ModuleInstance(), m_memoryTemplate, owner.Window(),
                                                 &DialogProc, self)
                    : CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_templateId),
                                         owner.Window(), &DialogProc, self);
  t_creating = nullptr;
  if (!window) {
    m_running = false;
    Detach();
    return -1;
  }

  // OnInitDialog may have ended it already.
  if (m_running) ShowWindow(window, SW_SHOW);
  MSG message;
  while (m_running) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The thread is asked to end; the loop that waits for that must see it too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    if (!Translate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  m_running = false;
  owner.Release();
  DestroyWindow(window);
  return m_result;
}

bool Dialog::Create(HWND parent) {
  StartControls();
  t_creating = this;
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  HWND window = m_memoryTemplate
                    ? CreateDialogIndirectParamW(ModuleInstance(), m_memoryTemplate, parent,
                                                 &DialogProc, self)
                    : CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_templateId), parent,
                                         &DialogProc, self);
  t_creating = nullptr;
  if (!window) Detach();
  return window != nullptr;
}

void Dialog::EndDialog(INT_PTR result) {
  m_result = result;
  m_running = false;
  // Wakes the loop when nothing else is waiting.
  if (Handle()) PostMessageW(Handle(), WM_NULL, 0, 0);
}

bool Dialog::Translate(MSG& message) {
  try {
    for (HWND window = message.hwnd; window; window = GetAncestor(window, GA_PARENT)) {
      if (Window* object = FromHandle(window); object && object->PreTranslateMessage(message)) {
        return true;
      }
      if (window == Handle() || !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) break;
    }
    return false;
  } catch (...) {
    return true;
  }
}

std::optional<DWORD> Dialog::TemplateStyle(int id) const {
  const DLGTEMPLATE* form = m_memoryTemplate;
  if (!form) {
    const HINSTANCE module = ModuleInstance();
    // RT_DIALOG is spelt for narrow names in this build.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(m_templateId),
                                reinterpret_cast<const wchar_t*>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    form = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
  }
  return form ? ItemStyle(form, id) : std::nullopt;
}

DWORD TemplateStyle(HWND control) {
  const auto* dialog = dynamic_cast<const Dialog*>(Window::FromHandle(GetParent(control)));
  const std::optional<DWORD> style =
      dialog ? dialog->TemplateStyle(GetDlgCtrlID(control)) : std::nullopt;
  return style ? *style : static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
}

std::wstring Dialog::ItemText(int id) const { return WindowText(Item(id)); }

void Dialog::SetItemText(int id, const std::wstring& text) const {
  SetDlgItemTextW(Handle(), id, text.c_str());
}

void Dialog::ShowItem(int id, bool show) const { ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE); }

void Dialog::EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable); }

bool Dialog::UpdateData(bool save) {
  DataExchange exchange(*this, save);
  DoDataExchange(exchange);
  return !exchange.Failed();
}

bool Dialog::PreTranslateMessage(MSG& message) {
  // A page leaves its keys to the dialog around it, whose navigation reaches into it.
  if (GetWindowLongW(Handle(), GWL_STYLE) & WS_CHILD) return false;
  return IsDialogMessageW(Handle(), &message) != FALSE;
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

bool Dialog::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return false;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}

bool Dialog::OnNotify(NMHDR&, LRESULT&) { return false; }

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_COMMAND:
      if (Window* child = FromHandle(reinterpret_cast<HWND>(lParam));
          child && child->OnChildNotify(message, wParam, lParam, result)) {
        return result;
      }
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_NOTIFY: {
      auto& header = *reinterpret_cast<NMHDR*>(lParam);
      if (Window* child = FromHandle(header.hwndFrom);
          child && child->OnChildNotify(message, wParam, lParam, result)) {
        return result;
      }
      if (OnNotify(header, result)) return result;
      break;
    }
    case WM_DRAWITEM:
      if (Window* child = FromHandle(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem);
          child && child->OnChildNotify(message, wParam, lParam, result)) {
        return TRUE;
      }
      break;
    default:
      break;
  }
  return Window::WindowProc(message, wParam, lParam);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  // Take the window over at its first message, so that the messages of its controls' creation
  // reach the object too.
  Dialog* self = static_cast<Dialog*>(FromHandle(window));
  if (!self) {
    self = message == WM_INITDIALOG ? reinterpret_cast<Dialog*>(lParam) : t_creating;
    if (!self || !self->Subclass(window)) return FALSE;
  }
  if (message != WM_INITDIALOG) return FALSE;
  try {
    return self->OnInitDialog() ? TRUE : FALSE;
  } catch (...) {
    self->EndDialog(-1);
    return FALSE;
  }
}

}  // namespace tovmir::ui
