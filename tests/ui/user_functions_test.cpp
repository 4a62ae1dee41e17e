// The page on which users write a function of their own, the dialog that modifies one, and the page
// that registers a plug-in's function: run on a thread of their own over a store on the real disk,
// and worked with window messages from the test's thread.
#include <gmock/gmock.h>

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/global_manage.h"
#include "support/fake_disk.h"
#include "support/temp_folder.h"
#include "ui/cust_func_form.h"
#include "ui/dialog_thread.h"
#include "ui/disk_store.h"
#include "ui/dll_func_form.h"
#include "ui/memory_template.h"
#include "ui/test_dialog.h"

namespace tovmir {
namespace {

using ui::CCustFuncDlg;
using ui::CDllFuncForm;
using ui::SaveOutcome;

// The user-function page.
constexpr int kHeader = 220;
constexpr int kBody = 5076;
constexpr int kName = 5052;
constexpr int kCount = 5054;
constexpr int kBrief = 5072;
constexpr int kTest = 175;

// The plug-in page.
constexpr int kModule = 5051;
constexpr int kFunction = 5052;
constexpr int kArgCount = 5054;
constexpr int kSpin = 5055;
constexpr int kFirstArgBox = 5056;
constexpr int kSystemFolder = 5085;

constexpr size_t kNoSlot = 99;  // the dialog opens empty

CHARRANGE SelectionOf(HWND edit) {
  CHARRANGE range = {};
  SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

// The colour of a parameter's name, which reads as a variable, as the screen shows it (0x00RRGGBB),
// and a time by which an editor has recoloured its text after the last key.
constexpr DWORD kParameterPixel = 0x0000FF;
constexpr DWORD kAfterTypingPauseMs = 600;

// Whether the window shows a pixel of that colour.
bool ShowsPixel(HWND window, DWORD pixel) {
  RECT box = {};
  GetClientRect(window, &box);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&box), 2);
  return std::ranges::any_of(ScreenPixels(box), [pixel](DWORD shown) { return shown == pixel; });
}

// The first dialog inside the window: a page.
HWND PageOf(HWND window) { return FindWindowExW(window, nullptr, L"#32770", nullptr); }

// A store on two folders of the real disk, with the test plug-in in the user's "Dll".
class UserFunctions : public DiskStoreTest {
 protected:
  UserFunctions() {
    WriteEmptySystemFiles();
    EXPECT_TRUE(g_files->MakeFolder(m_user.Path("Dll")));
    m_user.Write("Dll\\MyLib.dll",
                 ContentOf(HostDirectory() + "\\..\\tests\\user\\Dll\\MyLib.dll"));
    Start();
  }

  // F(ARRAY A, B), stored and written.
  void StoreF(const std::string& body) {
    qxcustfuncinfo info = {};
    SetField(info.name, "F");
    info.paramCount = 2;
    SetField(info.paramNames[0], "A");
    SetField(info.paramNames[1], "B");
    info.paramTypes[0] = ArgType::kArray;
    info.paramTypes[1] = ArgType::kNumber;
    info.resultType = ResultType::kSeries;
    SetField(info.brief, WideToGbk(L"两数之和"));
    ASSERT_TRUE(store.AddCustFunction(info, body));
    ASSERT_TRUE(store.SaveCustFunctions());
  }
};

// ----- The user-function page, inside the dialog that modifies a function -----

using UserFunctionPage = UserFunctions;

// "修改自定义函数" for the function of that slot, on a thread of its own; its window and page are
// null when it did not open.
struct FunctionDialog {
  FunctionDialog(QXGlobalManage& store, size_t slot)
      : dialog(store, slot, nullptr),
        thread(Modal(dialog)),
        window(thread.WaitForWindow(L"修改自定义函数")),
        page(window ? PageOf(window) : nullptr) {}

  // Replaces what their editors show.
  void Write(const std::wstring& header, const std::wstring& body) const {
    SetText(GetDlgItem(page, kHeader), header);
    SetText(GetDlgItem(page, kBody), body);
  }

