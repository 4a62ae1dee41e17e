// The function manager, run modally on a thread of its own over a store on folders of the real
// disk, and worked from the test's thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/buffer_pool.h"
#include "engine/func_table.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/func_desc.h"
#include "store/global_manage.h"
#include "support/fake_disk.h"
#include "support/store_fixture.h"
#include "ui/dialog_thread.h"
#include "ui/disk_store.h"
#include "ui/func_descs.h"
#include "ui/index_add_func.h"
#include "ui/list_items.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using ui::CIndexAddFunc;

constexpr int kTab = 176;
// The manager's page.
constexpr int kFindNext = 4;
constexpr int kDelete = 173;
constexpr int kModify = 174;
constexpr int kTypeList = 5048;
constexpr int kFuncList = 5049;
// The user-function page.
constexpr int kHeader = 220;
constexpr int kBody = 5076;
// The description form.
constexpr int kName = 141;
constexpr int kBrief = 5072;
constexpr int kText = 5073;
constexpr int kFunction = 5089;
constexpr int kCategory = 5090;

constexpr Id kOrphanId = Id{7777};  // no function has it

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchControl(HWND child, LPARAM data) {
  auto& search = *reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(child) != search.id) return TRUE;
  search.found = child;
  return FALSE;
}

// The control of that id anywhere inside the window, or null.
HWND Descendant(HWND window, int id) {
  ControlSearch search = {id, nullptr};
  EnumChildWindows(window, &MatchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The page that holds a control of that id.
HWND PageWith(HWND window, int id) {
  HWND control = Descendant(window, id);
  return control ? GetParent(control) : nullptr;
}

// As a click on the tab: it becomes the selection, and the control tells the dialog.
void SelectTab(HWND window, int index) {
  HWND tab = GetDlgItem(window, kTab);
  SendMessageW(tab, TCM_SETCURSEL, index, 0);
  NMHDR header = {tab, kTab, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(window, WM_NOTIFY, kTab, reinterpret_cast<LPARAM>(&header));
}

// The descriptions of that name.
std::vector<const FuncDesc*> DescsOf(const std::wstring& name) {
  std::vector<const FuncDesc*> descs;
  const auto [first, last] = g_funcDescMap.equal_range(WideToGbk(name));
  for (auto entry = first; entry != last; ++entry) descs.push_back(&entry->second);
  return descs;
}

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }

using Extent = std::pair<LONG, LONG>;

Extent SizeOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// From the bottom-right corner of its dialog's client area to its top-left corner.
Extent CornerDistance(HWND dialog, HWND control) {
  RECT client;
  RECT rect;
  GetClientRect(dialog, &client);
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return {client.right - rect.left, client.bottom - rect.top};
}

// Whether the screen shows a pixel of a button's text inside the button: whether it is drawn.
bool ShowsButtonText(HWND button) {
  RECT box = {};
  GetWindowRect(button, &box);
  const DWORD ink = GetSysColor(COLOR_BTNTEXT);
  const DWORD pixel = (GetRValue(ink) << 16) | (GetGValue(ink) << 8) | GetBValue(ink);
  return std::ranges::any_of(ScreenPixels(box), [pixel](DWORD shown) { return shown == pixel; });
}

// The manager on a thread of its own, with its first page and that page's list of functions; all
// null when it did not open.
struct Manager {
  explicit Manager(QXGlobalManage& store)
      : dialog(store, nullptr),
        thread(Modal(dialog)),
        window(thread.WaitForWindow(L"函数管理")),
        page(window ? PageWith(window, kFuncList) : nullptr),
        funcs(GetDlgItem(page, kFuncList)) {}

  CIndexAddFunc dialog;
  DialogThread thread;
  const HWND window;
  const HWND page;
  const HWND funcs;
};

// The descriptions are the test's own: at first none, and after a start those of the files.
class FunctionManager : public DiskStoreTest {
 protected:
  // The store goes before the descriptions come back.
  ~FunctionManager() override { store.Release(); }

 private:
  const EmptyFuncDescs m_descs;
};

// Outside system-edit mode the list leaves out what only the editor's tips show, and a user may
// modify and delete only the functions that users added; in it, everything is listed and both
// commands are there for every row.
TEST_F(FunctionManager, ListsByModeAndOffersTheCommandsByCategory) {
  struct Case {
    bool sysEditMode;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {false, {L"\"CUSTOMED@TWICE\"", L"\"MyLib@Twice\"", L"ABS", L"MA"}},
      {true, {L"\"CUSTOMED@TWICE\"", L"\"MyLib@Twice\"", L"ABS", L"MA", L"TIPONLY"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sysEditMode);
    Start(test.sysEditMode);
    Describe({
        {Id{5501}, 12, kVisibleInBoth, L"ABS", L"绝对值", L"ABS(X)"},
        {Id{5401}, 15, kVisibleInTable, L"MA", L"简单移动平均", L"MA(X,N)"},
        {Id{5502}, 12, kVisibleInTips, L"TIPONLY", L"只在提示中", L"TIPONLY(X)"},
        {Id{9000}, kCategoryDllFunction, kVisibleInBoth, L"\"MyLib@Twice\"", L"两倍", L"插件"},
        {Id{9500}, kCategoryCustFunction, kVisibleInBoth, L"\"CUSTOMED@TWICE\"", L"两倍",
         L"自定义"},
    });
    Manager manager(store);
    ASSERT_TRUE(manager.window);
    ASSERT_TRUE(manager.page);
    HWND types = GetDlgItem(manager.page, kTypeList);
    EXPECT_EQ(Shown(manager.window, IDOK), test.sysEditMode);
    EXPECT_EQ(TextOf(GetDlgItem(manager.window, IDOK)), L"保存");
    EXPECT_FALSE(GetWindowLongW(manager.window, GWL_STYLE) & WS_MAXIMIZEBOX);

    EXPECT_EQ(Column(manager.funcs, 0), test.names);
    EXPECT_EQ(Column(manager.funcs, 1)[3], L"简单移动平均");
    const std::vector<std::wstring> categories = Column(types, 0);
    ASSERT_EQ(categories.size(), 27u);
    EXPECT_EQ(categories[0], L"全部函数");
    EXPECT_EQ(categories[26], L"自定义函数");
    SelectRow(types, 12);
    EXPECT_EQ(Column(manager.funcs, 0).size(), test.sysEditMode ? 2u : 1u);
    SelectRow(types, 0);

    EXPECT_EQ(Shown(manager.page, kModify), test.sysEditMode);
    EXPECT_EQ(Shown(manager.page, kDelete), test.sysEditMode);
    const struct {
      const wchar_t* name;
      bool modify;
      bool remove;
    } rows[] = {
        {L"MA", false, false},
        {L"\"MyLib@Twice\"", false, true},
        {L"\"CUSTOMED@TWICE\"", true, true},
        {L"ABS", false, false},
    };
    for (const auto& row : rows) {
      SelectRow(manager.funcs, row.name);
      EXPECT_EQ(Shown(manager.page, kModify), row.modify || test.sysEditMode)
          << WideToGbk(row.name);
      EXPECT_EQ(Shown(manager.page, kDelete), row.remove || test.sysEditMode)
          << WideToGbk(row.name);
    }
    EXPECT_EQ(TextOf(GetDlgItem(manager.page, 155)), L"ABS(X)");
    if (!test.sysEditMode) Picture(manager.window, "function_manager");
    Click(manager.window, IDCANCEL);
    EXPECT_EQ(manager.thread.Join(), IDCANCEL);
  }
}

// "查找" begins at the selected row, "下一个" after it; the text is upper-cased, so that "ma" finds
// names with "MA" but not a usage that holds only "ma". A plug-in function's name, kept as it was
// registered, is found whatever the case of its letters.
TEST_F(FunctionManager, SearchesFromTheSelectionForTheUpperCasedText) {
  Start(false);
  Describe({
      {Id{5501}, 12, kVisibleInBoth, L"ABS", L"绝对值", L"abs(x) ma"},
      {Id{5402}, 15, kVisibleInBoth, L"EMA", L"指数移动平均", L"EMA(X,N)"},
      {Id{5401}, 15, kVisibleInBoth, L"MA", L"简单移动平均", L"MA(X,N)"},
      {Id{5701}, 14, kVisibleInBoth, L"ZIG", L"丮A转向", L"ZIG(K,N)"},
      {Id{9000}, 25, kVisibleInBoth, L"\"MyLib@Twice\"", L"两倍", L"\"MyLib@Twice\"(X)"},
  });
  Manager manager(store);
  ASSERT_TRUE(manager.window);
  HWND findNext = GetDlgItem(manager.page, kFindNext);
  EXPECT_FALSE(IsWindowEnabled(findNext));

  Search(manager.thread, manager.page, L"mylib@twice");
  EXPECT_TRUE(WaitUntil([&] { return SelectedRow(manager.funcs) == 0; }));
  EXPECT_EQ(TextOf(GetDlgItem(manager.page, 155)), L"\"MyLib@Twice\"(X)");

  Search(manager.thread, manager.page, L"ma");
  EXPECT_TRUE(WaitUntil([&] { return SelectedRow(manager.funcs) == 2; }));
  EXPECT_TRUE(IsWindowEnabled(findNext));
  EXPECT_EQ(TextOf(GetDlgItem(manager.page, 155)), L"EMA(X,N)");
  Search(manager.thread, manager.page, L"ma");
  manager.thread.Flush(manager.page);
  EXPECT_EQ(SelectedRow(manager.funcs), 2);
  Click(manager.page, kFindNext);
  EXPECT_TRUE(WaitUntil([&] { return SelectedRow(manager.funcs) == 3; }));
  Click(manager.page, kFindNext);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 查找完毕，没有找到与“MA”可匹配的函数");
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(findNext); }));
  EXPECT_EQ(SelectedRow(manager.funcs), 3);
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
}

