#include "ui/controls/syntax_edit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "store/func_desc.h"
#include "support/chart.h"
#include "ui/controls/tip_window.h"
#include "ui/dialog_thread.h"
#include "ui/framework/dialog.h"
#include "ui/memory_template.h"
#include "ui/test_dialog.h"

namespace tovmir::ui {
namespace {

constexpr int kEditId = 147;
constexpr wchar_t kCaption[] = L"公式文本";
constexpr int kLineHeight = 20;

// A dialog with one formula text control styled as the editor's: scroll bars, no wrapping; tall
// enough for twenty lines.
MemoryTemplate EditorTemplate() {
  MemoryTemplate form(kCaption, 300, 250, MemoryTemplate::kDefaultStyle | WS_VISIBLE);
  form.At(20, 20).Add(L"RichEdit20W", L"",
                      WS_BORDER | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
                          ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN,
                      7, 7, 286, 236, kEditId);
  return form;
}

class TestEdit : public CSyntaxEditCtrl {
 public:
  using CQXRichEdit::Tip;
};

class EditDialog : public TestDialog {
 public:
  EditDialog(const DLGTEMPLATE* form, const tag_INDEXINFO* rec)
      : TestDialog(form, nullptr), m_rec(rec) {}

  TestEdit edit;

 protected:
  void DoDataExchange(DataExchange& exchange) override { exchange.Control(kEditId, edit); }
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    edit.SetIndexInfo(m_rec);
    SetFocus(edit.Handle());
    return false;
  }

 private:
  const tag_INDEXINFO* m_rec;
};

std::string Gbk(const wchar_t* text) { return WideToGbkStd(text); }

// The formula control in a dialog of its own, with a few descriptions (given back at the end).
class SyntaxEditTest : public LibraryTest {
 protected:
  SyntaxEditTest() : m_saved(g_funcDescMap), m_record(MakeRecord("")) {
    g_funcDescMap.clear();
    AddFuncDesc(Id{5501}, 15, kVisibleInBoth, "MA", Gbk(L"简单移动平均"), "MA(X,N)");
    AddFuncDesc(Id{10001}, 24, kVisibleInBoth, "IF", Gbk(L"条件"), "IF X THEN Y");
    AddFuncDesc(Id{6504}, 18, kVisibleInBoth, "COLORRED", Gbk(L"红色"), "COLORRED");
    AddFuncDesc(Id{6501}, 18, kVisibleInBoth, "COLOR", Gbk(L"颜色"), "COLORBBGGRR");
    AddFuncDesc(Id{6405}, 17, kVisibleInBoth, "LINETHICK", Gbk(L"线宽"), "LINETHICK1-9");
    AddFuncDesc(Id{6401}, 17, kVisibleInBoth, "ALIGN", Gbk(L"对齐"), "ALIGN0-2");
    AddFuncDesc(Id{5101}, 12, kVisibleInBoth, "ABS", Gbk(L"绝对值"), "ABS(X)");
    // A plug-in's function, described under its name as registered.
    AddFuncDesc(Id{9000}, 25, kVisibleInBoth, "\"MyLib@Twice\"", Gbk(L"两倍"),
                "\"MyLib@Twice\"(X)");
    AddFuncDesc(Id{0}, 15, kVisibleInBoth, "X", "a variable's", "never shown");

    m_thread = std::make_unique<DialogThread>([this] {
      EditDialog dialog(m_template.Get(), &m_record->Info());
      m_dialog = &dialog;
      const int result = static_cast<int>(dialog.DoModal());
      m_dialog = nullptr;
      return result;
    });
    m_window = m_thread->WaitForWindow(kCaption);
    m_edit = GetDlgItem(m_window, kEditId);
  }
  ~SyntaxEditTest() override {
    m_thread.reset();
    g_funcDescMap = std::move(m_saved);
  }

  void Flush() const { m_thread->Flush(m_edit); }

