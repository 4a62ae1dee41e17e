/*
 * Drives a rich edit through typed keys, its own methods and plain window messages, and checks its
 * text, its undo steps and its painting. The fixture runs a dialog with that one control on a
 * second thread, and the tests work it from their own. Keys are posted and then flushed, messages
 * are sent, and calls on the control object go through OnDialog, which runs them on the dialog's
 * thread. Positions count a line break as one character, as Text() returns it, while the window
 * text has two.
 */
#include "ui/controls/rich_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovmir/index_info.h"
#include "ui/dialog_thread.h"
#include "ui/memory_template.h"
#include "ui/test_dialog.h"

namespace tovmir::ui {
namespace {

constexpr int kEditId = 1000;
constexpr wchar_t kCaption[] = L"RichEditTest";

// One rich edit that fills the dialog.
MemoryTemplate EditTemplate() {
  MemoryTemplate form(kCaption, 240, 120);
  form.At(10, 10).Add(
      L"RichEdit20W", L"",
      WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 4, 4,
      232, 112, kEditId);
  return form;
}

class EditDialog : public TestDialog {
 public:
  explicit EditDialog(const DLGTEMPLATE* dialogTemplate) : TestDialog(dialogTemplate, nullptr) {}
  CQXRichEdit edit;

 protected:
  bool OnInitDialog() override {
    edit.Subclass(Item(kEditId));
    return Dialog::OnInitDialog();
  }
};

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_thread = std::make_unique<DialogThread>([this] {
      m_dialog = std::make_unique<EditDialog>(m_template.Get());
      return static_cast<int>(m_dialog->DoModal());
    });
    m_window = m_thread->WaitForWindow(kCaption);
    ASSERT_TRUE(m_window);
    m_edit = GetDlgItem(m_window, kEditId);
    SetForegroundWindow(m_window);
    // The focus belongs to the dialog's thread, so the dialog is asked to move it; TRUE says that
    // the parameter is a window handle and not a direction.
    SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_edit), TRUE);
  }
  void TearDown() override {
    if (m_window) PostMessageW(m_window, WM_COMMAND, IDCANCEL, 0);
    // The dialog has been asked to close; the thread, whose function uses m_dialog and m_template,
    // is let go before those members are destroyed.
    m_thread.reset();
  }

  // Runs on the dialog's thread, where the control lives.
  void OnDialog(std::function<void(CQXRichEdit&)> action) {
    // The action is captured by reference, and Text() and CanUndo() use its result at once, so the
    // call has to be over when RunOn returns.
    RunOn(m_window, [&] { action(m_dialog->edit); });
  }
  std::wstring Text() {
    std::wstring text;
    OnDialog([&](CQXRichEdit& edit) { text = edit.Text(); });
    return text;
  }
  bool CanUndo() {
    bool can = false;
    OnDialog([&](CQXRichEdit& edit) { can = edit.CanUndo(); });
    return can;
  }
  void Undo() {
    OnDialog([](CQXRichEdit& edit) { edit.Undo(); });
  }
  void SetText(const std::wstring& text, int caret) {
    SetWindowTextW(m_edit, text.c_str());
    SendMessageW(m_edit, EM_SETSEL, caret, caret);
  }
  void Keys(UINT key, int times) {
    for (int i = 0; i < times; ++i) PostKey(m_edit, key);
    m_thread->Flush(m_edit);
  }
  COLORREF PixelAt(int x, int y) {
    RedrawWindow(m_edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    m_thread->Flush(m_edit);
    HDC dc = GetDC(m_edit);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(m_edit, dc);
    return color;
  }

  MemoryTemplate m_template = EditTemplate();
  std::unique_ptr<EditDialog> m_dialog;
  std::unique_ptr<DialogThread> m_thread;
  HWND m_window = nullptr;
  HWND m_edit = nullptr;
};

TEST_F(RichEditTest, TypingDeleteAndBackspaceRunsUndoInOneStep) {
  Type(m_edit, L"ab中cdefghij");
  m_thread->Flush(m_edit);
  EXPECT_EQ(Text(), L"ab中cdefghij");
  // Position 3 is after 中. Five deletes take cdefg and one Undo brings all five back; the
  // backspaces from 11, the end, take fghij in the same way. Typing differs: the last Undo takes
  // only the j.
  SendMessageW(m_edit, EM_SETSEL, 3, 3);
  Keys(VK_DELETE, 5);
  EXPECT_EQ(Text(), L"ab中hij");
  Undo();
  EXPECT_EQ(Text(), L"ab中cdefghij");

  SendMessageW(m_edit, EM_SETSEL, 11, 11);
  Keys(VK_BACK, 5);
  EXPECT_EQ(Text(), L"ab中cde");
  Undo();
  EXPECT_EQ(Text(), L"ab中cdefghij");
  // Then the typed characters, one by one.
  Undo();
  EXPECT_EQ(Text(), L"ab中cdefghi");
}

