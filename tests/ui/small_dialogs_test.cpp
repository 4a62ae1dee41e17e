// The editor's small dialogs, each run modally on a thread of its own and worked from the test's.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/cipher.h"
#include "store/global_manage.h"
#include "store/owned_record.h"
#include "support/store_fixture.h"
#include "ui/dialog_thread.h"
#include "ui/editor_rules.h"
#include "ui/index_attr_dlg.h"
#include "ui/index_copy_name_dlg.h"
#include "ui/index_help_dlg.h"
#include "ui/index_scope_dlg.h"
#include "ui/list_items.h"
#include "ui/password_dlg.h"
#include "ui/period_edit_dlg.h"
#include "ui/stored_formulas.h"

namespace tovmir {
namespace {

using ui::CIndexAttrDlg;
using ui::CIndexCopyNameDlg;
using ui::CIndexHelpDlg;
using ui::CIndexScopeDlg;
using ui::CPasswordDlg;
using ui::CPeriodEditDlg;

constexpr int kDefaultCombo = 1010;
constexpr int kPastTheEnd = 100000;  // a caret position that the controls move to the end

bool IsChecked(HWND dialog, int id) {
  return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// As a click on a check box: the box changes, then tells the dialog.
void Toggle(HWND dialog, int id) {
  // BM_SETCHECK changes the box without a notification, so Click has to follow for the dialog to
  // learn of the new state.
  SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK,
               IsChecked(dialog, id) ? BST_UNCHECKED : BST_CHECKED, 0);
  Click(dialog, id);
}

std::pair<DWORD, DWORD> SelectionOf(HWND edit) {
  DWORD from = 0;
  DWORD to = 0;
  // Both ends come through the pointers, since the return value packs them into 16 bits each.
  // Equal ends mean a bare caret.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return {from, to};
}

// The password dialog ends with IDOK only for the text whose digest is stored; a wrong text stays
// selected in the edit, which keeps the focus.
TEST(PasswordDialog, AcceptsOnlyTheStoredPassword) {
  struct Case {
    std::string stored;
    std::wstring typed;
    bool accepted;
  };
  const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
  const Case cases[] = {
      {empty, L"", true},
      {empty, L"a", false},
      {PasswordDigest(L"密码1"), L"密码1", true},
      {PasswordDigest(L"密码1"), L"密码", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(WideToGbk(test.typed));
    CPasswordDlg dialog(nullptr);
    dialog.SetPrompt(L"MA");
    char stored[32];
    // copy writes no terminating null. The digest has 32 characters and fills the array exactly,
    // so the dialog gets it without one, and the digest from GetInputDigest is read back by length
    // below.
    test.stored.copy(stored, sizeof stored);
    dialog.SetPasswordDigest(stored);
    DialogThread thread(Modal(dialog));
    HWND window = thread.WaitForWindow(L"密码保护--请输入密码!");
    ASSERT_TRUE(window);
    EXPECT_EQ(TextOf(GetDlgItem(window, 197)), L"MA");
    HWND edit = GetDlgItem(window, 196);
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
    if (test.typed == L"密码") Picture(window, "password");
    Type(edit, test.typed);
    Click(window, IDOK);
    if (test.accepted) {
      EXPECT_EQ(thread.Join(), IDOK);
      // The password comes back as GBK bytes, though it was typed as wide characters.
      EXPECT_EQ(dialog.GetPassword(), WideToGbk(test.typed));
      char input[32];
      dialog.GetInputDigest(input);
      EXPECT_EQ(std::string(input, sizeof input), test.stored);
      continue;
    }
    const auto all = std::pair<DWORD, DWORD>(0, static_cast<DWORD>(test.typed.size()));
    // The click is handled on the dialog's thread, so its effect is waited for. A refusal selects
    // the text from 0 to its length, where new typing replaces it, and shows no message box.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == edit && SelectionOf(edit) == all; }));
    EXPECT_FALSE(thread.Finished());
    EXPECT_FALSE(thread.HasBox());
    Click(window, IDCANCEL);
    EXPECT_EQ(thread.Join(), IDCANCEL);
  }
}

// The store holds one formula, MA, for a typed name to collide with. Its record has its name and
// parameter set before it is moved into the store.
class CopyNameDialog : public testing::Test {
 protected:
  CopyNameDialog() {
    auto record = std::make_unique<OwnedRecord>();
    SetField(record->Info().name, "MA");
    record->Info().paraSet = store.SetParaSet(NewParaSet(record->Info()));
    store.InsertIndexSorted(std::move(record));
  }

  QXGlobalManage store;
};

// Each refusal names its reason and leaves the dialog open, the edit focused; a name that breaks
// the naming rule has the caret before the offending character.
TEST_F(CopyNameDialog, RefusesEmptyIllFormedLongAndExistingNames) {
  struct Case {
    std::wstring typed;
    std::wstring message;  // empty: accepted
    int caret = -1;        // for a breach of the naming rule
  };
  const std::wstring illFormed = L"提示: 公式名称命名不合规则\n请重新输入！";
  const std::wstring nineChinese = L"一二三四五六七八九";  // 18 bytes
  // In "1MA" the digit in front breaks the rule, so the caret goes to 0; in "MA X" the blank does,
  // at 2. The length counts GBK bytes, two for a Chinese character: nine are over the limit of 16,
  // eight just reach it and pass.
  const Case cases[] = {
      {L"", L"提示: 请输入公式名称！"},
      {L"1MA", illFormed, 0},
      {L"MA X", illFormed, 2},
      {L"MA", L"提示: MA指标公式已存在，请重新选择!"},
      {nineChinese, L"提示: " + ui::CheckFieldLength(L"公式名称", nineChinese, 16)},
      {L"MA2", L""},
      {L"一二三四五六七八", L""},  // 16 bytes
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(WideToGbk(test.typed));
    CIndexCopyNameDlg dialog(store, nullptr);
    DialogThread thread(Modal(dialog));
    HWND window = thread.WaitForWindow(L"公式另存为");
    ASSERT_TRUE(window);
    HWND edit = GetDlgItem(window, 155);
    if (test.typed == L"MA2") Picture(window, "copy_name");
    Type(edit, test.typed);
    Click(window, IDOK);
    if (test.message.empty()) {
      EXPECT_EQ(thread.Join(), IDOK);
      EXPECT_EQ(dialog.Name(), test.typed);
      continue;
    }
    // While the box is open it holds the focus, so it is answered before the edit's focus and
    // caret are waited for.
    EXPECT_EQ(thread.AnswerBox(IDOK), test.message);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));
    if (test.caret >= 0) {
      const auto caret = std::pair<DWORD, DWORD>(test.caret, test.caret);
      EXPECT_TRUE(WaitUntil([&] { return SelectionOf(edit) == caret; }));
    }
    EXPECT_FALSE(thread.Finished());
    Click(window, IDCANCEL);
    EXPECT_EQ(thread.Join(), IDCANCEL);
  }
}

// The three flag boxes show the record's flags; OK writes only those three, Cancel nothing.
TEST(AttributeDialog, ShowsAndWritesTheThreeFlags) {
  struct Case {
    uint16_t flags;
    std::vector<int> toggled;
    int button;
    uint16_t after;
  };
  // The boxes stand for 0x01, 0x10 and 0x20, in the order of their ids. From 0x21, clearing 5081
  // takes 0x20 away and leaves 0x01. The bits of 0x0A have no box: with 0x01 and 0x10 added the
  // result is 0x1B, so they are kept.
  const Case cases[] = {
      {0x21, {5081}, IDOK, 0x01},
      {0x21, {5081}, IDCANCEL, 0x21},
      {0x0A, {5079, 5080}, IDOK, 0x1B},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.flags);
    tag_INDEXINFO rec = {};
    rec.flags = test.flags;
    CIndexAttrDlg dialog(nullptr);
    // The dialog writes to rec through this pointer, so rec is declared before it. The test reads
    // rec again only after Join, when the dialog is over.
    dialog.SetIndexInfo(&rec);
    DialogThread thread(Modal(dialog));
    HWND window = thread.WaitForWindow(L"指标属性");
    ASSERT_TRUE(window);
    EXPECT_EQ(IsChecked(window, 5079), (test.flags & 0x01) != 0);
    EXPECT_EQ(IsChecked(window, 5080), (test.flags & 0x10) != 0);
    EXPECT_EQ(IsChecked(window, 5081), (test.flags & 0x20) != 0);
    if (test.button == IDCANCEL) Picture(window, "attributes");
    for (int id : test.toggled) Toggle(window, id);
    Click(window, test.button);
    EXPECT_EQ(thread.Join(), test.button);
    EXPECT_EQ(rec.flags, test.after);
  }
}

