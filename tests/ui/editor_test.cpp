// The formula editor as a host opens it: through Tovmir.dll's exports, on a thread of its own,
// worked with window messages; what it stores is read back through the exports after a restart.
#include "dll/dll_calc.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>
#include <richedit.h>

#include <cstdlib>
#include <cstring>

#include "store/cipher.h"
#include "support/chart.h"
#include "tovmir/index_info.h"
#include "tovmir/tovmir.h"
#include "ui/dialog_thread.h"
#include "ui/framework/list_view.h"
#include "ui/list_items.h"
#include "ui/tree_items.h"

namespace tovmir {
namespace {

using testing::ElementsAre;

// Controls of the editor and of the dialogs it opens.
constexpr int kName = 141;
constexpr int kEncrypt = 142;
constexpr int kPassword = 143;
constexpr int kDescription = 144;
constexpr int kShortcut = 5009;
constexpr int kFormula = 147;
constexpr int kRefLines = 148;
constexpr int kTest = 151;
constexpr int kStatus = 154;
constexpr int kSaveAs = 155;
constexpr int kRefFormula = 175;
constexpr int kTable = 5000;
constexpr int kGroup = 1008;
constexpr int kFirstBound = 1009;
constexpr int kShowDraw = 5005;
constexpr int kDrawStyle = 5096;
// The same number as kSaveAs, in another dialog: kSaveAs is looked up in the editor, this one in
// the window titled 公式另存为.
constexpr int kCopyName = 155;
constexpr int kPasswordPrompt = 196;
constexpr int kPickerTree = 131;

constexpr wchar_t kNewCaption[] = L"新建技术指标公式";
constexpr wchar_t kEditCaption[] = L"修改技术指标公式";

// Texts cross the DLL's exports and are kept in its records as GBK bytes, while the dialogs are
// read and filled as wide text.
std::string Gbk(const std::wstring& text) { return WideToGbk(text); }

// The record's fields, read at their offsets as a host would.
struct Record {
  // Null when a lookup found nothing; the readers below do not check for that.
  const void* rec;
  // The field at the offset is itself a pointer to the text, unlike the description, whose
  // characters lie in the record from byte 34 on.
  std::string Text(size_t offset) const { return At<const char*>(rec, offset); }
  std::string Description() const { return reinterpret_cast<const char*>(rec) + 34; }
  uint16_t Flags() const { return At<uint16_t>(rec, 1293); }
  int Number() const { return At<uint16_t>(rec, 0); }
  const tag_INDEXPARAM& Param(int i) const {
    return reinterpret_cast<const tag_INDEXINFO*>(rec)->params[i];
  }
};

// The record of StoredIndex, whose N of default 2 ranges from 1 to 100.
std::string WithRange(const StoredIndex& index, int version) {
  // The offset is 105. The eight bytes there stay as StoredIndex wrote them; the minimum 1.0 goes
  // in at 113 and the maximum 100.0 at 121.
  constexpr size_t kFirstRange = 88 + 17;
  std::string bytes = index.Bytes(version);
  Put(bytes, kFirstRange + 8, BytesOf(1.0) + BytesOf(100.0));
  return bytes;
}

// The system file holds "MA", a system formula; the user's holds "均线" (number 2), whose N is 5
// for daily bars.
class EditorTest : public DllCalcTest {
 protected:
  // The files are written before a test calls Init, so each test chooses its own way to start the
  // DLL on the same two formulas.
  EditorTest() {
    m_sys.Write("QxJsIndex2.ids",
                Aes(StoredFile("QXINXSYS02", {WithRange({"MA", "R:C*N;", kFlagSystem}, 2)})));
    m_user.Write("UsrIndex.ids", StoredFile("", {WithRange({Gbk(L"均线")}, 0)}));
    // This set is filed under the formula's name and outweighs the default of 2: a close of 3
    // gives 3*5 = 15, where the default would give 6.
    m_user.Write("UsrParam.prm", StoredSet(Gbk(L"均线"), 0, 5));
  }

  // Gives null for an unknown name, which the tests use as proof that nothing was stored. The
  // temporary GBK string lives until the call has returned.
  const void* Find(const std::wstring& name) {
    return Call<void*>("GetIndexByName", Gbk(name).c_str());
  }
  int NumberOf(const std::wstring& name) { return Call("GetIndexNo", Gbk(name).c_str()); }

  // Ends the DLL and starts it again on the same folders, so what a test finds afterwards was
  // written to the files. Records and numbers are looked up anew after it.
  void Restart() {
    Call<void>("UnInit");
    ASSERT_EQ(Init(10), 1);
  }
};

// One editor on its own thread; the host's call returns what the export gave.
class Editor : public OpenedDialog {
 public:
  using OpenedDialog::OpenedDialog;

  // The qualified name is needed: inside the class a plain SetText finds this member, whose
  // parameters differ.
  void SetText(int id, const std::wstring& text) const { tovmir::SetText(Item(id), text); }
  std::wstring Text(int id) const { return TextOf(Item(id)); }
  // The formula text as the control counts it, a line break as one character.
  std::wstring Formula() const {
    std::wstring text = Text(kFormula);
    // Offsets found in this string can then be compared with the rich edit control's own, which
    // count a line break once.
    std::erase(text, L'\r');
    return text;
  }
  // The editor works on another thread, so its status line is polled instead of read once. On
  // failure the message carries the text that stood there instead.
  testing::AssertionResult WaitStatus(const std::wstring& text) const {
    if (WaitUntil([&] { return Text(kStatus) == text; })) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the status line shows " << testing::PrintToString(Text(kStatus));
  }
  std::wstring Selected(int combo) const {
    return ComboText(Item(combo), ComboSelection(Item(combo)));
  }