  CCustFuncDlg dialog;
  DialogThread thread;
  const HWND window;
  const HWND page;
};

// The header is read as it is typed: not before its list is closed; Tab in the body only recolours.
TEST_F(UserFunctionPage, ChecksTheHeaderAsItIsTypedAndTakesNoTab) {
  FunctionDialog open(store, kNoSlot);
  ASSERT_TRUE(open.window);
  HWND header = GetDlgItem(open.page, kHeader);
  HWND body = GetDlgItem(open.page, kBody);
  HWND name = GetDlgItem(open.page, kName);
  HWND count = GetDlgItem(open.page, kCount);

  Type(header, L"f(a, b");
  open.thread.Flush(header);
  EXPECT_EQ(TextOf(header), L"f(a, b");
  EXPECT_EQ(TextOf(name), L"");
  EXPECT_EQ(TextOf(count), L"0");
  Type(header, L")");
  open.thread.Flush(header);
  EXPECT_EQ(TextOf(name), L"F");
  EXPECT_EQ(TextOf(count), L"2");
  // The rich edit deletes at the key, the check follows its character.
  PostKey(header, VK_BACK);
  open.thread.Flush(header);
  EXPECT_EQ(TextOf(header), L"f(a, b");
  EXPECT_EQ(TextOf(name), L"");
  Type(header, L")");

  // A click puts the focus into the body, where Tab leaves it.
  PostMessageW(body, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(body, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Type(body, L"RETURN A;");
  open.thread.Flush(body);
  ASSERT_EQ(FocusOf(open.window), body);
  PostKey(body, VK_TAB);
  open.thread.Flush(body);
  EXPECT_EQ(TextOf(body), L"RETURN A;");
  EXPECT_EQ(FocusOf(open.window), body);

  // The body is coloured as part of the function, where A is a parameter; also after the editor
  // has recoloured its whole text, a moment after the typing paused.
  EXPECT_TRUE(WaitUntil([&] { return ShowsPixel(body, kParameterPixel); }));
  Sleep(kAfterTypingPauseMs);
  open.thread.Flush(body);
  EXPECT_TRUE(ShowsPixel(body, kParameterPixel));
  Picture(open.window, "cust_func_typed");
  Click(open.window, IDCANCEL);
  EXPECT_EQ(open.thread.Join(), IDCANCEL);
}

// Every refusal of Save names its reason, puts the caret where a position is known, and leaves the
// dialog open with what was typed.
TEST_F(UserFunctionPage, RefusesAFunctionThatFailsItsTestAndStaysOpen) {
  std::wstring seventeen = L"F(";
  for (int i = 1; i <= 17; ++i) seventeen += (i > 1 ? L",P" : L"P") + std::to_wstring(i);
  seventeen += L")";
  struct Case {
    std::wstring header;
    std::wstring body;
    std::wstring message;
    int focus;       // the editor that gets the focus, or 0
    int caret = -1;  // in it
  };
  const Case cases[] = {
      {L"  ", L"RETURN 1;", L"提示: 函数名为空,请填写函数名", 0},
      {L"F(A, B", L"RETURN A;", L"错误: 函数声明语法错误", kHeader, 6},
      {L"F(A, 1)", L"RETURN A;", L"错误: 参数为非法变量", kHeader, 5},
      {seventeen, L"RETURN P1;", L"错误: 函数参数超过最大限制16个", 0},
      {L"函数名称有十六个汉字不能再长了吗是的(A)", L"RETURN A;",
       L"错误: 函数名超过最大限制31个字节", kHeader},
      {L"F(参数名有八个字节)", L"RETURN 1;", L"错误: 参数名超过最大限制15个字节", kHeader},
      // Behind Chinese text and a line break: B is the 14th character.
      {L"F(A)", L"甲:=A;\r\nRETURN B;", L"", kBody, 13},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(WideToGbk(test.header));
    FunctionDialog open(store, kNoSlot);
    ASSERT_TRUE(open.window);
    open.Write(test.header, test.body);
    Click(open.window, IDOK);
    const std::wstring box = open.thread.AnswerBox(IDOK);
    if (test.message.empty()) {
      EXPECT_THAT(box, testing::StartsWith(L"错误: ")) << WideToGbk(box);
    } else {
      EXPECT_EQ(box, test.message);
    }
    open.thread.Flush(open.window);
    if (test.focus) {
      HWND editor = GetDlgItem(open.page, test.focus);
      EXPECT_EQ(FocusOf(open.window), editor);
      if (test.caret >= 0) {
        EXPECT_EQ(SelectionOf(editor).cpMin, test.caret);
        EXPECT_EQ(SelectionOf(editor).cpMax, test.caret);
      }
    }
    EXPECT_FALSE(open.thread.Finished());
    EXPECT_FALSE(open.thread.HasBox());
    EXPECT_EQ(TextOf(GetDlgItem(open.page, kHeader)), test.header);
    EXPECT_TRUE(store.CustFunctions().empty());
    Click(open.window, IDCANCEL);
    EXPECT_EQ(open.thread.Join(), IDCANCEL);
  }
}

TEST_F(UserFunctionPage, TestsAFunctionWithoutStoringIt) {
  FunctionDialog open(store, kNoSlot);
  ASSERT_TRUE(open.window);
  open.Write(L"g(x, array y)", L"S:=X+Y;\r\nRETURN S;");
  Click(open.page, kTest);
  EXPECT_EQ(open.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kName)), L"G");
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kCount)), L"2");
  EXPECT_TRUE(store.CustFunctions().empty());
  Click(open.window, IDCANCEL);
  EXPECT_EQ(open.thread.Join(), IDCANCEL);
}