TEST(ScopeDialog, ShowsAndWritesTheFourScopeBits) {
  struct Case {
    uint16_t scope;
    std::array<bool, 4> shown;  // 股票, 期货, 外汇, 大盘
    std::vector<int> toggled;
    int button;
    uint16_t after;
  };
  // The boxes stand for 0x01, 0x02, 0x04 and 0x08, in the order of ids. From 0x05, clearing the
  // first and setting the second gives 0x06. 0x18 shows only the fourth box; its 0x10 has none and
  // is kept, so clearing 0x08 and setting 0x04 gives 0x14.
  const Case cases[] = {
      {0x05, {true, false, true, false}, {156, 185}, IDOK, 0x06},
      {0x05, {true, false, true, false}, {156}, IDCANCEL, 0x05},
      {0x18, {false, false, false, true}, {187, 186}, IDOK, 0x14},
  };
  const int ids[] = {156, 185, 186, 187};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.scope);
    tag_INDEXINFO rec = {};
    rec.scope = test.scope;
    CIndexScopeDlg dialog(nullptr);
    dialog.SetIndexInfo(&rec);
    DialogThread thread(Modal(dialog));
    HWND window = thread.WaitForWindow(L"适用范围");
    ASSERT_TRUE(window);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(IsChecked(window, ids[i]), test.shown[i]) << ids[i];
    if (test.button == IDCANCEL) Picture(window, "scope");
    for (int id : test.toggled) Toggle(window, id);
    Click(window, test.button);
    EXPECT_EQ(thread.Join(), test.button);
    EXPECT_EQ(rec.scope, test.after);
  }
}