  void SetCell(int row, int column, const std::wstring& text) const {
    ui::SetListCellText(Item(kTable), row, column, text);
  }
  std::wstring Cell(int row, int column) const {
    return ui::ListCellText(Item(kTable), row, column);
  }
  void SetRow(int row, const std::vector<std::wstring>& cells) const {
    // Column 0 is left alone. Cells that the caller did not give are blanked, so nothing of an
    // earlier row stays: three given cells fill columns 1 to 3 and empty 4 to 6.
    for (int column = 1; column <= 6; ++column) {
      SetCell(row, column, column <= std::ssize(cells) ? cells[column - 1] : L"");
    }
  }
};

TEST_F(EditorTest, StoresANewFormulaThatCalculatesUnderItsNameAfterARestart) {
  ASSERT_EQ(Init(10), 1);
  // The arguments are the formula's type and the text that the editor starts with. The lambda runs
  // on the editor's thread and returns when the dialog has closed.
  Editor editor([this] { return Call("PopupCreateDlg", 1, "X:C;"); }, kNewCaption);
  ASSERT_TRUE(editor.Dialog());
  // The formula text does not wrap: it has both scroll bars, as its template asks.
  const LONG style = GetWindowLongW(editor.Item(kFormula), GWL_STYLE);
  EXPECT_TRUE((style & WS_HSCROLL) && (style & WS_VSCROLL));
  EXPECT_FALSE(IsWindowVisible(editor.Item(kSaveAs)));
  EXPECT_EQ(editor.Selected(kGroup), L"其他类型");
  EXPECT_EQ(editor.Selected(kDrawStyle), L"副图");
  EXPECT_EQ(editor.Text(kRefLines), L"");
  EXPECT_EQ(editor.Formula(), L"X:C;");
  // The editor is modal to the host: the host's window is disabled for as long as the dialog is
  // open.
  EXPECT_FALSE(IsWindowEnabled(editor.Thread().HostWindow()));

  editor.SetText(kName, L"倍量");
  // The lower-case c and the comment are deliberate input: the stored text read below has C in
  // upper case and the comment and line break unchanged.
  editor.SetText(kFormula, L"{两倍}\r\n倍数:c*2;");
  Click(editor.Dialog(), kTest);
  EXPECT_TRUE(editor.WaitStatus(L"编译通过"));
  EXPECT_EQ(editor.Close(), 1);
  EXPECT_FALSE(editor.Thread().HasBox());

  Restart();
  const Record rec{Find(L"倍量")};
  ASSERT_TRUE(rec.rec);
  EXPECT_EQ(rec.Flags() & (kFlagCompileError | kFlagSystem), 0);
  EXPECT_EQ(GbkToWide(rec.Text(1305)), L"{两倍}\r\n倍数:C*2;");
  const auto& stored = *reinterpret_cast<const tag_INDEXINFO*>(rec.rec);
  // The new formula is stored as unavailable for intraday bars, although the test set nothing
  // about periods.
  EXPECT_EQ(stored.periodStates[kPeriodIntraday], kPeriodUnavailable);
  // The closes are 1 and 3, and the value compared is that of the last bar: 3*2 = 6.
  EXPECT_EQ(Calculate(rec.Number(), {1, 3}), 6);
}

// Whole-number division drops half a pixel: edges 0 and 5 give 2. That is why centres are compared
// with a tolerance.
POINT CentreOf(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Whether two points lie within a pixel of each other, as two centres of odd and even widths do.
testing::AssertionResult AtOnePixel(POINT one, POINT other) {
  // Each axis may be off by one on its own, so (10, 10) and (11, 9) match while (10, 10) and (12,
  // 10) do not.
  if (std::abs(one.x - other.x) <= 1 && std::abs(one.y - other.y) <= 1) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "(" << one.x << ", " << one.y << ") is not at (" << other.x << ", " << other.y << ")";
}

// The editor opens in the middle of the host's window that it was opened over, moved only as far as
// it takes to lie on the work area; over no window, in the middle of the work area.
TEST_F(EditorTest, OpensCentredOnItsOwnerInsideTheWorkArea) {
  ASSERT_EQ(Init(10), 1);
  RECT work = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // Where the editor stood, opened with the host's window at `host`, or with that window hidden.
  const auto openOver = [&](const RECT* host) {
    Editor editor(
        [&] {
          // GetActiveWindow answers for the calling thread, so it has to be called here, on the
          // thread that owns the host's window, and before the export places the editor over it.
          const HWND window = GetActiveWindow();
          if (host) {
            MoveWindow(window, host->left, host->top, host->right - host->left,
                       host->bottom - host->top, TRUE);
          } else {
            ShowWindow(window, SW_HIDE);
          }
          return Call("PopupCreateDlg", 1, "");
        },
        kNewCaption);
    // If no editor opened, the rectangle stays all zero and no null window is measured.
    RECT rect = {};
    if (editor.Dialog()) GetWindowRect(editor.Dialog(), &rect);
    editor.Close(IDCANCEL);
    return rect;
  };

  // The centre of this window lies 550 to the right and 400 below the corner of the work area, so
  // an editor of up to 1100 by 800 does not have to be moved right or down.
  const RECT inside = {work.left + 400, work.top + 300, work.left + 700, work.top + 500};
  const RECT centred = openOver(&inside);
  EXPECT_TRUE(AtOnePixel(CentreOf(centred), CentreOf(inside)));
  EXPECT_GE(centred.left, work.left);
  EXPECT_GE(centred.top, work.top);

  // The window is 300 by 200 and fills the bottom right corner. A larger editor centred on it
  // would overhang both edges, and the smallest move back brings its edges exactly onto those of
  // the work area, hence the test for equality.
  const RECT corner = {work.right - 300, work.bottom - 200, work.right, work.bottom};
  const RECT pushed = openOver(&corner);
  EXPECT_EQ(pushed.right, work.right);
  EXPECT_EQ(pushed.bottom, work.bottom);

  // With the host's window hidden there is nothing to be centred over, and the work area takes its
  // place.
  EXPECT_TRUE(AtOnePixel(CentreOf(openOver(nullptr)), CentreOf(work)));
}

// The type gives the caption, the draw styles and whether the bounds and reference lines can be
// typed; either of two features of Init offers two more styles for an indicator.
TEST_F(EditorTest, TheTypeDecidesTheCaptionTheDrawStylesAndTheAxisFields) {
  const struct {
    int type;
    uint32_t features;
    std::wstring caption;
    std::vector<std::wstring> styles;  // none: the combo is hidden
    bool showDraw;                     // the check "显示画线" is there
    bool axis;
  } kCases[] = {
      {kTypeIndicator, 0, L"新建技术指标公式", {L"副图", L"主图叠加"}, false, true},
      {kTypeIndicator,
       kFeatureNoLegacyFiles,
       L"新建技术指标公式",
       {L"副图", L"主图叠加", L"主图相对叠加", L"主图"},
       false,
       true},
      {kTypeCondition, 0, L"新建条件选股公式", {L"副图", L"主图叠加"}, true, false},
      {kTypeTradingSystem, 0, L"新建交易测试公式", {}, false, false},
      {kTypeColorKLine, 0, L"新建五彩K线公式", {}, false, false},
  };
  for (const auto& test : kCases) {
    // Init is called by its export here because the features are its last argument. Each case
    // needs its own start, matched by the UnInit at the end of the loop.
    ASSERT_EQ(Call("Init", 10, m_sys.Path().c_str(), m_user.Path().c_str(), 0, test.features), 1);
    Editor editor([&] { return Call("PopupCreateDlg", test.type, ""); }, test.caption);
    ASSERT_TRUE(editor.Dialog()) << test.type;
    const HWND styles = editor.Item(kDrawStyle);
    std::vector<std::wstring> shown;
    // A hidden combo counts as having no items, which is how the cases with an empty list of
    // styles pass.
    const auto count = IsWindowVisible(styles) ? SendMessageW(styles, CB_GETCOUNT, 0, 0) : 0;
    for (int i = 0; i < count; ++i) shown.push_back(ComboText(styles, i));
    EXPECT_EQ(shown, test.styles) << test.type;
    EXPECT_EQ(IsWindowVisible(editor.Item(kShowDraw)) != FALSE, test.showDraw) << test.type;
    EXPECT_EQ(IsWindowEnabled(editor.Item(kFirstBound)) != FALSE, test.axis) << test.type;
    EXPECT_EQ(IsWindowEnabled(editor.Item(kRefLines)) != FALSE, test.axis) << test.type;

    const auto axisOpen = [&] { return IsWindowEnabled(editor.Item(kRefLines)) != FALSE; };
    if (test.showDraw) {
      // A screening formula that draws chooses where, and in its own pane it has an axis.
      EXPECT_FALSE(IsWindowEnabled(styles));
      // BM_SETCHECK changes the mark without telling the dialog. The Click that follows makes the
      // dialog react to it, and the reaction is waited for.
      SendMessageW(editor.Item(kShowDraw), BM_SETCHECK, BST_CHECKED, 0);
      Click(editor.Dialog(), kShowDraw);
      EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(styles) && axisOpen(); }));
    }
    if (test.axis || test.showDraw) {
      // Over the main chart's prices the lines have no axis of their own.
      SendMessageW(styles, CB_SETCURSEL, 1, 0);
      PostMessageW(editor.Dialog(), WM_COMMAND, MAKEWPARAM(kDrawStyle, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(styles));
      EXPECT_TRUE(WaitUntil([&] { return !axisOpen(); })) << test.type;
    }
    // A cancelled editor returns 1 as a saved one does, so the result does not tell whether
    // anything was stored.
    EXPECT_EQ(editor.Close(IDCANCEL), 1);
    Call<void>("UnInit");
  }
}

TEST_F(EditorTest, OkRefusesAnEmptyOrTakenNameAndAsksAboutAWarning) {
  ASSERT_EQ(Init(10), 1);
  Editor editor([&] { return Call("PopupEditDlg", NumberOf(L"均线")); }, kEditCaption);
  ASSERT_TRUE(editor.Dialog());
  DialogThread& thread = editor.Thread();
  editor.SetText(kName, L"");
  Click(editor.Dialog(), IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 请输入公式名称！");
  // MA belongs to the system file: a user's formula may not take the name of a system formula.
  editor.SetText(kName, L"MA");
  Click(editor.Dialog(), IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: MA指标公式已存在，请重新选择!");

  // Its own name is no other formula's. A line without a name compiles with a warning.
  editor.SetText(kName, L"均线");
  editor.SetText(kFormula, L"C*N;");
  const std::wstring warning = L"警告: 您编辑的公式存在语法警告，\r\n是否忽略警告继续保存？";
  Click(editor.Dialog(), IDOK);
  // Answering Cancel returns to the editor with nothing lost. The status line still reports
  // success, since a warning does not fail the compilation.
  EXPECT_EQ(thread.AnswerBox(IDCANCEL), warning);
  EXPECT_TRUE(editor.WaitStatus(L"编译通过"));
  EXPECT_FALSE(thread.Finished());
  Click(editor.Dialog(), IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), warning);
  EXPECT_EQ(thread.Join(), 1);
  // Read without a restart: the running catalogue has the new text as soon as the editor closes.
  EXPECT_EQ(GbkToWide(Record{Find(L"均线")}.Text(1305)), L"C*N;");
}

TEST_F(EditorTest, SelectsTheWordOfACompileErrorAfterChineseTextAndLineBreaks) {
  ASSERT_EQ(Init(10), 1);
  Editor editor([this] { return Call("PopupCreateDlg", 1, ""); }, kNewCaption);
  editor.SetText(kName, L"有错");
  editor.SetText(kFormula, L"{说明}\r\n中文:=C;\r\nX:中文+未知量;");
  Click(editor.Dialog(), kTest);
  // The wait ends on an error of whatever kind; the exact message is compared afterwards, so a
  // different one shows up in the failure.
  ASSERT_TRUE(WaitUntil([&] { return editor.Text(kStatus).starts_with(L"错误："); }));
  EXPECT_EQ(editor.Text(kStatus), L"错误：语法错误，变量未定义");
  CHARRANGE selection = {};
  // The control belongs to another thread but to this process, so it can fill a structure on this
  // stack.
  SendMessageW(editor.Item(kFormula), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  // With each break counted once the word starts at 17 and ends before 20; counting \r as well
  // would give 19. Chinese characters count as one each, though they take two bytes in GBK.
  const int word = static_cast<int>(editor.Formula().find(L"未知量"));
  EXPECT_EQ(selection.cpMin, word);
  EXPECT_EQ(selection.cpMax, word + 3);

  // The failed test is asked about: Cancel stores nothing, OK stores the formula with its error.
  Click(editor.Dialog(), IDOK);
  EXPECT_THAT(editor.Thread().AnswerBox(IDCANCEL),
              testing::StartsWith(L"警告: 您编辑的公式没有通过"));
  EXPECT_EQ(Find(L"有错"), nullptr);
  Click(editor.Dialog(), IDOK);
  EXPECT_THAT(editor.Thread().AnswerBox(IDOK), testing::StartsWith(L"警告: 您编辑的公式没有通过"));
  EXPECT_EQ(editor.Thread().Join(), 1);
  const Record rec{Find(L"有错")};
  ASSERT_TRUE(rec.rec);
  EXPECT_EQ(rec.Flags() & kFlagCompileError, kFlagCompileError);
}

TEST_F(EditorTest, KeepsTheDigestOfAPasswordAndAsksForItOnReopening) {
  ASSERT_EQ(Init(10), 1);
  {
    Editor editor([this] { return Call("PopupCreateDlg", 1, "X:C;"); }, kNewCaption);
    editor.SetText(kName, L"秘方");
    // Marking the box alone does not enable the password field; the dialog does that when it
    // handles the click, and the text is entered after the field is open.
    SendMessageW(editor.Item(kEncrypt), BM_SETCHECK, BST_CHECKED, 0);
    Click(editor.Dialog(), kEncrypt);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(editor.Item(kPassword)) != FALSE; }));
    editor.SetText(kPassword, L"天机1");
    EXPECT_EQ(editor.Close(), 1);
  }
  const Record rec{Find(L"秘方")};
  ASSERT_TRUE(rec.rec);
  EXPECT_EQ(rec.Flags() & kFlagPassword, kFlagPassword);
  // Exactly the 32 hexadecimal digits, with no room for a terminator, so they are compared as
  // bytes and not as a string. The digest is taken over the password's GBK bytes.
  char digest[32];
  GetMD5String(Gbk(L"天机1"), digest);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(rec.rec) + 1239, digest, 32), 0);

  const int number = rec.Number();
  {
    // Cancelling the password opens no editor.
    DialogThread thread([&] { return Call("PopupEditDlg", number); });
    const HWND prompt = thread.WaitForWindow(L"密码保护--请输入密码!");
    ASSERT_TRUE(prompt);
    Click(prompt, IDCANCEL);
    // The result is 1 although no editor was shown.
    EXPECT_EQ(thread.Join(), 1);
  }
  DialogThread thread([&] { return Call("PopupEditDlg", number); });
  const HWND prompt = thread.WaitForWindow(L"密码保护--请输入密码!");
  ASSERT_TRUE(prompt);
  SetText(GetDlgItem(prompt, kPasswordPrompt), L"天机1");
  Click(prompt, IDOK);
  // The right password leads on to the editor, where the encryption mark is still set and the
  // password field can be typed in at once.
  const HWND editor = thread.WaitForWindow(kEditCaption);
  ASSERT_TRUE(editor);
  EXPECT_EQ(SendMessageW(GetDlgItem(editor, kEncrypt), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, kPassword)));
  Click(editor, IDCANCEL);
  EXPECT_EQ(thread.Join(), 1);
}

