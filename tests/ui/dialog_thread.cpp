/*
 * Runs a dialog on a thread of its own, while the test's thread finds its windows, posts input to
 * them and waits for the effect. DialogThread keeps a host window and a message hook on that
 * thread for as long as the run lasts. Clicks and keys are posted and so handled later, which is
 * why a test has to wait, with Flush or WaitUntil, before it looks at the result. The list of
 * flushed windows is shared by both sides under a mutex.
 */
#include "ui/dialog_thread.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ui/framework/app.h"

namespace tovmir {
namespace {

// The control id of the text in a system message box, by which FindBox tells a box from other
// windows.
constexpr int kMessageBoxText = 0xFFFF;

// The flush messages that the hooked threads have taken, by window.
std::mutex g_flushMutex;
std::vector<HWND> g_flushed;
const UINT kFlushMessage = RegisterWindowMessageW(L"TovmirTestFlush");

bool IsVisibleTopLevel(HWND window) {
  return IsWindowVisible(window) && !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
}

BOOL CALLBACK NoteUnpainted(HWND window, LPARAM unpainted) {
  // Only ever sets the flag, so a single unpainted child is enough, whatever the later ones
  // report.
  if (GetUpdateRect(window, nullptr, FALSE)) *reinterpret_cast<bool*>(unpainted) = true;
  return TRUE;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, &AddWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tried before the clock is read, so even a timeout of 0 tests it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(10);
  }
  return true;
}

std::wstring TextOf(HWND window) { return ui::WindowText(window); }

DialogThread::DialogThread(std::function<int()> run) : m_run(std::move(run)) {
  m_thread = std::thread([this] {
    m_threadId = GetCurrentThreadId();
    // The hook covers this thread only and has to be in place before m_run, whose message loops it
    // watches.
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &OnGetMessage, nullptr, GetCurrentThreadId());
    HWND host = CreateWindowExW(0, L"STATIC", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(host);
    // Set after the thread id and the hook, since the constructor returns once it sees the host.
    m_host = host;
    m_result = m_run();
    DestroyWindow(host);
    UnhookWindowsHookEx(hook);
    // Set last, so that whoever sees it can read m_result.
    m_finished = true;
  });
  WaitUntil([this] { return m_host.load() != nullptr; });
}

DialogThread::~DialogThread() {
  // A test that failed half-way leaves its dialogs open: close them from the innermost out.
  while (!m_finished) {
    for (HWND window : WindowsOf(m_threadId)) {
      if (window != m_host && IsVisibleTopLevel(window)) {
        // A dialog takes the cancel command, other windows the close message. The host is spared,
        // as the thread destroys it itself when m_run returns.
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
    }
    Sleep(20);
  }
  m_thread.join();
}

int DialogThread::Join(int timeoutMs) {
  // Waits for the flag and leaves the real join to the destructor, so a test can call this again
  // after a timeout.
  if (!WaitUntil([this] { return m_finished.load(); }, timeoutMs)) return -1;
  return m_result;
}

HWND DialogThread::WaitForWindow(const std::wstring& caption, int timeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : WindowsOf(m_threadId)) {
          // An empty caption accepts the first visible window other than the host.
          if (window != m_host && IsVisibleTopLevel(window) &&
              (caption.empty() || TextOf(window) == caption)) {
            found = window;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

HWND DialogThread::FindBox() const {
  for (HWND window : WindowsOf(m_threadId)) {
    if (IsVisibleTopLevel(window) && GetDlgItem(window, kMessageBoxText)) return window;
  }
  return nullptr;
}

bool DialogThread::HasBox() const { return FindBox() != nullptr; }

std::wstring DialogThread::AnswerBox(int button, int timeoutMs) const {
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = FindBox()) != nullptr; }, timeoutMs)) return {};
  // Read before the answer, which destroys the box. A caption "Error" and a text "Bad" give
  // "Error: Bad"; an empty result means that no box came in time.
  std::wstring seen = TextOf(box) + L": " + TextOf(GetDlgItem(box, kMessageBoxText));
  PostMessageW(box, WM_COMMAND, button, 0);
  // Without this wait the next call could find the same box again.
  WaitUntil([&] { return !IsWindow(box); });
  return seen;
}