// A deleted description leaves the list and the map at once, and the files when "保存" has written
// them; a save that could not write them says so.
TEST_F(FunctionManager, DeletesADescriptionAndSavesTheFilesOnlyWhenAsked) {
  Start(true);
  Describe({
      {Id{5402}, 15, kVisibleInBoth, L"EMA", L"指数移动平均", L"EMA(X,N)"},
      {Id{5401}, 15, kVisibleInBoth, L"MA", L"简单移动平均", L"MA(X,N)"},
  });
  ASSERT_TRUE(store.SaveFuncDesc());
  const std::string saved = ContentOf(m_sys.Path("CalcFunc2.des"));
  ASSERT_FALSE(saved.empty());

  Manager manager(store);
  ASSERT_TRUE(manager.window);
  SelectRow(manager.funcs, L"EMA");
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDNO), L"提示: 是否确定删除系统函数 EMA ？");
  manager.thread.Flush(manager.page);
  EXPECT_EQ(Column(manager.funcs, 0).size(), 2u);
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 是否确定删除系统函数 EMA ？");
  EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(manager.funcs) == 1; }));
  EXPECT_THAT(Column(manager.funcs, 0), ElementsAre(L"MA"));
  EXPECT_TRUE(DescsOf(L"EMA").empty());
  EXPECT_EQ(ContentOf(m_sys.Path("CalcFunc2.des")), saved);

  // The plain copy cannot be written where a folder has its name.
  ASSERT_TRUE(g_files->MakeFolder(m_sys.Path("CalcFunc.tmp")));
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 保存失败！");
  EXPECT_EQ(ContentOf(m_sys.Path("CalcFunc2.des")), saved);
  ASSERT_TRUE(RemoveDirectoryW(GbkToWideStd(m_sys.Path("CalcFunc.tmp")).c_str()));
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 保存成功！");
  EXPECT_FALSE(manager.thread.Finished());
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);

  Start(true);
  EXPECT_EQ(g_funcDescMap.size(), 1u);
  EXPECT_EQ(DescsOf(L"MA").size(), 1u);
}

