/*
 * Keeps a formula's colours and usage tips in step with its text. A change leads to RefreshColors,
 * which lexes and colours the visible lines at once and leaves the whole text to a timer tick
 * after the typing has paused; both end in PaintWords. The lexer object holds the words of its
 * last run and the tips look their word up there, so a change that skipped RefreshColors would
 * leave them reading old positions. Typed input is caught around the rich edit's own handling,
 * while shortcuts and menu commands call the base class and then refresh by themselves.
 */
#include "ui/controls/syntax_edit.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "platform/platform.h"
#include "ui/controls/syntax_rules.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {
namespace {

constexpr UINT_PTR kColorTimer = 1;
// Ticks for as long as the window lives; with a pause of 200 ms the full colouring starts about
// 200 to 250 ms after the last change.
constexpr UINT kColorTimerMs = 50;
// The whole text is coloured once the typing has paused this long.
constexpr DWORD kTypingPauseMs = 200;
// Below the character or the mouse, so that the tip does not cover what it is about.
constexpr int kParenTipDrop = 20;
constexpr int kHoverTipDrop = 16;

enum MenuCommand : UINT {
  kCommandCut = 100,
  kCommandCopy = 101,
  kCommandPaste = 102,
  kCommandUndo = 103,
  kCommandSelectAll = 104,
  kCommandWordWrap = 105,
};

// Target-device line widths: 0 wraps at the window's edge, 1 never wraps.
constexpr LPARAM kWrapAtEdge = 0;
constexpr LPARAM kNoWrap = 1;

bool IsShiftOrCtrl(WPARAM key) { return key == VK_SHIFT || key == VK_CONTROL; }

bool CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// Colouring and tips are conveniences: when memory runs out they are given up, never the window.
template <class Work>
void Guarded(Work&& work) {
  try {
    work();
  } catch (const std::exception&) {
  }
}

}  // namespace

CSyntaxEditCtrl::CSyntaxEditCtrl() : m_formula(std::make_unique<CFormular>()) {}

CSyntaxEditCtrl::~CSyntaxEditCtrl() = default;

// Each change moves m_lastEdit and so restarts the pause: after changes at 0 and 150 ms the whole
// text is not coloured before 350 ms.
void CSyntaxEditCtrl::RefreshColors() {
  ColorizeVisible();
  m_pending = 1;
  m_lastEdit = GetTickCount();
}

void CSyntaxEditCtrl::ColorizeAll() {
  if (!Handle()) return;
  Guarded([&] {
    m_formula->SetIndex(m_pIndexInfo, WideToGbkStd(Text()).c_str());
    m_formula->ParseQuiet();
    PaintWords(0);
  });
}

void CSyntaxEditCtrl::ColorizeVisible() {
  if (!Handle()) return;
  Guarded([&] {
    const std::wstring text = Text();
    m_formula->SetIndex(m_pIndexInfo, WideToGbkStd(text).c_str());

    const int firstLine = static_cast<int>(Send(EM_GETFIRSTVISIBLELINE));
    RECT client;
    GetClientRect(Handle(), &client);
    // Up to the line below the one at the bottom edge, or to the end of the text.
    const int lastLine = LineAt(client.bottom - 1);
    const int firstChar = static_cast<int>(Send(EM_LINEINDEX, firstLine));
    const int endChar = lastLine < 0 ? -1 : static_cast<int>(Send(EM_LINEINDEX, lastLine + 1));
    // The control counts characters, the lexer GBK bytes: behind one Chinese character, which
    // takes two bytes, character 1 is byte 2.
    const auto [from, to] = VisibleBytes(text, firstChar, endChar);
    m_formula->RelexRange(from, to);
    PaintWords(from);
  });
}

void CSyntaxEditCtrl::PaintWords(int fromByte) {
  // The words stay the control's own, for its tips.
  if (m_colorizer) return m_colorizer();
  ColorWords(*m_formula, fromByte, DefaultTextColor(),
             [this](int from, int to, uint32_t color) { SetColor(from, to, color); });
  InvalidateRect(Handle(), nullptr, TRUE);
}

