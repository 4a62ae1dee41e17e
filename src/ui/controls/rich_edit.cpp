#include "ui/controls/rich_edit.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "tovmir/index_info.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr wchar_t kFace[] = L"FixedSys";
constexpr wchar_t kNumberFace[] = L"Times New Roman";
constexpr BYTE kGb2312Charset = 134;
constexpr BYTE kFamily = 0x10;
constexpr int kFontHeight = 16;
constexpr int kFontWeight = 400;
// 16 pixels at any resolution: 12 points, in twips per logical inch.
constexpr int kDefaultHeightTwipsPerInch = 23040;
constexpr int kLinePadding = 4;
constexpr int kCharWidth = 8;
constexpr int kTwipsPerInch = 1440;
constexpr int kTabStops = 32;
constexpr int kTabColumns = 3;
constexpr DWORD kHoverMs = 500;
// Painting.
constexpr COLORREF kGutterColor = 0xE6F5F5;
constexpr COLORREF kTextBackground = 0xFFFFFF;
constexpr COLORREF kSelectionBackground = 0x800000;
constexpr COLORREF kInvert = 0xFFFFFF;
constexpr int kGutterGap = 2;
constexpr int kNumberIndent = 2;
constexpr int kTextDrop = 2;

void Fill(HDC dc, const RECT& rect, COLORREF color) {
  const COLORREF old = SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// `height` as LOGFONT has it: of the cell when positive, of the characters when negative.
Font MakeFont(const wchar_t* face, int height) {
  LOGFONTW font = {};
  font.lfHeight = height;
  font.lfWeight = kFontWeight;
  font.lfCharSet = kGb2312Charset;
  font.lfPitchAndFamily = kFamily;
  wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return Font(CreateFontIndirectW(&font));
}

// Counts the inputs and undos being applied, so that what they send on is not recorded again.
class Depth {
 public:
  explicit Depth(int& depth) : m_depth(depth) { ++m_depth; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
  ~Depth() { --m_depth; }

 private:
  int& m_depth;
};

}  // namespace

CQXRichEdit::CQXRichEdit() = default;

CQXRichEdit::~CQXRichEdit() {
  if (m_tip.Handle()) DestroyWindow(m_tip.Handle());
}

CTipWnd& CQXRichEdit::Tip() { return m_tip; }

void CQXRichEdit::PreSubclassWindow() {
  m_tip.Create(WS_POPUP, RECT{}, nullptr);
  // Unless told, a rich edit takes no more than 32,767 characters: a longer formula would be cut.
  Send(EM_EXLIMITTEXT, 0, kMaxTextLength);

  int dpiX = 96;
  int dpiY = 96;
  {
    WindowDC screen(nullptr);
    dpiX = std::max(GetDeviceCaps(screen.Get(), LOGPIXELSX), 1);
    dpiY = std::max(GetDeviceCaps(screen.Get(), LOGPIXELSY), 1);
  }
  m_defaultFormat = {};
  m_defaultFormat.cbSize = sizeof m_defaultFormat;
  Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&m_defaultFormat));
  m_defaultFormat.dwMask |= CFM_FACE | CFM_CHARSET | CFM_SIZE;
  wcsncpy(m_defaultFormat.szFaceName, kFace, LF_FACESIZE - 1);
  m_defaultFormat.bCharSet = kGb2312Charset;
  m_defaultFormat.yHeight = kDefaultHeightTwipsPerInch / dpiY;
  ApplyTextFormat();

  m_numberFont = MakeFont(kNumberFace, kFontHeight);
  // The font that the rich edit lays the text out in, whose characters are 16 pixels high as 12
  // points make them, so that each piece painted ends where the control places the next
  // character. Where the system puts another face in place of FixedSys, 16 pixels to the cell
  // would paint it narrower.
  m_textFont = MakeFont(kFace, -kFontHeight);
  LOGFONTW created = {};
  GetObjectW(m_textFont.get(), sizeof created, &created);
  m_lineHeight = std::abs(created.lfHeight) + kLinePadding;
  m_charWidth = kCharWidth;
  m_gutterWidth = 2 * m_lineHeight;

  PARAFORMAT paragraph = {};
  paragraph.cbSize = sizeof paragraph;
  paragraph.dwMask = PFM_TABSTOPS;
  paragraph.cTabCount = kTabStops;
  const int columnTwips = kCharWidth * kTwipsPerInch / dpiX;
  for (int k = 1; k <= kTabStops; ++k) paragraph.rgxTabs[k - 1] = k * kTabColumns * columnTwips;
  Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph));

  // Some rich edits keep no margins; there the formatting rectangle makes room for the gutter.
  RECT client = {};
  RECT format = {};
  GetClientRect(Handle(), &client);
  Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  m_plainInset = format.left - client.left;
  const int plainX = CharPoint(0).x;
  Send(EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(m_gutterWidth, 0));
  m_marginsKept = CharPoint(0).x != plainX;
  Send(EM_SETMARGINS, EC_LEFTMARGIN, 0);

  if (m_lineNumbers) ApplyLeftMargin();
  Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  Remember();
}