// The period boxes in the order of the record's states.
constexpr int kPeriodChecks[] = {156, 185, 186, 187, 188,  189, 190, 191,
                                 192, 193, 194, 195, 1024, 196, 197, 198};

class PeriodDialog : public StoreTest {
 protected:
  std::vector<std::wstring> ComboItems(HWND window) const {
    HWND combo = GetDlgItem(window, kDefaultCombo);
    std::vector<std::wstring> items;
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) items.push_back(ComboText(combo, i));
    return items;
  }

  std::wstring Selected(HWND window) const {
    HWND combo = GetDlgItem(window, kDefaultCombo);
    return ComboText(combo, ComboSelection(combo));
  }

  // As the user picks an item of the combo.
  void Choose(const DialogThread& thread, HWND window, const std::wstring& name) const {
    HWND combo = GetDlgItem(window, kDefaultCombo);
    const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_GE(item, 0) << WideToGbk(name);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification that a user's pick would cause is
    // posted after it; the flush then waits until the dialog has acted on it.
    SendMessageW(combo, CB_SETCURSEL, item, 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kDefaultCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    thread.Flush(window);
  }

  bool Enabled(HWND window, int id) const { return IsWindowEnabled(GetDlgItem(window, id)); }

  // The period states are 0 for an available period, 1 for the default one and 2 for one that is
  // not available. A test sets them before it opens the dialog.
  tag_INDEXINFO rec = {};
};

