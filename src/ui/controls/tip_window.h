// The small rounded popup in which the formula editor shows a function's usage.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/framework/gdi.h"
#include "ui/framework/window.h"

namespace tovmir::ui {

class CTipWnd : public Window {
 public:
  // A hidden popup with the two fonts.
  bool Create(DWORD style, const RECT& rect, HWND parent);

  // Where the tip is to appear, in screen coordinates; SetText moves it there.
  void SetPosition(POINT screenPoint) { m_left = screenPoint.x, m_top = screenPoint.y; }
  // Lays the window out for the texts, kept on the virtual screen, and repaints it.
  void SetText(const std::wstring& title, const std::wstring& body);

  const std::wstring& Title() const { return m_title; }
  const std::wstring& Body() const { return m_body; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  std::wstring m_body;
  std::wstring m_title;
  std::vector<std::wstring> m_lines;
  int m_left = 0;
  int m_top = 0;
  int m_width = 0;
  int m_height = 0;
  Font m_bodyFont;
  Font m_titleFont;
  SIZE m_shapeSize = {};  // of the window region that is set
};

}  // namespace tovmir::ui