void CQXRichEdit::ApplyTextFormat() {
  Send(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&m_defaultFormat));
  // Some rich edits give a new default only to text that comes later, while typing takes the
  // format of the text at the caret: the end of an empty text keeps the dialog's font.
  CHARFORMATW font = m_defaultFormat;
  font.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE;
  Send(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&font));
}

std::wstring CQXRichEdit::Text() const { return FlattenLineBreaks(WindowText(Handle())); }

CHARRANGE CQXRichEdit::Selection() const {
  CHARRANGE range = {};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

void CQXRichEdit::SetSelection(int from, int to) {
  CHARRANGE range = {from, to};
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

int CQXRichEdit::CharWidth() const { return m_charWidth; }

CQXRichEdit::Row CQXRichEdit::RowOf(int line) const {
  const int start = LineIndex(line);
  const int top = CharPoint(std::max(start, 0)).y;
  if (const int next = LineIndex(line + 1); next > start) return {top, CharPoint(next).y};
  // The last line reaches as far down as the one before it, the only one by the line height.
  if (line > 0) {
    if (const int previous = LineIndex(line - 1); previous >= 0 && previous < start) {
      return {top, 2 * top - CharPoint(previous).y};
    }
  }
  return {top, top + m_lineHeight};
}

int CQXRichEdit::LineAt(int y) const {
  const int count = static_cast<int>(Send(EM_GETLINECOUNT));
  for (int line = static_cast<int>(Send(EM_GETFIRSTVISIBLELINE)); line < count; ++line) {
    const Row row = RowOf(line);
    if (y < row.top) break;
    if (y < row.bottom) return line;
  }
  return -1;
}

COLORREF CQXRichEdit::DefaultTextColor() const {
  CHARFORMATW format = {};
  format.cbSize = sizeof format;
  Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  return (format.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : format.crTextColor;
}

void CQXRichEdit::InsertText(const std::wstring& text) {
  // Recorded as an insertion where the control receives it.
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void CQXRichEdit::Cut() { Send(WM_CUT); }

void CQXRichEdit::Copy() { Send(WM_COPY); }

void CQXRichEdit::Paste() {
  if (!OpenClipboard(Handle())) return;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The block need not end in a zero within its size.
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  text = WithCrLf(FlattenLineBreaks(text));
  if (!text.empty()) InsertText(text);
}

void CQXRichEdit::Undo() {
  const std::optional<UNDOINFO> record = m_undo.Pop();
  if (!record) return;
  const Depth depth(m_recording);
  Send(EM_HIDESELECTION, TRUE);
  SetSelection(record->position, record->position + PositionCount(record->inserted));
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(record->removed.c_str()));
  Send(EM_HIDESELECTION, FALSE);
  Remember();
}

bool CQXRichEdit::CanUndo() const { return m_undo.CanUndo(); }

void CQXRichEdit::SetColor(int from, int to, COLORREF color) { m_colors.SetColor(from, to, color); }

void CQXRichEdit::ShowLineNumber(bool on) {
  m_lineNumbers = on ? 1 : 0;
  ApplyLeftMargin();
  InvalidateRect(Handle(), nullptr, FALSE);
}

void CQXRichEdit::ApplyLeftMargin() {
  const int margin = m_lineNumbers ? m_gutterWidth : 0;
  Send(EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(margin, 0));
  if (m_marginsKept) return;
  RECT client = {};
  RECT format = {};
  GetClientRect(Handle(), &client);
  Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  format.left = client.left + m_plainInset + margin;
  Send(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

void CQXRichEdit::ShowTip(POINT screenPoint, const std::wstring& title, const std::wstring& body) {
  if (!m_tip.Handle()) return;
  m_tip.SetPosition(screenPoint);
  m_tip.SetText(title, body);
  ShowWindow(m_tip.Handle(), SW_SHOWNOACTIVATE);
  InvalidateRect(m_tip.Handle(), nullptr, TRUE);
  UpdateWindow(m_tip.Handle());
}

void CQXRichEdit::HideTip() {
  if (m_tip.Handle() && IsWindowVisible(m_tip.Handle())) ShowWindow(m_tip.Handle(), SW_HIDE);
}

bool CQXRichEdit::PreTranslateMessage(MSG& message) {
  if (m_insertsTabs && message.hwnd == Handle() && message.message == WM_KEYDOWN &&
      message.wParam == VK_TAB) {
    // Taken here: the dialog would move the focus, or the rich edit type a second tab.
    InsertText(L"\t");
    return true;
  }
  return Window::PreTranslateMessage(message);
}

bool CQXRichEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    RecordUnseenChange();
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    if (wcscmp(format.szFaceName, kFace) != 0) ApplyTextFormat();
  }
  return Window::OnChildNotify(message, wParam, lParam, result);
}

template <class Apply>
LRESULT CQXRichEdit::Recorded(const EditInput& input, Apply apply) {
  if (m_recording) return apply();
  const std::wstring before = Text();
  const CHARRANGE was = Selection();
  LRESULT result = 0;
  {
    const Depth depth(m_recording);
    result = apply();
  }
  if (!Handle()) return result;
  const std::wstring after = Text();
  const CHARRANGE is = Selection();
  if (std::optional<UNDOINFO> record =
          RecordFor(input, {before, was.cpMin, was.cpMax}, {after, is.cpMin, is.cpMax})) {
    m_undo.AddUndo(std::move(*record));
  }
  m_known = after;
  return result;
}

void CQXRichEdit::RecordUnseenChange() {
  if (m_recording) return;
  std::wstring now = Text();
  if (now == m_known) return;
  const CHARRANGE is = Selection();
  if (std::optional<UNDOINFO> record =
          RecordFor({EditKind::kOther}, {m_known, 0, 0}, {now, is.cpMin, is.cpMax})) {
    m_undo.AddUndo(std::move(*record));
  }
  m_known = std::move(now);
}

LRESULT CQXRichEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      // What another key changes (Enter, under some systems) is recorded when the control
      // reports the change.
      if (wParam == VK_DELETE) return Recorded({EditKind::kDelete}, [this] { return Default(); });
      if (wParam != VK_BACK) return Default();
      m_skipChar = 1;
      return Recorded({EditKind::kBackspace}, [this] { return Default(); });
    case WM_CHAR: {
      const EditKind kind = m_skipChar ? EditKind::kOther : EditKind::kTyped;
      const LRESULT result = Recorded({kind}, [this] { return Default(); });
      m_skipChar = 0;
      return result;
    }
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      return Recorded({EditKind::kReplace, kUndoInsert, text ? text : L""},
                      [this] { return Default(); });
    }
    case WM_CUT:
      return Recorded({EditKind::kReplace, kUndoCut}, [this] { return Default(); });
    case EM_SETTEXTEX:
      // Text for the selection is recorded when the control reports the change.
      if (wParam && (reinterpret_cast<const SETTEXTEX*>(wParam)->flags & ST_SELECTION)) {
        return Default();
      }
      [[fallthrough]];
    case WM_SETTEXT:
      // The whole text is new: no record fits it any longer.
      m_undo.Clear();
      m_skipChar = 0;
      {
        const Depth depth(m_recording);
        const LRESULT result = Default();
        Remember();
        // The rich edit repaints only the rows that it lays the new text in.
        InvalidateRect(Handle(), nullptr, FALSE);
        return result;
      }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(lParam);
      return Default();
    case WM_MOUSELEAVE:
    case WM_MOUSEHOVER:
      InvalidateRect(Handle(), nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      if (m_tip.Handle()) DestroyWindow(m_tip.Handle());
      return Default();
    default:
      return Default();
  }
}

LRESULT CQXRichEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_IME_COMPOSITION || !(lParam & GCS_RESULTSTR) || m_recording) {
    return Window::DefWindowProc(message, wParam, lParam);
  }
  std::wstring result;
  if (HIMC context = ImmGetContext(Handle())) {
    // The IME gives the length in bytes.
    const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    if (bytes > 0) {
      result.resize(bytes / sizeof(wchar_t));
      ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), bytes);
    }
    ImmReleaseContext(Handle(), context);
  }
  return Recorded({EditKind::kReplace, kUndoTyped, result},
                  [&] { return Window::DefWindowProc(message, wParam, lParam); });
}

