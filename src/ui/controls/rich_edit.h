// A multi-line text control on the system's rich edit, which keeps the text, caret, selection,
// scrolling and input, while this class paints: colour runs set by its owner, a gutter with line
// numbers, its own selection colours and tabs, through one off-screen bitmap. It keeps an undo ring
// of its own and owns the window in which usage tips appear.
#pragma once

#include <richedit.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/controls/color_runs.h"
#include "ui/controls/tip_window.h"
#include "ui/controls/undo_ring.h"
#include "ui/framework/gdi.h"
#include "ui/framework/window.h"

namespace tovmir::ui {

class CQXRichEdit : public Window {
 public:
  CQXRichEdit();
  ~CQXRichEdit() override;

  // Replaces the selection with `text`, with an undo record.
  void InsertText(const std::wstring& text);
  void Cut();
  void Copy();
  // The clipboard's text, with every line break made CR LF.
  void Paste();
  void Undo();
  bool CanUndo() const;

  // Gives the bytes from `from` up to `to` of the text's GBK form, without carriage returns, the
  // colour; see ColorRuns.
  void SetColor(int from, int to, COLORREF color);
  void ShowLineNumber(bool on);
  // Tab types a tab character unless this is turned off; then the key is left to the windows
  // around the control.
  void SetTabInsertion(bool on) { m_insertsTabs = on; }

  void ShowTip(POINT screenPoint, const std::wstring& title, const std::wstring& body);
  void HideTip();

  // The text without carriage returns: positions in it are the control's.
  std::wstring Text() const;
  CHARRANGE Selection() const;
  void SetSelection(int from, int to);
  int CharWidth() const;

  // Where the control has laid display line `line` out: its top, and the top of the line after it,
  // in client coordinates. What is painted beside a line or looked for under the mouse is placed
  // by these, never by a pitch of its own: the rich edit spaces its lines as the system and the
  // text's format have it.
  struct Row {
    int top;
    int bottom;
  };
  Row RowOf(int line) const;
  // The display line whose row holds the client height `y`, from the first visible line on; -1
  // where no line is.
  int LineAt(int y) const;
  COLORREF DefaultTextColor() const;

  bool PreTranslateMessage(MSG& message) override;
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CTipWnd& Tip();

 private:
  // Runs `apply`, the rich edit's handling of an input, and records the change it made.
  template <class Apply>
  LRESULT Recorded(const EditInput& input, Apply apply);
  void Paint();
  void PaintLineNumbers(HDC dc, const RECT& client, int firstLine);
  void PaintText(HDC dc, const RECT& client, const RECT& textArea, int firstLine);
  void OnMouseMove(LPARAM lParam);
  // Makes the default character format the format of the whole text too, so that the rich edit
  // lays its text out in the font that it is painted in.
  void ApplyTextFormat();
  // The gutter's room on the left, or none without line numbers.
  void ApplyLeftMargin();
  POINT CharPoint(int position) const;
  int LineIndex(int line) const;

  // The text as the ring last saw it, so that a change made past every recorded input (dropped
  // text, say) is recorded when the control reports it.
  void Remember() { m_known = Text(); }
  void RecordUnseenChange();

  UndoRing m_undo;
  std::wstring m_known;
  int m_skipChar = 0;   // the WM_CHAR of a Backspace is not recorded
  int m_recording = 0;  // an input or an undo is being applied: what it sends is part of it
  POINT m_mouse = {0, 0};
  CTipWnd m_tip;
  CHARFORMATW m_defaultFormat = {};
  Font m_textFont;
  Font m_numberFont;
  int m_lineHeight = 20;  // the text font's height and a margin: the gutter is two of them wide
  int m_charWidth = 8;
  int m_gutterWidth = 40;
  int m_lineNumbers = 0;
  std::vector<int> m_lineStarts = {-1};
  ColorRuns m_colors;
  std::wstring m_cache;
  bool m_insertsTabs = true;
  bool m_marginsKept = true;  // whether the rich edit keeps a left margin it is given
  int m_plainInset = 0;       // the formatting rectangle's left inset without margin
};

}  // namespace tovmir::ui