TEST_F(EditorTest, OffersToSaveASystemFormulaAsACopyAndStaysOpenWhenThatIsCancelled) {
  ASSERT_EQ(Init(10), 1);
  const int number = NumberOf(L"MA");
  Editor editor([&] { return Call("PopupEditDlg", number); }, kEditCaption);
  ASSERT_TRUE(editor.Dialog());
  // A system formula cannot be renamed in place; its changes can be kept under another name
  // through the copy offered on OK.
  EXPECT_FALSE(IsWindowEnabled(editor.Item(kName)));
  editor.SetText(kDescription, L"我的均线");

  // Presses OK, accepts the offer to save under another name and hands back the dialog that asks
  // for that name. It serves twice, since the first copy is cancelled.
  const auto offerCopy = [&] {
    Click(editor.Dialog(), IDOK);
    EXPECT_EQ(editor.Thread().AnswerBox(IDYES),
              L"提示: 系统指标修改后在程序退出时不做保存，\n是否选择另存指标？");
    return editor.Thread().WaitForWindow(L"公式另存为");
  };
  HWND names = offerCopy();
  ASSERT_TRUE(names);
  Click(names, IDCANCEL);
  // Lets the editor handle what is still queued. Without this, finding the thread unfinished could
  // just mean that it had not yet got round to closing.
  editor.Thread().Flush(editor.Dialog());
  EXPECT_FALSE(editor.Thread().Finished());
  EXPECT_TRUE(IsWindowVisible(editor.Dialog()));

  names = offerCopy();
  ASSERT_TRUE(names);
  SetText(GetDlgItem(names, kCopyName), L"MYMA");
  Click(names, IDOK);
  EXPECT_EQ(editor.Thread().AnswerBox(IDOK), L"提示: 指标公式另存成功!");
  EXPECT_EQ(editor.Thread().Join(), 1);

  Restart();
  const Record copy{Find(L"MYMA")};
  ASSERT_TRUE(copy.rec);
  EXPECT_EQ(copy.Flags() & kFlagSystem, 0);
  EXPECT_EQ(GbkToWide(copy.Description()), L"我的均线");
  // The copy keeps the formula and its default of 2: a close of 4 gives 8.
  EXPECT_EQ(Calculate(copy.Number(), {4}), 8);
  // After the restart the system formula comes from its own file again, without the description
  // that went into the copy.
  const Record system{Find(L"MA")};
  ASSERT_TRUE(system.rec);
  EXPECT_EQ(system.Flags() & kFlagSystem, kFlagSystem);
  EXPECT_NE(GbkToWide(system.Description()), L"我的均线");
}

