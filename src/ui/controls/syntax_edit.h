// The formula text control: it colours the words by their class, as the formula's own lexer sees
// them, and shows a function's usage when the caret stands inside its parentheses or the mouse
// rests on it.
#pragma once

#include <functional>
#include <memory>

#include "engine/formular.h"
#include "ui/controls/rich_edit.h"

namespace tovmir::ui {

class CSyntaxEditCtrl : public CQXRichEdit {
 public:
  CSyntaxEditCtrl();
  ~CSyntaxEditCtrl() override;

  // Its parameter names are coloured as parameters. The owner keeps it alive.
  void SetIndexInfo(const tag_INDEXINFO* rec) { m_pIndexInfo = rec; }

  // After every change of the text: colours the visible lines now and the whole text once the
  // typing has paused.
  void RefreshColors();
  void ColorizeVisible();
  void ColorizeAll();
  // For a text that the lexer must see within a larger one: whenever the control would colour the
  // text, `colorize` colours all of it instead. The tips still follow the control's own words.
  void SetColorizer(std::function<void()> colorize) { m_colorizer = std::move(colorize); }

  bool PreTranslateMessage(MSG& message) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Colours the formula object's words from the one that covers `fromByte` on.
  void PaintWords(int fromByte);
  // The usage tip of the call whose parentheses the caret stands in.
  void ParenTip();
  // The usage tip of the word under the mouse, at a client point.
  void HoverTip(POINT point);
  // False when the word has no tip.
  bool ShowWordTip(const _worditem& word, POINT screenPoint);
  void ContextMenu(POINT screenPoint);
  void SetWordWrap(bool on);
  POINT CharPoint(int pos) const;

  const tag_INDEXINFO* m_pIndexInfo = nullptr;
  // Only a lexer and classifier here: it never compiles.
  std::unique_ptr<CFormular> m_formula;
  std::function<void()> m_colorizer;
  int m_pending = 0;  // the whole text is to be coloured once the typing pauses
  DWORD m_lastEdit = 0;
  int m_tipShown = 0;  // a usage tip is up: keys leave it alone
  int m_lastParen = 0;
  int m_wordWrap = 1;
};

}  // namespace tovmir::ui