// Deleting a function that users added goes through the store, which unregisters it and writes its
// files; the row goes once its description has.
TEST_F(FunctionManager, DeletesAddedFunctionsFromTheStore) {
  Start(false);
  qxcustfuncinfo cust = {};
  SetField(cust.name, "TWICE");
  ASSERT_TRUE(store.AddCustFunction(cust, "RETURN 2;"));
  qxcustfuncinfo other = {};
  SetField(other.name, "THRICE");
  ASSERT_TRUE(store.AddCustFunction(other, "RETURN 3;"));
  ASSERT_TRUE(store.SaveCustFunctions());
  tag_DllFuncInfo plugin = {};
  SetField(plugin.module, "MyLib");
  SetField(plugin.function, "Twice");
  plugin.resultType = ResultType::kSeries;
  ASSERT_TRUE(g_files->MakeFolder(m_user.Path("Dll")));
  ASSERT_TRUE(store.AddDllFunction(plugin, OpenModule(UserPath("Dll\\MyLib.dll"))));
  ASSERT_TRUE(store.SaveDllFuncDescs());
  const std::string pluginFile = m_user.Path("Dll\\MyLib@Twice.des");
  ASSERT_FALSE(ContentOf(pluginFile).empty());

  Manager manager(store);
  ASSERT_TRUE(manager.window);
  EXPECT_EQ(Column(manager.funcs, 0).size(), 3u);

  SelectRow(manager.funcs, L"\"MyLib@Twice\"");
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 是否确定删除外部函数 \"MyLib@Twice\" ？");
  EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(manager.funcs) == 2; }));
  EXPECT_EQ(FindFunction("MYLIB@TWICE"), Id::kNone);
  EXPECT_TRUE(ContentOf(pluginFile).empty());

  SelectRow(manager.funcs, L"\"CUSTOMED@TWICE\"");
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 是否确定删除外部函数 \"CUSTOMED@TWICE\" ？");
  EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(manager.funcs) == 1; }));
  EXPECT_EQ(FindFunction("CUSTOMED@TWICE"), Id::kNone);
  EXPECT_TRUE(store.CustFunctions()[0].IsDeleted());

  // Gone from the store but not from its file: it would be back at the next start.
  ASSERT_TRUE(g_files->MakeFolder(m_user.Path("CustFunction.tmp")));
  SelectRow(manager.funcs, L"\"CUSTOMED@THRICE\"");
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 是否确定删除外部函数 \"CUSTOMED@THRICE\" ？");
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 删除失败！");
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
  ASSERT_TRUE(RemoveDirectoryW(GbkToWideStd(m_user.Path("CustFunction.tmp")).c_str()));

  Start(false);
  EXPECT_EQ(FindFunction("CUSTOMED@TWICE"), Id::kNone);
  EXPECT_NE(FindFunction("CUSTOMED@THRICE"), Id::kNone);
  EXPECT_EQ(FindFunction("MYLIB@TWICE"), Id::kNone);
}