  // Each character as the keyboard gives it: its character, then its key going up.
  void TypeKeys(const std::wstring& text) const {
    for (wchar_t c : text) {
      // The rich edit takes a line break from its key.
      if (c == L'\r') {
        PostKey(m_edit, VK_RETURN);
        continue;
      }
      const UINT key = LOBYTE(VkKeyScanW(c));
      PostMessageW(m_edit, WM_CHAR, c, 1);
      PostMessageW(m_edit, WM_KEYUP, key, 0xC0000001);
    }
    Flush();
  }
  void CtrlKey(UINT key) const {
    HeldKey ctrl(*m_thread, VK_CONTROL);
    PostKey(m_edit, key);
    Flush();
  }
  // Selects everything and types the text over it.
  void Retype(const std::wstring& text) const {
    CtrlKey('A');
    TypeKeys(text);
  }

  std::wstring Text() const {
    std::wstring text = TextOf(m_edit);
    std::erase(text, L'\r');
    return text;
  }
  HWND TipWindow() const { return m_dialog.load()->edit.Tip().Handle(); }
  bool TipShown() const {
    Flush();
    return IsWindowVisible(TipWindow());
  }
  std::wstring TipTitle() const {
    Flush();
    return m_dialog.load()->edit.Tip().Title();
  }
  std::wstring TipBody() const {
    Flush();
    return m_dialog.load()->edit.Tip().Body();
  }

  POINT CharPoint(int pos) const {
    POINTL point = {};
    SendMessageW(m_edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), pos);
    return {point.x, point.y};
  }
  void Hover(int pos) const {
    const POINT point = CharPoint(pos);
    PostMessageW(m_edit, WM_MOUSEHOVER, 0, MAKELPARAM(point.x + 3, point.y + 8));
    Flush();
  }

  // Where the control paints the character `pos`: from its line's first character's place, measured
  // in its own text font.
  POINT PaintedPoint(int pos) const {
    const auto lineStart = static_cast<int>(
        SendMessageW(m_edit, EM_LINEINDEX, SendMessageW(m_edit, EM_EXLINEFROMCHAR, 0, pos), 0));
    POINT point = CharPoint(lineStart);
    LOGFONTW face = {};
    face.lfHeight = -16;
    face.lfWeight = FW_NORMAL;
    face.lfCharSet = GB2312_CHARSET;
    face.lfPitchAndFamily = 0x10;
    wcscpy(face.lfFaceName, L"FixedSys");
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&face);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE size = {};
    GetTextExtentPoint32W(screen, Text().c_str() + lineStart, pos - lineStart, &size);
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    point.x += size.cx;
    return point;
  }

  // Whether the characters from..to (on one line) show a pixel of that colour on the screen.
  bool ShowsColor(int from, int to, COLORREF color) const {
    const POINT start = PaintedPoint(from);
    RECT box = {start.x, start.y, PaintedPoint(to).x, start.y + kLineHeight};
    MapWindowPoints(m_edit, nullptr, reinterpret_cast<POINT*>(&box), 2);
    const DWORD wanted = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    return std::ranges::any_of(ScreenPixels(box), [&](DWORD pixel) { return pixel == wanted; });
  }
  bool WaitForColor(int from, int to, COLORREF color) const {
    return WaitUntil([&] { return ShowsColor(from, to, color); });
  }

  std::multimap<std::string, FuncDesc, std::less<>> m_saved;
  std::unique_ptr<OwnedRecord> m_record;
  MemoryTemplate m_template = EditorTemplate();
  std::atomic<EditDialog*> m_dialog = nullptr;
  std::unique_ptr<DialogThread> m_thread;
  HWND m_window = nullptr;
  HWND m_edit = nullptr;
};

TEST_F(SyntaxEditTest, ShowsTheUsageWhileTheCaretIsInsideACall) {
  ASSERT_TRUE(m_edit);
  // No tip: a parenthesis at the very start, or after a word without description.
  for (const wchar_t* text : {L"(", L"Y:=C;Y("}) {
    Retype(text);
    EXPECT_FALSE(TipShown()) << text;
  }

  Retype(L"Y:MA(");
  ASSERT_TRUE(WaitUntil([&] { return TipShown(); }));
  EXPECT_EQ(TipTitle(), L"函数：MA 简单移动平均");
  EXPECT_EQ(TipBody(), L"用法：\r\nMA(X,N)\n");
  // Below the name's last letter.
  POINT letter = CharPoint(3);
  ClientToScreen(m_edit, &letter);
  RECT tip;
  GetWindowRect(TipWindow(), &tip);
  EXPECT_EQ(tip.left, letter.x);
  EXPECT_EQ(tip.top, letter.y + 20);

  TypeKeys(L"C,(1+2)");
  EXPECT_TRUE(TipShown());
  EXPECT_EQ(TipTitle(), L"函数：MA 简单移动平均");
  TypeKeys(L")");
  EXPECT_FALSE(TipShown());

  // A call on an earlier line: the search stops at the line's start.
  TypeKeys(L";\rZ:MA(");
  EXPECT_TRUE(TipShown());
  TypeKeys(L"\r");
  EXPECT_FALSE(TipShown());
  EXPECT_EQ(Text(), L"Y:MA(C,(1+2));\nZ:MA(\n");

  // A plug-in's function, whose quoted name the lexer upper-cases.
  Retype(L"Y:\"MyLib@Twice\"(");
  ASSERT_TRUE(WaitUntil([&] { return TipShown(); }));
  EXPECT_EQ(TipTitle(), L"自定义函数：\"MYLIB@TWICE\" 两倍");
}

