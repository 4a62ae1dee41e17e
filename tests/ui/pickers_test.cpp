// The function picker, the formula picker and the check-box tree under them. The pickers run
// modally on a thread of their own and are worked from the test's.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/func_desc.h"
#include "support/store_fixture.h"
#include "ui/controls/xp_tree_ctrl.h"
#include "ui/dialog_thread.h"
#include "ui/func_descs.h"
#include "ui/index_func_dlg.h"
#include "ui/index_sel_dlg.h"
#include "ui/list_items.h"
#include "ui/stored_formulas.h"
#include "ui/tree_items.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using ui::CIndexFuncDlg;
using ui::CIndexSelDlg;
using ui::CXpTreeCtrl;

// ----- Function picker -----

constexpr int kFindNext = 4;
constexpr int kTypeList = 5048;
constexpr int kFuncList = 5049;
constexpr int kDescription = 155;

// Added in this order. The brief of ZIG holds a character whose second byte is "M", before an
// "A": no search for "MA" may find it.
const Description kDescriptions[] = {
    {Id{5401}, 15, kVisibleInBoth, L"MA", L"简单移动平均", L"MA(X,N)\r\nX的N日简单移动平均"},
    {Id{5402}, 15, kVisibleInTable, L"EMA", L"指数移动平均", L"EMA(X,N)"},
    {Id{5501}, 12, kVisibleInBoth, L"ABS", L"绝对值", L"ABS(X)"},
    {Id{5502}, 12, kVisibleInTips, L"TIPONLY", L"只在提示中", L"MA"},
    {Id{5810}, 9, kVisibleInBoth, L"DATE", L"日期", L"取得该周期从1900以来的年月日"},
    {Id{5811}, 9, kVisibleInTable, L"TIME", L"时间", L"取得该周期的时分秒"},
    {Id{5601}, 13, kVisibleInBoth, L"CROSS", L"交叉", L"例：CROSS(MA(C,5),MA(C,10))"},
    {Id{5602}, 13, kVisibleInBoth, L"BARSLAST", L"上一次条件成立到当前的周期数", L"BARSLAST(X)"},
    {Id{5701}, 14, kVisibleInBoth, L"ZIG", L"丮A转向", L"ZIG(K,N)"},
    {Id{6001}, 23, kVisibleInBoth, L"买入", L"买入信号", L"买入"},
};

class FunctionPicker : public testing::Test {
 protected:
  FunctionPicker() { Describe(kDescriptions); }

 private:
  const EmptyFuncDescs m_descs;
};

TEST_F(FunctionPicker, ListsTheTableFunctionsByNameAndByCategory) {
  CIndexFuncDlg dialog(nullptr);
  // Declared after the dialog it runs, so it is destroyed first, also when an ASSERT leaves the
  // test early; the dialog then outlives the thread object that refers to it.
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"函数");
  ASSERT_TRUE(window);
  HWND types = GetDlgItem(window, kTypeList);
  HWND funcs = GetDlgItem(window, kFuncList);

  // Sorted by name, not in the order of kDescriptions. TIPONLY is missing because it is visible
  // only in tips. The row numbers used in these tests count in this list: CROSS is 2, EMA 4 and MA
  // 5.
  const std::vector<std::wstring> all = {L"ABS", L"BARSLAST", L"CROSS", L"DATE", L"EMA",
                                         L"MA",  L"TIME",     L"ZIG",   L"买入"};
  EXPECT_EQ(Column(funcs, 0), all);
  EXPECT_EQ(Column(funcs, 1)[5], L"简单移动平均");
  const std::vector<std::wstring> categories = Column(types, 0);
  // One row for all functions and 26 categories after it, so a row's number is the category number
  // in the descriptions: row 9 lists DATE and TIME, which were given category 9.
  ASSERT_EQ(categories.size(), 27u);
  EXPECT_EQ(categories[0], L"全部函数");
  EXPECT_EQ(categories[9], L"日历时间");
  EXPECT_EQ(categories[26], L"自定义函数");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kFindNext)));

  SelectRow(types, 9);
  EXPECT_THAT(Column(funcs, 0), ElementsAre(L"DATE", L"TIME"));
  SelectRow(types, 12);
  // TIPONLY has category 12 as well, but a category leaves it out just as the full list does.
  EXPECT_THAT(Column(funcs, 0), ElementsAre(L"ABS"));
  SelectRow(types, 0);
  EXPECT_EQ(Column(funcs, 0), all);

  SelectRow(funcs, 5);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDOK)));
  EXPECT_EQ(TextOf(GetDlgItem(window, kDescription)), L"MA(X,N)\r\nX的N日简单移动平均");
  SavePicture("function_picker");

  // A new category leaves no function selected, and OK then refuses.
  SelectRow(types, 13);
  Click(window, IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 请选择函数！");
  EXPECT_FALSE(thread.Finished());
  SelectRow(types, 0);
  SelectRow(funcs, 5);
  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  EXPECT_EQ(dialog.Result(), L"MA");
}

