// The export and import dialogs, run modally on a thread of their own over a store on the real
// disk, with the system's file dialog; and a formula carried from one installation to another
// through Tovmir.dll's formula manager.
#include "dll/dll_calc.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/cipher.h"
#include "store/global_manage.h"
#include "support/chart.h"
#include "support/fake_disk.h"
#include "tovmir/index_info.h"
#include "ui/dialog_thread.h"
#include "ui/disk_store.h"
#include "ui/index_export_dlg.h"
#include "ui/index_import_dlg.h"
#include "ui/stored_formulas.h"
#include "ui/tree_items.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using ui::CIndexExportDlg;
using ui::CIndexImportDlg;

// Controls of both dialogs.
constexpr int kPasswordEdit = 155;
constexpr int kSetPassword = 156;
constexpr int kTree = 199;
constexpr int kNameText = 216;
constexpr int kCommentText = 217;
constexpr int kWizardText = 218;
constexpr int kSelectAll = 221;
constexpr int kIgnoreSameName = 1017;
constexpr int kStatus = 5082;
constexpr int kQuestion = 1018;
constexpr int kYesToAll = 222;
constexpr int kNo = 223;
constexpr int kPasswordPrompt = 197;
constexpr int kPasswordInput = 196;

constexpr wchar_t kExportCaption[] = L"导出公式";
constexpr wchar_t kImportCaption[] = L"导入公式";
constexpr wchar_t kConfirmCaption[] = L"覆盖确认";
constexpr wchar_t kPasswordCaption[] = L"密码保护--请输入密码!";
constexpr wchar_t kNothingChecked[] = L"提示: 没有选中任何指标，至少选中一项导入!";

// Where the formula files hold these fields of a record, and the size of its fixed part.
constexpr size_t kGroupAt = 6;
constexpr size_t kNameAt = 8;
constexpr size_t kDescriptionAt = 34;
constexpr size_t kDigestAt = 1239;
constexpr size_t kFlagsAt = 1293;
constexpr size_t kFixedPart = 1990;

std::string Gbk(const std::wstring& text) { return WideToGbk(text); }

// ----- Windows of the dialog thread -----

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, std::size(name));
  return name;
}

