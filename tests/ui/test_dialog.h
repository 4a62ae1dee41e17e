// A dialog of a test's own, whose thread runs the work that the test's thread hands it.
#pragma once

#include <windows.h>

#include <functional>
#include <type_traits>

#include "ui/framework/dialog.h"

namespace tovmir {

// lParam: the std::function<void()> to call.
inline const UINT kRunMessage = RegisterWindowMessageW(L"TovmirTestRun");

class TestDialog : public ui::Dialog {
 public:
  using Dialog::Dialog;

 protected:
  // A host that handles messages of its own falls back to this one.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRunMessage) {
      (*reinterpret_cast<std::function<void()>*>(lParam))();
      return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
  }
};

// Calls `work` on the thread of `dialog`, a TestDialog, where its controls live, and gives back
// what it returned.
template <class Work>
auto RunOn(HWND dialog, Work work) {
  using Result = decltype(work());
  if constexpr (std::is_void_v<Result>) {
    std::function<void()> run = work;
    SendMessageW(dialog, kRunMessage, 0, reinterpret_cast<LPARAM>(&run));
  } else {
    Result result{};
    std::function<void()> run = [&] { result = work(); };
    SendMessageW(dialog, kRunMessage, 0, reinterpret_cast<LPARAM>(&run));
    return result;
  }
}

}  // namespace tovmir