// The search ignores case, goes down from the selected row and stops at the end of the list
// without wrapping to the top. A new search may stop on the row it starts from; find next moves
// past it.
TEST_F(FunctionPicker, SearchFindsNameBriefOrUsageFromTheSelectionOn) {
  CIndexFuncDlg dialog(nullptr);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"函数");
  ASSERT_TRUE(window);
  HWND funcs = GetDlgItem(window, kFuncList);
  HWND findNext = GetDlgItem(window, kFindNext);

  // From the first row: CROSS has "MA" in its usage, EMA and MA in their names.
  Search(thread, window, L"ma");
  EXPECT_TRUE(WaitUntil([&] { return SelectedRow(funcs) == 2; }));
  EXPECT_TRUE(IsWindowEnabled(findNext));
  EXPECT_EQ(TextOf(GetDlgItem(window, kDescription)), L"例：CROSS(MA(C,5),MA(C,10))");
  for (const int row : {4, 5}) {
    Click(window, kFindNext);
    EXPECT_TRUE(WaitUntil([&] { return SelectedRow(funcs) == row; })) << row;
  }
  Click(window, kFindNext);
  // Below MA come TIME, ZIG and 买入, and none of them matches. A comparison byte by byte would find
  // ZIG's brief and move the selection to row 7 instead of showing this box. The box quotes the
  // text in upper case, though it was typed in lower case.
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 查找完毕，没有找到与“MA”可匹配的函数");
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(findNext); }));
  EXPECT_EQ(SelectedRow(funcs), 5);

  // A new search includes the selected row.
  Search(thread, window, L"移动");
  // The right outcome is no change, so there is no new state to wait for; Flush lets the dialog's
  // thread work off its messages first. EMA, one row above, matches too, and a search from the top
  // would have stopped there.
  thread.Flush(window);
  EXPECT_EQ(SelectedRow(funcs), 5);
  EXPECT_TRUE(IsWindowEnabled(findNext));
  Search(thread, window, L"nothing");
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 查找完毕，没有找到与“NOTHING”可匹配的函数");
  Click(window, IDCANCEL);
  EXPECT_EQ(thread.Join(), IDCANCEL);
}

// ----- Formula picker -----

constexpr int kTab = 140;
constexpr int kTree = 131;
constexpr int kComment = 139;

// Numbers 1 to 7.
constexpr Formula kFormulas[] = {
    {"MA", kTypeIndicator, 1, kFlagSystem},
    {"KDJ", kTypeIndicator, kOtherGroupId, kFlagPassword},
    {"OBV", kTypeIndicator, 20, 0},  // beyond the last group
    {"HID", kTypeCondition, 0, kFlagSystem | kFlagHidden},
    {"DEL", kTypeIndicator, 0, kFlagDeleted},
    {"T4", kTypeTradingSystem, 3, 0},
    {"K8", kTypeColorKLine, 0, kFlagSystem},
};

class FormulaPicker : public StoreTest {
 protected:
  FormulaPicker() {
    Start();
    AddFormulas(store, kFormulas);
  }
};

