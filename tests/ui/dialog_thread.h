// Runs a modal dialog on a thread of its own, as a host's window thread would, while the test's
// thread works its windows with messages and waits for what they show.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tovmir {

// Polls every 10 ms; false when the condition did not hold within the time.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

std::wstring TextOf(HWND window);

// For DialogThread: runs the dialog modally and gives back its result.
template <class D>
std::function<int()> Modal(D& dialog) {
  return [&dialog] { return static_cast<int>(dialog.DoModal()); };
}

class DialogThread {
 public:
  // `run` is called on the new thread, which first makes a top-level window of its own that stands
  // for the host's: the dialogs should disable it while they run.
  explicit DialogThread(std::function<int()> run);
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;
  // Closes every window of the thread that is left, and waits for it.
  ~DialogThread();

  // The result of `run`, once it has returned; -1 when it did not within the time.
  int Join(int timeoutMs = 10000);
  bool Finished() const { return m_finished; }
  HWND HostWindow() const { return m_host; }

  // A visible top-level window of the thread with that caption (any, when empty), once it is there;
  // null when none came within the time.
  HWND WaitForWindow(const std::wstring& caption = {}, int timeoutMs = 10000) const;
  // A message box of the thread: waits for one, gives its caption and text as "caption: text", and
  // presses `button`. Empty when none came.
  std::wstring AnswerBox(int button, int timeoutMs = 10000) const;
  bool HasBox() const;

  // Returns once the thread has taken every message posted to `window` before.
  void Flush(HWND window) const;

  // Every window of the thread that is not a child, the host's too.
  std::vector<HWND> Windows() const;

 private:
  static LRESULT CALLBACK OnGetMessage(int code, WPARAM wParam, LPARAM lParam);
  HWND FindBox() const;

  std::function<int()> m_run;
  std::atomic<bool> m_finished = false;
  std::atomic<int> m_result = -1;
  std::atomic<HWND> m_host = nullptr;
  std::atomic<DWORD> m_threadId = 0;
  std::thread m_thread;
};

// A dialog that `open`, a host's call, runs on a thread of its own: the window of that caption.
class OpenedDialog {
 public:
  OpenedDialog(std::function<int()> open, const std::wstring& caption);

  DialogThread& Thread() { return m_thread; }
  // Null when no window of the caption came.
  HWND Dialog() const { return m_dialog; }
  HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
  // The window that has the keyboard focus on the dialog's thread.
  HWND Focus() const;
  // Presses the button, which closes the dialog, and gives what the host's call returned.
  int Close(int button = IDOK);

 protected:
  DialogThread m_thread;
  const HWND m_dialog;
};

// Each returns when the message has been posted.
void Click(HWND dialog, int id);
void PostKey(HWND window, UINT key);
void Type(HWND window, const std::wstring& text);
// A click on the middle of the tab, which makes it the selection and tells the tab's parent.
void ClickTab(HWND tabs, int tab);

// Returns when the window has taken the text, as from WM_SETTEXT.
void SetText(HWND window, const std::wstring& text);

// The window that has the keyboard focus on the thread of `window`.
HWND FocusOf(HWND window);

// The pixels of that rectangle of the screen, row by row from its top left, each 0x00RRGGBB; none
// for an empty rectangle.
std::vector<DWORD> ScreenPixels(const RECT& box);

// When TOVMIR_PICTURES names a folder, writes what the screen shows there as NAME.ppm.
void SavePicture(const std::string& name);

// Returns once the window and all inside it have nothing left to paint on their thread.
void WaitPainted(HWND window);

// Repaints the window and all inside it, and returns once they have painted themselves on their
// thread.
void PaintNow(HWND window);

// PaintNow, then SavePicture.
void Picture(HWND window, const std::string& name);

// Holds a key down for the dialog thread's view of the keyboard (GetKeyState), as long as it lives.
class HeldKey {
 public:
  HeldKey(const DialogThread& thread, UINT key);
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;
  ~HeldKey();

 private:
  DWORD m_thread;
  UINT m_key;
};

}  // namespace tovmir