// The whole path of a file in the current folder, which the system's dialogs change while they
// run: take it before.
std::wstring FullPath(const std::string& path) {
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(GbkToWide(path).c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Answers the system's open or save dialog, once it is there, with this whole path.
testing::AssertionResult AnswerFileDialog(const DialogThread& thread, const std::wstring& path) {
  HWND dialog = nullptr;
  HWND field = nullptr;
  const bool shown = WaitUntil(
      [&] {
        for (HWND window : thread.Windows()) {
          if (!IsWindowVisible(window)) continue;
          for (const int id : {1148, 1152}) {
            if (HWND found = GetDlgItem(window, id)) {
              dialog = window;
              field = found;
              return true;
            }
          }
        }
        return false;
      },
      30000);
  if (!shown) return testing::AssertionFailure() << "no file dialog";
  SetText(field, path);
  Click(dialog, IDOK);
  if (!WaitUntil([&] { return !IsWindow(dialog); }, 30000)) {
    return testing::AssertionFailure() << "the file dialog stays";
  }
  return testing::AssertionSuccess();
}

// ----- The tree -----

void CheckFormula(HWND tree, const std::wstring& name) {
  HTREEITEM item = FindFormula(tree, name);
  ASSERT_TRUE(item) << Gbk(name);
  TreeView_SetCheckState(tree, item, TRUE);
}

// ----- Formula files, laid out by offset -----

struct FileFormula {
  FileFormula(std::string name_, uint16_t type_ = kTypeIndicator, uint16_t group_ = kOtherGroupId,
              std::string formula_ = "R:C*N;")
      : name(std::move(name_)), type(type_), group(group_), formula(std::move(formula_)) {}

  std::string name;
  uint16_t type;
  uint16_t group;
  std::string formula;
};

// A record of an ".idf" file: description "导入", comment "注释" and the name, wizard "Param#1".
std::string IdfRecord(const FileFormula& formula, int version = 2) {
  StoredIndex index{formula.name, formula.formula};
  index.type = formula.type;
  index.comment = Gbk(L"注释") + formula.name;
  index.wizard = "Param#1";
  std::string bytes = index.Bytes(version);
  Put(bytes, kGroupAt, BytesOf(formula.group));
  Put(bytes, kDescriptionAt, Gbk(L"导入"));
  return bytes;
}

std::string IdfFile(const std::vector<FileFormula>& formulas, int version = 2) {
  std::vector<std::string> records;
  for (const FileFormula& formula : formulas) records.push_back(IdfRecord(formula, version));
  return Des(StoredFile(version == 2 ? "QXINXEXP02" : "QXINXEXP01", records));
}

// A store on the disk, whose catalogue holds the system formula "S" and the user formulas "A", "B"
// (password "甲"), "C" and the condition "D" (password "乙"), each with the formula "C".
class TransferTest : public DiskStoreTest {
 protected:
  TransferTest() {
    WriteEmptySystemFiles();
    Start();
    const Formula formulas[] = {
        {"S", kTypeIndicator, 1, kFlagSystem},
        {"A", kTypeIndicator, kOtherGroupId, 0},
        {"B", kTypeIndicator, kOtherGroupId, kFlagPassword},
        {"C", kTypeIndicator, kOtherGroupId, 0},
        {"D", kTypeCondition, 0, kFlagPassword},
    };
    AddFormulas(store, formulas);
    PasswordDigest(L"甲").copy(store.FindIndexByName("B")->passwordDigest, 32);
    PasswordDigest(L"乙").copy(store.FindIndexByName("D")->passwordDigest, 32);
  }

  std::string FilePath(const std::string& name) const { return m_files.Path(name); }
  void WriteFile(const std::string& name, const std::string& content) const {
    m_files.Write(name, content);
  }
  std::string FormulaOf(const std::string& name) const {
    const tag_INDEXINFO* rec = store.FindIndexByName(name);
    return rec ? std::string(RecordText(rec->formula, rec->formulaLength)) : "(none)";
  }

  const TempFolder m_files;
};

// The import dialog with the formulas of one file.
class Import {
 public:
  Import(QXGlobalManage& store, const std::string& path)
      : m_dialog(store, nullptr), m_thread([this, path] {
          m_loaded = m_dialog.LoadFile(path);
          return static_cast<int>(m_dialog.DoModal());
        }) {}

  DialogThread& Thread() { return m_thread; }
  HWND Window() const { return m_thread.WaitForWindow(kImportCaption); }
  HWND Tree() const { return GetDlgItem(Window(), kTree); }
  bool Loaded() const { return m_loaded; }

  // Presses "导入" and gives the box that follows, answered with OK.
  std::wstring Press() {
    Click(Window(), IDOK);
    return m_thread.AnswerBox(IDOK);
  }

 private:
  CIndexImportDlg m_dialog;
  std::atomic<bool> m_loaded = false;
  DialogThread m_thread;
};

// ----- Export -----

TEST_F(TransferTest, ExportWritesTheCheckedFormulasAndTheNewPasswordOnlyIntoTheFile) {
  const struct {
    std::wstring newPassword;
    std::string aDigest;  // what the file gives "A", which has no password
    uint16_t aFlags;
  } kCases[] = {
      {L"新密", PasswordDigest(L"新密"), kFlagPassword},
      {L"", std::string(32, '\0'), 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(Gbk(test.newPassword));
    CIndexExportDlg dialog(store, nullptr);
    DialogThread thread(Modal(dialog));
    HWND window = thread.WaitForWindow(kExportCaption);
    ASSERT_TRUE(window);
    HWND tree = GetDlgItem(window, kTree);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, 185)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kPasswordEdit)));
    EXPECT_TRUE(TreeView_GetItemState(tree, TreeView_GetRoot(tree), TVIS_EXPANDED) & TVIS_EXPANDED);

    // The record shown; one with a password says so before its comment.
    TreeView_SelectItem(tree, FindFormula(tree, L"B"));
    EXPECT_EQ(TextOf(GetDlgItem(window, kNameText)), L"B");
    EXPECT_EQ(TextOf(GetDlgItem(window, kCommentText)), L"此公式已加密\r\n用法B");
    TreeView_SelectItem(tree, TreeView_GetRoot(tree));
    EXPECT_EQ(TextOf(GetDlgItem(window, kNameText)), L"");
    EXPECT_EQ(TextOf(GetDlgItem(window, kCommentText)), L"");

    Click(window, IDOK);
    EXPECT_EQ(thread.AnswerBox(IDOK), kNothingChecked);

    // Select-all marks every item and says what a second press does.
    Click(window, kSelectAll);
    thread.Flush(window);
    EXPECT_EQ(TextOf(GetDlgItem(window, kSelectAll)), L"全不选");
    EXPECT_EQ(TreeView_GetCheckState(tree, FindFormula(tree, L"D")), 1u);
    Click(window, kSelectAll);
    thread.Flush(window);
    EXPECT_EQ(TextOf(GetDlgItem(window, kSelectAll)), L"全选");
    EXPECT_EQ(TreeView_GetCheckState(tree, FindFormula(tree, L"D")), 0u);

    CheckFormula(tree, L"A");
    CheckFormula(tree, L"B");
    SendMessageW(GetDlgItem(window, kSetPassword), BM_SETCHECK, BST_CHECKED, 0);
    Click(window, kSetPassword);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(window, kPasswordEdit)); }));
    SetText(GetDlgItem(window, kPasswordEdit), test.newPassword);
    if (!test.newPassword.empty()) SavePicture("export");

    const std::string path = FilePath(test.newPassword.empty() ? "plain.idf" : "new.idf");
    const std::wstring fullPath = FullPath(path);
    Click(window, IDOK);
    ASSERT_TRUE(AnswerFileDialog(thread, fullPath));
    EXPECT_EQ(thread.AnswerBox(IDOK), L"完成: 共导出 2 项指标！");
    EXPECT_EQ(thread.Join(), IDOK);

    // In the tree's order: "A" then "B", each the fixed part, the formula "C", its comment and its
    // names.
    const std::optional<std::string> body = Deciphered(DesFileCipher(), ContentOf(path));
    ASSERT_TRUE(body);
    const size_t recordSize =
        kFixedPart + 1 + Gbk(L"用法A").size() + 16 * store.FindIndexByName("A")->outputCount;
    ASSERT_EQ(body->size(), 14 + 2 * recordSize);
    EXPECT_EQ(body->substr(0, 14), "QXINXEXP02" + BytesOf<uint32_t>(2));
    const std::string a = body->substr(14, recordSize);
    const std::string b = body->substr(14 + recordSize, recordSize);
    EXPECT_EQ(a.substr(kNameAt, 2), std::string("A\0", 2));
    EXPECT_EQ(At<uint16_t>(a.data(), kFlagsAt), test.aFlags);
    EXPECT_EQ(a.substr(kDigestAt, 32), test.aDigest);
    EXPECT_EQ(a.substr(kFixedPart, 1), "C");
    EXPECT_EQ(b.substr(kNameAt, 2), std::string("B\0", 2));
    EXPECT_EQ(At<uint16_t>(b.data(), kFlagsAt), kFlagPassword);
    EXPECT_EQ(b.substr(kDigestAt, 32), PasswordDigest(L"甲"));
    // The catalogue's own records are as they were.
    EXPECT_EQ(store.FindIndexByName("A")->flags & kFlagPassword, 0);
  }
}