TEST_F(FormulaPicker, EachTabListsItsFormulasHiddenOnesToo) {
  CIndexSelDlg dialog(store, nullptr);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"引用指标");
  ASSERT_TRUE(window);
  HWND tree = GetDlgItem(window, kTree);
  HWND tabs = GetDlgItem(window, kTab);

  EXPECT_EQ(TabCtrl_GetItemCount(tabs), 4);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs), 0);
  EXPECT_EQ(TreeView_GetSelection(tree), nullptr);
  // Four type roots, 9 + 7 + 1 + 1 = 18 groups under them and six formulas, 28 items in all. DEL
  // is left out as deleted; HID counts although it is flagged hidden.
  EXPECT_EQ(TreeView_GetCount(tree), 4u + 9 + 7 + 1 + 1 + 6);

  // Tab 1 puts the formulas straight under their type, in name order. Tab 2 keeps those with
  // kFlagSystem (MA, HID, K8) and tab 3 the others (KDJ, OBV, T4), both with groups. OBV, whose
  // group 20 does not exist, and T4 with 3 land in 其他类型. Tab 0, on which the dialog opens, comes
  // last, so going back to it is a change too.
  const struct {
    int tab;
    std::vector<std::wstring> formulas;
  } kTabs[] = {
      {1,
       {L"技术指标公式/KDJ 说明", L"技术指标公式/MA 说明", L"技术指标公式/OBV 说明",
        L"条件选股公式/HID 说明", L"交易策略公式/T4 说明", L"五彩K线公式/K8 说明"}},
      {2,
       {L"技术指标公式/超买超卖型/MA 说明", L"条件选股公式/指标条件选股/HID 说明",
        L"五彩K线公式/其他类型/K8 说明"}},
      {3,
       {L"技术指标公式/其他类型/KDJ 说明", L"技术指标公式/其他类型/OBV 说明",
        L"交易策略公式/其他类型/T4 说明"}},
      {0,
       {L"技术指标公式/超买超卖型/MA 说明", L"技术指标公式/其他类型/KDJ 说明",
        L"技术指标公式/其他类型/OBV 说明", L"条件选股公式/指标条件选股/HID 说明",
        L"交易策略公式/其他类型/T4 说明", L"五彩K线公式/其他类型/K8 说明"}},
  };
  for (const auto& [tab, formulas] : kTabs) {
    ClickTab(tabs, tab);
    ASSERT_TRUE(WaitUntil([&] { return TabCtrl_GetCurSel(tabs) == tab; })) << tab;
    // The tab control can show its new tab before the dialog has refilled the tree, so the
    // dialog's thread gets to finish before the paths are read.
    thread.Flush(window);
    EXPECT_EQ(FormulaPaths(tree), formulas) << tab;
  }
  Click(window, IDCANCEL);
  EXPECT_EQ(thread.Join(), IDCANCEL);
}

TEST_F(FormulaPicker, OkTakesOnlyAFormula) {
  CIndexSelDlg dialog(store, nullptr);
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"引用指标");
  ASSERT_TRUE(window);
  HWND tree = GetDlgItem(window, kTree);
  HWND ok = GetDlgItem(window, IDOK);
  EXPECT_FALSE(IsWindowEnabled(ok));

  // Formulas and branches alternate, so OK has to go off again after a formula and not just come
  // on once. Hidden and password-protected formulas can be chosen too.
  const struct {
    const wchar_t* path;
    const wchar_t* comment;  // null: OK stays disabled
  } kItems[] = {
      {L"技术指标公式/其他类型/KDJ 说明", L"此公式被密码保护\r\n用法KDJ"},
      {L"技术指标公式", nullptr},
      {L"条件选股公式/指标条件选股/HID 说明", L"用法HID"},
      {L"条件选股公式/指标条件选股", nullptr},
      {L"技术指标公式/超买超卖型/MA 说明", L"用法MA"},
  };
  for (const auto& item : kItems) {
    HTREEITEM found = FindItem(tree, item.path);
    ASSERT_TRUE(found) << WideToGbk(item.path);
    TreeView_SelectItem(tree, found);
    EXPECT_EQ(IsWindowEnabled(ok) != FALSE, item.comment != nullptr) << WideToGbk(item.path);
    EXPECT_EQ(TextOf(GetDlgItem(window, kComment)), item.comment ? item.comment : L"");
  }
  TreeView_Expand(tree, FindItem(tree, L"技术指标公式"), TVE_EXPAND);
  TreeView_Expand(tree, FindItem(tree, L"技术指标公式/其他类型"), TVE_EXPAND);
  SavePicture("formula_picker");

  // A new tab forgets the choice.
  ClickTab(GetDlgItem(window, kTab), 1);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(ok); }));
  TreeView_SelectItem(tree, FindItem(tree, L"技术指标公式/OBV 说明"));
  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  // The choice is compared with record 3 of the store: OBV is the third of kFormulas, and the
  // store counts from 1.
  EXPECT_EQ(dialog.GetSelIndex(), store.GetIndexInfo(3));
}