// These shortcuts do not pass the check for changes in DefWindowProc, so each one that alters the
// text refreshes the colours itself.
bool CSyntaxEditCtrl::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && CtrlHeld()) {
    switch (message.wParam) {
      case 'A':
        SetSelection(0, -1);
        return true;
      case 'C':
        Copy();
        return true;
      case 'V':
        Paste();
        RefreshColors();
        return true;
      case 'X':
        Cut();
        RefreshColors();
        return true;
      case 'Z':
        Undo();
        RefreshColors();
        return true;
      default:
        break;
    }
  }
  const bool handled = CQXRichEdit::PreTranslateMessage(message);
  // The base has inserted a tab character.
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) RefreshColors();
  return handled;
}

void CSyntaxEditCtrl::PreSubclassWindow() {
  m_pending = 0;
  SetTimer(Handle(), kColorTimer, kColorTimerMs, nullptr);
  // As the template asks: the rich edit has dropped the scroll bars that it does not need yet.
  const DWORD style = TemplateStyle(Handle());
  // Wrapping is off only when all three styles are set: ES_MULTILINE with WS_HSCROLL but no
  // ES_AUTOHSCROLL still wraps.
  const DWORD noWrap = WS_HSCROLL | ES_AUTOHSCROLL | ES_MULTILINE;
  SetWordWrap((style & noWrap) != noWrap);
  CQXRichEdit::PreSubclassWindow();
}

void CSyntaxEditCtrl::SetWordWrap(bool on) {
  m_wordWrap = on ? 1 : 0;
  Send(EM_SETTARGETDEVICE, 0, on ? kWrapAtEdge : kNoWrap);
  if (on) {
    ShowScrollBar(Handle(), SB_HORZ, FALSE);
  } else {
    ShowScrollBar(Handle(), SB_BOTH, TRUE);
  }
}

LRESULT CSyntaxEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      // The unsigned difference survives the tick count's wrap to zero: an edit at 0xFFFFFFF0 and
      // a tick at 0xC0 are 0xD0, or 208 ms, apart.
      if (wParam == kColorTimer && m_pending && GetTickCount() - m_lastEdit >= kTypingPauseMs) {
        m_pending = 0;
        ColorizeAll();
      }
      break;
    case WM_CONTEXTMENU:
      Guarded([&] { ContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); });
      return 0;
    case WM_DESTROY:
      KillTimer(Handle(), kColorTimer);
      break;
    case WM_MOUSEHOVER:
      Guarded([&] { HoverTip({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); });
      break;
    default:
      break;
  }
  return CQXRichEdit::WindowProc(message, wParam, lParam);
}

LRESULT CSyntaxEditCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Backspace arrives as WM_CHAR, but Delete makes no character and has to be caught as a key.
  const bool isKeyDown = message == WM_KEYDOWN;
  // These change the text: the new colours and the new text appear in one paint.
  const bool changes =
      message == WM_CHAR || (isKeyDown && wParam == VK_DELETE) || message == WM_IME_ENDCOMPOSITION;
  if (changes) Send(WM_SETREDRAW, FALSE);

  const LRESULT result = CQXRichEdit::DefWindowProc(message, wParam, lParam);

  if (changes) {
    // Redraw comes back on before the colours are set, so that the InvalidateRect in PaintWords
    // brings the one paint.
    Send(WM_SETREDRAW, TRUE);
    RefreshColors();
  }
  if (isKeyDown && !IsShiftOrCtrl(wParam) && !m_tipShown) HideTip();
  // By key-up the caret has reached its new place, which ParenTip reads.
  if (message == WM_KEYUP && !IsShiftOrCtrl(wParam)) Guarded([&] { ParenTip(); });
  return result;
}

POINT CSyntaxEditCtrl::CharPoint(int pos) const {
  POINTL point = {};
  Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), pos);
  return {point.x, point.y};
}