// ----- Import -----

TEST_F(TransferTest, EachAnswerToTheOverwriteQuestionAndThePasswordOfAFormulaReplaced) {
  WriteFile("all.idf", IdfFile({{"A"}, {"B"}, {"C"}, {"D", kTypeCondition, 0}, {"S"}, {"NEW"}}));
  Import import(store, FilePath("all.idf"));
  HWND window = import.Window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(import.Loaded());
  Click(window, kSelectAll);
  Click(window, IDOK);

  DialogThread& thread = import.Thread();
  // Asks the question, gives its text and answers it.
  const auto answer = [&](int button) {
    HWND confirm = thread.WaitForWindow(kConfirmCaption);
    if (!confirm) return std::wstring(L"(none)");
    const std::wstring question = TextOf(GetDlgItem(confirm, kQuestion));
    Click(confirm, button);
    WaitUntil([&] { return !IsWindow(confirm); });
    return question;
  };
  const auto password = [&](const std::wstring& typed) {
    HWND prompt = thread.WaitForWindow(kPasswordCaption);
    if (!prompt) return std::wstring(L"(none)");
    const std::wstring name = TextOf(GetDlgItem(prompt, kPasswordPrompt));
    if (typed.empty()) {
      Click(prompt, IDCANCEL);
    } else {
      SetText(GetDlgItem(prompt, kPasswordInput), typed);
      Click(prompt, IDOK);
    }
    WaitUntil([&] { return !IsWindow(prompt); });
    return name;
  };

  // In the tree's order: the indicators "A", "B", "C", "S", "NEW", then the condition "D".
  // "A": no. "B": yes, but no password. "C": yes to all, and it has no password.
  EXPECT_EQ(answer(kNo), L"系统中已存在名为 A 的用户指标，是否覆盖系统中原有的指标？");
  HWND confirm = thread.WaitForWindow(kConfirmCaption);
  ASSERT_TRUE(confirm);
  SavePicture("confirm");
  EXPECT_EQ(answer(IDOK), L"系统中已存在名为 B 的用户指标，是否覆盖系统中原有的指标？");
  EXPECT_EQ(password(L""), L"B");
  EXPECT_EQ(answer(kYesToAll), L"系统中已存在名为 C 的用户指标，是否覆盖系统中原有的指标？");
  EXPECT_EQ(thread.AnswerBox(IDOK),
            L"提示: 系统中已存在名为 S 的系统指标，不可覆盖，建议重命名后导入！");
  // "D" is not asked about any more, but its password is.
  EXPECT_EQ(password(L"乙"), L"D");
  EXPECT_EQ(thread.AnswerBox(IDOK), L"导入完成: 共导入 3 项指标！");
  EXPECT_EQ(thread.Join(), IDOK);

  EXPECT_EQ(FormulaOf("A"), "C");
  EXPECT_EQ(FormulaOf("B"), "C");
  EXPECT_EQ(FormulaOf("C"), "R:C*N;");
  EXPECT_EQ(FormulaOf("D"), "R:C*N;");
  EXPECT_EQ(FormulaOf("S"), "C");
  EXPECT_EQ(store.FindIndexByName("S")->flags & kFlagSystem, kFlagSystem);
  // A record taken has a set of defaults under its name, and the file's flags.
  const tag_INDEXINFO* taken = store.FindIndexByName("NEW");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->paraSet, store.FindParaSet("NEW"));
  EXPECT_EQ(taken->flags & kFlagSystem, 0);
  EXPECT_EQ(store.FindIndexByName("D")->flags & kFlagPassword, 0);
  // The manager saves the store, not the dialog.
  EXPECT_TRUE(g_files->IsMissing(m_user.Path("UsrIndex2.ids")));
}