// ----- Check-box tree -----

// A parent window that records what its tree tells it.
struct Notice {
  UINT code;
  UINT action;
  HTREEITEM item;
  HWND from;
  UINT_PTR id;
};
// Global because a window procedure gets no fixture. Parent and tree live on the test's own
// thread, so it needs no lock; CheckTree empties it once its tree is built.
std::vector<Notice> g_notices;

// The clicks, as the tree tells them; a plain tree's own handling would tell NM_CLICK too.
LRESULT CALLBACK RecordNotices(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NOTIFY) return DefWindowProcW(window, message, wParam, lParam);
  // A notification starts with an NMHDR, so the code can be read through this type whatever was
  // sent. The fields after the header are read only for a check change.
  const auto& notice = *reinterpret_cast<const NMTREEVIEWW*>(lParam);
  switch (notice.hdr.code) {
    case CXpTreeCtrl::kCheckChanged:
      g_notices.push_back({notice.hdr.code, notice.action, notice.itemNew.hItem,
                           notice.hdr.hwndFrom, notice.hdr.idFrom});
      break;
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK:
    case NM_RDBLCLK:
      g_notices.push_back({notice.hdr.code, 0, nullptr, notice.hdr.hwndFrom, notice.hdr.idFrom});
      break;
    default:
      break;
  }
  // Zero lets the tree carry on with its own handling, such as a selection change or the collapse
  // on a double click.
  return 0;
}

// The tree and its parent live on the test's own thread. SendMessageW therefore returns only when
// the tree has handled the message, and the marks, the selection and g_notices can be checked
// without waiting.
class CheckTree : public testing::Test {
 protected:
  static constexpr UINT kTreeId = 77;

  CheckTree() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &RecordNotices;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PickersTestParent";
    // The class stays registered after the fixture is gone. For a second test in the same process
    // this call fails, and the window is made from the first registration.
    RegisterClassW(&windowClass);
    m_parent = CreateWindowExW(0, L"PickersTestParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               300, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_tree.Create(0, WC_TREEVIEWW, L"",
                  WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                  {0, 0, 280, 260}, m_parent, kTreeId);
    // The tree makes its check boxes when it gets the style after its creation.
    SetWindowLongW(m_tree.Handle(), GWL_STYLE,
                   GetWindowLongW(m_tree.Handle(), GWL_STYLE) | TVS_CHECKBOXES);
    // A{A1{A1a, A1b}, A2}, B
    m_a = Add(L"A", TVI_ROOT);
    m_a1 = Add(L"A1", m_a);
    m_a1a = Add(L"A1a", m_a1);
    m_a1b = Add(L"A1b", m_a1);
    m_a2 = Add(L"A2", m_a);
    m_b = Add(L"B", TVI_ROOT);
    // An item has a rectangle only while its parents are expanded, and CheckBoxOf and LabelOf need
    // one for the item they are given.
    TreeView_Expand(m_tree.Handle(), m_a, TVE_EXPAND);
    TreeView_Expand(m_tree.Handle(), m_a1, TVE_EXPAND);
    g_notices.clear();
  }
  ~CheckTree() override { DestroyWindow(m_parent); }

  HTREEITEM Add(const wchar_t* text, HTREEITEM parent) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text);
    // Every item shows a clear check box.
    insert.item.mask |= TVIF_STATE;
    insert.item.state = INDEXTOSTATEIMAGEMASK(1);
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_tree.Handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }

  // The marks of A, A1, A1a, A1b, A2, B.
  std::string Marks() const {
    std::string marks;
    for (HTREEITEM item : {m_a, m_a1, m_a1a, m_a1b, m_a2, m_b}) {
      // The macro gives the state image less one: 0 for a clear box, 1 for a checked one and -1
      // for none, so only 1 counts.
      marks += TreeView_GetCheckState(m_tree.Handle(), item) == 1 ? '1' : '0';
    }
    return marks;
  }

  // A point of the item's check box.
  LPARAM CheckBoxOf(HTREEITEM item) const {
    RECT rect = {};
    TreeView_GetItemRect(m_tree.Handle(), item, &rect, TRUE);
    const int y = (rect.top + rect.bottom) / 2;
    // The rectangle is that of the text alone, and the check box lies to its left, after the
    // indent. Walking the row from the left edge until the hit test reports the state icon finds
    // it at any depth.
    for (int x = 0; x < rect.left; ++x) {
      TVHITTESTINFO hit = {{x, y}, 0, nullptr};
      if (TreeView_HitTest(m_tree.Handle(), &hit) == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
        return MAKELPARAM(x, y);
      }
    }
    ADD_FAILURE() << "no check box";
    return 0;
  }

  LPARAM LabelOf(HTREEITEM item) const {
    RECT rect = {};
    TreeView_GetItemRect(m_tree.Handle(), item, &rect, TRUE);
    return MAKELPARAM(rect.left + 2, (rect.top + rect.bottom) / 2);
  }

  HWND m_parent = nullptr;
  CXpTreeCtrl m_tree;
  HTREEITEM m_a, m_a1, m_a1a, m_a1b, m_a2, m_b;
};