void CQXRichEdit::OnMouseMove(LPARAM lParam) {
  const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (point.x == m_mouse.x && point.y == m_mouse.y) return;
  HideTip();
  TRACKMOUSEEVENT track = {sizeof track, TME_HOVER | TME_LEAVE, Handle(), kHoverMs};
  TrackMouseEvent(&track);
  m_mouse = point;
}

POINT CQXRichEdit::CharPoint(int position) const {
  POINTL point = {};
  Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), position);
  return {point.x, point.y};
}

int CQXRichEdit::LineIndex(int line) const { return static_cast<int>(Send(EM_LINEINDEX, line)); }

void CQXRichEdit::Paint() {
  const PaintDC paint(Handle());
  RECT client = {};
  GetClientRect(Handle(), &client);
  if (client.right <= client.left || client.bottom <= client.top) return;
  const MemoryDC memory(paint.Get(), client.right, client.bottom);
  const HDC dc = memory.Get();

  m_cache = Text();
  RECT textArea = client;
  if (m_lineNumbers) {
    const RECT gutter = {client.left, client.top, client.left + m_gutterWidth - kGutterGap,
                         client.bottom};
    Fill(dc, gutter, kGutterColor);
    textArea.left = gutter.right + 1;
  }
  Fill(dc, textArea, kTextBackground);
  SetBkMode(dc, TRANSPARENT);

  const int firstLine = static_cast<int>(Send(EM_GETFIRSTVISIBLELINE));
  if (m_lineNumbers) PaintLineNumbers(dc, client, firstLine);
  PaintText(dc, client, textArea, firstLine);

  BitBlt(paint.Get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

void CQXRichEdit::PaintLineNumbers(HDC dc, const RECT& client, int firstLine) {
  const ui::Selection font(dc, m_numberFont.get());
  m_lineStarts.assign(1, 0);
  for (int i = 0; i < static_cast<int>(m_cache.size()); ++i) {
    if (m_cache[i] == L'\n') m_lineStarts.push_back(i + 1);
  }
  const int firstChar = std::max(LineIndex(firstLine), 0);
  const int left = client.left + kNumberIndent;
  for (int number = 1; number <= static_cast<int>(m_lineStarts.size()); ++number) {
    const int start = m_lineStarts[number - 1];
    if (start < firstChar) continue;
    const int displayLine = static_cast<int>(Send(EM_EXLINEFROMCHAR, 0, start));
    if (displayLine < firstLine) continue;
    const Row row = RowOf(displayLine);
    const int top = row.top + kTextDrop;
    if (top >= client.bottom) break;
    std::wstring digits = std::to_wstring(number);
    RECT band = {left, top, client.left + m_gutterWidth - kGutterGap, row.bottom + kTextDrop};
    UINT format = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
    if (top < client.top) {
      band.top = client.top;
      format |= DT_BOTTOM;
    }
    DrawTextW(dc, digits.c_str(), static_cast<int>(digits.size()), &band, format);
  }
}

void CQXRichEdit::PaintText(HDC dc, const RECT& client, const RECT& textArea, int firstLine) {
  const ui::Selection font(dc, m_textFont.get());
  IntersectClipRect(dc, textArea.left, textArea.top, textArea.right, textArea.bottom);
  const int size = static_cast<int>(m_cache.size());
  const std::wstring_view text = m_cache;
  const CHARRANGE selection = Selection();
  const int selStart =
      std::clamp(static_cast<int>(std::min(selection.cpMin, selection.cpMax)), 0, size);
  const int selEnd =
      std::clamp(static_cast<int>(std::max(selection.cpMin, selection.cpMax)), 0, size + 1);
  const COLORREF defaultColor = DefaultTextColor();
  const int lineCount = static_cast<int>(Send(EM_GETLINECOUNT));

  int start = LineIndex(firstLine);
  if (start < 0 || start > size) return;
  int byte = CharToByte(text, start);
  for (int line = firstLine; line < lineCount && start <= size; ++line) {
    const int nextStart = line + 1 < lineCount ? LineIndex(line + 1) : size;
    const int end = std::clamp(nextStart < 0 ? size : nextStart, start, size);
    const POINT origin = CharPoint(start);
    if (origin.y >= client.bottom) break;
    const int bottom = RowOf(line).bottom;
    const bool endsWithBreak = end > start && text[end - 1] == L'\n';
    const int textEnd = endsWithBreak ? end - 1 : end;
    int x = origin.x;
    int column = 0;
    for (int pos = start; pos < textEnd;) {
      const ColorRuns::Span run = m_colors.RunAt(byte);
      int pieceEnd = textEnd;
      if (run.next > byte) {
        pieceEnd = std::min(pieceEnd, pos + ByteToChar(text.substr(pos), run.next - byte));
      }
      if (selStart > pos) pieceEnd = std::min(pieceEnd, selStart);
      if (selEnd > pos) pieceEnd = std::min(pieceEnd, selEnd);
      pieceEnd = std::max(pieceEnd, pos + 1);
      const std::wstring_view piece = text.substr(pos, pieceEnd - pos);
      const std::wstring shown = ExpandTabs(piece, column);
      SIZE extent = {};
      GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
      const COLORREF color = run.color == kNoRunColor ? defaultColor : run.color;
      if (pos >= selStart && pos < selEnd) {
        Fill(dc, {x, origin.y, x + extent.cx, bottom}, kSelectionBackground);
        SetTextColor(dc, color ^ kInvert);
      } else {
        SetTextColor(dc, color);
      }
      TextOutW(dc, x, origin.y + kTextDrop, shown.c_str(), static_cast<int>(shown.size()));
      x += extent.cx;
      byte += CharToByte(piece, static_cast<int>(piece.size()));
      pos = pieceEnd;
    }
    if (endsWithBreak) {
      if (textEnd >= selStart && textEnd < selEnd) {
        SIZE extent = {};
        GetTextExtentPoint32W(dc, L"\n", 1, &extent);
        Fill(dc, {x, origin.y, x + extent.cx, bottom}, kSelectionBackground);
      }
      ++byte;
    }
    if (end == start || end >= size) break;
    start = end;
  }
}

}  // namespace tovmir::ui