TEST_F(TransferTest, CancelEndsThePassWithoutSummaryAndKeepsWhatWasTaken) {
  WriteFile("two.idf", IdfFile({{"NEW"}, {"A"}, {"C"}}));
  Import import(store, FilePath("two.idf"));
  HWND window = import.Window();
  ASSERT_TRUE(window);
  Click(window, kSelectAll);
  Click(window, IDOK);
  HWND confirm = import.Thread().WaitForWindow(kConfirmCaption);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(TextOf(GetDlgItem(confirm, kQuestion)),
            L"系统中已存在名为 A 的用户指标，是否覆盖系统中原有的指标？");
  Click(confirm, IDCANCEL);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(confirm); }));
  import.Thread().Flush(window);
  EXPECT_FALSE(import.Thread().HasBox());
  EXPECT_FALSE(import.Thread().Finished());
  EXPECT_EQ(FormulaOf("NEW"), "R:C*N;");
  EXPECT_EQ(FormulaOf("A"), "C");
  EXPECT_EQ(FormulaOf("C"), "C");

  // Nothing checked now: the import says so and the dialog stays.
  Click(window, kSelectAll);
  EXPECT_EQ(import.Press(), kNothingChecked);
  Click(window, IDCANCEL);
  EXPECT_EQ(import.Thread().Join(), IDCANCEL);
}

// Right-clicks the formula and chooses "重命名"; gives the edit of its label.
HWND StartRename(const DialogThread& thread, HWND window, HTREEITEM item) {
  HWND tree = GetDlgItem(window, kTree);
  RECT label = {};
  TreeView_GetItemRect(tree, item, &label, TRUE);
  const LPARAM point = MAKELPARAM(label.left + 2, (label.top + label.bottom) / 2);
  PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, point);
  PostMessageW(tree, WM_RBUTTONUP, 0, point);
  HWND menu = nullptr;
  if (!WaitUntil([&] {
        for (HWND found : thread.Windows()) {
          if (IsWindowVisible(found) && ClassOf(found) == L"#32768") menu = found;
        }
        return menu != nullptr;
      })) {
    ADD_FAILURE() << "no menu";
    return nullptr;
  }
  // The menu takes the keys of its thread while it is open.
  PostKey(window, VK_DOWN);
  PostKey(window, VK_RETURN);
  HWND edit = nullptr;
  WaitUntil([&] { return (edit = TreeView_GetEditControl(tree)) != nullptr; });
  return edit;
}