TEST_F(CheckTree, SetCheckAllSpreadsDownAndUpToWhereChildrenDiffer) {
  const HTREEITEM a = m_a, a1a = m_a1a, a1b = m_a1b, a2 = m_a2, b = m_b;
  const struct {
    HTREEITEM item;
    BOOL check;
    const char* marks;  // of A, A1, A1a, A1b, A2, B
  } kSteps[] = {
      {a, TRUE, "111110"},   {a1a, FALSE, "110110"}, {a1b, FALSE, "100010"}, {a2, FALSE, "000000"},
      {a1b, TRUE, "000100"}, {a1a, TRUE, "011100"},  {a2, TRUE, "111110"},   {b, TRUE, "111111"},
  };
  // The steps build on one another. Clearing A1a leaves A1 checked, as A1b still is; clearing A1b
  // leaves A1 no checked child, so A1 clears too, while A keeps its mark because A1 and A2 now
  // differ. Checking works the same way: A1b alone does not check A1, A1a completes it, and A2
  // then completes A.
  for (const auto& step : kSteps) {
    m_tree.SetCheckAll(step.item, step.check);
    EXPECT_EQ(Marks(), step.marks);
  }
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(CheckTree, MouseClicksTellTheParent) {
  HWND tree = m_tree.Handle();
  // The press alone does the work. The release adds no change and no notice, and the second click
  // below has no release at all.
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, CheckBoxOf(m_a1));
  SendMessageW(tree, WM_LBUTTONUP, 0, CheckBoxOf(m_a1));
  EXPECT_EQ(Marks(), "011100");
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, CheckBoxOf(m_a1));
  EXPECT_EQ(Marks(), "000000");
  // One notice for each press, about the clicked item only, although three marks change each time.
  ASSERT_EQ(g_notices.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g_notices[i].code, static_cast<UINT>(-445));
    EXPECT_EQ(g_notices[i].action, i == 0 ? 1u : 0u);
    EXPECT_EQ(g_notices[i].item, m_a1);
    EXPECT_EQ(g_notices[i].from, tree);
    EXPECT_EQ(g_notices[i].id, kTreeId);
  }
  // A click on the check box does not select (the focus may have selected the first item).
  EXPECT_NE(TreeView_GetSelection(tree), m_a1);

  // The right button checks without telling, and only its release on the text tells.
  g_notices.clear();
  SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, CheckBoxOf(m_b));
  SendMessageW(tree, WM_RBUTTONUP, 0, CheckBoxOf(m_b));
  EXPECT_EQ(Marks(), "000001");
  EXPECT_TRUE(g_notices.empty());
  SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, LabelOf(m_b));
  SendMessageW(tree, WM_RBUTTONUP, 0, LabelOf(m_b));
  EXPECT_EQ(TreeView_GetSelection(tree), m_b);
  // A left press on the text selects at once but is not told: the two notices counted below come
  // from the right button and the double click.
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, LabelOf(m_a2));
  EXPECT_EQ(TreeView_GetSelection(tree), m_a2);
  SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, LabelOf(m_a1));
  EXPECT_EQ(TreeView_GetSelection(tree), m_a1);
  EXPECT_FALSE(TreeView_GetItemState(tree, m_a1, TVIS_EXPANDED) & TVIS_EXPANDED);
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[0].code, static_cast<UINT>(NM_RCLICK));
  EXPECT_EQ(g_notices[1].code, static_cast<UINT>(NM_DBLCLK));
  EXPECT_EQ(Marks(), "000001");
}

}  // namespace
}  // namespace tovmir