TEST_F(RichEditTest, BackspaceOverAChineseCharacterATabOrALineBreakIsUndone) {
  const struct {
    std::wstring text;
    int caret, presses;
    std::wstring after;
  } cases[] = {
      {L"均线\r\n收盘", 3, 1, L"均线收盘"},
      {L"均线\r\n收盘", 4, 2, L"均线盘"},
      {L"a\tb", 2, 1, L"ab"},
      {L"中", 1, 1, L""},
  };
  for (const auto& c : cases) {
    SetText(c.text, c.caret);
    EXPECT_FALSE(CanUndo()) << "new text";
    Type(m_edit, L"x");
    // One press more than the case says, for the typed x. With the caret at 4 in the second case,
    // three presses take x, 收 and the line break. The first Undo restores that whole run, x
    // included, and the second takes the x away again.
    Keys(VK_BACK, c.presses + 1);
    EXPECT_EQ(Text(), FlattenLineBreaks(c.after)) << c.caret;
    Undo();
    EXPECT_EQ(Text(), FlattenLineBreaks(c.text).insert(c.caret, L"x")) << c.caret;
    Undo();
    EXPECT_EQ(Text(), FlattenLineBreaks(c.text)) << c.caret;
    EXPECT_FALSE(CanUndo());
  }
}