TEST_F(TransferTest, RenamingChecksTheNameAndTheStatusLineTellsOfTheCatalogue) {
  WriteFile("rename.idf", IdfFile({{"S"}, {"X"}, {"Y", kTypeIndicator, 4}}));
  Import import(store, FilePath("rename.idf"));
  HWND window = import.Window();
  ASSERT_TRUE(window);
  HWND tree = import.Tree();
  HWND status = GetDlgItem(window, kStatus);
  EXPECT_EQ(ItemPaths(tree),
            (std::vector<std::wstring>{L"技术指标公式", L"技术指标公式/均线型",
                                       L"技术指标公式/均线型/Y 导入", L"技术指标公式/其他类型",
                                       L"技术指标公式/其他类型/S 导入",
                                       L"技术指标公式/其他类型/X 导入"}));

  HTREEITEM item = FindFormula(tree, L"S");
  TreeView_SelectItem(tree, item);
  EXPECT_EQ(TextOf(status), L"存在同名系统指标，要导入请右键“重命名”！");
  EXPECT_EQ(TextOf(GetDlgItem(window, kCommentText)), L"注释S");
  EXPECT_EQ(TextOf(GetDlgItem(window, kWizardText)), L"Param#1");
  // The status line is red.
  PaintNow(window);
  RECT box = {};
  GetWindowRect(status, &box);
  const std::vector<DWORD> pixels = ScreenPixels(box);
  EXPECT_NE(std::ranges::find(pixels, 0xFF0000u), pixels.end());
  SavePicture("import");
  TreeView_SelectItem(tree, TreeView_GetRoot(tree));
  EXPECT_EQ(TextOf(status), L"");

  const struct {
    const wchar_t* typed;
    const wchar_t* refusal;  // null: taken
    const wchar_t* text;     // of the item afterwards
  } kNames[] = {
      {L"ABCDEFGHIJKLMNOPQ", L"提示: 名称应少于16个字符，修改失败！", L"S 导入"},
      {L"甲乙丙丁戊己庚辛壬", L"提示: 名称应少于16个字符，修改失败！", L"S 导入"},
      {L"1AB", L"提示: 公式名称存在非法字符，修改失败！", L"S 导入"},
      {L"A B", L"提示: 公式名称存在非法字符，修改失败！", L"S 导入"},
      // GBK has no Hebrew letter: it would be stored as "?".
      {L"A\u05D0", L"提示: 公式名称存在非法字符，修改失败！", L"S 导入"},
      {L"x", L"提示: 已有名为 X 的指标，修改失败！", L"S 导入"},
      {L"", nullptr, L"S 导入"},
      {L"a%甲_1", nullptr, L"A%甲_1 导入"},
      {L"a", nullptr, L"A 导入"},
  };
  std::wstring current = L"S";
  for (const auto& name : kNames) {
    SCOPED_TRACE(Gbk(name.typed));
    HWND edit = StartRename(import.Thread(), window, item);
    ASSERT_TRUE(edit);
    // The record's name, not the item's text.
    EXPECT_TRUE(WaitUntil([&] { return TextOf(edit) == current; }));
    SetText(edit, name.typed);
    PostKey(edit, VK_RETURN);
    if (name.refusal) {
      EXPECT_EQ(import.Thread().AnswerBox(IDOK), name.refusal);
    }
    ASSERT_TRUE(WaitUntil([&] { return TreeView_GetEditControl(tree) == nullptr; }));
    import.Thread().Flush(window);
    EXPECT_EQ(ItemText(tree, item), name.text);
    current = ItemText(tree, item).substr(0, ItemText(tree, item).find(L' '));
    EXPECT_FALSE(import.Thread().HasBox());
    EXPECT_FALSE(import.Thread().Finished());
  }
  // The name of a catalogue formula is allowed; the status line then names its kind.
  EXPECT_EQ(TextOf(GetDlgItem(window, kNameText)), L"A");
  EXPECT_EQ(TextOf(status), L"存在同名用户指标！");

  // Esc ends the edit with nothing changed, and the dialog stays.
  HWND edit = StartRename(import.Thread(), window, item);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(edit) == L"A"; }));
  SetText(edit, L"Z");
  PostKey(edit, VK_ESCAPE);
  ASSERT_TRUE(WaitUntil([&] { return TreeView_GetEditControl(tree) == nullptr; }));
  import.Thread().Flush(window);
  EXPECT_EQ(ItemText(tree, item), L"A 导入");
  EXPECT_FALSE(import.Thread().Finished());

  // The renamed formula goes in under its new name.
  CheckFormula(tree, L"A");
  Click(window, IDOK);
  HWND confirm = import.Thread().WaitForWindow(kConfirmCaption);
  ASSERT_TRUE(confirm);
  Click(confirm, IDOK);
  EXPECT_EQ(import.Thread().AnswerBox(IDOK), L"导入完成: 共导入 1 项指标！");
  EXPECT_EQ(import.Thread().Join(), IDOK);
  EXPECT_EQ(FormulaOf("A"), "R:C*N;");
  EXPECT_EQ(FormulaOf("S"), "C");
}