TEST_F(EditorTest, ARenamedFormulaKeepsItsValuesForEachPeriod) {
  ASSERT_EQ(Init(10), 1);
  // The starting point: 3 times the stored 5, not 3 times the default 2.
  ASSERT_EQ(Calculate(NumberOf(L"均线"), {3}), 15);
  const int number = NumberOf(L"均线");
  Editor editor([&] { return Call("PopupEditDlg", number); }, kEditCaption);
  ASSERT_TRUE(editor.Dialog());
  EXPECT_EQ(editor.Cell(0, 1), L"N");
  EXPECT_EQ(editor.Cell(0, 2), L"数值型");
  editor.SetText(kName, L"均线二");
  EXPECT_EQ(editor.Close(), 1);

  Restart();
  EXPECT_EQ(Find(L"均线"), nullptr);
  ASSERT_NE(Find(L"均线二"), nullptr);
  // Still 15. Had the values stayed behind under the old name, the default of 2 would apply and
  // the result would be 6.
  EXPECT_EQ(Calculate(NumberOf(L"均线二"), {3}), 15);
}

TEST_F(EditorTest, AnInvalidParameterRowStopsOkWithItsMessageInTheStatusLine) {
  struct Case {
    std::vector<std::vector<std::wstring>> rows;
    std::wstring message;
  };
  // The second case shows that names are compared without regard to case. In the third the empty
  // second row is skipped but still counted, so the message speaks of parameter 3, whose minimum
  // of 10 exceeds its maximum of 5.
  const Case cases[] = {
      {{{L"1N", L"数值型", L"1"}}, L"参数名必须以字母开头!"},
      {{{L"n", L"数值型", L"1", L"0", L"9"}, {L"N", L"数值型", L"2", L"0", L"9"}},
       L"参数2: 参数命名重复"},
      {{{L"A", L"数值型", L"1", L"0", L"9"}, {}, {L"B", L"数值型", L"7", L"10", L"5"}},
       L"参数3: 最大最小值设置错误"},
      {{{L"MA", L"数值型", L"1"}}, L"参数1: 参数名不可使用系统关键字"},
  };
  ASSERT_EQ(Init(10), 1);
  Editor editor([this] { return Call("PopupCreateDlg", 1, "X:C;"); }, kNewCaption);
  editor.SetText(kName, L"坏参数");
  for (const Case& test : cases) {
    // All three rows are written each time, so rows from the case before are emptied.
    for (int row = 0; row < 3; ++row) {
      editor.SetRow(row,
                    row < std::ssize(test.rows) ? test.rows[row] : std::vector<std::wstring>{});
    }
    Click(editor.Dialog(), IDOK);
    // The four messages differ, so one left over from the previous case cannot satisfy the wait.
    EXPECT_TRUE(editor.WaitStatus(test.message)) << editor.Text(kStatus);
    EXPECT_FALSE(editor.Thread().HasBox());
    EXPECT_FALSE(editor.Thread().Finished());
  }
  EXPECT_EQ(Find(L"坏参数"), nullptr);
}