TEST_F(SyntaxEditTest, ShowsTheUsageOfTheWordUnderTheMouse) {
  ASSERT_TRUE(m_edit);
  const struct {
    const wchar_t* text;
    int at;
    const wchar_t* title;
    int output;  // where the output's name stands
  } kCases[] = {
      {L"IF C THEN Y:1;", 0, L"关键字：IF 条件", 10},
      {L"Y:C,COLORRED;", 6, L"函数：COLORRED 红色", 0},
      {L"Y:C,COLORGREEN;", 6, L"函数：COLOR 颜色", 0},
      {L"Y:C,COLOR0000FF;", 6, L"函数：COLOR 颜色", 0},
      {L"Y:C,LINETHICK2;", 6, L"函数：LINETHICK 线宽", 0},
      {L"Y:C,ALIGN1;", 6, L"函数：ALIGN 对齐", 0},
  };
  for (const auto& c : kCases) {
    SetText(m_edit, L"");
    PaintNow(m_edit);
    TypeKeys(c.text);
    // Once the typing has paused the whole text is parsed, which classes the words anew; an
    // output's name shows the colour of a variable from then on.
    ASSERT_TRUE(WaitForColor(c.output, c.output + 1, 0xFF0000)) << c.text;
    Hover(c.at);
    EXPECT_TRUE(WaitUntil([&] { return TipShown() && TipTitle() == c.title; })) << c.text;
  }

  // Right of the line's end nothing is shown, though the nearest character is in a word.
  Retype(L"Y:COLORRED");
  ASSERT_FALSE(TipShown());
  const POINT end = CharPoint(9);
  PostMessageW(m_edit, WM_MOUSEHOVER, 0, MAKELPARAM(end.x + 40, end.y + 8));
  EXPECT_FALSE(TipShown());
  Hover(8);
  EXPECT_TRUE(TipShown());
}

// The rich edit spaces its lines as its system does. The gutter's numbers and the line under the
// mouse follow the control's own positions, down to the last lines of a long formula.
TEST_F(SyntaxEditTest, PlacesNumbersAndTipsOnTheLinesAsTheControlLaysThemOut) {
  ASSERT_TRUE(m_edit);
  constexpr int kLines = 17;
  std::wstring text;
  for (int line = 1; line <= kLines - 2; ++line) text += L"A" + std::to_wstring(line) + L":=1;\r";
  text += L"Y:EMA(C,5)+ABS(C);\rZ:C;";
  RunOn(m_window, [this] { m_dialog.load()->edit.ShowLineNumber(true); });
  TypeKeys(text);
  PaintNow(m_edit);
  ASSERT_EQ(SendMessageW(m_edit, EM_GETLINECOUNT, 0, 0), kLines);
  const auto lineTop = [&](int line) {
    return CharPoint(static_cast<int>(SendMessageW(m_edit, EM_LINEINDEX, line, 0))).y;
  };
  RECT client;
  GetClientRect(m_edit, &client);
  const int pitch = lineTop(1) - lineTop(0);
  ASSERT_LE(lineTop(kLines - 1) + pitch, client.bottom) << "every line is in view";

  // The rows of the gutter that show ink, in runs from the top: one number each.
  constexpr DWORD kGutterPixel = 0xF5F5E6;
  RECT gutter = {0, 0, 36, client.bottom};
  MapWindowPoints(m_edit, nullptr, reinterpret_cast<POINT*>(&gutter), 2);
  const int width = gutter.right - gutter.left;
  std::vector<int> numberTops;
  const auto findNumbers = [&] {
    const std::vector<DWORD> pixels = ScreenPixels(gutter);
    numberTops.clear();
    bool inked = false;
    for (int y = 0; y < client.bottom; ++y) {
      const auto row = pixels.begin() + y * width;
      const bool ink =
          std::any_of(row, row + width, [](DWORD pixel) { return pixel != kGutterPixel; });
      if (ink && !inked) numberTops.push_back(y);
      inked = ink;
    }
    return numberTops.size() == size_t{kLines};
  };
  // Fast typing outruns the painting, which catches up once the control has recoloured the text.
  WaitUntil(findNumbers);
  ASSERT_EQ(numberTops.size(), size_t{kLines});
  for (int line = 0; line < kLines; ++line) {
    EXPECT_GE(numberTops[line], lineTop(line)) << "number " << line + 1;
    EXPECT_LT(numberTops[line], lineTop(line) + pitch) << "number " << line + 1;
  }

  // On the line before the last, right of where the shorter lines above it end.
  Hover(static_cast<int>(Text().find(L"ABS")));
  EXPECT_TRUE(WaitUntil([&] { return TipShown() && TipTitle() == L"函数：ABS 绝对值"; }));
  SavePicture("syntax-edit-long");
}