TEST_F(RichEditTest, PasteMakesEveryLineBreakCrLfAndUndoesInOneStep) {
  SetText(L"中x", 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const wchar_t pasted[] = L"A\rB\nC\r\nD";
  // The size includes the terminating null, which CF_UNICODETEXT needs to mark the end.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
  memcpy(GlobalLock(block), pasted, sizeof pasted);
  GlobalUnlock(block);
  // From here on the system owns the block, so the test does not free it.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();

  OnDialog([](CQXRichEdit& edit) { edit.Paste(); });
  EXPECT_EQ(TextOf(m_edit), L"中A\r\nB\r\nC\r\nDx");
  CHARRANGE caret = {};
  SendMessageW(m_edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  // 中, A, B, C, D and three line breaks of one character each make 8, so the caret is after the
  // pasted text.
  EXPECT_EQ(caret.cpMin, 8);
  Undo();
  EXPECT_EQ(Text(), L"中x");
  EXPECT_FALSE(CanUndo());
}

TEST_F(RichEditTest, EveryChangeIsRecordedAndNewTextEmptiesTheRing) {
  SetText(L"12345", 5);
  EXPECT_FALSE(CanUndo());
  // A Tab, a replaced selection and a cut, then Enter.
  Keys(VK_TAB, 1);
  SendMessageW(m_edit, EM_SETSEL, 1, 3);
  Type(m_edit, L"中");
  m_thread->Flush(m_edit);
  SendMessageW(m_edit, EM_SETSEL, 0, 1);
  OnDialog([](CQXRichEdit& edit) { edit.Cut(); });
  SendMessageW(m_edit, EM_SETSEL, 1, 1);
  Keys(VK_RETURN, 1);
  EXPECT_EQ(Text(), L"中\n45\t");
  // The way back, in reverse order: the line break, the cut 1, the 中 together with the 23 it
  // replaced, and the Tab. A replaced selection is one step, not a deletion and an insertion.
  const wchar_t* undone[] = {L"中45\t", L"1中45\t", L"12345\t", L"12345"};
  for (const wchar_t* text : undone) {
    Undo();
    EXPECT_EQ(Text(), text);
  }
  EXPECT_FALSE(CanUndo());

  Type(m_edit, L"abc");
  m_thread->Flush(m_edit);
  EXPECT_TRUE(CanUndo());
  SetWindowTextW(m_edit, L"new");
  EXPECT_FALSE(CanUndo());
  Undo();
  EXPECT_EQ(Text(), L"new");
}

// Hands a rich edit the rest of the std::string behind `cookie`.
DWORD CALLBACK GiveText(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* given) {
  auto& text = *reinterpret_cast<std::string*>(cookie);
  *given = std::min<LONG>(size, static_cast<LONG>(text.size()));
  std::memcpy(buffer, text.data(), *given);
  // What was given is dropped, so the next call hands over the rest; once the string is empty the
  // count is 0, which ends the stream.
  text.erase(0, *given);
  return 0;
}

// Text can also arrive past every input that the control watches, as a drop does; the control
// records it when it reports the change.
TEST_F(RichEditTest, RecordsAChangeThatNoWatchedInputMade) {
  SetText(L"12345", 2);
  OnDialog([](CQXRichEdit& edit) {
    std::string dropped = "AB";
    EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&dropped), 0, &GiveText};
    // SFF_SELECTION puts the text at the selection, here the empty one at 2, instead of replacing
    // the whole text.
    edit.Send(EM_STREAMIN, SF_TEXT | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
  });
  EXPECT_EQ(Text(), L"12AB345");
  Type(m_edit, L"x");
  m_thread->Flush(m_edit);
  EXPECT_EQ(Text(), L"12ABx345");
  Undo();
  EXPECT_EQ(Text(), L"12AB345");
  Undo();
  EXPECT_EQ(Text(), L"12345");
  EXPECT_FALSE(CanUndo());
}

TEST_F(RichEditTest, PaintsTheGutterAndTheColours) {
  POINTL first = {};
  OnDialog([](CQXRichEdit& edit) { edit.ShowLineNumber(true); });
  SetText(L"均线:=MA(CLOSE,5);\r\n\tLOW;\r\n{注释}", 0);
  SendMessageW(m_edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  EXPECT_GE(first.x, 40);
  // A COLORREF is 0xBBGGRR, so this is a pale yellow: red and green F5, blue E6. The gutter still
  // has it at x = 37 and has ended by 39.
  EXPECT_EQ(PixelAt(10, 30), COLORREF{0xE6F5F5});
  EXPECT_EQ(PixelAt(37, 30), COLORREF{0xE6F5F5});
  EXPECT_EQ(PixelAt(39, 30), COLORREF{0xFFFFFF});

  OnDialog([](CQXRichEdit& edit) {
    edit.SetColor(0, 4, 0xFF0000);
    edit.SetColor(6, 8, 0x000080);
    edit.SetColor(9, 14, 0x000080);
    edit.SetColor(17, 23, 0x008000);
    edit.SetColor(23, 29, 0x008000);
    edit.SetSelection(13, 19);
  });
  RedrawWindow(m_edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  m_thread->Flush(m_edit);
  SavePicture("rich_edit");

  OnDialog([](CQXRichEdit& edit) { edit.ShowLineNumber(false); });
  SendMessageW(m_edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  EXPECT_LT(first.x, 10);
  EXPECT_EQ(PixelAt(10, 100), COLORREF{0xFFFFFF});
}

// New text is painted over all of the old one, in the text and in the gutter: the screen then shows
// what a paint of the whole control shows.
TEST_F(RichEditTest, NewTextLeavesNothingOfTheOldOnTheScreen) {
  OnDialog([](CQXRichEdit& edit) { edit.ShowLineNumber(true); });
  std::wstring old;
  for (int line = 0; line < 6; ++line) old += L"MMMMMMMMMMMMMMMMMMMMMMMM\r\n";
  SetText(old, 0);
  PaintNow(m_edit);
  POINTL second = {};
  SendMessageW(m_edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second),
               SendMessageW(m_edit, EM_LINEINDEX, 1, 0));
  RECT below = {};
  GetClientRect(m_edit, &below);
  below.top = 2 * second.y;  // the third line of the old text on, below the new text's line
  MapWindowPoints(m_edit, nullptr, reinterpret_cast<POINT*>(&below), 2);

  SetText(L"MA", 0);
  // Once the control has painted what the new text made it repaint.
  ASSERT_TRUE(WaitUntil([&] { return !GetUpdateRect(m_edit, nullptr, FALSE); }));
  // The screen is read before PaintNow, with only the control's own repainting on it. After a full
  // paint any leftovers would be covered and the comparison would show nothing.
  const std::vector<DWORD> shown = ScreenPixels(below);
  PaintNow(m_edit);
  EXPECT_TRUE(shown == ScreenPixels(below));
}

// Unless told otherwise a rich edit keeps no more than 32,767 characters.
TEST_F(RichEditTest, KeepsAFormulaLongerThanTheSystemsDefaultLimit) {
  std::wstring text;
  // Eight characters 5000 times make 40,000, more than the default limit; the different last
  // character shows that the very end was kept.
  for (int i = 0; i < 5000; ++i) text += L"MA(C,5);";
  text.back() = L'线';
  ASSERT_EQ(text.size(), 40000u);
  OnDialog([&](CQXRichEdit& edit) { edit.InsertText(text); });
  EXPECT_EQ(SendMessageW(m_edit, WM_GETTEXTLENGTH, 0, 0), 40000);
  // Not every rich edit cuts what a program puts in; each holds typing to its limit.
  EXPECT_EQ(SendMessageW(m_edit, EM_GETLIMITTEXT, 0, 0), kMaxTextLength);
  const std::wstring kept = Text();
  EXPECT_EQ(kept.size(), text.size());
  EXPECT_TRUE(kept == text);
}

}  // namespace
}  // namespace tovmir::ui