// The stored function comes back with its array parameter; replacing it takes a Yes, and the
// dialog closes once the file is written.
TEST_F(UserFunctionPage, ModifiesAStoredFunctionAfterAYes) {
  StoreF("S:=A+B;\r\nRETURN S;");
  FunctionDialog open(store, 0);
  ASSERT_TRUE(open.window);
  HWND body = GetDlgItem(open.page, kBody);
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kHeader)), L"F(ARRAY A, B)");
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kName)), L"F");
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kCount)), L"2");
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kBrief)), L"两数之和");
  Picture(open.window, "cust_func_dialog");

  SetText(body, L"S:=A*B;\r\nRETURN S;");
  Click(open.window, IDOK);
  EXPECT_EQ(open.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(open.thread.AnswerBox(IDNO), L"提示: 自定义函数 CUSTOMED@F 已存在，是否更新!");
  open.thread.Flush(open.window);
  EXPECT_FALSE(open.thread.Finished());
  EXPECT_EQ(store.CustFunctions()[0].body, "S:=A+B;\r\nRETURN S;");

  Click(open.window, IDOK);
  EXPECT_EQ(open.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(open.thread.AnswerBox(IDYES), L"提示: 自定义函数 CUSTOMED@F 已存在，是否更新!");
  EXPECT_EQ(open.thread.Join(), IDOK);

  // As the next start finds it.
  Start();
  ASSERT_EQ(store.CustFunctions().size(), 1u);
  const CustFunction& stored = store.CustFunctions()[0];
  EXPECT_EQ(stored.body, "S:=A*B;\r\nRETURN S;");
  EXPECT_EQ(stored.info.paramTypes[0], ArgType::kArray);
  EXPECT_EQ(GbkToWide(stored.info.brief), L"两数之和");
  EXPECT_TRUE(stored.function);
  EXPECT_TRUE(messages.Take().empty());
}

// A function that is stored but whose file cannot be written: the user is told, and the dialog
// keeps it.
TEST_F(UserFunctionPage, StaysOpenWhenTheFileIsNotWritten) {
  ASSERT_TRUE(g_files->MakeFolder(m_user.Path("CustFunction.tmp")));
  FunctionDialog open(store, kNoSlot);
  ASSERT_TRUE(open.window);
  open.Write(L"MYF(X)", L"RETURN X;");
  Click(open.window, IDOK);
  EXPECT_EQ(open.thread.AnswerBox(IDOK), L"成功: 测试通过");
  EXPECT_EQ(open.thread.AnswerBox(IDOK), L"提示: 保存失败！");
  open.thread.Flush(open.window);
  EXPECT_FALSE(open.thread.Finished());
  EXPECT_EQ(TextOf(GetDlgItem(open.page, kBody)), L"RETURN X;");
  EXPECT_EQ(store.CustFunctions().size(), 1u);
  Click(open.window, IDCANCEL);
  EXPECT_EQ(open.thread.Join(), IDCANCEL);
}

// ----- The plug-in page, in a dialog of the test's own -----

// Its OK button saves on the page, as the function manager's does.
class PluginHost : public TestDialog {
 public:
  PluginHost(const DLGTEMPLATE* layout, CDllFuncForm& page)
      : TestDialog(layout, nullptr), m_page(page) {}

  std::atomic<int> saves = 0;
  std::atomic<SaveOutcome> outcome = SaveOutcome::kRefused;

 protected:
  bool OnInitDialog() override {
    TestDialog::OnInitDialog();
    if (!m_page.Create(Handle())) return false;
    SetWindowPos(m_page.Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(m_page.Handle(), SW_SHOW);
    return true;
  }
  void OnOK() override {
    outcome = m_page.SaveDllFunc();
    ++saves;
  }

 private:
  CDllFuncForm& m_page;
};

class PluginPage : public UserFunctions {
 protected:
  PluginPage() {
    m_layout.Add(L"Button", L"添加", BS_PUSHBUTTON | WS_TABSTOP, 310, 255, 50, 14, IDOK);
  }

  struct Open {
    CDllFuncForm page;
    PluginHost host;
    DialogThread thread;
    HWND window;
    HWND form;
    Open(QXGlobalManage& store, const DLGTEMPLATE* layout)
        : page(store, nullptr),
          host(layout, page),
          thread(Modal(host)),
          window(thread.WaitForWindow(L"插件")),
          form(window ? PageOf(window) : nullptr) {}
  };

  std::wstring Count(const Open& open) const { return TextOf(GetDlgItem(open.form, kArgCount)); }
  int EnabledBoxes(const Open& open) const {
    int enabled = 0;
    for (int i = 0; i < 16; ++i)
      enabled += IsWindowEnabled(GetDlgItem(open.form, kFirstArgBox + i));
    return enabled;
  }
  // A press of one arrow, as the mouse gives it.
  static void Arrow(const Open& open, bool up) {
    HWND spin = GetDlgItem(open.form, kSpin);
    RECT rect = {};
    GetClientRect(spin, &rect);
    const LPARAM at = MAKELPARAM(rect.right / 2, up ? 2 : rect.bottom - 2);
    PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(spin, WM_LBUTTONUP, 0, at);
    open.thread.Flush(spin);
  }

  MemoryTemplate m_layout{L"插件", 374, 276};
};

// The count is at most 16 whether typed or stepped, at least 0, and brings the argument boxes
// alive as it counts them.
TEST_F(PluginPage, LimitsTheCountByTypingAndByTheArrows) {
  Open open(store, m_layout.Get());
  ASSERT_TRUE(open.form);
  HWND count = GetDlgItem(open.form, kArgCount);
  EXPECT_EQ(Count(open), L"0");
  EXPECT_EQ(EnabledBoxes(open), 0);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(open.form, kSystemFolder)));

  SetText(count, L"");
  Type(count, L"20");
  open.thread.Flush(count);
  EXPECT_EQ(Count(open), L"16");
  EXPECT_EQ(EnabledBoxes(open), 16);
  Arrow(open, true);
  EXPECT_EQ(Count(open), L"16");
  Arrow(open, false);
  EXPECT_EQ(Count(open), L"15");
  EXPECT_EQ(EnabledBoxes(open), 15);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(open.form, kFirstArgBox + 15)));

  SetText(count, L"");
  Type(count, L"1");
  open.thread.Flush(count);
  EXPECT_EQ(EnabledBoxes(open), 1);
  Arrow(open, false);
  EXPECT_EQ(Count(open), L"0");
  Arrow(open, false);
  EXPECT_EQ(Count(open), L"0");
  EXPECT_EQ(EnabledBoxes(open), 0);
  Arrow(open, true);
  EXPECT_EQ(Count(open), L"1");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(open.form, kFirstArgBox)));
  Picture(open.window, "dll_func_page");
  Click(open.window, IDCANCEL);
  EXPECT_EQ(open.thread.Join(), IDCANCEL);
}