// What is typed takes the font that the control paints in, not the dialog's: the rich edit then
// puts the caret after the last character painted, and the word under the mouse is the word shown.
TEST_F(SyntaxEditTest, LaysTypedTextOutInTheFontItIsPaintedIn) {
  ASSERT_TRUE(m_edit);
  const std::wstring text = L"Y:EMA(C,5)+ABS(C);";
  TypeKeys(text);
  const int end = static_cast<int>(text.size());
  EXPECT_EQ(CharPoint(end).x, PaintedPoint(end).x);
  const POINT abs = PaintedPoint(static_cast<int>(text.find(L"ABS")));
  PostMessageW(m_edit, WM_MOUSEHOVER, 0, MAKELPARAM(abs.x + 3, abs.y + 8));
  EXPECT_TRUE(WaitUntil([&] { return TipShown() && TipTitle() == L"函数：ABS 绝对值"; }));
}

TEST_F(SyntaxEditTest, ColoursTheWordsByTheirClass) {
  ASSERT_TRUE(m_edit);
  // Typed as one would, so that the whole text is coloured once the typing pauses.
  const std::wstring text = L"{c}W:=MA(C,N);\rIF W>0 THEN Y:'s'+\"F\";";
  TypeKeys(text);
  const struct {
    int from, to;
    COLORREF color;
  } kWords[] = {
      {0, 3, 0x008000},    // comment
      {3, 4, 0xFF0000},    // variable, once the whole text is parsed
      {6, 8, 0x000080},    // function
      {11, 12, 0xFF8080},  // parameter of the record
      {15, 17, 0xFF00FF},  // keyword
      {29, 32, 0x808080},  // single-quoted string
      {33, 36, 0x4080FF},  // quoted reference
      {4, 6, 0x000000},    // an operator in the default colour
  };
  for (const auto& word : kWords) {
    EXPECT_TRUE(WaitForColor(word.from, word.to, word.color)) << word.from;
  }
  EXPECT_FALSE(ShowsColor(6, 8, 0xFF0000));

  TypeKeys(L"\rY:MA(");
  ASSERT_TRUE(WaitUntil([&] { return TipShown(); }));
  SavePicture("syntax-edit");
}

TEST_F(SyntaxEditTest, ColoursTheWholeTextOnceTheTypingPauses) {
  ASSERT_TRUE(m_edit);
  TypeKeys(L"Y:W;");
  ASSERT_TRUE(WaitForColor(0, 1, 0xFF0000));  // the output line, known after the whole pass
  ASSERT_TRUE(ShowsColor(2, 3, 0x000000));    // W is nothing yet

  SendMessageW(m_edit, EM_SETSEL, 0, 0);
  const auto typing = std::chrono::steady_clock::now();
  TypeKeys(L"W:=1;\r");
  const auto typed = std::chrono::steady_clock::now();
  // Each key coloured the visible lines only: the lexer alone does not know W.
  const auto sinceTyping = [&](auto from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 from)
        .count();
  };
  if (sinceTyping(typed) < 100) {
    EXPECT_TRUE(ShowsColor(8, 9, 0x000000));
  }
  ASSERT_TRUE(WaitForColor(8, 9, 0xFF0000));
  EXPECT_GE(sinceTyping(typing), 200);
  EXPECT_LE(sinceTyping(typed), 250 + 250);  // the pause, and the slack of an emulated machine
  EXPECT_TRUE(ShowsColor(0, 1, 0xFF0000));
}

