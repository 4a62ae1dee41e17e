// Owners of the system's drawing objects and device contexts, and of the other handles that the
// dialogs make.
#pragma once

#include <commctrl.h>
#include <windows.h>

#include <memory>
#include <type_traits>

namespace tovmir::ui {

struct GdiDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};

template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiDeleter>;

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;
// SetWindowRgn takes a region over: release() it there.
using Region = GdiObject<HRGN>;

struct ImageListDeleter {
  void operator()(_IMAGELIST* list) const { ImageList_Destroy(list); }
};
using ImageList = std::unique_ptr<_IMAGELIST, ImageListDeleter>;

struct MenuDeleter {
  void operator()(HMENU__* menu) const { DestroyMenu(menu); }
};
using Menu = std::unique_ptr<HMENU__, MenuDeleter>;

struct IconDeleter {
  void operator()(HICON__* icon) const { DestroyIcon(icon); }
};
using Icon = std::unique_ptr<HICON__, IconDeleter>;

// The device context of a window's client area.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { ReleaseDC(m_window, m_dc); }
  HDC Get() const { return m_dc; }

 private:
  HWND m_window;
  HDC m_dc;
};

// The whole window, frame included.
class FrameDC {
 public:
  explicit FrameDC(HWND window) : m_window(window), m_dc(GetWindowDC(window)) {}
  FrameDC(const FrameDC&) = delete;
  FrameDC& operator=(const FrameDC&) = delete;
  ~FrameDC() { ReleaseDC(m_window, m_dc); }
  HDC Get() const { return m_dc; }

 private:
  HWND m_window;
  HDC m_dc;
};

class PaintDC {
 public:
  explicit PaintDC(HWND window) : m_window(window) { BeginPaint(window, &m_paint); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  ~PaintDC() { EndPaint(m_window, &m_paint); }
  HDC Get() const { return m_paint.hdc; }
  const PAINTSTRUCT& Paint() const { return m_paint; }

 private:
  HWND m_window;
  PAINTSTRUCT m_paint = {};
};

// A bitmap of the given size to draw into, compatible with `like`.
class MemoryDC {
 public:
  MemoryDC(HDC like, int width, int height)
      : m_dc(CreateCompatibleDC(like)),
        m_bitmap(CreateCompatibleBitmap(like, width, height)),
        m_old(SelectObject(m_dc, m_bitmap.get())) {}
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() {
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  HDC Get() const { return m_dc; }

 private:
  HDC m_dc;
  Bitmap m_bitmap;
  HGDIOBJ m_old;
};

// Selects an object into a device context and the old one back at the end.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() { SelectObject(m_dc, m_old); }

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

}  // namespace tovmir::ui