// In MA(C,5) with the caret at 5, after the comma, the search back finds the parenthesis at 2 and
// looks the word up at character 1, inside MA. With the caret at 7, behind the closing
// parenthesis, nothing is open and the tip goes.
void CSyntaxEditCtrl::ParenTip() {
  const int caret = Selection().cpMin;
  if (caret <= 1) return;

  const std::wstring text = Text();
  const int paren = FindOpenParen(text, caret);
  if (paren < 1) {
    HideTip();
    m_tipShown = 0;
    // Storing the -1 lets the tip come up again when the caret returns to the same call.
    m_lastParen = paren;
    return;
  }
  // The caret moves about inside the same call: its tip stays as it is.
  if (paren == m_lastParen) return;
  m_lastParen = paren;

  int index = m_formula->FindWordAtPos(CharToByte(text, paren - 1));
  _worditem word;
  POINT point = CharPoint(paren - 1);
  point.y += kParenTipDrop;
  ClientToScreen(Handle(), &point);
  const bool shown = m_formula->GetNextWordItem(word, index) && ShowWordTip(word, point);
  m_tipShown = shown ? 1 : 0;
  if (!shown) HideTip();
}

bool CSyntaxEditCtrl::ShowWordTip(const _worditem& word, POINT screenPoint) {
  const std::optional<TipText> tip = MakeTip(word);
  if (!tip) return false;
  ShowTip(screenPoint, tip->title, tip->body);
  m_tipShown = 1;
  return true;
}

void CSyntaxEditCtrl::HoverTip(POINT point) {
  const int line = LineAt(point.y);
  // EM_LINEINDEX takes -1 as the caret's line, so a point where no line is must not reach it.
  const int firstChar = line < 0 ? -1 : static_cast<int>(Send(EM_LINEINDEX, line));
  if (firstChar < 0) return;
  // EM_LINELENGTH wants a character position, not a line number. A line of 4 characters from 10 on
  // ends at 13; an empty one has its first position as its last.
  const int length = static_cast<int>(Send(EM_LINELENGTH, firstChar));
  const int lastChar = firstChar + std::max(length - 1, 0);
  // EM_CHARFROMPOS answers with the nearest character, so without this check the blank space right
  // of a line would show the tip of its last word.
  if (point.x < CharPoint(firstChar).x || point.x > CharPoint(lastChar).x + CharWidth()) return;

  POINTL at = {point.x, point.y};
  const int pos = static_cast<int>(Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
  int index = m_formula->FindWordAtPos(CharToByte(Text(), pos));
  _worditem word;
  if (!m_formula->GetNextWordItem(word, index)) return;

  POINT screen = {point.x, point.y + kHoverTipDrop};
  ClientToScreen(Handle(), &screen);
  ShowWordTip(HoverWord(word), screen);
}

void CSyntaxEditCtrl::ContextMenu(POINT screenPoint) {
  const CHARRANGE selection = Selection();
  const UINT selected = selection.cpMax > selection.cpMin ? MF_ENABLED : MF_GRAYED;
  const UINT canPaste = Send(EM_CANPASTE, 0) ? MF_ENABLED : MF_GRAYED;
  const UINT canUndo = CanUndo() ? MF_ENABLED : MF_GRAYED;

  const Menu menu(CreatePopupMenu());
  AppendMenuW(menu.get(), MF_STRING | selected, kCommandCut, L"剪切");
  AppendMenuW(menu.get(), MF_STRING | selected, kCommandCopy, L"复制");
  AppendMenuW(menu.get(), MF_STRING | canPaste, kCommandPaste, L"粘贴");
  AppendMenuW(menu.get(), MF_STRING | canUndo, kCommandUndo, L"撤销");
  AppendMenuW(menu.get(), MF_STRING, kCommandSelectAll, L"全选");
  if (GetWindowLongW(Handle(), GWL_STYLE) & ES_MULTILINE) {
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | (m_wordWrap ? MF_CHECKED : MF_UNCHECKED), kCommandWordWrap,
                L"自动换行");
  }

  const HWND parent = GetParent(Handle());
  // TPM_RETURNCMD makes the chosen command the result; a dismissed menu gives 0, which falls to
  // the default case.
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL, screenPoint.x,
                     screenPoint.y, 0, parent ? parent : Handle(), nullptr));
  switch (command) {
    case kCommandCut:
      Cut();
      RefreshColors();
      break;
    case kCommandCopy:
      Copy();
      break;
    case kCommandPaste:
      Paste();
      RefreshColors();
      break;
    case kCommandUndo:
      Undo();
      RefreshColors();
      break;
    case kCommandSelectAll:
      SetSelection(0, -1);
      break;
    case kCommandWordWrap:
      SetWordWrap(!m_wordWrap);
      break;
    default:
      break;
  }
}

}  // namespace tovmir::ui
