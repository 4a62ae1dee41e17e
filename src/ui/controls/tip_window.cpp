#include "ui/controls/tip_window.h"

#include "ui/controls/syntax_rules.h"

namespace tovmir::ui {
namespace {

constexpr wchar_t kClassName[] = L"TovmirTip";

constexpr int kBodyFontHeight = 13;
constexpr int kTitleFontHeight = 14;
constexpr int kPad = 4;           // around the text, inside the content size
constexpr int kTitleOnlyPad = 8;  // more room when the title is the widest line
// The window is this much larger than its content: the margins of the rounded frame.
constexpr int kFrameWidth = 10;
constexpr int kFrameHeight = 20;
constexpr int kCorner = 20;
constexpr int kTextInset = 10;  // left and right
constexpr int kTitleTop = 5;
constexpr int kTitleBand = 15;  // the title's band is this much and one line high
constexpr int kRuleY = 20;      // the line under the title

constexpr COLORREF kFillColor = 0xD7EBFA;
constexpr COLORREF kFrameColor = 0x00D7FF;

Font MakeFont(int height, const wchar_t* face) {
  return Font(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face));
}

SIZE Extent(HDC dc, const std::wstring& text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// A body line keeps its line feed; it is not drawn.
std::wstring WithoutBreak(std::wstring line) {
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return line;
}

}  // namespace

bool CTipWnd::Create(DWORD style, const RECT& rect, HWND parent) {
  if (!Window::Create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RegisterPlainClass(kClassName), L"", style,
                      rect, parent, 0)) {
    return false;
  }
  m_bodyFont = MakeFont(kBodyFontHeight, L"宋体");
  m_titleFont = MakeFont(kTitleFontHeight, L"黑体");
  return true;
}

void CTipWnd::SetText(const std::wstring& title, const std::wstring& body) {
  m_title = title;
  m_body = body;
  m_width = m_height = 0;
  m_lines.clear();
  if (!Handle()) return;

  {
    WindowDC dc(Handle());
    Selection font(dc.Get(), m_bodyFont.get());
    const SIZE titleSize = Extent(dc.Get(), m_title);
    m_width = titleSize.cx + kPad;
    m_height = titleSize.cy + kPad;
    const int titleWidth = m_width;

    for (size_t start = 0; start < m_body.size();) {
      const size_t feed = m_body.find(L'\n', start);
      const size_t end = feed == std::wstring::npos ? m_body.size() : feed + 1;
      m_lines.push_back(m_body.substr(start, end - start));
      const SIZE size = Extent(dc.Get(), m_lines.back());
      if (size.cx > m_width) m_width = size.cx + kPad;
      m_height += size.cy;
      start = end;
    }
    if (m_width == titleWidth) m_width += kTitleOnlyPad;
  }

  const TipPlace place =
      PlaceTip(m_left, m_top, m_width, m_height, GetSystemMetrics(SM_CXVIRTUALSCREEN),
               GetSystemMetrics(SM_CYVIRTUALSCREEN));
  m_left = place.left;
  m_top = place.top;
  SetWindowPos(Handle(), nullptr, m_left, m_top, m_width + kFrameWidth, m_height + kFrameHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT CTipWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

void CTipWnd::Paint() {
  PaintDC paint(Handle());
  const HDC dc = paint.Get();
  SetBkMode(dc, TRANSPARENT);
  RECT r;
  GetClientRect(Handle(), &r);

  Region shape(CreateRoundRectRgn(r.left, r.top, r.right - 1, r.bottom - 1, kCorner, kCorner));
  const Brush fill(CreateSolidBrush(kFillColor));
  const Brush frame(CreateSolidBrush(kFrameColor));
  FillRgn(dc, shape.get(), fill.get());
  FrameRgn(dc, shape.get(), frame.get(), 1, 1);
  {
    const Pen rule(CreatePen(PS_SOLID, 1, kFrameColor));
    Selection pen(dc, rule.get());
    MoveToEx(dc, r.left + 1, r.top + kRuleY, nullptr);
    LineTo(dc, r.right - 2, r.top + kRuleY);
  }

  const int lineHeight = (m_height - kPad) / (static_cast<int>(m_lines.size()) + 1);
  RECT band = {r.left + kTextInset, r.top + kTitleTop, r.right - kTextInset,
               r.top + kTitleBand + lineHeight};
  SetTextColor(dc, 0x000000);
  {
    Selection font(dc, m_titleFont.get());
    // The title is measured in the body font but drawn in the larger title font: unclipped, it
    // runs into the margins rather than losing its first and last characters.
    DrawTextW(dc, m_title.c_str(), static_cast<int>(m_title.size()), &band,
              DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }
  Selection font(dc, m_bodyFont.get());
  for (const std::wstring& line : m_lines) {
    band.top = band.bottom;
    band.bottom = band.top + lineHeight;
    const std::wstring shown = WithoutBreak(line);
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &band,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
  }

  // Setting a region repaints the window: only when the size has changed, or painting never ends.
  const SIZE size = {r.right, r.bottom};
  if ((size.cx != m_shapeSize.cx || size.cy != m_shapeSize.cy) &&
      SetWindowRgn(Handle(), shape.get(), TRUE)) {
    static_cast<void>(shape.release());  // the window owns the region now
    m_shapeSize = size;
  }
}

}  // namespace tovmir::ui