TEST_F(SyntaxEditTest, SelectsCutsAndUndoesWithTheKeyboard) {
  ASSERT_TRUE(m_edit);
  TypeKeys(L"Y:C;");
  CtrlKey('A');
  wchar_t selected[16] = {};
  SendMessageW(m_edit, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected));
  EXPECT_STREQ(selected, L"Y:C;");

  CtrlKey('X');
  EXPECT_EQ(Text(), L"");
  CtrlKey('Z');
  EXPECT_EQ(Text(), L"Y:C;");
  EXPECT_TRUE(WaitForColor(2, 3, 0x000080));
}

TEST_F(SyntaxEditTest, WordWrapIsSwitchedFromTheMenu) {
  ASSERT_TRUE(m_edit);
  SetText(m_edit, std::wstring(200, L'A'));
  const auto lines = [&] { return SendMessageW(m_edit, EM_GETLINECOUNT, 0, 0); };
  const auto style = [&] { return GetWindowLongW(m_edit, GWL_STYLE); };
  // As its template asks, though the rich edit drops scroll bars that it does not need yet.
  ASSERT_EQ(lines(), 1);
  EXPECT_TRUE(style() & WS_HSCROLL);
  EXPECT_TRUE(style() & WS_VSCROLL);

  for (bool wrapped : {false, true}) {
    RECT box;
    GetWindowRect(m_edit, &box);
    PostMessageW(m_edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_edit),
                 MAKELPARAM(box.left + 20, box.top + 20));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      menu = FindWindowW(L"#32768", nullptr);
      return menu && IsWindowVisible(menu);
    }));
    const auto items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    EXPECT_EQ(GetMenuItemCount(items), 7);
    EXPECT_EQ(GetMenuState(items, 100, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));  // no selection
    EXPECT_EQ(GetMenuState(items, 104, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ((GetMenuState(items, 105, MF_BYCOMMAND) & MF_CHECKED) != 0, wrapped);
    // The last item, 自动换行.
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 1);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(menu); }));
    Flush();
    if (!wrapped) {
      EXPECT_GT(lines(), 1);
      EXPECT_FALSE(style() & WS_HSCROLL);
    }
  }
  EXPECT_EQ(lines(), 1);
  EXPECT_TRUE(style() & WS_HSCROLL);
  EXPECT_TRUE(style() & WS_VSCROLL);
}

TEST(TipWindow, StaysOnTheScreen) {
  CTipWnd tip;
  ASSERT_TRUE(tip.Create(WS_POPUP, RECT{}, nullptr));
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const auto place = [&](POINT at) {
    tip.SetPosition(at);
    tip.SetText(L"函数：MA 简单移动平均", L"用法：\r\nMA(X,N)\n");
    RECT box;
    GetWindowRect(tip.Handle(), &box);
    return box;
  };

  const RECT inside = place({100, 100});
  EXPECT_EQ(inside.left, 100);
  EXPECT_EQ(inside.top, 100);
  // Two body lines and the title, of one font height each, and the frame's margins.
  EXPECT_GT(inside.bottom - inside.top, 3 * 13 + 20);
  EXPECT_LT(inside.bottom - inside.top, 3 * 20 + 24);

  // Near the corner: left of the right edge by 10 (with the frame, the window ends at the edge),
  // and above the point by its height and 40.
  const RECT corner = place({width - 5, height - 5});
  EXPECT_EQ(corner.right, width);
  EXPECT_EQ(corner.bottom, height - 5 - 20);
  ShowWindow(tip.Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(tip.Handle());
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(tip.Handle(), region), COMPLEXREGION);  // the rounded shape
  DeleteObject(region);
  DestroyWindow(tip.Handle());
}

}  // namespace
}  // namespace tovmir::ui