TEST_F(EditorTest, RefusesAFieldThatTheRecordCannotHoldBeforeAnythingChanges) {
  struct Case {
    int id;
    std::wstring text;
    std::wstring box;
  };
  // Each text is one character over its limit. In GBK bytes the longest accepted are 16 for the
  // name, 8 for the shortcut and 50 for the description.
  const Case cases[] = {
      {kName, L"一二三四五六七八九", L"提示: 公式名称过长，请重新输入！"},
      {kShortcut, L"一二三四五", L"提示: 快捷码过长，请重新输入！"},
      {kDescription, std::wstring(26, L'长'), L"提示: 简要描述过长，请重新输入！"},
  };
  ASSERT_EQ(Init(10), 1);
  Editor editor([this] { return Call("PopupCreateDlg", 1, "X:C;"); }, kNewCaption);
  for (const Case& test : cases) {
    // All three fields start at their longest accepted length and then one goes beyond it, so the
    // box can be blamed on that field.
    editor.SetText(kName, L"八个汉字八个汉字");
    editor.SetText(kShortcut, L"四个汉字");
    editor.SetText(kDescription, std::wstring(25, L'长'));
    editor.SetText(test.id, test.text);
    Click(editor.Dialog(), IDOK);
    EXPECT_EQ(editor.Thread().AnswerBox(IDOK), test.box);
    // The status line still has its opening text, so the refusal came before any compilation.
    EXPECT_EQ(editor.Text(kStatus), L"编译信息");
  }
  EXPECT_EQ(Find(L"八个汉字八个汉字"), nullptr);
  // The last case left 26 characters here. The name and the shortcut are already at their longest
  // accepted length, so this save tests the three limits together.
  editor.SetText(kDescription, std::wstring(25, L'长'));
  EXPECT_EQ(editor.Close(), 1);
  const Record rec{Find(L"八个汉字八个汉字")};
  ASSERT_TRUE(rec.rec);
  EXPECT_EQ(GbkToWide(rec.Description()), std::wstring(25, L'长'));
}