// All periods available and no default: every box checked (the two extra ones hidden), the combo
// lists every period and "无". Choosing "日线" disables its box, choosing it again keeps it so.
TEST_F(PeriodDialog, ChoosingADefaultDisablesItsBoxAndOkWritesIt) {
  CPeriodEditDlg dialog(store, nullptr);
  dialog.SetIndexInfo(&rec);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"可用周期");
  ASSERT_TRUE(window);
  for (int id : kPeriodChecks) EXPECT_TRUE(IsChecked(window, id) && Enabled(window, id)) << id;
  for (int id : {197, 198}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, id))) << id;
  EXPECT_EQ(TextOf(GetDlgItem(window, 190)), L"10分钟线");
  EXPECT_EQ(TextOf(GetDlgItem(window, 194)), L"10日线");
  const std::vector<std::wstring> all = {
      L"1分钟线",  L"3分钟线", L"5分钟线",   L"15分钟线",  L"30分钟线", L"60分钟线",
      L"多分钟线", L"日线",    L"周线",      L"月线",      L"多日线",   L"季线",
      L"年线",     L"走势图",  L"120分钟线", L"240分钟线", L"无"};
  EXPECT_EQ(ComboItems(window), all);
  EXPECT_EQ(Selected(window), L"无");

  // The combo and kPeriodChecks share the order of the states: counted from 0, 日线 is item 7 and
  // its box 191, 周线 is item 8 and its box 192.
  Choose(thread, window, L"日线");
  EXPECT_FALSE(Enabled(window, 191));
  // Here the old and the new default are the same box. Disabling the new one first and freeing the
  // old one afterwards would leave it enabled.
  Choose(thread, window, L"日线");
  EXPECT_FALSE(Enabled(window, 191));
  Choose(thread, window, L"周线");
  EXPECT_TRUE(Enabled(window, 191));
  EXPECT_FALSE(Enabled(window, 192));
  Choose(thread, window, L"日线");
  EXPECT_TRUE(Enabled(window, 192));
  EXPECT_FALSE(Enabled(window, 191));
  Picture(window, "periods");

  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  for (int period = 0; period < kPeriodCount; ++period) {
    EXPECT_EQ(rec.periodStates[period], period == kPeriodDay ? 1 : 0) << period;
  }
}

// A default's box cannot be unchecked; "无" frees it. Unchecking a box takes its period out of the
// combo, and OK writes the boxes back, the hidden ones too.
TEST_F(PeriodDialog, NoDefaultEnablesTheOldDefaultAndUncheckedBoxesAreUnavailable) {
  rec.periodStates[kPeriodDay] = 1;
  rec.periodStates[kPeriodIntraday] = 2;
  rec.periodStates[kPeriod240Minutes] = 2;
  CPeriodEditDlg dialog(store, nullptr);
  dialog.SetIndexInfo(&rec);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"可用周期");
  ASSERT_TRUE(window);
  EXPECT_TRUE(IsChecked(window, 191));
  EXPECT_FALSE(Enabled(window, 191));
  EXPECT_FALSE(IsChecked(window, 196));
  EXPECT_FALSE(IsChecked(window, 198));
  EXPECT_EQ(Selected(window), L"日线");
  // The 16 periods and "无" make 17, less the two that are not available. The 240-minute period
  // counts although its box is hidden.
  EXPECT_EQ(ComboItems(window).size(), 15u);

  Choose(thread, window, L"无");
  EXPECT_TRUE(Enabled(window, 191));
  // The combo loses its first item, so the items after it move up by one; "无" has to stay selected
  // although its index changes.
  Toggle(window, 156);
  thread.Flush(window);
  EXPECT_EQ(ComboItems(window).front(), L"3分钟线");
  EXPECT_EQ(Selected(window), L"无");
  Toggle(window, 196);
  thread.Flush(window);
  // 走势图 is back and 1分钟线 is gone, so 14 and one make 15 again.
  EXPECT_EQ(ComboItems(window).size(), 15u);

  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  // The day period is 0 since "无" was chosen, and the intraday one since its box was checked. The
  // 240-minute period keeps its 2, because its hidden box was never touched.
  std::array<uint8_t, kPeriodCount> expected = {};
  expected[kPeriod1Minute] = 2;
  expected[kPeriod240Minutes] = 2;
  // Built-in arrays do not compare by value, so the states are copied into a std::array first.
  EXPECT_EQ(std::to_array(rec.periodStates), expected);
}