LRESULT CALLBACK DialogThread::OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto& message = *reinterpret_cast<const MSG*>(lParam);
  // A peek that leaves the message in the queue does not count, since the message has not been
  // taken yet.
  if (code == HC_ACTION && wParam == PM_REMOVE && message.message == kFlushMessage) {
    const std::lock_guard lock(g_flushMutex);
    g_flushed.push_back(message.hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogThread::Flush(HWND window) const {
  {
    const std::lock_guard lock(g_flushMutex);
    // A note from an earlier flush of this window would end the wait at once.
    std::erase(g_flushed, window);
  }
  // Posted messages leave the queue in order, so once the hook notes this one, the earlier ones
  // have left it too. Painting is not covered, as WM_PAINT comes only when nothing else is
  // waiting; WaitPainted is for that.
  PostMessageW(window, kFlushMessage, 0, 0);
  WaitUntil([window] {
    const std::lock_guard lock(g_flushMutex);
    return std::ranges::find(g_flushed, window) != g_flushed.end();
  });
}

std::vector<HWND> DialogThread::Windows() const { return WindowsOf(m_threadId); }

// The caption is looked for on m_thread, so that member has to be declared before m_dialog.
OpenedDialog::OpenedDialog(std::function<int()> open, const std::wstring& caption)
    : m_thread(std::move(open)), m_dialog(m_thread.WaitForWindow(caption)) {}

HWND OpenedDialog::Focus() const { return FocusOf(m_dialog); }

int OpenedDialog::Close(int button) {
  Click(m_dialog, button);
  return m_thread.Join();
}

void Click(HWND dialog, int id) {
  // Posted, not sent: a command that opens another modal dialog would hold up a sender until that
  // dialog closed.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PostKey(HWND window, UINT key) {
  // The scan code goes into bits 16 to 23, above a repeat count of 1. The release also sets bits
  // 30 and 31, for a key that was down and goes up.
  const LPARAM scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC) << 16;
  PostMessageW(window, WM_KEYDOWN, key, scan | 1);
  PostMessageW(window, WM_KEYUP, key, scan | 1 | 0xC0000000);
}

void Type(HWND window, const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(window, WM_CHAR, c, 1);
}

void ClickTab(HWND tabs, int tab) {
  RECT rect = {};
  TabCtrl_GetItemRect(tabs, tab, &rect);
  // The rectangle is in client coordinates, which the mouse messages expect as well.
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(tabs, WM_LBUTTONUP, 0, point);
}

void SetText(HWND window, const std::wstring& text) {
  // Sent, so the text is still alive when the window's thread copies it.
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // GetFocus would see only the calling thread's focus, so the window's own thread is asked.
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

std::vector<DWORD> ScreenPixels(const RECT& box) {
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (width <= 0 || height <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
  // Top-down rows of 32 bits, each 0x00RRGGBB.
  BITMAPINFOHEADER header = {sizeof header, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
            DIB_RGB_COLORS);
  // A bitmap cannot be deleted while a context holds it, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The top byte of such a pixel has no defined value; cleared, it cannot upset a comparison of
  // colours.
  for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

void SavePicture(const std::string& name) {
  const char* folder = std::getenv("TOVMIR_PICTURES");
  if (!folder) return;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const std::vector<DWORD> pixels = ScreenPixels({0, 0, width, height});
  if (FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb")) {
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (DWORD pixel : pixels) {
      // PPM wants red first: 0x00123456 is written as the bytes 12, 34, 56.
      const unsigned char rgb[] = {static_cast<unsigned char>(pixel >> 16),
                                   static_cast<unsigned char>(pixel >> 8),
                                   static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
  }
}

void WaitPainted(HWND window) {
  WaitUntil([window] {
    bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    EnumChildWindows(window, NoteUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
  });
}

void PaintNow(HWND window) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  WaitPainted(window);
}

void Picture(HWND window, const std::string& name) {
  PaintNow(window);
  SavePicture(name);
}

HeldKey::HeldKey(const DialogThread& thread, UINT key)
    : m_thread(GetWindowThreadProcessId(thread.HostWindow(), nullptr)), m_key(key) {
  // Key states belong to a thread's input. While the two threads are attached they share them, so
  // the state set here reaches the dialog.
  AttachThreadInput(GetCurrentThreadId(), m_thread, TRUE);
  BYTE state[256];
  GetKeyboardState(state);
  // The high bit marks a key as down.
  state[key] = 0x80;
  SetKeyboardState(state);
}

HeldKey::~HeldKey() {
  BYTE state[256];
  GetKeyboardState(state);
  state[m_key] = 0;
  SetKeyboardState(state);
  // Detached only after the key is up, since a state set later would no longer reach the dialog's
  // thread.
  AttachThreadInput(GetCurrentThreadId(), m_thread, FALSE);
}

}  // namespace tovmir
