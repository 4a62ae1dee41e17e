// The thin layer under every dialog: the modal loop, data exchange and the messages that controls
// get back.
#include <gmock/gmock.h>

#include <atomic>

#include "ui/dialog_thread.h"
#include "ui/framework/dialog.h"
#include "ui/memory_template.h"

namespace tovmir {
namespace {

using ui::DataExchange;
using ui::Dialog;
using ui::Window;

constexpr int kEdit = 100;
constexpr int kCheck = 101;

// Counts the keys it is offered before the dialog sees them, and swallows F2.
class KeyCounter : public Window {
 public:
  bool PreTranslateMessage(MSG& message) override {
    if (message.message != WM_KEYDOWN) return false;
    ++keys;
    if (message.wParam == VK_F2) {
      ctrlHeld = GetKeyState(VK_CONTROL) < 0;
      return true;
    }
    return false;
  }
  std::atomic<int> keys = 0;
  std::atomic<bool> ctrlHeld = false;
};

class NameDialog : public Dialog {
 public:
  explicit NameDialog(const DLGTEMPLATE* form) : Dialog(form, nullptr) {}

  std::wstring name = L"MA";
  int checked = 1;
  KeyCounter edit;
  std::atomic<bool> hostWasDisabled = false;

 protected:
  bool OnInitDialog() override {
    hostWasDisabled = !IsWindowEnabled(GetWindow(Handle(), GW_OWNER));
    return Dialog::OnInitDialog();
  }
  void DoDataExchange(DataExchange& exchange) override {
    exchange.Control(kEdit, edit);
    exchange.Text(kEdit, name, 4);
    exchange.Check(kCheck, checked);
  }
};

MemoryTemplate NameForm() {
  MemoryTemplate form(L"名称", 160, 60);
  form.Add(L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 100, 14, kEdit)
      .Add(L"BUTTON", L"选中", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 24, 60, 12, kCheck)
      .Add(L"BUTTON", L"确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 5, 40, 14, IDOK)
      .Add(L"BUTTON", L"取消", WS_TABSTOP, 110, 24, 40, 14, IDCANCEL);
  return form;
}

TEST(DialogFramework, LoadsMembersDisablesTheHostAndSavesOnOk) {
  MemoryTemplate form = NameForm();
  NameDialog dialog(form.Get());
  std::atomic<bool> hostEnabledAfter = false;
  DialogThread thread([&] {
    const auto result = static_cast<int>(dialog.DoModal());
    hostEnabledAfter = IsWindowEnabled(thread.HostWindow());
    return result;
  });
  HWND window = thread.WaitForWindow(L"名称");
  ASSERT_TRUE(window);
  HWND edit = GetDlgItem(window, kEdit);
  EXPECT_EQ(TextOf(edit), L"MA");
  EXPECT_EQ(SendMessageW(GetDlgItem(window, kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(dialog.hostWasDisabled);

  SetText(edit, L"均线");
  SendMessageW(GetDlgItem(window, kCheck), BM_SETCHECK, BST_UNCHECKED, 0);
  Click(window, IDOK);
  EXPECT_EQ(thread.Join(), IDOK);
  EXPECT_EQ(dialog.name, L"均线");
  EXPECT_EQ(dialog.checked, 0);
  EXPECT_TRUE(hostEnabledAfter);
}

TEST(DialogFramework, RefusesATextLongerThanItsLimitAndStaysOpen) {
  MemoryTemplate form = NameForm();
  NameDialog dialog(form.Get());
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"名称");
  ASSERT_TRUE(window);
  // The edit's own limit keeps typing short; a text set by a program is not.
  SetText(GetDlgItem(window, kEdit), L"ABCDE");
  Click(window, IDOK);
  EXPECT_EQ(thread.AnswerBox(IDOK), L"提示: 请输入不超过4个字符。");
  EXPECT_FALSE(thread.Finished());
  EXPECT_EQ(dialog.name, L"MA");
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(thread.Join(), IDCANCEL);
}

TEST(DialogFramework, OffersKeysToTheControlFirst) {
  MemoryTemplate form = NameForm();
  NameDialog dialog(form.Get());
  DialogThread thread(Modal(dialog));
  HWND window = thread.WaitForWindow(L"名称");
  ASSERT_TRUE(window);
  HWND edit = GetDlgItem(window, kEdit);
  {
    const HeldKey ctrl(thread, VK_CONTROL);
    PostKey(edit, VK_F2);
    thread.Flush(edit);
  }
  EXPECT_EQ(dialog.edit.keys, 1);
  EXPECT_TRUE(dialog.edit.ctrlHeld);

  // Esc reaches the dialog through the control, which lets it pass.
  PostKey(edit, VK_ESCAPE);
  EXPECT_EQ(thread.Join(), IDCANCEL);
  EXPECT_EQ(dialog.edit.keys, 2);
}

}  // namespace
}  // namespace tovmir