// The library is the module's in the user directory's "Dll" unless "公共目录" is checked; what it
// does not export, or what would lead out of the folder, is refused; an existing registration is
// replaced only after a Yes.
TEST_F(PluginPage, RegistersAnExportOfTheChosenFolder) {
  struct Case {
    std::wstring module;
    std::wstring function;
    bool systemFolder;
    std::wstring message;  // empty: registered
  };
  const Case cases[] = {
      {L"MyLib", L"Twice", true, L"错误: 加载动态链接库 MyLib.dll 失败!"},
      {L"MyLib", L"Nothing", false, L"错误: 不存在 Nothing 函数调用!"},
      {L"..\\Dll\\MyLib", L"Twice", false, L"错误: 模块名和函数名不能含有\\、/或:"},
      {L"模块名有十六个汉字不能再长了吗是的", L"Twice", false, L"错误: 模块名超过最大限制31个字节"},
      {L"MyLib", L"Twice", false, L""},
  };
  Open open(store, m_layout.Get());
  ASSERT_TRUE(open.form);
  for (const Case& test : cases) {
    SCOPED_TRACE(WideToGbk(test.module + L"@" + test.function));
    SetText(GetDlgItem(open.form, kModule), test.module);
    SetText(GetDlgItem(open.form, kFunction), test.function);
    SendMessageW(GetDlgItem(open.form, kSystemFolder), BM_SETCHECK,
                 test.systemFolder ? BST_CHECKED : BST_UNCHECKED, 0);
    SetText(GetDlgItem(open.form, kArgCount), L"1");
    const int saves = open.host.saves;
    Click(open.window, IDOK);
    if (!test.message.empty()) {
      EXPECT_EQ(open.thread.AnswerBox(IDOK), test.message);
    }
    ASSERT_TRUE(WaitUntil([&] { return open.host.saves == saves + 1; }));
    EXPECT_EQ(open.host.outcome.load(),
              test.message.empty() ? SaveOutcome::kSaved : SaveOutcome::kRefused);
  }
  ASSERT_EQ(store.DllFunctions().size(), 1u);
  const tag_DllFuncInfo& info = store.DllFunctions()[0].info;
  EXPECT_STREQ(info.module, "MyLib");
  EXPECT_EQ(info.isSystem, 0u);
  EXPECT_EQ(info.argCount, 1);
  EXPECT_EQ(info.argTypes[0], ArgType::kAny);  // "序列数"
  EXPECT_FALSE(g_files->IsMissing(m_user.Path("Dll\\MyLib@Twice.des")));

  const int saves = open.host.saves;
  Click(open.window, IDOK);
  EXPECT_EQ(open.thread.AnswerBox(IDNO), L"提示: Dll函数 MyLib@Twice 已存在，是否更新!");
  ASSERT_TRUE(WaitUntil([&] { return open.host.saves == saves + 1; }));
  EXPECT_EQ(open.host.outcome.load(), SaveOutcome::kRefused);
  EXPECT_TRUE(messages.Take().empty());
  Click(open.window, IDCANCEL);
  EXPECT_EQ(open.thread.Join(), IDCANCEL);
}

}  // namespace
}  // namespace tovmir
