// The formula manager as a host opens it: through Tovmir.dll's exports, on a thread of its own,
// worked with window messages; what it changed is read back through the exports after a restart.
#include "dll/dll_fixture.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tovmir/index_info.h"
#include "ui/dialog_thread.h"
#include "ui/stored_formulas.h"
#include "ui/tree_items.h"

namespace tovmir {
namespace {

// Controls of the manager and of the dialogs it opens.
constexpr int kTab = 140;
constexpr int kTree = 131;
constexpr int kComment = 139;
constexpr int kModify = 133;
constexpr int kNew = 132;
constexpr int kDelete = 134;
constexpr int kFuncManage = 173;
constexpr int kEditorName = 141;
constexpr int kEditorDescription = 144;
constexpr int kEditorFormula = 147;
constexpr int kCopyName = 155;
constexpr int kPasswordEdit = 196;

constexpr wchar_t kCaption[] = L"公式管理器";
constexpr wchar_t kPasswordCaption[] = L"密码保护--请输入密码!";
constexpr wchar_t kDeleteQuestion[] = L"警告: 指标删除后不可恢复，确定删除？";

std::string Gbk(const std::wstring& text) { return WideToGbk(text); }

struct Stored {
  const wchar_t* name;
  const wchar_t* description;
  uint16_t type;
  uint16_t groupId;
  uint16_t flags;
  const wchar_t* password = nullptr;
};

// The record as its file holds it; its N ranges from 1 to 100, so that the editor takes it.
std::string Bytes(const Stored& formula) {
  StoredIndex index{Gbk(formula.name), "R:C*N;", formula.flags, formula.type};
  index.comment = Gbk(std::wstring(L"用法") + formula.name);
  std::string bytes = index.Bytes(2);
  Put(bytes, 6, BytesOf(formula.groupId));
  Put(bytes, 34, Gbk(formula.description));
  Put(bytes, 88 + 17 + 8, BytesOf(1.0) + BytesOf(100.0));
  if (formula.password) Put(bytes, 1239, PasswordDigest(formula.password));
  return bytes;
}

// Numbered in this order from 1: the system files come first.
const Stored kIndicators[] = {
    {L"MA", L"移动平均", kTypeIndicator, 1, kFlagSystem},
    {L"PRO", L"大势", kTypeIndicator, 0, kFlagSystem | kFlagProtected},
};
const Stored kConditions[] = {{L"HID", L"隐藏", kTypeCondition, 0, kFlagSystem | kFlagHidden}};
const Stored kUsers[] = {
    {L"均线", L"我的均线", kTypeIndicator, 4, 0},
    {L"KDJ", L"随机指标", kTypeIndicator, kOtherGroupId, kFlagPassword, L"天机"},
    {L"OBV", L"能量潮", kTypeIndicator, 20, 0},  // beyond the last group
    {L"T4", L"策略", kTypeTradingSystem, 0, 0},
};

std::string File(const std::string& magic, std::span<const Stored> formulas) {
  std::vector<std::string> records;
  for (const Stored& formula : formulas) records.push_back(Bytes(formula));
  return Aes(StoredFile(magic, records));
}

// The manager on its own thread; the host's call returns what the export gave.
class Manager : public OpenedDialog {
 public:
  explicit Manager(std::function<int()> open) : OpenedDialog(std::move(open), kCaption) {}