TEST_F(PeriodDialog, CancelLeavesTheRecord) {
  rec.periodStates[kPeriodWeek] = 1;
  CPeriodEditDlg dialog(store, nullptr);
  dialog.SetIndexInfo(&rec);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"可用周期");
  ASSERT_TRUE(window);
  // Both changes are ones that OK would have written: the default moved from week to day, and the
  // one-minute period made unavailable.
  Choose(thread, window, L"日线");
  Toggle(window, 156);
  Click(window, IDCANCEL);
  EXPECT_EQ(thread.Join(), IDCANCEL);
  std::array<uint8_t, kPeriodCount> expected = {};
  expected[kPeriodWeek] = 1;
  EXPECT_EQ(std::to_array(rec.periodStates), expected);
}

// With the extra periods offered, the two multiple periods take their names and the 120- and
// 240-minute boxes show.
TEST_F(PeriodDialog, ExtraPeriodsShowWhenTheFeaturesOfferThem) {
  CPeriodEditDlg dialog(store, nullptr);
  dialog.SetIndexInfo(&rec);
  // Called with the dialog already constructed, so the dialog has to look at the features when it
  // opens, not when it is built.
  Start(false, kFeatureNoLegacyFiles);
  DialogThread thread([&] { return static_cast<int>(dialog.DoModal()); });
  HWND window = thread.WaitForWindow(L"可用周期");
  ASSERT_TRUE(window);
  EXPECT_EQ(TextOf(GetDlgItem(window, 190)), L"多分钟线");
  EXPECT_EQ(TextOf(GetDlgItem(window, 194)), L"多日线");
  for (int id : {197, 198}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, id))) << id;
  Picture(window, "periods_extra");
  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  store.Release();
}

// One text, in each of the templates it is used with: the caption is the title when one is given,
// and what the user leaves in the text comes back, line breaks as they were.
TEST(HelpDialog, ShowsAndReturnsItsText) {
  struct Case {
    int templateId;
    std::wstring title;
    std::wstring caption;
    std::wstring typed;  // at the end of the text
    int button;
    bool readOnly;
    const char* picture;
  };
  const Case cases[] = {
      {CIndexHelpDlg::kCommentTemplate, L"", L"公式注释", L"三", IDOK, false, "comment"},
      {CIndexHelpDlg::kWizardTemplate, L"", L"参数精灵", L"", IDCANCEL, false, "wizard"},
      {CIndexHelpDlg::kViewTemplate, L"MA 指标注释", L"MA 指标注释", L"", IDCANCEL, true, "view"},
      {CIndexHelpDlg::kSearchTemplate, L"", L"关键字查找", L"CD", IDOK, false, "search"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.templateId);
    // The search template has a single-line edit, so its text goes without the line break that the
    // others are tested with.
    const bool multiLine = test.templateId != CIndexHelpDlg::kSearchTemplate;
    const std::wstring text = multiLine ? L"第一行\r\n第二行" : L"MA";
    // The constructor without a template id has to come out as the comment template, so that case
    // uses it.
    auto dialog = test.templateId == CIndexHelpDlg::kCommentTemplate
                      ? std::make_unique<CIndexHelpDlg>(nullptr)
                      : std::make_unique<CIndexHelpDlg>(test.templateId, nullptr);
    dialog->SetText(text);
    dialog->SetTitle(test.title);
    DialogThread thread(Modal(*dialog));
    HWND window = thread.WaitForWindow(test.caption);
    ASSERT_TRUE(window);
    HWND edit = GetDlgItem(window, 155);
    EXPECT_EQ(TextOf(edit), text);
    const LONG style = GetWindowLongW(edit, GWL_STYLE);
    EXPECT_EQ((style & ES_READONLY) != 0, test.readOnly);
    EXPECT_EQ((style & ES_MULTILINE) != 0, multiLine);
    EXPECT_EQ(GetDlgItem(window, IDOK) != nullptr, !test.readOnly);
    // Puts the caret after the text, where the expected result has the typed part; typing over a
    // selection would replace it instead.
    SendMessageW(edit, EM_SETSEL, kPastTheEnd, kPastTheEnd);
    Type(edit, test.typed);
    thread.Flush(window);
    Picture(window, test.picture);
    Click(window, test.button);
    EXPECT_EQ(thread.Join(), test.button);
    // OK brings back the text with what was typed after it, and Cancel the text as it was set.
    EXPECT_EQ(dialog->Text(), test.button == IDOK ? text + test.typed : text);
  }
}

}  // namespace
}  // namespace tovmir
