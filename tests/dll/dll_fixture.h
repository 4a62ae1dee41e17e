// The real DLL, loaded by name and called through its decorated exports. It needs none of the
// headers that hosts compile against, so that a test may write down what a host is promised itself.
#pragma once

#include <gmock/gmock.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/stored_bytes.h"
#include "support/temp_folder.h"

namespace tovmir {

// Reads as a host without our headers would.
template <class T>
T At(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

// Closes every message box of this thread as it comes up with `button`, and notes its title and
// text. `whileOpen`, if given, runs within the box first, as a host's message loop may call the
// library, and its result is noted too.
class BoxCloser {
 public:
  explicit BoxCloser(int button = IDOK, std::function<int()> whileOpen = {}) {
    s_boxes.clear();
    s_button = button;
    s_whileOpen = std::move(whileOpen);
  }
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;
  ~BoxCloser() { UnhookWindowsHookEx(m_hook); }

  const std::vector<std::wstring>& Boxes() const { return s_boxes; }

 private:
  static std::wstring TextOf(HWND window) {
    wchar_t text[200];
    return {text, static_cast<size_t>(GetWindowTextW(window, text, std::size(text)))};
  }

  static LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    constexpr int kTextControl = 0xFFFF;
    const auto& sent = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.message == WM_INITDIALOG) {
      std::wstring seen = TextOf(sent.hwnd) + L": " + TextOf(GetDlgItem(sent.hwnd, kTextControl));
      if (s_whileOpen) seen += L" " + std::to_wstring(s_whileOpen());
      s_boxes.push_back(seen);
      PostMessageW(sent.hwnd, WM_COMMAND, s_button, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline std::vector<std::wstring> s_boxes;
  static inline int s_button = IDOK;
  static inline std::function<int()> s_whileOpen;
  const HHOOK m_hook =
      SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
};

// Its two directories have Chinese names, and the system's holds files without records.
class DllTest : public testing::Test {
 protected:
  DllTest() {
    for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
      m_sys.Write(name, Aes(StoredFile("QXINXSYS02", {})));
    }
  }
  ~DllTest() override {
    if (m_dll) FreeLibrary(m_dll);
  }

  // Every argument of an export is one stack word.
  template <class Result = int, class... Args>
  Result Call(const char* name, Args... args) {
    const std::string decorated =
        "_Tovmir_" + std::string(name) + '@' + std::to_string(4 * sizeof...(args));
    void* const address = reinterpret_cast<void*>(GetProcAddress(m_dll, decorated.c_str()));
    if (!address) throw std::runtime_error("not exported: " + decorated);
    return reinterpret_cast<Result(__stdcall*)(Args...)>(address)(args...);
  }

  int Init(int capacity) {
    return Call("Init", capacity, m_sys.Path().c_str(), m_user.Path().c_str(), 0, 0);
  }

  // As the host's FreeLibrary, after which no call may follow.
  void Unload() { FreeLibrary(std::exchange(m_dll, nullptr)); }

  const TempFolder m_sys;
  const TempFolder m_user;
  HMODULE m_dll = LoadLibraryW(L"Tovmir.dll");
};

}  // namespace tovmir