TEST_F(EditorTest, FillsTheParameterTableByKeyboard) {
  ASSERT_EQ(Init(10), 1);
  Editor editor([this] { return Call("PopupCreateDlg", 1, "X:C*N;"); }, kNewCaption);
  editor.SetText(kName, L"带参数");
  const HWND table = editor.Item(kTable);
  RECT cell = {};
  // LVM_GETSUBITEMRECT takes its input in the rectangle that it fills: the column in top and the
  // kind of rectangle in left. The row is the message's wParam, here 0.
  cell.top = 1;  // the column
  cell.left = LVIR_BOUNDS;
  SendMessageW(table, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  PostMessageW(table, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(table, WM_LBUTTONUP, 0, at);

  // Name, type (the list keeps the choice made for the name), default, minimum, maximum; each
  // Tab is taken before the next key is posted, to the window that then has the focus.
  HWND field = nullptr;
  // The focus is read again at each poll. Once its parent is the table, the click has opened a
  // field inside the cell and keys can be sent to it.
  ASSERT_TRUE(WaitUntil([&] { return GetParent(field = editor.Focus()) == table; }));
  for (const wchar_t* text : {L"n", L"", L"5", L"1", L"10"}) {
    field = editor.Focus();
    ASSERT_EQ(GetParent(field), table);
    Type(field, text);
    PostKey(field, VK_TAB);
    editor.Thread().Flush(editor.Dialog());
  }
  EXPECT_EQ(editor.Cell(0, 1), L"n");
  EXPECT_EQ(editor.Cell(0, 2), L"数值型");
  EXPECT_EQ(editor.Cell(0, 3), L"5");
  EXPECT_EQ(editor.Cell(0, 4), L"1");
  EXPECT_EQ(editor.Cell(0, 5), L"10");
  PostKey(editor.Focus(), VK_RETURN);

  Click(editor.Dialog(), kTest);
  EXPECT_TRUE(editor.WaitStatus(L"编译通过"));
  // The test run writes the parameter's name back to the table in upper case; it was typed as n.
  EXPECT_EQ(editor.Cell(0, 1), L"N");
  EXPECT_EQ(editor.Close(), 1);
  const Record rec{Find(L"带参数")};
  ASSERT_TRUE(rec.rec);
  EXPECT_STREQ(rec.Param(0).name, "N");
  EXPECT_EQ(rec.Param(0).number.defaultValue, 5);
  EXPECT_EQ(rec.Param(0).number.minimum, 1);
  EXPECT_EQ(rec.Param(0).number.maximum, 10);
  // N is the typed default of 5: 2*5 = 10.
  EXPECT_EQ(Calculate(rec.Number(), {2}), 10);
}

TEST_F(EditorTest, TypesPastesAndUndoesChineseText) {
  ASSERT_EQ(Init(10), 1);
  Editor editor([this] { return Call("PopupCreateDlg", 1, ""); }, kNewCaption);
  const HWND formula = editor.Item(kFormula);
  Type(formula, L"中文:1;");
  // The typed text has to arrive in full before the paste, or the two could mix.
  ASSERT_TRUE(WaitUntil([&] { return editor.Formula() == L"中文:1;"; })) << editor.Formula();

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const std::wstring pasted = L"\n量比:2;";
  // The clipboard requires movable memory, and its text ends in a null character, hence the extra
  // one. After SetClipboardData the block belongs to the system and is not freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  {
    // Ctrl is held for both shortcuts and released at the end of the block, before Esc and Tab,
    // which would otherwise arrive as Ctrl combinations.
    const HeldKey ctrl(editor.Thread(), VK_CONTROL);
    PostKey(formula, 'V');
    EXPECT_TRUE(WaitUntil([&] { return editor.Formula() == L"中文:1;\n量比:2;"; }))
        << editor.Formula();
    // One undo removes the whole pasted text and leaves the typed line.
    PostKey(formula, 'Z');
    EXPECT_TRUE(WaitUntil([&] { return editor.Formula() == L"中文:1;"; })) << editor.Formula();
  }
  // Esc leaves the editor open; Tab stays in the text.
  PostMessageW(formula, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 5));
  PostMessageW(formula, WM_LBUTTONUP, 0, MAKELPARAM(400, 5));
  ASSERT_TRUE(WaitUntil([&] { return editor.Focus() == formula; }));
  // Both keys go through the same queue in order, so once the tab character is in the text Esc has
  // been handled too, and the editor can be checked for being open.
  PostKey(formula, VK_ESCAPE);
  PostKey(formula, VK_TAB);
  EXPECT_TRUE(WaitUntil([&] { return editor.Formula() == L"中文:1;\t"; })) << editor.Formula();
  EXPECT_EQ(editor.Focus(), formula);
  EXPECT_FALSE(editor.Thread().Finished());
  Click(editor.Dialog(), kTest);
  EXPECT_TRUE(editor.WaitStatus(L"编译通过"));
}