TEST_F(TransferTest, IgnoringSameNamesOnASecondImportLeavesNoEmptyBranches) {
  WriteFile("new.idf", IdfFile({{"N1", kTypeIndicator, 4}, {"N2", kTypeColorKLine, 0}}));
  const std::vector<std::wstring> listed = {
      L"技术指标公式", L"技术指标公式/均线型",  L"技术指标公式/均线型/N1 导入",
      L"五彩K线公式",  L"五彩K线公式/其他类型", L"五彩K线公式/其他类型/N2 导入"};
  {
    Import import(store, FilePath("new.idf"));
    ASSERT_TRUE(import.Window());
    EXPECT_EQ(ItemPaths(import.Tree()), listed);
    Click(import.Window(), IDOK);
    EXPECT_EQ(import.Thread().AnswerBox(IDOK), kNothingChecked);
    Click(import.Window(), kSelectAll);
    EXPECT_EQ(import.Press(), L"导入完成: 共导入 2 项指标！");
    EXPECT_EQ(import.Thread().Join(), IDOK);
  }
  Import import(store, FilePath("new.idf"));
  HWND window = import.Window();
  ASSERT_TRUE(window);
  EXPECT_EQ(ItemPaths(import.Tree()), listed);
  SendMessageW(GetDlgItem(window, kIgnoreSameName), BM_SETCHECK, BST_CHECKED, 0);
  Click(window, kIgnoreSameName);
  import.Thread().Flush(window);
  EXPECT_EQ(TreeView_GetCount(import.Tree()), 0u);
  EXPECT_EQ(import.Press(), kNothingChecked);
  SendMessageW(GetDlgItem(window, kIgnoreSameName), BM_SETCHECK, BST_UNCHECKED, 0);
  Click(window, kIgnoreSameName);
  import.Thread().Flush(window);
  EXPECT_EQ(ItemPaths(import.Tree()), listed);
  Click(window, IDCANCEL);
  EXPECT_EQ(import.Thread().Join(), IDCANCEL);
}

// ----- The files read -----

std::string U32(uint32_t value) { return BytesOf(value); }
std::string Counted(const std::string& text) {
  return U32(static_cast<uint32_t>(text.size())) + text;
}
std::string Padded(const std::string& text, size_t size) {
  return text + std::string(size - text.size(), '\0');
}

// One ".nuo" parameter: name, minimum, maximum, default, step.
std::string NuoParam(const std::string& name, double minimum, double maximum, double value,
                     double step) {
  std::string block(72, '\0');
  Put(block, 0, name);
  Put(block, 32, BytesOf(minimum) + BytesOf(maximum) + BytesOf(value) + BytesOf(step));
  return block;
}

// Category "均线型" with "abc" (password "pw", draw code 6), category "别的" with a long name.
std::string NuoBody() {
  return "NuOutprt" + U32(1) + '\0' +
         // The category's name, and its first entry.
         Padded(Gbk(L"均线型"), 32) + '\1' + Padded("abc", 16) + Padded("pw", 32) +
         Counted(Gbk(L"均线")) + U32(2) + NuoParam("n", 1, 100, 5, 0) + NuoParam("m", 0, 9, 3, 2) +
         Counted("X:C*N+M;") + Counted(Gbk(L"说明")) + U32(6) + '\0' + Padded(Gbk(L"别的"), 32) +
         '\1' + Padded("longname1234", 16) + Padded("", 32) + Counted("") + U32(0) +
         Counted("Y:C;") + Counted("") + U32(1) + '\0';
}