// The associated functions are sorted behind their two headings. A new description takes the id
// of the function chosen, 0 for the heading; one of a name and id that the map holds is refused.
TEST_F(FunctionManager, AddsADescriptionForTheFunctionChosen) {
  Start(true);
  Manager manager(store);
  ASSERT_TRUE(manager.window);
  SelectTab(manager.window, 2);
  EXPECT_EQ(TextOf(GetDlgItem(manager.window, IDOK)), L"添加");
  HWND form = PageWith(manager.window, kFunction);
  ASSERT_TRUE(form);
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_FALSE(IsWindowVisible(manager.page));

  HWND functions = GetDlgItem(form, kFunction);
  const int count = static_cast<int>(SendMessageW(functions, CB_GETCOUNT, 0, 0));
  ASSERT_EQ(count, static_cast<int>(g_funcNameMap.size() + g_keywordMap.size() + 2));
  EXPECT_EQ(ComboText(functions, 0), L"--系统函数--");
  const int keywords = static_cast<int>(g_funcNameMap.size() + 1);
  EXPECT_EQ(ComboText(functions, keywords), L"--语法关键字--");
  for (int entry = 2; entry < count; ++entry) {
    if (entry == keywords || entry == keywords + 1) continue;
    EXPECT_LE(ComboText(functions, entry - 1), ComboText(functions, entry)) << entry;
  }
  EXPECT_EQ(ComboSelection(functions), 0);
  EXPECT_EQ(ComboSelection(GetDlgItem(form, kCategory)), 0);
  EXPECT_EQ(TextOf(GetDlgItem(form, 5091)), L"函数表和编辑提示");
  Picture(manager.window, "function_description_page");

  // A description without a name would be lost at the next start.
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"错误: 函数名称为空，添加失败");
  Type(GetDlgItem(form, kName), L"NEWFUNC");
  Type(GetDlgItem(form, kBrief), L"新函数");
  Type(GetDlgItem(form, kText), L"用法");
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 添加成功！");
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"错误: 该函数描述已经存在，添加失败");
  SendMessageW(functions, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(L"MA"));
  ASSERT_EQ(ComboText(functions, ComboSelection(functions)), L"MA");
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 添加成功！");
  EXPECT_EQ(ComboSelection(functions), 0);
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);

  const std::vector<const FuncDesc*> added = DescsOf(L"NEWFUNC");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->id, Id::kNone);
  EXPECT_EQ(added[1]->id, FindFunction("MA"));
  for (const FuncDesc* desc : added) {
    EXPECT_EQ(std::tuple(desc->category, desc->visibility), std::tuple(1, kVisibleInBoth));
    EXPECT_EQ(GbkToWideStd(FieldText(desc->brief)), L"新函数");
    EXPECT_EQ(desc->text, WideToGbk(L"用法"));
  }
}