  HWND Tree() const { return Item(kTree); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  std::wstring Comment() const { return TextOf(Item(kComment)); }
  std::wstring Selected() const { return PathOf(Tree(), TreeView_GetSelection(Tree())); }

  // As a click on the tab: it becomes the selection, and the manager hears of it.
  testing::AssertionResult ClickTab(int tab) {
    const HWND tabs = Item(kTab);
    tovmir::ClickTab(tabs, tab);
    if (!WaitUntil([&] { return TabCtrl_GetCurSel(tabs) == tab; })) {
      return testing::AssertionFailure() << "tab " << tab << " was not selected";
    }
    m_thread.Flush(m_dialog);
    return testing::AssertionSuccess();
  }

  testing::AssertionResult Select(const std::wstring& path) const {
    HTREEITEM item = FindItem(Tree(), path);
    if (!item) return testing::AssertionFailure() << "no item " << Gbk(path);
    TreeView_SelectItem(Tree(), item);
    return testing::AssertionSuccess();
  }

  // A double-click on the item's text, which must be in view.
  testing::AssertionResult DoubleClick(const std::wstring& path) {
    HTREEITEM item = FindItem(Tree(), path);
    if (!item) return testing::AssertionFailure() << "no item " << Gbk(path);
    RECT rect = {};
    TreeView_GetItemRect(Tree(), item, &rect, TRUE);
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    PostMessageW(Tree(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    m_thread.Flush(m_dialog);
    return testing::AssertionSuccess();
  }
};

// The system files hold MA, PRO and (hidden) HID; the user's holds 均线, KDJ (with a password),
// OBV and T4.
class ManagerTest : public DllTest {
 protected:
  ManagerTest() {
    m_sys.Write("QxJsIndex2.ids", File("QXINXSYS02", kIndicators));
    m_sys.Write("QxTjIndex2.ids", File("QXINXSYS02", kConditions));
    m_user.Write("UsrIndex2.ids", File("QXINXUSR02", kUsers));
  }

  int Start(int sysEditMode = 0) {
    return Call("Init", 10, m_sys.Path().c_str(), m_user.Path().c_str(), sysEditMode, 0);
  }
  void Restart(int sysEditMode = 0) {
    Call<void>("UnInit");
    ASSERT_EQ(Start(sysEditMode), 1);
  }

  const void* Find(const std::wstring& name) {
    return Call<void*>("GetIndexByName", Gbk(name).c_str());
  }

  // The store writes the older user file beside the one that it read only when it saves.
  bool Saved() const { return !ContentOf(m_user.Path("UsrIndex.ids")).empty(); }

  std::function<int()> Open() {
    return [this] { return Call("PopupManageDlg"); };
  }
};

TEST_F(ManagerTest, EachTabListsItsFormulasAndHiddenOnesOnlyInSystemEditMode) {
  const struct {
    int sysEditMode;
    int tab;
    std::vector<std::wstring> formulas;
  } kTabs[] = {
      {0,
       0,
       {L"技术指标公式/大势型/PRO 大势", L"技术指标公式/超买超卖型/MA 移动平均",
        L"技术指标公式/均线型/均线 我的均线", L"技术指标公式/其他类型/KDJ 随机指标",
        L"技术指标公式/其他类型/OBV 能量潮", L"交易策略公式/其他类型/T4 策略"}},
      {0,
       1,
       {L"技术指标公式/KDJ 随机指标", L"技术指标公式/MA 移动平均", L"技术指标公式/OBV 能量潮",
        L"技术指标公式/PRO 大势", L"技术指标公式/均线 我的均线", L"交易策略公式/T4 策略"}},
      {0, 2, {L"技术指标公式/大势型/PRO 大势", L"技术指标公式/超买超卖型/MA 移动平均"}},
      {0,
       3,
       {L"技术指标公式/均线型/均线 我的均线", L"技术指标公式/其他类型/KDJ 随机指标",
        L"技术指标公式/其他类型/OBV 能量潮", L"交易策略公式/其他类型/T4 策略"}},
      {1,
       2,
       {L"技术指标公式/大势型/PRO 大势", L"技术指标公式/超买超卖型/MA 移动平均",
        L"条件选股公式/指标条件选股/HID 隐藏"}},
      {1,
       1,
       {L"技术指标公式/KDJ 随机指标", L"技术指标公式/MA 移动平均", L"技术指标公式/OBV 能量潮",
        L"技术指标公式/PRO 大势", L"技术指标公式/均线 我的均线", L"条件选股公式/HID 隐藏",
        L"交易策略公式/T4 策略"}},
  };
  for (const int sysEditMode : {0, 1}) {
    Restart(sysEditMode);
    Manager manager(Open());
    ASSERT_TRUE(manager.Dialog());
    EXPECT_FALSE(IsWindowEnabled(manager.Thread().HostWindow()));
    EXPECT_EQ(TabCtrl_GetItemCount(manager.Item(kTab)), 4);
    EXPECT_EQ(TabCtrl_GetCurSel(manager.Item(kTab)), 0);
    EXPECT_TRUE(IsWindowVisible(manager.Item(kFuncManage)));
    EXPECT_FALSE(IsWindowVisible(manager.Item(IDCANCEL)));
    for (const auto& [mode, tab, formulas] : kTabs) {
      if (mode != sysEditMode) continue;
      ASSERT_TRUE(manager.ClickTab(tab));
      EXPECT_EQ(FormulaPaths(manager.Tree()), formulas) << mode << " " << tab;
      // Each tree starts at the first type, open, with nothing to modify or delete.
      EXPECT_EQ(manager.Selected(), L"技术指标公式");
      EXPECT_TRUE(IsExpanded(manager.Tree(), TreeView_GetSelection(manager.Tree())));
      EXPECT_FALSE(manager.Enabled(kModify));
      EXPECT_FALSE(manager.Enabled(kDelete));
      EXPECT_EQ(manager.Comment(), L"");
    }
    EXPECT_EQ(manager.Close(), 1);
  }
  // Nothing was deleted or imported, so nothing was saved.
  EXPECT_FALSE(Saved());
}

TEST_F(ManagerTest, DeletesAUserFormulaAfterItsPasswordAndTheQuestionAndSavesAtTheClose) {
  ASSERT_EQ(Start(), 1);
  {
    Manager manager(Open());
    ASSERT_TRUE(manager.Dialog());
    // Outside system-edit mode a system formula can be modified but not deleted.
    ASSERT_TRUE(manager.Select(L"技术指标公式/超买超卖型/MA 移动平均"));
    EXPECT_TRUE(manager.Enabled(kModify));
    EXPECT_FALSE(manager.Enabled(kDelete));
    EXPECT_EQ(manager.Comment(), L"用法MA");

    ASSERT_TRUE(manager.Select(L"技术指标公式/其他类型/KDJ 随机指标"));
    EXPECT_TRUE(manager.Enabled(kDelete));
    EXPECT_EQ(manager.Comment(), L"此公式被密码保护\r\n用法KDJ");
    Click(manager.Dialog(), kDelete);
    const HWND prompt = manager.Thread().WaitForWindow(kPasswordCaption);
    ASSERT_TRUE(prompt);
    Click(prompt, IDCANCEL);
    manager.Thread().Flush(manager.Dialog());
    EXPECT_FALSE(manager.Thread().HasBox());
    EXPECT_NE(FindItem(manager.Tree(), L"技术指标公式/其他类型/KDJ 随机指标"), nullptr);
    EXPECT_EQ(manager.Close(), 1);
  }
  // The command ran, so the store was saved, with KDJ in it.
  EXPECT_TRUE(Saved());
  Restart();
  ASSERT_NE(Find(L"KDJ"), nullptr);

  {
    Manager manager(Open());
    ASSERT_TRUE(manager.Dialog());
    ASSERT_TRUE(manager.Select(L"技术指标公式/均线型/均线 我的均线"));
    Click(manager.Dialog(), kDelete);
    EXPECT_EQ(manager.Thread().AnswerBox(IDCANCEL), kDeleteQuestion);
    EXPECT_NE(Find(L"均线"), nullptr);
    Click(manager.Dialog(), kDelete);
    EXPECT_EQ(manager.Thread().AnswerBox(IDOK), kDeleteQuestion);
    manager.Thread().Flush(manager.Dialog());
    EXPECT_EQ(Find(L"均线"), nullptr);
    EXPECT_EQ(FindItem(manager.Tree(), L"技术指标公式/均线型/均线 我的均线"), nullptr);
    EXPECT_NE(manager.Selected(), L"");

    ASSERT_TRUE(manager.Select(L"技术指标公式/其他类型/KDJ 随机指标"));
    Click(manager.Dialog(), kDelete);
    const HWND prompt = manager.Thread().WaitForWindow(kPasswordCaption);
    ASSERT_TRUE(prompt);
    SetText(GetDlgItem(prompt, kPasswordEdit), L"天机");
    Click(prompt, IDOK);
    EXPECT_EQ(manager.Thread().AnswerBox(IDOK), kDeleteQuestion);
    manager.Thread().Flush(manager.Dialog());
    EXPECT_EQ(FindItem(manager.Tree(), L"技术指标公式/其他类型/KDJ 随机指标"), nullptr);
    EXPECT_NE(manager.Comment(), L"此公式被密码保护\r\n用法KDJ");
    // The close box saves as the close button does.
    PostMessageW(manager.Dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(manager.Thread().Join(), 1);
  }
  Restart();
  EXPECT_EQ(Find(L"均线"), nullptr);
  EXPECT_EQ(Find(L"KDJ"), nullptr);
  EXPECT_NE(Find(L"OBV"), nullptr);
  EXPECT_NE(Find(L"MA"), nullptr);
}

TEST_F(ManagerTest, ANewFormulaIsSelectedOnTheTabItWasMadeOn) {
  const struct {
    int tab;
    std::wstring parent;  // selected before the command: it gives the type
    std::wstring caption;
    std::wstring startText;
    std::wstring formula;
    std::wstring selected;
  } kCases[] = {
      {1, L"交易策略公式", L"新建交易测试公式",
       L"{多头买入} ENTERLONG: ;\n{多头卖出} EXITLONG: ;\n{空头买入} ENTERSHORT: ;\n{空头卖出} "
       L"EXITSHORT: ;",
       L"ENTERLONG:C>O;", L"交易策略公式/新一 试验"},
      {0, L"技术指标公式/均线型", L"新建技术指标公式", L"", L"X:C;",
       L"技术指标公式/其他类型/新二 试验"},
  };
  ASSERT_EQ(Start(), 1);
  Manager manager(Open());
  ASSERT_TRUE(manager.Dialog());
  int made = 0;
  for (const auto& test : kCases) {
    ASSERT_TRUE(manager.ClickTab(test.tab));
    ASSERT_TRUE(manager.Select(test.parent));
    Click(manager.Dialog(), kNew);
    const HWND editor = manager.Thread().WaitForWindow(test.caption);
    ASSERT_TRUE(editor) << Gbk(test.caption);
    std::wstring text = TextOf(GetDlgItem(editor, kEditorFormula));
    std::erase(text, L'\r');
    EXPECT_EQ(text, test.startText);
    const std::wstring name = ++made == 1 ? L"新一" : L"新二";
    SetText(GetDlgItem(editor, kEditorName), name);
    SetText(GetDlgItem(editor, kEditorDescription), L"试验");
    SetText(GetDlgItem(editor, kEditorFormula), test.formula);
    Click(editor, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return manager.Selected() == test.selected; }))
        << Gbk(manager.Selected());
    EXPECT_EQ(TabCtrl_GetCurSel(manager.Item(kTab)), test.tab);
    EXPECT_TRUE(manager.Enabled(kModify));
    EXPECT_TRUE(manager.Enabled(kDelete));
    EXPECT_NE(Find(name), nullptr);
  }
  EXPECT_EQ(manager.Close(), 1);
}

TEST_F(ManagerTest, DoubleClickOpensAFormulaAndOnlyTogglesTheOthers) {
  ASSERT_EQ(Start(), 1);
  Manager manager(Open());
  ASSERT_TRUE(manager.Dialog());
  const HWND tree = manager.Tree();
  DialogThread& thread = manager.Thread();

  // A type root and a category open and close; nothing else happens.
  ASSERT_TRUE(manager.DoubleClick(L"技术指标公式"));
  EXPECT_FALSE(IsExpanded(tree, FindItem(tree, L"技术指标公式")));
  ASSERT_TRUE(manager.DoubleClick(L"技术指标公式"));
  EXPECT_TRUE(IsExpanded(tree, FindItem(tree, L"技术指标公式")));
  ASSERT_TRUE(manager.DoubleClick(L"技术指标公式/均线型"));
  EXPECT_TRUE(IsExpanded(tree, FindItem(tree, L"技术指标公式/均线型")));
  EXPECT_EQ(manager.Selected(), L"技术指标公式/均线型");
  thread.Flush(manager.Dialog());
  EXPECT_EQ(thread.WaitForWindow(L"修改技术指标公式", 0), nullptr);
  EXPECT_FALSE(thread.HasBox());

  // A protected formula is not opened.
  ASSERT_TRUE(manager.Select(L"技术指标公式/大势型/PRO 大势"));
  Click(manager.Dialog(), kModify);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"系统指标: 系统保护指标'PRO'不可修改！");
  thread.Flush(manager.Dialog());
  EXPECT_EQ(thread.WaitForWindow(L"修改技术指标公式", 0), nullptr);

  // A formula opens in the editor, and its item shows what was stored.
  ASSERT_TRUE(manager.DoubleClick(L"技术指标公式/均线型/均线 我的均线"));
  const HWND editor = thread.WaitForWindow(L"修改技术指标公式");
  ASSERT_TRUE(editor);
  SetText(GetDlgItem(editor, kEditorDescription), L"新说明");
  Click(editor, IDOK);
  ASSERT_TRUE(WaitUntil([&] { return manager.Selected() == L"技术指标公式/均线型/均线 新说明"; }))
      << Gbk(manager.Selected());
  EXPECT_EQ(manager.Comment(), L"用法均线");
  EXPECT_EQ(manager.Close(), 1);
}

TEST_F(ManagerTest, ASystemFormulaSavedAsACopyHasTheCopySelected) {
  ASSERT_EQ(Start(), 1);
  Manager manager(Open());
  ASSERT_TRUE(manager.Dialog());
  DialogThread& thread = manager.Thread();
  ASSERT_TRUE(manager.Select(L"技术指标公式/超买超卖型/MA 移动平均"));
  Click(manager.Dialog(), kModify);
  const HWND editor = thread.WaitForWindow(L"修改技术指标公式");
  ASSERT_TRUE(editor);
  Click(editor, IDOK);
  EXPECT_EQ(thread.AnswerBox(IDYES),
            L"提示: 系统指标修改后在程序退出时不做保存，\n是否选择另存指标？");
  const HWND names = thread.WaitForWindow(L"公式另存为");
  ASSERT_TRUE(names);
  SetText(GetDlgItem(names, kCopyName), L"MYMA");
  Click(names, IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 指标公式另存成功!");
  ASSERT_TRUE(WaitUntil([&] {
    return manager.Selected() == L"技术指标公式/超买超卖型/MYMA 移动平均";
  })) << Gbk(manager.Selected());
  // The copy is a user formula.
  EXPECT_TRUE(manager.Enabled(kDelete));
  EXPECT_NE(FindItem(manager.Tree(), L"技术指标公式/超买超卖型/MA 移动平均"), nullptr);
  EXPECT_EQ(manager.Close(), 1);
}

// The manager with its formulas listed and one chosen: also a picture for the eye.
TEST_F(ManagerTest, Picture) {
  ASSERT_EQ(Start(), 1);
  Manager manager(Open());
  ASSERT_TRUE(manager.Dialog());
  const HWND tree = manager.Tree();
  for (const wchar_t* path : {L"技术指标公式/超买超卖型", L"技术指标公式/其他类型"}) {
    TreeView_Expand(tree, FindItem(tree, path), TVE_EXPAND);
  }
  // A click, which also gives the tree the focus.
  const std::wstring chosen = L"技术指标公式/其他类型/KDJ 随机指标";
  RECT rect = {};
  TreeView_GetItemRect(tree, FindItem(tree, chosen), &rect, TRUE);
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(tree, WM_LBUTTONUP, 0, point);
  ASSERT_TRUE(WaitUntil([&] { return manager.Selected() == chosen; }));
  manager.Thread().Flush(manager.Dialog());
  Picture(manager.Dialog(), "manager");
  EXPECT_EQ(manager.Close(), 1);
}

}  // namespace
}  // namespace tovmir