TEST_F(TransferTest, ReadsANuoFileAndAVersionOneFile) {
  WriteFile("a.nuo", Des(NuoBody()));
  // Version 01 keeps the names of the lines in the fixed part only.
  WriteFile("old.idf", IdfFile({{"V1", kTypeCondition, 0, "P:C;Q:O;"}}, 1));
  {
    Import import(store, FilePath("a.nuo"));
    HWND window = import.Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(import.Loaded());
    EXPECT_EQ(ItemPaths(import.Tree()),
              (std::vector<std::wstring>{L"技术指标公式", L"技术指标公式/均线型",
                                         L"技术指标公式/均线型/ABC 均线", L"技术指标公式/其他类型",
                                         L"技术指标公式/其他类型/LONGNAME1234 "}));
    TreeView_SelectItem(import.Tree(), FindFormula(import.Tree(), L"ABC"));
    EXPECT_EQ(TextOf(GetDlgItem(window, kCommentText)), L"说明");
    EXPECT_EQ(TextOf(GetDlgItem(window, kWizardText)), L"Param#1(1--100)\nParam#2(0--9)\n");
    Click(window, kSelectAll);
    EXPECT_EQ(import.Press(), L"导入完成: 共导入 2 项指标！");
    EXPECT_EQ(import.Thread().Join(), IDOK);
  }
  const tag_INDEXINFO* abc = store.FindIndexByName("ABC");
  ASSERT_TRUE(abc);
  EXPECT_STREQ(abc->shortcut, "ABC");
  EXPECT_EQ(abc->groupId, 4);
  EXPECT_EQ(abc->flags, kFlagPassword);
  EXPECT_EQ(std::string(abc->passwordDigest, 32), PasswordDigest(L"pw"));
  EXPECT_EQ(abc->drawStyle, kStyleMainChart);
  EXPECT_EQ(abc->scope, 0xFFFF);
  ASSERT_EQ(abc->paramCount, 2);
  EXPECT_STREQ(abc->params[0].name, "N");
  EXPECT_EQ(abc->params[0].number.defaultValue, 5);
  EXPECT_EQ(abc->params[0].number.step, 1);
  EXPECT_EQ(abc->params[1].number.step, 2);
  ASSERT_EQ(abc->outputCount, 1);
  EXPECT_STREQ(abc->outputNames[0], "X");
  const tag_INDEXINFO* longName = store.FindIndexByName("LONGNAME1234");
  ASSERT_TRUE(longName);
  EXPECT_STREQ(longName->shortcut, "");
  EXPECT_EQ(longName->groupId, kOtherGroupId);
  EXPECT_EQ(longName->drawStyle, kStyleOverlay);
  Import import(store, FilePath("old.idf"));
  HWND window = import.Window();
  ASSERT_TRUE(window);
  EXPECT_THAT(ItemPaths(import.Tree()), ElementsAre(L"条件选股公式", L"条件选股公式/指标条件选股",
                                                    L"条件选股公式/指标条件选股/V1 导入"));
  Click(window, kSelectAll);
  EXPECT_EQ(import.Press(), L"导入完成: 共导入 1 项指标！");
  EXPECT_EQ(import.Thread().Join(), IDOK);
  const tag_INDEXINFO* v1 = store.FindIndexByName("V1");
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->type, kTypeCondition);
  EXPECT_EQ(v1->groupId, 0);
  EXPECT_EQ(std::string(RecordText(v1->formula, v1->formulaLength)), "P:C;Q:O;");
  EXPECT_EQ(std::string(RecordText(v1->comment, v1->commentLength)), Gbk(L"注释V1"));
  ASSERT_EQ(v1->outputCount, 1);
  EXPECT_STREQ(v1->outputNames[0], "R");
}