TEST_F(EditorTest, RefersToAFormulaWithAParameterOfTheSameName) {
  struct Case {
    int answer;
    std::wstring defaultCell;
    std::wstring formula;
  };
  // No keeps the parameter's 3 and leaves the text alone. Yes replaces it with the other formula's
  // default of 2, not its stored 5, and adds that formula's text after an empty line.
  const Case cases[] = {
      {IDNO, L"3", L"A:C*N;"},
      {IDYES, L"2", L"A:C*N;\n\nR:C*N;"},
  };
  ASSERT_EQ(Init(10), 1);
  for (const Case& test : cases) {
    Editor editor([this] { return Call("PopupCreateDlg", 1, "A:C*N;"); }, kNewCaption);
    editor.SetRow(0, {L"N", L"数值型", L"3", L"1", L"10"});
    Click(editor.Dialog(), kRefFormula);
    const HWND picker = editor.Thread().WaitForWindow(L"引用指标");
    ASSERT_TRUE(picker);
    // The tree: types, categories, formulas; the user's formula is picked by its name.
    const HWND tree = GetDlgItem(picker, kPickerTree);
    HTREEITEM found = FindFormula(tree, L"均线");
    ASSERT_TRUE(found);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
    Click(picker, IDOK);
    EXPECT_EQ(editor.Thread().AnswerBox(test.answer),
              L"提示: 引用公式参数与当前参数 N 同名，是否覆盖当前同名参数？");
    // The cell and the text are read after the editor has handled the answer, since it changes
    // them on its own thread.
    editor.Thread().Flush(editor.Dialog());
    EXPECT_EQ(editor.Cell(0, 3), test.defaultCell);
    EXPECT_EQ(editor.Formula(), test.formula);
  }
}

TEST_F(EditorTest, CancelLeavesTheCatalogueAsItWasAfterATest) {
  ASSERT_EQ(Init(10), 1);
  const int number = NumberOf(L"均线");
  // Points at the catalogue's own record and is kept through the whole test, so a change made by
  // the editor would show here.
  const auto* rec = Call<const char*>("GetIndexByNo", number);
  // Reads the pointer at 1927 afresh on each call, so a name replaced in the record would be
  // noticed. The text before the first colon gives the name: R for R:C*N;.
  const auto firstName = [&] { return std::string(At<const char*>(rec, 1927)); };
  ASSERT_EQ(firstName(), "R");
  Editor editor([&] { return Call("PopupEditDlg", number); }, kEditCaption);
  ASSERT_TRUE(editor.Dialog());
  editor.SetText(kFormula, L"新线:C;");
  Click(editor.Dialog(), kTest);
  EXPECT_TRUE(editor.WaitStatus(L"编译通过"));
  // The test compiled 新线, but the record still has its old output: testing does not touch the
  // catalogue.
  EXPECT_EQ(firstName(), "R");
  EXPECT_EQ(editor.Close(IDCANCEL), 1);
  EXPECT_EQ(GbkToWide(At<const char*>(rec, 1305)), L"R:C*N;");
  EXPECT_EQ(Calculate(number, {3}), 15);
}

TEST_F(EditorTest, ShowsAFormulasCommentUnderItsName) {
  ASSERT_EQ(Init(10), 1);
  const int number = NumberOf(L"均线");
  DialogThread thread([&] { return Call("PopupHelpDlg", number); });
  const HWND viewer = thread.WaitForWindow(L"均线 指标注释");
  ASSERT_TRUE(viewer);
  // The viewer is closed by its title bar's message, and the export still returns 1.
  PostMessageW(viewer, WM_CLOSE, 0, 0);
  EXPECT_EQ(thread.Join(), 1);
}