// "修改函数" shows the description's function, or the heading for one that is not in the list; the
// description keeps its name and its id either way.
TEST_F(FunctionManager, ModifiesADescriptionInPlaceKeepingItsId) {
  Start(true);
  const Id ma = FindFunction("MA");
  Describe({
      {ma, 15, kVisibleInBoth, L"MA", L"简单移动平均", L"MA(X,N)"},
      {kOrphanId, 21, kVisibleInTable, L"ORPHAN", L"无函数", L"ORPHAN"},
  });
  const struct {
    const wchar_t* name;
    Id id;
    std::wstring function;
  } cases[] = {{L"MA", ma, L"MA"}, {L"ORPHAN", kOrphanId, L"--系统函数--"}};

  Manager manager(store);
  ASSERT_TRUE(manager.window);
  for (const auto& test : cases) {
    SCOPED_TRACE(WideToGbk(test.name));
    SelectRow(manager.funcs, test.name);
    Click(manager.page, kModify);
    HWND modify = manager.thread.WaitForWindow(L"修改函数");
    ASSERT_TRUE(modify);
    HWND form = PageWith(modify, kFunction);
    ASSERT_TRUE(form);
    HWND functions = GetDlgItem(form, kFunction);
    EXPECT_EQ(ComboText(functions, ComboSelection(functions)), test.function);
    EXPECT_FALSE(IsWindowEnabled(functions));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(form, kName)));
    EXPECT_EQ(TextOf(GetDlgItem(form, kName)), test.name);
    if (test.id == kOrphanId) Picture(modify, "modify_function");
    HWND brief = GetDlgItem(form, kBrief);
    SetText(brief, L"");
    Type(brief, L"改过");
    SendMessageW(GetDlgItem(form, kCategory), CB_SETCURSEL, 19, 0);
    Click(modify, IDOK);
    EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 修改成功！");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(modify); }));

    const std::vector<const FuncDesc*> descs = DescsOf(test.name);
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0]->id, test.id);
    EXPECT_EQ(descs[0]->category, 20);
    EXPECT_EQ(GbkToWideStd(FieldText(descs[0]->brief)), L"改过");
  }
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
}