TEST_F(TransferTest, ADamagedFileIsReportedAndListsWhatWasReadBeforeTheDamage) {
  const std::string nuo = NuoBody();
  const struct {
    std::string content;
    const wchar_t* message;
    std::vector<std::wstring> formulas;
  } kFiles[] = {
      {"not a formula file", L"错误: 导入时出现错误，可能是指标文件格式不正确！", {}},
      {Des("QXINXEXP03" + U32(0)), L"错误: 指标文件格式不正确", {}},
      // Cut within the second entry: the first stays.
      {Des(nuo.substr(0, nuo.size() - 10)), L"错误: 指标文件格式不正确", {L"ABC 均线"}},
      // A record that breaks off in a version-02 file.
      {Des(StoredFile("QXINXEXP02", {IdfRecord({"OK"}), IdfRecord({"CUT"}).substr(0, 100)})),
       L"错误: 指标文件格式不正确",
       {L"OK 导入"}},
  };
  for (const auto& file : kFiles) {
    SCOPED_TRACE(Gbk(file.message));
    WriteFile("damaged.idf", file.content);
    Import import(store, FilePath("damaged.idf"));
    EXPECT_EQ(import.Thread().AnswerBox(IDOK), file.message);
    ASSERT_TRUE(import.Window());
    EXPECT_FALSE(import.Loaded());
    std::vector<std::wstring> formulas;
    for (const std::wstring& path : FormulaPaths(import.Tree())) {
      formulas.push_back(path.substr(path.rfind(L'/') + 1));
    }
    EXPECT_EQ(formulas, file.formulas);
    Click(import.Window(), IDCANCEL);
    EXPECT_EQ(import.Thread().Join(), IDCANCEL);
  }
}

// ----- From one installation to another, through Tovmir.dll -----

constexpr int kManagerExport = 135;
constexpr int kManagerImport = 136;
constexpr wchar_t kManagerCaption[] = L"公式管理器";

class CarryTest : public DllCalcTest {
 protected:
  CarryTest() {
    m_user.Write("UsrIndex.ids", StoredFile("", {StoredIndex{Gbk(L"倍量")}.Bytes(0)}));
  }

  // The last value of the formula's first line on daily bars of these closes.
  double Calculate(const std::wstring& name, const Values& closes) {
    return DllCalcTest::Calculate(Call("GetIndexNo", Gbk(name).c_str()), closes);
  }

  const TempFolder m_otherUser;
  const TempFolder m_files;
};

TEST_F(CarryTest, AFormulaExportedFromOneUserImportedByAnotherCalculatesTheSame) {
  ASSERT_EQ(Init(10), 1);
  const double before = Calculate(L"倍量", {1, 3});
  EXPECT_EQ(before, 6);
  const std::wstring path = FullPath(m_files.Path("carry.idf"));
  {
    DialogThread thread([this] { return Call("PopupManageDlg"); });
    HWND manager = thread.WaitForWindow(kManagerCaption);
    ASSERT_TRUE(manager);
    Click(manager, kManagerExport);
    HWND exporter = thread.WaitForWindow(kExportCaption);
    ASSERT_TRUE(exporter);
    Click(exporter, kSelectAll);
    Click(exporter, IDOK);
    ASSERT_TRUE(AnswerFileDialog(thread, path));
    EXPECT_EQ(thread.AnswerBox(IDOK), L"完成: 共导出 1 项指标！");
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(exporter); }));
    Click(manager, IDOK);
    EXPECT_EQ(thread.Join(), 1);
  }

  Call<void>("UnInit");
  ASSERT_EQ(Call("Init", 10, m_sys.Path().c_str(), m_otherUser.Path().c_str(), 0, 0), 1);
  EXPECT_EQ(Call<void*>("GetIndexByName", Gbk(L"倍量").c_str()), nullptr);
  {
    DialogThread thread([this] { return Call("PopupManageDlg"); });
    HWND manager = thread.WaitForWindow(kManagerCaption);
    ASSERT_TRUE(manager);
    Click(manager, kManagerImport);
    ASSERT_TRUE(AnswerFileDialog(thread, path));
    HWND importer = thread.WaitForWindow(kImportCaption);
    ASSERT_TRUE(importer);
    Click(importer, kSelectAll);
    Click(importer, IDOK);
    EXPECT_EQ(thread.AnswerBox(IDOK), L"导入完成: 共导入 1 项指标！");
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(importer); }));
    Click(manager, IDOK);
    EXPECT_EQ(thread.Join(), 1);
  }
  EXPECT_EQ(Calculate(L"倍量", {1, 3}), before);

  // The manager saved it: it is there after the next start too.
  Call<void>("UnInit");
  ASSERT_EQ(Call("Init", 10, m_sys.Path().c_str(), m_otherUser.Path().c_str(), 0, 0), 1);
  EXPECT_EQ(Calculate(L"倍量", {1, 3}), before);
}

}  // namespace
}  // namespace tovmir