TEST_F(EditorTest, EachDialogIsRefusedWhereItMustNotOpen) {
  ASSERT_EQ(Init(10), 1);
  const int number = NumberOf(L"均线");
  {
    // Within a formula's box nothing opens, and the box is answered as usual.
    const BoxCloser closer(IDOK, [&] {
      // The three results are packed into one number, a digit each, and the box reports it after
      // its text: 0 means that all three were refused, while an edit dialog alone would give 10.
      return Call("PopupCreateDlg", 1, "") * 100 + Call("PopupEditDlg", number) * 10 +
             Call("PopupHelpDlg", number);
    });
    void* calc = Call<void*>("NewCalcObject");
    std::vector<tag_HISDAT> bars = MakeBars({1});
    Call("InputData", calc, 1, "600000", 0, kPeriodDay, nullptr, nullptr, nullptr, bars.data(), 1,
         nullptr);
    const std::string text = Gbk(L"X:=MESSAGEBOX(1,'标题','正文'); A:X;");
    Call("Calc2", calc, text.c_str(), nullptr, nullptr);
    Call<void>("DeleteCalcObject", calc);
    EXPECT_THAT(closer.Boxes(), ElementsAre(L"标题: 正文 0"));
  }
  const BoxCloser closer;
  // Number 0 and the unused number 99 name no formula, so both calls return 0 without a box.
  EXPECT_EQ(Call("PopupEditDlg", 0), 0);
  EXPECT_EQ(Call("PopupHelpDlg", 99), 0);
  auto* rec = Call<char*>("GetIndexByNo", NumberOf(L"MA"));
  const uint16_t flags = kFlagSystem | kFlagProtected;
  // Writes the flags straight into the record the DLL works with. The offset 1293 is odd, so they
  // are copied as bytes instead of through a uint16_t pointer.
  std::memcpy(rec + 1293, &flags, sizeof flags);
  // A protected formula is refused with a box, yet the result is 1; for a deleted one it is 0.
  EXPECT_EQ(Call("PopupEditDlg", NumberOf(L"MA")), 1);
  EXPECT_THAT(closer.Boxes(), ElementsAre(L"系统指标: 系统保护指标'MA'不可修改！"));
  const uint16_t deleted = kFlagDeleted;
  std::memcpy(rec + 1293, &deleted, sizeof deleted);
  EXPECT_EQ(Call("PopupEditDlg", NumberOf(L"MA")), 0);
  // The same single box as before: a deleted formula is refused silently.
  EXPECT_THAT(closer.Boxes(), ElementsAre(L"系统指标: 系统保护指标'MA'不可修改！"));
}

// Colours, the selected word of an error, line numbers and a usage tip: also a picture for the eye.
TEST_F(EditorTest, Picture) {
  // The description has to be on disk before Init.
  m_sys.Write("CalcFunc.des",
              Des(StoredFile("FUNCDESC01", {StoredDescription("MA", 8, Gbk(L"简单移动平均"))})));
  ASSERT_EQ(Init(10), 1);
  const int number = NumberOf(L"均线");
  Editor editor([&] { return Call("PopupEditDlg", number); }, kEditCaption);
  editor.SetText(kFormula, L"{快慢线}\r\n快线:MA(C,N)+未知量;\r\n慢线:MA(C,N*2),COLORRED;\r\n");
  Click(editor.Dialog(), kTest);
  ASSERT_TRUE(WaitUntil([&] { return editor.Text(kStatus).starts_with(L"错误："); }));

  // The mouse rests on the second MA, below the error.
  const HWND formula = editor.Item(kFormula);
  POINTL at = {};
  // The rich edit control takes the point to fill in wParam and the character's index in lParam.
  // The last MA is in the third line; one more lands on its A.
  SendMessageW(formula, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at),
               static_cast<LPARAM>(editor.Formula().rfind(L"MA") + 1));
  // The hover message is posted directly, so the real mouse stays where it is. Four pixels down
  // puts the point inside the line, not on its upper edge.
  PostMessageW(formula, WM_MOUSEHOVER, 0, MAKELPARAM(at.x, at.y + 4));
  HWND tip = nullptr;
  const auto tipShown = [&] {
    tip = nullptr;
    // Walks the top-level windows, each search going on behind the last one found. The tip is
    // recognised as a visible window of the editor's thread that is neither the dialog nor the
    // host's window; starting from null at each poll also reaches windows opened since.
    while ((tip = FindWindowExW(nullptr, tip, nullptr, nullptr))) {
      if (tip != editor.Dialog() && tip != editor.Thread().HostWindow() && IsWindowVisible(tip) &&
          GetWindowThreadProcessId(tip, nullptr) ==
              GetWindowThreadProcessId(editor.Dialog(), nullptr)) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(tipShown));
  // What is still to be painted is painted before the picture is taken; not all of it, as
  // PaintNow would, which closes the tip.
  editor.Thread().Flush(editor.Dialog());
  RedrawWindow(editor.Dialog(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The tip is a top-level window of its own, so repainting the dialog with its children does not
  // reach it.
  RedrawWindow(tip, nullptr, nullptr, RDW_UPDATENOW);
  SavePicture("editor");
}

}  // namespace
}  // namespace tovmir