// "添加" on the user-function page says "添加成功！" and empties the page only when the function's
// file was written; otherwise it says that saving failed and keeps what was typed. The page grows
// with the dialog, which may be maximised on this tab only.
TEST_F(FunctionManager, AddsAUserFunctionThatFormulasCallAfterTheNextStart) {
  Start(false);
  Manager manager(store);
  ASSERT_TRUE(manager.window);
  SelectTab(manager.window, 1);
  HWND page = PageWith(manager.window, kHeader);
  ASSERT_TRUE(page);
  EXPECT_TRUE(IsWindowVisible(page));
  EXPECT_TRUE(Shown(manager.window, IDOK));
  EXPECT_EQ(TextOf(GetDlgItem(manager.window, IDOK)), L"添加");
  EXPECT_TRUE(GetWindowLongW(manager.window, GWL_STYLE) & WS_MAXIMIZEBOX);
  HWND header = GetDlgItem(page, kHeader);
  HWND body = GetDlgItem(page, kBody);

  Type(header, L"TWICE(ARRAY X)");
  Type(body, L"R:=X*2; RETURN R;");
  Picture(manager.window, "function_manager_user_function");
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 添加成功！");
  EXPECT_EQ(TextOf(header), L"");
  EXPECT_EQ(TextOf(body), L"");

  // The plain copy cannot be written where a folder has its name.
  ASSERT_TRUE(g_files->MakeFolder(m_user.Path("CustFunction.tmp")));
  Type(header, L"HALF(X)");
  Type(body, L"R:=X/2; RETURN R;");
  Click(manager.window, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"提示: 保存失败！");
  EXPECT_EQ(TextOf(header), L"HALF(X)");
  EXPECT_EQ(TextOf(body), L"R:=X/2; RETURN R;");

  // Only this page grows; the buttons keep their place from the bottom-right corner.
  const Extent manageSize = SizeOf(manager.page);
  const auto [pageWidth, pageHeight] = SizeOf(page);
  const Extent cancel = CornerDistance(manager.window, GetDlgItem(manager.window, IDCANCEL));
  const auto [width, height] = SizeOf(manager.window);
  SetWindowPos(manager.window, nullptr, 0, 0, width + 100, height + 60, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(SizeOf(page), Extent(pageWidth + 100, pageHeight + 60));
  EXPECT_EQ(SizeOf(manager.page), manageSize);
  EXPECT_EQ(CornerDistance(manager.window, GetDlgItem(manager.window, IDCANCEL)), cancel);
  ShowWindow(manager.window, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(manager.window));
  SelectTab(manager.window, 0);
  EXPECT_FALSE(IsZoomed(manager.window));
  EXPECT_FALSE(GetWindowLongW(manager.window, GWL_STYLE) & WS_MAXIMIZEBOX);
  EXPECT_FALSE(Shown(manager.window, IDOK));
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
  ASSERT_TRUE(RemoveDirectoryW(GbkToWideStd(m_user.Path("CustFunction.tmp")).c_str()));

  Start(false);
  EXPECT_EQ(FindFunction("CUSTOMED@HALF"), Id::kNone);
  ASSERT_TRUE(SetDataCapacity(kTestCapacity));
  Chart chart({1, 2, 3});
  ASSERT_TRUE(chart.Calc("\"CUSTOMED@TWICE\"(C)"));
  EXPECT_THAT(chart.Line(), AreValues({2, 4, 6}));
}

// Maximised on the user-function page, the dialog draws "添加" and "退出" where they have moved to,
// without a repaint that the test asks for.
TEST_F(FunctionManager, DrawsItsButtonsWhereTheMaximisedDialogMovedThem) {
  Start(false);
  Manager manager(store);
  ASSERT_TRUE(manager.window);
  SelectTab(manager.window, 1);
  const HWND buttons[] = {GetDlgItem(manager.window, IDOK), GetDlgItem(manager.window, IDCANCEL)};
  WaitPainted(manager.window);
  for (HWND button : buttons) EXPECT_TRUE(ShowsButtonText(button)) << WideToGbk(TextOf(button));
  RECT before = {};
  GetWindowRect(buttons[1], &before);

  ShowWindow(manager.window, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(manager.window));
  WaitPainted(manager.window);
  RECT after = {};
  GetWindowRect(buttons[1], &after);
  EXPECT_GT(after.left, before.left);
  for (HWND button : buttons) {
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(ShowsButtonText(button)) << WideToGbk(TextOf(button));
  }
  SavePicture("function_manager_maximised");
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
}

// Saving in "修改自定义函数" registers the function again, which replaces its descriptions: the
// list's walk over them has ended before the dialog opened.
TEST_F(FunctionManager, ModifiesAUserFunctionFromTheList) {
  Start(false);
  qxcustfuncinfo info = {};
  SetField(info.name, "TWICE");
  info.paramCount = 1;
  SetField(info.paramNames[0], "X");
  info.paramTypes[0] = ArgType::kNumber;
  SetField(info.brief, WideToGbk(L"两倍"));
  ASSERT_TRUE(store.AddCustFunction(info, "R:=X*2; RETURN R;"));
  ASSERT_TRUE(store.SaveCustFunctions());

  Manager manager(store);
  ASSERT_TRUE(manager.window);
  SelectRow(manager.funcs, L"\"CUSTOMED@TWICE\"");
  Click(manager.page, kModify);
  HWND modify = manager.thread.WaitForWindow(L"修改自定义函数");
  ASSERT_TRUE(modify);
  HWND body = GetDlgItem(PageWith(modify, kBody), kBody);
  EXPECT_EQ(TextOf(body), L"R:=X*2; RETURN R;");
  SetText(body, L"R:=X*3; RETURN R;");
  Click(modify, IDOK);
  EXPECT_EQ(manager.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 自定义函数 CUSTOMED@TWICE 已存在，是否更新!");
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(modify); }));
  EXPECT_FALSE(manager.thread.Finished());
  EXPECT_EQ(store.CustFunctions()[0].body, "R:=X*3; RETURN R;");
  const std::vector<const FuncDesc*> descs = DescsOf(L"\"CUSTOMED@TWICE\"");
  ASSERT_EQ(descs.size(), 1u);
  EXPECT_EQ(descs[0]->id, Id{9500});

  // The row stands for the new description.
  SelectRow(manager.funcs, L"\"CUSTOMED@TWICE\"");
  Click(manager.page, kDelete);
  EXPECT_EQ(manager.thread.AnswerBox(IDYES), L"提示: 是否确定删除外部函数 \"CUSTOMED@TWICE\" ？");
  EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(manager.funcs) == 0; }));
  Click(manager.window, IDCANCEL);
  EXPECT_EQ(manager.thread.Join(), IDCANCEL);
}

}  // namespace
}  // namespace tovmir
